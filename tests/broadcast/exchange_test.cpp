// SPDX-License-Identifier: MIT
// Broadcasts through the socket double: the three variants and the order of their socket
// calls, every way they fail, which answers are stored and with what, and the whole-second
// wait, all on the double's clock so that no wait costs wall time; an SNMPv3 session's
// discovery, and the engine IDs it collects.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "broadcast_support.h"
#include "codec/usm_engine.h"
#include "exchange/snmp_session.h"
#include "hex.h"
#include "mib_table.h"
#include "usm_agent_keys.h"
#include "usm_test_agent.h"

namespace ondrix {
namespace {

using test::Answer;
using test::Bound;
using test::Call;
using test::Ipv4Peer;
using test::IpxPeer;
using test::kSysContact;
using test::kSysDescr;
using test::kSysName;
using test::kSysServices;
using test::NullRecord;
using test::Step;
using test::WireMessage;
using test::WireValue;

constexpr int32_t kRequestId = test::kBroadcastRequestId;
constexpr int64_t kSecond = 1000000;

enum class Variant { kIp, kIpBind, kIpx };

const char* NameOf(Variant variant) {
  switch (variant) {
    case Variant::kIp:
      return "BroadCastIp";
    case Variant::kIpBind:
      return "BroadCastIpBind";
    case Variant::kIpx:
      return "BroadCastIpx";
  }
  return "";
}

std::string Describe(const PeerAddress& peer) {
  char text[64];
  if (peer.family == AddressFamily::kIpv4) {
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", peer.ipv4[0], peer.ipv4[1], peer.ipv4[2],
                  peer.ipv4[3], peer.port);
  } else {
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x/%04x",
                  peer.ipxNetwork[0], peer.ipxNetwork[1], peer.ipxNetwork[2], peer.ipxNetwork[3],
                  peer.ipxNode[0], peer.ipxNode[1], peer.ipxNode[2], peer.ipxNode[3],
                  peer.ipxNode[4], peer.ipxNode[5], peer.ipxSocket);
  }
  return text;
}

class BroadcastTest : public ::testing::Test {
 protected:
  test::RecordingSocketLayer layer;
  std::unique_ptr<SnmpSession> session;

  void SetUp() override { NewSession(2); }

  void NewSession(int32_t transport) {
    session = std::make_unique<SnmpSession>("public", 0, transport, kRequestId, layer);
  }

  void LoadBindings(const std::vector<OidMess>& records) {
    ASSERT_EQ(session->SetOidMess(records.data(), static_cast<int32_t>(records.size())), 1);
  }

  // Runs the variant with a broadcast address of its family.
  int32_t Run(Variant variant, int32_t wait) {
    switch (variant) {
      case Variant::kIp:
        session->transport = 2;
        return session->BroadCastLoad("192.0.2.255", wait);
      case Variant::kIpBind:
        session->transport = 2;
        return session->BroadCastLoadBind("192.0.2.255", "192.0.2.50", wait);
      case Variant::kIpx:
        session->transport = 6;
        return session->BroadCastLoad("0000abcd", wait);
    }
    return -1;
  }

  AddressFamily FamilyOf(Variant variant) const {
    return variant == Variant::kIpx ? AddressFamily::kIpx : AddressFamily::kIpv4;
  }

  // An answer from a sender of the variant's family, arriving delay after now.
  void ArriveFrom(Variant variant, int k, std::vector<uint8_t> bytes, int64_t delay = 0) {
    char text[32];
    if (variant == Variant::kIpx) {
      std::snprintf(text, sizeof(text), "0000abcd:0060b01234%02x", k);
      layer.Arrive(AddressFamily::kIpx, std::move(bytes), IpxPeer(text, 0x900F), delay);
    } else {
      std::snprintf(text, sizeof(text), "192.0.2.%d", k);
      layer.Arrive(AddressFamily::kIpv4, std::move(bytes), Ipv4Peer(text, 161), delay);
    }
  }

  std::vector<uint8_t> SysNameAnswer(const std::string& name, int64_t errorStatus = 0) {
    return Answer({Bound(kSysName, WireValue::Octets(name))}, errorStatus);
  }

  // Every record of a stored answer, read back as a host reads it.
  std::vector<BroadcastOidMess> Entry(size_t entry) const {
    const uint32_t count = session->broadcastResponses.ValueCount(entry);
    auto records = test::HostArray(count > 0 ? count : 1);
    EXPECT_EQ(session->GetBroadCastValue(static_cast<int32_t>(entry), records.data(),
                                         static_cast<int32_t>(count)),
              ONDRIX_STORE_WRITTEN);
    return records;
  }

  size_t ValueCount(size_t entry) const { return session->broadcastResponses.ValueCount(entry); }

  std::string StoredAddress(size_t entry) const { return test::AddressText(Entry(entry)[0]); }

  BroadcastOidMess StoredValue(size_t entry, size_t value) const {
    return Entry(entry).at(value);
  }

  // Stores an answer directly, as an earlier broadcast would have.
  void StoreAnswer(const char* address) {
    char text[kAgentAddressSize] = {};
    std::snprintf(text, sizeof(text), "%s", address);
    session->broadcastResponses.Begin(text, 0);
    ASSERT_TRUE(session->broadcastResponses.Commit());
  }

  // Microseconds from the send to the return of the call.
  int64_t ElapsedSinceSend() const { return layer.now - layer.sent.at(0).atMicroseconds; }
};

