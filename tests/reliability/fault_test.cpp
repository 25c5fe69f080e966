// SPDX-License-Identifier: MIT
// What real networks do to a request, one row each with the result it must give and how
// long it may take: agents that go away or stall, answers that are broken, stray, late,
// doubled or drowned in others, and a broadcast swamped by one agent's flood.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_agents.h"
#include "mib_table.h"
#include "ondrix.h"
#include "reliability_support.h"
#include "snmp_message.h"
#include "snmpd_agent.h"

namespace ondrix::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr char kAgent[] = "127.0.0.2";
constexpr int32_t kFirstRequestId = 5000;  // the first Load sends 5001
constexpr int64_t kWaitMs = 1000;
// An answer taken at once comes back well inside the wait; one that is not taken
// costs the whole wait, and a loaded machine may add some to that.
constexpr int64_t kAtOnceMs = 500;
// Decoding the largest datagram under the sanitizers, on a machine busy with other tests,
// has taken longer than that; its result alone shows it was taken inside the wait.
constexpr int64_t kLargestAnswerMs = kWaitMs;
constexpr int64_t kWholeWaitMaxMs = kWaitMs + 1000;

class WinsockScope {
 public:
  WinsockScope() : started_(WinsockStart() == 1) {}
  ~WinsockScope() {
    if (started_) WinsockClose();
  }
  bool started() const { return started_; }

 private:
  bool started_;
};

std::string AnswerText(int64_t requestId) { return "answer to request " + std::to_string(requestId); }

// The answer of a working agent: a Set echoed, anything else answered with a text that
// names the request it answers.
Bytes ProperAnswer(const WireMessage& request) {
  if (request.pduTag == 0xA3) return ResponseTo(request, request.bindings);
  std::vector<WireBinding> bindings;
  for (const auto& asked : request.bindings) {
    bindings.push_back({asked.name, WireValue::Octets(AnswerText(request.requestId))});
  }
  return ResponseTo(request, bindings);
}

WireMessage WithRequestId(WireMessage message, int64_t requestId) {
  message.requestId = requestId;
  return message;
}

// An answer of exactly total bytes: one octet value per requested binding, each short
// enough for a binding (at most 255 bytes), grown one byte at a time in turn.
Bytes AnswerOfSize(const WireMessage& request, size_t total) {
  std::vector<WireBinding> bindings;
  for (size_t k = 0; k < request.bindings.size(); ++k) {
    bindings.push_back({request.bindings[k].name,
                        WireValue::Octets(std::string(200, static_cast<char>('a' + k)))});
  }
  // Grown by half of what is missing at a time, then a byte at a time; a round that
  // passes the size (a length that took another octet) is taken back, and its bytes go
  // to the next values instead.
  size_t size = ResponseTo(request, bindings).size();
  size_t next = 0;
  bool byteByByte = false;
  for (int round = 0; round < 100000 && size < total; ++round) {
    const std::vector<WireBinding> before = bindings;
    size_t adding = byteByByte ? 1 : (total - size) / 2 + 1;
    for (size_t tried = 0; adding > 0 && tried < bindings.size(); ++tried) {
      auto& content = bindings[next].value.content;
      next = (next + 1) % bindings.size();
      while (adding > 0 && content.size() < 255) {
        content.push_back(content.front());
        --adding;
      }
    }
    const size_t grown = ResponseTo(request, bindings).size();
    if (grown > total) {
      bindings = before;
      byteByByte = true;
      continue;
    }
    size = grown;
  }
  Bytes answer = ResponseTo(request, bindings);
  if (answer.size() != total) ADD_FAILURE() << "answer of " << answer.size() << " bytes, not " << total;
  return answer;
}

// What the agent sees of one request: the parsed message, its number from 1, and where
// it came from.
struct Heard {
  WireMessage request;
  int number = 0;
  std::string fromAddress;
  uint16_t fromPort = 0;
};

using Script = std::function<std::vector<AgentReply>(const Heard& heard)>;

constexpr int kManyGets = 260;
constexpr size_t kMaxDatagram = ONDRIX_MAX_DATAGRAM_SIZE;

enum class Shape {
  kOneGet,          // Get of sysDescr.0 with a NULL value
  kSixGets,         // Get of six objects, for answers past 1500 bytes
  kManyGets,        // Get of 260 objects, for answers up to the largest datagram
  kOctetGet,        // Get of sysDescr.0 sent as an OCTET STRING
  kIntegerSet,      // Set of sysServices.0 to an INTEGER
  kBulk,            // SNMPv2c GetBulk of three objects, non-repeaters 1, max-repetitions 3
  kBulkOfAll,       // SNMPv2c GetBulk of one object, as many repetitions as there may be
};

// GetBulk's fields for each bulk shape, and the most bindings its answer may carry.
constexpr int32_t kBulkNonRepeaters = 1;
constexpr int32_t kBulkRepetitions = 3;
constexpr int32_t kBulkMost = kBulkNonRepeaters + kBulkRepetitions * (3 - kBulkNonRepeaters);

// Where the agent is: the address the session is given, and the one the fake agent binds.
struct AgentPlace {
  const char* session;
  const char* bound;
};
constexpr AgentPlace kIpv4Place = {kAgent, kAgent};
constexpr AgentPlace kIpv6Place = {"[::1]", "::1"};
// An IPv4 agent reached over IPv6 by its mapped address, so that another loopback address
// can send to the session's IPv6 socket.
constexpr AgentPlace kMappedPlace = {"[::ffff:127.0.0.2]", kAgent};

struct AnswerFault {
  std::string name;
  Script script;
  int32_t expected;
  int64_t minMs;
  int64_t maxMs;
  Shape shape = Shape::kOneGet;
  bool longAnswer = false;  // the agent's first answer: values of 200 to 255 bytes
  int32_t version = ONDRIX_SNMP_V1;  // SNMPv2c for the bulk shapes whatever this says
  AgentPlace place = kIpv4Place;
  // After the first Load, when firstType is not 0: GetValueCount, and binding 0's type and
  // record value.
  int32_t firstType = 0;
  std::string firstValue{};
  int32_t valueCount = 0;
};

void PrintTo(const AnswerFault& row, std::ostream* out) { *out << row.name; }

