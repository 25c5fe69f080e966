// SPDX-License-Identifier: MIT
// The host utilities: the machine's IPv4 addresses as the platform lists them for its
// host name, and the library's version number.
#include "interface/host_utilities.h"

#include <cstring>
#include <vector>

#include "ondrix.h"

namespace ondrix {
namespace {

constexpr size_t kHostNameSize = 255;
constexpr int32_t kNoHostName = ONDRIX_NO_HOST_NAME;
constexpr int32_t kNoHostEntry = ONDRIX_NO_HOST_ENTRY;
constexpr int32_t kNoSlots = ONDRIX_NO_SLOTS;

}  // namespace

int32_t GetMyIPAddress(SocketLayer& sockets, char* out, int32_t stride, int32_t max) {
  char hostName[kHostNameSize + 1] = {};
  if (!sockets.HostName(hostName, kHostNameSize)) return kNoHostName;
  hostName[kHostNameSize] = '\0';
  std::vector<PeerAddress> addresses;
  if (!sockets.HostAddresses(hostName, &addresses)) return kNoHostEntry;
  // A stride of 0 copies nothing into each slot, as strncpy with a count of 0; only a
  // negative stride or a missing array cannot be written at all.
  if (max <= 0 || stride < 0 || out == nullptr) return kNoSlots;
  int32_t written = 0;
  for (; written < max; ++written) {
    if (static_cast<size_t>(written) >= addresses.size()) return written;
    char text[16];
    FormatIpv4(addresses[static_cast<size_t>(written)].ipv4, text);
    // As strncpy: the text and zero padding to the end of the slot, or its first
    // stride characters without a terminator.
    char* slot = out + static_cast<size_t>(written) * static_cast<size_t>(stride);
    const size_t textBytes = std::strlen(text);
    const size_t slotBytes = static_cast<size_t>(stride);
    const size_t copied = textBytes < slotBytes ? textBytes : slotBytes;
    std::memcpy(slot, text, copied);
    if (copied < slotBytes) std::memset(slot + copied, 0, slotBytes - copied);
  }
  return written;
}

int32_t GetVersionInfo(double* out) {
  if (out == nullptr) return -1;
  *out = kVersionNumber;
  return 0;
}

}  // namespace ondrix
