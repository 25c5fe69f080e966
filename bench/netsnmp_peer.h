// SPDX-License-Identifier: MIT
// net-snmp's libsnmp as the peer the benchmarks measure against, behind a small
// interface so that its headers and macros stay in one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ondrix.h"

namespace ondrix::bench::netsnmp {

// Reads no configuration files and loads no MIBs; once per process.
void Initialize();

// An object identifier as net-snmp holds it, parsed from dotted text once.
struct Name {
  std::vector<unsigned long> components;
};
Name ParseName(const std::string& dottedText);
// The names of the records.
std::vector<Name> NamesOf(const std::vector<OidMess>& records);

// What a host reads of each binding of an answer: its name, type and value, copied out of
// the response PDU before it is freed. The last answer read is kept for checks.
struct ReadValue {
  unsigned long name[128];
  size_t nameCount = 0;
  int type = 0;
  long integer = 0;
  uint8_t bytes[256];
  size_t byteCount = 0;
};

// A GetRequest PDU with NULL values for the names, request-id 1, community "public",
// ready to be built again and again.
class ReadyRequest {
 public:
  explicit ReadyRequest(const std::vector<Name>& names);
  ~ReadyRequest();
  ReadyRequest(const ReadyRequest&) = delete;
  ReadyRequest& operator=(const ReadyRequest&) = delete;

  // snmp_build into a buffer kept between calls; the message's bytes, or an empty view.
  bool Build(const uint8_t** outBytes, size_t* outCount);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The whole host path of one request: create the PDU, add the names, build, free.
// Returns the message length, 0 on failure. outBytes (when not null) receives a copy.
size_t CreateAddBuildFree(const std::vector<Name>& names, std::vector<uint8_t>* outBytes);

// snmp_parse of a received message into a fresh PDU, then its release. False when
// net-snmp refuses it.
bool ParseAndFree(const uint8_t* bytes, size_t count);
// The same, with every binding copied out into values before the release, as a host reads
// an answer; false also when the answer holds another number of bindings.
bool ParseReadAndFree(const uint8_t* bytes, size_t count, std::vector<ReadValue>* values);

// A parsed response kept, as an application holding answers would; released by
// FreeParsed. Null when refused.
void* ParseAndKeep(const uint8_t* bytes, size_t count);
void FreeParsed(void* pdu);

// A GetRequest PDU holding count NULL bindings, built from the names in turn; released
// by FreeParsed.
void* RequestHolding(const std::vector<Name>& names, size_t count);

// How a synchronous session is opened: net-snmp's traditional API (snmp_open,
// snmp_synch_response; one thread), or its single-session API (snmp_sess_open,
// snmp_sess_synch_response), which threads may use side by side.
enum class Api { kTraditional, kSingleSession };

// The version a synchronous session speaks.
enum class Version { kV1, kV2c };

// An SNMPv3 user at authPriv with HMAC-SHA-256 (RFC 7860) and AES-128 (RFC 3826), given
// by its passphrases, as the SNMPv3 benchmarks give it to both sides.
struct V3User {
  std::string name;
  std::string authPassphrase;
  std::string privPassphrase;
};

// A synchronous session to one agent (no retries, a 2 s wait), open for its whole life.
class SyncSession {
 public:
  SyncSession(const std::string& peer, const std::string& community,
              Api api = Api::kTraditional, Version version = Version::kV1);
  // An SNMPv3 session of the user (traditional API), opened as a net-snmp application
  // opens one: both passphrases made keys with generate_Ku, then snmp_open, which
  // discovers the agent's engine ID (and localizes the keys) before it returns.
  SyncSession(const std::string& peer, const V3User& user);
  ~SyncSession();
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  bool IsOpen() const { return handle_ != nullptr; }
  // One GET: a PDU created with the names added as NULL bindings, the synchronous
  // exchange, every value of the answer read back into values (one per binding), the
  // answer freed. True when the agent answered with error-status 0 and as many bindings.
  bool Get(const std::vector<Name>& names, std::vector<ReadValue>* values);
  // The same with the request cloned (snmp_clone_pdu) from one made by KeepRequest.
  void KeepRequest(const std::vector<Name>& names);
  bool GetCloned(std::vector<ReadValue>* values);
  // An SNMPv2c session's GetBulk walk of the subtree under root, maxRepetitions a
  // request, every object's value read back as a host reads it, until a binding leaves the
  // subtree or the view ends. The number of objects found; 0 on any failure.
  size_t BulkWalk(const Name& root, long maxRepetitions);

 private:
  bool Exchange(void* request, std::vector<ReadValue>* values);
  // The synchronous exchange of the session's API; the response, or null.
  void* Response(void* request);
  void* handle_ = nullptr;
  void* kept_ = nullptr;
  Api api_;
};

// net-snmp's password to key (generate_Ku) for HMAC-SHA-256: the 1 MiB expansion of RFC
// 3414 A.2. False when it fails.
bool PasswordToKeySha256(const std::string& passphrase, std::vector<uint8_t>* outKey);

// One GET on a session opened and closed around it.
bool GetOpenClose(const std::string& peer, const std::string& community,
                  const std::vector<Name>& names, std::vector<ReadValue>* values);

// net-snmp's asynchronous API on one thread: a session per agent (traditional API), one
// request sent to every agent with snmp_async_send, and the select loop on net-snmp's large
// descriptor sets (snmp_select_info2, netsnmp_large_fd_set_select, snmp_read2,
// snmp_timeout), which serves descriptors past FD_SETSIZE, until every agent has answered.
class AsyncPoller {
 public:
  AsyncPoller(const std::vector<std::string>& peers, const std::string& community,
              const std::vector<Name>& names);
  ~AsyncPoller();
  AsyncPoller(const AsyncPoller&) = delete;
  AsyncPoller& operator=(const AsyncPoller&) = delete;

  bool IsOpen() const { return !sessions_.empty(); }
  // One request to every agent; serves answers until all have come or waitSeconds have
  // passed. Returns the number of answers with error-status 0 and every value read.
  size_t Sweep(double waitSeconds);

  // The answer callback's state, shared with it through net-snmp's magic pointer.
  struct Tally {
    size_t answered = 0;
    size_t pending = 0;
    size_t expectedBindings = 0;
    std::vector<ReadValue> values;
  };

 private:
  std::vector<void*> sessions_;
  std::vector<Name> names_;
  std::string community_;
  Tally tally_;
};

// One GetRequest sent to a broadcast address with net-snmp's broadcast flag, collecting
// answers for waitSeconds; every answer with error-status 0 is kept as a cloned PDU.
struct BroadcastResult {
  bool sent = false;
  size_t answers = 0;
  double wallSeconds = 0;
  double cpuSeconds = 0;
};
BroadcastResult Broadcast(const std::string& address, const std::vector<Name>& names,
                          double waitSeconds, int receiveBufferBytes);

}  // namespace ondrix::bench::netsnmp
