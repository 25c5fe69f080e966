// SPDX-License-Identifier: MIT
// The session behind the exports: what Init sets, what the setters change, and what the
// error getters read after an exchange. Sessions come from the Init export; their socket
// layer is then swapped for the scripted double, so exchanges never leave the process.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/ber_decoder.h"
#include "exchange/snmp_session.h"
#include "scripted_session.h"
#include "hex.h"
#include "ondrix.h"
#include "snmp_message.h"

namespace ondrix {
namespace {

using test::AnswerBinding;
using test::Bytes;
using test::Hex;
using test::MessageContent;
using test::ScriptedSession;
using test::ToHex;

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// --- Init ---------------------------------------------------------------------------------

struct InitCase {
  int32_t operation;
  int32_t transport;
  int32_t requestId;
};

const InitCase kInitCases[] = {
    {0, 2, 1}, {3, 17, -5}, {1, 0, INT32_MAX}, {0x1FF, 6, INT32_MIN}, {-1, -1, 0},
};

TEST(Init, TakesItsArgumentsUnchanged) {
  for (const InitCase& c : kInitCases) {
    SCOPED_TRACE(c.operation);
    ScriptedSession scripted("public", c.operation, c.transport, c.requestId);
    ASSERT_NE(scripted.handle, nullptr);
    const SnmpSession& session = scripted.Session();
    EXPECT_EQ(session.operation, c.operation);
    EXPECT_EQ(session.transport, c.transport);
    EXPECT_EQ(session.requestId, c.requestId);
    EXPECT_EQ(session.waitSeconds, ONDRIX_DEFAULT_WAIT_SECONDS);
    EXPECT_EQ(session.waitMicroseconds, 0);
    EXPECT_TRUE(session.agentAddress.empty());
    EXPECT_TRUE(session.bindings.empty());
    EXPECT_EQ(session.broadcastResponses.Size(), 0u);
    EXPECT_EQ(session.community.length, 6);
    EXPECT_EQ(session.community.storageBytes, 7u);
    EXPECT_EQ(std::memcmp(session.community.bytes.get(), "public", 7), 0);
  }
}

struct CommunityCase {
  const char* name;
  const char* text;  // given to Init
  std::string sent;  // community element of the request, hex
};

const std::string kLongCommunity(300, 'c');

const CommunityCase kCommunities[] = {
    {"empty text", "", "04 00"},
    {"null text reads as empty", nullptr, "04 00"},
    {"public", "public", "04 06 70 75 62 6C 69 63"},
    {"300 characters", kLongCommunity.c_str(), "04 82 01 2C " + ToHex(Bytes(300, 'c'))},
};

TEST(Init, CommunityIsCopiedAndSentInEveryRequest) {
  for (const CommunityCase& c : kCommunities) {
    SCOPED_TRACE(c.name);
    ScriptedSession scripted(c.text, ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
    const SnmpSession& session = scripted.Session();
    const size_t textLen = c.text != nullptr ? std::strlen(c.text) : 0;
    EXPECT_EQ(session.community.length, textLen);
    ASSERT_EQ(session.community.storageBytes, textLen + 1);
    EXPECT_EQ(session.community.bytes[textLen], 0);

    SetAddress("127.0.0.1", scripted.handle);
    scripted.LoadNullBindings(1);
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);  // nobody answers
    ASSERT_EQ(scripted.sockets.sent.size(), 1u);
    // The version element 02 01 00 opens the message; the community follows it.
    const std::string request = MessageContent(scripted.sockets.sent[0].bytes);
    EXPECT_TRUE(StartsWith(request, "02 01 00 " + ToHex(Hex(c.sent)))) << request;
  }
}

TEST(Init, HostTextsAreCopied) {
  auto community = std::make_unique<std::string>("public");
  auto address = std::make_unique<std::string>("127.0.0.9");
  ScriptedSession scripted(community->c_str(), ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  SetAddress(address->c_str(), scripted.handle);
  // The host changes and frees its texts after the calls.
  community->assign("xxxxxx");
  address->assign("127.0.0.1");
  community.reset();
  address.reset();

  EXPECT_EQ(scripted.Session().agentAddress, "127.0.0.9");
  scripted.LoadNullBindings(1);
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
  ASSERT_EQ(scripted.sockets.sent.size(), 1u);
  const auto& sent = scripted.sockets.sent[0];
  EXPECT_EQ(ToHex(sent.destination.ipv4, 4), "7F 00 00 09");
  EXPECT_EQ(sent.destination.port, 161);
  EXPECT_TRUE(StartsWith(MessageContent(sent.bytes), "02 01 00 04 06 70 75 62 6C 69 63"));
}

struct RequestIdCase {
  int32_t first;
  int32_t sentFirst;
  int32_t sentSecond;
};

const RequestIdCase kRequestIds[] = {
    {100, 101, 102},
    {0, 1, 2},
    {-1, 0, 1},
    {INT32_MAX, INT32_MIN, INT32_MIN + 1},  // wrapping at 32 bits
};

TEST(Init, EveryLoadSendsTheNextRequestId) {
  for (const RequestIdCase& c : kRequestIds) {
    SCOPED_TRACE(c.first);
    ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, c.first);
    SetAddress("127.0.0.1", scripted.handle);
    scripted.LoadNullBindings(1);
    scripted.AnswerWith({AnswerBinding({1, 3, 6, 1, 2, 1, 1, 1, 0}, Hex("02 01 00"))});
    EXPECT_EQ(Load(scripted.handle), ONDRIX_OK);
    EXPECT_EQ(Load(scripted.handle), ONDRIX_OK);
    ASSERT_EQ(scripted.sockets.sent.size(), 2u);
    EXPECT_EQ(scripted.SentRequestId(0), c.sentFirst);
    EXPECT_EQ(scripted.SentRequestId(1), c.sentSecond);
    EXPECT_EQ(scripted.Session().requestId, c.sentSecond);
  }
}

TEST(Init, TransportSixAloneSelectsIpx) {
  for (const int32_t transport : {2, 0, 17, -1, 7, 0x106, 6}) {
    SCOPED_TRACE(transport);
    ScriptedSession scripted("public", ONDRIX_GET, transport, 1);
    SetAddress(transport == 6 ? "00000000:000000000001" : "127.0.0.1", scripted.handle);
    scripted.LoadNullBindings(1);
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
    ASSERT_EQ(scripted.sockets.opened.size(), 1u);
    const AddressFamily expected = transport == 6 ? AddressFamily::kIpx : AddressFamily::kIpv4;
    EXPECT_EQ(scripted.sockets.opened[0], expected);
    ASSERT_EQ(scripted.sockets.sent.size(), 1u);
    EXPECT_EQ(scripted.sockets.sent[0].destination.family, expected);
  }
}

// --- The setters ----------------------------------------------------------------------------

TEST(SetAddress, ReplacesTheAddressEachTime) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  const struct {
    const char* text;
    const char* held;
  } steps[] = {
      {"127.0.0.5", "127.0.0.5"}, {"", ""}, {"127.0.0.6", "127.0.0.6"},
      {nullptr, ""},              {"not an address", "not an address"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.held);
    SetAddress(step.text, scripted.handle);
    EXPECT_EQ(scripted.Session().agentAddress, step.held);
  }
}

// The PDU identifier of a request in the community "public".
uint8_t PduOf(const test::SentDatagram& sent) {
  constexpr size_t kPduOffset = 2 + 3 + 8;  // message header, version, community
  return sent.bytes.at(kPduOffset);
}

TEST(SetOperation, ChoosesTheNextRequestsPdu) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  SetAddress("127.0.0.1", scripted.handle);
  scripted.LoadNullBindings(1);
  const struct {
    int32_t operation;
    uint8_t pdu;
  } steps[] = {{ONDRIX_GET, 0xA0}, {ONDRIX_GET_NEXT, 0xA1}, {ONDRIX_SET, 0xA3}, {ONDRIX_GET, 0xA0}};
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);  // as Init set it
  for (const auto& step : steps) {
    SCOPED_TRACE(step.operation);
    SetOperation(step.operation, scripted.handle);
    EXPECT_EQ(scripted.Session().operation, step.operation);
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
    EXPECT_EQ(PduOf(scripted.sockets.sent.back()), step.pdu);
  }
  EXPECT_EQ(PduOf(scripted.sockets.sent.front()), 0xA0);
}

