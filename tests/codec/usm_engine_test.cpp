// SPDX-License-Identifier: MIT
// A manager's discovery and timeliness, on bytes alone: a request's messages from its
// discovery to its answer against an agent of the test's own (its keys made apart, its
// messages written by the codec's encoder), the one resynchronisation, each Report's
// result, every answer that must be dropped, engines that change their ID, and the table
// of a session's engines.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bindings/var_bind.h"
#include "codec/ber_tags.h"
#include "codec/usm_engine.h"
#include "ber_builder.h"
#include "crypto_platform.h"
#include "hex.h"
#include "usm_agent_keys.h"

namespace ondrix {
namespace {

using test::Bytes;
using test::Concat;
using test::Element;
using test::Hex;
using test::IntegerContent;
using test::OidContent;

constexpr uint8_t kCounterTag = 0x41;
constexpr uint8_t kAuthPrivFlags = kMsgFlagAuth | kMsgFlagPriv;

ByteView View(const Bytes& bytes) { return ByteView{bytes.data(), bytes.size()}; }
Bytes ToBytes(ByteView view) { return Bytes(view.data, view.data + view.size); }
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

const Bytes kEngine = Hex("80001f8880e9bd0c1d12667a5100000000");
const Bytes kOtherEngine = Hex("80001f8880aaaaaaaaaaaaaaaa00000000");
const std::string kUser = "ondrix";

// usmStats counters (RFC 3414 5) and others a Report may carry.
const std::vector<uint32_t> kUnsupportedLevels = {1, 3, 6, 1, 6, 3, 15, 1, 1, 1, 0};
const std::vector<uint32_t> kNotInTimeWindows = {1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0};
const std::vector<uint32_t> kUnknownUserNames = {1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0};
const std::vector<uint32_t> kUnknownEngineIds = {1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};
const std::vector<uint32_t> kWrongDigests = {1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0};
const std::vector<uint32_t> kDecryptionErrors = {1, 3, 6, 1, 6, 3, 15, 1, 1, 6, 0};
const std::vector<uint32_t> kUnknownSecurityModels = {1, 3, 6, 1, 6, 3, 11, 2, 1, 1, 0};
const std::vector<uint32_t> kUnknownContexts = {1, 3, 6, 1, 6, 3, 12, 1, 5, 0};

Bytes PduWithBindings(uint8_t tag, int32_t requestId, const Bytes& bindings) {
  return Element(tag, Concat({Element(kTypeInteger, IntegerContent(requestId)),
                              Element(kTypeInteger, {0}), Element(kTypeInteger, {0}),
                              Element(kSequence, bindings)}));
}

Bytes ResponsePdu(int32_t requestId) {
  const Bytes binding = Element(kSequence, Concat({Element(kTypeObjectIdentifier,
                                                           OidContent({1, 3, 6, 1, 2, 1, 1, 5, 0})),
                                                   Element(kTypeOctetString, Text("agent"))}));
  return PduWithBindings(kGetResponse, requestId, binding);
}

Bytes ReportPdu(const std::vector<uint32_t>& counter) {
  const Bytes binding = Element(
      kSequence,
      Concat({Element(kTypeObjectIdentifier, OidContent(counter)), Element(kCounterTag, {1})}));
  return PduWithBindings(kReport, 0, binding);
}

// A message the agent sends; each field may be set apart from what a right answer holds.
struct AgentMessage {
  int32_t msgId = 0;
  uint8_t flags = kAuthPrivFlags;
  Bytes engineId = kEngine;
  int32_t boots = 3;
  int32_t time = 1000;
  std::string user = kUser;
  Bytes contextEngineId = kEngine;
  Bytes contextName;
  Bytes pdu;
};

// The test's agent: its user's keys, made apart, for the engine each message claims.
class Agent {
 public:
  Agent(AuthProtocol auth, PrivProtocol priv, std::string privPassphrase = "privpassphrase")
      : auth_(auth), priv_(priv), privPassphrase_(std::move(privPassphrase)) {}

