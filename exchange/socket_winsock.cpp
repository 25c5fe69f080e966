// SPDX-License-Identifier: MIT
// The Windows Sockets 1.1 backend of the socket layer. Winsock itself counts the starts,
// refuses every socket call before the first one, and knows the IPX family (where the
// machine has a protocol for it). IPv6 is Winsock 2's: its sockets are opened and sent
// from through ws2_32.dll, loaded when the first is needed, so that the library imports
// Winsock 1.1 alone and starts as it always has; wsock32.dll hands every other call on to
// ws2_32.dll, so the same start and the same calls serve those sockets too.
#include <winsock.h>
#include <windows.h>
#include <wsipx.h>

#include <climits>
#include <cstring>

#include "exchange/socket_layer.h"

namespace ondrix {
namespace {

constexpr WORD kWinsockVersion = 0x0101;
constexpr int kIpxFamily = 6;  // AF_IPX
constexpr int kSocketAddressSize = 16;
constexpr int kIpv6Family = 23;  // AF_INET6 of Winsock 2
constexpr int kIpv6SocketAddressSize = 28;
// A longer wait is done in slices, so that no platform ever sees a timeval it may
// overflow.
constexpr int64_t kLongestSelectSeconds = 3600;

static_assert(sizeof(sockaddr_in) == kSocketAddressSize, "sockaddr_in is 16 bytes");
static_assert(sizeof(SOCKADDR_IPX) == 14, "SOCKADDR_IPX is 14 bytes, padded to 16 here");
static_assert(NSPROTO_IPX == 1000, "IPX datagram protocol");

// Winsock 2's sockaddr_in6 (RFC 3493 3.3), which winsock.h does not know.
struct SocketAddressIpv6 {
  uint16_t family;
  uint16_t port;      // network order
  uint32_t flowInfo;
  uint8_t address[16];
  uint32_t scopeId;
};
static_assert(sizeof(SocketAddressIpv6) == kIpv6SocketAddressSize, "sockaddr_in6 is 28 bytes");

// Every family, the 2-byte family first: IPv4 and IPX in the 16 bytes that their calls
// pass, IPv6 in 28.
union SocketAddress {
  sockaddr generic;
  sockaddr_in ipv4;
  SOCKADDR_IPX ipx;
  SocketAddressIpv6 ipv6;
  char bytes[kIpv6SocketAddressSize];
};
static_assert(sizeof(SocketAddress) == kIpv6SocketAddressSize, "the largest address, IPv6's");

// The size of a family's address in the calls that take one.
int AddressSize(const PeerAddress& peer) {
  return peer.family == AddressFamily::kIpv6 ? kIpv6SocketAddressSize : kSocketAddressSize;
}

SocketAddress ToSocketAddress(const PeerAddress& peer) {
  SocketAddress address;
  std::memset(&address, 0, sizeof(address));
  if (peer.family == AddressFamily::kIpv4) {
    address.ipv4.sin_family = AF_INET;
    address.ipv4.sin_port = htons(peer.port);
    std::memcpy(&address.ipv4.sin_addr, peer.ipv4, 4);
  } else if (peer.family == AddressFamily::kIpv6) {
    address.ipv6.family = kIpv6Family;
    address.ipv6.port = htons(peer.port);
    std::memcpy(address.ipv6.address, peer.ipv6, 16);
    address.ipv6.scopeId = peer.ipv6Zone;
  } else {
    address.ipx.sa_family = kIpxFamily;
    std::memcpy(address.ipx.sa_netnum, peer.ipxNetwork, 4);
    std::memcpy(address.ipx.sa_nodenum, peer.ipxNode, 6);
    address.ipx.sa_socket = htons(peer.ipxSocket);
  }
  return address;
}

bool FromSocketAddress(const SocketAddress& address, PeerAddress* outPeer) {
  if (address.generic.sa_family == AF_INET) {
    uint8_t ipv4[4];
    std::memcpy(ipv4, &address.ipv4.sin_addr, 4);
    *outPeer = PeerAddress::Ipv4(ipv4, ntohs(address.ipv4.sin_port));
    return true;
  }
  if (address.generic.sa_family == kIpv6Family) {
    *outPeer = PeerAddress::Ipv6(address.ipv6.address, ntohs(address.ipv6.port),
                                 address.ipv6.scopeId);
    return true;
  }
  if (address.generic.sa_family == kIpxFamily) {
    uint8_t network[4];
    uint8_t node[6];
    std::memcpy(network, address.ipx.sa_netnum, 4);
    std::memcpy(node, address.ipx.sa_nodenum, 6);
    *outPeer = PeerAddress::Ipx(network, node, ntohs(address.ipx.sa_socket));
    return true;
  }
  return false;
}

// Microseconds of a counter that runs from boot and cannot be set. Split into whole
// seconds and the rest, so that the product never overflows however long the machine
// has been up.
int64_t CounterMicroseconds() {
  LARGE_INTEGER frequency;
  LARGE_INTEGER counter;
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
      !QueryPerformanceCounter(&counter)) {
    return static_cast<int64_t>(GetTickCount()) * 1000;
  }
  const int64_t ticks = counter.QuadPart;
  const int64_t perSecond = frequency.QuadPart;
  return (ticks / perSecond) * 1000000 + (ticks % perSecond) * 1000000 / perSecond;
}

// What IPv6 takes from ws2_32.dll: null where the system has no Winsock 2.
struct Winsock2Calls {
  using OpenFn = SOCKET(WINAPI*)(int, int, int);
  using SendToFn = int(WINAPI*)(SOCKET, const char*, int, int, const sockaddr*, int);
  OpenFn open = nullptr;
  SendToFn sendTo = nullptr;
};

template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  // Through the generic function type, which GetProcAddress's result may be cast from.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Loaded at the first IPv6 socket and never let go of, as the process keeps Winsock.
const Winsock2Calls& Winsock2() {
  static const Winsock2Calls calls = [] {
    Winsock2Calls found;
    const HMODULE module = LoadLibraryA("ws2_32.dll");
    if (module == nullptr) return found;
    found.open = Lookup<Winsock2Calls::OpenFn>(module, "socket");
    found.sendTo = Lookup<Winsock2Calls::SendToFn>(module, "sendto");
    if (found.open == nullptr || found.sendTo == nullptr) found = Winsock2Calls{};
    return found;
  }();
  return calls;
}

class WinsockSocketLayer final : public SocketLayer {
 public:
  bool Start() override {
    WSADATA data;
    return WSAStartup(kWinsockVersion, &data) == 0;
  }

