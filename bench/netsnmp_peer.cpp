// SPDX-License-Identifier: MIT
#include "netsnmp_peer.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/large_fd_set.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bench_support.h"

namespace ondrix::bench::netsnmp {
namespace {

constexpr size_t kPacketBufferSize = 2048;

void InitSession(netsnmp_session* session, const std::string& community) {
  snmp_sess_init(session);
  session->version = SNMP_VERSION_1;
  session->community = reinterpret_cast<u_char*>(const_cast<char*>(community.c_str()));
  session->community_len = community.size();
}

// A GetRequest of the names with NULL values, as a host makes one per request.
netsnmp_pdu* NullRequest(const std::vector<Name>& names) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  for (const Name& name : names) {
    snmp_add_null_var(pdu, name.components.data(), name.components.size());
  }
  return pdu;
}

// The same, numbered 1 and marked version 1, as the codec benchmarks build it.
netsnmp_pdu* GetPdu(const std::vector<Name>& names) {
  netsnmp_pdu* pdu = NullRequest(names);
  // snmp_send would take the version from the session; snmp_build alone does not.
  pdu->version = SNMP_VERSION_1;
  pdu->reqid = 1;
  return pdu;
}

// The session that codec calls take their version and community from; never opened.
netsnmp_session& CodecSession() {
  static std::string community = "public";
  static netsnmp_session session = [] {
    netsnmp_session s;
    InitSession(&s, community);
    return s;
  }();
  return session;
}

// snmp_build writes from the back of the buffer: the message is its last offset bytes.
bool BuildInto(netsnmp_pdu* pdu, u_char** buffer, size_t* bufferLen, const uint8_t** outBytes,
               size_t* outCount) {
  size_t offset = 0;
  if (snmp_build(buffer, bufferLen, &offset, &CodecSession(), pdu) != 0) return false;
  *outBytes = *buffer + *bufferLen - offset;
  *outCount = offset;
  return true;
}

}  // namespace

