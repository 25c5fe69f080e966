// SPDX-License-Identifier: MIT
// The one seam between the exchanges and the operating system: datagram sockets of the
// IPv4, IPv6 and IPX families, waits, address texts, the host's own addresses, and the
// clock and pause that the broadcasts poll with. A POSIX backend, a Winsock backend and
// the tests' double implement it; nothing else in the library calls the platform.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/message_buffer.h"
#include "ondrix.h"

namespace ondrix {

enum class AddressFamily { kIpv4, kIpx, kIpv6 };

// Where an agent listens: UDP port 161, IPX socket 0x900F.
inline constexpr uint16_t kSnmpPort = ONDRIX_SNMP_PORT;
inline constexpr uint16_t kIpxSnmpSocket = 0x900F;
// An IPX network number or node of all zeros: the local network, or any node when binding.
inline constexpr uint8_t kZeroIpx[6] = {};

// An IPv4, IPv6 or IPX socket address with its bytes in network order, as they stand in
// the structures that the sockets take.
struct PeerAddress {
  AddressFamily family = AddressFamily::kIpv4;
  uint8_t ipv4[4] = {};   // IPv4: the address, first octet first
  uint16_t port = 0;      // IPv4 and IPv6: host order
  uint8_t ipv6[16] = {};  // IPv6: the address, first octet first
  uint32_t ipv6Zone = 0;  // IPv6: the zone (an interface's index), 0 for none
  uint8_t ipxNetwork[4] = {};
  uint8_t ipxNode[6] = {};
  uint16_t ipxSocket = 0;  // IPX: host order

  static PeerAddress Ipv4(const uint8_t address[4], uint16_t port);
  static PeerAddress Ipv6(const uint8_t address[16], uint16_t port, uint32_t zone);
  static PeerAddress Ipx(const uint8_t network[4], const uint8_t node[6], uint16_t socket);
  // A link-local IPv6 address (fe80::/10), whose zone tells which link it lies on.
  bool IsLinkLocalIpv6() const;
};

using SocketHandle = intptr_t;
inline constexpr SocketHandle kInvalidSocket = -1;

// A time limit for one wait, already normalised: never negative, microseconds below 10^6.
struct WaitLimit {
  int64_t seconds = 0;
  int64_t microseconds = 0;
  int64_t TotalMicroseconds() const { return seconds * 1000000 + microseconds; }
  static WaitLimit FromMicroseconds(int64_t total);
};

enum class WaitResult { kReady, kTimedOut, kFailed };
// What a wait waits for: room to send, or a datagram to receive.
enum class Readiness { kWritable, kReadable };

enum class ReceiveStatus {
  kReceived,        // one whole datagram is in the buffer
  kNothingWaiting,  // a non-blocking socket had no datagram
  kDiscarded,       // a datagram longer than kMaxDatagramSize arrived and was dropped
  kFailed,          // any other failure
};

struct ReceiveResult {
  ReceiveStatus status = ReceiveStatus::kFailed;
  size_t byteCount = 0;
};

// What SendTo returns besides the number of bytes sent.
inline constexpr int32_t kSendFailed = -1;
inline constexpr int32_t kSendWouldBlock = -2;  // a non-blocking socket has no room now

// Sessions keep their unicast sockets between exchanges only while the process keeps
// fewer than this many, so that thousands of idle sessions never use up its descriptors.
inline constexpr int kMaxKeptSockets = 256;

class SocketLayer {
 public:
  explicit SocketLayer(int keptSocketLimit = kMaxKeptSockets)
      : keptSocketLimit_(keptSocketLimit) {}
  virtual ~SocketLayer() = default;

  // Start and end of the process's use of sockets; the platform counts the starts.
  virtual bool Start() = 0;
  virtual int32_t End() = 0;  // 0, or -1 when no start is outstanding

  virtual SocketHandle Open(AddressFamily family) = 0;  // kInvalidSocket on failure
  virtual bool Bind(SocketHandle socket, const PeerAddress& local) = 0;
  virtual bool SetNonBlocking(SocketHandle socket) = 0;
  virtual bool PermitBroadcast(SocketHandle socket) = 0;
  // Asks for a receive buffer of the given size; true when the platform took the request.
  virtual bool RequestReceiveBuffer(SocketHandle socket, int32_t bytes) = 0;
  // Waits until the socket is ready as asked, for at most limit.
  virtual WaitResult Wait(SocketHandle socket, Readiness readiness, WaitLimit limit) = 0;
  WaitResult WaitWritable(SocketHandle socket, WaitLimit limit) {
    return Wait(socket, Readiness::kWritable, limit);
  }
  WaitResult WaitReadable(SocketHandle socket, WaitLimit limit) {
    return Wait(socket, Readiness::kReadable, limit);
  }
  // The number of bytes sent, kSendWouldBlock, or kSendFailed.
  virtual int32_t SendTo(SocketHandle socket, const uint8_t* bytes, size_t count,
                         const PeerAddress& destination) = 0;
  // Receives one whole datagram into buffer, growing the buffer first when the datagram
  // waiting is longer than it holds, so that none up to kMaxDatagramSize is ever lost; a
  // longer one is discarded. The one place that learns a datagram's size.
  virtual ReceiveResult ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                                    PeerAddress* outSender) = 0;
  virtual void Close(SocketHandle socket) = 0;
  // Lets go of a socket opened before the platform last ended (see StartGeneration):
  // POSIX still holds it and closes it; Winsock closed it in its last cleanup and may
  // since have given its number to another socket, so it is not touched.
  virtual void Forget(SocketHandle socket) = 0;

