// SPDX-License-Identifier: MIT
// Agents as people name them: HOST, HOST:PORT, udp:HOST:PORT or a dotted IPv4 address,
// and the address text the library takes for them ("A.B.C.D" or "A.B.C.D:PORT").
#pragma once

#include <cstdint>
#include <string>

#include "ondrix.h"

namespace ondrix::tool {

inline constexpr uint16_t kSnmpPort = ONDRIX_SNMP_PORT;

struct AgentAddress {
  std::string host;  // as given: a name or a dotted address
  uint16_t port = kSnmpPort;
  std::string ipv4;  // dotted, once resolved

  // What SetAddress and the broadcasts take: the port only when it is not 161, so that the
  // text stays what the library has always read.
  std::string LibraryText() const;
  // The agent as messages name it: the host, and the port when it is not 161.
  std::string Shown() const;
};

// Reads the agent's text; nothing is looked up. *error says what does not read.
bool ParseAgent(const std::string& text, AgentAddress* out, std::string* error);
// Resolves the host to an IPv4 address (a dotted address stands for itself). *error names
// the host and the resolver's reason.
bool ResolveAgent(AgentAddress* agent, std::string* error);

}  // namespace ondrix::tool
