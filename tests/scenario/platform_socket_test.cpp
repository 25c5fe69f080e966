// SPDX-License-Identifier: MIT
// The platform's own socket layer (POSIX natively, Winsock 1.1 and for IPv6 Winsock 2 in
// the Windows build), over loopback inside a private network namespace: the rules the
// exchanges rely on hold on both, and where the platforms differ by nature the test says which way each goes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/socket_layer.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace ondrix::test {
namespace {

constexpr uint8_t kLoopback[4] = {127, 0, 0, 1};
constexpr uint8_t kSecondLoopback[4] = {127, 0, 0, 2};
constexpr uint8_t kAnyAddress[4] = {0, 0, 0, 0};
constexpr uint8_t kLoopbackBroadcast[4] = {127, 255, 255, 255};
constexpr uint16_t kReceiverPort = 16161;
constexpr uint16_t kSenderPort = 16162;
constexpr uint16_t kBroadcastPort = 16163;
constexpr uint16_t kNobodyPort = 16169;

bool UnderWine() {
#if defined(_WIN32)
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Each test but the counting one runs with the layer started once, and ends it.
class PlatformSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(layer_.Start()); }
  void TearDown() override {
    for (SocketHandle socket : opened_) layer_.Close(socket);
    EXPECT_EQ(layer_.End(), 0);
  }

  SocketHandle OpenBound(const uint8_t address[4], uint16_t port) {
    const SocketHandle socket = layer_.Open(AddressFamily::kIpv4);
    EXPECT_NE(socket, kInvalidSocket);
    if (socket == kInvalidSocket) return socket;
    opened_.push_back(socket);
    EXPECT_TRUE(layer_.Bind(socket, PeerAddress::Ipv4(address, port)));
    return socket;
  }

  int32_t Send(SocketHandle socket, const std::string& bytes, const uint8_t address[4],
               uint16_t port) {
    return layer_.SendTo(socket, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                         PeerAddress::Ipv4(address, port));
  }

  // Waits up to two seconds for a datagram on socket, then takes it (its sender into
  // *from); a failed receive when none came.
  ReceiveResult WaitAndReceive(SocketHandle socket, MessageBuffer& buffer,
                               PeerAddress* from = nullptr) {
    const WaitResult waited = layer_.WaitReadable(socket, WaitLimit::FromMicroseconds(2000000));
    EXPECT_EQ(waited, WaitResult::kReady);
    if (waited != WaitResult::kReady) return ReceiveResult{};
    return layer_.ReceiveFrom(socket, buffer, from);
  }

  static std::string TextOf(const MessageBuffer& buffer, const ReceiveResult& received) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), received.byteCount);
  }

  SocketLayer& layer_ = PlatformSocketLayer();
  std::vector<SocketHandle> opened_;
};

TEST(PlatformSocketStart, StartsAreCountedAndNothingOpensOutsideThem) {
  SocketLayer& layer = PlatformSocketLayer();
  EXPECT_EQ(layer.Open(AddressFamily::kIpv4), kInvalidSocket);
  EXPECT_EQ(layer.End(), -1);
  ASSERT_TRUE(layer.Start());
  ASSERT_TRUE(layer.Start());
  const SocketHandle socket = layer.Open(AddressFamily::kIpv4);
  EXPECT_NE(socket, kInvalidSocket);
  if (socket != kInvalidSocket) layer.Close(socket);
  EXPECT_EQ(layer.End(), 0);
  EXPECT_EQ(layer.End(), 0);
  EXPECT_EQ(layer.End(), -1);
  EXPECT_EQ(layer.Open(AddressFamily::kIpv4), kInvalidSocket);
}

TEST(PlatformSocketStart, HostNameNeedsAStart) {
  SocketLayer& layer = PlatformSocketLayer();
  char name[256] = {};
  // Windows refuses gethostname before WSAStartup; the other layers keep the rule (Wine
  // would answer it).
  EXPECT_FALSE(layer.HostName(name, sizeof(name)));
  ASSERT_TRUE(layer.Start());
  EXPECT_TRUE(layer.HostName(name, sizeof(name)));
  EXPECT_GT(std::strlen(name), 0u);
  std::vector<PeerAddress> addresses;
  EXPECT_TRUE(layer.HostAddresses(name, &addresses));
  for (const PeerAddress& address : addresses) {
    EXPECT_EQ(address.family, AddressFamily::kIpv4);
  }
  EXPECT_EQ(layer.End(), 0);
  EXPECT_FALSE(layer.HostName(name, sizeof(name)));
}

