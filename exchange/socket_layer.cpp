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

PeerAddress PeerAddress::Ipv6(const uint8_t address[16], uint16_t port, uint32_t zone) {
  PeerAddress peer;
  peer.family = AddressFamily::kIpv6;
  std::memcpy(peer.ipv6, address, sizeof(peer.ipv6));
  peer.port = port;
  peer.ipv6Zone = zone;
  return peer;
}

bool PeerAddress::IsLinkLocalIpv6() const {
  return family == AddressFamily::kIpv6 && ipv6[0] == 0xFE && (ipv6[1] & 0xC0) == 0x80;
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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A decimal number of at most maxDigits digits and at most max, the whole of [text, end).
bool ReadDecimal(const char* text, const char* end, size_t maxDigits, uint32_t max,
                 uint32_t* out) {
  const size_t digits = static_cast<size_t>(end - text);
  if (digits == 0 || digits > maxDigits) return false;
  uint64_t value = 0;
  for (; text < end; ++text) {
    if (*text < '0' || *text > '9') return false;
    value = value * 10 + static_cast<uint64_t>(*text - '0');
  }
  if (value > max) return false;
  *out = static_cast<uint32_t>(value);
  return true;
}

// The last 32 bits of an IPv6 text written as dotted IPv4 (RFC 4291 2.2): four decimal
// parts of 0 to 255.
bool ReadDottedQuad(const char* text, const char* end, uint8_t out[4]) {
  for (int part = 0; part < 4; ++part) {
    const char* dot = text;
    while (dot < end && *dot != '.') ++dot;
    if ((part < 3) == (dot == end)) return false;
    uint32_t value = 0;
    if (!ReadDecimal(text, dot, 3, 255, &value)) return false;
    out[part] = static_cast<uint8_t>(value);
    text = dot + 1;
  }
  return true;
}

// The text forms of RFC 4291 2.2: eight groups of one to four hexadecimal digits, a run
// of zero groups written once as "::", and the last two groups as dotted IPv4.
bool ReadIpv6Numeric(const char* text, const char* end, uint8_t out[16]) {
  uint16_t groups[8] = {};
  size_t count = 0;
  size_t gap = SIZE_MAX;  // where "::" stands, in groups
  const char* at = text;
  if (end - at >= 2 && at[0] == ':' && at[1] == ':') {
    gap = 0;
    at += 2;
  }
  while (at < end) {
    const char* partEnd = at;
    while (partEnd < end && *partEnd != ':') ++partEnd;
    if (std::memchr(at, '.', static_cast<size_t>(partEnd - at)) != nullptr) {
      uint8_t ipv4[4];
      if (partEnd != end || count > 6 || !ReadDottedQuad(at, partEnd, ipv4)) return false;
      groups[count++] = static_cast<uint16_t>(ipv4[0] << 8 | ipv4[1]);
      groups[count++] = static_cast<uint16_t>(ipv4[2] << 8 | ipv4[3]);
      break;
    }
    const size_t digits = static_cast<size_t>(partEnd - at);
    if (digits == 0 || digits > 4 || count == 8) return false;
    uint16_t value = 0;
    for (; at < partEnd; ++at) {
      const int digit = HexDigit(*at);
      if (digit < 0) return false;
      value = static_cast<uint16_t>(value << 4 | digit);
    }
    groups[count++] = value;
    if (at == end) break;
    ++at;  // the colon
    if (at == end) return false;  // a text may not end in one colon
    if (*at == ':') {
      if (gap != SIZE_MAX) return false;  // "::" at most once
      gap = count;
      ++at;
    }
  }
  if (gap == SIZE_MAX ? count != 8 : count > 7) return false;
  uint16_t full[8] = {};
  const size_t before = gap == SIZE_MAX ? count : gap;
  for (size_t i = 0; i < before; ++i) full[i] = groups[i];
  for (size_t i = before; i < count; ++i) full[8 - (count - i)] = groups[i];
  for (size_t i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<uint8_t>(full[i] >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(full[i] & 0xFF);
  }
  return true;
}

}  // namespace

bool ParseIpv6Text(SocketLayer& sockets, const char* text, uint8_t outAddress[16],
                   uint32_t* outZone) {
  const char* given = text != nullptr ? text : "";
  const char* end = given + std::strlen(given);
  const char* percent = std::strchr(given, '%');
  uint32_t zone = 0;
  if (percent != nullptr) {
    const char* zoneText = percent + 1;
    // An interface's number, or its name as the platform knows it.
    if (!ReadDecimal(zoneText, end, 10, UINT32_MAX, &zone) &&
        (*zoneText == '\0' || (zone = sockets.InterfaceIndex(zoneText)) == 0)) {
      return false;
    }
    end = percent;
  }
  uint8_t address[16];
  if (!ReadIpv6Numeric(given, end, address)) return false;
  std::memcpy(outAddress, address, sizeof(address));
  *outZone = zone;
  return true;
}

bool IsIpv6AddressText(const char* text) { return text != nullptr && text[0] == '['; }

bool ParseIpv6AgentAddress(SocketLayer& sockets, const char* text, PeerAddress* out) {
  if (!IsIpv6AddressText(text)) return false;
  const char* close = std::strchr(text, ']');
  if (close == nullptr) return false;
  uint16_t port = kSnmpPort;
  if (close[1] != '\0' && (close[1] != ':' || !ReadPort(close + 2, &port))) return false;
  const size_t addressTextBytes = static_cast<size_t>(close - (text + 1));
  char addressPart[kAddressPartSize];
  if (addressTextBytes >= sizeof(addressPart)) return false;
  std::memcpy(addressPart, text + 1, addressTextBytes);
  addressPart[addressTextBytes] = '\0';
  uint8_t address[16] = {};
  uint32_t zone = 0;
  if (!ParseIpv6Text(sockets, addressPart, address, &zone)) return false;
  *out = PeerAddress::Ipv6(address, port, zone);
  return true;
}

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
