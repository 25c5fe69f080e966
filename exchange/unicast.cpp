// SPDX-License-Identifier: MIT
// The unicast exchange: one request to the session's agent over UDP/IPv4 or UDP/IPv6
// (port 161, or the one its address names) or IPX socket 0x900F, and the one answer from
// that agent that carries the request's id.
#include <cstring>
#include <utility>

#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/ber_tags.h"
#include "exchange/snmp_session.h"

namespace ondrix {
namespace {

constexpr int32_t kOperationGet = ONDRIX_GET;
constexpr int32_t kOperationGetNext = ONDRIX_GET_NEXT;
constexpr int32_t kOperationSet = ONDRIX_SET;

bool SameAgent(const PeerAddress& sender, const PeerAddress& destination) {
  if (sender.family != destination.family) return false;
  if (sender.family == AddressFamily::kIpv4) {
    return std::memcmp(sender.ipv4, destination.ipv4, 4) == 0 &&
           sender.port == destination.port;
  }
  if (sender.family == AddressFamily::kIpv6) {
    // A link-local address names a host only together with its link.
    return std::memcmp(sender.ipv6, destination.ipv6, 16) == 0 &&
           sender.port == destination.port &&
           (!destination.IsLinkLocalIpv6() || sender.ipv6Zone == destination.ipv6Zone);
  }
  // Network number 0 names the local network, whatever number the sender reports.
  const bool localNetwork = std::memcmp(destination.ipxNetwork, kZeroIpx, 4) == 0;
  return std::memcmp(sender.ipxNode, destination.ipxNode, 6) == 0 &&
         sender.ipxSocket == destination.ipxSocket &&
         (localNetwork || std::memcmp(sender.ipxNetwork, destination.ipxNetwork, 4) == 0);
}

}  // namespace

WaitLimit SnmpSession::UnicastWaitLimit() const {
  // Microseconds of a second or more carry into the seconds; a negative total waits 0.
  const int64_t total = static_cast<int64_t>(waitSeconds) * 1000000 + waitMicroseconds;
  return WaitLimit::FromMicroseconds(total);
}

namespace {

// A drain takes at least this many datagrams, more than a socket's queue holds at the usual
// receive buffer, and goes on past them for at most one wait: a peer that sends faster than
// they are taken is a flood, whose rest the wait for the answer passes over as strays.
constexpr int kLeastDrained = 1024;

}  // namespace

// What a drain of the kept socket found.
struct SnmpSession::Drained {
  int32_t answerLength = -1;  // a QuickLoad's answer found queued, in responseBuffer
  bool failed = false;        // the socket failed
  bool tookAWait = false;     // a flood held the drain for a whole wait
};

// Load tests the types for every operation but the two reads, QuickLoad for a SetRequest
// alone. Each is its export's published result: QuickLoad with operation 2 or 4 takes the
// agent's types as they come, where Load gives -11, and hosts may rely on either, so the
// two conditions stay apart.
int32_t SnmpSession::Load() {
  BeginRequest();
  requestId = static_cast<int32_t>(static_cast<uint32_t>(requestId) + 1u);
  if (!EncodeHeldRequest()) return kExchangeNotEncoded;
  const int32_t result = Exchange(requestId, false);
  if (result != kExchangeOk) return result;
  if (errorStatus != 0) return errorStatus;
  // An SNMPv2c GetBulk is a read like the other two.
  return TestBindings(operation != kOperationGet && operation != kOperationGetNext &&
                      !SendsGetBulk());
}

int32_t SnmpSession::QuickLoad() {
  if (!requestHeld) return kExchangeNotEncoded;
  int32_t sentRequestId = 0;
  if (!BerDecoder::ReadRequestId(requestBuffer.Data(), requestLength, &sentRequestId)) {
    return kExchangeNotEncoded;
  }
  // The answer is to the request held, whatever a broadcast since began.
  bulkAnswerLimit = heldBulkAnswerLimit;
  const int32_t result = Exchange(sentRequestId, true);
  if (result != kExchangeOk) return result;
  return TestBindings(operation == kOperationSet);
}

// Encodes the request into requestBuffer, where QuickLoad finds it again.
bool SnmpSession::EncodeHeldRequest() {
  BerEncoder encoder;
  uint16_t byteCount = 0;
  if (encoder.EncodeRequest(*this, requestBuffer, &byteCount) != kCodecOk) {
    requestHeld = false;
    return false;
  }
  requestLength = byteCount;
  requestHeld = true;
  heldBulkAnswerLimit = bulkAnswerLimit;
  return true;
}

// Opens (or takes the kept socket), sends requestBuffer's request (again, when resend),
// receives the agent's answer to it and decodes it: the steps Load and QuickLoad share.
int32_t SnmpSession::Exchange(int32_t sentRequestId, bool resend) {
  OwnedSocket ownSocket;
  SocketHandle socket = kInvalidSocket;
  PeerAddress destination;
  bool keptBefore = false;
  int32_t opened = OpenAgentSocket(&ownSocket, &socket, &destination, &keptBefore);
  if (opened != kExchangeOk) return opened;
  bool kept = !ownSocket.IsOpen();
  int32_t received = kExchangeNoAnswer;
  bool flooded = false;
  // Only a socket kept from an earlier exchange can hold datagrams already.
  if (keptBefore) {
    const Drained drained = DrainQueued(socket, destination, resend, sentRequestId);
    received = drained.answerLength;
    flooded = drained.tookAWait;
    if (drained.failed) {
      // A socket that fails before the request goes out is replaced, once.
      KeptSocketFor(destination.family).Close();
      opened = OpenAgentSocket(&ownSocket, &socket, &destination, &keptBefore);
      if (opened != kExchangeOk) return opened;
      kept = !ownSocket.IsOpen();
    }
  }
  bool failed = false;
  // A socket of the exchange's own is blocking and waits for room first; a kept one,
  // non-blocking, waits only when it has none, and not after a drain that took a wait.
  SendRequest(socket, !kept, !flooded, destination, &failed);
  if (received < 0) received = ReceiveResponse(socket, destination, sentRequestId, &failed);
  if (kept && failed) KeptSocketFor(destination.family).Close();
  if (received < 0) return kExchangeNoAnswer;
  BerDecoder decoder;
  if (decoder.DecodeResponse(*this, responseBuffer.Data(), received) != kCodecOk) {
    return kExchangeNotDecoded;
  }
  return kExchangeOk;
}

// The socket of the exchange and the agent's address. The socket is the one the session
// keeps (outKeptBefore), or a new one, which the session keeps when the process has a
// slot free and which ownSocket holds for this exchange alone otherwise.
int32_t SnmpSession::OpenAgentSocket(OwnedSocket* ownSocket, SocketHandle* outSocket,
                                     PeerAddress* outDestination, bool* outKeptBefore) {
  const bool ipx = transport == kTransportIpx;
  const bool ipv6 = !ipx && IsIpv6AddressText(agentAddress.c_str());
  PeerAddress ipv6Destination;
  // An IPv6 text that does not read names no agent: nothing is opened, nothing sent.
  if (ipv6 && !ParseIpv6AgentAddress(*sockets, agentAddress.c_str(), &ipv6Destination)) {
    return kExchangeNoAnswer;
  }
  const AddressFamily family =
      ipx ? AddressFamily::kIpx : (ipv6 ? AddressFamily::kIpv6 : AddressFamily::kIpv4);
  KeptSocket& keptSocket = KeptSocketFor(family);
  SocketHandle socket = keptSocket.For(*sockets, family);
  *outKeptBefore = socket != kInvalidSocket;
  if (socket == kInvalidSocket) {
    OwnedSocket fresh(*sockets, sockets->Open(family));
    if (!fresh.IsOpen()) return kExchangeNoAnswer;
    if (ipx && !sockets->Bind(fresh.Get(), PeerAddress::Ipx(kZeroIpx, kZeroIpx, 0))) {
      return kExchangeNoAnswer;
    }
    socket = fresh.Get();
    if (!keptSocket.Keep(*sockets, fresh, family)) *ownSocket = std::move(fresh);
  }
  if (ipx) {
    uint8_t network[4] = {};
    uint8_t node[6] = {};
    if (!ParseIpxAddress(agentAddress.c_str(), network, node)) {
      return kExchangeUnreadableIpxAddress;
    }
    *outDestination = PeerAddress::Ipx(network, node, kIpxSnmpSocket);
  } else if (ipv6) {
    *outDestination = ipv6Destination;
  } else {
    *outDestination = ParseAgentAddress(*sockets, agentAddress.c_str());
  }
  *outSocket = socket;
  return kExchangeOk;
}

// Takes every datagram already queued on the kept socket before the request goes out, so
// that stale answers never pile up and nothing that came before a request is taken for its
// answer. One exception: QuickLoad sends again the very request that a datagram from the
// agent carrying its request-id answers (a late answer to an earlier try). That datagram is
// the answer the exchange would take had it come during the wait, and it is taken: the
// drain stops at it and leaves it in responseBuffer, and the exchange decodes it once the
// request is sent, without waiting.
SnmpSession::Drained SnmpSession::DrainQueued(SocketHandle socket,
                                              const PeerAddress& destination, bool resend,
                                              int32_t sentRequestId) {
  Drained drained;
  int64_t deadline = 0;
  for (int taken = 0;; ++taken) {
    if (taken == kLeastDrained) {
      deadline = sockets->SteadyMicroseconds() + UnicastWaitLimit().TotalMicroseconds();
    } else if (taken > kLeastDrained && sockets->SteadyMicroseconds() >= deadline) {
      drained.tookAWait = true;
      return drained;
    }
    PeerAddress sender;
    const ReceiveResult received = sockets->ReceiveFrom(socket, responseBuffer, &sender);
    if (received.status == ReceiveStatus::kNothingWaiting) return drained;
    if (received.status == ReceiveStatus::kFailed) {
      drained.failed = true;
      return drained;
    }
    int32_t answeredRequestId = 0;
    if (resend && received.status == ReceiveStatus::kReceived &&
        SameAgent(sender, destination) &&
        BerDecoder::ReadRequestId(responseBuffer.Data(), received.byteCount,
                                  &answeredRequestId) &&
        answeredRequestId == sentRequestId) {
      drained.answerLength = static_cast<int32_t>(received.byteCount);
      return drained;
    }
  }
}

// Sends requestBuffer's request, after waiting for room (waitForRoom), or at once and
// waiting only when the socket has no room (mayWaitForRoom). A request that does not go
// out shows only as a missing answer; outFailed is set when the send failed.
void SnmpSession::SendRequest(SocketHandle socket, bool waitForRoom, bool mayWaitForRoom,
                              const PeerAddress& destination, bool* outFailed) {
  const uint8_t* bytes = requestBuffer.Data();
  int32_t sent = kSendWouldBlock;
  if (!waitForRoom) {
    sent = sockets->SendTo(socket, bytes, requestLength, destination);
    if (sent == kSendWouldBlock && !mayWaitForRoom) return;
  }
  if (sent == kSendWouldBlock) {
    // A failed wait still sends; only a wait that ran out does not.
    if (sockets->WaitWritable(socket, UnicastWaitLimit()) == WaitResult::kTimedOut) return;
    sent = sockets->SendTo(socket, bytes, requestLength, destination);
  }
  if (sent == kSendFailed) *outFailed = true;
}

// The length of the answer received into responseBuffer, or kExchangeNoAnswer; outFailed
// is set when the wait or the receive failed rather than found nothing.
int32_t SnmpSession::ReceiveResponse(SocketHandle socket, const PeerAddress& destination,
                                     int32_t expectedRequestId, bool* outFailed) {
  MessageBuffer& buffer = responseBuffer;
  const int64_t deadline = sockets->SteadyMicroseconds() + UnicastWaitLimit().TotalMicroseconds();
  for (;;) {
    const int64_t remaining = deadline - sockets->SteadyMicroseconds();
    const WaitResult waited = sockets->WaitReadable(socket, WaitLimit::FromMicroseconds(remaining));
    if (waited != WaitResult::kReady) {
      if (waited == WaitResult::kFailed) *outFailed = true;
      return kExchangeNoAnswer;
    }
    PeerAddress sender;
    const ReceiveResult received = sockets->ReceiveFrom(socket, buffer, &sender);
    if (received.status == ReceiveStatus::kNothingWaiting ||
        received.status == ReceiveStatus::kDiscarded) {
      // Readable, yet nothing to take (a datagram the system dropped after the wait,
      // for one), or a datagram past the largest one there can be, which no agent
      // sends: the wait goes on, as a blocking receive would.
      if (sockets->SteadyMicroseconds() >= deadline) return kExchangeNoAnswer;
      continue;
    }
    if (received.status != ReceiveStatus::kReceived) {
      *outFailed = true;
      return kExchangeNoAnswer;
    }
    // Datagrams from anyone but the agent, and the agent's answers to other requests
    // (a late answer to an earlier request among them), are dropped; the wait goes on.
    int32_t answeredRequestId = 0;
    const bool stray =
        !SameAgent(sender, destination) ||
        (BerDecoder::ReadRequestId(buffer.Data(), received.byteCount, &answeredRequestId) &&
         answeredRequestId != expectedRequestId);
    if (!stray) return static_cast<int32_t>(received.byteCount);
    if (sockets->SteadyMicroseconds() >= deadline) return kExchangeNoAnswer;
  }
}

// Every binding the readers read, those a GetBulk answer carried past the list included
// (which were sent no type, and are never type-tested: a GetBulk is not).
int32_t SnmpSession::TestBindings(bool testTypes) const {
  for (size_t i = 0; i < bindings.ReadableCount(); ++i) {
    const VarBind* binding = bindings.Readable(i);
    // An SNMPv2c exception value is what the agent has there, not a value of a type.
    if (testTypes && binding->requestType != binding->responseType &&
        binding->responseForm != ValueForm::kException) {
      return kExchangeTypeMismatch;
    }
    // Longer than a binding sent as OCTET STRING takes, or than a record can show.
    if (binding->ExceedsRequestCapacity() || !binding->ValueFitsRecord()) {
      return kExchangeOctetsTooLong;
    }
  }
  return kExchangeOk;
}

}  // namespace ondrix
