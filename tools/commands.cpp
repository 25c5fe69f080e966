// SPDX-License-Identifier: MIT
// The subcommands of the ondrix command, run through the library's exported functions
// only, as any host of the library would: get, next, set, walk, table, discover, addresses,
// names and version.
#include "commands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "argument_text.h"
#include "line_printer.h"
#include "many_agents.h"
#include "mib_report.h"
#include "ondrix.h"
#include "report.h"
#include "snmpv3_options.h"
#include "table_text.h"
#include "tool_session.h"

#ifndef ONDRIX_TOOL_VERSION
// RunVersion prints this fallback when the build passes no version; it must be a string literal,
// since it is handed to printf as %s.
#define ONDRIX_TOOL_VERSION "unknown"
#endif

namespace ondrix::tool {
namespace {

// Marks the records that GetBroadCastValue did not write.
constexpr int32_t kUnwrittenType = INT32_MIN;
// A table's columns asked for in one GetNextRequest, so that an answer stays small.
constexpr size_t kColumnsPerRequest = 10;

// What every subcommand needs: what was asked, and the names to read and write OIDs with.
struct Run {
  const Invocation& invocation;
  const MibNames& names;
  LinePrinter* printer = nullptr;  // a walk's: writes the lines on a thread of its own
  // The invocation's SNMPv3 passphrases and keys, the command's copy of them, wiped once
  // the library has them (null: nothing to wipe).
  V3Options* secrets = nullptr;

  void SecretsHandedOver() const {
    if (secrets != nullptr) WipeSecrets(secrets);
  }