struct Ipv4Text {
  const char* text;
  uint8_t address[4];
  bool readable;
};

TEST(PlatformSocketParse, ReadsDottedTextAsInetAddr) {
  // inet_addr's own forms: fewer parts fill the last one, parts may be hexadecimal or
  // octal; anything unreadable is all bits set, and told apart from 255.255.255.255.
  const Ipv4Text cases[] = {
      {"127.0.0.1", {127, 0, 0, 1}, true},
      {"192.168.100.200", {192, 168, 100, 200}, true},
      {"255.255.255.255", {255, 255, 255, 255}, true},
      {"127.1", {127, 0, 0, 1}, true},
      {"10.1.258", {10, 1, 1, 2}, true},
      {"0x7f.0.0.1", {127, 0, 0, 1}, true},
      {"010.0.0.1", {8, 0, 0, 1}, true},
      {"127.0.0.256", {255, 255, 255, 255}, false},
      {"host.example", {255, 255, 255, 255}, false},
      {"1.2.3.4.5", {255, 255, 255, 255}, false},
      {"127.0.0.1:161", {255, 255, 255, 255}, false},
  };
  SocketLayer& layer = PlatformSocketLayer();
  for (const Ipv4Text& entry : cases) {
    uint8_t address[4] = {1, 1, 1, 1};
    EXPECT_EQ(layer.ParseIpv4(entry.text, address), entry.readable) << entry.text;
    EXPECT_EQ(std::memcmp(address, entry.address, 4), 0)
        << entry.text << " read as " << int{address[0]} << "." << int{address[1]} << "."
        << int{address[2]} << "." << int{address[3]};
  }
}

TEST(PlatformSocketParse, EmptyTextIsNoAddress) {
  // Current Windows, Wine and glibc agree; Windows before Server 2003 read it as 0.0.0.0.
  uint8_t address[4] = {1, 1, 1, 1};
  EXPECT_FALSE(PlatformSocketLayer().ParseIpv4("", address));
  const uint8_t none[4] = {255, 255, 255, 255};
  EXPECT_EQ(std::memcmp(address, none, 4), 0)
      << "read as " << int{address[0]} << "." << int{address[1]} << "." << int{address[2]}
      << "." << int{address[3]};
}

TEST_F(PlatformSocketTest, DatagramArrivesWholeWithItsSender) {
  const SocketHandle receiver = OpenBound(kLoopback, kReceiverPort);
  const SocketHandle sender = OpenBound(kSecondLoopback, kSenderPort);
  ASSERT_EQ(layer_.WaitWritable(sender, WaitLimit::FromMicroseconds(1000000)),
            WaitResult::kReady);
  ASSERT_EQ(Send(sender, "one datagram", kLoopback, kReceiverPort), 12);
  MessageBuffer buffer;
  PeerAddress from;
  const ReceiveResult received = WaitAndReceive(receiver, buffer, &from);
  ASSERT_EQ(received.status, ReceiveStatus::kReceived);
  EXPECT_EQ(TextOf(buffer, received), "one datagram");
  EXPECT_EQ(from.family, AddressFamily::kIpv4);
  // Wine binds a datagram socket given an interface's address to that interface and any
  // address, so it sends from the interface's first address.
  const uint8_t* expectedSender = UnderWine() ? kLoopback : kSecondLoopback;
  EXPECT_EQ(std::memcmp(from.ipv4, expectedSender, 4), 0)
      << "from " << int{from.ipv4[0]} << "." << int{from.ipv4[1]} << "." << int{from.ipv4[2]}
      << "." << int{from.ipv4[3]};
  EXPECT_EQ(from.port, kSenderPort);
}

