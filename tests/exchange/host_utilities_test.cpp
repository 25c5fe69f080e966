// SPDX-License-Identifier: MIT
// The host utilities through the socket double: the slots GetMyIPAddress fills (or does
// not touch) for every result, and the version number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_socket_layer.h"
#include "hex.h"
#include "interface/host_utilities.h"

namespace ondrix {
namespace {

using test::FakeSocketLayer;

// This byte occurs neither in an address text nor in zero padding, so any '#' left in the picture
// is a byte the call did not write.
constexpr char kUntouched = '#';
// The largest case allows 4 slots of 16 bytes, 64 in all, which leaves 8 bytes to show a write
// past the last slot.
constexpr size_t kArraySize = 72;

struct Case {
  const char* name;
  std::vector<std::string> addresses;
  // Bytes from one slot to the next, and so the most of one address that a slot can hold.
  int32_t stride;
  int32_t max;
  int32_t result;
  // The slot array afterwards, '#' for bytes not written and '0' for zero bytes.
  std::string slots;
  // Both flags come last with defaults, so a row names them only to make that step fail.
  bool hostName = true;
  bool lookUp = true;
};

std::string Picture(const char* bytes, size_t count) {
  std::string picture;
  for (size_t i = 0; i < count; ++i) picture += bytes[i] == '\0' ? '0' : bytes[i];
  return picture;
}

// An empty picture becomes 72 '#', which is how a row says that nothing was written.
std::string Padded(std::string picture) {
  picture.resize(kArraySize, kUntouched);
  return picture;
}

TEST(GetMyIPAddress, Slots) {
  const std::vector<std::string> two = {"10.1.2.3", "192.168.100.200"};
  const Case kCases[] = {
      {"stride 16, max 4, two addresses: two padded slots", two, 16, 4, 2,
       "10.1.2.300000000192.168.100.2000"},
      {"stride 8 cuts 192.168.100.200 to eight characters", {"192.168.100.200"}, 8, 4, 1,
       "192.168."},
      {"stride 8, two addresses", two, 8, 4, 2, "10.1.2.3192.168."},
      {"stride 15: the whole text without a terminator", {"192.168.100.200"}, 15, 2, 1,
       "192.168.100.200"},
      {"stride 16: the text and its terminator", {"192.168.100.200"}, 16, 2, 1,
       "192.168.100.2000"},
      {"max 1 with two addresses: one written", two, 16, 1, 1, "10.1.2.300000000"},
      {"max 2 with two addresses: both", two, 16, 2, 2, "10.1.2.300000000192.168.100.2000"},
      {"no address: 0", {}, 16, 4, 0, ""},
      {"max 0: no slots", two, 16, 0, ONDRIX_NO_SLOTS, ""},
      {"max -1: no slots", two, 16, -1, ONDRIX_NO_SLOTS, ""},
      {"stride 0: nothing fits, the addresses are counted", two, 0, 4, 2, ""},
      {"host name unreadable", two, 16, 4, ONDRIX_NO_HOST_NAME, "", false, true},
      {"host name unreadable comes before max 0", two, 16, 0, ONDRIX_NO_HOST_NAME, "", false,
       true},
      {"no host entry", two, 16, 4, ONDRIX_NO_HOST_ENTRY, "", true, false},
      {"no host entry comes before max 0", two, 16, 0, ONDRIX_NO_HOST_ENTRY, "", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new double for each row, so no host name or address list carries over.
    FakeSocketLayer sockets;
    ASSERT_TRUE(sockets.Start());
    sockets.SetHostName("testhost", c.hostName);
    sockets.SetHostAddresses(c.addresses, c.lookUp);
    char slots[kArraySize];
    std::memset(slots, kUntouched, sizeof(slots));
    EXPECT_EQ(GetMyIPAddress(sockets, slots, c.stride, c.max), c.result);
    // Compares the whole array, so bytes beyond the slots in use are checked too.
    EXPECT_EQ(Picture(slots, sizeof(slots)), Padded(c.slots));
  }
}

TEST(GetMyIPAddress, NoHostNameBeforeTheLayerStarts) {
  FakeSocketLayer sockets;
  // With an address listed, the result cannot come from an empty list, which would give 0.
  sockets.SetHostAddresses({"10.1.2.3"});
  char slots[16];
  std::memset(slots, kUntouched, sizeof(slots));
  EXPECT_EQ(GetMyIPAddress(sockets, slots, 16, 1), ONDRIX_NO_HOST_NAME);
  EXPECT_EQ(Picture(slots, sizeof(slots)), std::string(16, kUntouched));
}

TEST(GetVersionInfo, StoresTheVersion) {
  // Starts at a wrong value, so a call that returns 0 without storing fails below.
  double version = 0;
  EXPECT_EQ(GetVersionInfo(&version), 0);
  EXPECT_EQ(version, 1.38);
}

}  // namespace
}  // namespace ondrix