TEST_F(BroadcastTest, EachVariantMakesItsCallsInOrder) {
  struct Case {
    Variant variant;
    std::vector<Step> setUp;  // every call up to and including the send
    std::vector<AddressFamily> opened;
    std::vector<std::string> bound;
    std::string destination;
    bool pauses;
  };
  const std::vector<Case> cases = {
      {Variant::kIp,
       {Step::kOpen, Step::kNonBlocking, Step::kPermitBroadcast, Step::kReceiveBuffer,
        Step::kParseIpv4, Step::kSend},
       {AddressFamily::kIpv4},
       {},
       "192.0.2.255:161",
       true},
      {Variant::kIpBind,
       {Step::kOpen, Step::kParseIpv4, Step::kBind, Step::kNonBlocking, Step::kPermitBroadcast,
        Step::kReceiveBuffer, Step::kParseIpv4, Step::kSend},
       {AddressFamily::kIpv4},
       {"192.0.2.50:0"},
       "192.0.2.255:161",
       false},
      {Variant::kIpx,
       {Step::kOpen, Step::kBind, Step::kNonBlocking, Step::kPermitBroadcast,
        Step::kReceiveBuffer, Step::kSend},
       {AddressFamily::kIpx},
       {"00000000:000000000000/0000"},
       "0000abcd:ffffffffffff/900f",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NameOf(c.variant));
    layer = test::RecordingSocketLayer();
    NewSession(c.variant == Variant::kIpx ? 6 : 2);
    LoadBindings({NullRecord(kSysDescr)});
    ASSERT_EQ(Run(c.variant, 0), 1);

    ASSERT_GE(layer.steps.size(), c.setUp.size());
    EXPECT_EQ(std::vector<Step>(layer.steps.begin(), layer.steps.begin() + c.setUp.size()),
              c.setUp);
    EXPECT_EQ(layer.steps.back(), Step::kClose);
    // After the send only receives and pauses, every receive round after a pause in the
    // variants that pause.
    for (size_t i = c.setUp.size(); i + 1 < layer.steps.size(); ++i) {
      const Step step = layer.steps[i];
      ASSERT_TRUE(step == Step::kReceivedNothing || step == Step::kReceivedDatagram ||
                  step == Step::kPause)
          << i;
      if (c.pauses && step == Step::kReceivedNothing) {
        ASSERT_EQ(layer.steps[i + 1] == Step::kPause || i + 2 == layer.steps.size(), true) << i;
      }
    }
    EXPECT_EQ(layer.steps[c.setUp.size()], c.pauses ? Step::kPause : Step::kReceivedNothing);
    EXPECT_EQ(layer.pauses > 0, c.pauses);

    EXPECT_EQ(layer.opened, c.opened);
    std::vector<std::string> bound;
    for (const PeerAddress& local : layer.bound) bound.push_back(Describe(local));
    EXPECT_EQ(bound, c.bound);
    ASSERT_EQ(layer.sent.size(), 1u);
    EXPECT_EQ(Describe(layer.sent[0].destination), c.destination);
    EXPECT_GE(layer.receiveBufferRequested, 4 * 1024 * 1024);
    EXPECT_TRUE(layer.AllClosed());
    EXPECT_EQ(layer.closeCount, 1);
  }
}

TEST_F(BroadcastTest, AnUnreadableDestinationGoesToTheLimitedBroadcastAddress) {
  LoadBindings({NullRecord(kSysDescr)});
  ASSERT_EQ(session->BroadCastLoad("not an address", 0), 1);
  ASSERT_EQ(layer.sent.size(), 1u);
  EXPECT_EQ(Describe(layer.sent[0].destination), "255.255.255.255:161");
}

// Every failure before the send: result 0, the socket closed if it was opened, nothing
// sent, and the store and the header fields emptied all the same.
TEST_F(BroadcastTest, FailuresBeforeTheSendReturnZero) {
  enum class Fault { kOpen, kBind, kNonBlocking, kPermit, kNetworkNumber, kEncode };
  struct Case {
    Variant variant;
    Fault fault;
  };
  const std::vector<Case> cases = {
      {Variant::kIp, Fault::kOpen},          {Variant::kIp, Fault::kNonBlocking},
      {Variant::kIp, Fault::kPermit},        {Variant::kIp, Fault::kEncode},
      {Variant::kIpBind, Fault::kOpen},      {Variant::kIpBind, Fault::kBind},
      {Variant::kIpBind, Fault::kNonBlocking}, {Variant::kIpBind, Fault::kPermit},
      {Variant::kIpBind, Fault::kEncode},    {Variant::kIpx, Fault::kOpen},
      {Variant::kIpx, Fault::kBind},         {Variant::kIpx, Fault::kNetworkNumber},
      {Variant::kIpx, Fault::kNonBlocking},  {Variant::kIpx, Fault::kPermit},
      {Variant::kIpx, Fault::kEncode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << NameOf(c.variant) << " fault " << static_cast<int>(c.fault));
    layer = test::RecordingSocketLayer();
    NewSession(c.variant == Variant::kIpx ? 6 : 2);
    // An object identifier of one component cannot be encoded.
    LoadBindings({NullRecord(c.fault == Fault::kEncode ? "1" : kSysDescr)});
    StoreAnswer("192.0.2.99");
    session->version = 1;
    session->errorStatus = 3;
    session->errorIndex = 2;
    session->bindingCount = 9;
    switch (c.fault) {
      case Fault::kOpen:
        layer.Fail(Call::kOpen);
        break;
      case Fault::kBind:
        layer.Fail(Call::kBind);
        break;
      case Fault::kNonBlocking:
        layer.Fail(Call::kSetNonBlocking);
        break;
      case Fault::kPermit:
        layer.Fail(Call::kPermitBroadcast);
        break;
      case Fault::kNetworkNumber:
      case Fault::kEncode:
        break;
    }
    ArriveFrom(c.variant, 1, SysNameAnswer("never read"));
    int32_t result = 0;
    if (c.fault == Fault::kNetworkNumber) {
      result = session->BroadCastLoad("0000AB", 0);
    } else {
      result = Run(c.variant, 0);
    }
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(layer.sent.empty());
    EXPECT_EQ(layer.Count(Step::kReceivedDatagram) + layer.Count(Step::kReceivedNothing), 0u);
    EXPECT_TRUE(layer.AllClosed());
    EXPECT_EQ(layer.closeCount, c.fault == Fault::kOpen ? 0 : 1);
    EXPECT_EQ(session->GetBroadCastSize(), 0);
    EXPECT_EQ(session->version, 0);
    EXPECT_EQ(session->GetError_Sts(), 0);
    EXPECT_EQ(session->GetError_Idx(), 0);
    EXPECT_EQ(session->bindingCount, 1);
    if (c.fault == Fault::kEncode) {
      // The request is built last, after the socket is ready to send.
      EXPECT_EQ(layer.Count(Step::kPermitBroadcast), 1u);
      EXPECT_EQ(layer.Count(Step::kReceiveBuffer), 1u);
    }
  }
}

TEST_F(BroadcastTest, AFailedSendStillCollectsForTheWholeWait) {
  for (Variant variant : {Variant::kIp, Variant::kIpBind, Variant::kIpx}) {
    SCOPED_TRACE(NameOf(variant));
    layer = test::RecordingSocketLayer();
    NewSession(variant == Variant::kIpx ? 6 : 2);
    LoadBindings({NullRecord(kSysName)});
    layer.Fail(Call::kSendTo);
    const int64_t before = layer.now;
    // A datagram still arriving is stored.
    ArriveFrom(variant, 3, SysNameAnswer("late"), kSecond / 2);
    ASSERT_EQ(Run(variant, 1), 1);
    EXPECT_GT(layer.now - before, 1 * kSecond);
    EXPECT_LE(layer.now - before, 2 * kSecond + 1100);
    ASSERT_EQ(session->GetBroadCastSize(), 1);
    EXPECT_STREQ(StoredValue(0, 0).value, "late");
    EXPECT_TRUE(layer.AllClosed());
  }
}

TEST_F(BroadcastTest, AReceiveBufferRefusedLeavesTheBroadcastAsItIs) {
  LoadBindings({NullRecord(kSysName)});
  layer.Fail(Call::kRequestReceiveBuffer);
  ArriveFrom(Variant::kIp, 4, SysNameAnswer("still heard"), 1000);
  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  EXPECT_EQ(StoredAddress(0), "192.0.2.4");
}

