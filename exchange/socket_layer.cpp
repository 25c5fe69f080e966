// SPDX-License-Identifier: MIT
// The parts of the socket layer that are the same on every platform: the neutral address
// and time types, and the reading and writing of address texts on top of the backend's
// own IPv4 reading.
#include "exchange/socket_layer.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ondrix {

PeerAddress PeerAddress::Ipv4(const uint8_t address[4], uint16_t port) {
  PeerAddress peer;
  peer.family = AddressFamily::kIpv4;
  std::memcpy(peer.ipv4, address, sizeof(peer.ipv4));
  peer.port = port;
  return peer;
}

PeerAddress PeerAddress::Ipx(const uint8_t network[4], const uint8_t node[6], uint16_t socket) {
  PeerAddress peer;
  peer.family = AddressFamily::kIpx;
  std::memcpy(peer.ipxNetwork, network, sizeof(peer.ipxNetwork));
  std::memcpy(peer.ipxNode, node, sizeof(peer.ipxNode));
  peer.ipxSocket = socket;
  return peer;
}

WaitLimit WaitLimit::FromMicroseconds(int64_t total) {
  WaitLimit limit;
  if (total <= 0) return limit;
  limit.seconds = total / 1000000;
  limit.microseconds = total % 1000000;
  return limit;
}

void FormatIpv4(const uint8_t address[4], char outText[16]) {
  std::snprintf(outText, 16, "%u.%u.%u.%u", address[0], address[1], address[2], address[3]);
}

bool ReadHexPairs(std::string_view text, size_t count, uint8_t* outBytes) {
  // "%2x" skips white space and takes a sign or a 0x before its two characters, so a pair
  // may read on past its own two: sscanf is given the whole rest of the text, terminated.
  const std::string terminated(text);
  for (size_t i = 0; i < count; ++i) {
    if (2 * i >= terminated.size()) return false;
    unsigned int value = 0;
    if (std::sscanf(terminated.c_str() + 2 * i, "%2x", &value) != 1) return false;
    outBytes[i] = static_cast<uint8_t>(value & 0xFF);
  }
  return true;
}

bool ParseIpxAddress(const char* text, uint8_t outNetwork[4], uint8_t outNode[6]) {
  std::string digits(text != nullptr ? text : "");
  const size_t colon = digits.find(':');
  if (colon == std::string::npos) return false;
  digits.erase(colon, 1);
  uint8_t bytes[10] = {};
  if (!ReadHexPairs(digits, sizeof(bytes), bytes)) return false;
  std::memcpy(outNetwork, bytes, 4);
  std::memcpy(outNode, bytes + 4, 6);
  return true;
}

namespace {

// The port of "A.B.C.D:PORT": decimal digits only, 1 to 65535.
bool ReadPort(const char* text, uint16_t* outPort) {
  uint32_t port = 0;
  size_t digits = 0;
  for (const char* c = text; *c != '\0'; ++c, ++digits) {
    if (*c < '0' || *c > '9') return false;
    port = port * 10 + static_cast<uint32_t>(*c - '0');
    if (port > UINT16_MAX) return false;
  }
  if (digits == 0 || port == 0) return false;
  *outPort = static_cast<uint16_t>(port);
  return true;
}

// Longer than any IPv4 text the platforms read; a longer address part is unreadable.
constexpr size_t kAddressPartSize = 64;

}  // namespace

PeerAddress ParseAgentAddress(SocketLayer& sockets, const char* text) {
  const char* given = text != nullptr ? text : "";
  uint8_t address[4] = {};
  const char* colon = std::strchr(given, ':');
  if (colon == nullptr) {
    // As the platform reads it; a text it cannot read gives all bits set.
    sockets.ParseIpv4(given, address);
    return PeerAddress::Ipv4(address, kSnmpPort);
  }
  const size_t addressTextBytes = static_cast<size_t>(colon - given);
  char addressPart[kAddressPartSize];
  uint16_t port = 0;
  if (addressTextBytes < sizeof(addressPart) && ReadPort(colon + 1, &port)) {
    std::memcpy(addressPart, given, addressTextBytes);
    addressPart[addressTextBytes] = '\0';
    if (sockets.ParseIpv4(addressPart, address)) return PeerAddress::Ipv4(address, port);
  }
  std::memset(address, 0xFF, sizeof(address));
  return PeerAddress::Ipv4(address, kSnmpPort);
}

}  // namespace ondrix