  int Fail(Failure failure) const {
    Finish();
    if (failure.kind.empty()) failure.kind = FailureKind(failure.exitStatus);
    return Report(failure, invocation.json);
  }
  // Every line given to Print is written, so that what is written next follows them.
  void Finish() const {
    if (printer != nullptr) printer->Finish();
  }
  int Fail(int exitStatus, const std::string& message) const {
    return Fail(Failure{exitStatus, "", message, {}});
  }
  // Messages name objects in the style of the output (-On, -Os).
  std::string Name(const OidComponents& oid) const {
    return names.Text(oid, invocation.output.names);
  }
  void Print(const Binding& binding) const {
    if (printer != nullptr) return printer->Print(binding);
    PrintLine(invocation.json ? BindingJson(binding, names)
                              : BindingLine(binding, names, invocation.output));
  }
  std::string Agent() const { return invocation.AgentShown(); }
};

// A session that cannot send: the library gave no handle, or refused the SNMPv3 user.
int SessionFailure(const Run& run, const ToolSession& session) {
  const char* kind = session.handle() == nullptr ? "" : "security";
  return run.Fail(Failure{kExitNoAnswer, kind, session.Failure(), {}});
}

// Keeps the order of the operands, so the index of a record is also the position that BindingBlame
// reports.
std::vector<OidMess> RequestRecords(const std::vector<OidComponents>& oids) {
  std::vector<OidMess> records;
  for (const auto& oid : oids) records.push_back(RequestRecord(oid));
  return records;
}

// Turns a record back into components for messages and for matching columns. The outcome of
// ParseOid is dropped because the records passed here were built from OIDs the tool had already
// read.
OidComponents RecordOid(const OidMess& record) {
  OidComponents oid;
  std::string ignored;
  ParseOid(record.oid, &oid, &ignored);
  return oid;
}

// With a wait shown as 2, one try gives "within 2 s" and three give "after 3 tries of 2 s each".
std::string TriesText(const Invocation& invocation, int32_t tries) {
  const std::string wait = WaitText(invocation.wait) + " s";
  if (tries <= 1) return "within " + wait;
  return "after " + std::to_string(tries) + " tries of " + wait + " each";
}

const char* VersionName(int32_t version) {
  if (version == ONDRIX_SNMP_V3) return "SNMPv3";
  return version == ONDRIX_SNMP_V2C ? "SNMPv2c" : "SNMPv1";
}

// The failure of an exchange that did not give a usable answer. blame names the binding an
// agent's error is about ("at binding 2 (IF-MIB::ifDescr.9)"); oid is that binding's name.
Failure ExchangeFailure(const Run& run, const Exchange& exchange, const std::string& blame,
                        const OidComponents* oid) {
  const std::string agent = run.Agent();
  Failure failure;
  failure.fields.emplace_back("agent", JsonString(agent));
  const auto badAnswer = [&](const std::string& what) {
    failure.exitStatus = kExitBadAnswer;
    failure.message = "bad answer from " + agent + ": " + what;
    return failure;
  };
  const int32_t result = exchange.result;
  if (result > 0 && !exchange.AgentError()) {
    failure.exitStatus = kExitUsage;
    failure.kind = "usage";
    failure.message = "cannot read IPX address " + QuotedArgument(agent);
    return failure;
  }
  if (result > 0) {
    failure.exitStatus = kExitAgentError;
    failure.message =
        "agent error: " + ErrorStatusName(result) + " (" + std::to_string(result) + ")";
    failure.fields.emplace_back("errorStatus", std::to_string(result));
    failure.fields.emplace_back("errorName", JsonString(ErrorStatusName(result)));
    if (result == ONDRIX_ERROR_STATUS_TOO_BIG) {
      failure.message += ": the answer would not fit one message; ask for fewer objects";
    } else if (!blame.empty()) {
      failure.message += " " + blame;
      if (oid != nullptr) {
        failure.fields.emplace_back("oid", JsonString(OidText(*oid)));
        failure.fields.emplace_back("name", JsonString(run.names.Text(*oid, OidStyle::kQualified)));
      }
    }
    return failure;
  }
  // SNMPv3's refusals, in net-snmp's words and with its exit status.
  if (const char* refusal = V3ResultMessage(result)) {
    failure.exitStatus = kExitNoAnswer;
    failure.kind = "security";
    failure.message = refusal;
    failure.fields.emplace_back("result", std::to_string(result));
    return failure;
  }
  switch (result) {
    case ONDRIX_NO_ANSWER:
      failure.exitStatus = kExitNoAnswer;
      failure.message = "no answer from " + agent + " " + TriesText(run.invocation, exchange.tries);
      failure.fields.emplace_back("tries", std::to_string(exchange.tries));
      return failure;
    case ONDRIX_NOT_ENCODED:
      failure.exitStatus = kExitUsage;
      failure.kind = "usage";
      failure.message = "the request does not fit one SNMP message; ask for fewer objects";
      return failure;
    case ONDRIX_NOT_DECODED:
      return badAnswer(std::string("refused as malformed: it does not decode as an ") +
                       VersionName(run.invocation.snmpVersion) + " answer");
    case ONDRIX_VALUE_TOO_LONG:
      return badAnswer("a value longer than its binding can hold");
    case ONDRIX_TYPE_MISMATCH:
      return badAnswer("a value of another type than was set");
    default:
      return badAnswer("result " + std::to_string(result));
  }
}

// The index counts from 0 and the text from 1, so index 1 reads "at binding 2".
std::string BindingBlame(const Run& run, size_t index, const OidComponents& oid) {
  return "at binding " + std::to_string(index + 1) + " (" + run.Name(oid) + ")";
}

// For an exchange whose failure can be pinned on one object; index is its place among the operands
// as the user gave them, not in the request that failed.
int ReportExchange(const Run& run, const Exchange& exchange, size_t index,
                   const OidComponents& oid) {
  return run.Fail(ExchangeFailure(run, exchange, BindingBlame(run, index, oid), &oid));
}

// Prints the answers of a Get or GetNext whose bindings all came back.
int PrintAnswers(const Run& run, const Exchange& exchange, size_t asked) {
  // Printed before the count is checked, so on a mismatch the bindings that did arrive are still
  // shown ahead of the failure.
  for (const auto& answer : exchange.answers) run.Print(answer);
  if (exchange.answers.size() != asked) {
    return run.Fail(kExitBadAnswer, "bad answer from " + run.Agent() + ": " +
                                        std::to_string(exchange.answers.size()) + " bindings for " +
                                        std::to_string(asked) + " asked");
  }
  return kExitOk;
}

// A Get or GetNext of several objects drew an error-status whose error-index names none of
// them: each object is asked alone once, those that fail are named, and the others are
// asked again together. That is one exchange per object and one more.
int RecoverFromFailedObjects(const Run& run, ToolSession& session,
                             const std::vector<OidMess>& records, int32_t operation,
                             const Exchange& first) {
  // good and goodIndexes run in parallel: the second keeps each object's original place. If the
  // second of three objects fails, good holds two records and goodIndexes holds 0 and 2.
  std::vector<OidMess> good;
  std::vector<size_t> goodIndexes;
  bool named = false;
  for (size_t i = 0; i < records.size(); ++i) {
    const Exchange alone = session.Run({records[i]}, operation);
    if (alone.result == ONDRIX_OK) {
      good.push_back(records[i]);
      goodIndexes.push_back(i);
    } else if (alone.AgentError()) {
      // The returned status is ignored on purpose: the loop goes on, so that every failing object
      // is named and not just the first.
      ReportExchange(run, alone, i, RecordOid(records[i]));
      named = true;
    } else {
      // No answer or an unusable one says nothing about this object in particular, so the recovery
      // ends here instead of risking the same wait for each object left.
      return ReportExchange(run, alone, i, RecordOid(records[i]));
    }
  }
  if (!named) {
    // Each object alone is fine: the error belongs to the request as a whole.
    return run.Fail(ExchangeFailure(
        run, first, "at one of bindings 1 to " + std::to_string(records.size()), nullptr));
  }
  // Every object has been reported by now, and there is nothing left to ask for.
  if (good.empty()) return kExitAgentError;
  const Exchange rest = session.Run(good, operation);
  // The second joint request can fail although each object passed alone. With one object left the
  // binding is certain, and goodIndexes restores its original number; with several it is not, so
  // none is named.
  if (rest.result != ONDRIX_OK) {
    const OidComponents oid = RecordOid(good[0]);
    return good.size() == 1
               ? ReportExchange(run, rest, goodIndexes[0], oid)
               : run.Fail(ExchangeFailure(run, rest, "when asked again for the others", nullptr));
  }
  const int printed = PrintAnswers(run, rest, good.size());
  // Printing the good objects does not make the command succeed: at least one object failed, so
  // the status stays kExitAgentError unless printing found something worse to report.
  return printed == kExitOk ? kExitAgentError : printed;
}

// A Get or GetNext of several objects drew an error-status: the object the error-index
// names is reported and the others are asked again without it, as snmpget does, until
// an answer comes back whole. At most one exchange more per object asked.
int AskAgainWithoutFailedObjects(const Run& run, ToolSession& session,
                                 const std::vector<OidMess>& records, int32_t operation,
                                 const Exchange& first) {
  std::vector<OidMess> asked = records;
  std::vector<size_t> positions(records.size());  // each one's binding in the first request
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = i;
  Exchange exchange = first;
  while (exchange.result != ONDRIX_OK) {
    const std::optional<size_t> failed = exchange.FailedBinding(asked.size());
    if (!exchange.AgentError() || exchange.result == ONDRIX_ERROR_STATUS_TOO_BIG ||
        !failed.has_value()) {
      if (asked.size() == records.size())
        return RecoverFromFailedObjects(run, session, records, operation, first);
      return run.Fail(ExchangeFailure(run, exchange, "when asked again for the others", nullptr));
    }
    ReportExchange(run, exchange, positions[*failed], RecordOid(asked[*failed]));
    asked.erase(asked.begin() + static_cast<std::ptrdiff_t>(*failed));
    positions.erase(positions.begin() + static_cast<std::ptrdiff_t>(*failed));
    if (asked.empty()) return kExitAgentError;
    exchange = session.Run(asked, operation);
  }
  const int printed = PrintAnswers(run, exchange, asked.size());
  return printed == kExitOk ? kExitAgentError : printed;
}

int RunRequest(const Run& run, int32_t operation) {
  const Invocation& invocation = run.invocation;
  ToolSession session(invocation, operation);
  run.SecretsHandedOver();
  if (!session.ok()) return SessionFailure(run, session);
  const std::vector<OidMess> records =
      operation == ONDRIX_SET ? invocation.setRecords : RequestRecords(invocation.oids);
  const Exchange exchange = session.Run(records, operation);
  if (exchange.result == ONDRIX_OK) return PrintAnswers(run, exchange, records.size());
  if (records.size() == 1) return ReportExchange(run, exchange, 0, RecordOid(records[0]));
  if (exchange.AgentError() && exchange.result != ONDRIX_ERROR_STATUS_TOO_BIG) {
    if (operation != ONDRIX_SET)
      return AskAgainWithoutFailedObjects(run, session, records, operation, exchange);
    // A Set is never sent again, which would set the others again: the agent's
    // error-index names the object, or it stays unknown.
    if (const std::optional<size_t> failed = exchange.FailedBinding(records.size()))
      return ReportExchange(run, exchange, *failed, RecordOid(records[*failed]));
    return run.Fail(ExchangeFailure(
        run, exchange, "at one of bindings 1 to " + std::to_string(records.size()), nullptr));
  }
  return run.Fail(ExchangeFailure(run, exchange, "", nullptr));
}

int RunBulkGet(const Run& run) {
  ToolSession session(run.invocation, ONDRIX_GET_BULK);
  run.SecretsHandedOver();
  if (!session.ok()) return SessionFailure(run, session);
  const std::vector<OidMess> records = RequestRecords(run.invocation.oids);
  const Exchange exchange = session.Run(records, ONDRIX_GET_BULK);
  if (exchange.result != ONDRIX_OK) {
    if (records.size() == 1) return ReportExchange(run, exchange, 0, RecordOid(records[0]));
    return run.Fail(ExchangeFailure(run, exchange, "", nullptr));
  }
  for (const auto& answer : exchange.answers) run.Print(answer);
  return kExitOk;
}

// walk and bulkwalk: GetNext one object at a time (SNMPv1, SNMPv2c or SNMPv3), or GetBulk
// with -Cr objects a request, as snmpwalk and snmpbulkwalk read a subtree.
int RunWalk(const Run& given, bool bulk) {
  const Invocation& invocation = given.invocation;
  // The lines go out on a thread of their own while the next request waits for its
  // answer; with a live count on the terminal they go out in turn with it.
  std::optional<LinePrinter> printer;
  try {
    if (!StderrIsTerminal()) printer.emplace(given.names, invocation.output, invocation.json);
  } catch (const std::system_error&) {
    printer.reset();  // no thread to be had: the lines are written in turn
  }
  const Run run{invocation, given.names, printer ? &*printer : nullptr, given.secrets};
  const WalkOptions& options = invocation.walk;
  // SNMPv2c's PDUs and exception values, which SNMPv3 carries too.
  const bool v2c = invocation.snmpVersion != ONDRIX_SNMP_V1;
  const int32_t operation = bulk ? ONDRIX_GET_BULK : ONDRIX_GET_NEXT;
  ToolSession session(invocation, operation);
  run.SecretsHandedOver();
  if (!session.ok()) return SessionFailure(run, session);
  const OidComponents& root = invocation.oids.at(0);
  const auto started = std::chrono::steady_clock::now();
  size_t found = 0;
  // -Ci: the root itself first, when it is an object.
  if (options.includeRoot && root.size() >= 2) {
    const Exchange exact = session.Run({RequestRecord(root)}, ONDRIX_GET);
    if (exact.result == ONDRIX_OK && !exact.answers.empty() &&
        !(v2c && IsException(exact.answers[0].type))) {
      run.Print(exact.answers[0]);
      ++found;
    } else if (!exact.AgentError() && exact.result != ONDRIX_OK) {
      return ReportExchange(run, exact, 0, root);
    }
  }
  // A root alone (".1") cannot be sent: its first object follows root.0, as it follows
  // net-snmp's encoding of it.
  OidComponents current = root;
  if (current.size() < 2) current.push_back(0);
  const size_t foundUnder = found;
  Progress progress(bulk ? "bulkwalk" : "walk");
  bool endOfView = false;
  bool running = true;
  while (running) {
    if (printer) printer->HandOver();
    const Exchange exchange = session.Run({RequestRecord(current)}, operation);
    // An SNMPv1 agent answers noSuchName past its last object.
    if (!v2c && exchange.result == ONDRIX_ERROR_STATUS_NO_SUCH_NAME && exchange.AgentError()) {
      endOfView = true;
      break;
    }
    if (exchange.result != ONDRIX_OK) {
      progress.BeforeOutput();
      return ReportExchange(run, exchange, 0, current);
    }
    if (exchange.answers.empty()) {
      // A GetBulk answered with no binding has nothing more to give.
      if (bulk) break;
      return run.Fail(kExitBadAnswer, "bad answer from " + run.Agent() + ": no binding");
    }
    // As snmpbulkwalk: once the walk has ended within an answer, the rest of that answer
    // that lies in the subtree is printed still (the end of the view repeated, mostly).
    bool ended = false;
    for (const Binding& answer : exchange.answers) {
      // An SNMPv2 agent's way of saying the same, which some put into SNMPv1 answers.
      if (!v2c && answer.type == kEndOfMibView) {
        running = false;
        break;
      }
      if (answer.oid.empty()) {
        return run.Fail(kExitBadAnswer, "bad answer from " + run.Agent() + ": the name " +
                                            QuotedArgument(answer.oidText));
      }
      // The walk ends past the root's subtree, or with -CE before the object named, which
      // may lie beyond the subtree, as snmpwalk's end does.
      if (options.hasEnd ? CompareOids(answer.oid, options.end) >= 0
                         : !InSubtree(root, answer.oid)) {
        running = false;
        ended = true;
        if (bulk) continue;
        break;
      }
      // As snmpwalk -v 2c: an exception within the subtree is printed, and ends the walk.
      if (ended || IsException(answer.type)) {
        progress.BeforeOutput();
        run.Print(answer);
        ++found;
        running = false;
        ended = true;
        if (bulk) continue;
        break;
      }
      // Without this an agent that answers the same name again would be asked for ever;
      // -Cc takes an answer that goes back, but not the same name again.
      const int order = CompareOids(answer.oid, current);
      if (order == 0 || (order < 0 && !options.noIncreaseCheck)) {
        progress.BeforeOutput();
        return run.Fail(kExitBadAnswer, "bad answer from " + run.Agent() + ": " +
                                            run.Name(answer.oid) + " does not follow " +
                                            run.Name(current));
      }
      progress.BeforeOutput();
      run.Print(answer);
      progress.Count(++found);
      current = answer.oid;
    }
  }
  progress.BeforeOutput();
  run.Finish();
  // As snmpwalk, a walk that an SNMPv1 agent ended with noSuchName says so.
  if (endOfView && found > foundUnder && !invocation.json) PrintLine("End of MIB");
  // Nothing under the root: the root may itself be an object, as "walk sysDescr.0" means
  // (not with -CI, nor when -Ci asked for it already).
  if (found == 0 && root.size() >= 2 && !options.noRootGet && !options.includeRoot) {
    const Exchange exact = session.Run({RequestRecord(root)}, ONDRIX_GET);
    if (exact.result == ONDRIX_OK && !exact.answers.empty()) {
      // SNMPv2c says "no such object" in the answer, as snmpwalk then prints it.
      run.Print(exact.answers[0]);
      ++found;
    } else if (exact.AgentError()) {
      if (!invocation.json) {
        std::fflush(stdout);
        std::fprintf(stderr, "ondrix: no objects under %s\n", run.Name(root).c_str());
      }
    } else {
      return ReportExchange(run, exact, 0, root);
    }
  }
  run.Finish();
  if (options.countFound && !invocation.json)
    PrintLine("Variables found: " + std::to_string(found));
  if (options.timed) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fflush(stdout);
    std::fprintf(stderr, "Total traversal time = %f seconds\n", seconds);
  }
  return kExitOk;
}

// A table read column by column: the cells of each row, by index.
struct TableCells {
  // The pointers refer to objects of the MIB names and are not owned. A position in this vector is
  // the column number used in rows, position and active.
  std::vector<const MibObject*> columns;
  // The map sorts rows by index, component by component as numbers, so index 2 comes before 10.
  // Cells that different columns deliver at different times meet in one row through their index,
  // and a cell the agent lacks is just absent.
  std::map<OidComponents, std::map<size_t, Binding>> rows;  // index, column, value
};

// Files the answer of one column: false when the column has ended. *error is set when the
// answer breaks the walk's order.
bool FileCell(const Run& run, const Binding& answer, size_t column,
              std::vector<OidComponents>* position, TableCells* cells, int* failed) {
  const OidComponents& columnOid = cells->columns[column]->oid;
  // A column ends at the end of the MIB, at an unreadable name, at a name outside the column, or
  // at the column's own name, which has no index and so belongs to no row.
  if (answer.type == kEndOfMibView || answer.oid.empty() || !InSubtree(columnOid, answer.oid) ||
      answer.oid.size() == columnOid.size()) {
    return false;
  }
  // A name that does not advance would make the column loop for ever. The return value is false
  // here too, so callers must look at *failed before they take false as the end of the column.
  if (CompareOids(answer.oid, (*position)[column]) <= 0) {
    *failed =
        run.Fail(kExitBadAnswer, "bad answer from " + run.Agent() + ": " + run.Name(answer.oid) +
                                     " does not follow " + run.Name((*position)[column]));
    return false;
  }
  // The index is what follows the column's OID: for ifDescr.9 the column has ten components and
  // the answer eleven, which leaves the index 9.
  const OidComponents index(answer.oid.begin() + static_cast<std::ptrdiff_t>(columnOid.size()),
                            answer.oid.end());
  cells->rows[index][column] = answer;
  (*position)[column] = answer.oid;
  return true;
}

int CollectTable(const Run& run, ToolSession& session, TableCells* cells) {
  // Each column walks on its own; one request asks for the next cell of several.
  std::vector<OidComponents> position;
  std::vector<size_t> active;
  for (size_t c = 0; c < cells->columns.size(); ++c) {
    position.push_back(cells->columns[c]->oid);
    active.push_back(c);
  }
  size_t batch = kColumnsPerRequest;
  size_t read = 0;
  Progress progress("table");
  int failed = kExitOk;
  // As snmptable -v 2c and -v 3: GetBulk, -Cr cells of each column a request, unless -CB.
  const bool bulk =
      run.invocation.snmpVersion != ONDRIX_SNMP_V1 && !run.invocation.bulk.noBulk;
  const int32_t operation = bulk ? ONDRIX_GET_BULK : ONDRIX_GET_NEXT;
  while (!active.empty()) {
    const size_t count = std::min(batch, active.size());
    std::vector<OidMess> records;
    for (size_t k = 0; k < count; ++k) records.push_back(RequestRecord(position[active[k]]));
    const Exchange exchange = session.Run(records, operation);
    std::vector<bool> going(count, true);
    if (exchange.AgentError() && exchange.result == ONDRIX_ERROR_STATUS_TOO_BIG && count > 1) {
      batch = std::max<size_t>(1, count / 2);
      continue;
    }
    if (exchange.AgentError() && exchange.result == ONDRIX_ERROR_STATUS_NO_SUCH_NAME) {
      // An SNMPv1 agent past its last object: the request fails whole, so its columns are
      // asked alone, in order, until one has nothing after it. Every column after that one
      // starts later still, so it has nothing after it either.
      for (size_t k = 0; k < count; ++k) {
        const Exchange alone = count == 1 ? exchange : session.Run({records[k]}, ONDRIX_GET_NEXT);
        if (alone.AgentError() && alone.result == ONDRIX_ERROR_STATUS_NO_SUCH_NAME) {
          active.resize(k);
          going.resize(k);
          break;
        } else if (alone.result != ONDRIX_OK || alone.answers.size() != 1) {
          progress.BeforeOutput();
          return ReportExchange(run, alone, 0, position[active[k]]);
        } else {
          going[k] = FileCell(run, alone.answers[0], active[k], &position, cells, &failed);
          if (failed != kExitOk) return failed;
          if (going[k]) progress.Count(++read);
        }
      }
    } else if (exchange.result != ONDRIX_OK) {
      progress.BeforeOutput();
      return ReportExchange(run, exchange, 0, position[active[0]]);
    } else if (bulk && !exchange.answers.empty()) {
      // Repetition after repetition, one cell of each column asked; a column that ended
      // takes no more cells of this answer.
      for (size_t i = 0; i < exchange.answers.size(); ++i) {
        const size_t k = i % count;
        if (!going[k]) continue;
        going[k] = FileCell(run, exchange.answers[i], active[k], &position, cells, &failed);
        if (failed != kExitOk) {
          progress.BeforeOutput();
          return failed;
        }
        if (going[k]) progress.Count(++read);
      }
    } else if (exchange.answers.size() != count) {
      return run.Fail(kExitBadAnswer, "bad answer from " + run.Agent() + ": " +
                                          std::to_string(exchange.answers.size()) +
                                          " bindings for " + std::to_string(count) + " asked");
    } else {
      for (size_t k = 0; k < count; ++k) {
        going[k] = FileCell(run, exchange.answers[k], active[k], &position, cells, &failed);
        if (failed != kExitOk) {
          progress.BeforeOutput();
          return failed;
        }
        if (going[k]) progress.Count(++read);
      }
    }
    std::vector<size_t> still;
    for (size_t k = 0; k < active.size(); ++k) {
      if (k >= count || going[k]) still.push_back(active[k]);
    }
    active = std::move(still);
  }
  return kExitOk;
}

// Falls back to the dotted numbers when the names give no text for this index.
std::string IndexLabel(const Run& run, const MibObject& column, const OidComponents& index) {
  const std::string text = run.names.IndexText(column, index.data(), index.size());
  return text.empty() ? OidText(index) : text;
}

int RunTable(const Run& run) {
  const Invocation& invocation = run.invocation;
  const MibObject* table = run.names.Exact(invocation.oids.at(0));
  std::vector<const MibObject*> columns;
  for (const MibObject* column : run.names.ColumnsOf(*table)) {
    if (column->access != "not-accessible") columns.push_back(column);
  }
  const MibObject* row = columns.empty() ? nullptr : run.names.RowOf(*columns[0]);
  if (row == nullptr)
    return run.Fail(
        Failure{kExitUsage, "usage", table->QualifiedName() + " has no columns to read", {}});
  ToolSession session(invocation, ONDRIX_GET_NEXT);
  run.SecretsHandedOver();
  if (!session.ok()) return SessionFailure(run, session);
  TableCells cells;
  cells.columns = columns;
  // -Ch asks for nothing: the column names are all it shows.
  if (!invocation.table.headersOnly || invocation.json) {
    if (const int status = CollectTable(run, session, &cells); status != kExitOk) return status;
  }
  // Named by the table, also when its row was given.
  const MibObject* titled =
      table->kind == "row" ? run.names.Exact(OidComponents(row->oid.begin(), row->oid.end() - 1))
                           : table;
  if (titled == nullptr) titled = table;

  const MibObject& first = *columns[0];
  if (invocation.json) {
    for (const auto& [index, values] : cells.rows) {
      std::string line = "{\"index\":" + JsonString(IndexLabel(run, first, index)) +
                         ",\"indexOid\":" + JsonString(OidText(index)) + ",\"columns\":{";
      bool comma = false;
      for (const auto& [column, binding] : values) {
        line += (comma ? "," : "") + JsonString(std::string(columns[column]->name)) + ":" +
                BindingJson(binding, run.names);
        comma = true;
      }
      PrintLine(line + "}}");
    }
    return kExitOk;
  }
  // As snmptable: every readable column of the table, a cell the agent did not give '?';
  // names and values in the style of -O.
  const TableOptions& options = invocation.table;
  std::vector<std::string> header;
  if (options.indexColumn) header.push_back("index");
  for (const MibObject* column : columns) header.push_back(std::string(column->name));
  std::vector<std::vector<std::string>> rows;
  for (const auto& [index, values] : cells.rows) {
    std::vector<std::string> fields;
    if (options.indexColumn) fields.push_back(IndexLabel(run, first, index));
    for (size_t c = 0; c < columns.size(); ++c) {
      const auto value = values.find(c);
      fields.push_back(value == values.end()
                           ? "?"
                           : CellText(value->second, run.names, invocation.output));
    }
    rows.push_back(std::move(fields));
  }
  for (const auto& line : TableLines(run.Name(titled->oid), header, rows, options)) PrintLine(line);
  return kExitOk;
}

// Shows the seconds left of the collection while the broadcast runs, on a terminal only.
template <typename Result>
Result WaitWithCountdown(std::future<Result>& running, int32_t waitSeconds) {
  // Without a terminal there is nothing to draw, so this simply blocks until the worker is done.
  if (!StderrIsTerminal()) return running.get();
  const auto start = std::chrono::steady_clock::now();
  // Wakes every 100 ms to redraw, and returns soon after the worker finishes, even if time is
  // left.
  while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double left = waitSeconds - elapsed;
    // The broadcast may run past its nominal wait, so the text changes instead of counting below
    // zero.
    if (left > 0) {
      std::fprintf(stderr, "\r\033[Kdiscover: collecting answers, %.1f s left", left);
    } else {
      std::fprintf(stderr, "\r\033[Kdiscover: collecting the last answers");
    }
    std::fflush(stderr);
  }
  // Wipes the countdown, which was drawn without a line break, before any result or error is
  // printed.
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  return running.get();
}