void Initialize() {
  setenv("MIBS", "", 1);
  setenv("MIBDIRS", "/nonexistent", 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_int(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIB_WARNINGS, 0);
  snmp_disable_log();
  init_snmp("ondrix-bench");
}

Name ParseName(const std::string& dottedText) {
  Name name;
  const char* text = dottedText.c_str();
  while (*text != '\0') {
    char* end = nullptr;
    name.components.push_back(std::strtoul(text, &end, 10));
    text = (*end == '.') ? end + 1 : end;
  }
  return name;
}

struct ReadyRequest::State {
  netsnmp_pdu* pdu = nullptr;
  u_char* buffer = nullptr;
  size_t bufferLen = kPacketBufferSize;
};

ReadyRequest::ReadyRequest(const std::vector<Name>& names) : state_(std::make_unique<State>()) {
  state_->pdu = GetPdu(names);
  state_->buffer = static_cast<u_char*>(std::malloc(state_->bufferLen));
}

ReadyRequest::~ReadyRequest() {
  snmp_free_pdu(state_->pdu);
  std::free(state_->buffer);
}

bool ReadyRequest::Build(const uint8_t** outBytes, size_t* outCount) {
  return BuildInto(state_->pdu, &state_->buffer, &state_->bufferLen, outBytes, outCount);
}

size_t CreateAddBuildFree(const std::vector<Name>& names, std::vector<uint8_t>* outBytes) {
  // One packet buffer for the whole run, so that only the PDU's own life is measured.
  static u_char* buffer = static_cast<u_char*>(std::malloc(kPacketBufferSize));
  static size_t bufferLen = kPacketBufferSize;
  netsnmp_pdu* pdu = GetPdu(names);
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  const bool built = BuildInto(pdu, &buffer, &bufferLen, &bytes, &count);
  if (built && outBytes != nullptr) outBytes->assign(bytes, bytes + count);
  snmp_free_pdu(pdu);
  return built ? count : 0;
}

void* ParseAndKeep(const uint8_t* bytes, size_t count) {
  // As net-snmp's own receive path does: a zeroed PDU, parsed in place.
  auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
  if (snmp_parse(nullptr, &CodecSession(), pdu, const_cast<u_char*>(bytes), count) != 0) {
    snmp_free_pdu(pdu);
    return nullptr;
  }
  return pdu;
}

bool ParseAndFree(const uint8_t* bytes, size_t count) {
  void* pdu = ParseAndKeep(bytes, count);
  if (pdu == nullptr) return false;
  snmp_free_pdu(static_cast<netsnmp_pdu*>(pdu));
  return true;
}

size_t ReadAnswer(const netsnmp_pdu* response, std::vector<ReadValue>* values);

bool ParseReadAndFree(const uint8_t* bytes, size_t count, std::vector<ReadValue>* values) {
  void* pdu = ParseAndKeep(bytes, count);
  if (pdu == nullptr) return false;
  const size_t read = ReadAnswer(static_cast<netsnmp_pdu*>(pdu), values);
  snmp_free_pdu(static_cast<netsnmp_pdu*>(pdu));
  return read == values->size();
}

void FreeParsed(void* pdu) { snmp_free_pdu(static_cast<netsnmp_pdu*>(pdu)); }

void* RequestHolding(const std::vector<Name>& names, size_t count) {
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  for (size_t i = 0; i < count; ++i) {
    const Name& name = names[i % names.size()];
    snmp_add_null_var(pdu, name.components.data(), name.components.size());
  }
  return pdu;
}

// Copies every binding of an answer out as a host would; returns how many there were.
// One binding's name, type and value, copied out of the PDU.
void ReadVariable(const netsnmp_variable_list* variable, ReadValue& value) {
  value.nameCount = std::min(variable->name_length, sizeof(value.name) / sizeof(oid));
    std::memcpy(value.name, variable->name, value.nameCount * sizeof(oid));
    value.type = variable->type;
    value.byteCount = std::min(variable->val_len, sizeof(value.bytes));
    if (value.byteCount > 0) std::memcpy(value.bytes, variable->val.string, value.byteCount);
    value.integer = (variable->type == ASN_INTEGER || variable->type == ASN_COUNTER ||
                     variable->type == ASN_GAUGE || variable->type == ASN_TIMETICKS)
                        ? *variable->val.integer
                        : 0;
}

size_t ReadAnswer(const netsnmp_pdu* response, std::vector<ReadValue>* values) {
  size_t count = 0;
  for (const netsnmp_variable_list* variable = response->variables; variable != nullptr;
       variable = variable->next_variable, ++count) {
    if (count < values->size()) ReadVariable(variable, (*values)[count]);
  }
  return count;
}

namespace {

void InitPeerSession(netsnmp_session* session, const std::string& peer,
                     const std::string& community) {
  InitSession(session, community);
  session->peername = const_cast<char*>(peer.c_str());
  session->retries = 0;
  session->timeout = 2000000;
}

// The time left until deadline (WallSeconds) as a select timeout; false once it passed.
bool TimeLeft(double deadline, timeval* out) {
  const double left = deadline - WallSeconds();
  if (left <= 0) return false;
  const long leftMicros = static_cast<long>(left * 1e6);
  *out = timeval{leftMicros / 1000000, leftMicros % 1000000};
  return true;
}

// The usual event loop: waits in select for the session's socket (handle) and reads what
// came, until keepGoing() turns false or the clock passes deadline (WallSeconds).
template <typename KeepGoing>
void SelectLoop(void* handle, double deadline, KeepGoing keepGoing) {
  timeval limit{};
  while (keepGoing() && TimeLeft(deadline, &limit)) {
    int fdCount = 0;
    int block = 1;
    fd_set readable;
    FD_ZERO(&readable);
    timeval timeout = limit;
    snmp_sess_select_info(handle, &fdCount, &readable, &timeout, &block);
    if (block || timercmp(&timeout, &limit, >)) timeout = limit;
    const int ready = select(fdCount, &readable, nullptr, nullptr, &timeout);
    if (ready > 0) {
      snmp_sess_read(handle, &readable);
    } else if (ready == 0) {
      snmp_sess_timeout(handle);
    }
  }
}

// The loop over every open session of the traditional API with net-snmp's large
// descriptor sets (snmp_select_info2, netsnmp_large_fd_set_select, snmp_read2), which
// take descriptors past FD_SETSIZE: its way of serving more sessions than select can.
template <typename KeepGoing>
void LargeSetSelectLoop(double deadline, KeepGoing keepGoing) {
  netsnmp_large_fd_set readable;
  netsnmp_large_fd_set_init(&readable, FD_SETSIZE);
  timeval limit{};
  while (keepGoing() && TimeLeft(deadline, &limit)) {
    int fdCount = 0;
    int block = 1;
    NETSNMP_LARGE_FD_ZERO(&readable);
    timeval timeout = limit;
    snmp_select_info2(&fdCount, &readable, &timeout, &block);
    if (block || timercmp(&timeout, &limit, >)) timeout = limit;
    const int ready = netsnmp_large_fd_set_select(fdCount, &readable, nullptr, nullptr, &timeout);
    if (ready > 0) {
      snmp_read2(&readable);
    } else if (ready == 0) {
      snmp_timeout();
    }
  }
  netsnmp_large_fd_set_cleanup(&readable);
}

}  // namespace

std::vector<Name> NamesOf(const std::vector<OidMess>& records) {
  std::vector<Name> names;
  for (const OidMess& record : records) names.push_back(ParseName(record.oid));
  return names;
}

SyncSession::SyncSession(const std::string& peer, const std::string& community, Api api,
                         Version version)
    : api_(api) {
  netsnmp_session session;
  InitPeerSession(&session, peer, community);
  session.version = version == Version::kV2c ? SNMP_VERSION_2c : SNMP_VERSION_1;
  handle_ = api == Api::kTraditional ? static_cast<void*>(snmp_open(&session))
                                     : snmp_sess_open(&session);
}

SyncSession::SyncSession(const std::string& peer, const V3User& user)
    : api_(Api::kTraditional) {
  netsnmp_session session;
  static const std::string kNoCommunity;
  InitPeerSession(&session, peer, kNoCommunity);
  session.version = SNMP_VERSION_3;
  session.securityName = const_cast<char*>(user.name.c_str());
  session.securityNameLen = user.name.size();
  session.securityLevel = SNMP_SEC_LEVEL_AUTHPRIV;
  session.securityAuthProto = usmHMAC192SHA256AuthProtocol;
  session.securityAuthProtoLen = OID_LENGTH(usmHMAC192SHA256AuthProtocol);
  session.securityAuthKeyLen = USM_AUTH_KU_LEN;
  session.securityPrivProto = usmAESPrivProtocol;
  session.securityPrivProtoLen = USM_PRIV_PROTO_AES_LEN;
  session.securityPrivKeyLen = USM_PRIV_KU_LEN;
  auto ku = [&](const std::string& passphrase, u_char* key, size_t* keyLength) {
    return generate_Ku(session.securityAuthProto,
                       static_cast<u_int>(session.securityAuthProtoLen),
                       reinterpret_cast<const u_char*>(passphrase.data()), passphrase.size(),
                       key, keyLength) == SNMPERR_SUCCESS;
  };
  if (!ku(user.authPassphrase, session.securityAuthKey, &session.securityAuthKeyLen) ||
      !ku(user.privPassphrase, session.securityPrivKey, &session.securityPrivKeyLen)) {
    return;
  }
  handle_ = snmp_open(&session);
}

bool PasswordToKeySha256(const std::string& passphrase, std::vector<uint8_t>* outKey) {
  outKey->assign(USM_AUTH_KU_LEN, 0);
  size_t length = outKey->size();
  if (generate_Ku(usmHMAC192SHA256AuthProtocol, OID_LENGTH(usmHMAC192SHA256AuthProtocol),
                  reinterpret_cast<const u_char*>(passphrase.data()), passphrase.size(),
                  outKey->data(), &length) != SNMPERR_SUCCESS) {
    return false;
  }
  outKey->resize(length);
  return true;
}

SyncSession::~SyncSession() {
  if (kept_ != nullptr) snmp_free_pdu(static_cast<netsnmp_pdu*>(kept_));
  if (handle_ == nullptr) return;
  if (api_ == Api::kTraditional) {
    snmp_close(static_cast<netsnmp_session*>(handle_));
  } else {
    snmp_sess_close(handle_);
  }
}

void* SyncSession::Response(void* request) {
  auto* pdu = static_cast<netsnmp_pdu*>(request);
  netsnmp_pdu* response = nullptr;
  // Both forms free the request, whether it went out or not.
  const int status =
      api_ == Api::kTraditional
          ? snmp_synch_response(static_cast<netsnmp_session*>(handle_), pdu, &response)
          : snmp_sess_synch_response(handle_, pdu, &response);
  if (status == STAT_SUCCESS) return response;
  if (response != nullptr) snmp_free_pdu(response);
  return nullptr;
}

bool SyncSession::Exchange(void* request, std::vector<ReadValue>* values) {
  auto* response = static_cast<netsnmp_pdu*>(Response(request));
  const bool answered = response != nullptr && response->errstat == SNMP_ERR_NOERROR &&
                        ReadAnswer(response, values) == values->size();
  if (response != nullptr) snmp_free_pdu(response);
  return answered;
}

bool SyncSession::Get(const std::vector<Name>& names, std::vector<ReadValue>* values) {
  return Exchange(NullRequest(names), values);
}

void SyncSession::KeepRequest(const std::vector<Name>& names) {
  if (kept_ != nullptr) snmp_free_pdu(static_cast<netsnmp_pdu*>(kept_));
  kept_ = NullRequest(names);
}

bool SyncSession::GetCloned(std::vector<ReadValue>* values) {
  if (kept_ == nullptr) return false;
  return Exchange(snmp_clone_pdu(static_cast<netsnmp_pdu*>(kept_)), values);
}

size_t SyncSession::BulkWalk(const Name& root, long maxRepetitions) {
  const size_t rootLength = root.components.size();
  oid next[MAX_OID_LEN];
  size_t nextLength = rootLength;
  std::copy(root.components.begin(), root.components.end(), next);
  ReadValue value;
  size_t objects = 0;
  // Bounded: a walk that never ends is a failure.
  for (int request = 0; request < 100000; ++request) {
    netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GETBULK);
    pdu->non_repeaters = 0;
    pdu->max_repetitions = maxRepetitions;
    snmp_add_null_var(pdu, next, nextLength);
    auto* response = static_cast<netsnmp_pdu*>(Response(pdu));
    if (response == nullptr || response->errstat != SNMP_ERR_NOERROR ||
        response->variables == nullptr) {
      if (response != nullptr) snmp_free_pdu(response);
      return 0;
    }
    bool done = false;
    for (const netsnmp_variable_list* variable = response->variables; variable != nullptr;
         variable = variable->next_variable) {
      if (variable->type == SNMP_ENDOFMIBVIEW || variable->name_length <= rootLength ||
          variable->name_length > MAX_OID_LEN ||
          snmp_oid_compare(variable->name, rootLength, root.components.data(), rootLength) != 0) {
        done = true;
        break;
      }
      ReadVariable(variable, value);
      ++objects;
      nextLength = variable->name_length;
      std::copy(variable->name, variable->name + nextLength, next);
    }
    snmp_free_pdu(response);
    if (done) return objects;
  }
  return 0;
}

