// SPDX-License-Identifier: MIT
// LoadMany on the socket double: each session of a batch gets what its own Load gives on
// an identical layer (result, request bytes, value read back), while the batch waits only
// as long as its longest wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "codec/ber_decoder.h"
#include "exchange/snmp_session.h"
#include "fake_socket_layer.h"
#include "hex.h"
#include "snmp_message.h"

namespace ondrix {
namespace {

using test::FakeSocketLayer;
using test::Ipv4Peer;
using test::WireMessage;
using test::WireValue;
using Bytes = std::vector<uint8_t>;

const char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
constexpr int64_t kWaitMicroseconds = 500000;

// An answer to request-id id carrying text as sysDescr.0, with an error-status.
Bytes Answer(int64_t id, const std::string& text, int32_t errorStatus = 0) {
  WireMessage message;
  message.requestId = id;
  message.errorStatus = errorStatus;
  message.errorIndex = errorStatus == 0 ? 0 : 1;
  message.bindings = {{test::ParseOid(kSysDescr), WireValue::Octets(text)}};
  return test::Encode(message);
}

struct Arrival {
  Bytes bytes;
  PeerAddress from;
  int64_t delay = 0;
};
// What an agent sends back to a request with request-id id, sent to it from `to`.
using Behaviour = std::function<std::vector<Arrival>(int32_t id, const PeerAddress& to)>;

struct Agent {
  std::string address;
  Behaviour behaviour;
};

// Every send is answered as its destination's agent behaves.
void Serve(FakeSocketLayer& sockets, const std::vector<Agent>& agents) {
  sockets.onSend = [agents](const test::SentDatagram& sent, FakeSocketLayer& layer) {
    int32_t id = 0;
    if (!BerDecoder::ReadRequestId(sent.bytes.data(), sent.bytes.size(), &id)) return;
    for (const Agent& agent : agents) {
      const PeerAddress at = ParseAgentAddress(layer, agent.address.c_str());
      if (!(at == sent.destination)) continue;
      for (const Arrival& arrival : agent.behaviour(id, sent.destination)) {
        layer.Arrive(AddressFamily::kIpv4, arrival.bytes, arrival.from, arrival.delay);
      }
    }
  };
}

std::unique_ptr<SnmpSession> NewSession(FakeSocketLayer& sockets, const std::string& address,
                                        int32_t firstId, bool encodable = true) {
  auto session = std::make_unique<SnmpSession>("public", ONDRIX_GET, 2, firstId, sockets);
  session->SetAddress(address.c_str());
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", kSysDescr);
  record.type = ONDRIX_NULL;
  EXPECT_EQ(session->SetOidMess(&record, 1), 1);
  session->SetWaitTime(0, kWaitMicroseconds);
  // An operation whose low five bits are all set is not sent: Load gives -2.
  if (!encodable) session->SetOperation(0x1F);
  return session;
}

std::string ValueRead(const SnmpSession& session) {
  OidMess record{};
  if (session.GetValueEx(0, &record) != 0) return "(none)";
  return std::string(record.value, static_cast<size_t>(std::max(record.length, 0)));
}

TEST(LoadMany, EachSessionGetsWhatItsOwnLoadGives) {
  const PeerAddress elsewhere = Ipv4Peer("192.0.2.99", 161);
  const std::vector<Agent> agents = {
      {"192.0.2.1", [](int32_t id, const PeerAddress& to) {
         return std::vector<Arrival>{{Answer(id, "alpha"), to, 300}};
       }},
      {"192.0.2.2", [](int32_t id, const PeerAddress& to) {
         return std::vector<Arrival>{{Answer(id, "refused", 2), to, 100}};
       }},
      {"192.0.2.3", [](int32_t, const PeerAddress&) { return std::vector<Arrival>{}; }},
      {"192.0.2.4", [](int32_t, const PeerAddress& to) {
         return std::vector<Arrival>{{test::Hex("30 03 02 01"), to, 50}};
       }},
      // Its request-id from elsewhere and from another port first, then the answer.
      {"192.0.2.5", [elsewhere](int32_t id, const PeerAddress& to) {
         return std::vector<Arrival>{{Answer(id, "from elsewhere"), elsewhere, 10},
                                     {Answer(id, "other port"), Ipv4Peer("192.0.2.5", 162), 20},
                                     {Answer(id, "epsilon"), to, 400}};
       }},
      // Only answers to other requests.
      {"192.0.2.6", [](int32_t id, const PeerAddress& to) {
         return std::vector<Arrival>{{Answer(id - 1, "stale"), to, 10},
                                     {Answer(id + 7, "other"), to, 20}};
       }},
      // Two sessions ask this agent: each takes the answer with its own request-id,
      // the later one's coming first.
      {"192.0.2.7:1161", [](int32_t id, const PeerAddress& to) {
         return std::vector<Arrival>{{Answer(id, "eta " + std::to_string(id)), to,
                                      id == 700 ? 900 : 200}};
       }},
  };
  struct Member {
    std::string address;
    int32_t firstId;
    bool encodable;
    int32_t expected;
    std::string value;
  };
  const std::vector<Member> members = {
      {"192.0.2.1", 100, true, ONDRIX_OK, "alpha"},
      {"192.0.2.2", 200, true, 2, "refused"},
      {"192.0.2.3", 300, true, ONDRIX_NO_ANSWER, ""},
      {"192.0.2.4", 400, true, ONDRIX_NOT_DECODED, ""},
      {"192.0.2.5", 500, true, ONDRIX_OK, "epsilon"},
      {"192.0.2.6", 600, true, ONDRIX_NO_ANSWER, ""},
      {"192.0.2.7:1161", 699, true, ONDRIX_OK, "eta 700"},
      {"192.0.2.7:1161", 799, true, ONDRIX_OK, "eta 800"},
      {"192.0.2.1", 900, false, ONDRIX_NOT_ENCODED, ""},
  };

  FakeSocketLayer batchLayer;
  FakeSocketLayer aloneLayer;
  Serve(batchLayer, agents);
  Serve(aloneLayer, agents);
  std::vector<std::unique_ptr<SnmpSession>> batch;
  std::vector<std::unique_ptr<SnmpSession>> alone;
  std::vector<SnmpSession*> handles;
  for (const Member& member : members) {
    batch.push_back(NewSession(batchLayer, member.address, member.firstId, member.encodable));
    alone.push_back(NewSession(aloneLayer, member.address, member.firstId, member.encodable));
    handles.push_back(batch.back().get());
  }
  handles.push_back(nullptr);

  std::vector<int32_t> results(handles.size(), 99);
  const int64_t start = batchLayer.now;
  const int32_t answered =
      SnmpSession::LoadMany(handles.data(), static_cast<int32_t>(handles.size()), results.data());
  const int64_t took = batchLayer.now - start;

  EXPECT_EQ(answered, 4);
  EXPECT_EQ(results.back(), ONDRIX_NO_ANSWER) << "a null handle, as Load";
  // The batch waits once, as long as one wait, where the Loads alone wait one after another.
  EXPECT_GE(took, kWaitMicroseconds);
  EXPECT_LE(took, kWaitMicroseconds + 1000);
  EXPECT_EQ(batchLayer.opened.size(), 1u) << "one socket for the batch";
  EXPECT_TRUE(batchLayer.AllClosed());
  for (size_t k = 0; k < members.size(); ++k) {
    SCOPED_TRACE(members[k].address + " from request-id " +
                 std::to_string(members[k].firstId + 1));
    EXPECT_EQ(results[k], members[k].expected);
    EXPECT_EQ(alone[k]->Load(), results[k]);
    EXPECT_EQ(batch[k]->requestId, alone[k]->requestId);
    EXPECT_EQ(batch[k]->GetError_Sts(), alone[k]->GetError_Sts());
    if (members[k].expected == ONDRIX_OK || members[k].expected > 0) {
      EXPECT_EQ(ValueRead(*batch[k]), members[k].value);
      EXPECT_EQ(ValueRead(*alone[k]), members[k].value);
    }
  }
  // The same requests went out, byte for byte, to the same destinations.
  ASSERT_EQ(batchLayer.sent.size(), aloneLayer.sent.size());
  for (size_t k = 0; k < batchLayer.sent.size(); ++k) {
    EXPECT_EQ(test::ToHex(batchLayer.sent[k].bytes), test::ToHex(aloneLayer.sent[k].bytes));
    EXPECT_TRUE(batchLayer.sent[k].destination == aloneLayer.sent[k].destination);
  }
}

// A session named twice runs its own Load after the batch, and so a second request, as
// two Loads in turn would; an empty batch does nothing.
TEST(LoadMany, ASessionNamedTwiceLoadsTwice) {
  FakeSocketLayer sockets;
  Serve(sockets, {{"192.0.2.1", [](int32_t id, const PeerAddress& to) {
                     return std::vector<Arrival>{{Answer(id, "v" + std::to_string(id)), to, 100}};
                   }}});
  auto session = NewSession(sockets, "192.0.2.1", 10);
  SnmpSession* handles[] = {session.get(), session.get()};
  int32_t results[2] = {99, 99};
  EXPECT_EQ(SnmpSession::LoadMany(handles, 2, results), 2);
  EXPECT_EQ(results[0], ONDRIX_OK);
  EXPECT_EQ(results[1], ONDRIX_OK);
  EXPECT_EQ(session->requestId, 12);
  EXPECT_EQ(ValueRead(*session), "v12");
  EXPECT_EQ(SnmpSession::LoadMany(handles, 0, results), 0);
  EXPECT_EQ(sockets.sent.size(), 2u);
}

// Sessions of both versions and both IP families in one batch. An SNMPv2c session's
// GetBulk goes out in the batch as its Load sends it, and its answer's bindings past the
// list are read as after that Load; a session whose agent is an IPv6 address runs its own
// Load after the batch, on a socket of its family. Each gets what its Load alone gives.
TEST(LoadMany, SessionsOfEitherVersionAndFamily) {
  const PeerAddress ipv6Agent = test::Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 7}, 161);
  // Every request is answered from where it went, with its own request-id, version and
  // three bindings: sysDescr.0 and the two objects after it.
  auto serve = [](FakeSocketLayer& sockets) {
    sockets.onSend = [](const test::SentDatagram& sent, FakeSocketLayer& layer) {
      const auto request = test::Parse(sent.bytes);
      if (!request.has_value()) return;
      std::vector<test::WireBinding> bindings = {
          {test::ParseOid(kSysDescr), WireValue::Octets("d" + std::to_string(request->requestId))},
          {test::ParseOid("1.3.6.1.2.1.1.2.0"), WireValue::ObjectId(test::ParseOid("1.3.6.1.4.1"))},
          {test::ParseOid("1.3.6.1.2.1.1.3.0"), WireValue::Unsigned(42, 0x43)}};
      if (request->pduTag != 0xA5) bindings.resize(1);
      layer.Arrive(sent.destination.family, test::ResponseTo(*request, bindings),
                   sent.destination, 100);
    };
  };
  struct Member {
    std::string address;
    int32_t version;
    int32_t operation;
    int32_t valueCount;
  };
  const std::vector<Member> members = {
      {"192.0.2.1", ONDRIX_SNMP_V1, ONDRIX_GET, 1},
      {"192.0.2.2", ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, 3},
      {"[2001:db8::7]", ONDRIX_SNMP_V2C, ONDRIX_GET_BULK, 3},
      {"192.0.2.3", ONDRIX_SNMP_V2C, ONDRIX_GET, 1},
  };
  FakeSocketLayer batchLayer;
  FakeSocketLayer aloneLayer;
  serve(batchLayer);
  serve(aloneLayer);
  std::vector<std::unique_ptr<SnmpSession>> batch;
  std::vector<std::unique_ptr<SnmpSession>> alone;
  std::vector<SnmpSession*> handles;
  int32_t firstId = 100;
  for (const Member& member : members) {
    for (auto* sessions : {&batch, &alone}) {
      auto session = NewSession(sessions == &batch ? batchLayer : aloneLayer, member.address,
                                firstId);
      ASSERT_EQ(session->SetVersion(member.version), 1);
      ASSERT_EQ(session->SetBulk(0, 3), 1);
      session->SetOperation(member.operation);
      sessions->push_back(std::move(session));
    }
    handles.push_back(batch.back().get());
    firstId += 100;
  }
  std::vector<int32_t> results(handles.size(), 99);
  EXPECT_EQ(SnmpSession::LoadMany(handles.data(), static_cast<int32_t>(handles.size()),
                                  results.data()),
            4);
  ASSERT_EQ(batchLayer.opened.size(), 2u) << "the batch's socket, and the IPv6 session's";
  EXPECT_EQ(batchLayer.opened[0], AddressFamily::kIpv4);
  EXPECT_EQ(batchLayer.opened[1], AddressFamily::kIpv6);
  EXPECT_TRUE(batchLayer.sent.back().destination == ipv6Agent) << "its Load comes last";
  for (size_t k = 0; k < members.size(); ++k) {
    SCOPED_TRACE(members[k].address);
    EXPECT_EQ(results[k], ONDRIX_OK);
    EXPECT_EQ(alone[k]->Load(), ONDRIX_OK);
    EXPECT_EQ(batch[k]->requestId, alone[k]->requestId);
    EXPECT_EQ(batch[k]->GetValueCount(), members[k].valueCount);
    EXPECT_EQ(alone[k]->GetValueCount(), members[k].valueCount);
    for (int32_t index = 0; index < members[k].valueCount; ++index) {
      OidMess fromBatch{};
      OidMess fromAlone{};
      ASSERT_EQ(batch[k]->GetValueEx(index, &fromBatch), 0);
      ASSERT_EQ(alone[k]->GetValueEx(index, &fromAlone), 0);
      EXPECT_STREQ(fromBatch.oid, fromAlone.oid);
      EXPECT_EQ(fromBatch.type, fromAlone.type);
      EXPECT_EQ(fromBatch.length, fromAlone.length);
    }
    EXPECT_EQ(ValueRead(*batch[k]), "d" + std::to_string(batch[k]->requestId));
  }
  // The same requests, byte for byte (version 1 and the GetBulk's fields where asked), the
  // IPv6 one sent after the others by the batch.
  auto requests = [](const FakeSocketLayer& layer) {
    std::vector<std::string> texts;
    for (const auto& sent : layer.sent) texts.push_back(test::ToHex(sent.bytes));
    std::sort(texts.begin(), texts.end());
    return texts;
  };
  EXPECT_EQ(requests(batchLayer), requests(aloneLayer));
}