  // The 4 address bytes of a dotted IPv4 text as the platform's inet_addr reads it, and
  // true; all bits set (255.255.255.255) and false for a text it cannot read.
  virtual bool ParseIpv4(const char* text, uint8_t outAddress[4]) = 0;
  // The index of the network interface of that name (an IPv6 zone, "eth0"), or 0 where
  // the platform knows no such interface or names none.
  virtual uint32_t InterfaceIndex(const char* name) = 0;

  // The machine's host name, zero-terminated; false when it cannot be read.
  virtual bool HostName(char* outName, size_t size) = 0;
  // The IPv4 addresses of the named host, in the platform's order; false when the
  // look-up yields no entry.
  virtual bool HostAddresses(const char* hostName, std::vector<PeerAddress>* outAddresses) = 0;

  // A clock that cannot be set, in microseconds, and a pause of about one millisecond.
  virtual int64_t SteadyMicroseconds() = 0;
  virtual void PauseOneMillisecond() = 0;

  // Changes whenever the platform may have closed every socket of the process: when the
  // start count came back to zero. A socket kept from an earlier generation is forgotten.
  uint32_t StartGeneration() const { return generation_.load(std::memory_order_acquire); }

  // The process's count of kept sockets: a slot is taken before a socket is kept and
  // given back when it is closed. False when the limit is reached.
  bool TakeKeptSocketSlot() {
    int kept = keptSockets_.load(std::memory_order_relaxed);
    while (kept < keptSocketLimit_) {
      if (keptSockets_.compare_exchange_weak(kept, kept + 1, std::memory_order_relaxed)) {
        return true;
      }
    }
    return false;
  }
  void ReturnKeptSocketSlot() { keptSockets_.fetch_sub(1, std::memory_order_relaxed); }
  int KeptSockets() const { return keptSockets_.load(std::memory_order_relaxed); }

 protected:
  // For the backends' End, once the start count is back to zero.
  void EndGeneration() { generation_.fetch_add(1, std::memory_order_acq_rel); }

  // The backends' Wait: one platform wait after another, each for what is left of limit,
  // until the socket is ready, a wait fails, or limit has passed. waitOnce(left) gives
  // kReady, kFailed, kTimedOut when its wait ran out (a platform may wait less than it was
  // asked, so the time left is looked at again), or nothing when the wait was cut short
  // (by a signal) and is simply made again.
  template <typename WaitOnce>
  WaitResult WaitInSlices(WaitLimit limit, WaitOnce waitOnce) {
    const int64_t deadline = SteadyMicroseconds() + limit.TotalMicroseconds();
    for (;;) {
      const std::optional<WaitResult> waited =
          waitOnce(WaitLimit::FromMicroseconds(deadline - SteadyMicroseconds()));
      if (!waited.has_value()) continue;
      if (*waited != WaitResult::kTimedOut) return *waited;
      if (SteadyMicroseconds() >= deadline) return WaitResult::kTimedOut;
    }
  }

  // The platform's layers are never copied; the tests' double is reset by assignment,
  // its counts with it.
  SocketLayer& operator=(const SocketLayer& other) {
    keptSocketLimit_ = other.keptSocketLimit_;
    keptSockets_.store(other.KeptSockets());
    generation_.store(other.StartGeneration());
    return *this;
  }

 private:
  int keptSocketLimit_;
  std::atomic<int> keptSockets_{0};
  std::atomic<uint32_t> generation_{0};
};

