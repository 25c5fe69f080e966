// SPDX-License-Identifier: MIT
// Discovery by broadcast: the session's request sent once to a broadcast address, and
// every well-formed answer to it with error-status 0 collected for whole seconds of a
// clock that cannot be set. An SNMPv3 session sends USM's discovery instead and collects
// the engine ID of every agent whose Report answers it.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "codec/ber_tags.h"
#include "codec/usm_engine.h"
#include "exchange/snmp_session.h"

namespace ondrix {
namespace {

constexpr uint8_t kEveryNode[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kLimitedBroadcast[4] = {0xFF, 0xFF, 0xFF, 0xFF};

void WriteSenderText(const PeerAddress& sender, char (&out)[kAgentAddressSize]) {
  if (sender.family == AddressFamily::kIpv4) {
    char text[16];
    FormatIpv4(sender.ipv4, text);
    std::memcpy(out, text, std::strlen(text) + 1);
    return;
  }
  // 8 + 1 + 12 characters: the text fills the field, without a terminator.
  char text[kAgentAddressSize + 1];
  std::snprintf(text, sizeof(text), "%02x%02x%02x%02x:%02x%02x%02x%02x%02x%02x",
                sender.ipxNetwork[0], sender.ipxNetwork[1], sender.ipxNetwork[2],
                sender.ipxNetwork[3], sender.ipxNode[0], sender.ipxNode[1], sender.ipxNode[2],
                sender.ipxNode[3], sender.ipxNode[4], sender.ipxNode[5]);
  std::memcpy(out, text, kAgentAddressSize);
}

}  // namespace

int64_t SnmpSession::SteadySeconds() {
  const int64_t micros = sockets->SteadyMicroseconds();
  return micros >= 0 ? micros / 1000000 : -((-micros + 999999) / 1000000);
}

bool SnmpSession::WaitIsOver(int64_t startSeconds, int32_t collectSeconds) {
  return SteadySeconds() - startSeconds > static_cast<int64_t>(collectSeconds);
}

void SnmpSession::EnterBroadcast() {
  BeginRequest();
  broadcastResponses.Clear();
}

int32_t SnmpSession::BroadCastLoad(const char* address, int32_t collectSeconds) {
  EnterBroadcast();
  // A missing address is no broadcast; read as the empty text it would reach everyone.
  if (address == nullptr) return 0;
  if (transport == kTransportIpx) return BroadCastIpx(address, collectSeconds);
  return BroadCastIp(address, nullptr, collectSeconds);
}

int32_t SnmpSession::BroadCastLoadBind(const char* address, const char* localAddress,
                                       int32_t collectSeconds) {
  EnterBroadcast();
  if (address == nullptr) return 0;
  if (transport == kTransportIpx) return BroadCastIpx(address, collectSeconds);
  if (localAddress == nullptr) return 0;
  return BroadCastIp(address, localAddress, collectSeconds);
}

// What every broadcast socket needs once it is open (and bound): it is polled, it may
// send to a broadcast address, and it asks for a queue that holds a burst of answers.
bool SnmpSession::PrepareBroadcastSocket(SocketHandle socket) {
  if (!sockets->SetNonBlocking(socket) || !sockets->PermitBroadcast(socket)) return false;
  sockets->RequestReceiveBuffer(socket, kManyAnswersReceiveBufferBytes);
  return true;
}

// localAddress: the local IPv4 address to bind to, or null for a socket the system binds.
// The unbound broadcast pauses a millisecond before each poll; the bound one, as it always
// has, polls without a pause and keeps a processor busy for the whole wait.
int32_t SnmpSession::BroadCastIp(const char* address, const char* localAddress,
                                 int32_t collectSeconds) {
  // Broadcasts are IPv4's: an IPv6 text reaches no one, and nothing is opened.
  if (IsIpv6AddressText(address)) return 0;
  OwnedSocket socket(*sockets, sockets->Open(AddressFamily::kIpv4));
  if (!socket.IsOpen()) return 0;
  const bool bound = localAddress != nullptr;
  if (bound) {
    // An address only, without a port. One that does not read would bind the socket to
    // 255.255.255.255 on some platforms, and that address, in any spelling that reads as
    // it, is no interface's: Winsock refuses to bind to it, while Linux binds, sends, and
    // hears no answer.
    uint8_t local[4] = {};
    if (!sockets->ParseIpv4(localAddress, local) ||
        std::memcmp(local, kLimitedBroadcast, sizeof(local)) == 0 ||
        !sockets->Bind(socket.Get(), PeerAddress::Ipv4(local, 0))) {
      return 0;
    }
  }
  if (!PrepareBroadcastSocket(socket.Get())) return 0;
  // A text that is no address reads as all bits set: the limited broadcast address.
  return SendBroadcast(std::move(socket), ParseAgentAddress(*sockets, address), !bound,
                       collectSeconds);
}

int32_t SnmpSession::BroadCastIpx(const char* address, int32_t collectSeconds) {
  OwnedSocket socket(*sockets, sockets->Open(AddressFamily::kIpx));
  uint8_t network[4] = {};
  if (!socket.IsOpen() || !sockets->Bind(socket.Get(), PeerAddress::Ipx(kZeroIpx, kZeroIpx, 0)) ||
      !ReadHexPairs(address, sizeof(network), network) ||
      !PrepareBroadcastSocket(socket.Get())) {
    return 0;
  }
  return SendBroadcast(std::move(socket), PeerAddress::Ipx(network, kEveryNode, kIpxSnmpSocket),
                       true, collectSeconds);
}

int32_t SnmpSession::SendBroadcast(OwnedSocket socket, const PeerAddress& destination,
                                   bool pause, int32_t collectSeconds) {
  // A buffer of the broadcast's own, not requestBuffer: that one holds the last Load's
  // request, which QuickLoad sends again unchanged, and a broadcast in between must not
  // replace it (nor requestLength and requestHeld, which describe it).
  MessageBuffer request;
  size_t byteCount = 0;
  std::optional<int32_t> discoveryMsgId;
  if (IsV3()) {
    // No user's request could be answered by every engine, and none needs one to tell its
    // ID: the session's bindings stay unsent (RFC 3414 4).
    discoveryMsgId = V3().TakeMsgId();
    if (WriteDiscoveryMessage(*discoveryMsgId, requestId, static_cast<int32_t>(kMaxDatagramSize),
                              request.Data(), request.Capacity(),
                              &byteCount) != UsmResult::kOk) {
      return 0;
    }
  } else {
    uint16_t encodedBytes = 0;
    BerEncoder encoder;
    if (encoder.EncodeRequest(*this, request, &encodedBytes) != kCodecOk) return 0;
    byteCount = encodedBytes;
  }
  // A send that fails leaves the collection to find nothing for the whole wait.
  sockets->SendTo(socket.Get(), request.Data(), byteCount, destination);
  CollectAnswers(socket.Get(), SteadySeconds(), collectSeconds, pause, discoveryMsgId);
  return 1;
}

void SnmpSession::CollectAnswers(SocketHandle socket, int64_t startSeconds,
                                 int32_t collectSeconds, bool pause,
                                 std::optional<int32_t> discoveryMsgId) {
  for (;;) {
    if (pause) sockets->PauseOneMillisecond();
    // Take every datagram already waiting before the next pause, so that a burst of
    // answers never outgrows the socket's queue.
    for (;;) {
      PeerAddress sender;
      const ReceiveResult received = sockets->ReceiveFrom(socket, responseBuffer, &sender);
      if (received.status == ReceiveStatus::kNothingWaiting ||
          received.status == ReceiveStatus::kFailed) {
        break;
      }
      // Every agent echoes the request-id; a datagram with another one is no answer to
      // this broadcast (a stale answer to an earlier one, for instance) and is passed
      // over undecoded, as is everything once the store is full. A discovery's answer is
      // a Report with its msgID, and nothing else is taken for one.
      const bool takeable =
          received.status == ReceiveStatus::kReceived && !broadcastResponses.Full();
      int32_t answeredRequestId = 0;
      ByteView engineId;
      if (takeable && discoveryMsgId.has_value()) {
        if (ReadDiscoveryReport(responseBuffer.Data(), received.byteCount, *discoveryMsgId,
                                &engineId)) {
          RecordEngineId(sender, engineId);
        }
      } else if (takeable && !discoveryMsgId.has_value() &&
                 BerDecoder::ReadRequestId(responseBuffer.Data(), received.byteCount,
                                           &answeredRequestId) &&
                 answeredRequestId == requestId) {
        BerDecoder decoder;
        if (decoder.DecodeResponse(*this, responseBuffer.Data(),
                                   static_cast<int32_t>(received.byteCount)) == kCodecOk &&
            errorStatus == 0) {
          RecordAnswer(sender);
        }
      }
      if (WaitIsOver(startSeconds, collectSeconds)) return;
    }
    if (WaitIsOver(startSeconds, collectSeconds)) return;
  }
}

void SnmpSession::RecordAnswer(const PeerAddress& sender) {
  char agent[kAgentAddressSize] = {};
  WriteSenderText(sender, agent);
  broadcastResponses.Begin(agent, errorStatus);
  // The decoder wrote the first errorIndex bindings (past the list for a GetBulk's
  // answer); the others hold what an earlier answer left there, from another agent, and
  // read as not answered in this entry. Each value keeps its place, as Load's records
  // show it: one too long for its binding or its record with its name and type, an empty
  // value and length 0.
  const size_t carried = static_cast<size_t>(errorIndex);
  for (size_t i = 0; i < carried; ++i) broadcastResponses.Add(*bindings.Readable(i));
  if (carried < bindings.size()) {
    broadcastResponses.AddUnanswered(static_cast<uint32_t>(bindings.size() - carried));
  }
  broadcastResponses.Commit();
}

// An engine's ID as its snmpEngineID.0 would be read: an OCTET STRING of its bytes.
void SnmpSession::RecordEngineId(const PeerAddress& sender, ByteView engineId) {
  char agent[kAgentAddressSize] = {};
  WriteSenderText(sender, agent);
  broadcastResponses.Begin(agent, 0);
  RecordView value;
  value.name = kSnmpEngineIdName;
  value.nameLength = sizeof(kSnmpEngineIdName) - 1;
  value.type = kTypeOctetString;
  value.form = RecordView::Value::kOctets;
  value.length = static_cast<int32_t>(engineId.size);
  value.value = reinterpret_cast<const char*>(engineId.data);
  value.valueLength = engineId.size;
  broadcastResponses.Add(value);
  broadcastResponses.Commit();
}

}  // namespace ondrix
