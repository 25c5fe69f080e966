// SPDX-License-Identifier: MIT
// The unicast exchange: one request to the session's agent over UDP/IPv4 or UDP/IPv6
// (port 161, or the one its address names) or IPX socket 0x900F, and the one answer from
// that agent that carries the request's id.
#include <cstring>
#include <utility>

#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/ber_tags.h"
#include "codec/usm_message.h"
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

// Whether a datagram from the agent answers the request of expectedRequestId: the agent's
// answers to other requests (a late answer to an earlier request among them) are strays,
// dropped while the wait goes on; one whose request-id does not read is taken, as a
// malformed answer.
bool CarriesRequestId(const uint8_t* bytes, size_t count, int32_t expectedRequestId) {
  int32_t answeredRequestId = 0;
  return !BerDecoder::ReadRequestId(bytes, count, &answeredRequestId) ||
         answeredRequestId == expectedRequestId;
}

}  // namespace

// Datagrams from anyone but the agent are strays too.
bool SnmpSession::IsAnswer(const PeerAddress& sender, const PeerAddress& destination,
                           const uint8_t* bytes, size_t count, int32_t expectedRequestId) {
  return SameAgent(sender, destination) && CarriesRequestId(bytes, count, expectedRequestId);
}

WaitLimit SnmpSession::UnicastWaitLimit() const {
  // Microseconds of a second or more carry into the seconds; a negative total waits 0.
  const int64_t total = static_cast<int64_t>(waitSeconds) * 1000000 + waitMicroseconds;
  return WaitLimit::FromMicroseconds(total);
}

// Load tests the types for every operation but the two reads, QuickLoad for a SetRequest
// alone. Each is its export's published result: QuickLoad with operation 2 or 4 takes the
// agent's types as they come, where Load gives -11, and hosts may rely on either, so the
// two conditions stay apart.
int32_t SnmpSession::Load() {
  if (!PrepareLoad()) return kExchangeNotEncoded;
  return LoadOutcome(IsV3() ? ExchangeV3() : Exchange(requestId));
}

// A Load's request: the whole list, the next request-id, encoded where QuickLoad finds it.
bool SnmpSession::PrepareLoad() {
  BeginRequest();
  requestId = static_cast<int32_t>(static_cast<uint32_t>(requestId) + 1u);
  return EncodeHeldRequest();
}

// What Load gives once its exchange ended as exchanged.
int32_t SnmpSession::LoadOutcome(int32_t exchanged) const {
  if (exchanged != kExchangeOk) return exchanged;
  if (errorStatus != 0) return errorStatus;
  // An SNMPv2c GetBulk is a read like the other two.
  return TestBindings(operation != kOperationGet && operation != kOperationGetNext &&
                      !SendsGetBulk());
}

// Decodes the answer of length bytes into the session's fields, from wherever it was
// received: the decoder copies out all it keeps.
int32_t SnmpSession::DecodeAnswer(const uint8_t* bytes, int32_t length) {
  BerDecoder decoder;
  if (decoder.DecodeResponse(*this, bytes, length) != kCodecOk) {
    return kExchangeNotDecoded;
  }
  return kExchangeOk;
}

int32_t SnmpSession::QuickLoad() {
  if (!requestHeld) return kExchangeNotEncoded;
  // The answer is to the request held, whatever a broadcast since began.
  bulkAnswerLimit = heldBulkAnswerLimit;
  // SNMPv3 sends the held PDU again in a message of its own (its msgID, the engine's
  // time now); the other versions the very datagram.
  int32_t result = kExchangeNotEncoded;
  int32_t sentRequestId = 0;
  if (IsV3()) {
    result = ExchangeV3();
  } else if (BerDecoder::ReadRequestId(requestBuffer.Data(), requestLength, &sentRequestId)) {
    result = Exchange(sentRequestId);
  }
  if (result != kExchangeOk) return result;
  return TestBindings(operation == kOperationSet);
}

// Encodes the request into requestBuffer, where QuickLoad finds it again; for SNMPv3 the
// community message whose PDU each of the request's messages carries, which QuickLoad
// finds in the session's SNMPv3 state.
bool SnmpSession::EncodeHeldRequest() {
  BerEncoder encoder;
  uint16_t byteCount = 0;
  const bool v3Request = IsV3() && v3 != nullptr;
  MessageBuffer& target = v3Request ? v3->encodedRequest : requestBuffer;
  ByteView pdu;
  bool encoded = false;
  if (v3Request) {
    encoded = encoder.EncodeRequest(*this, target, &byteCount) == kCodecOk &&
              CommunityMessagePdu(target.Data(), byteCount, &pdu);
  } else if (!IsV3()) {
    encoded = encoder.EncodeRequest(*this, target, &heldEncoding, &byteCount) == kCodecOk;
  }
  // An SNMPv3 session's messages are written into requestBuffer over the one held.
  if (IsV3()) heldEncoding.held = false;
  if (!encoded) {
    requestHeld = false;
    return false;
  }
  if (v3Request) {
    v3->heldPduOffset = static_cast<size_t>(pdu.data - target.Data());
    v3->heldPduLength = pdu.size;
    byteCount = 0;  // requestBuffer holds the request's latest message, or none
  }
  requestLength = byteCount;
  requestHeld = true;
  heldBulkAnswerLimit = bulkAnswerLimit;
  return true;
}