  Bytes Send(const AgentMessage& m) {
    UsmUserKeys keys;
    UsmUserKeys* used = nullptr;
    if ((m.flags & kMsgFlagAuth) != 0) {
      const bool priv = (m.flags & kMsgFlagPriv) != 0;
      EXPECT_EQ(test::MakeKeys(auth_, priv ? priv_ : PrivProtocol::kNone, "authpassphrase",
                               privPassphrase_, View(m.engineId), &keys),
                UsmResult::kOk);
      used = &keys;
    }
    V3Outgoing out;
    out.header = V3Header{m.msgId, 65507, m.flags};
    out.engineId = View(m.engineId);
    out.engineBoots = m.boots;
    out.engineTime = m.time;
    const Bytes user = Text(m.user);
    out.userName = View(user);
    out.scoped = ScopedPdu{View(m.contextEngineId), View(m.contextName), View(m.pdu)};
    out.salt = 0x0102030405060708ull;
    Bytes buffer(4096);
    size_t length = 0;
    EXPECT_EQ(EncodeV3Message(out, used, buffer.data(), buffer.size(), &length), UsmResult::kOk);
    buffer.resize(length);
    return buffer;
  }

  // Reads a request as the agent would: decoded, verified and opened when it is
  // authenticated, with the keys for the engine it names.
  // What the request carried, copied out of its bytes.
  struct Received {
    int32_t msgId = 0;
    uint8_t flags = 0;
    Bytes engineId;
    int32_t engineBoots = 0;
    int32_t engineTime = 0;
    Bytes userName;
    Bytes privParameters;
    Bytes contextEngineId;
    Bytes pdu;
  };
  std::optional<Received> Receive(const Bytes& request) {
    V3Message message;
    if (DecodeV3Message(request.data(), request.size(), &message) != UsmResult::kOk) {
      return std::nullopt;
    }
    const uint8_t flags = message.header.flags;
    UsmUserKeys keys;
    if ((flags & kMsgFlagAuth) != 0) {
      const bool priv = (flags & kMsgFlagPriv) != 0;
      EXPECT_EQ(test::MakeKeys(auth_, priv ? priv_ : PrivProtocol::kNone, "authpassphrase",
                               privPassphrase_, message.security.engineId, &keys),
                UsmResult::kOk);
      if (VerifyV3Message(keys, request.data(), request.size(), message) != UsmResult::kOk) {
        return std::nullopt;
      }
    }
    Bytes plaintext(request.size());
    ScopedPdu scoped;
    if (OpenScopedPdu(&keys, message, plaintext.data(), plaintext.size(), &scoped) !=
        UsmResult::kOk) {
      return std::nullopt;
    }
    Received received;
    received.msgId = message.header.msgId;
    received.flags = flags;
    received.engineId = ToBytes(message.security.engineId);
    received.engineBoots = message.security.engineBoots;
    received.engineTime = message.security.engineTime;
    received.userName = ToBytes(message.security.userName);
    received.privParameters = ToBytes(message.security.privParameters);
    received.contextEngineId = ToBytes(scoped.contextEngineId);
    received.pdu = ToBytes(scoped.pdu);
    return received;
  }

 private:
  AuthProtocol auth_;
  PrivProtocol priv_;
  std::string privPassphrase_;
};

UsmUserSettings Settings(SecurityLevel level) {
  UsmUserSettings settings;
  settings.name = kUser;
  settings.level = level;
  settings.auth = AuthProtocol::kSha256;
  settings.authSecret = "authpassphrase";
  settings.priv = PrivProtocol::kAes128;
  settings.privSecret = "privpassphrase";
  return settings;
}

// A manager's user, engine and request, with the plumbing of writing and reading.
struct Manager {
  explicit Manager(SecurityLevel level = SecurityLevel::kAuthPriv)
      : request(user, engine, V3Context{}, ByteView{requestPdu.data(), requestPdu.size()},
                65507) {
    EXPECT_EQ(user.Configure(Settings(level)), UsmResult::kOk);
  }

  void KnowEngine(const Bytes& id, int32_t boots, int32_t time, int64_t at) {
    ASSERT_TRUE(engine.SetId(View(id)));
    engine.clock = EngineClock{true, boots, time, time, at};
  }