// A host's calls between Loads, replayed on a fresh session: every request a session
// sends, by Load, LoadMany or QuickLoad, is the one a fresh session that was made the
// same calls sends with its first Load of that request-id, whether the calls change the
// request or set it as it was.
TEST(Load, EachRequestIsWhatAFreshSessionOfTheSameCallsSends) {
  using Call = std::function<void(OndrixHandle)>;
  // The last binding's type changes, so that no binding behind it moves.
  auto records = [](int32_t servicesValue, int32_t upTimeType) {
    std::vector<OidMess> list(3);
    std::snprintf(list[0].oid, sizeof(list[0].oid), "1.3.6.1.2.1.1.5.0");
    list[0].type = ONDRIX_NULL;
    std::snprintf(list[1].oid, sizeof(list[1].oid), "1.3.6.1.2.1.1.7.0");
    list[1].type = ONDRIX_INTEGER;
    list[1].length = servicesValue;
    std::snprintf(list[2].oid, sizeof(list[2].oid), "1.3.6.1.2.1.1.3.0");
    list[2].type = upTimeType;
    return list;
  };
  auto load = [](std::vector<OidMess> list) -> Call {
    return [list](OndrixHandle handle) {
      OidMessClear(handle);
      ASSERT_EQ(SetOidMess(list.data(), static_cast<int32_t>(list.size()), handle), 1);
    };
  };
  enum class Send { kLoad, kLoadMany, kQuickLoad };
  struct Step {
    const char* what;
    Call call;  // none: the state stays
    Send send;
  };
  const std::vector<Step> steps = {
      {"first", load(records(72, ONDRIX_NULL)), Send::kLoad},
      {"126 to 127", nullptr, Send::kLoad},
      {"127 to 128", nullptr, Send::kLoadMany},
      {"QuickLoad", nullptr, Send::kQuickLoad},
      {"SetOperation", [](OndrixHandle h) { SetOperation(ONDRIX_GET_NEXT, h); }, Send::kLoad},
      {"again", nullptr, Send::kLoadMany},
      {"SetVersion", [](OndrixHandle h) { ASSERT_EQ(SetVersion(ONDRIX_SNMP_V2C, h), 1); },
       Send::kLoad},
      {"GetBulk", [](OndrixHandle h) { SetOperation(ONDRIX_GET_BULK, h); }, Send::kLoad},
      {"SetBulk", [](OndrixHandle h) { ASSERT_EQ(SetBulk(1, 3, h), 1); }, Send::kLoadMany},
      {"the same records", load(records(72, ONDRIX_NULL)), Send::kLoad},
      {"another value", load(records(73, ONDRIX_NULL)), Send::kLoadMany},
      {"another type", load(records(73, ONDRIX_INTEGER)), Send::kLoad},
      {"OidMessClear", [](OndrixHandle h) { OidMessClear(h); }, Send::kLoad},
      {"SetVersion back", [](OndrixHandle h) { ASSERT_EQ(SetVersion(ONDRIX_SNMP_V1, h), 1); },
       Send::kLoad},
  };
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 125);
  SetAddress("127.0.0.1", scripted.handle);
  SetWaitTime(0, 1000, scripted.handle);
  std::vector<Call> made;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.call) {
      step.call(scripted.handle);
      made.push_back(step.call);
    }
    if (step.send == Send::kLoad) {
      Load(scripted.handle);
    } else if (step.send == Send::kLoadMany) {
      int32_t result = 99;
      LoadMany(&scripted.handle, 1, &result);
    } else {
      QuickLoad(scripted.handle);
    }
    ASSERT_FALSE(scripted.sockets.sent.empty());
    const int32_t id = scripted.SentRequestId(scripted.sockets.sent.size() - 1);
    ScriptedSession fresh("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP,
                          static_cast<int32_t>(static_cast<uint32_t>(id) - 1u));
    SetAddress("127.0.0.1", fresh.handle);
    SetWaitTime(0, 1000, fresh.handle);
    for (const Call& call : made) call(fresh.handle);
    Load(fresh.handle);
    ASSERT_EQ(fresh.sockets.sent.size(), 1u);
    EXPECT_EQ(ToHex(scripted.sockets.sent.back().bytes), ToHex(fresh.sockets.sent[0].bytes))
        << "request-id " << id;
  }
}