// Only well-formed answers to the broadcast's request-id with error-status 0 are stored;
// anything else is passed over and the collection goes on. The session keeps what the
// last decoded datagram said.
TEST_F(BroadcastTest, RefusedDatagramsAndErrorAnswersAreLeftOut) {
  LoadBindings({NullRecord(kSysName)});
  WireMessage request;
  request.pduTag = 0xA0;  // not a response, but the request-id: still an answer
  request.requestId = kRequestId;
  request.bindings = {Bound(kSysName, WireValue::Octets("any pdu"))};
  std::vector<uint8_t> cut = SysNameAnswer("cut short");
  cut.resize(cut.size() - 3);

  int64_t at = 1000;
  auto next = [&] { return at += 1000; };
  ArriveFrom(Variant::kIp, 20, test::Hex("68 65 6c 6c 6f"), next());
  ArriveFrom(Variant::kIp, 20, {}, next());
  ArriveFrom(Variant::kIp, 20, cut, next());
  layer.ArriveOversize(AddressFamily::kIpv4, kMaxDatagramSize + 1, Ipv4Peer("192.0.2.20", 161),
                       next());
  ArriveFrom(Variant::kIp, 20, Answer({Bound(kSysName, WireValue::Octets("stale"))}, 0, 999),
             next());
  ArriveFrom(Variant::kIp, 20,
             Answer({Bound(kSysName, WireValue::Octets("to the next"))}, 0, kRequestId + 1), next());
  ArriveFrom(Variant::kIp, 21, SysNameAnswer("no such name", 2), next());
  ArriveFrom(Variant::kIp, 22, SysNameAnswer("first"), next());
  ArriveFrom(Variant::kIp, 23, test::Encode(request), next());
  ArriveFrom(Variant::kIp, 24, SysNameAnswer("read only", 4), next());
  ArriveFrom(Variant::kIp, 25, SysNameAnswer("second"), next());
  ArriveFrom(Variant::kIp, 26, SysNameAnswer("too big", 1), next());
  // Two receives that fail outright, among the first polls.
  layer.Fail(Call::kReceiveFrom, 2, 1);

  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 3);
  EXPECT_EQ(StoredAddress(0), "192.0.2.22");
  EXPECT_STREQ(StoredValue(0, 0).value, "first");
  EXPECT_EQ(StoredAddress(1), "192.0.2.23");
  EXPECT_STREQ(StoredValue(1, 0).value, "any pdu");
  EXPECT_EQ(StoredAddress(2), "192.0.2.25");
  EXPECT_STREQ(StoredValue(2, 0).value, "second");
  for (size_t entry = 0; entry < 3; ++entry) EXPECT_EQ(Entry(entry)[0].errorStatus, 0);
  // The last datagram decoded was the error answer.
  EXPECT_EQ(session->GetError_Sts(), 1);
  EXPECT_EQ(session->GetError_Idx(), 1);
  EXPECT_EQ(session->requestId, kRequestId);
}

TEST_F(BroadcastTest, DuplicateAnswersAreKept) {
  LoadBindings({NullRecord(kSysName)});
  const std::vector<uint8_t> answer = SysNameAnswer("twice");
  ArriveFrom(Variant::kIp, 9, answer, 1000);
  ArriveFrom(Variant::kIp, 9, answer, 2000);
  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 2);
  for (int32_t index : {0, 1}) {
    auto records = test::HostArray(1);
    ASSERT_EQ(session->GetBroadCastValue(index, records.data(), 1), ONDRIX_STORE_WRITTEN);
    EXPECT_EQ(test::AddressText(records[0]), "192.0.2.9");
    EXPECT_STREQ(records[0].value, "twice");
  }
}

// An answer with fewer bindings than the session holds still gives one value per
// binding, and the ones it did not carry read as not answered: never what an earlier
// agent's answer left in them.
TEST_F(BroadcastTest, AShortAnswerShowsOnlyItsOwnValues) {
  LoadBindings({NullRecord(kSysName), NullRecord(kSysServices), NullRecord(kSysDescr)});
  ArriveFrom(Variant::kIp, 30, Answer({Bound(kSysName, WireValue::Octets("only one"))}), 1000);
  ArriveFrom(Variant::kIp, 31,
             Answer({Bound(kSysName, WireValue::Octets("full")),
                     Bound(kSysServices, WireValue::Integer(72)),
                     Bound(kSysDescr, WireValue::Octets("a router"))}),
             2000);
  ArriveFrom(Variant::kIp, 32, Answer({Bound(kSysName, WireValue::Octets("short"))}), 3000);
  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 3);
  for (size_t entry = 0; entry < 3; ++entry) ASSERT_EQ(ValueCount(entry), 3u) << entry;
  EXPECT_STREQ(StoredValue(0, 0).value, "only one");
  EXPECT_STREQ(StoredValue(1, 1).oid, kSysServices);
  EXPECT_EQ(StoredValue(1, 1).length, 72);
  EXPECT_STREQ(StoredValue(1, 2).value, "a router");
  EXPECT_STREQ(StoredValue(2, 0).value, "short");
  for (size_t entry : {size_t{0}, size_t{2}}) {
    for (size_t value : {size_t{1}, size_t{2}}) {
      SCOPED_TRACE(::testing::Message() << "entry " << entry << " value " << value);
      const BroadcastOidMess record = StoredValue(entry, value);
      EXPECT_STREQ(record.oid, "");
      EXPECT_EQ(record.type, 0);
      EXPECT_EQ(record.value[0], '\0');
      EXPECT_EQ(record.length, 0);
    }
  }
  // The session's own bindings keep what the last answer did not reach, as after a Load.
  OidMess kept{};
  session->GetValueEx(2, &kept);
  EXPECT_STREQ(kept.value, "a router");
}

// An SNMPv2c GetBulk's answer stores every binding it carried, past the one asked too,
// with Counter64 as its decimal text and an exception as its type; one carrying more
// than the request's bound is refused and left out.
TEST_F(BroadcastTest, AnSnmpV2cGetBulkAnswerStoresEveryBindingItCarried) {
  LoadBindings({NullRecord("1.3.6.1.2.1.31.1.1.1.6")});
  session->sessionVersion = ONDRIX_SNMP_V2C;
  session->SetOperation(ONDRIX_GET_BULK);
  ASSERT_EQ(session->SetBulk(0, 3), 1);
  const std::vector<test::WireBinding> three = {
      Bound("1.3.6.1.2.1.31.1.1.1.6.1", WireValue::Counter64(18446744073709551615u)),
      Bound("1.3.6.1.2.1.31.1.1.1.6.2", WireValue::Octets("eth1")),
      Bound("1.3.6.1.2.1.31.1.1.1.6.3", WireValue::Exception(0x82))};
  ArriveFrom(Variant::kIp, 7, Answer(three), 1000);
  std::vector<test::WireBinding> four = three;
  four.push_back(Bound("1.3.6.1.2.1.31.1.1.1.6.4", WireValue::Null()));
  ArriveFrom(Variant::kIp, 8, Answer(four), 2000);
  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  ASSERT_EQ(ValueCount(0), 3u);
  const auto records = Entry(0);
  EXPECT_EQ(test::AddressText(records[0]), "192.0.2.7");
  EXPECT_STREQ(records[0].value, "18446744073709551615");
  EXPECT_EQ(records[0].length, 20);
  EXPECT_EQ(records[0].type, ONDRIX_COUNTER64);
  EXPECT_STREQ(records[1].oid, "1.3.6.1.2.1.31.1.1.1.6.2");
  EXPECT_STREQ(records[1].value, "eth1");
  EXPECT_EQ(records[2].type, ONDRIX_END_OF_MIB_VIEW);
  EXPECT_STREQ(records[2].value, "");
  EXPECT_EQ(records[2].length, 0);
}