  // Writes the next message; its msgID steps from 100.
  Bytes Write(int64_t nowSeconds) {
    Bytes buffer(4096);
    size_t length = 0;
    EXPECT_EQ(request.Write(++msgId, 77, nowSeconds, buffer.data(), buffer.size(), &length),
              UsmResult::kOk);
    buffer.resize(length);
    return buffer;
  }

  V3Step Read(const Bytes& datagram, int64_t nowSeconds) {
    plaintext.assign(datagram.size() + 16, 0);
    result = UsmResult::kCryptoFailed;
    return request.Read(datagram.data(), datagram.size(), nowSeconds, plaintext.data(),
                        plaintext.size(), &scoped, &result);
  }

  Bytes requestPdu = PduWithBindings(
      kGetRequest, 77,
      Element(kSequence, Concat({Element(kTypeObjectIdentifier,
                                         OidContent({1, 3, 6, 1, 2, 1, 1, 5, 0})),
                                 Element(kTypeNull, {})})));
  UsmUser user;
  UsmEngine engine;
  V3Request request;
  int32_t msgId = 100;
  Bytes plaintext;
  ScopedPdu scoped;
  UsmResult result = UsmResult::kOk;
};

bool SameClock(const EngineClock& a, const EngineClock& b) {
  return a.known == b.known && a.boots == b.boots && a.time == b.time &&
         a.latestReceivedTime == b.latestReceivedTime && a.learnedAtSeconds == b.learnedAtSeconds;
}

TEST(UsmEngineTest, DiscoveryThenTheRequestThenItsAnswer) {
  Agent agent(AuthProtocol::kSha256, PrivProtocol::kAes128);
  Manager manager;

  // RFC 3414 4: the discovery is noAuthNoPriv and reportable, with no engine ID, no user
  // and an empty GetRequest.
  const Bytes discovery = manager.Write(1000);
  EXPECT_TRUE(manager.request.Discovering());
  auto received = agent.Receive(discovery);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->flags, kMsgFlagReportable);
  EXPECT_EQ(received->engineId.size(), 0u);
  EXPECT_EQ(received->userName.size(), 0u);
  EXPECT_EQ(received->pdu, PduWithBindings(kGetRequest, 77, {}));
  EXPECT_EQ(received->contextEngineId.size(), 0u);

  AgentMessage report;
  report.msgId = received->msgId;
  report.flags = kMsgFlagReportable;
  report.boots = 3;
  report.time = 500;
  report.user = "";
  report.pdu = ReportPdu(kUnknownEngineIds);
  EXPECT_EQ(manager.Read(agent.Send(report), 1000), V3Step::kSendAgain);
  EXPECT_EQ(ToBytes(manager.engine.Id()), kEngine);
  EXPECT_FALSE(manager.engine.clock.known);  // an unauthenticated clock is not known yet

  // The request itself, at the user's level, with the clock the Report gave, moved on by
  // the seconds since.
  const Bytes sent = manager.Write(1010);
  EXPECT_FALSE(manager.request.Discovering());
  received = agent.Receive(sent);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->flags, kAuthPrivFlags | kMsgFlagReportable);
  EXPECT_EQ(received->engineId, kEngine);
  EXPECT_EQ(received->engineBoots, 3);
  EXPECT_EQ(received->engineTime, 510);
  EXPECT_EQ(received->userName, Text(kUser));
  EXPECT_EQ(received->contextEngineId, kEngine);
  EXPECT_EQ(received->pdu, manager.requestPdu);

  AgentMessage answer;
  answer.msgId = received->msgId;
  answer.boots = 3;
  answer.time = 511;
  answer.pdu = ResponsePdu(77);
  EXPECT_EQ(manager.Read(agent.Send(answer), 1011), V3Step::kAnswer);
  EXPECT_EQ(ToBytes(manager.scoped.pdu), answer.pdu);
  EXPECT_TRUE(manager.engine.clock.known);
  EXPECT_EQ(manager.engine.clock.time, 511);