struct WaitCase {
  int32_t seconds;
  int32_t microseconds;
  int64_t waitMicroseconds;  // of each wait of the exchange
};

const WaitCase kWaits[] = {
    {5, 0, 5000000},
    {0, 250000, 250000},
    {1, 1500000, 2500000},  // microseconds past a second carry into the seconds
    {0, 0, 0},
};

TEST(SetWaitTime, BoundsEachWaitOfTheNextLoad) {
  {
    SCOPED_TRACE("as Init set it");
    ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
    SetAddress("127.0.0.1", scripted.handle);
    scripted.LoadNullBindings(1);
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
    ASSERT_EQ(scripted.sockets.readableWaits.size(), 1u);
    EXPECT_EQ(scripted.sockets.readableWaits[0].TotalMicroseconds(), 2000000);
  }
  for (const WaitCase& c : kWaits) {
    SCOPED_TRACE(c.waitMicroseconds);
    ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
    SetAddress("127.0.0.1", scripted.handle);
    scripted.LoadNullBindings(1);
    SetWaitTime(c.seconds, c.microseconds, scripted.handle);
    EXPECT_EQ(scripted.Session().waitSeconds, c.seconds);
    EXPECT_EQ(scripted.Session().waitMicroseconds, c.microseconds);
    // The socket the session keeps waits for room to send only when it has none.
    scripted.sockets.Fail(test::Call::kSendTo);
    scripted.sockets.sendFailure = kSendWouldBlock;
    const int64_t start = scripted.sockets.now;
    EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
    ASSERT_EQ(scripted.sockets.writableWaits.size(), 1u);
    ASSERT_EQ(scripted.sockets.readableWaits.size(), 1u);
    EXPECT_EQ(scripted.sockets.writableWaits[0].TotalMicroseconds(), c.waitMicroseconds);
    EXPECT_EQ(scripted.sockets.readableWaits[0].TotalMicroseconds(), c.waitMicroseconds);
    // Nobody answers: the Load lasts the one wait for the answer, not more.
    EXPECT_EQ(scripted.sockets.now - start, c.waitMicroseconds);
  }
}

