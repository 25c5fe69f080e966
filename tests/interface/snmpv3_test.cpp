// SPDX-License-Identifier: MIT
// SNMPv3 sessions through the exports, on the scripted socket layer against an agent of
// the tests' own: discovery once per agent, the request at the user's level and its value
// read back, the resynchronisation after the agent rebooted, each refusal's result, an
// answer that does not verify dropped, datagrams queued before a send dropped as strays,
// a told engine ID, what SetSecurity, SetContext and SetEngineId refuse, a session of
// SNMPv3 in LoadMany, and broadcasts that need no user.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codec/usm_message.h"
#include "scripted_session.h"
#include "usm_test_agent.h"

namespace ondrix {
namespace {

using test::ScriptedSession;
using test::UsmTestAgent;

constexpr char kUser[] = "ondrix";
constexpr char kAuthPassphrase[] = "authpassphrase";
constexpr char kPrivPassphrase[] = "privpassphrase";

// A session of SNMPv3 with an authPriv user (SHA-256, AES-128), and the agent on the far
// side of its socket double.
struct V3Session {
  V3Session()
      : agent(kUser, AuthProtocol::kSha256, kAuthPassphrase, PrivProtocol::kAes128,
              kPrivPassphrase) {
    EXPECT_EQ(SetVersion(ONDRIX_SNMP_V3, scripted.handle), 1);
    EXPECT_EQ(SetSecurity(kUser, ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA256, kAuthPassphrase,
                          ONDRIX_PRIV_AES, kPrivPassphrase, scripted.handle),
              ONDRIX_OK);
    SetAddress("192.0.2.1", scripted.handle);
    SetWaitTime(1, 0, scripted.handle);
    scripted.sockets.onSend = [this](const test::SentDatagram& sent,
                                     test::FakeSocketLayer& layer) {
      if (silent) return;
      if (auto answer = agent.Answer(sent.bytes)) {
        layer.Arrive(AddressFamily::kIpv4, *answer, sent.destination);
      }
    };
    scripted.LoadNullBindings(1);
  }

  // The value of the first binding, as GetValueEx reads it.
  std::string FirstValue() {
    OidMess record{};
    EXPECT_EQ(GetValueEx(0, &record, scripted.handle), 0);
    return std::string(record.value, static_cast<size_t>(record.length));
  }

  // The msgFlags of the n-th datagram sent.
  uint8_t SentFlags(size_t index) {
    V3Message message;
    const auto& bytes = scripted.sockets.sent.at(index).bytes;
    EXPECT_EQ(DecodeV3Message(bytes.data(), bytes.size(), &message), UsmResult::kOk);
    return message.header.flags;
  }