// The record is cleared before each binding: a NULL after an octet value records an
// empty value and length 0, not what the binding before it left.
TEST_F(BroadcastTest, AValueWithoutBytesIsRecordedEmpty) {
  LoadBindings({NullRecord(kSysName), NullRecord(kSysDescr)});
  ArriveFrom(Variant::kIp, 5,
             Answer({Bound(kSysName, WireValue::Octets("hello")), Bound(kSysDescr, WireValue::Null())}),
             1000);
  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  auto records = test::HostArray(2);
  ASSERT_EQ(session->GetBroadCastValue(0, records.data(), 2), ONDRIX_STORE_WRITTEN);
  EXPECT_STREQ(records[1].oid, kSysDescr);
  EXPECT_EQ(records[1].value[0], '\0');
  EXPECT_EQ(records[1].length, 0);
  EXPECT_EQ(records[1].type, 5);
}

// A value too long for its binding or its record keeps its place in the entry, as Load's
// records show it: name and type, an empty value, length 0. A binding sent as OCTET
// STRING takes 255 bytes back (Load gives -10 for more), a record shows 256; the values
// after it keep their places, and the entry has one value per binding.
TEST_F(BroadcastTest, TooLongOctetValuesKeepTheirPlaceInTheirEntry) {
  LoadBindings({test::HostRecord(kSysContact, 4, "abc", 3), NullRecord(kSysName),
                NullRecord(kSysDescr)});
  const std::string b255(255, 'm');
  const std::string b256(256, 'n');
  ArriveFrom(Variant::kIp, 40,
             Answer({Bound(kSysContact, WireValue::Octets(b256)),
                     Bound(kSysName, WireValue::Octets("after")),
                     Bound(kSysDescr, WireValue::Octets(b256))}),
             1000);
  ArriveFrom(Variant::kIp, 41,
             Answer({Bound(kSysContact, WireValue::Octets(b255)),
                     Bound(kSysName, WireValue::Octets("fits")),
                     Bound(kSysDescr, WireValue::Octets("short"))}),
             2000);
  ArriveFrom(Variant::kIp, 42,
             Answer({Bound(kSysContact, WireValue::Octets(std::string(3000, 'o'))),
                     Bound(kSysName, WireValue::Octets(std::string(257, 'p'))),
                     Bound(kSysDescr, WireValue::Octets(std::string(60000, 'q')))}),
             3000);
  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 3);
  for (size_t entry = 0; entry < 3; ++entry) {
    ASSERT_EQ(ValueCount(entry), 3u) << entry;
    // One record fewer than the answer's values is too few.
    auto records = test::HostArray(3);
    EXPECT_EQ(session->GetBroadCastValue(static_cast<int32_t>(entry), records.data(), 2),
              ONDRIX_STORE_TOO_MANY_VALUES)
        << entry;
  }

  // 256 bytes fill the value field, as in Load's record, and their zero falls on the
  // filler.
  const std::vector<BroadcastOidMess> first = Entry(0);
  for (size_t i : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(first[i].oid, i == 0 ? kSysContact : kSysDescr);
    EXPECT_EQ(first[i].length, 256);
    EXPECT_EQ(std::string(first[i].value, 256), b256);
    EXPECT_EQ(first[i].filler[0], '\0');
    EXPECT_EQ(first[i].filler[1], test::kHostFill);
  }
  EXPECT_STREQ(first[1].oid, kSysName);
  EXPECT_STREQ(first[1].value, "after");

  const std::vector<BroadcastOidMess> second = Entry(1);
  EXPECT_EQ(second[0].length, 255);
  EXPECT_EQ(std::string(second[0].value, 255), b255);
  EXPECT_STREQ(second[1].value, "fits");
  EXPECT_STREQ(second[2].value, "short");

  const std::vector<BroadcastOidMess> third = Entry(2);
  const char* const names[] = {kSysContact, kSysName, kSysDescr};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(third[i].oid, names[i]);
    EXPECT_EQ(third[i].type, kTypeOctetString);
    EXPECT_EQ(third[i].value[0], '\0');
    EXPECT_EQ(third[i].value[1], test::kHostFill);
    EXPECT_EQ(third[i].length, 0);
  }
}

// Bindings asked as OCTET STRING, an answer of 300 bytes for the first and an object
// identifier of 333 characters for the last (Load would give -10): the entry reads as
// Load's records do, whether the wait is over when the answer is met or not.
TEST_F(BroadcastTest, AnEntryReadsAsLoadsRecordsDo) {
  const std::vector<OidMess> asked = {
      test::HostRecord(kSysDescr, 4, "d", 1), test::HostRecord(kSysName, 4, "n", 1),
      NullRecord(kSysServices), NullRecord(kSysContact)};
  std::vector<uint32_t> longOid(32, 4294967295u);
  longOid[0] = 1;
  longOid[1] = 3;
  const std::vector<uint8_t> answer =
      Answer({Bound(kSysDescr, WireValue::Octets(std::string(300, 'x'))),
              Bound(kSysName, WireValue::Octets("abc")),
              Bound(kSysServices, WireValue::Integer(72)),
              Bound(kSysContact, WireValue::ObjectId(longOid))});
  for (int32_t wait : {-1, 0}) {
    SCOPED_TRACE(wait);
    layer = test::RecordingSocketLayer();
    NewSession(2);
    LoadBindings(asked);
    ArriveFrom(Variant::kIp, 42, answer);
    ASSERT_EQ(Run(Variant::kIp, wait), 1);
    ASSERT_EQ(session->GetBroadCastSize(), 1);
    ASSERT_EQ(ValueCount(0), asked.size());
    // The session's bindings hold the answer, as after a Load: its records are Load's.
    std::vector<OidMess> loaded(asked.size());
    ASSERT_EQ(session->GetValuesEx(loaded.data(), static_cast<int32_t>(loaded.size())), 0);
    const std::vector<BroadcastOidMess> stored = Entry(0);
    for (size_t i = 0; i < asked.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_STREQ(stored[i].oid, loaded[i].oid);
      EXPECT_EQ(stored[i].type, loaded[i].type);
      EXPECT_EQ(stored[i].length, loaded[i].length);
      EXPECT_STREQ(stored[i].value, loaded[i].value);
    }
    for (size_t i : {size_t{0}, size_t{3}}) {
      EXPECT_STREQ(stored[i].oid, i == 0 ? kSysDescr : kSysContact);
      EXPECT_EQ(stored[i].type, i == 0 ? kTypeOctetString : kTypeObjectIdentifier);
      EXPECT_EQ(stored[i].value[0], '\0');
      EXPECT_EQ(stored[i].length, 0);
    }
    EXPECT_STREQ(stored[1].value, "abc");
    EXPECT_EQ(stored[2].length, 72);
  }
}

