// SPDX-License-Identifier: MIT
// The rules by which what Ondrix read is held against what net-snmp read from the same
// agent, object by object.
//
// A walk is compared with two snmpwalk runs, one before and one after Ondrix's walks:
// - An object that both runs show with the same type and value is stable: Ondrix must read
//   it, with that type and that value.
// - An object that both runs show with different values is dynamic (sysUpTime, counters
//   that the walks themselves raise): Ondrix must read it, with the type net-snmp saw.
// - An object that only one run shows is transient (a process or a socket that came or
//   went): Ondrix may miss it, and if it reads it, with the type net-snmp saw.
// - An object that neither run shows is accepted only beside transient ones (a table whose
//   rows came and went): when some transient name shares with it at least the prefix that
//   either of the two shares with its nearest neighbour in net-snmp's walks. Any other
//   such object is a difference.
// - The agent's own protocol faults, named by the test for each agent, are left out of the
//   comparison: an exception value (noSuchObject, noSuchInstance, endOfMibView) or a
//   Counter64 in an SNMPv1 answer. Ondrix's walk may end there. In SNMPv2c a Counter64 is
//   a value like any other, and an endOfMibView the end of the view, which the test names. A fault that is named but
//   not seen, or seen but not named, is reported too, so that the names stay true.
// - Columns that the test names as following the clock (snmpd's nsCacheStatus, which a
//   walk sets to cached and time sets back to expired) are dynamic even where both runs
//   agree: only the type must match, since the walks themselves move their values.
// A Get asks for stable objects only, and is compared with two snmpget runs around it in
// the same way: the same objects, in the same order, with the same types, and the same
// values where both runs agree.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "readings.h"

namespace ondrix::test {

// What an agent does wrong, by the type of the value it puts into an SNMPv1 answer.
struct AgentFault {
  int32_t type;             // kTypeNoSuchObject ... kTypeEndOfMibView, or kTypeCounter64
  std::string description;  // what the agent does, for the report
};

struct WalkVerdict {
  size_t shown = 0;      // objects net-snmp showed in either run, faults left out
  size_t compared = 0;   // objects Ondrix read that net-snmp showed
  size_t exact = 0;      // stable objects read with the same type and value
  size_t dynamic = 0;    // dynamic objects read with the same type
  size_t transient = 0;  // transient objects read with the same type, or accepted beside them
  size_t missing = 0;    // stable or dynamic objects Ondrix did not read
  std::set<int32_t> faultTypes;       // the fault types net-snmp's runs showed
  std::vector<std::string> problems;  // every difference, with what explains it

  bool Agrees() const { return problems.empty(); }
  std::string Summary() const;
};

// The version whose rules the walks were read by.
enum class WalkVersion { kSnmpV1, kSnmpV2c };

// before and after are the snmpwalk runs around Ondrix's walk.
WalkVerdict CompareWalk(const Reading& before, const Reading& after, const Reading& ondrix,
                        const std::vector<AgentFault>& namedFaults,
                        const std::vector<Oid>& clockColumns = {},
                        WalkVersion version = WalkVersion::kSnmpV1);

// The objects that both runs show alike, faults left out (by the version's rules): those
// whose values a later Get must find unchanged.
std::vector<ObjectRecord> StableObjects(const Reading& before, const Reading& after,
                                        WalkVersion version = WalkVersion::kSnmpV1);

// count of those objects for a Get: the one with the longest value, the one with the
// longest name, and the rest spread evenly over the walk, in walk order; a shift moves
// the spread ones, for another pick of the same size.
std::vector<ObjectRecord> PickForGet(const std::vector<ObjectRecord>& stable, size_t count,
                                     size_t shift = 0);

// Whether a Get or Set was answered: "ok", or in SNMPv2c "exception" where the answer holds
// an exception value (noSuchObject, noSuchInstance) among its bindings.
bool GetAnswered(const std::string& ending);

// The problems of a Get: before and after are snmpget's readings, actual Ondrix's.
std::vector<std::string> CompareGet(const Reading& before, const Reading& after,
                                    const Reading& actual);

// The problems, at most a screenful, one a line.
std::string ProblemText(const std::vector<std::string>& problems);

}  // namespace ondrix::test