// One agent that answered a broadcast: the values of its first answer, and how many
// answers it sent.
struct AgentAnswers {
  std::string address;
  std::vector<Binding> values;
  size_t answers = 0;
};

// Runs the broadcast and reads the store, one entry per agent in the order they first
// answered. Returns kExitOk or the status of a failure it reported.
int CollectAgents(const Run& run, OndrixHandle h, const std::vector<OidMess>& records,
                  std::vector<AgentAnswers>* agents) {
  const Invocation& invocation = run.invocation;
  // The broadcast blocks for its whole collection, so it runs on a worker thread while
  // this one shows the time left.
  const std::string broadcast =
      invocation.ipx ? invocation.ipxAgent : invocation.agent.LibraryText();
  const std::string from = invocation.fromAddress;
  const int32_t waitSeconds = invocation.broadcastWaitSeconds;
  // The lambda reads the locals above by reference, so they must live until the worker ends; the
  // wait below sees to that. The handle belongs to the worker until then, and the store is read
  // only afterwards.
  std::future<int32_t> running = std::async(std::launch::async, [&] {
    return from.empty() ? BroadCastLoad(broadcast.c_str(), waitSeconds, h)
                        : BroadCastLoadBind(broadcast.c_str(), from.c_str(), waitSeconds, h);
  });
  if (WaitWithCountdown(running, waitSeconds) != 1) {
    return run.Fail(Failure{kExitNoAnswer,
                            "socket",
                            "cannot broadcast to " + run.Agent() +
                                (from.empty() ? "" : " from " + from) +
                                ": no route, no permission, or not a local address",
                            {}});
  }
  // Maps an address to its place in *agents. Answers from A, B and A again give two entries, A
  // with two answers and B with one.
  std::map<std::string, size_t> byAddress;
  const int32_t count = GetBroadCastSize(h);
  for (int32_t i = 0; i < count; ++i) {
    // At least one record, because the agent's address is read from the first one even if no value
    // was asked for.
    std::vector<BroadcastOidMess> values(std::max<size_t>(records.size(), 1));
    for (auto& value : values) {
      // Cleared and marked for each answer, so that the records left untouched can be told from
      // the written ones afterwards.
      std::memset(&value, 0, sizeof(value));
      value.type = kUnwrittenType;
    }
    if (GetBroadCastValue(i, values.data(), static_cast<int32_t>(values.size()), h) !=
        ONDRIX_STORE_WRITTEN) {
      return run.Fail(kExitBadAnswer, "answer " + std::to_string(i + 1) +
                                          " of the broadcast holds more values than were asked");
    }
    const std::string address = AgentAddressText(values[0]);
    const auto known = byAddress.find(address);
    if (known != byAddress.end()) {
      // A repeated answer is only counted: the values shown remain those of the agent's first.
      ++(*agents)[known->second].answers;
      continue;
    }
    AgentAnswers agent{address, {}, 1};
    for (const auto& value : values) {
      if (value.type != kUnwrittenType) agent.values.push_back(FromBroadcastRecord(value));
    }
    // Takes the size before the push, which is the place the new entry is about to get; swapping
    // the two lines would point one past it.
    byAddress.emplace(address, agents->size());
    agents->push_back(std::move(agent));
  }
  if (agents->empty()) {
    return run.Fail(kExitNoAnswer, "no agent answered to " + run.Agent() + " within " +
                                       std::to_string(waitSeconds) + " s");
  }
  return kExitOk;
}