// The call returns more than wait and at most wait + 1 seconds after the send, the last
// poll in progress aside, wherever in a second the send falls; many answers do not
// shorten it.
TEST_F(BroadcastTest, TheWaitIsWholeSecondsAfterTheSend) {
  for (Variant variant : {Variant::kIp, Variant::kIpBind}) {
    for (int32_t wait : {0, 1, 2}) {
      for (int64_t offset : {int64_t{0}, int64_t{300000}, int64_t{999999}}) {
        SCOPED_TRACE(::testing::Message() << NameOf(variant) << " wait " << wait << " offset "
                                          << offset);
        layer = test::RecordingSocketLayer();
        layer.now = 5000 * kSecond + offset;
        NewSession(2);
        LoadBindings({NullRecord(kSysName)});
        // An answer every 100 ms for longer than any of the waits.
        for (int k = 1; k <= 40; ++k) {
          ArriveFrom(variant, k, SysNameAnswer("busy"), k * 100000);
        }
        ASSERT_EQ(Run(variant, wait), 1);
        const int64_t elapsed = ElapsedSinceSend();
        EXPECT_GT(elapsed, wait * kSecond);
        // The last step in progress: one pause and one empty poll.
        EXPECT_LE(elapsed, (wait + 1) * kSecond + 1000 + layer.idlePollMicroseconds);
        // Every answer that arrived before the last poll was stored, and none after it.
        const int64_t lastPoll = elapsed - 1000 - layer.idlePollMicroseconds;
        EXPECT_GE(session->GetBroadCastSize(), std::min<int64_t>(40, lastPoll / 100000));
        EXPECT_LE(session->GetBroadCastSize(), std::min<int64_t>(40, elapsed / 100000));
      }
    }
  }
}

TEST_F(BroadcastTest, ANegativeWaitPollsOnce) {
  for (Variant variant : {Variant::kIp, Variant::kIpBind, Variant::kIpx}) {
    for (int32_t wait : {-1, INT_MIN}) {
      for (bool waiting : {false, true}) {
        SCOPED_TRACE(::testing::Message() << NameOf(variant) << " wait " << wait
                                          << (waiting ? " answer waiting" : " none waiting"));
        layer = test::RecordingSocketLayer();
        NewSession(variant == Variant::kIpx ? 6 : 2);
        LoadBindings({NullRecord(kSysName)});
        if (waiting) {
          ArriveFrom(variant, 7, SysNameAnswer("ready"));
          ArriveFrom(variant, 8, SysNameAnswer("ready too"));
        }
        ASSERT_EQ(Run(variant, wait), 1);
        EXPECT_EQ(layer.Count(Step::kReceivedDatagram) + layer.Count(Step::kReceivedNothing), 1u);
        EXPECT_EQ(layer.pauses, variant == Variant::kIpBind ? 0 : 1);
        EXPECT_EQ(session->GetBroadCastSize(), waiting ? 1 : 0);
      }
    }
  }
}

// A socket double that hands a broadcast the same datagram count times in a row, from
// senders 10.k.k.k, with no queue of its own, then nothing: a flood without the memory
// of a queue in the test.
class ReplayingSocketLayer : public test::FakeSocketLayer {
 public:
  ReplayingSocketLayer(std::vector<uint8_t> datagram, size_t count)
      : datagram_(std::move(datagram)), left_(count) {}

  ReceiveResult ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                            PeerAddress* outSender) override {
    if (left_ == 0) return FakeSocketLayer::ReceiveFrom(socket, buffer, outSender);
    --left_;
    buffer.Reserve(datagram_.size());
    std::memcpy(buffer.Data(), datagram_.data(), datagram_.size());
    const uint8_t sender[4] = {10, static_cast<uint8_t>(left_ >> 16),
                               static_cast<uint8_t>(left_ >> 8), static_cast<uint8_t>(left_)};
    if (outSender != nullptr) *outSender = PeerAddress::Ipv4(sender, kSnmpPort);
    now += 1;  // a microsecond a datagram
    ReceiveResult result;
    result.status = ReceiveStatus::kReceived;
    result.byteCount = datagram_.size();
    return result;
  }

 private:
  std::vector<uint8_t> datagram_;
  size_t left_;
};

struct Replay {
  ReplayingSocketLayer layer;
  SnmpSession session;
  Replay(std::vector<uint8_t> datagram, size_t count, const std::vector<OidMess>& records)
      : layer(std::move(datagram), count), session("public", 0, 2, kRequestId, layer) {
    EXPECT_EQ(session.SetOidMess(records.data(), static_cast<int32_t>(records.size())), 1);
  }
};

std::vector<OidMess> NullRecords(size_t count) {
  std::vector<OidMess> records;
  for (size_t i = 1; i <= count; ++i) {
    records.push_back(NullRecord("1.3.6.1.2.1.2.2.1.10." + std::to_string(i)));
  }
  return records;
}

// Tiny answers carrying no binding, to a session of 100: each stored with what it
// carried, and the store stops at its count; the call still ends on time.
TEST(BroadcastStoreBounds, AtMostTheirCountOfAnswersAreStored) {
  const std::vector<uint8_t> tiny = Answer({});
  ASSERT_LE(tiny.size(), 26u);
  Replay replay(tiny, kMaxStoredAnswers + 5000, NullRecords(100));
  const int64_t start = replay.layer.now;
  ASSERT_EQ(replay.session.BroadCastLoad("192.0.2.255", 1), 1);
  EXPECT_LE(replay.layer.now - start, 2 * kSecond + 1100);
  ASSERT_EQ(replay.session.GetBroadCastSize(), static_cast<int32_t>(kMaxStoredAnswers));
  EXPECT_LE(replay.session.broadcastResponses.Bytes(), kMaxStoredAnswers * 64);
  std::vector<BroadcastOidMess> records = test::HostArray(100);
  ASSERT_EQ(replay.session.GetBroadCastValue(ONDRIX_MAX_BROADCAST_ANSWERS - 1, records.data(), 100),
            ONDRIX_STORE_WRITTEN);
  for (const BroadcastOidMess& record : records) {
    ASSERT_EQ(record.type, 0);
    ASSERT_EQ(record.oid[0], '\0');
    ASSERT_EQ(record.length, 0);
  }
  EXPECT_EQ(replay.session.GetBroadCastValue(ONDRIX_MAX_BROADCAST_ANSWERS, records.data(), 100),
            ONDRIX_STORE_NO_ENTRY);
}

