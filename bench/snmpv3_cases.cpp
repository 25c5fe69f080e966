// SPDX-License-Identifier: MIT
// SNMPv3 side by side against snmpd, the same user (authPriv, HMAC-SHA-256, AES-128) on
// both sides, each operation's values read back as a host reads them:
//   v3_cycle10_snmpd    the host cycle of ten bindings on a session open for the whole
//                       run, whose discovery ran while the case was prepared: Ondrix's
//                       SetOidMess + Load + GetValuesEx + OidMessClear against net-snmp's
//                       PDU create + ten NULL bindings + snmp_synch_response + every value
//                       read + free
//   v3_first_snmpd      a new session's first exchange: Ondrix's Init + SetVersion +
//                       SetSecurity (password to key) + the cycle's Load (discovery, then
//                       the Get) + Quit, against net-snmp's generate_Ku of both passphrases
//                       + snmp_open (discovery) + the cycle's Get + snmp_close
//   v3_password_to_key  one password-to-key expansion for SHA-256 (RFC 3414 A.2):
//                       Ondrix's PasswordToKey against net-snmp's generate_Ku
#include <memory>
#include <string>
#include <vector>

#include "codec/usm_keys.h"
#include "netsnmp_peer.h"
#include "ondrix.h"
#include "operation.h"

namespace ondrix::bench {
namespace {

// An SNMPv3 session of the exports to the agent, with the socket layer started for it;
// its keys are made here, once.
class OndrixV3Session {
 public:
  OndrixV3Session(const std::string& agent, const netsnmp::V3User& user) {
    started_ = WinsockStart() == 1;
    handle_ = Init("", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 0, nullptr);
    if (handle_ == nullptr) return;
    SetAddress(agent.c_str(), handle_);
    if (SetVersion(ONDRIX_SNMP_V3, handle_) != 1 ||
        SetSecurity(user.name.c_str(), ONDRIX_AUTH_PRIV, ONDRIX_AUTH_SHA256,
                    user.authPassphrase.c_str(), ONDRIX_PRIV_AES, user.privPassphrase.c_str(),
                    handle_) != ONDRIX_OK) {
      Quit(handle_);
      handle_ = nullptr;
    }
  }
  ~OndrixV3Session() {
    Quit(handle_);
    if (started_) WinsockClose();
  }
  OndrixV3Session(const OndrixV3Session&) = delete;
  OndrixV3Session& operator=(const OndrixV3Session&) = delete;
  OndrixHandle handle() const { return handle_; }