// Opens (or takes the kept socket), sends requestBuffer's request, receives the agent's
// answer to it and decodes it: the steps Load and QuickLoad share. Nothing is taken from
// the socket before the request goes out: whatever came before it (a late answer, a
// stray) is read during the wait and dropped there by the sender and request-id checks,
// but for the agent's answer to the very request a QuickLoad sends again, which is its
// answer wherever it came from in time.
int32_t SnmpSession::Exchange(int32_t sentRequestId) {
  ExchangeSocket link;
  const int32_t opened = OpenAgentSocket(&link);
  if (opened != kExchangeOk) return opened;
  bool failed = false;
  SendRequest(link, &failed);
  const int32_t received =
      ReceiveResponse(link.socket, link.destination, sentRequestId, &failed);
  if (link.kept && failed) KeptSocketFor(link.destination.family).Close();
  if (received < 0) return kExchangeNoAnswer;
  return DecodeAnswer(responseBuffer.Data(), received);
}

// The socket of the exchange and the agent's address. The socket is the one the session
// keeps, or a new one, which the session keeps when the process has a slot free and which
// outLink->own holds for this exchange alone otherwise. A kept IPv4 or IPv6 socket is
// tied to the agent (outLink->connected), so that the system drops other senders'
// datagrams before they reach it; one the platform will not tie is closed, and the
// exchange sends from a socket of its own.
int32_t SnmpSession::OpenAgentSocket(ExchangeSocket* outLink) {
  OwnedSocket& ownSocket = outLink->own;
  PeerAddress& destination = outLink->destination;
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
  if (socket == kInvalidSocket) {
    OwnedSocket fresh(*sockets, sockets->Open(family));
    if (!fresh.IsOpen()) return kExchangeNoAnswer;
    if (ipx && !sockets->Bind(fresh.Get(), PeerAddress::Ipx(kZeroIpx, kZeroIpx, 0))) {
      return kExchangeNoAnswer;
    }
    socket = fresh.Get();
    if (!keptSocket.Keep(*sockets, fresh, family)) ownSocket = std::move(fresh);
  }
  if (ipx) {
    uint8_t network[4] = {};
    uint8_t node[6] = {};
    if (!ParseIpxAddress(agentAddress.c_str(), network, node)) {
      return kExchangeUnreadableIpxAddress;
    }
    destination = PeerAddress::Ipx(network, node, kIpxSnmpSocket);
  } else if (ipv6) {
    destination = ipv6Destination;
  } else {
    destination = AgentIpv4Address();
  }
  outLink->connected = false;
  if (!ipx && !ownSocket.IsOpen() && sockets->TiesKeptSockets()) {
    outLink->connected = keptSocket.ConnectTo(destination);
    if (!outLink->connected) {
      // The refused tie closed the kept socket; one of the exchange's own takes its place.
      OwnedSocket loose(*sockets, sockets->Open(family));
      if (!loose.IsOpen()) return kExchangeNoAnswer;
      socket = loose.Get();
      ownSocket = std::move(loose);
    }
  }
  outLink->socket = socket;
  outLink->kept = !ownSocket.IsOpen();
  return kExchangeOk;
}

const PeerAddress& SnmpSession::AgentIpv4Address() {
  if (!agentAddressRead_) {
    readAgentAddress_ = ParseAgentAddress(*sockets, agentAddress.c_str());
    agentAddressRead_ = true;
  }
  return readAgentAddress_;
}

// Sends requestBuffer's request from the exchange's socket: one of the exchange's own,
// blocking, after waiting for room; the kept one, non-blocking, at once, waiting only when
// it has no room. A connected socket sends to its agent without naming it. A request that
// does not go out shows only as a missing answer; outFailed is set when the send failed.
void SnmpSession::SendRequest(const ExchangeSocket& link, bool* outFailed) {
  const uint8_t* bytes = requestBuffer.Data();
  auto send = [&] {
    return link.connected ? sockets->Send(link.socket, bytes, requestLength)
                          : sockets->SendTo(link.socket, bytes, requestLength, link.destination);
  };
  int32_t sent = kSendWouldBlock;
  if (link.kept) sent = send();
  if (sent == kSendWouldBlock) {
    // A failed wait still sends; only a wait that ran out does not.
    if (sockets->WaitWritable(link.socket, UnicastWaitLimit()) == WaitResult::kTimedOut) return;
    sent = send();
  }
  if (sent == kSendFailed) *outFailed = true;
}

// The length of the answer received into responseBuffer, or kExchangeNoAnswer; outFailed
// is set when the wait or the receive failed rather than found nothing.
int32_t SnmpSession::ReceiveResponse(SocketHandle socket, const PeerAddress& destination,
                                     int32_t expectedRequestId, bool* outFailed) {
  const int64_t deadline = sockets->SteadyMicroseconds() + UnicastWaitLimit().TotalMicroseconds();
  for (;;) {
    const int32_t received = NextFromAgent(socket, destination, deadline, outFailed);
    if (received < 0) return received;
    if (CarriesRequestId(responseBuffer.Data(), static_cast<size_t>(received),
                         expectedRequestId)) {
      return received;
    }
    if (sockets->SteadyMicroseconds() >= deadline) return kExchangeNoAnswer;
  }
}

int32_t SnmpSession::NextFromAgent(SocketHandle socket, const PeerAddress& destination,
                                   int64_t deadline, bool* outFailed) {
  MessageBuffer& buffer = responseBuffer;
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
    // Datagrams from anyone but the agent are dropped; the wait goes on.
    if (SameAgent(sender, destination)) return static_cast<int32_t>(received.byteCount);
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
    // Longer than a binding sent as OCTET STRING takes, or than a record can show: only
    // a value the decoder read as octets or an identifier can be.
    const ValueForm form = binding->responseForm;
    if ((form == ValueForm::kOctets || form == ValueForm::kOid) &&
        (binding->ExceedsRequestCapacity() || !binding->ValueFitsRecord())) {
      return kExchangeOctetsTooLong;
    }
  }
  return kExchangeOk;
}

}  // namespace ondrix