std::vector<OidMess> RecordsOf(Shape shape) {
  switch (shape) {
    case Shape::kSixGets:
    case Shape::kManyGets: {
      std::vector<OidMess> records;
      const int count = shape == Shape::kSixGets ? 6 : kManyGets;
      for (int k = 1; k <= count; ++k) records.push_back(NullRecord("1.3.6.1.2.1.1." + std::to_string(k) + ".0"));
      return records;
    }
    case Shape::kOctetGet: return {OctetRecord(kSysDescr, "x")};
    case Shape::kIntegerSet: return {IntegerRecord(kSysServices, 72)};
    case Shape::kBulk:
      return {NullRecord("1.3.6.1.2.1.1.3"), NullRecord("1.3.6.1.2.1.2.2.1.10"),
              NullRecord("1.3.6.1.2.1.31.1.1.1.6")};
    default: return {NullRecord(kSysDescr)};
  }
}

bool IsBulk(Shape shape) { return shape == Shape::kBulk || shape == Shape::kBulkOfAll; }

int32_t OperationOf(Shape shape) {
  if (IsBulk(shape)) return ONDRIX_GET_BULK;
  return shape == Shape::kIntegerSet ? ONDRIX_SET : ONDRIX_GET;
}

// The first request gets the row's treatment; every later one a proper answer.
Script FirstRequest(std::function<std::vector<AgentReply>(const Heard&)> first) {
  return [first](const Heard& heard) {
    if (heard.number == 1) return first(heard);
    return std::vector<AgentReply>{{ProperAnswer(heard.request), 0}};
  };
}

Script ReplyBytes(Bytes bytes) {
  return FirstRequest([bytes](const Heard&) { return std::vector<AgentReply>{{bytes, 0}}; });
}

// A real answer to the first request the session sends, for cutting short.
Bytes SampleAnswer() {
  WireMessage request;
  request.pduTag = 0xA0;
  request.requestId = kFirstRequestId + 1;
  request.bindings.push_back({ParseOid(kSysDescr), WireValue::Null()});
  return ProperAnswer(request);
}

// Sends from a socket of its own, an address or port that is not the agent's: the bytes
// that answer makes of the request, then (when delayMs is not negative) the agent's own
// proper answer after delayMs.
Script FromElsewhere(const std::string& address, uint16_t port,
                     std::function<Bytes(const WireMessage&)> answer = ProperAnswer,
                     int delayMs = -1) {
  auto socket = std::make_shared<UdpSocket>();
  std::string error;
  if (!socket->Bind(address, port, &error)) ADD_FAILURE() << error;
  return FirstRequest([socket, answer, delayMs](const Heard& heard) {
    socket->SendTo(answer(heard.request), heard.fromAddress, heard.fromPort);
    if (delayMs < 0) return std::vector<AgentReply>{};
    return std::vector<AgentReply>{{ProperAnswer(heard.request), delayMs}};
  });
}

// The answer to the first request: the bindings given, in a message of the request's
// version or of another.
Script FirstAnswer(std::vector<WireBinding> bindings, std::optional<int64_t> version = {}) {
  return FirstRequest([bindings, version](const Heard& heard) {
    WireMessage request = heard.request;
    if (version) request.version = *version;
    return std::vector<AgentReply>{{ResponseTo(request, bindings), 0}};
  });
}

// count bindings of the names 1.3.6.1.9.N, N from 1, each holding value.
std::vector<WireBinding> ManyBindings(size_t count,
                                      const WireValue& value = WireValue::Octets("v")) {
  std::vector<WireBinding> bindings;
  for (uint32_t i = 1; i <= count; ++i) bindings.push_back({{1, 3, 6, 1, 9, i}, value});
  return bindings;
}

// The largest answer there is of the smallest bindings: 1.3 and a NULL, seven bytes each,
// as many as 65 507 bytes hold; the last one's longer name makes up the rest.
std::vector<WireBinding> TinyBindingsOfTheLargestAnswer(const WireMessage& request) {
  const WireBinding tiny{{1, 3}, WireValue::Null()};
  const size_t empty = ResponseTo(request, {}).size();
  std::vector<WireBinding> bindings((kMaxDatagram - empty) / 7, tiny);
  // Fewer while the lengths' own octets push it past, then the last name longer.
  for (int round = 0; round < 8 && ResponseTo(request, bindings).size() > kMaxDatagram; ++round) {
    bindings.pop_back();
  }
  for (int round = 0; round < 16 && ResponseTo(request, bindings).size() < kMaxDatagram; ++round) {
    bindings.back().name.push_back(1);
  }
  const size_t size = ResponseTo(request, bindings).size();
  if (size != kMaxDatagram) ADD_FAILURE() << "answer of " << size << " bytes";
  return bindings;
}

// That answer to the first request an SNMPv2c session sends, made once beforehand: a
// slow build (a sanitizer's) takes longer than the wait to encode it.
struct LargestAnswer {
  Bytes bytes;
  int32_t bindings = 0;
};
LargestAnswer LargestAnswerToTheFirstRequest() {
  WireMessage request;
  request.version = 1;
  request.pduTag = 0xA5;
  request.requestId = kFirstRequestId + 1;
  const std::vector<WireBinding> bindings = TinyBindingsOfTheLargestAnswer(request);
  return {ResponseTo(request, bindings), static_cast<int32_t>(bindings.size())};
}

// A value element written out: identifier, one or two length octets, content.
WireValue Element(uint8_t tag, const Bytes& content) {
  Bytes element = {tag};
  if (content.size() >= 128) element.push_back(0x82);
  if (content.size() >= 128) element.push_back(static_cast<uint8_t>(content.size() >> 8));
  element.push_back(static_cast<uint8_t>(content.size()));
  element.insert(element.end(), content.begin(), content.end());
  return WireValue::FromElement(element);
}