bool GetOpenClose(const std::string& peer, const std::string& community,
                  const std::vector<Name>& names, std::vector<ReadValue>* values) {
  SyncSession session(peer, community);
  return session.IsOpen() && session.Get(names, values);
}

namespace {

int AnswerArrived(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
  auto* tally = static_cast<AsyncPoller::Tally*>(magic);
  if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE) {
    if (tally->pending > 0) --tally->pending;
    if (pdu != nullptr && pdu->errstat == SNMP_ERR_NOERROR &&
        ReadAnswer(pdu, &tally->values) == tally->expectedBindings) {
      ++tally->answered;
    }
  } else if (operation == NETSNMP_CALLBACK_OP_TIMED_OUT) {
    if (tally->pending > 0) --tally->pending;
  }
  // 1: the request is done with; the library frees the PDU it handed over.
  return 1;
}

}  // namespace

AsyncPoller::AsyncPoller(const std::vector<std::string>& peers, const std::string& community,
                         const std::vector<Name>& names)
    : names_(names), community_(community) {
  tally_.expectedBindings = names.size();
  tally_.values.resize(names.size());
  for (const std::string& peer : peers) {
    netsnmp_session session;
    InitPeerSession(&session, peer, community_);
    session.callback = AnswerArrived;
    session.callback_magic = &tally_;
    netsnmp_session* opened = snmp_open(&session);
    if (opened == nullptr) {
      for (void* open : sessions_) snmp_close(static_cast<netsnmp_session*>(open));
      sessions_.clear();
      return;
    }
    sessions_.push_back(opened);
  }
}