  int32_t End() override {
    if (WSACleanup() != 0) return -1;
    // The last cleanup closed every socket of the process. The host's own starts count
    // too, so only Winsock can tell whether this was the last.
    if (!Started()) EndGeneration();
    return 0;
  }

  SocketHandle Open(AddressFamily family) override {
    if (family == AddressFamily::kIpv6) {
      const Winsock2Calls& winsock2 = Winsock2();
      if (winsock2.open == nullptr) return kInvalidSocket;
      const SOCKET socket = winsock2.open(kIpv6Family, SOCK_DGRAM, 0);
      return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(socket);
    }
    // Without an IPX protocol on the machine (as on every current Windows) this fails,
    // and so does every exchange over IPX.
    const SOCKET socket = family == AddressFamily::kIpv4
                              ? ::socket(AF_INET, SOCK_DGRAM, 0)
                              : ::socket(kIpxFamily, SOCK_DGRAM, NSPROTO_IPX);
    return socket == INVALID_SOCKET ? kInvalidSocket : static_cast<SocketHandle>(socket);
  }

  bool Bind(SocketHandle socket, const PeerAddress& local) override {
    const SocketAddress address = ToSocketAddress(local);
    return bind(Handle(socket), &address.generic, AddressSize(local)) == 0;
  }

  bool SetNonBlocking(SocketHandle socket) override {
    u_long on = 1;
    return ioctlsocket(Handle(socket), FIONBIO, &on) == 0;
  }

  bool PermitBroadcast(SocketHandle socket) override {
    const int32_t on = 1;
    return setsockopt(Handle(socket), SOL_SOCKET, SO_BROADCAST,
                      reinterpret_cast<const char*>(&on), sizeof(on)) == 0;
  }

