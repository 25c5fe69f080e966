// SPDX-License-Identifier: MIT
// get over many agents: a session per agent, their Loads run together by LoadMany, each
// agent's answer then read and printed in the order the agents were given.
#include "many_agents.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "argument_text.h"
#include "ondrix.h"
#include "report.h"
#include "snmpv3_options.h"
#include "tool_session.h"

namespace ondrix::tool {
namespace {

// An object the agent answered with an error-status about.
struct ObjectFailure {
  size_t position;  // among the OIDs asked
  int32_t errorStatus;
};

// One agent: its session, and what it gave.
struct AgentOutcome {
  std::string text;  // as written, which leads its lines
  Invocation invocation;
  std::unique_ptr<ToolSession> session;
  int32_t result = ONDRIX_NO_ANSWER;  // the last LoadMany's
  int32_t tries = 0;
  std::vector<std::pair<size_t, Binding>> values;  // by position among the OIDs asked
  std::vector<ObjectFailure> failures;
  // A failure of the agent as a whole: its exit status, kind and message (empty: none).
  int status = kExitOk;
  std::string kind;
  std::string message;

  void Fail(int exitStatus, const char* failureKind, std::string text) {
    status = exitStatus;
    kind = failureKind;
    message = std::move(text);
  }
};

std::string ErrorInPacket(int32_t errorStatus) {
  return "Error in packet; Reason: " + NetSnmpErrorReason(errorStatus);
}

// The agent as a whole did not give a usable answer: in net-snmp's words where its tools
// have them (a timeout, an error-status), else in get's own.
void FailWith(const Exchange& exchange, AgentOutcome* agent) {
  const int32_t result = exchange.result;
  if (exchange.AgentError()) {
    agent->Fail(kExitAgentError, "agent-error", ErrorInPacket(result));
  } else if (result > 0) {
    agent->Fail(kExitUsage, "usage", "cannot read IPX address " + QuotedArgument(agent->text));
  } else if (result == ONDRIX_NO_ANSWER) {
    agent->Fail(kExitNoAnswer, "no-answer", "Timeout: No Response from " + agent->text + ".");
  } else if (const char* refusal = V3ResultMessage(result)) {
    agent->Fail(kExitNoAnswer, "security", refusal);
  } else if (result == ONDRIX_NOT_ENCODED) {
    agent->Fail(kExitUsage, "usage", "the request does not fit one SNMP message");
  } else if (result == ONDRIX_NOT_DECODED) {
    agent->Fail(kExitBadAnswer, "bad-answer", "Bad answer: refused as malformed");
  } else {
    agent->Fail(kExitBadAnswer, "bad-answer", "Bad answer: result " + std::to_string(result));
  }
}

std::vector<OidMess> RecordsAt(const std::vector<OidMess>& records,
                               const std::vector<size_t>& positions) {
  std::vector<OidMess> chosen;
  for (const size_t position : positions) chosen.push_back(records[position]);
  return chosen;
}

// Files the answer of the batch, and for an error-status asks the agent again as get alone
// does: without the object the error-index names, or, when it names none, each object
// alone and then those that did not fail together.
void Settle(const std::vector<OidMess>& records, Exchange exchange, AgentOutcome* agent) {
  ToolSession& session = *agent->session;
  std::vector<size_t> asked(records.size());
  for (size_t i = 0; i < asked.size(); ++i) asked[i] = i;
  while (exchange.result != ONDRIX_OK) {
    if (!exchange.AgentError() || exchange.result == ONDRIX_ERROR_STATUS_TOO_BIG)
      return FailWith(exchange, agent);
    const std::optional<size_t> failed =
        asked.size() == 1 ? std::optional<size_t>(0) : exchange.FailedBinding(asked.size());
    if (failed.has_value()) {
      agent->failures.push_back({asked[*failed], exchange.result});
      asked.erase(asked.begin() + static_cast<std::ptrdiff_t>(*failed));
    } else if (asked.size() < records.size()) {
      return FailWith(exchange, agent);
    } else {
      std::vector<size_t> good;
      for (const size_t position : asked) {
        const Exchange alone = session.Run({records[position]}, ONDRIX_GET);
        if (alone.result == ONDRIX_OK) {
          good.push_back(position);
        } else if (alone.AgentError()) {
          agent->failures.push_back({position, alone.result});
        } else {
          return FailWith(alone, agent);
        }
      }
      // Each object alone is fine: the error belongs to the request as a whole.
      if (agent->failures.empty()) return FailWith(exchange, agent);
      asked = std::move(good);
    }
    if (asked.empty()) break;
    exchange = session.Run(RecordsAt(records, asked), ONDRIX_GET);
  }
  const size_t carried = std::min(exchange.answers.size(), asked.size());
  if (exchange.result == ONDRIX_OK) {
    for (size_t k = 0; k < carried; ++k)
      agent->values.emplace_back(asked[k], std::move(exchange.answers[k]));
    if (exchange.answers.size() != asked.size()) {
      agent->Fail(kExitBadAnswer, "bad-answer",
                  "Bad answer: " + std::to_string(exchange.answers.size()) + " bindings for " +
                      std::to_string(asked.size()) + " asked");
    }
  }
  std::sort(agent->failures.begin(), agent->failures.end(),
            [](const ObjectFailure& a, const ObjectFailure& b) { return a.position < b.position; });
  if (agent->status == kExitOk && !agent->failures.empty()) agent->status = kExitAgentError;
}

// Reads each agent's text and makes its session, the request set; an agent that fails here
// keeps its failure and no session.
std::vector<AgentOutcome> OpenAgents(const Invocation& invocation,
                                     const std::vector<OidMess>& records) {
  std::vector<AgentOutcome> agents(invocation.manyAgents.size());
  // What every agent's own invocation starts from: the command's, without the agent list.
  Invocation common = invocation;
  common.manyAgents.clear();
  for (size_t i = 0; i < agents.size(); ++i) {
    AgentOutcome& agent = agents[i];
    const std::string& text = invocation.manyAgents[i];
    const bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
      return static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
    });
    agent.text = plain ? text : QuotedArgument(text);
    agent.invocation = common;
    std::string error;
    if (!ReadAgent(text, &agent.invocation, &error)) {
      agent.Fail(kExitUsage, "usage", error);
      continue;
    }
    if (!agent.invocation.ipx && !ResolveAgent(&agent.invocation.agent, &error)) {
      agent.Fail(kExitNoAnswer, "unknown-host", error);
      continue;
    }
    agent.session = std::make_unique<ToolSession>(agent.invocation, ONDRIX_GET);
    if (!agent.session->ok()) {
      // The library refused the SNMPv3 user, or gave no session at all.
      const bool refusedUser = agent.session->handle() != nullptr;
      agent.Fail(kExitNoAnswer, refusedUser ? "security" : "socket", agent.session->Failure());
      agent.session.reset();
    } else if (!agent.session->Prepare(records, ONDRIX_GET)) {
      agent.session.reset();
      agent.Fail(kExitUsage, "usage", "the request does not fit one SNMP message");
    }
  }
  // Every session has its user: the agents' copies of the secrets are done with.
  WipeSecrets(&common.v3);
  for (AgentOutcome& agent : agents) WipeSecrets(&agent.invocation.v3);
  return agents;
}

