// SPDX-License-Identifier: MIT
// A manager's side of USM's discovery and timeliness (RFC 3414 2.3, 3.2, 4): what a
// session knows of each agent's engine, and one request's messages from discovery to the
// answer. A V3Request writes each message the request needs and reads each datagram that
// comes back, saying what the exchange does next; it needs no socket, so every step is
// tested on bytes alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/usm_message.h"
#include "codec/usm_result.h"
#include "codec/usm_user.h"

namespace ondrix {

// RFC 3411 5: an SnmpEngineID a discovery may take holds 5 to 32 bytes.
inline constexpr size_t kMinEngineIdBytes = 5;
inline constexpr bool ValidEngineIdSize(size_t bytes) {
  return bytes >= kMinEngineIdBytes && bytes <= kMaxEngineIdBytes;
}

// One authoritative engine as a manager knows it: its ID, once discovered or told, and
// its clock. Boots and time that came with an unauthenticated discovery Report are only
// what the next request carries: the clock is not known until an authenticated message
// gives it.
struct UsmEngine {
  uint8_t id[kMaxEngineIdBytes] = {};
  size_t idBytes = 0;
  // Told by the host: never replaced by a discovery.
  bool told = false;
  EngineClock clock;

  bool Known() const { return idBytes != 0; }
  ByteView Id() const { return ByteView{id, idBytes}; }
  // Takes an ID of kMinEngineIdBytes to kMaxEngineIdBytes, forgetting the clock of the
  // engine before; false, and nothing changed, for another length.
  bool SetId(ByteView engineId);
  void Forget();
};

// The engines of a session's agents, by the agent's address text, so that discovery costs
// one round trip per agent and session. Bounded: past kMaxEngines the least recently
// used is forgotten, and discovered again when its agent comes back.
class UsmEngineTable {
 public:
  static constexpr size_t kMaxEngines = 16;

  // The agent's engine, a new unknown one the first time.
  UsmEngine& For(std::string_view agent);
  size_t Size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string agent;
    uint64_t lastUse = 0;
    UsmEngine engine;
  };
  std::vector<Entry> entries_;
  uint64_t useClock_ = 0;
};

// The discovery message of RFC 3414 4: noAuthNoPriv and reportable, no engine ID and no
// user, and an empty GetRequest with requestId. kNoRoom past capacity.
UsmResult WriteDiscoveryMessage(int32_t msgId, int32_t requestId, int32_t maxSize,
                                uint8_t* buffer, size_t capacity, size_t* outLength);

// The name a broadcast's discovery stores each agent's engine ID under: snmpEngineID.0
// (RFC 3411 5).
inline constexpr char kSnmpEngineIdName[] = "1.3.6.1.6.3.10.2.1.1.0";

// Whether bytes are an agent's answer to the discovery message of msgId: an SNMPv3
// message of that msgID, unauthenticated and in clear as the discovery was, whose scoped
// PDU is a Report of usmStatsUnknownEngineIDs, from an engine whose ID takes
// kMinEngineIdBytes to kMaxEngineIdBytes. *outEngineId views the ID in bytes.
bool ReadDiscoveryReport(const uint8_t* bytes, size_t count, int32_t msgId,
                         ByteView* outEngineId);

// What the exchange does with a datagram read by V3Request::Read.
enum class V3Step : uint8_t {
  // Not this request's answer, or one that does not verify or is outside the time
  // window: dropped, and the wait goes on.
  kStray,
  // Discovery, or the one resynchronisation, gave the request what it lacked: write it
  // again (V3Request::Write) and send it.
  kSendAgain,
  // The agent's answer: the scoped PDU, verified and opened, holds its Response PDU.
  kAnswer,
  // A Report, or an answer that verified and cannot be read: the result says which.
  kFailed,
};

// The request's context (RFC 3412 6.8). An empty context engine ID stands for the agent's
// own engine, whose ID the request then carries, as net-snmp's tools send it.
struct V3Context {
  ByteView contextEngineId;
  ByteView contextName;
};

// One request of an SNMPv3 session, from its first message to its answer.
class V3Request {
 public:
  // How many messages a request sends at most: a discovery, the request, the request
  // again after one resynchronisation, and after an engine changed its ID the request and
  // its resynchronisation once more.
  static constexpr int kMaxMessages = 5;

  // pdu is the whole request PDU, encoded by the caller, identifier and length too; the
  // user, the engine and the bytes must outlive the request.
  V3Request(UsmUser& user, UsmEngine& engine, V3Context context, ByteView pdu,
            int32_t maxSize);

  // Writes the next message into buffer: a discovery (noAuthNoPriv, no user, an empty
  // GetRequest with requestId) while the engine is unknown, else the request at the user's
  // level with the engine's clock at nowSeconds. msgId must differ for every message.
  // kNoRoom past capacity; kUnknownEngineId once kMaxMessages were written; the codec's
  // refusals otherwise.
  UsmResult Write(int32_t msgId, int32_t requestId, int64_t nowSeconds, uint8_t* buffer,
                  size_t capacity, size_t* outLength);

  // Reads a datagram from the agent. For kAnswer, *outScoped holds views into bytes or
  // into plaintext (capacity bytes, for an encrypted answer); for kFailed, *outResult the
  // reason. Nothing read changes the engine unless it verified, but for the engine ID and
  // the clock a discovery's Report gives.
  V3Step Read(const uint8_t* bytes, size_t count, int64_t nowSeconds, uint8_t* plaintext,
              size_t plaintextCapacity, ScopedPdu* outScoped, UsmResult* outResult);

  bool Discovering() const { return discovering_; }

 private:
  V3Step ReadReport(const V3Message& message, const ScopedPdu& scoped, bool authenticated,
                    int64_t nowSeconds, UsmResult* outResult);
  V3Step ReadResponse(const V3Message& message, const ScopedPdu& scoped, int64_t nowSeconds,
                      ScopedPdu* outScoped);
  ByteView ContextEngineId() const;

  UsmUser& user_;
  UsmEngine& engine_;
  V3Context context_;
  ByteView pdu_;
  int32_t maxSize_;
  // The last message written: its msgID and flags.
  int32_t sentMsgId_ = -1;
  uint8_t sentFlags_ = 0;
  bool discovering_ = false;
  bool resynchronised_ = false;
  bool rediscovered_ = false;
  int messagesWritten_ = 0;
};

}  // namespace ondrix