// --- The error getters ---------------------------------------------------------------------

TEST(GetError, StatusAndBindingCountOfTheLastAnswer) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  SetAddress("127.0.0.1", scripted.handle);
  scripted.LoadNullBindings(3);
  const std::vector<test::WireBinding> bindings = {
      AnswerBinding({1, 3, 6, 1, 2, 1, 1, 1, 0}, Hex("05 00")),
      AnswerBinding({1, 3, 6, 1, 2, 1, 1, 2, 0}, Hex("05 00")),
      AnswerBinding({1, 3, 6, 1, 2, 1, 1, 3, 0}, Hex("05 00")),
  };
  // The agent says error-index 7; what is kept is the number of bindings it carried.
  scripted.AnswerWith(bindings, 2, 7);
  EXPECT_EQ(Load(scripted.handle), 2);
  EXPECT_EQ(GetError_Sts(scripted.handle), 2);
  EXPECT_EQ(GetError_Idx(scripted.handle), 3);
  EXPECT_EQ(GetError_Sts(scripted.handle), 2);  // reading changes nothing

  // A Load that gets no answer leaves both at 0.
  scripted.sockets.onSend = nullptr;
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
  EXPECT_EQ(GetError_Sts(scripted.handle), 0);
  EXPECT_EQ(GetError_Idx(scripted.handle), 0);
}