  // The next request to the engine needs no discovery and no new key.
  V3Request next(manager.user, manager.engine, V3Context{}, View(manager.requestPdu), 65507);
  Bytes buffer(4096);
  size_t length = 0;
  ASSERT_EQ(next.Write(200, 78, 1020, buffer.data(), buffer.size(), &length), UsmResult::kOk);
  EXPECT_FALSE(next.Discovering());
  buffer.resize(length);
  received = agent.Receive(buffer);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->engineTime, 520);
  // Two requests encrypted: two salts.
  EXPECT_NE(received->privParameters,
            agent.Receive(sent)->privParameters);
  EXPECT_EQ(manager.user.Expansions(), 2u);
  EXPECT_EQ(manager.user.Localizations(), 1u);
}

// A manager that knows kEngine's clock (boots 3, time 1000 at second 0) and has sent its
// request; the agent's right answer to it, and the request as the agent read it.
struct AfterRequest {
  explicit AfterRequest(SecurityLevel level = SecurityLevel::kAuthPriv)
      : manager(level) {
    manager.KnowEngine(kEngine, 3, 1000, 0);
    request = agent.Receive(manager.Write(0)).value_or(Agent::Received{});
    answer.msgId = request.msgId;
    answer.flags = manager.user.LevelFlags();
    answer.pdu = ResponsePdu(77);
  }
  Agent agent{AuthProtocol::kSha256, PrivProtocol::kAes128};
  Manager manager;
  Agent::Received request;
  AgentMessage answer;
};

TEST(UsmEngineTest, AnAuthenticatedNotInTimeWindowReportResynchronisesOnce) {
  AfterRequest exchange;
  Manager& manager = exchange.manager;
  // The agent rebooted: boots 4, time 20.
  AgentMessage report;
  report.msgId = exchange.request.msgId;
  report.flags = kMsgFlagAuth;
  report.boots = 4;
  report.time = 20;
  report.pdu = ReportPdu(kNotInTimeWindows);

  // Unauthenticated, the same Report is nobody's word: dropped, the clock untouched.
  const EngineClock before = manager.engine.clock;
  AgentMessage forged = report;
  forged.flags = 0;
  EXPECT_EQ(manager.Read(exchange.agent.Send(forged), 5), V3Step::kStray);
  EXPECT_TRUE(SameClock(manager.engine.clock, before));

  EXPECT_EQ(manager.Read(exchange.agent.Send(report), 5), V3Step::kSendAgain);
  EXPECT_TRUE(manager.engine.clock.known);
  EXPECT_EQ(manager.engine.clock.boots, 4);
  EXPECT_EQ(manager.engine.clock.time, 20);
  const auto again = exchange.agent.Receive(manager.Write(7));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->engineBoots, 4);
  EXPECT_EQ(again->engineTime, 22);

  // A second one for the same request is its result.
  report.msgId = again->msgId;
  EXPECT_EQ(manager.Read(exchange.agent.Send(report), 8), V3Step::kFailed);
  EXPECT_EQ(manager.result, UsmResult::kNotInTimeWindow);
}

TEST(UsmEngineTest, EachReportIsItsOwnResult) {
  const struct {
    const char* name;
    std::vector<uint32_t> counter;
    UsmResult expected;
  } cases[] = {
      {"usmStatsUnsupportedSecLevels", kUnsupportedLevels, UsmResult::kUnsupportedSecurityLevel},
      {"usmStatsUnknownUserNames", kUnknownUserNames, UsmResult::kUnknownUserName},
      {"usmStatsWrongDigests", kWrongDigests, UsmResult::kWrongDigest},
      {"usmStatsDecryptionErrors", kDecryptionErrors, UsmResult::kDecryptionError},
      {"snmpUnknownSecurityModels", kUnknownSecurityModels, UsmResult::kUnknownSecurityModel},
      {"snmpUnknownContexts", kUnknownContexts, UsmResult::kOtherReport},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const uint8_t flags : {uint8_t{0}, kMsgFlagAuth}) {
      AfterRequest exchange;
      AgentMessage report;
      report.msgId = exchange.request.msgId;
      report.flags = flags;
      report.pdu = ReportPdu(c.counter);
      // A Report that claims another engine speaks for none the request went to.
      AgentMessage elsewhere = report;
      elsewhere.engineId = kOtherEngine;
      EXPECT_EQ(exchange.manager.Read(exchange.agent.Send(elsewhere), 1), V3Step::kStray);
      EXPECT_EQ(exchange.manager.Read(exchange.agent.Send(report), 1), V3Step::kFailed);
      EXPECT_EQ(exchange.manager.result, c.expected);
    }
  }
}

