// The platform's socket layer as the process sees it through the exports: starts are
// counted, each close ends one, and while none is outstanding no socket opens and the
// host's addresses cannot be listed. The layer is process-wide, so this is a binary of
// its own, and it sends nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "exchange/socket_layer.h"
#include "ondrix.h"

namespace ondrix {
namespace {

// Whether a datagram socket of the family opens now; it is closed at once.
bool Opens(AddressFamily family) {
  SocketLayer& layer = PlatformSocketLayer();
  const SocketHandle socket = layer.Open(family);
  if (socket == kInvalidSocket) return false;
  layer.Close(socket);
  return true;
}

// A Load on a session whose wait is 5 s ends at once when no socket opens.
void ExpectLoadFailsAtOnce() {
  OndrixHandle session = nullptr;
  ASSERT_NE(Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, &session), nullptr);
  SetAddress("127.0.0.1", session);
  SetWaitTime(5, 0, session);
  OidMess record{};
  std::strcpy(record.oid, "1.3.6.1.2.1.1.1.0");
  record.type = ONDRIX_NULL;
  ASSERT_EQ(SetOidMess(&record, 1, session), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Load(session), -1);
  EXPECT_EQ(QuickLoad(session), -1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(GetError_Sts(session), 0);
  Quit(session);
}

void ExpectNoHostName() {
  char slots[32];
  std::memset(slots, '#', sizeof(slots));
  EXPECT_EQ(GetMyIPAddress(slots, 16, 2), -1);
  for (char c : slots) ASSERT_EQ(c, '#') << "nothing is written";
}

TEST(PlatformLayer, StartsAreCounted) {
  // Nothing has started the layer in this process yet.
  EXPECT_FALSE(Opens(AddressFamily::kIpv4));
  ExpectNoHostName();
  ExpectLoadFailsAtOnce();
  EXPECT_EQ(WinsockClose(), -1);

  EXPECT_EQ(WinsockStart(), 1);
  EXPECT_EQ(WinsockStart(), 1);
  EXPECT_TRUE(Opens(AddressFamily::kIpv4));
#ifndef _WIN32
  EXPECT_FALSE(Opens(AddressFamily::kIpx)) << "Linux has no IPX sockets";
#endif
  char slots[64] = {};
  EXPECT_GE(GetMyIPAddress(slots, 16, 4), 0);

  EXPECT_EQ(WinsockClose(), 0);
  EXPECT_TRUE(Opens(AddressFamily::kIpv4)) << "one start is still outstanding";
  EXPECT_EQ(WinsockClose(), 0);
  EXPECT_EQ(WinsockClose(), -1);

  EXPECT_FALSE(Opens(AddressFamily::kIpv4));
  ExpectNoHostName();
  ExpectLoadFailsAtOnce();
}

TEST(PlatformLayer, VersionInfo) {
  double version = 0;
  EXPECT_EQ(Get_VersionInfo(&version), 0);
  EXPECT_EQ(version, 1.38);
}

}  // namespace
}  // namespace ondrix
