// SPDX-License-Identifier: MIT
// An SNMPv3 agent for the tests that run a session on the socket double: one engine and
// one user whose keys are made apart (usm_agent_keys.h), answering as RFC 3414 asks: a
// discovery or another engine's ID with a Report of usmStatsUnknownEngineIDs, a stranger with
// usmStatsUnknownUserNames, a digest of another key with usmStatsWrongDigests, a clock out
// of its window with an authenticated usmStatsNotInTimeWindows, and every other request
// with its Response at the request's level.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/usm_message.h"
#include "snmp_message.h"
#include "usm_agent_keys.h"

namespace ondrix::test {

class UsmTestAgent {
 public:
  UsmTestAgent(std::string userName, AuthProtocol auth, std::string authPassphrase,
               PrivProtocol priv, std::string privPassphrase)
      : user(std::move(userName)),
        auth_(auth),
        priv_(priv),
        authPassphrase_(std::move(authPassphrase)),
        privPassphrase_(std::move(privPassphrase)) {}

  std::vector<uint8_t> engineId = {0x80, 0x00, 0x1f, 0x88, 0x80, 0x01, 0x02, 0x03, 0x04};
  int32_t boots = 1;
  int32_t time = 100;
  std::string user;
  // The bindings of every Response.
  std::vector<WireBinding> bindings = {
      {ParseOid("1.3.6.1.2.1.1.5.0"), WireValue::Octets("agent")}};
  // What it saw: the requests it answered with a Response, and its Reports.
  int responses = 0;
  int reports = 0;
  // Changes the bytes of its next answers, to send what must not be taken.
  std::function<void(std::vector<uint8_t>&)> damage;
  // Added to the msgID of its Reports: Reports that answer no message sent, strays.
  int32_t reportMsgIdShift = 0;

  // The agent's answer to a datagram, or none for one it drops.
  std::optional<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& request) {
    V3Message message;
    if (DecodeV3Message(request.data(), request.size(), &message) != UsmResult::kOk) {
      return std::nullopt;
    }
    const V3Header& header = message.header;
    const UsmSecurityParameters& security = message.security;
    if (security.engineId.size != engineId.size() ||
        std::memcmp(security.engineId.data, engineId.data(), engineId.size()) != 0) {
      return Report(header.msgId, kUnknownEngineIds, 0);
    }
    const std::string named(reinterpret_cast<const char*>(security.userName.data),
                            security.userName.size);
    if (named != user) return Report(header.msgId, kUnknownUserNames, 0);
    const uint8_t level = header.flags & (kMsgFlagAuth | kMsgFlagPriv);
    UsmUserKeys keys;
    if (MakeKeys(level != 0 ? auth_ : AuthProtocol::kNone,
                 (level & kMsgFlagPriv) != 0 ? priv_ : PrivProtocol::kNone, authPassphrase_,
                 privPassphrase_, ByteView{engineId.data(), engineId.size()},
                 &keys) != UsmResult::kOk) {
      return std::nullopt;
    }
    if ((level & kMsgFlagAuth) != 0) {
      if (VerifyV3Message(keys, request.data(), request.size(), message) != UsmResult::kOk) {
        return Report(header.msgId, kWrongDigests, 0);
      }
      const int32_t skew = security.engineTime - time;
      if (security.engineBoots != boots || skew > kTimeWindowSeconds ||
          skew < -kTimeWindowSeconds) {
        return Report(header.msgId, kNotInTimeWindows, kMsgFlagAuth);
      }
    }
    std::vector<uint8_t> plaintext(request.size());
    ScopedPdu scoped;
    if (OpenScopedPdu(&keys, message, plaintext.data(), plaintext.size(), &scoped) !=
        UsmResult::kOk) {
      return Report(header.msgId, kDecryptionErrors, 0);
    }
    // The PDU read as the tests' message model reads every request.
    WireMessage asked;
    asked.version = 1;
    asked.community = "";
    const std::vector<uint8_t> pdu(scoped.pdu.data, scoped.pdu.data + scoped.pdu.size);
    const auto parsed = Parse(Concat({Element(0x30, Concat({Element(0x02, {1}), Element(0x04, {}),
                                                            pdu}))}));
    if (!parsed) return std::nullopt;
    ++responses;
    return Send(header.msgId, level, ResponsePdu(*parsed), scoped.contextEngineId,
                scoped.contextName);
  }

  static inline const Oid kUnknownUserNames = {1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0};
  static inline const Oid kUnknownEngineIds = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};
  static inline const Oid kWrongDigests = {1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0};
  static inline const Oid kNotInTimeWindows = {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0};
  static inline const Oid kDecryptionErrors = {1, 3, 6, 1, 6, 3, 15, 1, 1, 6, 0};

 private:
  // The PDU of a community message the model wrote.
  static std::vector<uint8_t> PduOf(const std::vector<uint8_t>& bytes) {
    ByteView pdu;
    EXPECT_TRUE(CommunityMessagePdu(bytes.data(), bytes.size(), &pdu));
    return std::vector<uint8_t>(pdu.data, pdu.data + pdu.size);
  }

  std::vector<uint8_t> ResponsePdu(const WireMessage& asked) const {
    return PduOf(ResponseTo(asked, bindings));
  }

  std::vector<uint8_t> Report(int32_t msgId, const Oid& counter, uint8_t flags) {
    ++reports;
    WireMessage report;
    report.version = 1;
    report.community = "";
    report.pduTag = 0xA8;
    report.bindings = {{counter, WireValue::Unsigned(1, 0x41)}};
    const ByteView none{};
    return Send(msgId + reportMsgIdShift, flags, PduOf(Encode(report)),
                ByteView{engineId.data(), engineId.size()}, none, flags == 0);
  }

  std::vector<uint8_t> Send(int32_t msgId, uint8_t level, const std::vector<uint8_t>& pdu,
                            ByteView contextEngineId, ByteView contextName,
                            bool noUser = false) {
    UsmUserKeys keys;
    EXPECT_EQ(MakeKeys(level != 0 ? auth_ : AuthProtocol::kNone,
                       (level & kMsgFlagPriv) != 0 ? priv_ : PrivProtocol::kNone,
                       authPassphrase_, privPassphrase_,
                       ByteView{engineId.data(), engineId.size()}, &keys),
              UsmResult::kOk);
    V3Outgoing out;
    out.header = V3Header{msgId, 65507, level};
    out.engineId = ByteView{engineId.data(), engineId.size()};
    out.engineBoots = boots;
    out.engineTime = time;
    out.userName = noUser ? ByteView{} : ByteView{reinterpret_cast<const uint8_t*>(user.data()),
                                                  user.size()};
    out.scoped = ScopedPdu{contextEngineId, contextName, ByteView{pdu.data(), pdu.size()}};
    out.salt = ++salt_;
    std::vector<uint8_t> buffer(65507);
    size_t length = 0;
    EXPECT_EQ(EncodeV3Message(out, level != 0 ? &keys : nullptr, buffer.data(), buffer.size(),
                              &length),
              UsmResult::kOk);
    buffer.resize(length);
    if (damage) damage(buffer);
    return buffer;
  }

  AuthProtocol auth_;
  PrivProtocol priv_;
  std::string authPassphrase_;
  std::string privPassphrase_;
  uint64_t salt_ = 0;
};

}  // namespace ondrix::test
