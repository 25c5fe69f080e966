// SPDX-License-Identifier: MIT
// The platform's socket layer as the process sees it through the exports: starts are
// counted, each close ends one, and while none is outstanding no socket opens and the
// host's addresses cannot be listed. The layer is process-wide, so this is a binary of
// its own. It sends nothing: a Load before the start runs with the network tests.
#include <gtest/gtest.h>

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

void ExpectNoHostName() {
  char slots[32];
  std::memset(slots, '#', sizeof(slots));
  EXPECT_EQ(GetMyIPAddress(slots, 16, 2), ONDRIX_NO_HOST_NAME);
  for (char c : slots) ASSERT_EQ(c, '#') << "nothing is written";
}

TEST(PlatformLayer, StartsAreCounted) {
  // Nothing has started the layer in this process yet.
  EXPECT_FALSE(Opens(AddressFamily::kIpv4));
  ExpectNoHostName();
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
}

TEST(PlatformLayer, VersionInfo) {
  double version = 0;
  EXPECT_EQ(Get_VersionInfo(&version), 0);
  EXPECT_EQ(version, 1.38);
}

}  // namespace
}  // namespace ondrix
