// SPDX-License-Identifier: MIT
#include "fake_socket_layer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace ondrix::test {
namespace {

// Four decimal parts of 0 to 255; anything else reads as all bits set, as inet_addr
// gives for a text it cannot read.
bool ParseDotted(const char* text, uint8_t out[4]) {
  unsigned parts[4];
  char tail = 0;
  if (text != nullptr &&
      std::sscanf(text, "%3u.%3u.%3u.%3u%c", &parts[0], &parts[1], &parts[2], &parts[3],
                  &tail) == 4 &&
      parts[0] < 256 && parts[1] < 256 && parts[2] < 256 && parts[3] < 256) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(parts[i]);
    return true;
  }
  std::memset(out, 0xFF, 4);
  return false;
}

}  // namespace

PeerAddress Ipv4Peer(const std::string& dotted, uint16_t port) {
  uint8_t address[4];
  ParseDotted(dotted.c_str(), address);
  return PeerAddress::Ipv4(address, port);
}

PeerAddress Ipv6Peer(const std::array<uint16_t, 8>& groups, uint16_t port, uint32_t zone) {
  uint8_t address[16];
  for (size_t i = 0; i < groups.size(); ++i) {
    address[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    address[2 * i + 1] = static_cast<uint8_t>(groups[i] & 0xFF);
  }
  return PeerAddress::Ipv6(address, port, zone);
}

PeerAddress IpxPeer(const std::string& text, uint16_t socket) {
  uint8_t network[4];
  uint8_t node[6];
  if (!ParseIpxAddress(text.c_str(), network, node)) {
    throw std::invalid_argument("not an IPX address: " + text);
  }
  return PeerAddress::Ipx(network, node, socket);
}

FakeSocketLayer::FakeSocketLayer(int keptSocketLimit) : SocketLayer(keptSocketLimit) {}

size_t FakeSocketLayer::QueuedCount() const {
  size_t count = 0;
  for (const auto& [family, queue] : queues_) count += queue.size();
  return count;
}

void FakeSocketLayer::Arrive(AddressFamily family, std::vector<uint8_t> bytes,
                             const PeerAddress& sender, int64_t delayMicroseconds) {
  IncomingDatagram datagram;
  datagram.wireLen = bytes.size();
  datagram.bytes = std::move(bytes);
  datagram.sender = sender;
  datagram.arrivesAtMicroseconds = now + delayMicroseconds;
  queues_[family].push_back(std::move(datagram));
}

void FakeSocketLayer::ArriveOversize(AddressFamily family, size_t wireLen,
                                     const PeerAddress& sender, int64_t delayMicroseconds) {
  if (wireLen <= kMaxDatagramSize) {
    throw std::invalid_argument("a datagram a receive takes whole needs its bytes");
  }
  Arrive(family, {}, sender, delayMicroseconds);
  queues_[family].back().wireLen = wireLen;
}

void FakeSocketLayer::Fail(Call call, int times, int skip) { failures_[call] = {skip, times}; }

void FakeSocketLayer::SetHostName(std::string name, bool available) {
  hostName_ = std::move(name);
  hostNameAvailable_ = available;
}

void FakeSocketLayer::SetHostAddresses(std::vector<std::string> dotted, bool available) {
  hostAddresses_.clear();
  for (const auto& text : dotted) hostAddresses_.push_back(Ipv4Peer(text, 0));
  hostAddressesAvailable_ = available;
}

bool FakeSocketLayer::ShouldFail(Call call) {
  auto found = failures_.find(call);
  if (found == failures_.end()) return false;
  Failure& failure = found->second;
  if (failure.skip > 0) {
    --failure.skip;
    return false;
  }
  if (failure.times == 0) return false;
  if (failure.times > 0) --failure.times;
  return true;
}

std::deque<IncomingDatagram>& FakeSocketLayer::QueueOf(SocketHandle socket) {
  auto found = open_.find(socket);
  if (found == open_.end()) throw std::logic_error("socket used after close or never opened");
  return queues_[found->second];
}

bool FakeSocketLayer::Start() {
  if (ShouldFail(Call::kStart)) return false;
  ++starts;
  return true;
}

int32_t FakeSocketLayer::End() {
  if (starts == 0) return -1;
  if (--starts == 0) EndGeneration();
  return 0;
}

SocketHandle FakeSocketLayer::Open(AddressFamily family) {
  if (ShouldFail(Call::kOpen)) return kInvalidSocket;
  const SocketHandle socket = nextSocket_++;
  open_[socket] = family;
  opened.push_back(family);
  return socket;
}

bool FakeSocketLayer::Bind(SocketHandle socket, const PeerAddress& local) {
  QueueOf(socket);
  if (ShouldFail(Call::kBind)) return false;
  bound.push_back(local);
  return true;
}

bool FakeSocketLayer::SetNonBlocking(SocketHandle socket) {
  QueueOf(socket);
  return !ShouldFail(Call::kSetNonBlocking);
}

bool FakeSocketLayer::PermitBroadcast(SocketHandle socket) {
  QueueOf(socket);
  return !ShouldFail(Call::kPermitBroadcast);
}

bool FakeSocketLayer::RequestReceiveBuffer(SocketHandle socket, int32_t bytes) {
  QueueOf(socket);
  if (ShouldFail(Call::kRequestReceiveBuffer)) return false;
  receiveBufferRequested = bytes;
  return true;
}

WaitResult FakeSocketLayer::Wait(SocketHandle socket, Readiness readiness, WaitLimit limit) {
  return readiness == Readiness::kWritable ? WaitForRoom(socket, limit)
                                           : WaitForDatagram(socket, limit);
}

WaitResult FakeSocketLayer::WaitForRoom(SocketHandle socket, WaitLimit limit) {
  QueueOf(socket);
  writableWaits.push_back(limit);
  if (ShouldFail(Call::kWaitWritable)) {
    if (writableFailure == WaitResult::kTimedOut) now += limit.TotalMicroseconds();
    return writableFailure;
  }
  return WaitResult::kReady;
}

WaitResult FakeSocketLayer::WaitForDatagram(SocketHandle socket, WaitLimit limit) {
  auto& queue = QueueOf(socket);
  readableWaits.push_back(limit);
  lastReceiveFoundNothing_ = false;
  if (ShouldFail(Call::kWaitReadable)) {
    if (readableFailure == WaitResult::kTimedOut) now += limit.TotalMicroseconds();
    return readableFailure;
  }
  const int64_t deadline = now + limit.TotalMicroseconds();
  if (!queue.empty() && queue.front().arrivesAtMicroseconds <= deadline) {
    now = std::max(now, queue.front().arrivesAtMicroseconds);
    return WaitResult::kReady;
  }
  now = deadline;
  return WaitResult::kTimedOut;
}

int32_t FakeSocketLayer::SendTo(SocketHandle socket, const uint8_t* bytes, size_t count,
                                const PeerAddress& destination) {
  QueueOf(socket);
  if (ShouldFail(Call::kSendTo)) return sendFailure;
  lastReceiveFoundNothing_ = false;
  SentDatagram datagram{socket, std::vector<uint8_t>(bytes, bytes + count), destination, now};
  sent.push_back(datagram);
  if (onSend) onSend(datagram, *this);
  return static_cast<int32_t>(count);
}

ReceiveResult FakeSocketLayer::ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                                           PeerAddress* outSender) {
  auto& queue = QueueOf(socket);
  ReceiveResult result;
  if (ShouldFail(Call::kReceiveFrom)) {
    result.status = ReceiveStatus::kFailed;
    return result;
  }
  if (queue.empty() || queue.front().arrivesAtMicroseconds > now) {
    if (lastReceiveFoundNothing_) now += idlePollMicroseconds;
    lastReceiveFoundNothing_ = true;
    result.status = ReceiveStatus::kNothingWaiting;
    return result;
  }
  lastReceiveFoundNothing_ = false;
  IncomingDatagram datagram = std::move(queue.front());
  queue.pop_front();
  if (datagram.wireLen > kMaxDatagramSize) {
    result.status = ReceiveStatus::kDiscarded;
    return result;
  }
  // As the platforms do: the datagram's size is known before it is taken.
  if (datagram.bytes.size() > buffer.Capacity()) {
    buffer.Reserve(datagram.bytes.size());
    ++grownReceives;
  }
  std::copy(datagram.bytes.begin(), datagram.bytes.end(), buffer.Data());
  if (outSender != nullptr) *outSender = datagram.sender;
  result.status = ReceiveStatus::kReceived;
  result.byteCount = datagram.bytes.size();
  return result;
}