  ScriptedSession scripted{"public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1};
  UsmTestAgent agent;
  bool silent = false;
};

TEST(SnmpV3Session, DiscoversOnceThenAsksAtItsLevelAndReadsTheAnswer) {
  V3Session v3;
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(v3.FirstValue(), "agent");
  ASSERT_EQ(v3.scripted.sockets.sent.size(), 2u);
  EXPECT_EQ(v3.SentFlags(0), kMsgFlagReportable);  // the discovery
  EXPECT_EQ(v3.SentFlags(1), kMsgFlagAuth | kMsgFlagPriv | kMsgFlagReportable);
  EXPECT_EQ(v3.agent.responses, 1);

  // The engine is known: one message a request from now on, QuickLoad's too.
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  ASSERT_EQ(QuickLoad(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(v3.scripted.sockets.sent.size(), 4u);
  EXPECT_EQ(v3.agent.responses, 3);
  EXPECT_EQ(v3.FirstValue(), "agent");
}

// Password to key runs when the user is set, once per passphrase, and localization once
// per engine: never again for a request, its resend, a resynchronisation or a new agent
// of a known engine.
TEST(SnmpV3Session, KeysAreMadeOncePerSessionAndLocalizedOncePerEngine) {
  V3Session v3;
  const UsmUser& user = v3.scripted.Session().v3->user;
  EXPECT_EQ(user.Expansions(), 2u);
  EXPECT_EQ(user.Localizations(), 0u);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
    ASSERT_EQ(QuickLoad(v3.scripted.handle), ONDRIX_OK);
  }
  v3.agent.boots = 2;
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  SetAddress("192.0.2.2", v3.scripted.handle);
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(v3.agent.responses, 42);
  EXPECT_EQ(user.Expansions(), 2u);
  EXPECT_EQ(user.Localizations(), 1u);
  // Another engine's keys are localized once, from the same master keys.
  v3.agent.engineId.back() ^= 0xFF;
  SetAddress("192.0.2.3", v3.scripted.handle);
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(user.Expansions(), 2u);
  EXPECT_EQ(user.Localizations(), 2u);
}

TEST(SnmpV3Session, ResynchronisesOnceAfterTheAgentRebooted) {
  V3Session v3;
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  v3.agent.boots = 2;
  v3.agent.time = 5;
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  // The request, the agent's authenticated Report, the request again.
  EXPECT_EQ(v3.scripted.sockets.sent.size(), 4u);
  EXPECT_EQ(v3.agent.reports, 2);
  EXPECT_EQ(v3.agent.responses, 2);
}

TEST(SnmpV3Session, EachRefusalIsItsOwnResult) {
  {
    V3Session v3;
    v3.agent.user = "someone else";
    EXPECT_EQ(Load(v3.scripted.handle), ONDRIX_USM_UNKNOWN_USER_NAME);
  }
  {
    V3Session v3;
    UsmTestAgent other(kUser, AuthProtocol::kSha256, "another passphrase", PrivProtocol::kAes128,
                       kPrivPassphrase);
    v3.agent = other;
    EXPECT_EQ(Load(v3.scripted.handle), ONDRIX_USM_WRONG_DIGEST);
  }
  {
    // An agent whose clock never settles: the one resynchronisation does not help.
    V3Session v3;
    ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
    v3.scripted.sockets.onSend = [&v3](const test::SentDatagram& sent,
                                       test::FakeSocketLayer& layer) {
      v3.agent.boots += 1;
      if (auto answer = v3.agent.Answer(sent.bytes)) {
        layer.Arrive(AddressFamily::kIpv4, *answer, sent.destination);
      }
    };
    v3.agent.boots += 1;
    EXPECT_EQ(Load(v3.scripted.handle), ONDRIX_USM_NOT_IN_TIME_WINDOW);
  }
}

TEST(SnmpV3Session, AnAnswerThatDoesNotVerifyIsDroppedAndTheWaitGoesOn) {
  V3Session v3;
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  // Each answer comes twice: first with a bit of its digest flipped, then as sent.
  v3.scripted.sockets.onSend = [&v3](const test::SentDatagram& sent,
                                     test::FakeSocketLayer& layer) {
    auto answer = v3.agent.Answer(sent.bytes);
    ASSERT_TRUE(answer);
    V3Message message;
    ASSERT_EQ(DecodeV3Message(answer->data(), answer->size(), &message), UsmResult::kOk);
    std::vector<uint8_t> forged = *answer;
    forged[static_cast<size_t>(message.security.authParameters.data - answer->data())] ^= 1;
    layer.Arrive(AddressFamily::kIpv4, forged, sent.destination);
    layer.Arrive(AddressFamily::kIpv4, *answer, sent.destination, 1000);
  };
  EXPECT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(v3.FirstValue(), "agent");
  // The forgery alone is no answer.
  v3.scripted.sockets.onSend = [&v3](const test::SentDatagram& sent,
                                     test::FakeSocketLayer& layer) {
    auto answer = v3.agent.Answer(sent.bytes);
    ASSERT_TRUE(answer);
    (*answer)[answer->size() - 1] ^= 1;
    layer.Arrive(AddressFamily::kIpv4, *answer, sent.destination);
  };
  EXPECT_EQ(Load(v3.scripted.handle), ONDRIX_NO_ANSWER);
}

// Nothing is taken from the kept socket before a message goes out. What came before it,
// the agent's discovery Report and answers to earlier messages, carries another msgID:
// read during the wait, each is a stray, and neither fails the request nor is taken for
// its answer; nor is the answer to the request a QuickLoad sends again, in a message of
// its own.
TEST(SnmpV3Session, DatagramsQueuedBeforeTheSendAreStrays) {
  V3Session v3;
  std::vector<std::vector<uint8_t>> earlier;
  auto answerAndKeep = [&v3, &earlier](const test::SentDatagram& sent,
                                       test::FakeSocketLayer& layer) {
    if (auto answer = v3.agent.Answer(sent.bytes)) {
      earlier.push_back(*answer);
      layer.Arrive(AddressFamily::kIpv4, *answer, sent.destination);
    }
  };
  v3.scripted.sockets.onSend = answerAndKeep;
  v3.agent.bindings[0].value = test::WireValue::Octets("stale");
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  ASSERT_EQ(earlier.size(), 2u);  // the discovery's Report and the answer
  const PeerAddress agent = test::Ipv4Peer("192.0.2.1", 161);

  v3.agent.bindings[0].value = test::WireValue::Octets("fresh");
  for (const auto& bytes : earlier) {
    v3.scripted.sockets.Arrive(AddressFamily::kIpv4, bytes, agent);
  }
  earlier.clear();
  const size_t sentBefore = v3.scripted.sockets.sent.size();
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(v3.FirstValue(), "fresh");
  EXPECT_EQ(v3.scripted.sockets.sent.size(), sentBefore + 1) << "no discovery again";
  EXPECT_EQ(v3.scripted.sockets.QueuedCount(), 0u);

  ASSERT_EQ(earlier.size(), 1u);
  v3.agent.bindings[0].value = test::WireValue::Octets("newest");
  v3.scripted.sockets.Arrive(AddressFamily::kIpv4, earlier[0], agent);
  ASSERT_EQ(QuickLoad(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(v3.FirstValue(), "newest");
  EXPECT_EQ(v3.scripted.sockets.sent.size(), sentBefore + 2);
  EXPECT_EQ(v3.scripted.sockets.QueuedCount(), 0u);
}

// LoadMany gives an SNMPv3 session its own Load, with its discovery, after the batch.
TEST(SnmpV3Session, LoadManyRunsItsOwnLoad) {
  V3Session v3;
  const OndrixHandle handles[] = {v3.scripted.handle};
  int32_t result = 99;
  EXPECT_EQ(LoadMany(handles, 1, &result), 1);
  EXPECT_EQ(result, ONDRIX_OK);
  EXPECT_EQ(v3.FirstValue(), "agent");
  ASSERT_EQ(v3.scripted.sockets.sent.size(), 2u);
  EXPECT_EQ(v3.SentFlags(0), kMsgFlagReportable);  // the discovery
  EXPECT_EQ(v3.SentFlags(1), kMsgFlagAuth | kMsgFlagPriv | kMsgFlagReportable);
}

TEST(SnmpV3Session, AToldEngineIdSendsNoDiscovery) {
  V3Session v3;
  ASSERT_EQ(SetEngineId("0x80001f88800102030400", v3.scripted.handle), ONDRIX_OK);
  // Not the agent's (its ID has one byte less): told, it is not discovered again.
  EXPECT_EQ(Load(v3.scripted.handle), ONDRIX_USM_UNKNOWN_ENGINE_ID);
  EXPECT_EQ(v3.scripted.sockets.sent.size(), 1u);
  EXPECT_EQ(v3.SentFlags(0), kMsgFlagAuth | kMsgFlagPriv | kMsgFlagReportable);

  V3Session told;
  ASSERT_EQ(SetEngineId("80001f888001020304", told.scripted.handle), ONDRIX_OK);
  ASSERT_EQ(Load(told.scripted.handle), ONDRIX_OK);
  // No discovery; the first request learns the clock from the agent's Report.
  EXPECT_EQ(told.SentFlags(0), kMsgFlagAuth | kMsgFlagPriv | kMsgFlagReportable);
  EXPECT_EQ(told.agent.reports, 1);
  EXPECT_EQ(told.agent.responses, 1);
}

TEST(SnmpV3Session, WhatTheSettersRefuse) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  const OndrixHandle h = scripted.handle;
  const struct {
    const char* name;
    int32_t level, auth;
    const char* authPassphrase;
    int32_t priv;
    int32_t expected;
  } cases[] = {
      {"a passphrase of 7", ONDRIX_AUTH_NO_PRIV, ONDRIX_AUTH_SHA, "1234567", 0,
       ONDRIX_V3_PASSPHRASE_TOO_SHORT},
      {"authPriv without privacy", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA, kAuthPassphrase,
       ONDRIX_PRIV_NONE, ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL},
      {"level 4", 4, ONDRIX_AUTH_SHA, kAuthPassphrase, ONDRIX_PRIV_AES, ONDRIX_V3_BAD_SETTING},
      {"authentication 7", ONDRIX_AUTH_NO_PRIV, 7, kAuthPassphrase, 0, ONDRIX_V3_BAD_SETTING},
      {"privacy 7", ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA, kAuthPassphrase, 7,
       ONDRIX_V3_BAD_SETTING},
      {"a localized key of the wrong length", ONDRIX_AUTH_NO_PRIV,
       ONDRIX_AUTH_SHA | ONDRIX_LOCALIZED_KEYS, "0011", 0, ONDRIX_V3_BAD_SETTING},
  };
  ASSERT_EQ(SetVersion(ONDRIX_SNMP_V3, h), 1);
  scripted.LoadNullBindings(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetSecurity(kUser, ONDRIX_NO_AUTH_NO_PRIV, 0, nullptr, 0, nullptr, h), ONDRIX_OK);
    EXPECT_EQ(SetSecurity(kUser, c.level, c.auth, c.authPassphrase, c.priv, kPrivPassphrase, h),
              c.expected);
    // A refused user is no user: nothing is sent.
    EXPECT_EQ(Load(h), ONDRIX_NOT_ENCODED);
  }
  EXPECT_EQ(SetSecurity("", ONDRIX_NO_AUTH_NO_PRIV, 0, nullptr, 0, nullptr, h),
            ONDRIX_V3_BAD_SETTING);
  EXPECT_EQ(SetSecurity(nullptr, ONDRIX_NO_AUTH_NO_PRIV, 0, nullptr, 0, nullptr, h),
            ONDRIX_V3_BAD_SETTING);
  EXPECT_EQ(SetSecurity("123456789012345678901234567890123", ONDRIX_NO_AUTH_NO_PRIV, 0, nullptr,
                        0, nullptr, h),
            ONDRIX_V3_BAD_SETTING);
  EXPECT_EQ(SetContext("123456789012345678901234567890123", nullptr, h), ONDRIX_V3_BAD_SETTING);
  EXPECT_EQ(SetContext("bridge", "0xabc", h), ONDRIX_V3_BAD_SETTING);
  EXPECT_EQ(SetContext("bridge", "80001f8880", h), ONDRIX_OK);
  EXPECT_EQ(SetContext(nullptr, nullptr, h), ONDRIX_OK);
  EXPECT_EQ(SetEngineId("80001f88", h), ONDRIX_V3_BAD_SETTING);  // 4 bytes
  EXPECT_EQ(SetEngineId("not hex", h), ONDRIX_V3_BAD_SETTING);
  EXPECT_EQ(SetEngineId("", h), ONDRIX_OK);
  EXPECT_TRUE(scripted.sockets.sent.empty());
}

TEST(SnmpV3Session, ANoAuthNoPrivUserAndAContext) {
  V3Session v3;
  UsmTestAgent plain(kUser, AuthProtocol::kNone, "", PrivProtocol::kNone, "");
  v3.agent = plain;
  ASSERT_EQ(SetSecurity(kUser, ONDRIX_NO_AUTH_NO_PRIV, 0, nullptr, 0, nullptr,
                        v3.scripted.handle),
            ONDRIX_OK);
  ASSERT_EQ(SetContext("bridge1", nullptr, v3.scripted.handle), ONDRIX_OK);
  ASSERT_EQ(Load(v3.scripted.handle), ONDRIX_OK);
  EXPECT_EQ(v3.SentFlags(1), kMsgFlagReportable);
  // The context went out as set, with the agent's engine ID.
  const auto& bytes = v3.scripted.sockets.sent.at(1).bytes;
  V3Message message;
  ASSERT_EQ(DecodeV3Message(bytes.data(), bytes.size(), &message), UsmResult::kOk);
  ScopedPdu scoped;
  ASSERT_EQ(OpenScopedPdu(nullptr, message, nullptr, 0, &scoped), UsmResult::kOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(scoped.contextName.data),
                        scoped.contextName.size),
            "bridge1");
  EXPECT_EQ(std::vector<uint8_t>(scoped.contextEngineId.data,
                                 scoped.contextEngineId.data + scoped.contextEngineId.size),
            v3.agent.engineId);
}

TEST(SnmpV3Session, ARequestHeldBeforeSnmpV3IsNotSentWithoutAUser) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  scripted.LoadNullBindings(1);
  SetAddress("192.0.2.1", scripted.handle);
  SetWaitTime(0, 1000, scripted.handle);
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NO_ANSWER);  // an SNMPv1 request, held
  const size_t sent = scripted.sockets.sent.size();
  ASSERT_EQ(SetVersion(ONDRIX_SNMP_V3, scripted.handle), 1);
  EXPECT_EQ(QuickLoad(scripted.handle), ONDRIX_NOT_ENCODED);
  // With a user, the request held is still SNMPv1's, which no SNMPv3 message carries.
  ASSERT_EQ(SetSecurity(kUser, ONDRIX_NO_AUTH_NO_PRIV, 0, nullptr, 0, nullptr, scripted.handle),
            ONDRIX_OK);
  EXPECT_EQ(QuickLoad(scripted.handle), ONDRIX_NOT_ENCODED);
  EXPECT_EQ(scripted.sockets.sent.size(), sent);
}

// A Load needs a user; a broadcast, which sends USM's discovery, does not.
TEST(SnmpV3Session, NoUserNothingSentButBroadcastsSendTheirDiscovery) {
  ScriptedSession scripted("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1);
  ASSERT_EQ(SetVersion(ONDRIX_SNMP_V3, scripted.handle), 1);
  scripted.LoadNullBindings(1);
  SetAddress("192.0.2.1", scripted.handle);
  EXPECT_EQ(Load(scripted.handle), ONDRIX_NOT_ENCODED);
  EXPECT_EQ(QuickLoad(scripted.handle), ONDRIX_NOT_ENCODED);
  EXPECT_TRUE(scripted.sockets.sent.empty());
  EXPECT_EQ(BroadCastLoad("192.0.2.255", 0, scripted.handle), 1);
  EXPECT_EQ(BroadCastLoadBind("192.0.2.255", "192.0.2.2", 0, scripted.handle), 1);
  ASSERT_EQ(scripted.sockets.sent.size(), 2u);
  for (const auto& sent : scripted.sockets.sent) {
    V3Message message;
    ASSERT_EQ(DecodeV3Message(sent.bytes.data(), sent.bytes.size(), &message), UsmResult::kOk);
    EXPECT_EQ(message.header.flags, kMsgFlagReportable);
    EXPECT_EQ(message.security.userName.size, 0u);
  }
  EXPECT_EQ(GetBroadCastSize(scripted.handle), 0);
}

}  // namespace
}  // namespace ondrix
