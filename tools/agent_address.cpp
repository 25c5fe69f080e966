// SPDX-License-Identifier: MIT
// Reading agents' texts and resolving their host names to IPv4.
#include "agent_address.h"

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

std::string AgentAddress::LibraryText() const {
  return port == kSnmpPort ? ipv4 : ipv4 + ":" + std::to_string(port);
}

std::string AgentAddress::Shown() const {
  return port == kSnmpPort ? host : host + ":" + std::to_string(port);
}

bool ParseAgent(const std::string& text, AgentAddress* out, std::string* error) {
  std::string rest = text;
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    const std::string scheme = rest.substr(0, colon);
    if (scheme == "udp") {
      rest = rest.substr(colon + 1);
    } else if (scheme == "tcp" || scheme == "udp6" || scheme == "tcp6" || scheme == "unix" ||
               scheme == "ipx") {
      *error = "agent " + QuotedArgument(text) +
               ": only UDP over IPv4 is supported (udp:HOST:PORT)" +
               (scheme == "ipx" ? "; for IPX use --ipx" : "");
      return false;
    }
  }
  AgentAddress agent;
  const size_t portColon = rest.rfind(':');
  if (portColon != std::string::npos) {
    const std::string portText = rest.substr(portColon + 1);
    uint64_t port = 0;
    if (!ReadUnsigned(portText, 65535, &port) || port == 0) {
      *error = "agent " + QuotedArgument(text) + ": the port must be a number from 1 to 65535";
      return false;
    }
    agent.port = static_cast<uint16_t>(port);
    rest = rest.substr(0, portColon);
  }
  if (rest.empty() || rest.find(':') != std::string::npos) {
    *error = "agent " + QuotedArgument(text) +
             ": give HOST, HOST:PORT, udp:HOST:PORT or a dotted IPv4 address";
    return false;
  }
  agent.host = rest;
  *out = std::move(agent);
  return true;
}

bool ResolveAgent(AgentAddress* agent, std::string* error) {
  uint8_t bytes[4];
  if (ParseIpv4(agent->host, bytes)) {
    agent->ipv4 = agent->host;
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(agent->host.c_str(), nullptr, &hints, &found);
  if (status != 0 || found == nullptr) {
    *error = "unknown host " + QuotedArgument(agent->host) + " (" +
             (status != 0 ? gai_strerror(status) : "no IPv4 address") + ")";
    if (found != nullptr) freeaddrinfo(found);
    return false;
  }
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  inet_ntop(AF_INET, &address->sin_addr, text, sizeof(text));
  freeaddrinfo(found);
  agent->ipv4 = text;
  return true;
}

}  // namespace ondrix::tool
