// SPDX-License-Identifier: MIT
// The exchanges side by side, each one request and its answer read back as a host does:
//   cycle10   the whole host cycle of ten bindings: Ondrix's SetOidMess + Load +
//             GetValuesEx + OidMessClear against net-snmp's PDU create + ten NULL bindings
//             added + snmp_synch_response on one open session + every value read + free
//   get1      one Get of one binding with the names set once: Ondrix's Load + GetValueEx
//             against snmp_synch_response of a PDU built (create + add) or cloned per request
//   bulkwalk  an SNMPv2c GetBulk walk of snmpd's IP-MIB (1.3.6.1.2.1.4, about 190 objects,
//             Counter64 among them), 25 repetitions a request, every value read back:
//             Ondrix's SetOidMess + Load + GetValueCount + GetValueEx of each against
//             net-snmp's GetBulk PDU create + add + snmp_synch_response + every value
//             copied + free, each on one open session
// each against the fast responder and against snmpd; against snmpd, get1 is also set
// beside a net-snmp session opened and closed per request.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "netsnmp_peer.h"
#include "ondrix.h"
#include "operation.h"

namespace ondrix::bench {
namespace {

const char* const kCommunity = "public";
const char* const kSysDescr = "1.3.6.1.2.1.1.1.0";

// Ten names snmpd answers inside an empty network namespace (only lo): the system group
// but sysServices and sysORLastChange, ifNumber, lo's octet counters and snmpInPkts.
const char* const kSnmpdTen[] = {
    "1.3.6.1.2.1.1.1.0",       "1.3.6.1.2.1.1.2.0",        "1.3.6.1.2.1.1.3.0",
    "1.3.6.1.2.1.1.4.0",       "1.3.6.1.2.1.1.5.0",        "1.3.6.1.2.1.1.6.0",
    "1.3.6.1.2.1.2.1.0",       "1.3.6.1.2.1.2.2.1.10.1",   "1.3.6.1.2.1.2.2.1.16.1",
    "1.3.6.1.2.1.11.1.0"};

// The ten records of a cycle: what the responder's canned answer names (ifInOctets.1 ..
// .10), or the names above for snmpd.
std::vector<OidMess> TenRecords(bool snmpd) { return snmpd ? SnmpdTenRecords() : Get10Records(); }

// The type the first value of an answer has: sysDescr.0 is a string everywhere, the
// responder's ten are counters.
int32_t FirstType(bool snmpd, size_t bindings) {
  return (snmpd || bindings == 1) ? ONDRIX_OCTET_STRING : ONDRIX_COUNTER;
}

// A session of the exports to one agent, with the socket layer started for it.
class OndrixAgentSession {
 public:
  explicit OndrixAgentSession(const std::string& agent) {
    started_ = WinsockStart() == 1;
    handle_ = Init(kCommunity, ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 0, nullptr);
    if (handle_ != nullptr) SetAddress(agent.c_str(), handle_);
  }
  ~OndrixAgentSession() {
    Quit(handle_);
    if (started_) WinsockClose();
  }
  OndrixAgentSession(const OndrixAgentSession&) = delete;
  OndrixAgentSession& operator=(const OndrixAgentSession&) = delete;
  OndrixHandle handle() const { return handle_; }

