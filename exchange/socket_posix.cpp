// SPDX-License-Identifier: MIT
// The POSIX backend of the socket layer, IPv4 and IPv6. It keeps the rules the exchanges
// rely on from Windows Sockets: nothing opens until the layer is started, starts are
// counted, and there is no IPX.
#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "exchange/socket_layer.h"

namespace ondrix {
namespace {

sockaddr_in ToSockaddr(const PeerAddress& peer) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(peer.port);
  std::memcpy(&address.sin_addr, peer.ipv4, 4);
  return address;
}

sockaddr_in6 ToSockaddr6(const PeerAddress& peer) {
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(peer.port);
  std::memcpy(&address.sin6_addr, peer.ipv6, 16);
  address.sin6_scope_id = peer.ipv6Zone;
  return address;
}

// The sender of a datagram an IPv4 or an IPv6 socket received.
PeerAddress FromSockaddr(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
    uint8_t bytes[16];
    std::memcpy(bytes, &ipv6.sin6_addr, 16);
    return PeerAddress::Ipv6(bytes, ntohs(ipv6.sin6_port), ipv6.sin6_scope_id);
  }
  const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
  uint8_t bytes[4];
  std::memcpy(bytes, &ipv4.sin_addr, 4);
  return PeerAddress::Ipv4(bytes, ntohs(ipv4.sin_port));
}

int64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

class PosixSocketLayer final : public SocketLayer {
 public:
  bool Start() override {
    starts_.fetch_add(1);
    return true;
  }

  int32_t End() override {
    int current = starts_.load();
    while (current > 0) {
      if (starts_.compare_exchange_weak(current, current - 1)) {
        if (current == 1) EndGeneration();
        return 0;
      }
    }
    return -1;
  }