void FakeSocketLayer::Close(SocketHandle socket) {
  QueueOf(socket);
  open_.erase(socket);
  ++closeCount;
}

void FakeSocketLayer::Forget(SocketHandle socket) {
  QueueOf(socket);
  open_.erase(socket);
  ++forgetCount;
}

uint32_t FakeSocketLayer::InterfaceIndex(const char* name) {
  const auto found = interfaces.find(name);
  return found != interfaces.end() ? found->second : 0;
}

bool FakeSocketLayer::ParseIpv4(const char* text, uint8_t outAddress[4]) {
  return ParseDotted(text, outAddress);
}

bool FakeSocketLayer::HostName(char* outName, size_t size) {
  if (ShouldFail(Call::kHostName) || !hostNameAvailable_ || starts == 0 || size == 0) {
    return false;
  }
  std::snprintf(outName, size, "%s", hostName_.c_str());
  return true;
}

bool FakeSocketLayer::HostAddresses(const char*, std::vector<PeerAddress>* outAddresses) {
  if (ShouldFail(Call::kHostAddresses) || !hostAddressesAvailable_) return false;
  *outAddresses = hostAddresses_;
  return true;
}

void FakeSocketLayer::PauseOneMillisecond() {
  ++pauses;
  now += 1000;
}

}  // namespace ondrix::test