// Answers of 200 values of 250 bytes: the store stops before it passes its bytes.
TEST(BroadcastStoreBounds, AtMostTheirBytesOfAnswersAreStored) {
  std::vector<test::WireBinding> values;
  for (int i = 1; i <= 200; ++i) {
    values.push_back(Bound("1.3.6.1.2.1.2.2.1.10." + std::to_string(i),
                           WireValue::Octets(std::string(250, static_cast<char>('a' + i % 26)))));
  }
  const std::vector<uint8_t> large = Answer(values);
  ASSERT_LE(large.size(), kMaxDatagramSize);
  Replay replay(large, 2000, NullRecords(200));
  ASSERT_EQ(replay.session.BroadCastLoad("192.0.2.255", 0), 1);
  const size_t stored = static_cast<size_t>(replay.session.GetBroadCastSize());
  const size_t bytes = replay.session.broadcastResponses.Bytes();
  ASSERT_GT(stored, 0u);
  EXPECT_LT(stored, 2000u);
  EXPECT_LE(bytes, kMaxStoreBytes);
  // Every answer costs the same here: the next one would have passed the bound.
  EXPECT_GT(bytes + bytes / stored, kMaxStoreBytes);
  std::vector<BroadcastOidMess> records = test::HostArray(200);
  ASSERT_EQ(replay.session.GetBroadCastValue(static_cast<int32_t>(stored - 1), records.data(), 200),
            ONDRIX_STORE_WRITTEN);
  EXPECT_EQ(std::string(records[199].value, 250), std::string(250, static_cast<char>('a' + 200 % 26)));
}

// A burst of 5000 agents answering ten values each is stored whole.
TEST(BroadcastStoreBounds, ABurstOfFiveThousandTenValueAnswersIsStoredWhole) {
  std::vector<test::WireBinding> values;
  for (int i = 1; i <= 10; ++i) {
    values.push_back(Bound("1.3.6.1.2.1.2.2.1.10." + std::to_string(i),
                           WireValue::Octets("interface " + std::to_string(i))));
  }
  Replay replay(Answer(values), 5000, NullRecords(10));
  ASSERT_EQ(replay.session.BroadCastLoad("192.0.2.255", 0), 1);
  ASSERT_EQ(replay.session.GetBroadCastSize(), 5000);
  std::vector<BroadcastOidMess> records = test::HostArray(10);
  ASSERT_EQ(replay.session.GetBroadCastValue(4999, records.data(), 10), ONDRIX_STORE_WRITTEN);
  EXPECT_EQ(test::AddressText(records[0]), "10.0.0.0");
  EXPECT_STREQ(records[9].value, "interface 10");
  EXPECT_STREQ(records[9].oid, "1.3.6.1.2.1.2.2.1.10.10");
}

// Every datagram already waiting is received before the next pause.
TEST_F(BroadcastTest, ABurstOfAnswersIsTakenInOneRound) {
  constexpr int kBurst = 300;
  for (Variant variant : {Variant::kIp, Variant::kIpx}) {
    SCOPED_TRACE(NameOf(variant));
    layer = test::RecordingSocketLayer();
    NewSession(variant == Variant::kIpx ? 6 : 2);
    LoadBindings({NullRecord(kSysName)});
    for (int k = 0; k < kBurst; ++k) {
      ArriveFrom(variant, k % 250 + 1, SysNameAnswer("agent " + std::to_string(k)), 200000);
    }
    ASSERT_EQ(Run(variant, 0), 1);
    ASSERT_EQ(session->GetBroadCastSize(), kBurst);
    for (int k = 0; k < kBurst; ++k) {
      ASSERT_EQ(std::string(StoredValue(static_cast<size_t>(k), 0).value),
                "agent " + std::to_string(k));
    }
    // One round: kBurst datagrams in a row, then the empty poll, between two pauses.
    const auto first =
        std::find(layer.steps.begin(), layer.steps.end(), Step::kReceivedDatagram);
    ASSERT_NE(first, layer.steps.end());
    ASSERT_EQ(*(first - 1), Step::kPause);
    const auto end = std::find_if(first, layer.steps.end(),
                                  [](Step step) { return step != Step::kReceivedDatagram; });
    EXPECT_EQ(end - first, kBurst);
    EXPECT_EQ(*end, Step::kReceivedNothing);
  }
}

TEST_F(BroadcastTest, IpxNetworkNumberIsReadFromTheText) {
  struct Case {
    const char* text;
    const char* destination;  // null when the broadcast fails
  };
  const std::vector<Case> cases = {
      {"0000ABCD", "0000abcd:ffffffffffff/900f"},
      {"0000abcd", "0000abcd:ffffffffffff/900f"},
      {"0000abcd:ffffffffffff", "0000abcd:ffffffffffff/900f"},
      {"0000abcd:0060b0123456", "0000abcd:ffffffffffff/900f"},
      // Each pair starts two characters on, whatever the previous one consumed.
      {"1 2 3 4 ", "01020304:ffffffffffff/900f"},
      {"0000AB", nullptr},
      {"00G0ABCD", nullptr},
      {"0000abc", "0000ab0c:ffffffffffff/900f"},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    layer = test::RecordingSocketLayer();
    NewSession(6);
    LoadBindings({NullRecord(kSysName)});
    const int32_t result = session->BroadCastLoad(c.text, 0);
    EXPECT_TRUE(layer.AllClosed());
    if (c.destination == nullptr) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(layer.sent.empty());
      // Read between the bind and the switch to non-blocking mode; a missing text
      // opens nothing.
      EXPECT_EQ(layer.steps, c.text == nullptr
                                 ? std::vector<Step>{}
                                 : (std::vector<Step>{Step::kOpen, Step::kBind, Step::kClose}));
      continue;
    }
    EXPECT_EQ(result, 1);
    ASSERT_EQ(layer.sent.size(), 1u);
    EXPECT_EQ(Describe(layer.sent[0].destination), c.destination);
  }
}