 private:
  bool started_ = false;
  OndrixHandle handle_ = nullptr;
};

std::unique_ptr<Operation> Checked(std::unique_ptr<Operation> operation, const std::string& what,
                                   std::string* error) {
  // A few exchanges before any figure, which also prove the answers right: the first
  // ones pay for cold caches.
  if (!operation->Repeat(20)) {
    *error = what + " did not get the expected answer";
    return nullptr;
  }
  return operation;
}

std::unique_ptr<Operation> OndrixCycle(const std::string& agent, bool snmpd, std::string* error) {
  auto session = std::make_shared<OndrixAgentSession>(agent);
  const std::vector<OidMess> records = TenRecords(snmpd);
  auto answers = std::make_shared<std::vector<OidMess>>(records.size());
  const int32_t type = FirstType(snmpd, records.size());
  const int32_t count = static_cast<int32_t>(records.size());
  return Checked(Repeating([session, records, answers, type, count] {
                   OndrixHandle handle = session->handle();
                   const bool answered = SetOidMess(records.data(), count, handle) == 1 &&
                                         Load(handle) == ONDRIX_OK &&
                                         GetValuesEx(answers->data(), count, handle) == 0;
                   OidMessClear(handle);
                   return answered && (*answers)[0].type == type;
                 }),
                 "SetOidMess + Load + GetValuesEx to " + agent, error);
}

std::unique_ptr<Operation> OndrixGet1(const std::string& agent, bool snmpd, std::string* error) {
  auto session = std::make_shared<OndrixAgentSession>(agent);
  const OidMess record = NullRecord(kSysDescr);
  SetOidMess(&record, 1, session->handle());
  const int32_t type = FirstType(snmpd, 1);
  return Checked(Repeating([session, type] {
                   OidMess answer;
                   const bool answered = Load(session->handle()) == ONDRIX_OK &&
                                         GetValueEx(0, &answer, session->handle()) == 0;
                   Escape(&answer);
                   return answered && answer.type == type;
                 }),
                 "Load + GetValueEx to " + agent, error);
}

const char* const kBulkWalkRoot = "1.3.6.1.2.1.4";
constexpr int32_t kBulkRepetitions = 25;
// Fewer would mean snmpd's IP-MIB is not what it was when the row was set up.
constexpr size_t kLeastBulkWalkObjects = 150;

// One walk of root's subtree, every object read back with GetValueEx; the number of
// objects found, 0 when a request failed.
size_t OndrixBulkWalkOnce(OndrixHandle handle, const char* root) {
  const size_t rootLength = std::strlen(root);
  OidMess next = NullRecord(root);
  OidMess answer;
  size_t objects = 0;
  for (int request = 0; request < 100000; ++request) {
    OidMessClear(handle);
    if (SetOidMess(&next, 1, handle) != 1 || Load(handle) != ONDRIX_OK) return 0;
    const int32_t count = GetValueCount(handle);
    if (count <= 0) return 0;
    for (int32_t i = 0; i < count; ++i) {
      GetValueEx(i, &answer, handle);
      if (answer.type == ONDRIX_END_OF_MIB_VIEW || std::strncmp(answer.oid, root, rootLength) != 0 ||
          answer.oid[rootLength] != '.') {
        return objects;
      }
      Escape(&answer);
      ++objects;
      // The name's text and terminator, as net-snmp's side copies the name's components.
      std::memcpy(next.oid, answer.oid, std::strlen(answer.oid) + 1);
    }
  }
  return 0;
}

std::unique_ptr<Operation> OndrixBulkWalk(const std::string& agent, std::string* error) {
  auto session = std::make_shared<OndrixAgentSession>(agent);
  OndrixHandle handle = session->handle();
  if (SetVersion(ONDRIX_SNMP_V2C, handle) != 1 || SetBulk(0, kBulkRepetitions, handle) != 1) {
    *error = "SetVersion or SetBulk refused";
    return nullptr;
  }
  SetOperation(ONDRIX_GET_BULK, handle);
  return Checked(Repeating([session] {
                   return OndrixBulkWalkOnce(session->handle(), kBulkWalkRoot) >=
                          kLeastBulkWalkObjects;
                 }),
                 "GetBulk walk of " + std::string(kBulkWalkRoot) + " on " + agent, error);
}

std::unique_ptr<Operation> NetSnmpBulkWalk(const std::string& agent, std::string* error) {
  const std::string peer = "udp:" + agent + ":161";
  auto session = std::make_shared<netsnmp::SyncSession>(peer, kCommunity, netsnmp::Api::kTraditional,
                                                        netsnmp::Version::kV2c);
  if (!session->IsOpen()) {
    *error = "snmp_open " + peer + " failed";
    return nullptr;
  }
  const netsnmp::Name root = netsnmp::ParseName(kBulkWalkRoot);
  return Checked(Repeating([session, root] {
                   return session->BulkWalk(root, kBulkRepetitions) >= kLeastBulkWalkObjects;
                 }),
                 "snmp_synch_response GetBulk walk on " + peer, error);
}

// net-snmp's ways of asking, on a session open for the whole run or opened per request.
enum class NetSnmpWay { kBuilt, kCloned, kOpenClose };

std::unique_ptr<Operation> NetSnmpGet(const std::string& agent, const std::vector<OidMess>& records,
                                      NetSnmpWay way, bool snmpd, std::string* error) {
  const std::string peer = "udp:" + agent + ":161";
  const std::vector<netsnmp::Name> names = netsnmp::NamesOf(records);
  auto values = std::make_shared<std::vector<netsnmp::ReadValue>>(names.size());
  // ASN_OCTET_STR and ASN_COUNTER are the BER identifiers Ondrix's type codes equal.
  const int type = FirstType(snmpd, records.size());
  const std::string what = "snmp_synch_response to " + peer;
  if (way == NetSnmpWay::kOpenClose) {
    return Checked(Repeating([peer, names, values, type] {
                     return netsnmp::GetOpenClose(peer, kCommunity, names, values.get()) &&
                            (*values)[0].type == type;
                   }),
                   what, error);
  }
  auto session = std::make_shared<netsnmp::SyncSession>(peer, kCommunity);
  if (!session->IsOpen()) {
    *error = "snmp_open " + peer + " failed";
    return nullptr;
  }
  if (way == NetSnmpWay::kCloned) {
    session->KeepRequest(names);
    return Checked(Repeating([session, values, type] {
                     return session->GetCloned(values.get()) && (*values)[0].type == type;
                   }),
                   what, error);
  }
  return Checked(Repeating([session, names, values, type] {
                   return session->Get(names, values.get()) && (*values)[0].type == type;
                 }),
                 what, error);
}

}  // namespace

std::vector<OidMess> SnmpdTenRecords() {
  std::vector<OidMess> records;
  for (const char* name : kSnmpdTen) records.push_back(NullRecord(name));
  return records;
}

ExchangeTargets ReadExchangeTargets(const Options& options) {
  ExchangeTargets targets;
  targets.snmpd = options.Text("snmpd", targets.snmpd);
  targets.responder = options.Text("responder", targets.responder);
  return targets;
}

std::unique_ptr<HelperProcess> StartExchangeAgents(const ExchangeTargets& targets,
                                                   int lifetimeSeconds, ResultLog& log) {
  if (!InPrivateNetworkNamespace()) {
    log.Error("exchanges", "-", "runs only inside a private network namespace (scripts/bench)");
    return nullptr;
  }
  std::string error;
  auto responder = std::make_unique<HelperProcess>(
      "ondrix-bench-responder",
      std::vector<std::string>{"--first", targets.responder, "--count", "1", "--lifetime",
                               std::to_string(lifetimeSeconds)},
      &error);
  if (!error.empty()) {
    log.Error("exchanges", "responder", error);
    return nullptr;
  }
  return responder;
}

std::vector<OperationCase> ExchangeCases(const ExchangeTargets& targets) {
  std::vector<OperationCase> cases;
  for (const bool snmpd : {false, true}) {
    const std::string agent = snmpd ? targets.snmpd : targets.responder;
    const std::string suffix = snmpd ? "_snmpd" : "_responder";
    cases.push_back({"cycle10" + suffix, "ondrix",
                     [=](std::string* error) { return OndrixCycle(agent, snmpd, error); }});
    cases.push_back({"cycle10" + suffix, "netsnmp", [=](std::string* error) {
                       return NetSnmpGet(agent, TenRecords(snmpd), NetSnmpWay::kBuilt, snmpd,
                                         error);
                     }});
    cases.push_back({"get1" + suffix, "ondrix",
                     [=](std::string* error) { return OndrixGet1(agent, snmpd, error); }});
    for (const auto& [side, way] : {std::pair{"netsnmp", NetSnmpWay::kBuilt},
                                    std::pair{"netsnmp_cloned", NetSnmpWay::kCloned}}) {
      cases.push_back({"get1" + suffix, side, [=, way = way](std::string* error) {
                         return NetSnmpGet(agent, {NullRecord(kSysDescr)}, way, snmpd, error);
                       }});
    }
  }
  // The walk makes about eight requests; with snmpd walking its tables each costs more.
  constexpr int kWalkRequests = 40;
  cases.push_back({"bulkwalk_snmpd", "ondrix",
                   [=](std::string* error) { return OndrixBulkWalk(targets.snmpd, error); },
                   kWalkRequests});
  cases.push_back({"bulkwalk_snmpd", "netsnmp",
                   [=](std::string* error) { return NetSnmpBulkWalk(targets.snmpd, error); },
                   kWalkRequests});
  cases.push_back({"get1_snmpd", "netsnmp_open_close", [=](std::string* error) {
                     return NetSnmpGet(targets.snmpd, {NullRecord(kSysDescr)},
                                       NetSnmpWay::kOpenClose, true, error);
                   }});
  return cases;
}

}  // namespace ondrix::bench
