// SPDX-License-Identifier: MIT
#include "mib_table.h"

namespace ondrix::test {
namespace {

constexpr int64_t kNoSuchName = 2;
constexpr int64_t kBadValue = 3;
constexpr int64_t kReadOnly = 4;

}  // namespace

void MibTable::Put(const std::string& oid, WireValue value, bool writable) {
  entries_[ParseOid(oid)] = Entry{std::move(value), writable};
}

const WireValue* MibTable::Find(const std::string& oid) const {
  auto found = entries_.find(ParseOid(oid));
  return found == entries_.end() ? nullptr : &found->second.value;
}

std::vector<uint8_t> MibTable::Answer(const WireMessage& request) {
  const bool isSet = request.pduTag == 0xA3;
  if (request.community != (isSet ? writeCommunity_ : community_) &&
      request.community != writeCommunity_) {
    return {};
  }
  std::vector<WireBinding> answer;
  for (size_t i = 0; i < request.bindings.size(); ++i) {
    const WireBinding& asked = request.bindings[i];
    const int64_t errorIndex = static_cast<int64_t>(i + 1);
    if (request.pduTag == 0xA0) {
      auto found = entries_.find(asked.name);
      if (found == entries_.end()) return ResponseTo(request, request.bindings, kNoSuchName, errorIndex);
      answer.push_back({asked.name, found->second.value});
    } else if (request.pduTag == 0xA1) {
      auto next = entries_.upper_bound(asked.name);
      if (next == entries_.end()) return ResponseTo(request, request.bindings, kNoSuchName, errorIndex);
      answer.push_back({next->first, next->second.value});
    } else if (isSet) {
      auto found = entries_.find(asked.name);
      if (found == entries_.end()) return ResponseTo(request, request.bindings, kNoSuchName, errorIndex);
      if (!found->second.writable || request.community != writeCommunity_) {
        return ResponseTo(request, request.bindings, kReadOnly, errorIndex);
      }
      if (found->second.value.tag != asked.value.tag) {
        return ResponseTo(request, request.bindings, kBadValue, errorIndex);
      }
      answer.push_back(asked);
    } else {
      return {};
    }
  }
  if (isSet) {
    for (const auto& binding : answer) entries_[binding.name].value = binding.value;
  }
  return ResponseTo(request, answer);
}

MibTable MibTable::SystemGroup(const std::string& name, std::string community) {
  MibTable table(std::move(community));
  table.Put(kSysDescr, WireValue::Octets("Ondrix test agent " + name));
  table.Put(kSysObjectId, WireValue::ObjectId(ParseOid("1.3.6.1.4.1.32473.1")));
  table.Put(kSysUpTime, WireValue::Unsigned(123456, 0x43));
  table.Put(kSysContact, WireValue::Octets("admin@example.net"), true);
  table.Put(kSysName, WireValue::Octets(name), true);
  table.Put(kSysLocation, WireValue::Octets("test lab"), true);
  table.Put(kSysServices, WireValue::Integer(72));
  table.Put("1.3.6.1.2.1.2.1.0", WireValue::Integer(1));
  table.Put("1.3.6.1.2.1.2.2.1.5.1", WireValue::Unsigned(1000000000, 0x42));
  // Past 2^31, so it goes on the wire as five bytes with a leading 00.
  table.Put("1.3.6.1.2.1.2.2.1.10.1", WireValue::Unsigned(3000000000u, 0x41));
  table.Put("1.3.6.1.2.1.4.20.1.1.10.0.0.1", WireValue::IpAddress(10, 0, 0, 1));
  return table;
}

}  // namespace ondrix::test
