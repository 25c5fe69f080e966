// SPDX-License-Identifier: MIT
// An authPriv (SHA-256, AES-128) Get of ten bindings, written, read, verified and opened,
// allocates nothing once the user's keys are made: counted by the replaced global
// operator new and delete of counting_allocator around the calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/usm_message.h"
#include "counting_allocator.h"
#include "hex.h"

namespace ondrix {
namespace {

TEST(UsmAllocations, AnAuthPrivMessageBothWaysAllocatesNothing) {
  const std::vector<uint8_t> engineId = test::Hex("80001f888059dc486145a26322");
  SecretKey master;
  SecretKey authKey;
  SecretKey privKey;
  ASSERT_EQ(PasswordToKey(AuthProtocol::kSha256, "authpassphrase", &master), UsmResult::kOk);
  ASSERT_EQ(LocalizeKey(AuthProtocol::kSha256, master, engineId.data(), engineId.size(), &authKey),
            UsmResult::kOk);
  ASSERT_EQ(PasswordToKey(AuthProtocol::kSha256, "privpassphrase", &master), UsmResult::kOk);
  ASSERT_EQ(LocalizePrivacyKey(AuthProtocol::kSha256, PrivProtocol::kAes128, master,
                               engineId.data(), engineId.size(), &privKey),
            UsmResult::kOk);
  UsmUserKeys keys;
  ASSERT_EQ(keys.Set(AuthProtocol::kSha256, &authKey, PrivProtocol::kAes128, &privKey),
            UsmResult::kOk);

  // A GetRequest PDU of ten bindings of ifInOctets.1 to .10 with NULL values.
  std::vector<uint8_t> list;
  for (uint8_t i = 1; i <= 10; ++i) {
    const uint8_t binding[] = {0x30, 0x0E, 0x06, 0x0A, 0x2B, 6, 1,    2,
                               1,    2,    2,    1,    10,   i, 0x05, 0x00};
    list.insert(list.end(), binding, binding + sizeof(binding));
  }
  std::vector<uint8_t> pdu = {0xA0, 0x81, 0x00, 0x02, 0x01,
                              0x07, 0x02, 0x01, 0x00, 0x02,
                              0x01, 0x00, 0x30, 0x81, static_cast<uint8_t>(list.size())};
  pdu.insert(pdu.end(), list.begin(), list.end());
  pdu[2] = static_cast<uint8_t>(pdu.size() - 3);

  V3Outgoing outgoing;
  outgoing.header = V3Header{7, 65507, kMsgFlagAuth | kMsgFlagPriv | kMsgFlagReportable};
  outgoing.engineId = ByteView{engineId.data(), engineId.size()};
  outgoing.engineBoots = 3;
  outgoing.engineTime = 4000;
  const std::string user = "u-sha-256-aes";
  outgoing.userName = ByteView{reinterpret_cast<const uint8_t*>(user.data()), user.size()};
  outgoing.scoped = ScopedPdu{outgoing.engineId, ByteView{}, ByteView{pdu.data(), pdu.size()}};
  uint8_t message[1500];
  uint8_t plaintext[1500];
  size_t length = 0;
  UsmResult results[4] = {};
  ScopedPdu scoped;
  V3Message read;
  test::AllocationCounts counts;
  for (int round = 0; round < 2; ++round) {  // the first warms the library up
    test::AllocationWindow window;
    outgoing.salt = static_cast<uint64_t>(round);
    results[0] = EncodeV3Message(outgoing, &keys, message, sizeof(message), &length);
    results[1] = DecodeV3Message(message, length, &read);
    results[2] = VerifyV3Message(keys, message, length, read);
    results[3] = OpenScopedPdu(&keys, read, plaintext, sizeof(plaintext), &scoped);
    counts = window.Counts();
  }
  for (UsmResult result : results) EXPECT_EQ(result, UsmResult::kOk) << UsmResultName(result);
  ASSERT_EQ(scoped.pdu.size, pdu.size());
  EXPECT_EQ(std::memcmp(scoped.pdu.data, pdu.data(), pdu.size()), 0);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.releases, 0);
}

}  // namespace
}  // namespace ondrix
