// SPDX-License-Identifier: MIT
// SNMPv3 users of snmpd for the tests that compare a manager with net-snmp's tools: one for each
// pair of protocols Debian's net-snmp 5.9 has (its createUser lines), one that authenticates only
// for each hash, and one without security. Each is named after its protocols; its passphrases are
// "auth-" and "priv-" and its name.
#pragma once

#include <string>
#include <vector>

namespace ondrix::test {

struct SnmpdV3User {
  std::string name;
  std::string level;  // as net-snmp's -l writes it: noAuthNoPriv, authNoPriv, authPriv
  std::string auth;   // net-snmp's -a name, or empty
  std::string priv;   // net-snmp's -x name, or empty

  std::string AuthPassphrase() const { return "auth-" + name; }
  std::string PrivPassphrase() const { return "priv-" + name; }
  // -v3 -l LEVEL -u NAME and the protocols and passphrases the level uses, as net-snmp's tools take
  // them, and the ondrix command alike.
  std::vector<std::string> Options() const;
};

// Every user; each may read and write the whole view at its own level.
const std::vector<SnmpdV3User>& SnmpdV3Users();
// The user of that name; the first user when there is none, after a test failure.
const SnmpdV3User& SnmpdV3UserNamed(const std::string& name);
// snmpd's lines for the users, for SnmpdAgent::AddConfiguration.
std::string SnmpdV3Configuration();

}  // namespace ondrix::test