TEST_F(BroadcastTest, IpxSenderTextFillsTheWholeAddressField) {
  NewSession(6);
  LoadBindings({NullRecord(kSysName)});
  layer.Arrive(AddressFamily::kIpx, SysNameAnswer("nw"), IpxPeer("0000abcd:0060b0123456", 0x900F),
               1000);
  layer.Arrive(AddressFamily::kIpx, SysNameAnswer("nw2"), IpxPeer("FEDCBA98:0A1B2C3D4E5F", 0x4000),
               2000);
  ASSERT_EQ(session->BroadCastLoad("0000abcd", 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 2);
  EXPECT_EQ(std::string(Entry(0)[0].agentAddress, kAgentAddressSize), "0000abcd:0060b0123456");
  EXPECT_EQ(std::string(Entry(1)[0].agentAddress, kAgentAddressSize), "fedcba98:0a1b2c3d4e5f");

  auto records = test::HostArray(1);
  ASSERT_EQ(session->GetBroadCastValue(0, records.data(), 1), ONDRIX_STORE_WRITTEN);
  EXPECT_EQ(test::AddressText(records[0]), "0000abcd:0060b0123456");
  EXPECT_STREQ(records[0].oid, kSysName);
  EXPECT_STREQ(records[0].value, "nw");
}

// With transport 6 the bound broadcast is the IPX one: the local address is not read.
TEST_F(BroadcastTest, BindWithIpxIgnoresTheLocalAddress) {
  NewSession(6);
  LoadBindings({NullRecord(kSysName)});
  ArriveFrom(Variant::kIpx, 1, SysNameAnswer("ipx"), 1000);
  ASSERT_EQ(session->BroadCastLoadBind("0000abcd", nullptr, 0), 1);
  EXPECT_EQ(layer.Count(Step::kParseIpv4), 0u);
  EXPECT_EQ(layer.opened, std::vector<AddressFamily>{AddressFamily::kIpx});
  EXPECT_GT(layer.pauses, 0);
  ASSERT_EQ(session->GetBroadCastSize(), 1);
  const std::vector<uint8_t> bound = layer.sent.at(0).bytes;

  layer = test::RecordingSocketLayer();
  ASSERT_EQ(session->BroadCastLoad("0000abcd", 0), 1);
  ASSERT_EQ(layer.sent.size(), 1u);
  EXPECT_EQ(layer.sent[0].bytes, bound);
  EXPECT_EQ(Describe(layer.sent[0].destination), "0000abcd:ffffffffffff/900f");
}

// The request carries the session's current request-id, unchanged by the broadcast, and
// 0 in version, error-status and error-index whatever the last decode left.
TEST_F(BroadcastTest, BroadcastsSendTheCurrentRequestIdAndZeroHeader) {
  LoadBindings({NullRecord(kSysName), NullRecord(kSysServices)});
  // What only the unicast exchange uses stays as it was.
  session->SetAddress("192.0.2.77");
  session->SetWaitTime(7, 8);
  std::memset(session->requestBuffer.Data(), 0xC3, session->requestBuffer.Capacity());
  session->requestLength = 12;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    session->version = 1;
    session->errorStatus = 5;
    session->errorIndex = 2;
    ASSERT_EQ(Run(round == 0 ? Variant::kIp : Variant::kIpBind, 0), 1);
  }
  session->requestId = 77;
  ASSERT_EQ(Run(Variant::kIp, 0), 1);

  ASSERT_EQ(layer.sent.size(), 3u);
  EXPECT_EQ(layer.sent[0].bytes, layer.sent[1].bytes);
  const std::vector<int64_t> ids = {kRequestId, kRequestId, 77};
  for (size_t i = 0; i < layer.sent.size(); ++i) {
    SCOPED_TRACE(i);
    auto request = test::Parse(layer.sent[i].bytes);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->version, 0);
    EXPECT_EQ(request->community, "public");
    EXPECT_EQ(request->pduTag, 0xA0);
    EXPECT_EQ(request->requestId, ids[i]);
    EXPECT_EQ(request->errorStatus, 0);
    EXPECT_EQ(request->errorIndex, 0);
    ASSERT_EQ(request->bindings.size(), 2u);
    EXPECT_EQ(test::OidText(request->bindings[1].name), kSysServices);
    EXPECT_EQ(request->bindings[1].value, WireValue::Null());
  }
  EXPECT_EQ(session->requestId, 77);
  EXPECT_EQ(session->bindingCount, 2);
  EXPECT_EQ(session->agentAddress, "192.0.2.77");
  EXPECT_EQ(session->waitSeconds, 7);
  EXPECT_EQ(session->waitMicroseconds, 8);
  EXPECT_EQ(session->requestLength, 12);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(session->requestBuffer.Data()),
                        session->requestBuffer.Capacity()),
            std::string(kInlineMessageSize, '\xC3'));
}

// Answers from several senders, each stored with its sender text and its values in the
// order of arrival, the entries of a previous broadcast gone.
TEST_F(BroadcastTest, EntriesFollowTheOrderOfArrival) {
  LoadBindings({NullRecord(kSysName), NullRecord(kSysServices)});
  ArriveFrom(Variant::kIp, 99, SysNameAnswer("previous"));
  ASSERT_EQ(Run(Variant::kIp, 0), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 1);

  // The double hands datagrams on in the order they are queued.
  const std::vector<std::pair<int, int64_t>> arrivals = {{200, 100000}, {3, 200000}, {12, 300000}};
  for (const auto& [k, delay] : arrivals) {
    ArriveFrom(Variant::kIp, k,
               Answer({Bound(kSysName, WireValue::Octets("agent " + std::to_string(k))),
                       Bound(kSysServices, WireValue::Integer(k))}),
               delay);
  }
  ASSERT_EQ(Run(Variant::kIp, 1), 1);
  ASSERT_EQ(session->GetBroadCastSize(), 3);
  const std::vector<int> order = {200, 3, 12};
  for (size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    auto records = test::HostArray(2);
    ASSERT_EQ(session->GetBroadCastValue(static_cast<int32_t>(i), records.data(), 2), ONDRIX_STORE_WRITTEN);
    EXPECT_EQ(test::AddressText(records[0]), "192.0.2." + std::to_string(order[i]));
    EXPECT_EQ(records[0].errorStatus, 0);
    EXPECT_EQ(std::string(records[0].value), "agent " + std::to_string(order[i]));
    EXPECT_EQ(records[1].length, order[i]);
    EXPECT_EQ(records[1].type, 2);
  }
}

// A message in clear sent again with something changed: an agent's Report into what a
// discovery must not take, or a discovery into another request.
std::vector<uint8_t> Altered(
    const std::vector<uint8_t>& message,
    const std::function<void(V3Outgoing&, std::vector<uint8_t>& pdu, UsmUserKeys*& keys)>& change) {
  V3Message read;
  EXPECT_EQ(DecodeV3Message(message.data(), message.size(), &read), UsmResult::kOk);
  ScopedPdu scoped;
  EXPECT_EQ(OpenScopedPdu(nullptr, read, nullptr, 0, &scoped), UsmResult::kOk);
  V3Outgoing out;
  out.header = read.header;
  out.engineId = read.security.engineId;
  out.engineBoots = read.security.engineBoots;
  out.engineTime = read.security.engineTime;
  out.scoped = scoped;
  std::vector<uint8_t> pdu(scoped.pdu.data, scoped.pdu.data + scoped.pdu.size);
  UsmUserKeys* keys = nullptr;
  change(out, pdu, keys);
  out.scoped.pdu = ByteView{pdu.data(), pdu.size()};
  std::vector<uint8_t> bytes(1500);
  size_t length = 0;
  EXPECT_EQ(EncodeV3Message(out, keys, bytes.data(), bytes.size(), &length), UsmResult::kOk);
  bytes.resize(length);
  return bytes;
}

std::vector<uint8_t> EngineIdOf(size_t bytes, uint8_t first) {
  std::vector<uint8_t> id(bytes);
  for (size_t i = 0; i < bytes; ++i) id[i] = static_cast<uint8_t>(first + i);
  return id;
}

