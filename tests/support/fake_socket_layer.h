// SPDX-License-Identifier: MIT
// A scripted socket layer for exchange tests: datagrams queued per family with their
// senders and arrival times, every send recorded with its destination, failures injected
// per call on a countdown, and a fake clock so that waits cost no wall time.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "exchange/socket_layer.h"

namespace ondrix::test {

enum class Call {
  kStart,
  kOpen,
  kBind,
  kSetNonBlocking,
  kPermitBroadcast,
  kRequestReceiveBuffer,
  kWaitWritable,
  kWaitReadable,
  kSendTo,
  kReceiveFrom,
  kHostName,
  kHostAddresses,
};

struct SentDatagram {
  SocketHandle socket = kInvalidSocket;
  std::vector<uint8_t> bytes;
  PeerAddress destination;
  int64_t atMicroseconds = 0;
};

struct IncomingDatagram {
  std::vector<uint8_t> bytes;
  PeerAddress sender;
  int64_t arrivesAtMicroseconds = 0;
  // Length the datagram had on the wire; longer than bytes for one past the largest
  // datagram there can be, which the receive must discard without the test building it.
  size_t wireLen = 0;
};

PeerAddress Ipv4Peer(const std::string& dotted, uint16_t port);
PeerAddress Ipv6Peer(const std::array<uint16_t, 8>& groups, uint16_t port, uint32_t zone = 0);
PeerAddress IpxPeer(const std::string& text, uint16_t socket);  // "0000abcd:0060b0123456"

class FakeSocketLayer : public SocketLayer {
 public:
  // keptSocketLimit: how many sockets sessions may keep on this layer.
  explicit FakeSocketLayer(int keptSocketLimit = kMaxKeptSockets);

  // Scripting.
  void Arrive(AddressFamily family, std::vector<uint8_t> bytes, const PeerAddress& sender,
              int64_t delayMicroseconds = 0);
  // A datagram of wireLen bytes, more than kMaxDatagramSize: no buffer takes it.
  void ArriveOversize(AddressFamily family, size_t wireLen, const PeerAddress& sender,
                      int64_t delayMicroseconds = 0);
  // Called after every send; it may queue answers (for instance echoing the request-id).
  std::function<void(const SentDatagram&, FakeSocketLayer&)> onSend;
  // Fails the call's next `times` uses after `skip` successful ones; -1 times fails for good.
  void Fail(Call call, int times = 1, int skip = 0);
  void SetHostName(std::string name, bool available = true);
  void SetHostAddresses(std::vector<std::string> dotted, bool available = true);

  // Observation.
  std::vector<SentDatagram> sent;
  std::vector<PeerAddress> bound;
  std::vector<AddressFamily> opened;
  // The interfaces an IPv6 zone may name, by name.
  std::map<std::string, uint32_t> interfaces = {{"lo", 1}, {"eth0", 2}};
  int closeCount = 0;
  int forgetCount = 0;  // sockets let go of after the layer ended, not closed
  // Receives that found the datagram longer than the buffer and grew the buffer first.
  int grownReceives = 0;
  int receiveBufferRequested = 0;
  bool AllClosed() const { return open_.empty(); }
  size_t OpenCount() const { return open_.size(); }
  // Queued datagrams that no receive has taken yet, arrived or not.
  size_t QueuedCount() const;
  int64_t now = 1'000'000'000;  // fake steady clock, microseconds
  // An empty poll that follows another one costs this much fake time, so a loop that
  // never pauses still ends; a single look (a drain that finds nothing) costs none.
  int64_t idlePollMicroseconds = 50;
  int pauses = 0;
  int starts = 0;
  std::vector<WaitLimit> readableWaits;
  std::vector<WaitLimit> writableWaits;
  // What an injected wait failure looks like: a writable wait that runs out (the whole
  // limit passes), a readable wait whose select fails. Either may be set to the other.
  WaitResult writableFailure = WaitResult::kTimedOut;
  WaitResult readableFailure = WaitResult::kFailed;
  // What an injected send failure returns: kSendFailed, or kSendWouldBlock (a
  // non-blocking socket without room).
  int32_t sendFailure = kSendFailed;

  // SocketLayer.
  bool Start() override;
  int32_t End() override;
  SocketHandle Open(AddressFamily family) override;
  bool Bind(SocketHandle socket, const PeerAddress& local) override;
  bool SetNonBlocking(SocketHandle socket) override;
  bool PermitBroadcast(SocketHandle socket) override;
  bool RequestReceiveBuffer(SocketHandle socket, int32_t bytes) override;
  WaitResult Wait(SocketHandle socket, Readiness readiness, WaitLimit limit) override;
  int32_t SendTo(SocketHandle socket, const uint8_t* bytes, size_t count,
                 const PeerAddress& destination) override;
  ReceiveResult ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                            PeerAddress* outSender) override;
  void Close(SocketHandle socket) override;
  void Forget(SocketHandle socket) override;
  bool ParseIpv4(const char* text, uint8_t outAddress[4]) override;
  uint32_t InterfaceIndex(const char* name) override;
  bool HostName(char* outName, size_t size) override;
  bool HostAddresses(const char* hostName, std::vector<PeerAddress>* outAddresses) override;
  int64_t SteadyMicroseconds() override { return now; }
  void PauseOneMillisecond() override;

 private:
  struct Failure {
    int skip = 0;
    int times = 0;
  };
  bool ShouldFail(Call call);
  WaitResult WaitForRoom(SocketHandle socket, WaitLimit limit);
  WaitResult WaitForDatagram(SocketHandle socket, WaitLimit limit);
  std::deque<IncomingDatagram>& QueueOf(SocketHandle socket);

  std::map<Call, Failure> failures_;
  bool lastReceiveFoundNothing_ = false;
  std::map<SocketHandle, AddressFamily> open_;
  std::map<AddressFamily, std::deque<IncomingDatagram>> queues_;
  SocketHandle nextSocket_ = 100;
  std::string hostName_ = "testhost";
  bool hostNameAvailable_ = true;
  std::vector<PeerAddress> hostAddresses_;
  bool hostAddressesAvailable_ = true;
};

}  // namespace ondrix::test
