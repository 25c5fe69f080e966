// SPDX-License-Identifier: MIT
// The session: the message fields the codec encodes and decodes, and on top of them the
// buffers, the socket layer and the operations that the exports forward to. The
// exchanges read and write its fields directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bindings/session_fields.h"
#include "bindings/var_bind.h"
#include "codec/ber_encoder.h"
#include "codec/message_buffer.h"
#include "exchange/broadcast_store.h"
#include "exchange/snmp_v3.h"
#include "exchange/socket_layer.h"
#include "ondrix.h"

namespace ondrix {

inline constexpr int32_t kTransportIpx = ONDRIX_TRANSPORT_IPX;
inline constexpr int32_t kDefaultWaitSeconds = ONDRIX_DEFAULT_WAIT_SECONDS;

// Results of the unicast exchange, as the header names them.
inline constexpr int32_t kExchangeOk = ONDRIX_OK;
inline constexpr int32_t kExchangeUnreadableIpxAddress = ONDRIX_UNREADABLE_IPX_ADDRESS;
inline constexpr int32_t kExchangeNoAnswer = ONDRIX_NO_ANSWER;
inline constexpr int32_t kExchangeNotEncoded = ONDRIX_NOT_ENCODED;
inline constexpr int32_t kExchangeNotDecoded = ONDRIX_NOT_DECODED;
inline constexpr int32_t kExchangeOctetsTooLong = ONDRIX_VALUE_TOO_LONG;
inline constexpr int32_t kExchangeTypeMismatch = ONDRIX_TYPE_MISMATCH;

class SnmpSession : public SessionFields {
 public:
  // A session on the given socket layer; Init uses the platform's, tests a double.
  SnmpSession(const char* communityText, int32_t operation, int32_t transport,
              int32_t requestId, SocketLayer& sockets);
  SnmpSession(const SnmpSession&) = delete;
  SnmpSession& operator=(const SnmpSession&) = delete;
  virtual ~SnmpSession();

  void SetAddress(const char* text);
  void SetOperation(int32_t value) { operation = value; }
  // SetVersion: 1, or 0 for a version the session does not speak (it keeps its own).
  int32_t SetVersion(int32_t value);
  // SetBulk: 1, or 0 when either value is negative (both are kept).
  int32_t SetBulk(int32_t nonRepeatersValue, int32_t maxRepetitionsValue);
  int32_t GetValueCount() const { return answerBindingCount; }
  // SNMPv3's user, context and engine ID: ONDRIX_OK or the header's refusal.
  int32_t SetSecurity(const char* user, int32_t level, int32_t authProtocol,
                      const char* authPassphrase, int32_t privProtocol,
                      const char* privPassphrase);
  int32_t SetContext(const char* contextName, const char* contextEngineId);
  int32_t SetEngineId(const char* engineId);
  void SetWaitTime(int32_t seconds, int32_t microseconds);
  int32_t GetError_Sts() const { return errorStatus; }
  int32_t GetError_Idx() const { return errorIndex; }
  int32_t GetErrorIndex() const { return answerErrorIndex; }

  // The binding list.
  int32_t SetOidMess(const OidMess* records, int32_t count);
  void OidMessClear();

  // The unicast exchange.
  int32_t Load();
  int32_t QuickLoad();
  // The Loads of count sessions at once on the calling thread, results[k] what
  // sessions[k]->Load() would give; the number of results that are 0.
  static int32_t LoadMany(SnmpSession* const* sessions, int32_t count, int32_t* results);

  // Broadcasts and their store.
  // collectSeconds: how many whole seconds the answers are collected for.
  int32_t BroadCastLoad(const char* address, int32_t collectSeconds);
  int32_t BroadCastLoadBind(const char* address, const char* localAddress,
                            int32_t collectSeconds);
  int32_t GetBroadCastSize() const;
  int32_t GetBroadCastValue(int32_t index, BroadcastOidMess* records, int32_t max) const;

  int32_t transport = 0;
  std::string agentAddress;
  // Both grow past their inline room for a long message and keep what they grew to.
  MessageBuffer requestBuffer;
  MessageBuffer responseBuffer;
  uint16_t requestLength = 0;
  BroadcastStore broadcastResponses;
  int32_t waitSeconds = kDefaultWaitSeconds;
  int32_t waitMicroseconds = 0;