AsyncPoller::~AsyncPoller() {
  for (void* open : sessions_) snmp_close(static_cast<netsnmp_session*>(open));
}

size_t AsyncPoller::Sweep(double waitSeconds) {
  tally_.answered = 0;
  tally_.pending = 0;
  for (void* open : sessions_) {
    netsnmp_pdu* pdu = NullRequest(names_);
    if (snmp_async_send(static_cast<netsnmp_session*>(open), pdu, AnswerArrived, &tally_) == 0) {
      snmp_free_pdu(pdu);
    } else {
      ++tally_.pending;
    }
  }
  LargeSetSelectLoop(WallSeconds() + waitSeconds, [this] { return tally_.pending > 0; });
  return tally_.answered;
}

namespace {

struct Collector {
  std::vector<netsnmp_pdu*> kept;
};

int CollectAnswer(int operation, netsnmp_session*, int, netsnmp_pdu* pdu, void* magic) {
  if (operation == NETSNMP_CALLBACK_OP_RECEIVED_MESSAGE && pdu != nullptr &&
      pdu->errstat == SNMP_ERR_NOERROR) {
    // The library frees the PDU it hands over; an application keeps a copy.
    static_cast<Collector*>(magic)->kept.push_back(snmp_clone_pdu(pdu));
  }
  // 0 keeps the request waiting for further answers; 1 would retire it at the first.
  return 0;
}

}  // namespace