// Every agent's request at once, then again, a new request each, for the agents not yet
// answered, as often as -r says.
void LoadAll(int32_t retries, std::vector<AgentOutcome>* agents) {
  std::vector<AgentOutcome*> waiting;
  for (auto& agent : *agents) {
    if (agent.session != nullptr) waiting.push_back(&agent);
  }
  for (int32_t round = 0; round <= retries && !waiting.empty(); ++round) {
    std::vector<OndrixHandle> handles;
    for (const AgentOutcome* agent : waiting) handles.push_back(agent->session->handle());
    std::vector<int32_t> results(handles.size(), ONDRIX_NO_ANSWER);
    LoadMany(handles.data(), static_cast<int32_t>(handles.size()), results.data());
    std::vector<AgentOutcome*> still;
    for (size_t k = 0; k < waiting.size(); ++k) {
      waiting[k]->result = results[k];
      ++waiting[k]->tries;
      if (results[k] == ONDRIX_NO_ANSWER) still.push_back(waiting[k]);
    }
    waiting = std::move(still);
  }
}

std::string FailedObjectText(const AgentOutcome& agent, const ObjectFailure& failure,
                             const std::vector<OidComponents>& oids, const MibNames& names) {
  return ErrorInPacket(failure.errorStatus) +
         "; Failed object: " + names.Text(oids[failure.position], agent.invocation.output.names);
}

void PrintLines(const AgentOutcome& agent, const std::vector<OidComponents>& oids,
                const MibNames& names) {
  // Object by object in the order asked, each its value or the agent's error about it.
  auto failure = agent.failures.begin();
  for (const auto& [position, binding] : agent.values) {
    for (; failure != agent.failures.end() && failure->position < position; ++failure)
      PrintLine(agent.text + " " + FailedObjectText(agent, *failure, oids, names));
    PrintLine(agent.text + " " + BindingLine(binding, names, agent.invocation.output));
  }
  for (; failure != agent.failures.end(); ++failure)
    PrintLine(agent.text + " " + FailedObjectText(agent, *failure, oids, names));
  if (!agent.message.empty()) PrintLine(agent.text + " " + agent.message);
}

