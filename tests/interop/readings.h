// SPDX-License-Identifier: MIT
// What one program read from an agent, as records: net-snmp's snmpwalk and snmpget (run
// with -On -Ox, so every name is numeric and every octet value hex), the library walker's
// lines, and the ondrix tool's JSON lines. Each reader also says how the exchange ended.
#pragma once

#include <string>
#include <vector>

#include "object_record.h"

namespace ondrix::test {

struct Reading {
  std::vector<ObjectRecord> records;
  // How it ended: "end-of-mib" (noSuchName past the last object), "left-subtree",
  // "exception" (an exception value, the last record), "not-increasing", "ok" (a Get or Set
  // answered), "timeout", or "failed: ..." with the program's own words.
  std::string ending;
  std::vector<std::string> unreadable;  // lines no rule reads
  // Where a walk failed and the test went on past the object that stopped it (see
  // interop_test.cpp), so that one fault does not hide the rest: the last object read
  // before, and how that part ended.
  struct Stop {
    Oid after;
    std::string ending;
  };
  std::vector<Stop> stops;
};

// stdoutText and stderrText of snmpwalk or snmpget -On -Ox.
Reading ReadNetSnmp(const std::string& stdoutText, const std::string& stderrText);
// The output of ondrix-interop-walker.
Reading ReadWalker(const std::string& stdoutText);
// The output of snmptable -Ci -Cf '|' and of `ondrix table -Ci -Cf '|'`, which writes the
// same: one record per cell, named by its column's place in the header (from 1) and its
// row's index (numbers only), holding the cell's text as octets; the title and the header
// together are the record named 0. Ordered by name, column by column as a walk goes.
Reading ReadTable(const std::string& stdoutText, const std::string& stderrText,
                  int exitStatus);
// The output of `ondrix walk|get|set --json`, one JSON object a line; exitStatus and
// stderrText say how it ended.
Reading ReadToolJson(const std::string& stdoutText, const std::string& stderrText,
                     int exitStatus);

}  // namespace ondrix::test