// Writes one object per agent on a line of its own, with only the values that agent sent.
void PrintAgentsJson(const Run& run, const std::vector<AgentAnswers>& agents) {
  for (const auto& agent : agents) {
    std::string line = "{\"agent\":" + JsonString(agent.address) +
                       ",\"answers\":" + std::to_string(agent.answers) + ",\"values\":[";
    for (size_t i = 0; i < agent.values.size(); ++i) {
      if (i > 0) line += ',';
      line += BindingJson(agent.values[i], run.names);
    }
    PrintLine(line + "]}");
  }
}

void PrintAgentsTable(const Run& run, const std::vector<OidMess>& records,
                      const std::vector<AgentAnswers>& agents) {
  // Qualified names are shortened in the headers; any other style is used as chosen.
  const OidStyle style = run.invocation.output.names == OidStyle::kQualified
                             ? OidStyle::kShort
                             : run.invocation.output.names;
  std::vector<std::string> header = {"AGENT"};
  std::vector<OidComponents> asked;
  for (const auto& record : records) {
    asked.push_back(RecordOid(record));
    header.push_back(run.names.Text(asked.back(), style));
  }
  std::vector<std::vector<std::string>> rows;
  for (const auto& agent : agents) {
    std::vector<std::string> row = {agent.address};
    // Values are matched to their column by name: an answer may leave one out.
    for (const auto& oid : asked) {
      const auto value = std::find_if(agent.values.begin(), agent.values.end(),
                                      [&](const Binding& v) { return v.oid == oid; });
      // A dash stands for an object this agent's first answer did not hold.
      std::string cell = value == agent.values.end() ? "-" : CellText(*value, run.names);
      // Drops the quotes around a string cell, so "core" in quotes becomes core. The length check
      // keeps a cell of one quote mark from counting as both its start and its end.
      if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
        cell = cell.substr(1, cell.size() - 2);
      row.push_back(cell);
    }
    rows.push_back(std::move(row));
  }
  // Left-aligned, two spaces apart: the agents' addresses read best that way.
  std::vector<size_t> widths(header.size(), 0);
  for (const auto* fields : {&header}) {
    for (size_t i = 0; i < fields->size(); ++i)
      widths[i] = std::max(widths[i], (*fields)[i].size());
  }
  for (const auto& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  const auto print = [&](const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      line += fields[i];
      // The last field gets no padding, so lines have no trailing spaces. In a first column 11
      // wide, AGENT is followed by eight spaces: six to fill it and two to separate.
      if (i + 1 < fields.size()) line += std::string(widths[i] - fields[i].size() + 2, ' ');
    }
    PrintLine(line);
  };
  print(header);
  for (const auto& row : rows) print(row);
}

