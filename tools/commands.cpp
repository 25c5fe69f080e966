#include "commands.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define ONDRIX_STDERR_IS_TERMINAL() (_isatty(2) != 0)
#else
#include <unistd.h>
#define ONDRIX_STDERR_IS_TERMINAL() (isatty(STDERR_FILENO) != 0)
#endif

#include "ondrix.h"

#ifndef ONDRIX_TOOL_VERSION
#define ONDRIX_TOOL_VERSION "unknown"
#endif

namespace ondrix::tool {
namespace {

// Marks the records that GetBroadCastValue did not write.
constexpr int32_t kUnwrittenType = INT32_MIN;

int Fail(int status, const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "ondrix: %s\n", message.c_str());
  return status;
}

void PrintBinding(const OidMess& record, bool json) {
  const std::string line = json ? BindingJson(record) : BindingLine(record);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

int32_t FirstRequestId() {
  std::random_device source;
  return static_cast<int32_t>(source() & 0x3FFFFFFF);
}

// One session of the library, from Init to Quit.
class Session {
 public:
  Session(const Invocation& invocation, int32_t operation) {
    const int32_t transport = invocation.ipx ? ONDRIX_TRANSPORT_IPX : ONDRIX_TRANSPORT_UDP;
    handle_ = Init(invocation.community.c_str(), operation, transport, FirstRequestId(), nullptr);
    if (handle_ != nullptr) {
      SetAddress(invocation.agent.c_str(), handle_);
      SetWaitTime(invocation.wait.seconds, invocation.wait.microseconds, handle_);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { Quit(handle_); }

  OndrixHandle handle() const { return handle_; }

 private:
  OndrixHandle handle_ = nullptr;
};

// The outcome of one request and answer.
struct Exchange {
  int32_t result = 0;       // Load's result
  int32_t errorStatus = 0;  // the agent's, when result is above 0
  std::vector<OidMess> answers;
};

Exchange RunExchange(const Session& session, const std::vector<OidMess>& records,
                     int32_t operation) {
  Exchange exchange;
  const OndrixHandle h = session.handle();
  OidMessClear(h);
  if (SetOidMess(records.data(), static_cast<int32_t>(records.size()), h) != 1) {
    exchange.result = ONDRIX_NOT_ENCODED;
    return exchange;
  }
  SetOperation(operation, h);
  exchange.result = Load(h);
  exchange.errorStatus = GetError_Sts(h);
  if (exchange.result != 0) return exchange;
  // After a decoded answer the error-index holds the number of bindings it carried.
  const int32_t carried = std::clamp<int32_t>(GetError_Idx(h), 0, static_cast<int32_t>(records.size()));
  for (int32_t i = 0; i < carried; ++i) {
    OidMess answer{};
    GetValueEx(i, &answer, h);
    exchange.answers.push_back(answer);
  }
  return exchange;
}

std::string AnswerFrom(const Invocation& invocation) {
  return "bad answer from " + invocation.agent + ": ";
}

// Turns a result other than 0 into the exit status and the line that explains it.
// blame names the binding the agent's error is about ("at binding 2 (1.3...)").
int ReportFailure(const Invocation& invocation, const Exchange& exchange,
                  const std::string& blame) {
  const int32_t result = exchange.result;
  if (result > 0) {
    if (result == ONDRIX_UNREADABLE_IPX_ADDRESS && exchange.errorStatus != result) {
      return Fail(kExitUsage, "cannot read IPX address \"" + invocation.agent + "\"");
    }
    std::string line = "agent error: " + ErrorStatusName(result) + " (" +
                       std::to_string(result) + ")";
    if (result == ONDRIX_ERROR_STATUS_TOO_BIG) {
      line += ": the answer would not fit one message; ask for fewer objects";
    } else if (!blame.empty()) {
      line += " " + blame;
    }
    return Fail(kExitAgentError, line);
  }
  switch (result) {
    case ONDRIX_NO_ANSWER:
      return Fail(kExitNoAnswer, "no answer from " + invocation.agent + " within " +
                                     WaitText(invocation.wait) + " s");
    case ONDRIX_NOT_ENCODED:
      return Fail(kExitUsage, "the request does not fit one SNMP message; ask for fewer objects");
    case ONDRIX_NOT_DECODED:
      // Besides malformed messages, the library refuses names of more than 30 numbers.
      return Fail(kExitBadAnswer, AnswerFrom(invocation) +
                                      "it cannot be decoded (not SNMPv1, or a name of more than "
                                      "30 numbers)");
    case ONDRIX_VALUE_TOO_LONG:
      return Fail(kExitBadAnswer, AnswerFrom(invocation) + "a value longer than 255 bytes");
    case ONDRIX_TYPE_MISMATCH:
      return Fail(kExitBadAnswer, AnswerFrom(invocation) + "a value of another type than was set");
    default:
      return Fail(kExitBadAnswer, AnswerFrom(invocation) + "result " + std::to_string(result));
  }
}

std::string BindingBlame(size_t index, const std::string& oidText) {
  return "at binding " + std::to_string(index + 1) + " (" + oidText + ")";
}

// The agent's error-index does not reach the host, so for a Get or GetNext of several
// objects each is asked again alone; the first that draws the same error is named.
// Asking again changes nothing on the agent.
std::string FindBlame(const Session& session, const std::vector<OidMess>& records,
                      int32_t operation, int32_t errorStatus) {
  if (records.size() == 1) return BindingBlame(0, records[0].oid);
  if (operation == ONDRIX_SET) {
    return "at one of bindings 1 to " + std::to_string(records.size());
  }
  for (size_t i = 0; i < records.size(); ++i) {
    const Exchange alone = RunExchange(session, {records[i]}, operation);
    if (alone.result == errorStatus) return BindingBlame(i, records[i].oid);
    if (alone.result < 0) break;
  }
  return "at one of bindings 1 to " + std::to_string(records.size());
}

int RunRequest(const Invocation& invocation, int32_t operation) {
  Session session(invocation, operation);
  if (session.handle() == nullptr) return Fail(kExitNoAnswer, "cannot create a session");
  std::vector<OidMess> records = invocation.setRecords;
  if (operation != ONDRIX_SET) {
    for (const auto& oid : invocation.oids) records.push_back(RequestRecord(oid));
  }
  const Exchange exchange = RunExchange(session, records, operation);
  if (exchange.result != 0) {
    std::string blame;
    if (exchange.result > 0) blame = FindBlame(session, records, operation, exchange.result);
    return ReportFailure(invocation, exchange, blame);
  }
  for (const auto& answer : exchange.answers) PrintBinding(answer, invocation.json);
  if (exchange.answers.size() != records.size()) {
    return Fail(kExitBadAnswer, AnswerFrom(invocation) + std::to_string(exchange.answers.size()) +
                                    " bindings for " + std::to_string(records.size()) + " asked");
  }
  return kExitOk;
}

int RunWalk(const Invocation& invocation) {
  Session session(invocation, ONDRIX_GET_NEXT);
  if (session.handle() == nullptr) return Fail(kExitNoAnswer, "cannot create a session");
  const OidComponents& root = invocation.oids.at(0);
  OidComponents current = root;
  size_t found = 0;
  for (;;) {
    const Exchange exchange = RunExchange(session, {RequestRecord(current)}, ONDRIX_GET_NEXT);
    // An SNMPv1 agent answers noSuchName past its last object.
    if (exchange.result == ONDRIX_ERROR_STATUS_NO_SUCH_NAME && exchange.errorStatus == ONDRIX_ERROR_STATUS_NO_SUCH_NAME) break;
    if (exchange.result != 0) {
      return ReportFailure(invocation, exchange, BindingBlame(0, OidText(current)));
    }
    if (exchange.answers.empty()) {
      return Fail(kExitBadAnswer, AnswerFrom(invocation) + "no binding");
    }
    const OidMess& answer = exchange.answers[0];
    OidComponents name;
    std::string ignored;
    if (!ParseOid(answer.oid, &name, &ignored)) {
      return Fail(kExitBadAnswer, AnswerFrom(invocation) + "the name \"" + answer.oid + "\"");
    }
    if (!InSubtree(root, name)) break;
    // Without this an agent that answers the same name again would be asked for ever.
    if (CompareOids(name, current) <= 0) {
      return Fail(kExitBadAnswer, AnswerFrom(invocation) + OidText(name) +
                                      " does not follow " + OidText(current));
    }
    PrintBinding(answer, invocation.json);
    ++found;
    current = std::move(name);
  }
  if (found > 0) return kExitOk;
  // Nothing under the root: the root may itself be an object, as "walk sysDescr.0" means.
  const Exchange exact = RunExchange(session, {RequestRecord(root)}, ONDRIX_GET);
  if (exact.result == 0 && !exact.answers.empty()) {
    PrintBinding(exact.answers[0], invocation.json);
    return kExitOk;
  }
  if (exact.result > 0 && exact.result != ONDRIX_UNREADABLE_IPX_ADDRESS) {
    std::fflush(stdout);
    std::fprintf(stderr, "ondrix: no objects under %s\n", OidText(root).c_str());
    return kExitOk;
  }
  return ReportFailure(invocation, exact, BindingBlame(0, OidText(root)));
}

// Shows the seconds left of the collection while the broadcast runs, on a terminal only.
template <typename Result>
Result WaitWithCountdown(std::future<Result>& running, int32_t waitSeconds) {
  if (!ONDRIX_STDERR_IS_TERMINAL()) return running.get();
  const auto start = std::chrono::steady_clock::now();
  while (running.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double left = waitSeconds - elapsed;
    if (left > 0) {
      std::fprintf(stderr, "\r\033[Kdiscover: collecting answers, %.1f s left", left);
    } else {
      std::fprintf(stderr, "\r\033[Kdiscover: collecting the last answers");
    }
    std::fflush(stderr);
  }
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  return running.get();
}

struct AgentAnswer {
  std::string address;
  std::vector<OidMess> values;
};

void PrintTable(const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths(header.size(), 0);
  auto measure = [&](const std::vector<std::string>& row) {
    for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  };
  measure(header);
  for (const auto& row : rows) measure(row);
  auto print = [&](const std::vector<std::string>& row) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
    }
    std::printf("%s\n", line.c_str());
  };
  print(header);
  for (const auto& row : rows) print(row);
}

int RunDiscover(const Invocation& invocation) {
  Session session(invocation, ONDRIX_GET);
  const OndrixHandle h = session.handle();
  if (h == nullptr) return Fail(kExitNoAnswer, "cannot create a session");
  std::vector<OidMess> records;
  for (const auto& oid : invocation.oids) records.push_back(RequestRecord(oid));
  if (SetOidMess(records.data(), static_cast<int32_t>(records.size()), h) != 1) {
    return Fail(kExitUsage, "the library refused the objects");
  }
  // The broadcast blocks for its whole collection, so it runs on a worker thread while
  // this one shows the time left.
  const std::string broadcast = invocation.agent;
  const std::string from = invocation.fromAddress;
  const int32_t waitSeconds = invocation.broadcastWaitSeconds;
  std::future<int32_t> running = std::async(std::launch::async, [&] {
    return from.empty() ? BroadCastLoad(broadcast.c_str(), waitSeconds, h)
                        : BroadCastLoadBind(broadcast.c_str(), from.c_str(), waitSeconds, h);
  });
  if (WaitWithCountdown(running, waitSeconds) != 1) {
    return Fail(kExitNoAnswer, "cannot broadcast to " + broadcast +
                                   (from.empty() ? "" : " from " + from) +
                                   ": no route, no permission, or not a local address");
  }
  std::vector<AgentAnswer> agents;
  const int32_t count = GetBroadCastSize(h);
  for (int32_t i = 0; i < count; ++i) {
    std::vector<BroadcastOidMess> values(std::max<size_t>(records.size(), 1));
    for (auto& value : values) {
      std::memset(&value, 0, sizeof(value));
      value.type = kUnwrittenType;
    }
    if (GetBroadCastValue(i, values.data(), static_cast<int32_t>(values.size()), h) !=
        ONDRIX_STORE_WRITTEN) {
      return Fail(kExitBadAnswer, "answer " + std::to_string(i + 1) + " of the broadcast holds more values than were asked");
    }
    AgentAnswer agent{AgentAddressText(values[0]), {}};
    for (const auto& value : values) {
      if (value.type != kUnwrittenType) agent.values.push_back(FromBroadcastRecord(value));
    }
    agents.push_back(std::move(agent));
  }
  if (agents.empty()) {
    return Fail(kExitNoAnswer, "no agent answered to " + broadcast + " within " +
                                   std::to_string(waitSeconds) + " s");
  }
  if (invocation.json) {
    for (const auto& agent : agents) {
      std::string line = "{\"agent\":" + JsonString(agent.address) + ",\"values\":[";
      for (size_t i = 0; i < agent.values.size(); ++i) {
        if (i > 0) line += ',';
        line += BindingJson(agent.values[i]);
      }
      std::printf("%s]}\n", line.c_str());
    }
    return kExitOk;
  }
  std::vector<std::string> header = {"AGENT"};
  for (const auto& record : records) header.push_back(ColumnLabel(record.oid));
  std::vector<std::vector<std::string>> rows;
  for (const auto& agent : agents) {
    std::vector<std::string> row = {agent.address};
    // Values are matched to their column by name: an answer may leave one out.
    for (const auto& record : records) {
      auto value = std::find_if(agent.values.begin(), agent.values.end(),
                                [&](const OidMess& v) { return std::strcmp(v.oid, record.oid) == 0; });
      row.push_back(value == agent.values.end() ? "-" : PlainValueText(*value));
    }
    rows.push_back(std::move(row));
  }
  PrintTable(header, rows);
  return kExitOk;
}

int RunAddresses(const Invocation& invocation) {
  constexpr int32_t kStride = 16;
  constexpr int32_t kMaxAddresses = 64;
  std::vector<char> slots(kStride * kMaxAddresses, 0);
  const int32_t count = GetMyIPAddress(slots.data(), kStride, kMaxAddresses);
  if (count == ONDRIX_NO_HOST_NAME) return Fail(kExitNoAnswer, "cannot read this host's name");
  if (count == ONDRIX_NO_HOST_ENTRY) return Fail(kExitNoAnswer, "this host's name has no address entry");
  if (count < 0) return Fail(kExitNoAnswer, "cannot list this host's addresses");
  if (count == 0) {
    std::fprintf(stderr, "ondrix: this host has no IPv4 address besides loopback\n");
  }
  for (int32_t i = 0; i < count; ++i) {
    const char* slot = slots.data() + static_cast<size_t>(i) * kStride;
    const std::string address(slot, strnlen(slot, kStride));
    if (invocation.json) {
      std::printf("{\"address\":%s}\n", JsonString(address).c_str());
    } else {
      std::printf("%s\n", address.c_str());
    }
  }
  return kExitOk;
}

int RunVersion(const Invocation& invocation) {
  double library = 0;
  Get_VersionInfo(&library);
  if (invocation.json) {
    std::printf("{\"tool\":\"%s\",\"library\":%.2f}\n", ONDRIX_TOOL_VERSION, library);
  } else {
    std::printf("ondrix %s, library %.2f\n", ONDRIX_TOOL_VERSION, library);
  }
  return kExitOk;
}

int RunNetworked(const Invocation& invocation) {
  switch (invocation.command) {
    case Command::kGet: return RunRequest(invocation, ONDRIX_GET);
    case Command::kNext: return RunRequest(invocation, ONDRIX_GET_NEXT);
    case Command::kSet: return RunRequest(invocation, ONDRIX_SET);
    case Command::kWalk: return RunWalk(invocation);
    case Command::kDiscover: return RunDiscover(invocation);
    case Command::kAddresses: return RunAddresses(invocation);
    default: return kExitUsage;
  }
}

}  // namespace

int RunInvocation(const Invocation& invocation) {
  if (invocation.command == Command::kVersion) return RunVersion(invocation);
  if (WinsockStart() != 1) return Fail(kExitNoAnswer, "cannot start the socket layer");
  const int status = RunNetworked(invocation);
  WinsockClose();
  std::fflush(stdout);
  return status;
}

}  // namespace ondrix::tool
