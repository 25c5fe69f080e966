// SPDX-License-Identifier: MIT
// The objects of a fake agent and its answers to GetRequest, GetNextRequest and
// SetRequest, as an SNMPv1 agent gives them (RFC 1157 section 4.1).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "snmp_message.h"

namespace ondrix::test {

// The system group (RFC 1213) by name: what SystemGroup serves, and what the tests ask
// fake agents and snmpd for.
inline constexpr char kSystemGroup[] = "1.3.6.1.2.1.1";
inline constexpr char kSysDescr[] = "1.3.6.1.2.1.1.1.0";
inline constexpr char kSysObjectId[] = "1.3.6.1.2.1.1.2.0";
inline constexpr char kSysUpTime[] = "1.3.6.1.2.1.1.3.0";
inline constexpr char kSysContact[] = "1.3.6.1.2.1.1.4.0";
inline constexpr char kSysName[] = "1.3.6.1.2.1.1.5.0";
inline constexpr char kSysLocation[] = "1.3.6.1.2.1.1.6.0";
inline constexpr char kSysServices[] = "1.3.6.1.2.1.1.7.0";

class MibTable {
 public:
  explicit MibTable(std::string community = "public") : community_(std::move(community)) {}

  void Put(const std::string& oid, WireValue value, bool writable = false);
  const WireValue* Find(const std::string& oid) const;
  // Requests with another community than this one go unanswered, as agents do.
  void SetWriteCommunity(std::string community) { writeCommunity_ = std::move(community); }

  // The answer to one parsed request, or empty when the agent stays silent.
  std::vector<uint8_t> Answer(const WireMessage& request);

  // The system group and a few typed objects, for agents that only need plausible data.
  static MibTable SystemGroup(const std::string& name, std::string community = "public");

 private:
  struct Entry {
    WireValue value;
    bool writable = false;
  };
  std::map<Oid, Entry> entries_;
  std::string community_;
  std::string writeCommunity_ = "private";
};

}  // namespace ondrix::test