TEST(UsmEngineTest, NothingThatDoesNotVerifyOrMatchIsTaken) {
  struct Case {
    const char* name;
    std::function<void(AgentMessage&)> change;
    std::function<void(Bytes&, const V3Message&)> damage;
  };
  const std::vector<Case> cases = {
      {"another msgID", [](AgentMessage& m) { ++m.msgId; }, nullptr},
      {"another engine", [](AgentMessage& m) { m.engineId = kOtherEngine; }, nullptr},
      {"another user", [](AgentMessage& m) { m.user = "ondrix2"; }, nullptr},
      {"authNoPriv", [](AgentMessage& m) { m.flags = kMsgFlagAuth; }, nullptr},
      {"noAuthNoPriv", [](AgentMessage& m) { m.flags = 0; }, nullptr},
      {"another context name", [](AgentMessage& m) { m.contextName = Text("other"); }, nullptr},
      {"another context engine",
       [](AgentMessage& m) { m.contextEngineId = kOtherEngine; }, nullptr},
      {"a GetRequest", [](AgentMessage& m) { m.pdu = PduWithBindings(kGetRequest, 77, {}); },
       nullptr},
      {"151 s behind the engine's time", [](AgentMessage& m) { m.time = 1000 - 151; }, nullptr},
      {"an earlier boots", [](AgentMessage& m) { m.boots = 2; }, nullptr},
      {"a flipped bit in the digest", nullptr,
       [](Bytes& bytes, const V3Message& m) {
         bytes[static_cast<size_t>(m.security.authParameters.data - bytes.data())] ^= 0x80;
       }},
      {"a flipped bit in the ciphertext", nullptr,
       [](Bytes& bytes, const V3Message& m) {
         bytes[static_cast<size_t>(m.data.data - bytes.data()) + m.data.size / 2] ^= 0x01;
       }},
      {"a flipped bit in the engine ID", nullptr,
       [](Bytes& bytes, const V3Message& m) {
         bytes[static_cast<size_t>(m.security.engineId.data - bytes.data())] ^= 0x01;
       }},
      {"a flipped bit in the boots", nullptr,
       [](Bytes& bytes, const V3Message& m) {
         const uint8_t* boots = m.security.engineId.data + m.security.engineId.size + 2;
         bytes[static_cast<size_t>(boots - bytes.data())] ^= 0x01;
       }},
      {"cut short by a byte", nullptr, [](Bytes& bytes, const V3Message&) { bytes.pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AfterRequest exchange;
    AgentMessage wrong = exchange.answer;
    if (c.change) c.change(wrong);
    Bytes bytes = exchange.agent.Send(wrong);
    if (c.damage) {
      V3Message message;
      ASSERT_EQ(DecodeV3Message(bytes.data(), bytes.size(), &message), UsmResult::kOk);
      c.damage(bytes, message);
    }
    const EngineClock before = exchange.manager.engine.clock;
    EXPECT_EQ(exchange.manager.Read(bytes, 0), V3Step::kStray);
    EXPECT_TRUE(SameClock(exchange.manager.engine.clock, before));
    // The wait goes on, and the right answer is still taken.
    EXPECT_EQ(exchange.manager.Read(exchange.agent.Send(exchange.answer), 0), V3Step::kAnswer);
  }
  // RFC 3414 2.2.2: an engine whose boots reached 2^31-1 is out of every window, what it
  // sends dropped from then on; the digest vouches that it said so.
  AfterRequest latched;
  AgentMessage top = latched.answer;
  top.boots = kMaxEngineClock;
  EXPECT_EQ(latched.manager.Read(latched.agent.Send(top), 0), V3Step::kStray);
  EXPECT_EQ(latched.manager.engine.clock.boots, kMaxEngineClock);
  EXPECT_EQ(latched.manager.Read(latched.agent.Send(latched.answer), 0), V3Step::kStray);
  // At the edge of the window: 150 s behind is still inside it.
  AfterRequest edge;
  edge.answer.time = 1000 - 150;
  EXPECT_EQ(edge.manager.Read(edge.agent.Send(edge.answer), 0), V3Step::kAnswer);
  EXPECT_EQ(edge.manager.engine.clock.time, 1000);
}

TEST(UsmEngineTest, AnAnswerThatVerifiesAndDoesNotDecryptIsADecryptionError) {
  AfterRequest exchange;
  // The agent holds another privacy key for the user: its digest verifies, its scoped PDU
  // opens to bytes that are no scoped PDU.
  Agent misconfigured(AuthProtocol::kSha256, PrivProtocol::kAes128, "otherpassphrase");
  EXPECT_EQ(exchange.manager.Read(misconfigured.Send(exchange.answer), 0), V3Step::kFailed);
  EXPECT_EQ(exchange.manager.result, UsmResult::kDecryptionError);
}

TEST(UsmEngineTest, AnEngineThatChangesItsIdIsDiscoveredAgainOnceUnlessItWasTold) {
  for (const bool told : {false, true}) {
    SCOPED_TRACE(told ? "told" : "discovered");
    AfterRequest exchange;
    Manager& manager = exchange.manager;
    manager.engine.told = told;
    AgentMessage report;
    report.msgId = exchange.request.msgId;
    report.flags = 0;
    report.engineId = kOtherEngine;
    report.boots = 1;
    report.time = 7;
    report.user = "";
    report.pdu = ReportPdu(kUnknownEngineIds);
    if (told) {
      EXPECT_EQ(manager.Read(exchange.agent.Send(report), 1), V3Step::kFailed);
      EXPECT_EQ(manager.result, UsmResult::kUnknownEngineId);
      EXPECT_EQ(ToBytes(manager.engine.Id()), kEngine);
      continue;
    }
    EXPECT_EQ(manager.Read(exchange.agent.Send(report), 1), V3Step::kSendAgain);
    EXPECT_EQ(ToBytes(manager.engine.Id()), kOtherEngine);
    const auto again = exchange.agent.Receive(manager.Write(2));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->engineId, kOtherEngine);
    EXPECT_EQ(again->engineBoots, 1);
    EXPECT_EQ(again->engineTime, 8);
    report.msgId = again->msgId;
    report.engineId = kEngine;
    EXPECT_EQ(manager.Read(exchange.agent.Send(report), 3), V3Step::kFailed);
    EXPECT_EQ(manager.result, UsmResult::kUnknownEngineId);
  }
}

TEST(UsmEngineTest, ADiscoveryTakesOnlyAnEngineIdOfFiveToThirtyTwoBytes) {
  for (const size_t size : {size_t{0}, size_t{4}, size_t{5}, size_t{32}}) {
    SCOPED_TRACE(size);
    Agent agent(AuthProtocol::kSha256, PrivProtocol::kAes128);
    Manager manager;
    const auto discovery = agent.Receive(manager.Write(0));
    ASSERT_TRUE(discovery);
    AgentMessage report;
    report.msgId = discovery->msgId;
    report.flags = 0;
    report.engineId = Bytes(size, 0x8a);
    report.user = "";
    report.pdu = ReportPdu(kUnknownEngineIds);
    const bool taken = size >= kMinEngineIdBytes;
    EXPECT_EQ(manager.Read(agent.Send(report), 0),
              taken ? V3Step::kSendAgain : V3Step::kFailed);
    EXPECT_EQ(manager.engine.Known(), taken);
    if (!taken) {
      EXPECT_EQ(manager.result, UsmResult::kUnknownEngineId);
    }
  }
}

TEST(UsmEngineTest, ANoAuthNoPrivUserSendsItsNameAndTakesOnlyAnAnswerInClear) {
  AfterRequest exchange(SecurityLevel::kNoAuthNoPriv);
  EXPECT_EQ(exchange.request.flags, kMsgFlagReportable);
  EXPECT_EQ(exchange.request.userName, Text(kUser));
  AgentMessage authenticated = exchange.answer;
  authenticated.flags = kMsgFlagAuth;
  EXPECT_EQ(exchange.manager.Read(exchange.agent.Send(authenticated), 0), V3Step::kStray);
  EXPECT_EQ(exchange.manager.Read(exchange.agent.Send(exchange.answer), 0), V3Step::kAnswer);
  // No clock is taken from what no digest vouches for.
  EXPECT_EQ(exchange.manager.engine.clock.time, 1000);
}

TEST(UsmEngineTest, ARequestWritesABoundedNumberOfMessages) {
  Manager manager;
  manager.KnowEngine(kEngine, 3, 1000, 0);
  for (int i = 0; i < V3Request::kMaxMessages; ++i) manager.Write(0);
  Bytes buffer(4096);
  size_t length = 0;
  EXPECT_EQ(manager.request.Write(999, 77, 0, buffer.data(), buffer.size(), &length),
            UsmResult::kUnknownEngineId);
  // And nothing is read before a message went out.
  Manager fresh;
  Agent agent(AuthProtocol::kSha256, PrivProtocol::kAes128);
  AgentMessage answer;
  answer.msgId = 0;
  answer.pdu = ResponsePdu(77);
  EXPECT_EQ(fresh.Read(agent.Send(answer), 0), V3Step::kStray);
}

TEST(UsmEngineTest, TheEngineTableKeepsEachAgentsEngineWithinItsBound) {
  UsmEngineTable table;
  UsmEngine& first = table.For("192.0.2.1");
  ASSERT_TRUE(first.SetId(View(kEngine)));
  EXPECT_EQ(&table.For("192.0.2.1"), &first);
  EXPECT_FALSE(table.For("192.0.2.1:1161").Known());
  for (size_t i = 0; i < UsmEngineTable::kMaxEngines; ++i) {
    ASSERT_TRUE(table.For("198.51.100." + std::to_string(i)).SetId(View(kOtherEngine)));
    table.For("192.0.2.1");  // kept in use
  }
  EXPECT_EQ(table.Size(), UsmEngineTable::kMaxEngines);
  EXPECT_TRUE(table.For("192.0.2.1").Known());
  EXPECT_EQ(ToBytes(table.For("192.0.2.1").Id()), kEngine);
  // The agents that went are unknown again when they come back.
  EXPECT_FALSE(table.For("198.51.100.0").Known());
  EXPECT_EQ(table.Size(), UsmEngineTable::kMaxEngines);
}

TEST(UsmEngineTest, EachKindOfReportIsAHostResultOfItsOwn) {
  const UsmResult kinds[] = {UsmResult::kUnsupportedSecurityLevel, UsmResult::kNotInTimeWindow,
                             UsmResult::kUnknownUserName,          UsmResult::kUnknownEngineId,
                             UsmResult::kWrongDigest,              UsmResult::kDecryptionError,
                             UsmResult::kOtherReport,              UsmResult::kCryptoUnavailable,
                             UsmResult::kCryptoFailed};
  // The results an SNMPv1 exchange gives, which none of these may be.
  std::set<int32_t> seen = {ONDRIX_OK,          ONDRIX_UNREADABLE_IPX_ADDRESS,
                            ONDRIX_NO_ANSWER,   ONDRIX_NOT_ENCODED,
                            ONDRIX_NOT_DECODED, ONDRIX_VALUE_TOO_LONG,
                            ONDRIX_TYPE_MISMATCH};
  for (int status = 1; status <= 5; ++status) seen.insert(status);
  for (const UsmResult kind : kinds) {
    SCOPED_TRACE(UsmResultName(kind));
    EXPECT_TRUE(seen.insert(UsmResultCode(kind)).second);
  }
  EXPECT_EQ(UsmResultCode(UsmResult::kOk), ONDRIX_OK);
  EXPECT_EQ(UsmResultCode(UsmResult::kUnknownSecurityModel), ONDRIX_V3_REPORT);
  EXPECT_EQ(UsmResultCode(UsmResult::kMalformed), ONDRIX_NOT_DECODED);
  EXPECT_EQ(UsmResultCode(UsmResult::kNoRoom), ONDRIX_NOT_ENCODED);
}

}  // namespace
}  // namespace ondrix