  // Whether requestBuffer holds a whole request: set by an encoding that succeeded,
  // cleared by one that failed, so QuickLoad never sends what is not a request.
  bool requestHeld = false;
  // What the community request in requestBuffer was encoded from, so that a Load that
  // sends it again but for the request-id writes only that (none while requestBuffer
  // holds an SNMPv3 message).
  EncodedRequest heldEncoding;
  // The bulkAnswerLimit of the request held, which QuickLoad puts back for its answer.
  std::optional<size_t> heldBulkAnswerLimit;
  SocketLayer* sockets;
  // The unicast socket, kept from one exchange to the next while the process has a slot
  // for it; closed with the session.
  KeptSocket unicastSocket;
  // The same for an agent over IPv6, kept beside the one of the session's transport.
  KeptSocket unicastIpv6Socket;
  // An SNMPv3 session's user, engines and context: null until one of its setters is
  // called. Its keys are wiped when it ends, with the session.
  std::unique_ptr<SnmpV3State> v3;
  KeptSocket& KeptSocketFor(AddressFamily family) {
    return family == AddressFamily::kIpv6 ? unicastIpv6Socket : unicastSocket;
  }

 private:
  // Steps of the unicast exchange.
  void BeginRequest();
  // Whether the request goes out as an SNMPv2c GetBulk.
  bool SendsGetBulk() const;
  bool PrepareLoad();
  int32_t LoadOutcome(int32_t exchanged) const;
  int32_t DecodeAnswer(const uint8_t* bytes, int32_t length);
  static bool IsAnswer(const PeerAddress& sender, const PeerAddress& destination,
                       const uint8_t* bytes, size_t count, int32_t expectedRequestId);
  bool EncodeHeldRequest();
  bool IsV3() const { return sessionVersion == ONDRIX_SNMP_V3; }
  SnmpV3State& V3();
  struct BatchEntry;
  static void CollectBatch(SocketLayer& layer, BatchEntry* batch, size_t size);
  int32_t Exchange(int32_t sentRequestId);
  int32_t ExchangeV3();
  int32_t DecodeV3Answer(ByteView pdu, int32_t expectedRequestId);
  // The socket of one exchange and the agent's address.
  struct ExchangeSocket {
    OwnedSocket own;  // the exchange's own socket, when it does not use the kept one
    SocketHandle socket = kInvalidSocket;
    PeerAddress destination;
    bool kept = false;       // the session's kept socket, not one of the exchange's own
    bool connected = false;  // tied to the agent, which the sends then do not name
  };
  int32_t OpenAgentSocket(ExchangeSocket* outLink);
  void SendRequest(const ExchangeSocket& link, bool* outFailed);
  int32_t ReceiveResponse(SocketHandle socket, const PeerAddress& destination,
                          int32_t expectedRequestId, bool* outFailed);
  // The next datagram from the agent before deadline (the socket layer's steady clock),
  // in responseBuffer: its length, or kExchangeNoAnswer.
  int32_t NextFromAgent(SocketHandle socket, const PeerAddress& destination, int64_t deadline,
                        bool* outFailed);
  int32_t TestBindings(bool testTypes) const;
  WaitLimit UnicastWaitLimit() const;
  // The agent's IPv4 address as ParseAgentAddress reads agentAddress: read again only
  // after SetAddress, since a host polls one agent many times.
  const PeerAddress& AgentIpv4Address();
  PeerAddress readAgentAddress_;
  bool agentAddressRead_ = false;
  // Set while a LoadMany holds the session, so that a session named twice in one batch
  // is told without a look-up.
  bool inBatch_ = false;

  // Steps of the broadcasts.
  void EnterBroadcast();
  bool PrepareBroadcastSocket(SocketHandle socket);
  int32_t BroadCastIp(const char* address, const char* localAddress, int32_t collectSeconds);
  int32_t BroadCastIpx(const char* address, int32_t collectSeconds);
  int32_t SendBroadcast(OwnedSocket socket, const PeerAddress& destination, bool pause,
                        int32_t collectSeconds);
  // discoveryMsgId: the msgID of an SNMPv3 session's discovery, whose Reports are
  // collected instead of answers.
  void CollectAnswers(SocketHandle socket, int64_t startSeconds, int32_t collectSeconds,
                      bool pause, std::optional<int32_t> discoveryMsgId);
  void RecordAnswer(const PeerAddress& sender);
  void RecordEngineId(const PeerAddress& sender, ByteView engineId);
  bool WaitIsOver(int64_t startSeconds, int32_t collectSeconds);
  int64_t SteadySeconds();
};

}  // namespace ondrix