int RunDiscover(const Run& run) {
  ToolSession session(run.invocation, ONDRIX_GET);
  const OndrixHandle h = session.handle();
  if (h == nullptr) return run.Fail(kExitNoAnswer, "cannot create a session");
  const std::vector<OidMess> records = RequestRecords(run.invocation.oids);
  if (SetOidMess(records.data(), static_cast<int32_t>(records.size()), h) != 1) {
    return run.Fail(Failure{kExitUsage, "usage", "the library refused the objects", {}});
  }
  std::vector<AgentAnswers> agents;
  if (const int status = CollectAgents(run, h, records, &agents); status != kExitOk) return status;
  if (run.invocation.json) {
    PrintAgentsJson(run, agents);
  } else {
    PrintAgentsTable(run, records, agents);
  }
  return kExitOk;
}

int RunAddresses(const Run& run) {
  // One slot holds the longest dotted IPv4 text, 15 characters, and its closing NUL.
  constexpr int32_t kStride = 16;
  constexpr int32_t kMaxAddresses = 64;
  std::vector<char> slots(kStride * kMaxAddresses, 0);
  const int32_t count = GetMyIPAddress(slots.data(), kStride, kMaxAddresses);
  // Negative counts are error codes; the two known ones get their own message before the general
  // test.
  if (count == ONDRIX_NO_HOST_NAME) return run.Fail(kExitNoAnswer, "cannot read this host's name");
  if (count == ONDRIX_NO_HOST_ENTRY)
    return run.Fail(kExitNoAnswer, "this host's name has no address entry");
  if (count < 0) return run.Fail(kExitNoAnswer, "cannot list this host's addresses");
  // Having no address is not a failure: the status stays 0, and with JSON the empty output says it
  // alone.
  if (count == 0 && !run.invocation.json) {
    std::fprintf(stderr, "ondrix: this host has no IPv4 address besides loopback\n");
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* slot = slots.data() + static_cast<size_t>(i) * kStride;
    // The length is bounded by the slot, so a text that fills it without a NUL does not run into
    // the next address.
    const std::string address(slot, strnlen(slot, kStride));
    PrintLine(run.invocation.json ? "{\"address\":" + JsonString(address) + "}" : address);
  }
  return kExitOk;
}