// Datagrams longer than the buffer holds are taken whole, the buffer grown for them; a
// short one queued ahead of a long one does not grow it.
TEST_F(PlatformSocketTest, DatagramsLongerThanTheBufferArriveWhole) {
  const SocketHandle receiver = OpenBound(kLoopback, kReceiverPort);
  const SocketHandle sender = OpenBound(kSecondLoopback, kSenderPort);
  ASSERT_TRUE(layer_.SetNonBlocking(receiver));
  ASSERT_TRUE(layer_.RequestReceiveBuffer(receiver, 1024 * 1024));
  auto pattern = [](size_t size, char seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 13);
    return bytes;
  };
  const std::vector<std::string> sent = {"short", pattern(3000, 'a'), pattern(1501, 'b'),
                                         pattern(kMaxDatagramSize, 'c'), "after"};
  for (const std::string& bytes : sent) {
    ASSERT_EQ(Send(sender, bytes, kLoopback, kReceiverPort), static_cast<int32_t>(bytes.size()));
  }
  MessageBuffer buffer;
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const ReceiveResult received = WaitAndReceive(receiver, buffer);
    ASSERT_EQ(received.status, ReceiveStatus::kReceived);
    ASSERT_EQ(received.byteCount, sent[i].size());
    EXPECT_EQ(TextOf(buffer, received), sent[i]);
    if (i == 0) {
      EXPECT_EQ(buffer.Capacity(), kInlineMessageSize);
    }
  }
  EXPECT_EQ(buffer.Capacity(), kMaxDatagramSize);
  EXPECT_EQ(layer_.ReceiveFrom(receiver, buffer, nullptr).status, ReceiveStatus::kNothingWaiting);
}

TEST_F(PlatformSocketTest, WaitForAnAnswerEndsWithItsLimit) {
  const SocketHandle receiver = OpenBound(kLoopback, kReceiverPort);
  const int64_t start = layer_.SteadyMicroseconds();
  EXPECT_EQ(layer_.WaitReadable(receiver, WaitLimit::FromMicroseconds(200000)),
            WaitResult::kTimedOut);
  const int64_t waited = layer_.SteadyMicroseconds() - start;
  EXPECT_GE(waited, 190000);
  EXPECT_LT(waited, 2000000);
  EXPECT_EQ(layer_.WaitReadable(receiver, WaitLimit{}), WaitResult::kTimedOut);
}

TEST_F(PlatformSocketTest, BroadcastNeedsPermission) {
  const SocketHandle receiver = OpenBound(kAnyAddress, kBroadcastPort);
  const SocketHandle sender = OpenBound(kLoopback, kSenderPort);
  EXPECT_EQ(Send(sender, "refused", kLoopbackBroadcast, kBroadcastPort), -1);
  ASSERT_TRUE(layer_.PermitBroadcast(sender));
  EXPECT_TRUE(layer_.RequestReceiveBuffer(receiver, 4 * 1024 * 1024));
  ASSERT_EQ(Send(sender, "to everyone", kLoopbackBroadcast, kBroadcastPort), 11);
  MessageBuffer buffer;
  PeerAddress from;
  const ReceiveResult received = WaitAndReceive(receiver, buffer, &from);
  ASSERT_EQ(received.status, ReceiveStatus::kReceived);
  EXPECT_EQ(TextOf(buffer, received), "to everyone");
  EXPECT_EQ(std::memcmp(from.ipv4, kLoopback, 4), 0);
}

// A datagram to a port nobody listens on draws an ICMP port unreachable. Windows hands it
// to the next receive (or send) as WSAECONNRESET, which the layer reports as a discarded
// datagram; an unconnected Linux socket is not told. Either way the socket goes on: the
// next send goes out and the next datagram arrives, as on a socket a session keeps.
TEST_F(PlatformSocketTest, PortUnreachableIsNeverAnAnswerNorAFailure) {
  const SocketHandle socket = OpenBound(kLoopback, kSenderPort);
  const SocketHandle peer = OpenBound(kSecondLoopback, kReceiverPort);
  ASSERT_EQ(Send(socket, "anyone?", kLoopback, kNobodyPort), 7);
  const WaitResult waited = layer_.WaitReadable(socket, WaitLimit::FromMicroseconds(300000));
  MessageBuffer buffer;
  if (waited == WaitResult::kReady) {
    EXPECT_EQ(layer_.ReceiveFrom(socket, buffer, nullptr).status, ReceiveStatus::kDiscarded);
  }
#if defined(_WIN32)
  if (!UnderWine()) {
    EXPECT_EQ(waited, WaitResult::kReady);
  }
#else
  EXPECT_EQ(waited, WaitResult::kTimedOut);
#endif
  ASSERT_EQ(Send(socket, "again", kLoopback, kNobodyPort), 5);
  ASSERT_EQ(Send(socket, "hello", kSecondLoopback, kReceiverPort), 5);
  ASSERT_EQ(WaitAndReceive(peer, buffer).status, ReceiveStatus::kReceived);
  ASSERT_EQ(Send(peer, "back", kLoopback, kSenderPort), 4);
  // What the second unreachable left is passed over; the answer then arrives.
  ReceiveResult received;
  for (int k = 0; k < 4; ++k) {
    received = WaitAndReceive(socket, buffer);
    if (received.status != ReceiveStatus::kDiscarded) break;
  }
  ASSERT_EQ(received.status, ReceiveStatus::kReceived);
  EXPECT_EQ(TextOf(buffer, received), "back");
}

