// SPDX-License-Identifier: MIT
// snmpd's SNMPv3 users for the comparisons with net-snmp's tools.
#include "snmpd_v3_users.h"

#include <gtest/gtest.h>

#include <cctype>

namespace ondrix::test {
namespace {

constexpr const char* kAuthProtocols[] = {"MD5", "SHA", "SHA-224", "SHA-256", "SHA-384", "SHA-512"};
// Debian's net-snmp 5.9 has the Blumenthal key extension of AES-192 and AES-256 only.
constexpr const char* kPrivProtocols[] = {"DES", "AES", "AES-192", "AES-256"};

// "SHA-256" -> "sha256": a user name of letters and digits.
std::string NamePart(const std::string& protocol) {
  std::string part;
  for (const char c : protocol) {
    if (c != '-') part += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return part;
}

}  // namespace

std::vector<std::string> SnmpdV3User::Options() const {
  std::vector<std::string> options = {"-v3", "-l", level, "-u", name};
  if (level != "noAuthNoPriv") options.insert(options.end(), {"-a", auth, "-A", AuthPassphrase()});
  if (level == "authPriv") options.insert(options.end(), {"-x", priv, "-X", PrivPassphrase()});
  return options;
}

const std::vector<SnmpdV3User>& SnmpdV3Users() {
  static const std::vector<SnmpdV3User> kUsers = [] {
    std::vector<SnmpdV3User> users;
    for (const char* auth : kAuthProtocols) {
      for (const char* priv : kPrivProtocols) {
        users.push_back({NamePart(auth) + "-" + NamePart(priv), "authPriv", auth, priv});
      }
      users.push_back({NamePart(auth) + "-auth", "authNoPriv", auth, ""});
    }
    users.push_back({"plain", "noAuthNoPriv", "", ""});
    return users;
  }();
  return kUsers;
}

const SnmpdV3User& SnmpdV3UserNamed(const std::string& name) {
  for (const SnmpdV3User& user : SnmpdV3Users()) {
    if (user.name == name) return user;
  }
  ADD_FAILURE() << "snmpd has no SNMPv3 user " << name;
  return SnmpdV3Users().front();
}

std::string SnmpdV3Configuration() {
  std::string lines;
  for (const SnmpdV3User& user : SnmpdV3Users()) {
    lines += "createUser " + user.name;
    if (!user.auth.empty()) lines += " " + user.auth + " " + user.AuthPassphrase();
    if (!user.priv.empty()) lines += " " + user.priv + " " + user.PrivPassphrase();
    const char* least =
        user.level == "authPriv" ? "priv" : (user.level == "authNoPriv" ? "auth" : "noauth");
    lines += "\nrwuser " + user.name + " " + least + "\n";
  }
  return lines;
}

}  // namespace ondrix::test