int RunNames(const Run& run) {
  for (const auto& name : run.names.Completions(run.invocation.namePrefix)) {
    if (!run.invocation.json) {
      PrintLine(name);
      continue;
    }
    OidComponents oid;
    std::string ignored;
    // The outcome is not checked, because the name came from the same table's completions.
    run.names.Resolve(name, &oid, &ignored);
    PrintLine("{\"name\":" + JsonString(name) + ",\"oid\":" + JsonString(OidText(oid)) + "}");
  }
  return kExitOk;
}

// As snmptranslate: each OID on its line, in the style of -O; with -Td the object's
// definition below its name, with -Tp its subtree drawn.
int RunTranslate(const Run& run, const MibDefinitions& definitions) {
  const TranslateReport report = run.invocation.translateReport;
  bool first = true;
  for (const auto& oid : run.invocation.oids) {
    if (report == TranslateReport::kTree) {
      std::fputs(TreeText(run.names, definitions, oid).c_str(), stdout);
      continue;
    }
    const std::string name = run.names.Text(oid, run.invocation.output.Naming());
    if (report == TranslateReport::kDetails) {
      if (!first) PrintLine("");
      first = false;
      PrintLine(name);
      std::fputs(DetailsText(run.names, definitions, oid).c_str(), stdout);
      continue;
    }
    PrintLine(run.invocation.json
                  ? "{\"oid\":" + JsonString(OidText(oid)) + ",\"name\":" + JsonString(name) + "}"
                  : name);
  }
  return kExitOk;
}