  bool RequestReceiveBuffer(SocketHandle socket, int32_t bytes) override {
    const int32_t size = bytes;
    return setsockopt(Handle(socket), SOL_SOCKET, SO_RCVBUF,
                      reinterpret_cast<const char*>(&size), sizeof(size)) == 0;
  }

  WaitResult Wait(SocketHandle socket, Readiness readiness, WaitLimit limit) override {
    return WaitInSlices(limit, [&](WaitLimit left) -> std::optional<WaitResult> {
      timeval timeout;
      timeout.tv_sec = static_cast<long>(
          left.seconds < kLongestSelectSeconds ? left.seconds : kLongestSelectSeconds);
      timeout.tv_usec = static_cast<long>(left.seconds < kLongestSelectSeconds
                                              ? left.microseconds
                                              : 0);
      fd_set set;
      FD_ZERO(&set);
      FD_SET(Handle(socket), &set);
      const int ready = readiness == Readiness::kReadable
                            ? select(0, &set, nullptr, nullptr, &timeout)
                            : select(0, nullptr, &set, nullptr, &timeout);
      if (ready == SOCKET_ERROR) return WaitResult::kFailed;
      return ready > 0 ? WaitResult::kReady : WaitResult::kTimedOut;
    });
  }

  int32_t SendTo(SocketHandle socket, const uint8_t* bytes, size_t count,
                 const PeerAddress& destination) override {
    if (count > INT_MAX) return kSendFailed;
    const SocketAddress address = ToSocketAddress(destination);
    // An IPv6 socket was opened through Winsock 2, and only that sendto knows its address.
    const bool ipv6 = destination.family == AddressFamily::kIpv6;
    if (ipv6 && Winsock2().sendTo == nullptr) return kSendFailed;
    // A datagram socket may hand an earlier send's ICMP report to the next send as well
    // as to the next receive; the failed call took it, and the datagram goes again.
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int sent =
          ipv6 ? Winsock2().sendTo(Handle(socket), reinterpret_cast<const char*>(bytes),
                                   static_cast<int>(count), 0, &address.generic,
                                   kIpv6SocketAddressSize)
               : sendto(Handle(socket), reinterpret_cast<const char*>(bytes),
                        static_cast<int>(count), 0, &address.generic, AddressSize(destination));
      if (sent != SOCKET_ERROR) return sent;
      const int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) return kSendWouldBlock;
      if (!EarlierIcmpReport(error)) break;
    }
    return kSendFailed;
  }

  ReceiveResult ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                            PeerAddress* outSender) override {
    MakeRoomForTheNextDatagram(socket, buffer);
    SocketAddress address;
    std::memset(&address, 0, sizeof(address));
    // Room for an IPv6 sender; an IPv4 or IPX one takes its 16 bytes of it.
    int addressSize = sizeof(address);
    const int received =
        recvfrom(Handle(socket), reinterpret_cast<char*>(buffer.Data()), Capacity(buffer), 0,
                 &address.generic, &addressSize);
    ReceiveResult result;
    if (received == SOCKET_ERROR) {
      // WSAEMSGSIZE: the datagram was longer than the buffer could grow, and Winsock has
      // dropped what did not fit. An ICMP report of an earlier send (a port unreachable
      // gives WSAECONNRESET) takes the place of a datagram that never came, and on a
      // socket kept between exchanges it may be an earlier exchange's: neither ends this
      // one. Any other error is a failed receive.
      const int error = WSAGetLastError();
      if (error == WSAEWOULDBLOCK) {
        result.status = ReceiveStatus::kNothingWaiting;
      } else if (error == WSAEMSGSIZE || EarlierIcmpReport(error)) {
        result.status = ReceiveStatus::kDiscarded;
      } else {
        result.status = ReceiveStatus::kFailed;
      }
      return result;
    }
    PeerAddress sender;
    if (!FromSocketAddress(address, &sender)) return result;
    if (outSender != nullptr) *outSender = sender;
    result.status = ReceiveStatus::kReceived;
    result.byteCount = static_cast<size_t>(received);
    return result;
  }

  void Close(SocketHandle socket) override { closesocket(Handle(socket)); }
  // Closed by the last WSACleanup; its number may now be another socket's.
  void Forget(SocketHandle) override {}

  bool ParseIpv4(const char* text, uint8_t outAddress[4]) override {
    const char* given = text != nullptr ? text : "";
    const unsigned long address = inet_addr(given);
    std::memcpy(outAddress, &address, 4);
    // inet_addr gives all bits set for a text it cannot read and for the limited
    // broadcast address alike; hosts write the latter as this one text.
    return address != INADDR_NONE || std::strcmp(given, "255.255.255.255") == 0;
  }

  // Zones are given by number: the names of interfaces are no Winsock call.
  uint32_t InterfaceIndex(const char*) override { return 0; }

  bool HostName(char* outName, size_t size) override {
    if (size == 0 || size > INT_MAX || !Started()) return false;
    if (gethostname(outName, static_cast<int>(size)) != 0) return false;
    outName[size - 1] = '\0';
    return true;
  }

  // The host entry's address list, in its own order, up to the null entry that ends it.
  bool HostAddresses(const char* hostName, std::vector<PeerAddress>* outAddresses) override {
    const hostent* entry = gethostbyname(hostName);
    if (entry == nullptr) return false;
    if (entry->h_addrtype != AF_INET || entry->h_length != 4) return true;
    for (char** address = entry->h_addr_list; address != nullptr && *address != nullptr;
         ++address) {
      uint8_t ipv4[4];
      std::memcpy(ipv4, *address, 4);
      outAddresses->push_back(PeerAddress::Ipv4(ipv4, 0));
    }
    return true;
  }

  int64_t SteadyMicroseconds() override { return CounterMicroseconds(); }

  void PauseOneMillisecond() override { Sleep(1); }

 private:
  static SOCKET Handle(SocketHandle socket) { return static_cast<SOCKET>(socket); }

  // The errors by which a datagram socket passes on the ICMP report that an earlier
  // datagram drew: port unreachable, and time to live exceeded.
  static bool EarlierIcmpReport(int error) {
    return error == WSAECONNRESET || error == WSAENETRESET;
  }

  static int Capacity(const MessageBuffer& buffer) {
    return buffer.Capacity() > INT_MAX ? INT_MAX : static_cast<int>(buffer.Capacity());
  }

  // Winsock drops what does not fit the buffer of a receive, so the buffer must hold the
  // datagram first. FIONREAD gives the first datagram's size in Windows Sockets 1.1 (and
  // under Wine), but every byte queued on later Windows: only when it says more than the
  // buffer holds does a peek, which keeps the datagram queued, tell whether it fits.
  static void MakeRoomForTheNextDatagram(SocketHandle socket, MessageBuffer& buffer) {
    u_long waiting = 0;
    if (ioctlsocket(Handle(socket), FIONREAD, &waiting) != 0 || waiting <= buffer.Capacity()) {
      return;
    }
    SocketAddress address;
    int addressSize = sizeof(address);
    const int peeked = recvfrom(Handle(socket), reinterpret_cast<char*>(buffer.Data()),
                                Capacity(buffer), MSG_PEEK, &address.generic, &addressSize);
    if (peeked != SOCKET_ERROR || WSAGetLastError() != WSAEMSGSIZE) return;
    buffer.Reserve(waiting < kMaxDatagramSize ? static_cast<size_t>(waiting) : kMaxDatagramSize);
  }

  // Windows refuses gethostname until WSAStartup; Wine answers it all the same. A socket
  // that Winsock will not open for want of a start tells the same on both, and on
  // either the host's own WSAStartup counts, as it does for gethostname on Windows.
  static bool Started() {
    const SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (probe != INVALID_SOCKET) {
      closesocket(probe);
      return true;
    }
    return WSAGetLastError() != WSANOTINITIALISED;
  }
};

}  // namespace

SocketLayer& PlatformSocketLayer() {
  static WinsockSocketLayer layer;
  return layer;
}

}  // namespace ondrix