  SocketHandle Open(AddressFamily family) override {
    // Linux has no IPX datagram sockets.
    if (!Started() || family == AddressFamily::kIpx) return kInvalidSocket;
    const int domain = family == AddressFamily::kIpv6 ? AF_INET6 : AF_INET;
    const int fd = socket(domain, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return fd < 0 ? kInvalidSocket : fd;
  }

  bool Bind(SocketHandle socket, const PeerAddress& local) override {
    if (local.family == AddressFamily::kIpv6) {
      const sockaddr_in6 address = ToSockaddr6(local);
      return bind(Fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    if (local.family != AddressFamily::kIpv4) return false;
    const sockaddr_in address = ToSockaddr(local);
    return bind(Fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  }

  bool SetNonBlocking(SocketHandle socket) override {
    const int flags = fcntl(Fd(socket), F_GETFL, 0);
    return flags >= 0 && fcntl(Fd(socket), F_SETFL, flags | O_NONBLOCK) == 0;
  }

  bool PermitBroadcast(SocketHandle socket) override {
    const int on = 1;
    return setsockopt(Fd(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
  }

  bool RequestReceiveBuffer(SocketHandle socket, int32_t bytes) override {
    // The forced form passes the system's limit where the process may; otherwise the
    // plain one gives what the limit allows.
    const int size = bytes;
    if (setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) == 0) {
      return true;
    }
    return setsockopt(Fd(socket), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) == 0;
  }

  WaitResult Wait(SocketHandle socket, Readiness readiness, WaitLimit limit) override {
    const short events = readiness == Readiness::kReadable ? POLLIN : POLLOUT;
    return WaitInSlices(limit, [&](WaitLimit left) -> std::optional<WaitResult> {
      // A very long limit is waited in slices of INT_MAX milliseconds.
      const int64_t millis = (left.TotalMicroseconds() + 999) / 1000;
      pollfd entry{Fd(socket), events, 0};
      const int ready = poll(&entry, 1, millis > INT_MAX ? INT_MAX : static_cast<int>(millis));
      if (ready > 0) return WaitResult::kReady;
      if (ready == 0) return WaitResult::kTimedOut;
      if (errno == EINTR) return std::nullopt;
      return WaitResult::kFailed;
    });
  }

  int32_t SendTo(SocketHandle socket, const uint8_t* bytes, size_t count,
                 const PeerAddress& destination) override {
    ssize_t sent = -1;
    if (destination.family == AddressFamily::kIpv4) {
      const sockaddr_in address = ToSockaddr(destination);
      sent = sendto(Fd(socket), bytes, count, 0, reinterpret_cast<const sockaddr*>(&address),
                    sizeof(address));
    } else if (destination.family == AddressFamily::kIpv6) {
      const sockaddr_in6 address = ToSockaddr6(destination);
      sent = sendto(Fd(socket), bytes, count, 0, reinterpret_cast<const sockaddr*>(&address),
                    sizeof(address));
    } else {
      return kSendFailed;
    }
    if (sent >= 0) return static_cast<int32_t>(sent);
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? kSendWouldBlock : kSendFailed;
  }

  ReceiveResult ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                            PeerAddress* outSender) override {
    ReceiveResult result;
    // A buffer of the largest size takes any datagram. A smaller one first learns the
    // length of the first datagram waiting from a peek that leaves it queued (MSG_TRUNC
    // reports the whole length), and grows before the receive, so that nothing is cut.
    // The peek also tells an empty queue (a datagram of no bytes gives 0), which costs
    // this one call.
    if (buffer.Capacity() < kMaxDatagramSize) {
      const ssize_t waiting = recv(Fd(socket), nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
      if (waiting < 0) {
        result.status = Nothing(errno) ? ReceiveStatus::kNothingWaiting : ReceiveStatus::kFailed;
        return result;
      }
      const size_t length = static_cast<size_t>(waiting);
      buffer.Reserve(length < kMaxDatagramSize ? length : kMaxDatagramSize);
    }
    sockaddr_storage address{};
    socklen_t addressSize = sizeof(address);
    const size_t size = buffer.Capacity();
    // MSG_TRUNC makes the call report the datagram's whole length, so that a datagram
    // longer than the buffer is dropped rather than handed on cut.
    const ssize_t received =
        recvfrom(Fd(socket), buffer.Data(), size, MSG_TRUNC | MSG_DONTWAIT,
                 reinterpret_cast<sockaddr*>(&address), &addressSize);
    if (received < 0) {
      result.status = Nothing(errno) ? ReceiveStatus::kNothingWaiting : ReceiveStatus::kFailed;
      return result;
    }
    if (static_cast<size_t>(received) > size) {
      result.status = ReceiveStatus::kDiscarded;
      return result;
    }
    if (outSender != nullptr) *outSender = FromSockaddr(address);
    result.status = ReceiveStatus::kReceived;
    result.byteCount = static_cast<size_t>(received);
    return result;
  }

  void Close(SocketHandle socket) override { close(Fd(socket)); }
  // Ending the layer closes nothing here.
  void Forget(SocketHandle socket) override { close(Fd(socket)); }

  bool ParseIpv4(const char* text, uint8_t outAddress[4]) override {
    // inet_addr's reading, which also tells 255.255.255.255 from a text it cannot read.
    in_addr address{};
    if (inet_aton(text != nullptr ? text : "", &address) == 0) {
      std::memset(outAddress, 0xFF, 4);
      return false;
    }
    std::memcpy(outAddress, &address, 4);
    return true;
  }

  uint32_t InterfaceIndex(const char* name) override { return if_nametoindex(name); }

  bool HostName(char* outName, size_t size) override {
    if (!Started() || size == 0 || gethostname(outName, size) != 0) return false;
    outName[size - 1] = '\0';
    return true;
  }

  // The equivalent of the Windows host entry: the IPv4 addresses of the interfaces that
  // are up and not loopback, in the order the system lists them, so that each one works
  // as the local address of a bound broadcast.
  bool HostAddresses(const char*, std::vector<PeerAddress>* outAddresses) override {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
      uint8_t ipv4[4];
      std::memcpy(ipv4, &address->sin_addr, 4);
      outAddresses->push_back(PeerAddress::Ipv4(ipv4, 0));
    }
    freeifaddrs(list);
    return true;
  }

  int64_t SteadyMicroseconds() override { return MonotonicMicroseconds(); }

  void PauseOneMillisecond() override {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }

 private:
  static int Fd(SocketHandle socket) { return static_cast<int>(socket); }
  // The error of a non-blocking receive that found no datagram.
  static bool Nothing(int error) { return error == EAGAIN || error == EWOULDBLOCK; }
  bool Started() const { return starts_.load() > 0; }

  std::atomic<int> starts_{0};
};

}  // namespace

SocketLayer& PlatformSocketLayer() {
  static PosixSocketLayer layer;
  return layer;
}

}  // namespace ondrix
