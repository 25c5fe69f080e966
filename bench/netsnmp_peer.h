// net-snmp's libsnmp as the peer the benchmarks measure against, behind a small
// interface so that its headers and macros stay in one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ondrix::bench::netsnmp {

// Reads no configuration files and loads no MIBs; once per process.
void Initialize();

// An object identifier as net-snmp holds it, parsed from dotted text once.
struct Name {
  std::vector<unsigned long> components;
};
Name ParseName(const std::string& dottedText);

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

// A parsed response kept, as an application holding answers would; released by
// FreeParsed. Null when refused.
void* ParseAndKeep(const uint8_t* bytes, size_t count);
void FreeParsed(void* pdu);

// A GetRequest PDU holding count NULL bindings, built from the names in turn; released
// by FreeParsed.
void* RequestHolding(const std::vector<Name>& names, size_t count);

// A synchronous session to one agent, open for its whole life.
class SyncSession {
 public:
  SyncSession(const std::string& peer, const std::string& community);
  ~SyncSession();
  SyncSession(const SyncSession&) = delete;
  SyncSession& operator=(const SyncSession&) = delete;

  bool IsOpen() const { return handle_ != nullptr; }
  // One GET of the name; true when the agent answered with error-status 0.
  bool Get(const Name& name);

 private:
  void* handle_ = nullptr;
};

// One GET on a session opened and closed around it.
bool GetOpenClose(const std::string& peer, const std::string& community, const Name& name);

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