BroadcastResult Broadcast(const std::string& address, const std::vector<Name>& names,
                          double waitSeconds, int receiveBufferBytes) {
  BroadcastResult result;
  Collector collector;
  const std::string peer = "udp:" + address + ":161";
  std::string community = "public";
  netsnmp_session session;
  InitSession(&session, community);
  session.peername = const_cast<char*>(peer.c_str());
  session.flags |= SNMP_FLAGS_UDP_BROADCAST;
  session.retries = 0;
  session.timeout = static_cast<long>((waitSeconds + 5) * 1e6);  // outlives the collection
  session.callback = CollectAnswer;
  session.callback_magic = &collector;

  const double startWall = WallSeconds();
  const double startCpu = ProcessCpuSeconds();
  void* handle = snmp_sess_open(&session);
  if (handle != nullptr) {
    netsnmp_transport* transport = snmp_sess_transport(handle);
    const int on = 1;
    setsockopt(transport->sock, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
    if (setsockopt(transport->sock, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes,
                   sizeof(receiveBufferBytes)) != 0) {
      setsockopt(transport->sock, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes,
                 sizeof(receiveBufferBytes));
    }
    netsnmp_pdu* pdu = GetPdu(names);
    pdu->reqid = 0;  // let the session number it, as it matches answers by it
    if (snmp_sess_async_send(handle, pdu, CollectAnswer, &collector) == 0) {
      snmp_free_pdu(pdu);
    } else {
      result.sent = true;
      SelectLoop(handle, startWall + waitSeconds, [] { return true; });
    }
    snmp_sess_close(handle);
  }
  result.wallSeconds = WallSeconds() - startWall;
  result.cpuSeconds = ProcessCpuSeconds() - startCpu;
  result.answers = collector.kept.size();
  for (netsnmp_pdu* kept : collector.kept) snmp_free_pdu(kept);
  return result;
}

}  // namespace ondrix::bench::netsnmp