// A socket that closes itself when its holder leaves, by any way out: the exchanges hold
// every socket they open in one, so that none outlives its call.
class OwnedSocket {
 public:
  OwnedSocket() = default;
  OwnedSocket(SocketLayer& layer, SocketHandle handle) : layer_(&layer), handle_(handle) {}
  OwnedSocket(OwnedSocket&& other) noexcept { *this = std::move(other); }
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
      Close();
      layer_ = other.layer_;
      handle_ = other.handle_;
      other.handle_ = kInvalidSocket;
    }
    return *this;
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  ~OwnedSocket() { Close(); }

  bool IsOpen() const { return handle_ != kInvalidSocket; }
  SocketHandle Get() const { return handle_; }
  void Close() {
    if (handle_ != kInvalidSocket) layer_->Close(handle_);
    handle_ = kInvalidSocket;
  }
  // Hands the socket on; it is no longer closed here.
  SocketHandle Release() {
    const SocketHandle handle = handle_;
    handle_ = kInvalidSocket;
    return handle;
  }

 private:
  SocketLayer* layer_ = nullptr;
  SocketHandle handle_ = kInvalidSocket;
};

// The unicast socket a session keeps from one exchange to the next: non-blocking, held
// with one of the process's kept-socket slots, for one family and one start generation.
// Closed, and its slot given back, by Close and when its holder ends.
class KeptSocket {
 public:
  KeptSocket() = default;
  KeptSocket(const KeptSocket&) = delete;
  KeptSocket& operator=(const KeptSocket&) = delete;
  ~KeptSocket() { Close(); }

  // The socket kept for family in the layer's current generation, or kInvalidSocket once
  // any other is let go of: the transport changed, or the platform ended since.
  SocketHandle For(const SocketLayer& layer, AddressFamily family) {
    if (handle_ != kInvalidSocket &&
        (family_ != family || generation_ != layer.StartGeneration())) {
      Close();
    }
    return handle_;
  }

  // Keeps socket, made non-blocking, when the process has a slot free; otherwise, or when
  // the platform refuses the mode, the socket stays the caller's.
  bool Keep(SocketLayer& layer, OwnedSocket& socket, AddressFamily family) {
    if (!layer.TakeKeptSocketSlot()) return false;
    if (!layer.SetNonBlocking(socket.Get())) {
      layer.ReturnKeptSocketSlot();
      return false;
    }
    Close();
    layer_ = &layer;
    handle_ = socket.Release();
    family_ = family;
    generation_ = layer.StartGeneration();
    return true;
  }

  void Close() {
    if (handle_ == kInvalidSocket) return;
    if (generation_ == layer_->StartGeneration()) {
      layer_->Close(handle_);
    } else {
      layer_->Forget(handle_);
    }
    layer_->ReturnKeptSocketSlot();
    handle_ = kInvalidSocket;
  }

 private:
  SocketLayer* layer_ = nullptr;
  SocketHandle handle_ = kInvalidSocket;
  AddressFamily family_ = AddressFamily::kIpv4;
  uint32_t generation_ = 0;
};

// The platform's layer: POSIX sockets on Linux, Winsock 1.1 on Windows. It holds the
// process's start count, its start generation and its count of kept sockets, the
// library's only global state.
SocketLayer& PlatformSocketLayer();

// Dotted decimal text of an IPv4 address, as inet_ntoa writes it; at most 15 characters.
// outText must hold 16 bytes.
void FormatIpv4(const uint8_t address[4], char outText[16]);

// Reads count bytes of hexadecimal pairs, pair k from character 2k on, as "%2x" does.
bool ReadHexPairs(std::string_view text, size_t count, uint8_t* outBytes);

// Reads an IPX address text "nnnnnnnn:hhhhhhhhhhhh" into a network number and node.
bool ParseIpxAddress(const char* text, uint8_t outNetwork[4], uint8_t outNode[6]);

// Reads an agent's IPv4 address text, "A.B.C.D" for UDP port 161 or "A.B.C.D:PORT" with
// PORT from 1 to 65535 in decimal, the address as the platform reads it. A text with a
// colon that does not read as both is the unreadable address: all bits set, port 161.
PeerAddress ParseAgentAddress(SocketLayer& sockets, const char* text);

// Whether an agent's address text names an IPv6 address: it begins with a bracket.
bool IsIpv6AddressText(const char* text);
// The 16 bytes and the zone of a numeric IPv6 text (RFC 4291 2.2), "ADDR" or "ADDR%ZONE"
// with ZONE an interface's number or name (RFC 4007 11); false for any other text,
// nothing written then.
bool ParseIpv6Text(SocketLayer& sockets, const char* text, uint8_t outAddress[16],
                   uint32_t* outZone);
// Reads an agent's IPv6 address text (RFC 3986 3.2.2): "[ADDR]" for UDP port 161 or
// "[ADDR]:PORT", ADDR as ParseIpv6Text reads it. False for any other text, *out then
// untouched.
bool ParseIpv6AgentAddress(SocketLayer& sockets, const char* text, PeerAddress* out);

}  // namespace ondrix