// A socket made non-blocking: a receive with nothing queued says so at once, and one that
// finds a datagram of no bytes takes it (it is not mistaken for an empty queue).
TEST_F(PlatformSocketTest, NonBlockingReceivesTellAnEmptyQueueFromAnEmptyDatagram) {
  const SocketHandle receiver = OpenBound(kLoopback, kReceiverPort);
  const SocketHandle sender = OpenBound(kSecondLoopback, kSenderPort);
  ASSERT_TRUE(layer_.SetNonBlocking(receiver));
  MessageBuffer buffer;
  EXPECT_EQ(layer_.ReceiveFrom(receiver, buffer, nullptr).status, ReceiveStatus::kNothingWaiting);
  ASSERT_EQ(Send(sender, "", kLoopback, kReceiverPort), 0);
  const ReceiveResult received = WaitAndReceive(receiver, buffer);
  EXPECT_EQ(received.status, ReceiveStatus::kReceived);
  EXPECT_EQ(received.byteCount, 0u);
  EXPECT_EQ(layer_.ReceiveFrom(receiver, buffer, nullptr).status, ReceiveStatus::kNothingWaiting);
}

// IPv6 on ::1: an exchange's datagrams both ways, the sender read back with its port, on
// Winsock through Winsock 2. Both sockets are bound so that the sender's port is known.
TEST_F(PlatformSocketTest, Ipv6DatagramsArriveWithTheirSender) {
  uint8_t loopback6[16] = {};
  loopback6[15] = 1;
  const SocketHandle receiver = layer_.Open(AddressFamily::kIpv6);
  const SocketHandle sender = layer_.Open(AddressFamily::kIpv6);
  ASSERT_NE(receiver, kInvalidSocket);
  ASSERT_NE(sender, kInvalidSocket);
  opened_.push_back(receiver);
  opened_.push_back(sender);
  ASSERT_TRUE(layer_.Bind(receiver, PeerAddress::Ipv6(loopback6, kReceiverPort, 0)));
  ASSERT_TRUE(layer_.Bind(sender, PeerAddress::Ipv6(loopback6, kSenderPort, 0)));
  const std::string request = "over IPv6";
  ASSERT_EQ(layer_.SendTo(sender, reinterpret_cast<const uint8_t*>(request.data()), request.size(),
                          PeerAddress::Ipv6(loopback6, kReceiverPort, 0)),
            static_cast<int32_t>(request.size()));
  MessageBuffer buffer;
  PeerAddress from;
  ReceiveResult received = WaitAndReceive(receiver, buffer, &from);
  ASSERT_EQ(received.status, ReceiveStatus::kReceived);
  EXPECT_EQ(TextOf(buffer, received), request);
  EXPECT_EQ(from.family, AddressFamily::kIpv6);
  EXPECT_EQ(std::memcmp(from.ipv6, loopback6, 16), 0);
  EXPECT_EQ(from.port, kSenderPort);

  // The answer goes back to the sender as it was read, a long one whole.
  const std::string answer(3000, 'a');
  ASSERT_EQ(layer_.SendTo(receiver, reinterpret_cast<const uint8_t*>(answer.data()),
                          answer.size(), from),
            static_cast<int32_t>(answer.size()));
  MessageBuffer small;
  received = WaitAndReceive(sender, small, &from);
  ASSERT_EQ(received.status, ReceiveStatus::kReceived);
  EXPECT_EQ(TextOf(small, received), answer);
  EXPECT_EQ(from.port, kReceiverPort);
}

TEST_F(PlatformSocketTest, NoIpxHere) {
  EXPECT_EQ(layer_.Open(AddressFamily::kIpx), kInvalidSocket);
}

TEST_F(PlatformSocketTest, ClockRunsAndPauseIsShort) {
  const int64_t before = layer_.SteadyMicroseconds();
  layer_.PauseOneMillisecond();
  const int64_t after = layer_.SteadyMicroseconds();
  EXPECT_GE(after - before, 500);
  EXPECT_LT(after - before, 1000000);
}

}  // namespace
}  // namespace ondrix::test
