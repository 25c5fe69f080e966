// SPDX-License-Identifier: MIT
// Agents as people name them: HOST, HOST:PORT, udp:HOST:PORT, a dotted IPv4 address, or
// over IPv6 as net-snmp spells it (udp6:HOST, udp6:[ADDR]:PORT, udp6:ADDR, [ADDR]:PORT);
// and the address text the library takes for them ("A.B.C.D:PORT", "[ADDR]:PORT").
#pragma once

#include <cstdint>
#include <string>

#include "ondrix.h"

namespace ondrix::tool {

inline constexpr uint16_t kSnmpPort = ONDRIX_SNMP_PORT;

struct AgentAddress {
  std::string host;  // as given: a name or an address (IPv6 without its brackets)
  uint16_t port = kSnmpPort;
  bool ipv6 = false;     // udp6: or brackets: the agent is reached over IPv6
  std::string resolved;  // the numeric address, once resolved (IPv6 with its zone)

  // What SetAddress and the broadcasts take: the port only when it is not 161, so that the
  // text stays what the library has always read.
  std::string LibraryText() const;
  // The agent as messages name it: the host, and the port when it is not 161.
  std::string Shown() const;
};

// Reads the agent's text; nothing is looked up. *error says what does not read.
bool ParseAgent(const std::string& text, AgentAddress* out, std::string* error);
// Resolves the host to an IPv4 address, or an IPv6 one for an IPv6 agent (an address
// stands for itself). *error names the host and the resolver's reason.
bool ResolveAgent(AgentAddress* agent, std::string* error);

}  // namespace ondrix::tool