// GetErrorIndex gives the agent's error-index as it came, where GetError_Idx gives the
// number of bindings; an answer refused or none at all leaves it as the last decoded one.
TEST(GetErrorIndex, TheAgentsFieldOfTheLastDecodedAnswer) {
  ScriptedSession scripted("public", ONDRIX_SET, ONDRIX_TRANSPORT_UDP, 1);
  SetAddress("127.0.0.1", scripted.handle);
  scripted.LoadNullBindings(2);
  EXPECT_EQ(GetErrorIndex(scripted.handle), 0);  // before any answer
  const std::vector<test::WireBinding> two = {
      AnswerBinding({1, 3, 6, 1, 2, 1, 1, 1, 0}, Hex("05 00")),
      AnswerBinding({1, 3, 6, 1, 2, 1, 1, 2, 0}, Hex("05 00")),
  };
  const struct {
    const char* name;
    int32_t status, index;
    int32_t load, kept;
  } cases[] = {
      {"the second named", 17, 2, 17, 2},
      {"none named", 5, 0, 5, 0},
      {"past the list, as sent", 2, 9, 2, 9},
      {"an index without an error", 0, 1, ONDRIX_OK, 1},
      {"the largest", 4, INT32_MAX, 4, INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.AnswerWith(two, c.status, c.index);
    EXPECT_EQ(Load(scripted.handle), c.load);
    EXPECT_EQ(GetErrorIndex(scripted.handle), c.kept);
    EXPECT_EQ(GetError_Idx(scripted.handle), 2);  // still the bindings carried
  }
  scripted.AnswerWith(two, 3, 1);
  ASSERT_EQ(Load(scripted.handle), 3);
  // Three bindings for two asked: refused, the last decoded answer's index stays.
  scripted.AnswerWith({two[0], two[1], two[1]}, 2, 2);
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NOT_DECODED);
  EXPECT_EQ(GetErrorIndex(scripted.handle), 1);
  scripted.sockets.onSend = nullptr;
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);
  EXPECT_EQ(GetErrorIndex(scripted.handle), 1);
}

// --- Null pointers on a session with received values ---------------------------------------

TEST(NullPointers, ReadersRefuseThemOnReceivedValues) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  SetAddress("127.0.0.1", scripted.handle);
  scripted.LoadNullBindings(3);
  scripted.AnswerWith({AnswerBinding({1, 3, 6, 1, 2, 1, 1, 1, 0}, Hex("04 03 61 62 63")),
                       AnswerBinding({1, 3, 6, 1, 2, 1, 1, 2, 0}, Hex("02 01 07")),
                       AnswerBinding({1, 3, 6, 1, 2, 1, 1, 3, 0}, Hex("04 00"))});
  ASSERT_EQ(Load(scripted.handle), ONDRIX_OK);

  int32_t size = 10;
  uint8_t buffer[10] = {};
  EXPECT_EQ(GetValue(0, nullptr, &size, scripted.handle), -1);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(GetValue(0, buffer, nullptr, scripted.handle), -1);
  EXPECT_EQ(GetValue(0, nullptr, nullptr, scripted.handle), -1);
  EXPECT_EQ(GetValue(1, nullptr, nullptr, scripted.handle), 7);  // the integer touches nothing
  size = 0;
  EXPECT_EQ(GetValue(2, nullptr, &size, scripted.handle), 0);  // no byte to copy
  EXPECT_EQ(size, 0);
  EXPECT_EQ(GetValueEx(0, nullptr, scripted.handle), 0);
  EXPECT_EQ(GetValuesEx(nullptr, 3, scripted.handle), -1);

  // The values are still there to read.
  size = 10;
  EXPECT_EQ(GetValue(0, buffer, &size, scripted.handle), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(std::memcmp(buffer, "abc", 3), 0);
}