 private:
  bool started_ = false;
  OndrixHandle handle_ = nullptr;
};

// The first binding of snmpd's ten is sysDescr.0, a string.
bool OndrixCycle(OndrixHandle handle, const std::vector<OidMess>& records,
                 std::vector<OidMess>& answers) {
  const auto count = static_cast<int32_t>(records.size());
  const bool answered = SetOidMess(records.data(), count, handle) == 1 &&
                        Load(handle) == ONDRIX_OK &&
                        GetValuesEx(answers.data(), count, handle) == 0;
  OidMessClear(handle);
  return answered && answers[0].type == ONDRIX_OCTET_STRING;
}

// A few operations before any figure, which also prove the answers right.
std::unique_ptr<Operation> Checked(std::unique_ptr<Operation> operation, int times,
                                   const std::string& what, std::string* error) {
  if (!operation->Repeat(static_cast<uint64_t>(times))) {
    *error = what + " did not get the expected answer";
    return nullptr;
  }
  return operation;
}

std::unique_ptr<Operation> OndrixOpenSession(const std::string& agent,
                                             const netsnmp::V3User& user, std::string* error) {
  auto session = std::make_shared<OndrixV3Session>(agent, user);
  if (session->handle() == nullptr) {
    *error = "Init, SetVersion or SetSecurity refused";
    return nullptr;
  }
  auto records = std::make_shared<std::vector<OidMess>>(SnmpdTenRecords());
  auto answers = std::make_shared<std::vector<OidMess>>(records->size());
  // The first Load discovers the agent's engine and its clock: done here, untimed.
  return Checked(Repeating([session, records, answers] {
                   return OndrixCycle(session->handle(), *records, *answers);
                 }),
                 20, "SNMPv3 SetOidMess + Load + GetValuesEx to " + agent, error);
}

std::unique_ptr<Operation> NetSnmpOpenSession(const std::string& agent,
                                              const netsnmp::V3User& user, std::string* error) {
  const std::string peer = "udp:" + agent + ":161";
  auto session = std::make_shared<netsnmp::SyncSession>(peer, user);
  if (!session->IsOpen()) {
    *error = "SNMPv3 snmp_open " + peer + " failed (no engine ID discovered?)";
    return nullptr;
  }
  auto names = std::make_shared<std::vector<netsnmp::Name>>(netsnmp::NamesOf(SnmpdTenRecords()));
  auto values = std::make_shared<std::vector<netsnmp::ReadValue>>(names->size());
  return Checked(Repeating([session, names, values] {
                   return session->Get(*names, values.get()) &&
                          (*values)[0].type == ONDRIX_OCTET_STRING;
                 }),
                 20, "SNMPv3 snmp_synch_response to " + peer, error);
}

std::unique_ptr<Operation> OndrixFirstExchange(const std::string& agent,
                                               const netsnmp::V3User& user, std::string* error) {
  auto records = std::make_shared<std::vector<OidMess>>(SnmpdTenRecords());
  auto answers = std::make_shared<std::vector<OidMess>>(records->size());
  return Checked(Repeating([agent, user, records, answers] {
                   OndrixV3Session session(agent, user);
                   return session.handle() != nullptr &&
                          OndrixCycle(session.handle(), *records, *answers);
                 }),
                 2, "a new SNMPv3 session's first Load to " + agent, error);
}

std::unique_ptr<Operation> NetSnmpFirstExchange(const std::string& agent,
                                                const netsnmp::V3User& user,
                                                std::string* error) {
  const std::string peer = "udp:" + agent + ":161";
  auto names = std::make_shared<std::vector<netsnmp::Name>>(netsnmp::NamesOf(SnmpdTenRecords()));
  auto values = std::make_shared<std::vector<netsnmp::ReadValue>>(names->size());
  return Checked(Repeating([peer, user, names, values] {
                   netsnmp::SyncSession session(peer, user);
                   return session.IsOpen() && session.Get(*names, values.get()) &&
                          (*values)[0].type == ONDRIX_OCTET_STRING;
                 }),
                 2, "a new SNMPv3 session's first Get to " + peer, error);
}

std::unique_ptr<Operation> OndrixPasswordToKey(const netsnmp::V3User& user, std::string* error) {
  return Checked(Repeating([passphrase = user.authPassphrase] {
                   SecretKey key;
                   const bool made =
                       PasswordToKey(AuthProtocol::kSha256, passphrase, &key) == UsmResult::kOk;
                   Escape(&key);
                   return made && key.Size() == 32;
                 }),
                 1, "PasswordToKey", error);
}

std::unique_ptr<Operation> NetSnmpPasswordToKey(const netsnmp::V3User& user,
                                                std::string* error) {
  return Checked(Repeating([passphrase = user.authPassphrase] {
                   std::vector<uint8_t> key;
                   const bool made = netsnmp::PasswordToKeySha256(passphrase, &key);
                   Escape(key.data());
                   return made && key.size() == 32;
                 }),
                 1, "generate_Ku", error);
}

}  // namespace

std::vector<OperationCase> SnmpV3Cases(const std::string& agent, const netsnmp::V3User& user) {
  // A first exchange and an expansion cost about as much as 50 requests of a session
  // already open: each round times requests / 50 of them.
  constexpr int kCostlyOperation = 50;
  return {
      {"v3_cycle10_snmpd", "ondrix",
       [=](std::string* error) { return OndrixOpenSession(agent, user, error); }},
      {"v3_cycle10_snmpd", "netsnmp",
       [=](std::string* error) { return NetSnmpOpenSession(agent, user, error); }},
      {"v3_first_snmpd", "ondrix",
       [=](std::string* error) { return OndrixFirstExchange(agent, user, error); },
       kCostlyOperation},
      {"v3_first_snmpd", "netsnmp",
       [=](std::string* error) { return NetSnmpFirstExchange(agent, user, error); },
       kCostlyOperation},
      {"v3_password_to_key", "ondrix",
       [=](std::string* error) { return OndrixPasswordToKey(user, error); }, kCostlyOperation},
      {"v3_password_to_key", "netsnmp",
       [=](std::string* error) { return NetSnmpPasswordToKey(user, error); }, kCostlyOperation},
  };
}

}  // namespace ondrix::bench
