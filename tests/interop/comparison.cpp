// SPDX-License-Identifier: MIT
#include "comparison.h"

#include <algorithm>
#include <map>

namespace ondrix::test {
namespace {

constexpr size_t kMaxProblemsShown = 40;
constexpr size_t kMaxMissingNamed = 10;

bool IsFaultType(int32_t type, WalkVersion version = WalkVersion::kSnmpV1) {
  return IsExceptionType(type) || (type == kTypeCounter64 && version == WalkVersion::kSnmpV1);
}

size_t CommonPrefix(const Oid& a, const Oid& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

std::string ValueText(const ObjectRecord& record) {
  std::string value = record.value.size() > 80 ? record.value.substr(0, 80) + "..." : record.value;
  return TypeName(record.type) + " [" + value + "]";
}

// What two values that differ have apart, when their start does not show it: their
// lengths and where they first differ.
std::string Apart(const ObjectRecord& want, const ObjectRecord& got) {
  if ((want.type != 4 && want.type != 68) || want.type != got.type ||
      (want.value.size() <= 80 && got.value.size() <= 80)) {
    return "";
  }
  size_t at = 0;
  while (at < want.value.size() && at < got.value.size() && want.value[at] == got.value[at]) ++at;
  return " (" + std::to_string(want.value.size() / 2) + " and " +
         std::to_string(got.value.size() / 2) + " bytes, apart from byte " +
         std::to_string(at / 2) + ")";
}

bool NormalEnding(const std::string& ending) {
  return ending == "end-of-mib" || ending == "left-subtree" || ending == "ok";
}

// An snmpwalk run's objects by name, its fault values apart.
struct Walked {
  std::map<Oid, ObjectRecord> objects;
  std::vector<ObjectRecord> faults;
};

Walked Split(const Reading& reading, WalkVersion version = WalkVersion::kSnmpV1) {
  Walked walked;
  for (const auto& record : reading.records) {
    if (IsFaultType(record.type, version)) {
      walked.faults.push_back(record);
    } else {
      walked.objects.emplace(record.name, record);
    }
  }
  return walked;
}

// The names that only one of the runs shows, and the test whether a name lies beside them.
class Transients {
 public:
  Transients(const Walked& before, const Walked& after) {
    for (const auto& [name, record] : before.objects) {
      all_.push_back(name);
      if (after.objects.count(name) == 0) names_.push_back(name);
    }
    for (const auto& [name, record] : after.objects) {
      if (before.objects.count(name) == 0) {
        all_.push_back(name);
        names_.push_back(name);
      }
    }
    std::sort(all_.begin(), all_.end());
  }

  // Whether some transient name is as close to name as the neighbours of either are: it
  // shares with name at least the prefix that name, and that it, share with their nearest
  // other names in net-snmp's walks. So a name beside rows that came and went in a table
  // is accepted, and a name in another table is not.
  bool Beside(const Oid& name) const {
    const size_t column = Column(name);
    if (column == 0) return false;
    for (const auto& transient : names_) {
      if (transient == name) continue;
      const size_t shared = CommonPrefix(transient, name);
      if (shared >= column && shared >= Column(transient)) return true;
    }
    return false;
  }

 private:
  // The longest prefix name shares with a name net-snmp walked other than itself.
  size_t Column(const Oid& name) const {
    size_t column = 0;
    auto next = std::lower_bound(all_.begin(), all_.end(), name);
    if (next != all_.begin()) column = CommonPrefix(name, *(next - 1));
    if (next != all_.end() && *next == name) ++next;
    if (next != all_.end()) column = std::max(column, CommonPrefix(name, *next));
    return column;
  }

  std::vector<Oid> all_;
  std::vector<Oid> names_;
};

// "12×31, 3×52": how often each count occurs, smallest first, at most a dozen of them.
std::string Histogram(const std::map<size_t, size_t>& counts) {
  std::string text;
  size_t shown = 0;
  for (const auto& [value, times] : counts) {
    if (shown++ == 12) return text + ", ...";
    if (!text.empty()) text += ", ";
    text += std::to_string(times) + "x" + std::to_string(value);
  }
  return text;
}

// "N times the walk ended with HOW", and what the objects after those places hold: how
// many numbers their names have, how many bytes their octet values, and their types.
std::string StopsText(const std::string& how, const std::vector<const ObjectRecord*>& objects) {
  std::string text = std::to_string(objects.size()) + " times Ondrix's walk ended with \"" +
                     how + "\" and went on after the object snmpwalk shows next";
  if (objects.empty()) return text;
  std::map<size_t, size_t> numbers;
  std::map<size_t, size_t> bytes;
  std::set<std::string> types;
  for (const ObjectRecord* object : objects) {
    ++numbers[object->name.size()];
    types.insert(TypeName(object->type));
    if (object->type == 4 || object->type == 68) ++bytes[object->value.size() / 2];
  }
  text += ". Those objects: names of " + Histogram(numbers) + " numbers";
  if (!bytes.empty()) text += "; octet values of " + Histogram(bytes) + " bytes";
  text += "; types";
  for (const auto& type : types) text += " " + type;
  text += "; e.g.:";
  for (size_t i = 0; i < objects.size() && i < 3; ++i) text += "\n    " + Describe(*objects[i]);
  return text;
}

}  // namespace

bool GetAnswered(const std::string& ending) { return ending == "ok" || ending == "exception"; }

std::string WalkVerdict::Summary() const {
  return std::to_string(shown) + " objects shown by snmpwalk, " + std::to_string(compared) +
         " compared: " + std::to_string(exact) + " alike, " + std::to_string(dynamic) +
         " dynamic (name and type alike), " + std::to_string(transient) + " transient; " +
         std::to_string(missing) + " not read; " + std::to_string(problems.size()) +
         " problems";
}

WalkVerdict CompareWalk(const Reading& before, const Reading& after, const Reading& ondrix,
                        const std::vector<AgentFault>& namedFaults,
                        const std::vector<Oid>& clockColumns, WalkVersion version) {
  WalkVerdict verdict;
  for (const Reading* run : {&before, &after}) {
    if (!run->unreadable.empty()) {
      verdict.problems.push_back("snmpwalk printed a line this test cannot read: " +
                                 run->unreadable.front());
    }
    if (!NormalEnding(run->ending) && run->ending != "exception" &&
        run->ending != "not-increasing") {
      verdict.problems.push_back("snmpwalk ended with " + run->ending);
    }
  }
  for (const auto& line : ondrix.unreadable) {
    verdict.problems.push_back("Ondrix printed a line this test cannot read: " + line);
    break;
  }
  const Walked first = Split(before, version);
  const Walked second = Split(after, version);
  const Transients transients(first, second);

  std::set<int32_t> named;
  for (const auto& fault : namedFaults) named.insert(fault.type);
  for (const Walked* run : {&first, &second}) {
    for (const auto& fault : run->faults) {
      verdict.faultTypes.insert(fault.type);
      if (named.count(fault.type) == 0) {
        verdict.problems.push_back("an agent fault that the test does not name: " +
                                   Describe(fault));
      }
    }
  }
  for (const auto& fault : namedFaults) {
    if (verdict.faultTypes.count(fault.type) == 0) {
      verdict.problems.push_back("a named agent fault that snmpwalk did not show: " +
                                 fault.description);
    }
  }
  std::set<Oid> names;
  for (const auto& [name, record] : first.objects) names.insert(name);
  for (const auto& [name, record] : second.objects) names.insert(name);
  verdict.shown = names.size();

  std::set<Oid> read;
  const Oid* previous = nullptr;
  for (const auto& record : ondrix.records) {
    if (IsFaultType(record.type, version)) {
      if (named.count(record.type) == 0) {
        verdict.problems.push_back("Ondrix read a fault value the test does not name: " +
                                   Describe(record));
      }
      continue;
    }
    if (previous != nullptr && !(*previous < record.name)) {
      verdict.problems.push_back("Ondrix read " + record.NameText() + " after " +
                                 DottedText(*previous) + ", out of order");
    }
    previous = &record.name;
    read.insert(record.name);
    const auto b = first.objects.find(record.name);
    const auto a = second.objects.find(record.name);
    const bool inBefore = b != first.objects.end();
    const bool inAfter = a != second.objects.end();
    if (inBefore && inAfter) {
      ++verdict.compared;
      const ObjectRecord& seen = b->second;
      const bool followsClock =
          std::any_of(clockColumns.begin(), clockColumns.end(),
                      [&](const Oid& column) { return InSubtree(column, record.name); });
      if (seen.type == a->second.type && seen.value == a->second.value && !followsClock) {
        if (record.type == seen.type && SameValue(seen, record)) {
          ++verdict.exact;
        } else {
          verdict.problems.push_back(record.NameText() + ": net-snmp read " + ValueText(seen) +
                                     " in both runs, Ondrix " + ValueText(record) +
                                     Apart(seen, record));
        }
      } else if (record.type == seen.type || record.type == a->second.type) {
        ++verdict.dynamic;
      } else {
        verdict.problems.push_back(record.NameText() + ": net-snmp read " + ValueText(seen) +
                                   " and " + ValueText(a->second) + ", Ondrix " +
                                   ValueText(record));
      }
    } else if (inBefore || inAfter) {
      ++verdict.compared;
      const ObjectRecord& seen = inBefore ? b->second : a->second;
      if (record.type == seen.type) {
        ++verdict.transient;
      } else {
        verdict.problems.push_back(record.NameText() + " (shown by one snmpwalk run): net-snmp "
                                   "read " + ValueText(seen) + ", Ondrix " + ValueText(record));
      }
    } else if (transients.Beside(record.name)) {
      ++verdict.transient;
    } else {
      verdict.problems.push_back(record.NameText() + ": Ondrix read " + ValueText(record) +
                                 ", which neither snmpwalk run shows");
    }
  }

  // What Ondrix did not read of what both runs show, and where its walk ended.
  std::vector<const ObjectRecord*> missing;
  for (const auto& [name, record] : first.objects) {
    if (second.objects.count(name) != 0 && read.count(name) == 0) missing.push_back(&record);
  }
  verdict.missing = missing.size();
  auto stopText = [&](const Oid* after, const std::string& ending) {
    std::string text = "Ondrix's walk ended with \"" + ending + "\"";
    if (after != nullptr) text += " after " + DottedText(*after);
    const auto next = after == nullptr ? first.objects.begin() : first.objects.upper_bound(*after);
    if (next != first.objects.end()) {
      text += "; the next object snmpwalk shows is " + Describe(next->second);
    }
    return text;
  };
  // The failures the walk was resumed after, by how it ended, with what the objects it
  // stopped before have in common.
  std::map<std::string, std::vector<const ObjectRecord*>> stopsByEnding;
  for (const auto& stop : ondrix.stops) {
    const auto next = first.objects.upper_bound(stop.after);
    const std::string how = stop.ending.substr(0, stop.ending.find(" after "));
    auto& objects = stopsByEnding[how];
    if (next != first.objects.end()) objects.push_back(&next->second);
  }
  for (const auto& [how, objects] : stopsByEnding) {
    verdict.problems.push_back(StopsText(how, objects));
  }
  const bool endedAtNamedFault =
      (before.ending == "exception" || before.ending == "not-increasing") &&
      (ondrix.ending == "exception" || ondrix.ending == "not-increasing" || missing.empty());
  if (!NormalEnding(ondrix.ending) && !endedAtNamedFault) {
    verdict.problems.push_back(stopText(previous, ondrix.ending));
  }
  if (!missing.empty()) {
    std::string text = "Ondrix did not read " + std::to_string(missing.size()) +
                       " objects that both snmpwalk runs show:";
    for (size_t i = 0; i < missing.size() && i < kMaxMissingNamed; ++i) {
      text += "\n    " + Describe(*missing[i]);
    }
    if (missing.size() > kMaxMissingNamed) text += "\n    ...";
    verdict.problems.push_back(text);
  }
  return verdict;
}

std::vector<ObjectRecord> StableObjects(const Reading& before, const Reading& after,
                                        WalkVersion version) {
  const Walked first = Split(before, version);
  const Walked second = Split(after, version);
  const Transients transients(first, second);
  std::vector<ObjectRecord> stable;
  for (const auto& [name, record] : first.objects) {
    const auto other = second.objects.find(name);
    if (other != second.objects.end() && other->second.type == record.type &&
        other->second.value == record.value && !transients.Beside(name)) {
      stable.push_back(record);
    }
  }
  return stable;
}

std::vector<ObjectRecord> PickForGet(const std::vector<ObjectRecord>& stable, size_t count,
                                     size_t shift) {
  if (stable.size() <= count) return stable;
  std::set<size_t> picked;
  size_t longestValue = 0;
  size_t longestName = 0;
  for (size_t i = 0; i < stable.size(); ++i) {
    if (stable[i].value.size() > stable[longestValue].value.size()) longestValue = i;
    if (stable[i].name.size() > stable[longestName].name.size()) longestName = i;
  }
  picked.insert(longestValue);
  if (count > 1) picked.insert(longestName);
  const size_t offset = shift * (stable.size() / count / 4 + 1);
  for (size_t step = 0; picked.size() < count; ++step) {
    picked.insert((step * stable.size() / count + offset) % stable.size());
    if (step > 4 * count) picked.insert(step % stable.size());
  }
  std::vector<ObjectRecord> objects;
  for (size_t i : picked) objects.push_back(stable[i]);
  return objects;
}

std::vector<std::string> CompareGet(const Reading& before, const Reading& after,
                                    const Reading& actual) {
  std::vector<std::string> problems;
  for (const Reading* run : {&before, &after}) {
    if (!GetAnswered(run->ending) || !run->unreadable.empty() ||
        run->records.size() != before.records.size()) {
      problems.push_back("snmpget ended with " + run->ending +
                         (run->unreadable.empty() ? "" : ": " + run->unreadable.front()));
      return problems;
    }
  }
  if (!GetAnswered(actual.ending)) {
    size_t longestValue = 0;
    for (const auto& record : before.records) {
      longestValue = std::max(longestValue, record.value.size());
    }
    problems.push_back("Ondrix's request of " + std::to_string(before.records.size()) +
                       " objects ended with \"" + actual.ending + "\"; snmpget read them, the " +
                       "longest value being " + std::to_string(longestValue / 2) + " bytes");
    return problems;
  }
  if (actual.records.size() != before.records.size()) {
    problems.push_back("Ondrix read " + std::to_string(actual.records.size()) +
                       " objects, snmpget " + std::to_string(before.records.size()));
  }
  for (size_t i = 0; i < actual.records.size() && i < before.records.size(); ++i) {
    const ObjectRecord& want = before.records[i];
    const ObjectRecord& got = actual.records[i];
    // A value that changed between the snmpget runs is compared by name and type only.
    const bool stable = want.type == after.records[i].type && want.value == after.records[i].value;
    if (got.name != want.name || got.type != want.type || (stable && !SameValue(want, got))) {
      problems.push_back("binding " + std::to_string(i + 1) + ": snmpget read " +
                         want.NameText() + " " + ValueText(want) + ", Ondrix " + got.NameText() +
                         " " + ValueText(got) + Apart(want, got));
    }
  }
  return problems;
}

std::string ProblemText(const std::vector<std::string>& problems) {
  std::string text;
  for (size_t i = 0; i < problems.size() && i < kMaxProblemsShown; ++i) {
    text += "  " + problems[i] + "\n";
  }
  if (problems.size() > kMaxProblemsShown) {
    text += "  ... and " + std::to_string(problems.size() - kMaxProblemsShown) + " more\n";
  }
  return text;
}

}  // namespace ondrix::test
