// SPDX-License-Identifier: MIT
// Reading agents' texts and resolving their host names to IPv4.
#include "agent_address.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "argument_text.h"
#include "number_text.h"
#include "value_text.h"

namespace ondrix::tool {

namespace {

std::string PortSuffix(uint16_t port) {
  return port == kSnmpPort ? "" : ":" + std::to_string(port);
}

bool ReadPortText(const std::string& portText, const std::string& text, uint16_t* out,
                  std::string* error) {
  uint64_t port = 0;
  if (!ReadUnsigned(portText, 65535, &port) || port == 0) {
    *error = "agent " + QuotedArgument(text) + ": the port must be a number from 1 to 65535";
    return false;
  }
  *out = static_cast<uint16_t>(port);
  return true;
}

// An IPv6 address as numbers, with or without a zone ("fe80::1%eth0").
bool IsIpv6Literal(const std::string& text) {
  const std::string address = text.substr(0, text.find('%'));
  in6_addr bytes{};
  return inet_pton(AF_INET6, address.c_str(), &bytes) == 1;
}

constexpr const char* kAgentForms =
    "give HOST, HOST:PORT, udp:HOST:PORT, a dotted IPv4 address, udp6:HOST or [IPV6]:PORT";

// The IPv6 part of an agent's text: "[ADDR]", "[ADDR]:PORT", or without brackets an
// address (two colons or more, the port then 161) or HOST and HOST:PORT.
bool ParseIpv6Agent(const std::string& rest, const std::string& text, AgentAddress* agent,
                    std::string* error) {
  agent->ipv6 = true;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos || close == 1) {
      *error = "agent " + QuotedArgument(text) + ": an IPv6 address in brackets, [ADDR]:PORT";
      return false;
    }
    agent->host = rest.substr(1, close - 1);
    const std::string after = rest.substr(close + 1);
    if (after.empty()) return true;
    if (after[0] != ':') {
      *error = "agent " + QuotedArgument(text) + ": after ] only :PORT may follow";
      return false;
    }
    return ReadPortText(after.substr(1), text, &agent->port, error);
  }
  const size_t colons = static_cast<size_t>(std::count(rest.begin(), rest.end(), ':'));
  if (colons == 1) {
    const size_t colon = rest.find(':');
    if (!ReadPortText(rest.substr(colon + 1), text, &agent->port, error)) return false;
    agent->host = rest.substr(0, colon);
  } else {
    agent->host = rest;
  }
  if (agent->host.empty()) {
    *error = "agent " + QuotedArgument(text) + ": " + kAgentForms;
    return false;
  }
  return true;
}

}  // namespace

std::string AgentAddress::LibraryText() const {
  return (ipv6 ? "[" + resolved + "]" : resolved) + PortSuffix(port);
}

std::string AgentAddress::Shown() const {
  return (ipv6 ? "[" + host + "]" : host) + PortSuffix(port);
}

bool ParseAgent(const std::string& text, AgentAddress* out, std::string* error) {
  std::string rest = text;
  AgentAddress agent;
  const size_t colon = rest.find(':');
  bool ipv6 = !rest.empty() && rest[0] == '[';
  if (colon != std::string::npos && !ipv6) {
    const std::string scheme = rest.substr(0, colon);
    if (scheme == "udp") {
      rest = rest.substr(colon + 1);
    } else if (scheme == "udp6") {
      rest = rest.substr(colon + 1);
      ipv6 = true;
    } else if (scheme == "tcp" || scheme == "tcp6" || scheme == "unix" || scheme == "ipx") {
      *error = "agent " + QuotedArgument(text) +
               ": only UDP is supported (udp:HOST:PORT, udp6:[ADDR]:PORT)" +
               (scheme == "ipx" ? "; for IPX use --ipx" : "");
      return false;
    } else {
      ipv6 = IsIpv6Literal(rest);  // an IPv6 address alone, "::1"
    }
  }
  if (ipv6) {
    if (!ParseIpv6Agent(rest, text, &agent, error)) return false;
    *out = std::move(agent);
    return true;
  }
  const size_t portColon = rest.rfind(':');
  if (portColon != std::string::npos) {
    if (!ReadPortText(rest.substr(portColon + 1), text, &agent.port, error)) return false;
    rest = rest.substr(0, portColon);
  }
  if (rest.empty() || rest.find(':') != std::string::npos) {
    *error = "agent " + QuotedArgument(text) + ": " + kAgentForms;
    return false;
  }
  agent.host = rest;
  *out = std::move(agent);
  return true;
}

bool ResolveAgent(AgentAddress* agent, std::string* error) {
  uint8_t bytes[4];
  if (!agent->ipv6 && ParseIpv4(agent->host, bytes)) {
    agent->resolved = agent->host;
    return true;
  }
  const int family = agent->ipv6 ? AF_INET6 : AF_INET;
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(agent->host.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    *error = "unknown host " + QuotedArgument(agent->host) + " (" +
             (status != 0 ? gai_strerror(status)
                          : agent->ipv6 ? "no IPv6 address" : "no IPv4 address") +
             ")";
    if (found != nullptr) freeaddrinfo(found);
    return false;
  }
  // Numeric, with the zone of a link-local address ("fe80::1%eth0").
  char text[NI_MAXHOST] = {};
  const int written = getnameinfo(found->ai_addr, static_cast<socklen_t>(found->ai_addrlen), text,
                                  sizeof(text), nullptr, 0, NI_NUMERICHOST);
  freeaddrinfo(found);
  if (written != 0) {
    *error = "unknown host " + QuotedArgument(agent->host) + " (" + gai_strerror(written) + ")";
    return false;
  }
  agent->resolved = text;
  return true;
}

}  // namespace ondrix::tool