// A missing address, an IPv6 one, or a local address that does not read as IPv4, is no
// broadcast: 0 and nothing sent (a missing or IPv6 one opens nothing either), the last
// broadcast's answers gone all the same. An unreadable destination still goes to 255.255.255.255.
TEST(NullPointers, BroadcastsWithoutAnAddressSendNothing) {
  struct Case {
    const char* address;
    const char* local;
    bool bind;
    int32_t transport;
    int32_t result;
    int opened;
    std::string destination;  // hex, when something was sent
  };
  const Case cases[] = {
      {nullptr, nullptr, false, ONDRIX_TRANSPORT_UDP, 0, 0, ""},
      {nullptr, nullptr, false, ONDRIX_TRANSPORT_IPX, 0, 0, ""},
      {nullptr, "192.0.2.50", true, ONDRIX_TRANSPORT_UDP, 0, 0, ""},
      {"192.0.2.255", nullptr, true, ONDRIX_TRANSPORT_UDP, 0, 0, ""},
      {nullptr, nullptr, true, ONDRIX_TRANSPORT_UDP, 0, 0, ""},
      {"192.0.2.255", "", true, ONDRIX_TRANSPORT_UDP, 0, 1, ""},
      {"192.0.2.255", "no address", true, ONDRIX_TRANSPORT_UDP, 0, 1, ""},
      {"192.0.2.255", "192.0.2.50:161", true, ONDRIX_TRANSPORT_UDP, 0, 1, ""},
      {"192.0.2.255", "192.0.2.50", true, ONDRIX_TRANSPORT_UDP, 1, 1, "C0 00 02 FF"},
      {"", nullptr, false, ONDRIX_TRANSPORT_UDP, 1, 1, "FF FF FF FF"},
      // Broadcasts are IPv4's: an IPv6 text reaches no one.
      {"[ff02::1]", nullptr, false, ONDRIX_TRANSPORT_UDP, 0, 0, ""},
      {"[ff02::1]:161", "192.0.2.50", true, ONDRIX_TRANSPORT_UDP, 0, 0, ""},
      // Over IPX the local address is not read.
      {"0000abcd", nullptr, true, ONDRIX_TRANSPORT_IPX, 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.address ? c.address : "(null)") << " from "
                                      << (c.local ? c.local : "(null)") << " transport "
                                      << c.transport);
    ScriptedSession scripted("public", ONDRIX_GET, c.transport, 1);
    scripted.LoadNullBindings(1);
    char earlier[kAgentAddressSize] = "192.0.2.9";
    scripted.Session().broadcastResponses.Begin(earlier, 0);
    ASSERT_TRUE(scripted.Session().broadcastResponses.Commit());
    const int32_t result = c.bind ? BroadCastLoadBind(c.address, c.local, 0, scripted.handle)
                                  : BroadCastLoad(c.address, 0, scripted.handle);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(static_cast<int>(scripted.sockets.opened.size()), c.opened);
    EXPECT_TRUE(scripted.sockets.AllClosed());
    EXPECT_EQ(GetBroadCastSize(scripted.handle), 0);
    if (c.result == 0) {
      EXPECT_TRUE(scripted.sockets.sent.empty());
    } else if (!c.destination.empty()) {
      ASSERT_EQ(scripted.sockets.sent.size(), 1u);
      EXPECT_EQ(ToHex(scripted.sockets.sent[0].destination.ipv4, 4), c.destination);
    }
  }
}

}  // namespace
}  // namespace ondrix
