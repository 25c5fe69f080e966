// The neutral address and time types of the socket layer, shared by every backend.
#include <cstdio>
#include <cstring>

#include "exchange/socket_layer.h"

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

}  // namespace ondrix