std::string AgentJson(const AgentOutcome& agent, const std::vector<OidComponents>& oids,
                      const MibNames& names) {
  std::string json = "{\"agent\":" + JsonString(agent.text) +
                     ",\"status\":" + std::to_string(agent.status) + ",\"values\":[";
  for (size_t i = 0; i < agent.values.size(); ++i)
    json += (i > 0 ? "," : "") + BindingJson(agent.values[i].second, names);
  json += "]";
  if (!agent.failures.empty()) {
    json += ",\"failed\":[";
    for (size_t i = 0; i < agent.failures.size(); ++i) {
      const ObjectFailure& failure = agent.failures[i];
      const OidComponents& oid = oids[failure.position];
      json += std::string(i > 0 ? "," : "") + "{\"oid\":" + JsonString(OidText(oid)) +
              ",\"name\":" + JsonString(names.Text(oid, OidStyle::kQualified)) +
              ",\"errorStatus\":" + std::to_string(failure.errorStatus) +
              ",\"errorName\":" + JsonString(ErrorStatusName(failure.errorStatus)) +
              ",\"message\":" + JsonString(ErrorInPacket(failure.errorStatus)) + "}";
    }
    json += "]";
  }
  if (!agent.message.empty()) {
    json += ",\"error\":" + JsonString(agent.kind) + ",\"message\":" + JsonString(agent.message);
    if (agent.kind == "no-answer") json += ",\"tries\":" + std::to_string(agent.tries);
  }
  return json + "}";
}

}  // namespace

std::string NetSnmpErrorReason(int32_t errorStatus) {
  // Index: the error-status, from tooBig (1) to inconsistentName (18).
  static const char* const kReasons[] = {
      "(noError) No Error",
      "(tooBig) Response message would have been too large.",
      "(noSuchName) There is no such variable name in this MIB.",
      "(badValue) The value given has the wrong type or length.",
      "(readOnly) The two parties used do not have access to use the specified SNMP PDU.",
      "(genError) A general failure occured",
      "noAccess",
      "wrongType (The set datatype does not match the data type the agent expects)",
      "wrongLength (The set value has an illegal length from what the agent expects)",
      "wrongEncoding",
      "wrongValue (The set value is illegal or unsupported in some way)",
      ("noCreation (That table does not support row creation or that object can not ever be "
       "created)"),
      "inconsistentValue (The set value is illegal or unsupported in some way)",
      "resourceUnavailable (This is likely a out-of-memory failure within the agent)",
      "commitFailed",
      "undoFailed",
      "authorizationError (access denied to that object)",
      "notWritable (That object does not support modification)",
      "inconsistentName (That object can not currently be created)",
  };
  constexpr int32_t kCount = static_cast<int32_t>(sizeof(kReasons) / sizeof(kReasons[0]));
  if (errorStatus >= 0 && errorStatus < kCount) return kReasons[errorStatus];
  return "Unknown Error";
}

int RunGetOfAgents(const Invocation& invocation, const MibNames& names, V3Options* secrets) {
  std::vector<OidMess> records;
  for (const auto& oid : invocation.oids) records.push_back(RequestRecord(oid));
  std::vector<AgentOutcome> agents = OpenAgents(invocation, records);
  if (secrets != nullptr) WipeSecrets(secrets);
  LoadAll(invocation.retries, &agents);
  for (auto& agent : agents) {
    if (agent.session == nullptr) continue;
    Settle(records, agent.session->Answer(agent.result, agent.tries, records.size(), ONDRIX_GET),
           &agent);
  }
  // An agent that did not answer outweighs a bad answer, which outweighs an error-status.
  const auto weight = [](int status) {
    return status == kExitNoAnswer ? 3 : status == kExitBadAnswer ? 2 : status != kExitOk;
  };
  int status = kExitOk;
  if (invocation.json) PrintLine("{\"agents\":[");
  for (size_t i = 0; i < agents.size(); ++i) {
    if (invocation.json) {
      PrintLine(AgentJson(agents[i], invocation.oids, names) + (i + 1 < agents.size() ? "," : ""));
    } else {
      PrintLines(agents[i], invocation.oids, names);
    }
    if (weight(agents[i].status) > weight(status)) status = agents[i].status;
  }
  if (invocation.json) PrintLine("]}");
  return status;
}

}  // namespace ondrix::tool