// An SNMPv3 session broadcasts USM's discovery whatever its bindings and user, and stores
// for each agent whose Report of usmStatsUnknownEngineIDs answers that discovery its
// engine ID as snmpEngineID.0, an OCTET STRING; every other datagram is a stray.
TEST_F(BroadcastTest, AnSnmpV3SessionCollectsTheEngineIdOfEveryAgentThatReports) {
  for (Variant variant : {Variant::kIp, Variant::kIpBind, Variant::kIpx}) {
    SCOPED_TRACE(NameOf(variant));
    layer = test::RecordingSocketLayer();
    NewSession(variant == Variant::kIpx ? 6 : 2);
    ASSERT_EQ(session->SetVersion(ONDRIX_SNMP_V3), 1);
    LoadBindings({NullRecord(kSysName), NullRecord(kSysDescr)});
    // Agents whose engine IDs take the shortest, a common and the longest length.
    std::vector<test::UsmTestAgent> agents;
    for (const size_t idBytes : {kMinEngineIdBytes, size_t{9}, kMaxEngineIdBytes}) {
      agents.emplace_back("ondrix", AuthProtocol::kSha1, "authpassphrase", PrivProtocol::kNone, "");
      agents.back().engineId = EngineIdOf(idBytes, static_cast<uint8_t>(0x80 + idBytes));
    }
    test::UsmTestAgent shortId("ondrix", AuthProtocol::kSha1, "authpassphrase", PrivProtocol::kNone,
                               "");
    shortId.engineId = EngineIdOf(kMinEngineIdBytes - 1, 0x40);
    layer.onSend = [&](const test::SentDatagram& sent, test::FakeSocketLayer&) {
      V3Message discovery;
      ASSERT_EQ(DecodeV3Message(sent.bytes.data(), sent.bytes.size(), &discovery), UsmResult::kOk);
      const int32_t msgId = discovery.header.msgId;
      const std::vector<uint8_t> report = *agents[0].Answer(sent.bytes);
      // The same agent asked at its engine for a stranger: usmStatsUnknownUserNames.
      const std::string stranger = "nobody";
      const std::vector<uint8_t> unknownUser = *agents[0].Answer(
          Altered(sent.bytes, [&](V3Outgoing& out, std::vector<uint8_t>&, UsmUserKeys*&) {
            out.engineId = ByteView{agents[0].engineId.data(), agents[0].engineId.size()};
            out.userName =
                ByteView{reinterpret_cast<const uint8_t*>(stranger.data()), stranger.size()};
          }));
      UsmUserKeys agentKeys;
      ASSERT_EQ(test::MakeKeys(AuthProtocol::kSha1, PrivProtocol::kNone, "authpassphrase", "",
                               ByteView{agents[0].engineId.data(), agents[0].engineId.size()},
                               &agentKeys),
                UsmResult::kOk);
      std::vector<uint8_t> cut = report;
      cut.pop_back();
      const std::vector<std::vector<uint8_t>> arrivals = {
          Altered(report, [&](V3Outgoing& out, std::vector<uint8_t>&,
                              UsmUserKeys*&) { out.header.msgId = msgId + 1; }),
          *agents[0].Answer(sent.bytes),
          cut,
          Altered(report,
                  [&](V3Outgoing& out, std::vector<uint8_t>&, UsmUserKeys*& keys) {
                    out.header.flags |= kMsgFlagAuth;
                    out.userName = ByteView{reinterpret_cast<const uint8_t*>("ondrix"), 6};
                    keys = &agentKeys;
                  }),
          unknownUser,
          *shortId.Answer(sent.bytes),
          *agents[1].Answer(sent.bytes),
          Altered(report,
                  [&](V3Outgoing&, std::vector<uint8_t>& pdu, UsmUserKeys*&) {
                    pdu[0] = 0xA2;  // a GetResponse
                  }),
          {},
          Answer({Bound(kSysName, WireValue::Octets("SNMPv1"))}),
          *agents[2].Answer(sent.bytes),
      };
      for (size_t k = 0; k < arrivals.size(); ++k) {
        ArriveFrom(variant, static_cast<int>(k + 1), arrivals[k], static_cast<int64_t>(k) * 1000);
      }
    };
    ASSERT_EQ(Run(variant, 0), 1);

    // One datagram, the discovery of RFC 3414 4: noAuthNoPriv and reportable, no engine
    // and no user, an empty GetRequest of the broadcast's request-id.
    ASSERT_EQ(layer.sent.size(), 1u);
    const std::vector<uint8_t>& sent = layer.sent[0].bytes;
    V3Message discovery;
    ASSERT_EQ(DecodeV3Message(sent.data(), sent.size(), &discovery), UsmResult::kOk);
    EXPECT_EQ(discovery.header.flags, kMsgFlagReportable);
    EXPECT_EQ(discovery.security.engineId.size, 0u);
    EXPECT_EQ(discovery.security.userName.size, 0u);
    ScopedPdu scoped;
    ASSERT_EQ(OpenScopedPdu(nullptr, discovery, nullptr, 0, &scoped), UsmResult::kOk);
    WireMessage asked;
    asked.version = 1;
    asked.community = "";
    asked.pduTag = 0xA0;
    asked.requestId = kRequestId;
    const std::vector<uint8_t> emptyGet = test::Encode(asked);
    EXPECT_EQ(test::ToHex(scoped.pdu.data, scoped.pdu.size),
              test::ToHex(std::vector<uint8_t>(emptyGet.end() - static_cast<long>(scoped.pdu.size),
                                               emptyGet.end())));
    EXPECT_TRUE(layer.AllClosed());

    // The senders of the three agents' Reports: the 2nd, 7th and 11th arrival.
    const std::vector<std::pair<int, size_t>> stored = {{2, 0}, {7, 1}, {11, 2}};
    ASSERT_EQ(session->GetBroadCastSize(), static_cast<int32_t>(stored.size()));
    for (size_t entry = 0; entry < stored.size(); ++entry) {
      SCOPED_TRACE(entry);
      const std::vector<uint8_t>& id = agents[stored[entry].second].engineId;
      ASSERT_EQ(ValueCount(entry), 1u);
      const std::vector<BroadcastOidMess> records = Entry(entry);
      char sender[32];
      std::snprintf(sender, sizeof(sender),
                    variant == Variant::kIpx ? "0000abcd:0060b01234%02x" : "192.0.2.%d",
                    stored[entry].first);
      EXPECT_EQ(test::AddressText(records[0]), sender);
      EXPECT_EQ(records[0].errorStatus, 0);
      EXPECT_STREQ(records[0].oid, "1.3.6.1.6.3.10.2.1.1.0");
      EXPECT_EQ(records[0].type, ONDRIX_OCTET_STRING);
      EXPECT_EQ(records[0].length, static_cast<int32_t>(id.size()));
      EXPECT_EQ(test::BytesOf(records[0].value, id.size() + 1),
                test::BytesOf(id.data(), id.size()) + std::string(1, '\0'));
    }
  }
}

}  // namespace
}  // namespace ondrix