// SNMPv2c's new paths, and IPv6 agents: answers the session must refuse, or take by its
// own version's rules whatever version the answer says.
void AddSnmpV2cAndIpv6Faults(std::vector<AnswerFault>& rows) {
  const Oid sysDescr = ParseOid(kSysDescr);
  auto v2cRow = [](AnswerFault row) {
    row.version = ONDRIX_SNMP_V2C;
    return row;
  };
  const LargestAnswer largest = LargestAnswerToTheFirstRequest();
  // GetBulk: N + M * (L - N) bindings at most; one more refuses the answer.
  rows.push_back({.name = "GetBulk answer of 1 + 3 x 2 bindings",
                  .script = FirstAnswer(ManyBindings(kBulkMost)), .expected = ONDRIX_OK,
                  .minMs = 0, .maxMs = kAtOnceMs, .shape = Shape::kBulk,
                  .firstType = ONDRIX_OCTET_STRING, .firstValue = "v", .valueCount = kBulkMost});
  rows.push_back({"GetBulk answer one binding past 1 + 3 x 2",
                  FirstAnswer(ManyBindings(kBulkMost + 1)), ONDRIX_NOT_DECODED, 0, kAtOnceMs,
                  Shape::kBulk});
  rows.push_back({"GetBulk answer of 65507 bytes of tiny bindings past 1 + 3 x 2",
                  ReplyBytes(largest.bytes), ONDRIX_NOT_DECODED, 0, kAtOnceMs, Shape::kBulk});
  rows.push_back({.name = "GetBulk answer of 65507 bytes of tiny bindings",
                  .script = ReplyBytes(largest.bytes),
                  .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                  .shape = Shape::kBulkOfAll, .firstType = ONDRIX_NULL, .firstValue = "",
                  .valueCount = largest.bindings});
  // Counter64: eight bytes, or nine led by 00.
  rows.push_back(v2cRow({.name = "Counter64 of nine bytes led by 00",
                         .script = FirstAnswer({{sysDescr, WireValue::Counter64(UINT64_MAX)}}),
                         .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                         .firstType = ONDRIX_COUNTER64, .firstValue = "18446744073709551615",
                         .valueCount = 1}));
  const Bytes nineNotLedBy00 = {0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes ten = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  rows.push_back(v2cRow({"Counter64 of nine bytes not led by 00",
                         FirstAnswer({{sysDescr, Element(0x46, nineNotLedBy00)}}),
                         ONDRIX_NOT_DECODED, 0, kAtOnceMs}));
  rows.push_back(v2cRow({"Counter64 of ten bytes", FirstAnswer({{sysDescr, Element(0x46, ten)}}),
                         ONDRIX_NOT_DECODED, 0, kAtOnceMs}));
  // An SNMPv1 session reads 0x46 as a type it has no value for, whatever its length.
  rows.push_back({.name = "Counter64 of ten bytes to an SNMPv1 session",
                  .script = FirstAnswer({{sysDescr, Element(0x46, ten)}}), .expected = ONDRIX_OK,
                  .minMs = 0, .maxMs = kAtOnceMs, .firstType = ONDRIX_COUNTER64,
                  .firstValue = "", .valueCount = 1});
  // Exception values with contents they should not have: passed over, the value empty.
  rows.push_back(v2cRow({.name = "noSuchObject with two bytes of contents",
                         .script = FirstAnswer({{sysDescr, Element(0x80, {0xAB, 0xCD})}}),
                         .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                         .firstType = ONDRIX_NO_SUCH_OBJECT, .firstValue = "", .valueCount = 1}));
  rows.push_back(v2cRow({.name = "endOfMibView with 1000 bytes of contents",
                         .script = FirstAnswer({{sysDescr, Element(0x82, Bytes(1000, 0xEE))}}),
                         .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                         .firstType = ONDRIX_END_OF_MIB_VIEW, .firstValue = "",
                         .valueCount = 1}));
  // The version an answer carries is not checked: the session's own rules read it.
  rows.push_back({.name = "SNMPv2c-versioned answer with a Counter64 to an SNMPv1 session",
                  .script = FirstAnswer({{sysDescr, WireValue::Counter64(5)}}, 1),
                  .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                  .firstType = ONDRIX_COUNTER64, .firstValue = "", .valueCount = 1});
  rows.push_back(v2cRow({.name = "SNMPv1-versioned answer with a Counter64 to an SNMPv2c session",
                         .script = FirstAnswer({{sysDescr, WireValue::Counter64(5)}}, 0),
                         .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                         .firstType = ONDRIX_COUNTER64, .firstValue = "5", .valueCount = 1}));
  rows.push_back(v2cRow({"SNMPv1-versioned answer with a ten-byte Counter64 to an SNMPv2c session",
                         FirstAnswer({{sysDescr, Element(0x46, ten)}}, 0), ONDRIX_NOT_DECODED, 0,
                         kAtOnceMs}));
  rows.push_back({.name = "SNMPv1-versioned answer to a GetBulk of 1 + 3 x 2 bindings",
                  .script = FirstAnswer(ManyBindings(kBulkMost), 0), .expected = ONDRIX_OK,
                  .minMs = 0, .maxMs = kAtOnceMs, .shape = Shape::kBulk,
                  .firstType = ONDRIX_OCTET_STRING, .firstValue = "v", .valueCount = kBulkMost});
  rows.push_back(v2cRow({.name = "version 3 in the answer to an SNMPv2c session",
                         .script = FirstAnswer({{sysDescr, WireValue::Counter64(5)}}, 3),
                         .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                         .firstType = ONDRIX_COUNTER64, .firstValue = "5", .valueCount = 1}));
  // IPv6: the agent on [::1]; impostors on its address and another port, and, with the
  // agent reached by its mapped IPv4 address, on another address: dropped, the wait goes
  // on.
  rows.push_back({.name = "IPv6: the whole sample answer", .script = ReplyBytes(SampleAnswer()),
                  .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs, .place = kIpv6Place});
  rows.push_back({.name = "IPv6: from another port", .script = FromElsewhere("::1", 1161),
                  .expected = ONDRIX_NO_ANSWER, .minMs = kWaitMs, .maxMs = kWholeWaitMaxMs,
                  .place = kIpv6Place});
  rows.push_back({.name = "IPv6: 65507 bytes from another port at once before the answer",
                  .script = FromElsewhere(
                      "::1", 1161, [](const WireMessage&) { return Bytes(kMaxDatagram, 0x30); },
                      0),
                  .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs, .place = kIpv6Place});
  rows.push_back({.name = "IPv6: from another address", .script = FromElsewhere("127.0.0.3", 161),
                  .expected = ONDRIX_NO_ANSWER, .minMs = kWaitMs, .maxMs = kWholeWaitMaxMs,
                  .place = kMappedPlace});
  rows.push_back({.name = "IPv6: from another address, then the answer",
                  .script = FromElsewhere("127.0.0.3", 161, ProperAnswer, 300),
                  .expected = ONDRIX_OK, .minMs = 250, .maxMs = kWaitMs, .place = kMappedPlace});
  rows.push_back({.name = "IPv6: GetBulk answer of 65507 bytes of tiny bindings",
                  .script = ReplyBytes(largest.bytes),
                  .expected = ONDRIX_OK, .minMs = 0, .maxMs = kAtOnceMs,
                  .shape = Shape::kBulkOfAll, .place = kIpv6Place, .firstType = ONDRIX_NULL,
                  .firstValue = "", .valueCount = largest.bindings});
}

std::vector<AnswerFault> AnswerFaults() {
  std::vector<AnswerFault> rows;
  const int64_t wait = kWaitMs;
  rows.push_back({"silent agent", FirstRequest([](const Heard&) { return std::vector<AgentReply>{}; }),
                  ONDRIX_NO_ANSWER, wait, kWholeWaitMaxMs});
  rows.push_back({"garbage", ReplyBytes({0xDE, 0xAD, 0xBE, 0xEF, 0x00, 0x01, 0x02, 0x03, 0xFF, 0x30,
                                         0x82, 0xFF, 0xFF, 0x02, 0x01}),
                  ONDRIX_NOT_DECODED, 0, kAtOnceMs});
  rows.push_back({"empty datagram", ReplyBytes({}), ONDRIX_NOT_DECODED, 0, kAtOnceMs});
  const Bytes sample = SampleAnswer();
  for (size_t length = 1; length < sample.size(); ++length) {
    rows.push_back({"truncated to " + std::to_string(length) + " of " + std::to_string(sample.size()),
                    ReplyBytes(Bytes(sample.begin(), sample.begin() + length)), ONDRIX_NOT_DECODED, 0,
                    kAtOnceMs});
  }
  rows.push_back({"the whole sample answer", ReplyBytes(sample), ONDRIX_OK, 0, kAtOnceMs});
  // Answers of every size up to the largest datagram are taken whole and decoded.
  for (const size_t size : {size_t{1500}, size_t{1501}}) {
    rows.push_back({std::to_string(size) + " bytes",
                    FirstRequest([size](const Heard& heard) {
                      return std::vector<AgentReply>{{AnswerOfSize(heard.request, size), 0}};
                    }),
                    ONDRIX_OK, 0, kAtOnceMs, Shape::kSixGets, true});
  }
  rows.push_back({"65507 bytes, to a request of 260 names",
                  FirstRequest([](const Heard& heard) {
                    return std::vector<AgentReply>{{AnswerOfSize(heard.request, kMaxDatagram), 0}};
                  }),
                  ONDRIX_OK, 0, kLargestAnswerMs, Shape::kManyGets, true});
  // A long datagram from a stranger, queued before the agent's answer, is dropped like
  // any stray and the wait goes on.
  rows.push_back({"1501 bytes from another address, then the answer",
                  FromElsewhere("127.0.0.3", 161,
                                [](const WireMessage& request) { return AnswerOfSize(request, 1501); },
                                300),
                  ONDRIX_OK, 0, kAtOnceMs, Shape::kSixGets});
  rows.push_back({"65507 bytes from another address, then the answer",
                  FromElsewhere("127.0.0.3", 161,
                                [](const WireMessage&) { return Bytes(kMaxDatagram, 0x30); }, 300),
                  ONDRIX_OK, 0, kAtOnceMs, Shape::kSixGets});
  rows.push_back({"65507 bytes from another port at once before the answer",
                  FromElsewhere(kAgent, 1161,
                                [](const WireMessage&) { return Bytes(kMaxDatagram, 0x30); }, 0),
                  ONDRIX_OK, 0, kAtOnceMs});
  rows.push_back({"wrong request-id", FirstRequest([](const Heard& heard) {
                    const auto other = WithRequestId(heard.request, heard.request.requestId + 1000);
                    return std::vector<AgentReply>{{ProperAnswer(other), 0}};
                  }),
                  ONDRIX_NO_ANSWER, wait, kWholeWaitMaxMs});
  rows.push_back({"negative wrong request-id", FirstRequest([](const Heard& heard) {
                    const auto other = WithRequestId(heard.request, -heard.request.requestId);
                    return std::vector<AgentReply>{{ProperAnswer(other), 0}};
                  }),
                  ONDRIX_NO_ANSWER, wait, kWholeWaitMaxMs});
  rows.push_back({"from another address", FromElsewhere("127.0.0.3", 161), ONDRIX_NO_ANSWER, wait,
                  kWholeWaitMaxMs});
  rows.push_back({"from another port", FromElsewhere(kAgent, 1161), ONDRIX_NO_ANSWER, wait,
                  kWholeWaitMaxMs});
  rows.push_back({"wrong request-ids every 100 ms, longer than the wait",
                  FirstRequest([](const Heard& heard) {
                    // A wait that started again on each of them would outlast them all.
                    std::vector<AgentReply> replies;
                    for (int k = 0; k < 30; ++k) {
                      const auto other = WithRequestId(heard.request, heard.request.requestId - 1 - k);
                      replies.push_back({ProperAnswer(other), 100 * k});
                    }
                    return replies;
                  }),
                  ONDRIX_NO_ANSWER, wait, kWholeWaitMaxMs});
  rows.push_back({"duplicated", FirstRequest([](const Heard& heard) {
                    const Bytes answer = ProperAnswer(heard.request);
                    return std::vector<AgentReply>{{answer, 0}, {answer, 0}, {answer, 5}};
                  }),
                  ONDRIX_OK, 0, kAtOnceMs});
  rows.push_back({"late, after the wait",
                  [](const Heard& heard) {
                    // The first answer comes after the wait; the second request's answer
                    // after that one, so the late one would be there to take.
                    const int delay = heard.number == 1 ? static_cast<int>(kWaitMs) + 300 : 500;
                    return std::vector<AgentReply>{{ProperAnswer(heard.request), delay}};
                  },
                  ONDRIX_NO_ANSWER, wait, kWholeWaitMaxMs});
  rows.push_back({"stale answer to the earlier request first",
                  [](const Heard& heard) {
                    if (heard.number == 1) return std::vector<AgentReply>{};
                    // The answer to the request before, then the right one.
                    const auto earlier = WithRequestId(heard.request, heard.request.requestId - 1);
                    return std::vector<AgentReply>{{ProperAnswer(earlier), 0},
                                                   {ProperAnswer(heard.request), 100}};
                  },
                  ONDRIX_NO_ANSWER, wait, kWholeWaitMaxMs});
  rows.push_back({"1000 wrong request-ids, then the right one",
                  FirstRequest([](const Heard& heard) {
                    std::vector<AgentReply> replies;
                    for (int k = 0; k < 1000; ++k) {
                      const auto other = WithRequestId(heard.request, heard.request.requestId + 1 + k);
                      replies.push_back({ProperAnswer(other), k / 4});
                    }
                    replies.push_back({ProperAnswer(heard.request), 300});
                    return replies;
                  }),
                  ONDRIX_OK, 250, kWaitMs});
  auto withStatus = [](int64_t status) {
    return FirstRequest([status](const Heard& heard) {
      return std::vector<AgentReply>{{ResponseTo(heard.request, heard.request.bindings, status, 1), 0}};
    });
  };
  rows.push_back({"error-status noSuchName", withStatus(ONDRIX_ERROR_STATUS_NO_SUCH_NAME),
                  ONDRIX_ERROR_STATUS_NO_SUCH_NAME, 0, kAtOnceMs});
  rows.push_back({"error-status genErr", withStatus(ONDRIX_ERROR_STATUS_GEN_ERR),
                  ONDRIX_ERROR_STATUS_GEN_ERR, 0, kAtOnceMs});
  // Passed on, it would read as one of Load's own failures.
  rows.push_back({"error-status with its high bit set", withStatus(-2147483647),
                  ONDRIX_NOT_DECODED, 0, kAtOnceMs});
  // The header's integers are read zero-extended: 02 01 FF is 255, the agent's own.
  rows.push_back({"error-status written as 02 01 FF", withStatus(-1), 255, 0, kAtOnceMs});
  rows.push_back({"octet value longer than the binding",
                  FirstRequest([](const Heard& heard) {
                    return std::vector<AgentReply>{
                        {ResponseTo(heard.request, {{heard.request.bindings[0].name,
                                                     WireValue::Octets(std::string(256, 'L'))}}),
                         0}};
                  }),
                  ONDRIX_VALUE_TOO_LONG, 0, kAtOnceMs, Shape::kOctetGet});
  rows.push_back({"Set answered with another integer type",
                  FirstRequest([](const Heard& heard) {
                    return std::vector<AgentReply>{
                        {ResponseTo(heard.request,
                                    {{heard.request.bindings[0].name, WireValue::Unsigned(72, 0x42)}}),
                         0}};
                  }),
                  ONDRIX_TYPE_MISMATCH, 0, kAtOnceMs, Shape::kIntegerSet});
  AddSnmpV2cAndIpv6Faults(rows);
  return rows;
}

class AnswerFaultTest : public ::testing::TestWithParam<AnswerFault> {};

TEST_P(AnswerFaultTest, GivesItsResultInTimeAndTheNextLoadTakesItsOwnAnswer) {
  const AnswerFault& row = GetParam();
  FakeAgents agents;
  std::string error;
  int requests = 0;
  int agent = -1;
  // The responder runs on the agents' thread, after the request was recorded.
  agent = agents.AddUnicast(
      row.place.bound,
      OnParsed([&](const WireMessage& request) {
        const HeardRequest from = agents.Requests(agent).back();
        return row.script(Heard{request, ++requests, from.fromAddress, from.fromPort});
      }),
      &error);
  ASSERT_GE(agent, 0) << error;
  agents.Start();
  WinsockScope winsock;
  ASSERT_TRUE(winsock.started());

  Session session("public", OperationOf(row.shape), kFirstRequestId);
  ASSERT_TRUE(session.Bind(RecordsOf(row.shape)));
  SetAddress(row.place.session, session.handle());
  SetWaitTime(0, static_cast<int32_t>(kWaitMs * 1000), session.handle());
  if (row.version != ONDRIX_SNMP_V1 || IsBulk(row.shape)) {
    ASSERT_EQ(SetVersion(IsBulk(row.shape) ? ONDRIX_SNMP_V2C : row.version, session.handle()), 1);
  }
  if (row.shape == Shape::kBulk) {
    ASSERT_EQ(SetBulk(kBulkNonRepeaters, kBulkRepetitions, session.handle()), 1);
  } else if (row.shape == Shape::kBulkOfAll) {
    ASSERT_EQ(SetBulk(0, INT32_MAX, session.handle()), 1);
  }

  const int descriptorsBefore = OpenDescriptors();
  Stopwatch first;
  const int32_t result = Load(session.handle());
  const int64_t elapsed = first.Milliseconds();
  // From its first exchange on the session keeps one socket, whatever the agent sent.
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore + 1);
  EXPECT_EQ(result, row.expected);
  EXPECT_GE(elapsed, row.minMs);
  EXPECT_LE(elapsed, row.maxMs);
  if (row.expected > 0) {
    EXPECT_EQ(GetError_Sts(session.handle()), row.expected);
  } else if (row.expected == ONDRIX_NOT_DECODED) {
    EXPECT_EQ(GetError_Sts(session.handle()), 0);
  }
  if (row.firstType != 0) {
    EXPECT_EQ(GetValueCount(session.handle()), row.valueCount);
    OidMess record{};
    EXPECT_EQ(GetValueEx(0, &record, session.handle()), ONDRIX_OK);
    EXPECT_EQ(record.type, row.firstType);
    EXPECT_EQ(std::string(record.value), row.firstValue);
    EXPECT_EQ(record.length, static_cast<int32_t>(row.firstValue.size()));
    if (row.valueCount > 1) {
      OidMess last{};
      EXPECT_EQ(GetValueEx(row.valueCount - 1, &last, session.handle()), ONDRIX_OK);
      EXPECT_NE(last.oid[0], '\0') << "the last binding the answer carried";
      OidMess past{};
      past.oid[0] = 'x';
      EXPECT_EQ(GetValueEx(row.valueCount, &past, session.handle()), ONDRIX_OK);
      EXPECT_EQ(past.oid[0], 'x') << "none past it: nothing written";
    }
  }
  const int32_t count = static_cast<int32_t>(RecordsOf(row.shape).size());
  if (row.longAnswer) {
    // Every value of the long answer arrived whole.
    std::vector<OidMess> records(static_cast<size_t>(count));
    ASSERT_EQ(GetValuesEx(records.data(), count, session.handle()), ONDRIX_OK);
    int64_t total = 0;
    for (int k = 0; k < count; ++k) {
      EXPECT_EQ(records[k].type, ONDRIX_OCTET_STRING);
      EXPECT_EQ(records[k].value[0], static_cast<char>('a' + k));
      total += records[k].length;
    }
    EXPECT_GT(total, count == 6 ? 1300 : 60000);
    EXPECT_EQ(GetError_Idx(session.handle()), count);
  }

  // The agent answers properly now: the next Load takes the answer to its own request.
  const int32_t next = Load(session.handle());
  EXPECT_EQ(next, ONDRIX_OK);
  if (row.shape != Shape::kIntegerSet) {
    OidMess record{};
    GetValueEx(0, &record, session.handle());
    EXPECT_EQ(RecordText(record), AnswerText(kFirstRequestId + 2));
  }
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore + 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, AnswerFaultTest, ::testing::ValuesIn(AnswerFaults()),
                         [](const ::testing::TestParamInfo<AnswerFault>& info) {
                           std::string name;
                           for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The agent itself going away and coming back: net-snmp's snmpd stopped between two
// calls, killed while a call waits for it, and stalled past the wait.
enum class Lifecycle { kStoppedBetweenCalls, kKilledWhileWaiting, kStalledPastTheWait };

struct LifecycleFault {
  const char* name;
  Lifecycle event;
  int32_t expected;
  int64_t minMs;
  int64_t maxMs;
};

void PrintTo(const LifecycleFault& row, std::ostream* out) { *out << row.name; }

class LifecycleFaultTest : public ::testing::TestWithParam<LifecycleFault> {};

TEST_P(LifecycleFaultTest, MissesInTimeAndIsAnsweredOnceTheAgentIsBack) {
  const LifecycleFault& row = GetParam();
  auto agent = std::make_unique<SnmpdAgent>();
  std::string error;
  ASSERT_TRUE(agent->Start(&error)) << error;
  WinsockScope winsock;
  ASSERT_TRUE(winsock.started());
  Session session("public", ONDRIX_GET, kFirstRequestId);
  ASSERT_TRUE(session.Bind({NullRecord(kSysDescr)}));
  SetAddress("127.0.0.1", session.handle());
  // Outside the fault itself the wait is long, so that a stall of snmpd's own does not
  // pass for one.
  SetWaitTime(5, 0, session.handle());
  ASSERT_EQ(Load(session.handle()), ONDRIX_OK);
  SetWaitTime(0, static_cast<int32_t>(kWaitMs * 1000), session.handle());
  OidMess before{};
  GetValueEx(0, &before, session.handle());
  const int descriptorsBefore = OpenDescriptors();

  int32_t result = 0;
  int64_t elapsed = 0;
  switch (row.event) {
    case Lifecycle::kStoppedBetweenCalls: {
      agent->Stop();
      Stopwatch watch;
      result = Load(session.handle());
      elapsed = watch.Milliseconds();
      agent = std::make_unique<SnmpdAgent>();
      break;
    }
    case Lifecycle::kKilledWhileWaiting:
    case Lifecycle::kStalledPastTheWait: {
      // A stopped snmpd holds the request unread; the call is then waiting for it.
      ASSERT_EQ(kill(agent->Pid(), SIGSTOP), 0);
      Stopwatch watch;
      auto call = std::async(std::launch::async, [&] { return Load(session.handle()); });
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      if (row.event == Lifecycle::kKilledWhileWaiting) {
        kill(agent->Pid(), SIGKILL);
        result = call.get();
        elapsed = watch.Milliseconds();
        agent->Stop();
        agent = std::make_unique<SnmpdAgent>();
      } else {
        result = call.get();
        elapsed = watch.Milliseconds();
        // Resumed, it answers the old request to a socket that is gone.
        kill(agent->Pid(), SIGCONT);
      }
      break;
    }
  }
  EXPECT_EQ(result, row.expected);
  EXPECT_GE(elapsed, row.minMs);
  EXPECT_LE(elapsed, row.maxMs);
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);

  if (!agent->Running()) {
    ASSERT_TRUE(agent->Start(&error)) << error;
  }
  SetWaitTime(5, 0, session.handle());
  EXPECT_EQ(Load(session.handle()), ONDRIX_OK);
  OidMess after{};
  GetValueEx(0, &after, session.handle());
  EXPECT_EQ(RecordText(after), RecordText(before));
  EXPECT_EQ(GetError_Sts(session.handle()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LifecycleFaultTest,
    ::testing::Values(
        LifecycleFault{"StoppedBetweenCalls", Lifecycle::kStoppedBetweenCalls, -1, kWaitMs, kWholeWaitMaxMs},
        LifecycleFault{"KilledWhileWaiting", Lifecycle::kKilledWhileWaiting, -1, kWaitMs, kWholeWaitMaxMs},
        LifecycleFault{"StalledPastTheWait", Lifecycle::kStalledPastTheWait, -1, kWaitMs, kWholeWaitMaxMs}),
    [](const ::testing::TestParamInfo<LifecycleFault>& info) { return std::string(info.param.name); });

// A host that has used up its descriptors: a session that has no socket yet gets -1 from
// Load and 0 from a broadcast at once, one that kept its socket from an earlier exchange
// goes on with it, and both work again as soon as one descriptor is free.
TEST(NoDescriptorLeft, LoadAndBroadcastFailAtOnceAndWorkOnceOneIsFree) {
  FakeAgents agents;
  std::string error;
  auto table = std::make_shared<MibTable>(MibTable::SystemGroup("spare"));
  ASSERT_GE(agents.AddUnicast(kAgent, ServeTable(table), &error), 0) << error;
  ASSERT_GE(agents.AddBroadcast("127.0.0.4", ServeTable(table), &error), 0) << error;
  agents.Start();
  WinsockScope winsock;
  ASSERT_TRUE(winsock.started());
  Session holding("public", ONDRIX_GET, kFirstRequestId);
  Session fresh("public", ONDRIX_GET, kFirstRequestId);
  for (Session* session : {&holding, &fresh}) {
    ASSERT_TRUE(session->Bind({NullRecord(kSysDescr)}));
    SetAddress(kAgent, session->handle());
    SetWaitTime(1, 0, session->handle());
  }
  ASSERT_EQ(Load(holding.handle()), ONDRIX_OK);

  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  limit.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  std::vector<int> fillers;
  for (int fd; fillers.size() < 256 && (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) {
    fillers.push_back(fd);
  }
  const bool exhausted = errno == EMFILE;

  Stopwatch watch;
  const int32_t load = Load(fresh.handle());
  const int32_t broadcast = BroadCastLoad("127.255.255.255", 1, fresh.handle());
  const int64_t elapsed = watch.Milliseconds();
  const int32_t storedWhileFull = GetBroadCastSize(fresh.handle());
  const int32_t loadOnTheKeptSocket = Load(holding.handle());
  close(fillers.back());
  fillers.pop_back();
  const int32_t broadcastAgain = BroadCastLoad("127.255.255.255", 1, fresh.handle());
  const int32_t loadAgain = Load(fresh.handle());
  for (int fd : fillers) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);

  ASSERT_TRUE(exhausted);
  EXPECT_EQ(load, ONDRIX_NO_ANSWER);
  EXPECT_EQ(broadcast, 0);
  EXPECT_EQ(storedWhileFull, 0);
  EXPECT_LE(elapsed, kAtOnceMs);
  EXPECT_EQ(loadOnTheKeptSocket, ONDRIX_OK);
  EXPECT_EQ(broadcastAgain, 1);
  EXPECT_EQ(GetBroadCastSize(fresh.handle()), 1);
  EXPECT_EQ(loadAgain, ONDRIX_OK);
}

// An agent at kAgent that floods a broadcast: it hears the request on 0.0.0.0:161, then its
// thread runs flood, which sends datagrams back to the broadcasting socket with send.
class Flooder {
 public:
  using Send = std::function<bool(const Bytes& datagram)>;
  explicit Flooder(std::function<void(const Send& send)> flood) : flood_(std::move(flood)) {}
  Flooder(const Flooder&) = delete;
  Flooder& operator=(const Flooder&) = delete;
  ~Flooder() { Join(); }

  bool Bind(std::string* error) {
    return listener_.Bind("0.0.0.0", 161, error) && sender_.Bind(kAgent, 161, error);
  }
  void Start() {
    thread_ = std::thread([this] {
      std::string from;
      uint16_t port = 0;
      if (listener_.Receive(3000, &from, &port).empty()) return;
      flood_([&](const Bytes& datagram) { return sender_.SendTo(datagram, from, port); });
    });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::function<void(const Send&)> flood_;
  UdpSocket listener_;
  UdpSocket sender_;
  std::thread thread_;
};

// One agent floods a broadcast with 10 000 datagrams, a quarter of them garbage and a
// quarter error answers. The call ends on time, stores only well-formed answers with
// error-status 0 in the order they came, and holds no more memory than those take.
TEST(BroadcastFlood, EndsOnTimeAndStoresOnlyTheWellFormedAnswers) {
  constexpr int kDatagrams = 10000;
  constexpr int32_t kWait = 1;
  // Built before the call, so that the flood itself allocates nothing in this process.
  WireMessage answer;
  answer.requestId = kFirstRequestId;
  std::vector<Bytes> flood;
  flood.reserve(kDatagrams);
  for (int k = 0; k < kDatagrams; ++k) {
    answer.errorStatus = k % 4 == 1 ? 2 : 0;
    answer.bindings = {{ParseOid("1.3.6.1.2.1.1.5.0"), WireValue::Octets("flood " + std::to_string(k))}};
    Bytes bytes = Encode(answer);
    if (k % 4 == 0) bytes.resize(bytes.size() / 2);  // cut short: not decodable
    flood.push_back(std::move(bytes));
  }
  std::atomic<int> sent{0};
  Flooder flooder([&](const Flooder::Send& send) {
    for (const Bytes& bytes : flood) {
      if (send(bytes)) sent.fetch_add(1);
    }
  });
  std::string error;
  ASSERT_TRUE(flooder.Bind(&error)) << error;
  // Counted with no other thread running: one that starts or ends may hold a descriptor
  // of its runtime's for a moment.
  const int descriptorsBefore = OpenDescriptors();
  flooder.Start();

  WinsockScope winsock;
  ASSERT_TRUE(winsock.started());
  Session session("public", ONDRIX_GET, kFirstRequestId);
  ASSERT_TRUE(session.Bind({NullRecord("1.3.6.1.2.1.1.5.0")}));
  const int64_t residentBefore = ResidentBytes();
  Stopwatch watch;
  const int32_t result = BroadCastLoad("127.255.255.255", kWait, session.handle());
  const int64_t elapsed = watch.Milliseconds();
  const int64_t residentAfter = ResidentBytes();
  flooder.Join();

  EXPECT_EQ(result, 1);
  EXPECT_GT(elapsed, kWait * 1000);
  EXPECT_LE(elapsed, (kWait + 1) * 1000 + 1000);
  EXPECT_EQ(sent.load(), kDatagrams);
  const int32_t stored = GetBroadCastSize(session.handle());
  EXPECT_GT(stored, 0);
  EXPECT_LE(stored, kDatagrams / 2);
  int previous = -1;
  for (int32_t index = 0; index < stored; ++index) {
    BroadcastOidMess record{};
    ASSERT_EQ(GetBroadCastValue(index, &record, 1, session.handle()), ONDRIX_STORE_WRITTEN);
    const std::string text(record.value, record.length > 0 ? record.length : 0);
    const int k = text.rfind("flood ", 0) == 0 ? std::atoi(text.c_str() + 6) : -1;
    ASSERT_TRUE(k >= 0 && k % 4 >= 2) << "entry " << index << " holds '" << text << "'";
    ASSERT_GT(k, previous) << "entry " << index;
    ASSERT_EQ(SenderText(record), kAgent);
    previous = k;
  }
  EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
  if (kResidentMemoryMeaningful) {
    // Per stored answer: its block of one value, its place in the index and the
    // allocator's share.
    const int64_t perAnswer = 256;
    EXPECT_LE(residentAfter - residentBefore, stored * perAnswer + 1024 * 1024)
        << stored << " answers stored";
  }
  std::printf("flood: %d of %d well-formed answers stored in %lld ms\n", stored, kDatagrams / 2,
              static_cast<long long>(elapsed));
}

// Tiny answers flood a broadcast for its whole wait, from a session of 100 bindings:
// half answer another request-id and are dropped, and each of the others costs only
// what it carried, so the process stays within the store's bounds however many come.
TEST(BroadcastFlood, TinyAnswersForTheWholeWaitStayWithinTheStoresBounds) {
  constexpr int32_t kWait = 1;
  constexpr int kBindings = 100;

  // 27 bytes each: no binding, the broadcast's request-id or another.
  WireMessage answer;
  answer.requestId = kFirstRequestId;
  const Bytes right = Encode(answer);
  answer.requestId = kFirstRequestId + 1;
  const Bytes wrong = Encode(answer);
  ASSERT_EQ(right.size(), 27u);
  std::atomic<bool> done{false};
  std::atomic<long> sent{0};
  Flooder flooder([&](const Flooder::Send& send) {
    // Bounded in time, whatever becomes of the call.
    Stopwatch flooding;
    for (long k = 0; !done.load() && flooding.Milliseconds() < 5000; ++k) {
      if (send(k % 2 == 0 ? right : wrong)) sent.fetch_add(1);
    }
  });
  std::string error;
  ASSERT_TRUE(flooder.Bind(&error)) << error;
  flooder.Start();

  WinsockScope winsock;
  ASSERT_TRUE(winsock.started());
  Session session("public", ONDRIX_GET, kFirstRequestId);
  std::vector<OidMess> records;
  for (int k = 1; k <= kBindings; ++k) records.push_back(NullRecord("1.3.6.1.2.1.2.2.1.10." + std::to_string(k)));
  ASSERT_TRUE(session.Bind(records));
  const int64_t residentBefore = ResidentBytes();
  Stopwatch watch;
  const int32_t result = BroadCastLoad("127.255.255.255", kWait, session.handle());
  const int64_t elapsed = watch.Milliseconds();
  const int64_t residentAfter = ResidentBytes();
  done.store(true);
  flooder.Join();

  EXPECT_EQ(result, 1);
  EXPECT_GT(elapsed, kWait * 1000);
  EXPECT_LE(elapsed, (kWait + 1) * 1000 + 1000);
  const int32_t stored = GetBroadCastSize(session.handle());
  EXPECT_GT(stored, 0);
  EXPECT_LE(stored, ONDRIX_MAX_BROADCAST_ANSWERS);
  EXPECT_LE(stored, sent.load() / 2 + 1);
  // The last answer stored reads as a host expects: every binding not answered.
  std::vector<BroadcastOidMess> entry(kBindings);
  ASSERT_EQ(GetBroadCastValue(stored - 1, entry.data(), kBindings, session.handle()),
            ONDRIX_STORE_WRITTEN);
  EXPECT_EQ(SenderText(entry[0]), kAgent);
  EXPECT_EQ(entry[kBindings - 1].type, 0);
  const int64_t growth = residentAfter - residentBefore;
  if (kResidentMemoryMeaningful) {
    // A few dozen bytes an answer, and never past the store's own bound.
    EXPECT_LE(growth, int64_t{stored} * 256 + 8 * 1024 * 1024) << stored << " answers stored";
    EXPECT_LE(growth, int64_t{ONDRIX_MAX_BROADCAST_STORE_BYTES} + 8 * 1024 * 1024);
  }
  std::printf("tiny flood: %ld datagrams sent, %d answers stored in %lld ms, resident growth "
              "%lld KiB\n",
              sent.load(), stored, static_cast<long long>(elapsed),
              static_cast<long long>(growth / 1024));
  RecordProperty("resident_growth_bytes", std::to_string(growth));
}

// Four senders flood the socket a session keeps, one of them from the agent's own address
// and port (the one a socket tied to the agent still hears), with answers to an old
// request: a Load with a wait of 500 ms to the silent agent still ends within its wait.
TEST(UnicastFlood, ALoadToASilentAgentEndsWithinItsWait) {
  constexpr int64_t kWaitMicroseconds = 500000;
  std::string error;
  UdpSocket agent;
  ASSERT_TRUE(agent.Bind(kAgent, 161, &error)) << error;
  const char* const kOthers[] = {"127.0.0.3", "127.0.0.4", "127.0.0.5"};
  UdpSocket others[3];
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(others[k].Bind(kOthers[k], 161, &error)) << error;

  WinsockScope winsock;
  ASSERT_TRUE(winsock.started());
  Session session("public", ONDRIX_GET, kFirstRequestId);
  ASSERT_TRUE(session.Bind({NullRecord("1.3.6.1.2.1.1.5.0")}));
  SetAddress(kAgent, session.handle());
  SetWaitTime(0, 100000, session.handle());
  ASSERT_EQ(Load(session.handle()), ONDRIX_NO_ANSWER);
  std::string sessionAddress;
  uint16_t sessionPort = 0;
  ASSERT_FALSE(agent.Receive(1000, &sessionAddress, &sessionPort).empty());

  WireMessage stale;
  stale.requestId = kFirstRequestId;
  stale.bindings = {{ParseOid("1.3.6.1.2.1.1.5.0"), WireValue::Octets("stale")}};
  const Bytes bytes = Encode(stale);
  std::atomic<bool> done{false};
  std::atomic<long> sent{0};
  std::vector<std::thread> flooders;
  UdpSocket* senders[] = {&agent, &others[0], &others[1], &others[2]};
  for (UdpSocket* sender : senders) {
    flooders.emplace_back([&, sender] {
      // Bounded in time, whatever becomes of the call.
      Stopwatch flooding;
      while (!done.load() && flooding.Milliseconds() < 5000) {
        if (sender->SendTo(bytes, sessionAddress, sessionPort)) sent.fetch_add(1);
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  SetWaitTime(0, kWaitMicroseconds, session.handle());
  int32_t results[2] = {};
  int64_t elapsed[2] = {};
  for (int k = 0; k < 2; ++k) {
    Stopwatch watch;
    results[k] = Load(session.handle());
    elapsed[k] = watch.Milliseconds();
  }
  done.store(true);
  for (std::thread& flooder : flooders) flooder.join();

  EXPECT_GT(sent.load(), 1000);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(results[k], ONDRIX_NO_ANSWER);
    EXPECT_GE(elapsed[k], kWaitMicroseconds / 1000 - 10);
    // A drain of the flood before the send once made this up to two waits.
    EXPECT_LE(elapsed[k], kWaitMicroseconds / 1000 + 100) << "the flood stretched the wait";
  }
  std::printf("unicast flood: %ld datagrams sent, the Loads ended after %lld and %lld ms\n",
              sent.load(), static_cast<long long>(elapsed[0]),
              static_cast<long long>(elapsed[1]));
}

}  // namespace
}  // namespace ondrix::test
