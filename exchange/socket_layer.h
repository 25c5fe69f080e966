// The one seam between the exchanges and the operating system: datagram sockets of the
// IPv4 and IPX families, waits, address texts, the host's own addresses, and the clock
// and pause that the broadcasts poll with. A POSIX backend, a Winsock backend and the
// tests' double implement it; nothing else in the library calls the platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "exchange/message_buffer.h"

namespace ondrix {

enum class AddressFamily { kIpv4, kIpx };

// An IPv4 or IPX socket address with its bytes in network order, as they stand in the
// 16-byte structures that the sockets take.
struct PeerAddress {
  AddressFamily family = AddressFamily::kIpv4;
  uint8_t ipv4[4] = {};  // IPv4: the address, first octet first
  uint16_t port = 0;     // IPv4: host order
  uint8_t ipxNetwork[4] = {};
  uint8_t ipxNode[6] = {};
  uint16_t ipxSocket = 0;  // IPX: host order

  static PeerAddress Ipv4(const uint8_t address[4], uint16_t port);
  static PeerAddress Ipx(const uint8_t network[4], const uint8_t node[6], uint16_t socket);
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

class SocketLayer {
 public:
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
  virtual WaitResult WaitWritable(SocketHandle socket, WaitLimit limit) = 0;
  virtual WaitResult WaitReadable(SocketHandle socket, WaitLimit limit) = 0;
  // The number of bytes sent, or -1.
  virtual int32_t SendTo(SocketHandle socket, const uint8_t* bytes, size_t count,
                         const PeerAddress& destination) = 0;
  // Receives one whole datagram into buffer, growing the buffer first when the datagram
  // waiting is longer than it holds, so that none up to kMaxDatagramSize is ever lost; a
  // longer one is discarded. The one place that learns a datagram's size.
  virtual ReceiveResult ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                                    PeerAddress* outSender) = 0;
  virtual void Close(SocketHandle socket) = 0;

  // The 4 address bytes of a dotted IPv4 text as the platform's inet_addr reads it, and
  // true; all bits set (255.255.255.255) and false for a text it cannot read.
  virtual bool ParseIpv4(const char* text, uint8_t outAddress[4]) = 0;

  // The machine's host name, zero-terminated; false when it cannot be read.
  virtual bool HostName(char* outName, size_t size) = 0;
  // The IPv4 addresses of the named host, in the platform's order; false when the
  // look-up yields no entry.
  virtual bool HostAddresses(const char* hostName, std::vector<PeerAddress>* outAddresses) = 0;

  // A clock that cannot be set, in microseconds, and a pause of about one millisecond.
  virtual int64_t SteadyMicroseconds() = 0;
  virtual void PauseOneMillisecond() = 0;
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

 private:
  SocketLayer* layer_ = nullptr;
  SocketHandle handle_ = kInvalidSocket;
};

// The platform's layer: POSIX sockets on Linux, Winsock 1.1 on Windows. It holds the
// process's start count, the library's only global state.
SocketLayer& PlatformSocketLayer();

// Dotted decimal text of an IPv4 address, as inet_ntoa writes it; at most 15 characters.
// outText must hold 16 bytes.
void FormatIpv4(const uint8_t address[4], char outText[16]);

}  // namespace ondrix