// What a host has set that the request is made of, and the request a fresh session given
// it sends: a session that sent requests before must send exactly that.
struct HostState {
  int32_t operation = ONDRIX_GET;
  int32_t version = ONDRIX_SNMP_V1;
  int32_t nonRepeaters = ONDRIX_DEFAULT_NON_REPEATERS;
  int32_t maxRepetitions = ONDRIX_DEFAULT_MAX_REPETITIONS;
  std::vector<OidMess> records;
  std::string address = "192.0.2.1";
};

OidMess Record(const char* oid, int32_t type, int32_t length = 0, const char* value = "") {
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", oid);
  std::snprintf(record.value, sizeof(record.value), "%s", value);
  record.type = type;
  record.length = length;
  return record;
}

void Apply(SnmpSession& session, const HostState& state) {
  session.SetOperation(state.operation);
  session.SetVersion(state.version);
  session.SetBulk(state.nonRepeaters, state.maxRepetitions);
  session.SetAddress(state.address.c_str());
  session.SetWaitTime(0, kWaitMicroseconds);
  for (const OidMess& record : state.records) ASSERT_EQ(session.SetOidMess(&record, 1), 1);
}

// The datagram a fresh session given state sends with its first Load, of request-id id.
Bytes FreshRequest(const HostState& state, int32_t id) {
  FakeSocketLayer sockets;
  SnmpSession fresh("public", ONDRIX_GET, 2, static_cast<int32_t>(static_cast<uint32_t>(id) - 1u),
                    sockets);
  Apply(fresh, state);
  fresh.Load();
  return sockets.sent.empty() ? Bytes{} : sockets.sent.back().bytes;
}