int RunVersion(const Invocation& invocation) {
  double library = 0;
  // The library reports its version as a number, printed with two decimals, so 2.1 appears as
  // 2.10.
  Get_VersionInfo(&library);
  if (invocation.json) {
    std::printf("{\"tool\":\"%s\",\"library\":%.2f}\n", ONDRIX_TOOL_VERSION, library);
  } else {
    std::printf("ondrix %s, library %.2f\n", ONDRIX_TOOL_VERSION, library);
  }
  return kExitOk;
}

int RunNetworked(const Run& run) {
  switch (run.invocation.command) {
    case Command::kGet:
      if (run.invocation.asksMany) return RunGetOfAgents(run.invocation, run.names, run.secrets);
      return RunRequest(run, ONDRIX_GET);
    case Command::kNext:
      return RunRequest(run, ONDRIX_GET_NEXT);
    case Command::kSet:
      return RunRequest(run, ONDRIX_SET);
    case Command::kWalk:
      return RunWalk(run, false);
    case Command::kBulkGet:
      return RunBulkGet(run);
    case Command::kBulkWalk:
      return RunWalk(run, true);
    case Command::kTable:
      return RunTable(run);
    case Command::kDiscover:
      return RunDiscover(run);
    case Command::kAddresses:
      return RunAddresses(run);
    default:
      return kExitUsage;
  }
}