// A host's change between two Loads, made to the session and to the state alike.
using Change = std::function<void(SnmpSession&, HostState&)>;

// Load, the change, and two Loads more: every request equals a fresh session's of the
// same state and request-id, through Load and through LoadMany alike, whether the change
// makes another request or the same one again, and across request-ids whose encodings
// differ in length.
TEST(LoadMany, EveryRequestIsAFreshSessionsAfterAnyChange) {
  const std::vector<OidMess> list = {Record("1.3.6.1.2.1.1.1.0", ONDRIX_NULL),
                                     Record("1.3.6.1.2.1.1.7.0", ONDRIX_INTEGER, 72),
                                     Record("1.3.6.1.2.1.1.3.0", ONDRIX_NULL)};
  auto reload = [](std::vector<OidMess> records) -> Change {
    return [records](SnmpSession& session, HostState& state) {
      session.OidMessClear();
      for (const OidMess& record : records) ASSERT_EQ(session.SetOidMess(&record, 1), 1);
      state.records = records;
    };
  };
  auto withChange = [&list](size_t index, auto edit) {
    std::vector<OidMess> records = list;
    edit(records[index]);
    return records;
  };
  const Change nothing = [](SnmpSession&, HostState&) {};
  // A GetBulk loaded once, then the one field changed.
  auto bulk = [](int32_t nonRepeaters, int32_t maxRepetitions) -> Change {
    return [=](SnmpSession& session, HostState& state) {
      session.SetVersion(state.version = ONDRIX_SNMP_V2C);
      session.SetOperation(state.operation = ONDRIX_GET_BULK);
      session.Load();
      session.SetBulk(state.nonRepeaters = nonRepeaters, state.maxRepetitions = maxRepetitions);
    };
  };
  struct Case {
    const char* name;
    int32_t firstId;
    Change change;
  };
  const std::vector<Case> cases = {
      {"nothing", 40, nothing},
      {"nothing, request-ids 127 and 128", 125, nothing},
      {"nothing, request-ids 32767 and 32768", 32765, nothing},
      {"nothing, request-ids 2^31 - 1 and -2^31", INT32_MAX - 2, nothing},
      {"nothing, request-ids -129 and -128", -131, nothing},
      {"SetOperation", 40,
       [](SnmpSession& session, HostState& state) {
         session.SetOperation(state.operation = ONDRIX_GET_NEXT);
       }},
      {"SetVersion", 40,
       [](SnmpSession& session, HostState& state) {
         session.SetVersion(state.version = ONDRIX_SNMP_V2C);
       }},
      {"SetBulk's non-repeaters", 40, bulk(1, ONDRIX_DEFAULT_MAX_REPETITIONS)},
      {"SetBulk's max-repetitions", 40, bulk(ONDRIX_DEFAULT_NON_REPEATERS, 25)},
      {"SetOidMess of one more", 40,
       [](SnmpSession& session, HostState& state) {
         state.records.push_back(Record("1.3.6.1.2.1.1.5.0", ONDRIX_NULL));
         ASSERT_EQ(session.SetOidMess(&state.records.back(), 1), 1);
       }},
      {"OidMessClear", 40,
       [](SnmpSession& session, HostState& state) {
         session.OidMessClear();
         state.records.clear();
       }},
      {"the same records again", 40, reload(list)},
      {"the first records only", 40, reload({list[0], list[1]})},
      // Each change but the value's is made to the last binding, so that no binding after
      // it moves.
      {"another integer value", 40, reload(withChange(1, [](OidMess& r) { r.length = 73; }))},
      {"another type", 40, reload(withChange(2, [](OidMess& r) { r.type = ONDRIX_INTEGER; }))},
      {"another name", 40,
       reload(withChange(2, [](OidMess& r) {
         std::snprintf(r.oid, sizeof(r.oid), "%s", "1.3.6.1.2.1.1.4.0");
       }))},
      {"another octet value", 40,
       [&](SnmpSession& session, HostState& state) {
         auto octets = [&](const char* text) {
           return withChange(2, [text](OidMess& r) {
             r = Record(r.oid, ONDRIX_OCTET_STRING, 5, text);
           });
         };
         reload(octets("admin"))(session, state);
         session.Load();
         reload(octets("Admin"))(session, state);
       }},
      {"another Counter64 value", 40,
       [&](SnmpSession& session, HostState& state) {
         auto counter = [&](const char* text) {
           return withChange(2, [text](OidMess& r) {
             r = Record(r.oid, ONDRIX_COUNTER64, 0, text);
           });
         };
         session.SetVersion(state.version = ONDRIX_SNMP_V2C);
         reload(counter("42"))(session, state);
         session.Load();
         reload(counter("43"))(session, state);
       }},
      // The two lists lie apart in the list's storage, and the first one's names are
      // still where they lay when it comes again, behind bindings of the same types and
      // values as its own.
      {"a list of other names, then the first again", 40,
       [&](SnmpSession& session, HostState& state) {
         const std::vector<OidMess> first = {list[0], list[1]};
         std::vector<OidMess> others = first;
         for (OidMess& record : others) record.oid[std::strlen(record.oid) - 1] = '1';
         reload(first)(session, state);
         session.Load();
         reload(others)(session, state);
         session.Load();
         reload(first)(session, state);
       }},
      {"SetAddress", 40,
       [](SnmpSession& session, HostState& state) {
         session.SetAddress((state.address = "192.0.2.2").c_str());
       }},
      {"a QuickLoad", 40, [](SnmpSession& session, HostState&) { session.QuickLoad(); }},
      {"a request that is not encoded", 40,
       [](SnmpSession& session, HostState& state) {
         session.SetOperation(0x1F);
         EXPECT_EQ(session.Load(), ONDRIX_NOT_ENCODED);
         session.SetOperation(state.operation);
       }},
      // Its messages take requestBuffer.
      {"SNMPv3 and back", 40,
       [](SnmpSession& session, HostState& state) {
         session.SetVersion(ONDRIX_SNMP_V3);
         ASSERT_EQ(session.SetSecurity("user", ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_NONE, nullptr,
                                       ONDRIX_PRIV_NONE, nullptr),
                   ONDRIX_OK);
         session.Load();
         session.SetVersion(state.version);
       }},
  };
  for (const bool many : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (many ? ", LoadMany" : ", Load"));
      FakeSocketLayer sockets;
      Serve(sockets, {{"192.0.2.1", [](int32_t id, const PeerAddress& to) {
                         return std::vector<Arrival>{{Answer(id, "a"), to, 10}};
                       }}});
      HostState state;
      state.records = list;
      SnmpSession session("public", ONDRIX_GET, 2, c.firstId, sockets);
      Apply(session, state);
      auto load = [&] {
        const size_t before = sockets.sent.size();
        SnmpSession* handles[] = {&session};
        int32_t result = 99;
        if (many) {
          SnmpSession::LoadMany(handles, 1, &result);
        } else {
          session.Load();
        }
        ASSERT_EQ(sockets.sent.size(), before + 1);
        EXPECT_EQ(test::ToHex(sockets.sent.back().bytes),
                  test::ToHex(FreshRequest(state, session.requestId)))
            << "request-id " << session.requestId;
      };
      load();
      c.change(session, state);
      load();
      load();
    }
  }
}

}  // namespace
}  // namespace ondrix