bool TalksToAgent(Command command) {
  return command == Command::kGet || command == Command::kNext || command == Command::kSet ||
         command == Command::kWalk || command == Command::kBulkGet ||
         command == Command::kBulkWalk || command == Command::kTable ||
         command == Command::kDiscover;
}

}  // namespace

int RunInvocation(Invocation& invocation, const MibNames& names,
                  const MibDefinitions& definitions) {
  if (invocation.version || invocation.command == Command::kVersion) return RunVersion(invocation);
  if (invocation.command == Command::kNames) return RunNames(Run{invocation, names});
  if (invocation.command == Command::kTranslate)
    return RunTranslate(Run{invocation, names}, definitions);
  const Run run{invocation, names, nullptr, &invocation.v3};
  // A host name is looked up before any session exists, so that nothing is sent when it
  // does not resolve.
  // Many agents are each read and looked up on their own, one failing alone.
  if (TalksToAgent(invocation.command) && !invocation.ipx && !invocation.asksMany) {
    std::string error;
    if (!ResolveAgent(&invocation.agent, &error)) {
      return run.Fail(Failure{
          kExitNoAnswer, "unknown-host", error, {{"agent", JsonString(invocation.agent.host)}}});
    }
  }
  if (WinsockStart() != 1)
    return run.Fail(Failure{kExitNoAnswer, "socket", "cannot start the socket layer", {}});
  const int status = RunNetworked(run);
  WinsockClose();
  std::fflush(stdout);
  return status;
}

}  // namespace ondrix::tool
