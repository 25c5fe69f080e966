// SPDX-License-Identifier: MIT
// Hostile answers: every datagram of tests/captures/, real and malformed, and every input
// of the fuzz corpora, sent by a fake agent as the answer to a Load (as it is, and with
// the request-id it carries made the one the Load sends) and to a broadcast (its
// request-id overwritten in place with the broadcast's), in SNMPv1 sessions and an SNMPv2c
// GetBulk's. Each call gives one of its documented results, the readers stay inside their
// records, and a broadcast stores
// exactly the answers that a Load decodes whole with error-status 0. The sanitizer build
// runs the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "captures.h"
#include "fake_agents.h"
#include "ondrix.h"
#include "reliability_support.h"

namespace ondrix::test {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr char kUnicastAgent[] = "127.0.0.2";
constexpr char kBroadcastAgent[] = "127.0.0.3";
constexpr int32_t kUnmatchedRequestId = 700000;  // no input carries it
// The broadcast's request-id: written in any number of bytes, 00 ... 00 2A, it reads the
// same, so it replaces any input's request-id in place.
constexpr int32_t kBroadcastRequestId = 0x2A;
constexpr int32_t kWaitMicroseconds = 50000;
constexpr size_t kMaxDatagram = ONDRIX_MAX_DATAGRAM_SIZE;

struct Input {
  std::string name;
  Bytes bytes;
};

// Every regular file below root but the folders' own notes.
std::vector<Input> ReadInputs(const fs::path& root) {
  std::vector<Input> inputs;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string extension = entry.path().extension().string();
    if (extension == ".md") continue;
    std::ifstream file(entry.path(), std::ios::binary);
    Input input{fs::relative(entry.path(), root).string(),
                Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>())};
    inputs.push_back(std::move(input));
  }
  std::sort(inputs.begin(), inputs.end(),
            [](const Input& a, const Input& b) { return a.name < b.name; });
  return inputs;
}

// The request-id of a message as an agent wrote it, and where its content bytes lie.
struct CarriedId {
  int32_t value = 0;
  size_t at = 0;
  size_t length = 0;
};

// The request-id read the way an SNMPv1 message is laid out (identifiers of one octet,
// the short length form or 0x81 and 0x82, the lengths of the message and the PDU not held
// against their contents, every integer and text inside the datagram, an integer of up to
// five bytes whose value fits 32 bits): the id a manager's request must carry for the
// datagram to count as its answer. Nothing when it does not get that far or does not fit.
std::optional<CarriedId> CarriedRequestId(const Bytes& bytes) {
  size_t position = 0;
  auto header = [&](uint8_t* tag, size_t* length, bool container) {
    if (position + 2 > bytes.size()) return false;
    *tag = bytes[position++];
    if ((*tag & 0x1F) == 0x1F) return false;
    size_t first = bytes[position++];
    if (first & 0x80) {
      const size_t count = first & 0x7F;
      if (count == 0 || count > 2 || position + count > bytes.size()) return false;
      first = 0;
      for (size_t i = 0; i < count; ++i) first = first << 8 | bytes[position++];
    }
    *length = first;
    return container || position + *length <= bytes.size();
  };
  uint8_t tag = 0;
  size_t length = 0;
  if (!header(&tag, &length, true) || tag != 0x30) return std::nullopt;
  if (!header(&tag, &length, false) || tag != 0x02) return std::nullopt;
  position += length;
  if (!header(&tag, &length, false) || tag != 0x04) return std::nullopt;
  position += length;
  if (!header(&tag, &length, true)) return std::nullopt;
  if (!header(&tag, &length, false) || tag != 0x02 || length == 0 || length > 5) {
    return std::nullopt;
  }
  if (length == 5) {
    const uint8_t lead = bytes[position];
    const bool negative = (bytes[position + 1] & 0x80) != 0;
    if (lead != (negative ? 0xFF : 0x00)) return std::nullopt;
  }
  uint32_t value = (bytes[position] & 0x80) ? 0xFFFFFFFFu : 0u;
  for (size_t i = 0; i < length; ++i) value = value << 8 | bytes[position + i];
  return CarriedId{static_cast<int32_t>(value), position, length};
}

// The input as the broadcast's agents send it: its request-id overwritten in place with
// the broadcast's, every other byte as it was.
Bytes ForTheBroadcast(const Bytes& bytes) {
  const std::optional<CarriedId> carried = CarriedRequestId(bytes);
  if (!carried) return bytes;
  Bytes rewritten = bytes;
  std::fill_n(rewritten.begin() + static_cast<std::ptrdiff_t>(carried->at), carried->length, 0);
  rewritten[carried->at + carried->length - 1] = static_cast<uint8_t>(kBroadcastRequestId);
  return rewritten;
}

// The GetBulk shape's max-repetitions, non-repeaters 0.
constexpr int32_t kBulkRepetitions = 10;

// A session's bindings and community for one series of calls.
struct Shape {
  std::string name;
  std::string community;
  int32_t operation;
  std::vector<OidMess> records;
  int32_t version = ONDRIX_SNMP_V1;
  // The most bindings an answer may carry: the list, or a GetBulk's N + M * (L - N).
  int32_t Most() const {
    const auto listed = static_cast<int32_t>(records.size());
    return operation == ONDRIX_GET_BULK && version == ONDRIX_SNMP_V2C ? kBulkRepetitions * listed
                                                                       : listed;
  }
};

// A session of the shape's version, a GetBulk's fields set.
bool Prepare(const Shape& shape, OndrixHandle session) {
  if (shape.version == ONDRIX_SNMP_V1) return true;
  return SetVersion(shape.version, session) == 1 &&
         SetBulk(0, kBulkRepetitions, session) == 1;
}

std::vector<Shape> Shapes() {
  OidMess oid = NullRecord("1.3.6.1.2.1.1.2.0");
  std::snprintf(oid.value, sizeof(oid.value), "1.3.6.1.4.1.32473");
  oid.type = ONDRIX_OBJECT_IDENTIFIER;
  OidMess ip = OctetRecord("1.3.6.1.2.1.4.20.1.1.10.0.0.1", "10.0.0.1");
  ip.type = ONDRIX_IP_ADDRESS;
  OidMess opaque = OctetRecord("1.3.6.1.4.1.32473.9", "op");
  opaque.type = ONDRIX_OPAQUE;
  return {
      // A long community leaves room for the community of any answer to be read.
      {"Get", std::string(128, 'c'), ONDRIX_GET,
       {NullRecord("1.3.6.1.2.1.1.1.0"), NullRecord("1.3.6.1.2.1.1.3.0"),
        NullRecord("1.3.6.1.2.1.1.5.0"), NullRecord("1.3.6.1.2.1.2.2.1.10.1")}},
      {"Set", "public", ONDRIX_SET,
       {IntegerRecord("1.3.6.1.2.1.1.7.0", 72), OctetRecord("1.3.6.1.2.1.1.4.0", "v"), oid, ip,
        IntegerRecord("1.3.6.1.2.1.2.2.1.10.1", 9, ONDRIX_COUNTER),
        IntegerRecord("1.3.6.1.2.1.2.2.1.5.1", 8, ONDRIX_GAUGE),
        IntegerRecord("1.3.6.1.2.1.1.3.0", 7, ONDRIX_TIME_TICKS), opaque,
        IntegerRecord("1.3.6.1.4.1.32473.10", 1, ONDRIX_BOOLEAN)}},
      // SNMPv2c's rules: Counter64, the exception values, and bindings past the list.
      {"SNMPv2c GetBulk", std::string(128, 'c'), ONDRIX_GET_BULK,
       {NullRecord("1.3.6.1.2.1.1"), NullRecord("1.3.6.1.2.1.31.1.1.1.6")}, ONDRIX_SNMP_V2C},
  };
}

bool Terminated(const char* field, size_t size) { return std::memchr(field, '\0', size) != nullptr; }

// The readers on whatever the answer left in the session: every record in bounds, the
// one-by-one reader agreeing with the all-at-once one, over the list and every binding
// an answer carried past it, no more than most.
void CheckReaders(OndrixHandle session, int32_t listed, int32_t most, const std::string& where,
                  std::vector<std::string>& failures) {
  const int32_t index = GetError_Idx(session);
  if (index < 0 || index > most) {
    failures.push_back(where + ": GetError_Idx " + std::to_string(index));
  }
  const int32_t carried = GetValueCount(session);
  if (carried < 0 || carried > most) {
    failures.push_back(where + ": GetValueCount " + std::to_string(carried));
  }
  const int32_t count = std::clamp(carried, listed, most);
  std::vector<OidMess> all(static_cast<size_t>(count));
  if (GetValuesEx(all.data(), count, session) != 0) failures.push_back(where + ": GetValuesEx refused");
  for (int32_t i = 0; i < count; ++i) {
    OidMess one{};
    GetValueEx(i, &one, session);
    const OidMess& record = all[static_cast<size_t>(i)];
    const std::string at = where + " binding " + std::to_string(i);
    if (!Terminated(one.oid, sizeof(one.oid))) failures.push_back(at + ": oid text unterminated");
    if (std::strcmp(one.oid, record.oid) != 0 || one.type != record.type || one.length != record.length) {
      failures.push_back(at + ": GetValueEx and GetValuesEx differ");
    }
    const bool octets = one.type == ONDRIX_OCTET_STRING || one.type == ONDRIX_OPAQUE;
    if (octets && (one.length < 0 || one.length > static_cast<int32_t>(sizeof(one.value)))) {
      failures.push_back(at + ": octet length " + std::to_string(one.length));
    }
    if ((one.type == ONDRIX_OBJECT_IDENTIFIER || one.type == ONDRIX_IP_ADDRESS) &&
        !Terminated(one.value, sizeof(one.value))) {
      failures.push_back(at + ": value text unterminated");
    }
    std::vector<uint8_t> buffer(sizeof(one.value));
    int32_t size = static_cast<int32_t>(buffer.size());
    const int32_t read = GetValue(i, buffer.data(), &size, session);
    if (read == 0 && (size < 0 || size > static_cast<int32_t>(buffer.size()))) {
      failures.push_back(at + ": GetValue copied " + std::to_string(size) + " bytes");
    }
  }
}

// Load's documented results; an agent's error-status is passed on as it came, and only
// a positive one: a negative one refuses the answer.
bool DocumentedLoadResult(int32_t result, OndrixHandle session) {
  if (result == ONDRIX_OK || result == ONDRIX_NO_ANSWER || result == ONDRIX_NOT_DECODED ||
      result == ONDRIX_VALUE_TOO_LONG || result == ONDRIX_TYPE_MISMATCH) {
    return true;
  }
  return result > 0 && result == GetError_Sts(session);
}

bool DocumentedQuickLoadResult(int32_t result, int32_t operation) {
  return result == ONDRIX_OK || result == ONDRIX_NO_ANSWER || result == ONDRIX_NOT_DECODED ||
         result == ONDRIX_VALUE_TOO_LONG || (result == ONDRIX_TYPE_MISMATCH && operation == ONDRIX_SET);
}

// What one Load of one input came to.
struct LoadOutcome {
  int32_t result = 0;
  bool decodedWithStatusZero = false;
  int32_t bindingsCarried = 0;
  std::string firstOid;
  int32_t firstType = 0;
};

class HostileInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    for (Capture& capture : ReadCaptures(&why)) {
      inputs_.push_back({"capture " + capture.file, std::move(capture.bytes)});
    }
    ASSERT_FALSE(inputs_.empty()) << why;
    const size_t captures = inputs_.size();
    for (auto& input : ReadInputs(ONDRIX_FUZZ_CORPUS_ROOT)) {
      input.name = "fuzz corpus " + input.name;
      inputs_.push_back(std::move(input));
    }
    ASSERT_GT(inputs_.size(), captures) << "no fuzz corpus in " << ONDRIX_FUZZ_CORPUS_ROOT;
    ASSERT_GE(agents_.AddUnicast(kUnicastAgent,
                                 [this](const Bytes&) {
                                   const Input* input = current_.load();
                                   if (input == nullptr) return std::vector<AgentReply>{};
                                   return std::vector<AgentReply>{{input->bytes, 0}};
                                 },
                                 &why),
              0)
        << why;
    ASSERT_GE(agents_.AddBroadcast(kBroadcastAgent,
                                   [this](const Bytes&) {
                                     std::vector<AgentReply> replies;
                                     for (const Input& input : inputs_) {
                                       replies.push_back({ForTheBroadcast(input.bytes), 0});
                                     }
                                     return replies;
                                   },
                                   &why),
              0)
        << why;
    agents_.Start();
    ASSERT_EQ(WinsockStart(), 1);
  }

  void TearDown() override {
    WinsockClose();
    agents_.Stop();
  }

  // One Load of a fresh session answered with input, then (when asked) a QuickLoad
  // answered the same.
  LoadOutcome LoadOnce(const Input& input, const Shape& shape, int32_t requestId,
                       const std::string& where, bool quickLoadToo) {
    current_.store(&input);
    Session session(shape.community.c_str(), shape.operation, requestId);
    const int32_t count = static_cast<int32_t>(shape.records.size());
    LoadOutcome outcome;
    if (!session || !session.Bind(shape.records) || !Prepare(shape, session.handle())) {
      failures_.push_back(where + ": session not made");
      return outcome;
    }
    SetAddress(kUnicastAgent, session.handle());
    SetWaitTime(0, kWaitMicroseconds, session.handle());
    outcome.result = Load(session.handle());
    if (!DocumentedLoadResult(outcome.result, session.handle())) {
      failures_.push_back(where + ": Load gave " + std::to_string(outcome.result));
    }
    outcome.decodedWithStatusZero =
        (outcome.result == ONDRIX_OK || outcome.result == ONDRIX_VALUE_TOO_LONG ||
         outcome.result == ONDRIX_TYPE_MISMATCH) &&
        GetError_Sts(session.handle()) == 0;
    outcome.bindingsCarried = GetError_Idx(session.handle());
    OidMess first{};
    GetValueEx(0, &first, session.handle());
    outcome.firstOid = first.oid;
    outcome.firstType = first.type;
    CheckReaders(session.handle(), count, shape.Most(), where + " after Load", failures_);

    if (quickLoadToo) {
      const int32_t again = QuickLoad(session.handle());
      if (!DocumentedQuickLoadResult(again, shape.operation)) {
        failures_.push_back(where + ": QuickLoad gave " + std::to_string(again));
      }
      CheckReaders(session.handle(), count, shape.Most(), where + " after QuickLoad", failures_);
    }
    current_.store(nullptr);
    return outcome;
  }

  std::vector<Input> inputs_;
  FakeAgents agents_;
  std::atomic<const Input*> current_{nullptr};
  std::vector<std::string> failures_;
};

std::string Summary(const std::vector<std::string>& failures) {
  std::string text;
  for (size_t i = 0; i < failures.size() && i < 30; ++i) text += "  " + failures[i] + "\n";
  return text;
}

TEST_F(HostileInput, EveryInputAnsweringALoadAndABroadcastGivesADocumentedResult) {
  for (const Shape& shape : Shapes()) {
    std::vector<LoadOutcome> matched;
    for (const Input& input : inputs_) {
      const std::string where = shape.name + " " + input.name;
      const std::optional<CarriedId> carried = CarriedRequestId(input.bytes);
      // The request-id made the carried one: Load adds 1 to the session's before sending.
      const int32_t sessionId =
          carried ? static_cast<int32_t>(static_cast<uint32_t>(carried->value) - 1u)
                  : kUnmatchedRequestId;
      LoadOutcome outcome = LoadOnce(input, shape, sessionId, where + " (request-id matched)", true);
      if (carried && input.bytes.size() <= kMaxDatagram && outcome.result == ONDRIX_NO_ANSWER) {
        failures_.push_back(where + ": the answer carrying the request's id was not taken");
      }
      // As it is: an answer to some other request is dropped, anything else is taken
      // exactly as when its id matched.
      const LoadOutcome raw = LoadOnce(input, shape, kUnmatchedRequestId, where + " (as it is)", false);
      if (raw.result != ONDRIX_NO_ANSWER && raw.result != outcome.result) {
        failures_.push_back(where + ": as it is " + std::to_string(raw.result) + ", matched " +
                            std::to_string(outcome.result));
      }
      if (carried && carried->value != kUnmatchedRequestId + 1 && raw.result != ONDRIX_NO_ANSWER) {
        failures_.push_back(where + ": an answer to request " + std::to_string(carried->value) +
                            " was taken as the answer to another");
      }
      // Only an answer carrying a request-id can answer a broadcast.
      if (!carried) outcome.decodedWithStatusZero = false;
      matched.push_back(outcome);
    }

    // One broadcast answered with every input in turn: the answers stored are those
    // that the Loads decoded whole with error-status 0, in the same order.
    Session session(shape.community.c_str(), shape.operation, kBroadcastRequestId);
    ASSERT_TRUE(session.Bind(shape.records));
    ASSERT_TRUE(Prepare(shape, session.handle()));
    const int32_t count = static_cast<int32_t>(shape.records.size());
    Stopwatch watch;
    EXPECT_EQ(BroadCastLoad("127.255.255.255", 1, session.handle()), 1);
    EXPECT_LE(watch.Milliseconds(), 3000);
    std::vector<size_t> accepted;
    for (size_t i = 0; i < matched.size(); ++i) {
      if (matched[i].decodedWithStatusZero && inputs_[i].bytes.size() <= kMaxDatagram) {
        accepted.push_back(i);
      }
    }
    const int32_t stored = GetBroadCastSize(session.handle());
    EXPECT_EQ(stored, static_cast<int32_t>(accepted.size())) << shape.name;
    for (int32_t entry = 0; entry < stored && entry < static_cast<int32_t>(accepted.size()); ++entry) {
      // Room for every value an answer may carry, past the list's for a GetBulk.
      std::vector<BroadcastOidMess> records(static_cast<size_t>(shape.Most()));
      ASSERT_EQ(GetBroadCastValue(entry, records.data(), shape.Most(), session.handle()),
                ONDRIX_STORE_WRITTEN);
      const LoadOutcome& load = matched[accepted[static_cast<size_t>(entry)]];
      const std::string where = shape.name + " broadcast entry " + std::to_string(entry) + " (" +
                                inputs_[accepted[static_cast<size_t>(entry)]].name + ")";
      if (SenderText(records[0]) != kBroadcastAgent) failures_.push_back(where + ": sender");
      if (records[0].errorStatus != 0) failures_.push_back(where + ": error-status");
      if (!Terminated(records[0].oid, sizeof(records[0].oid))) failures_.push_back(where + ": oid");
      if (load.bindingsCarried >= 1 &&
          (load.firstOid != records[0].oid || load.firstType != records[0].type)) {
        failures_.push_back(where + ": first value " + records[0].oid + ", Load read " + load.firstOid);
      }
    }
    CheckReaders(session.handle(), count, shape.Most(), shape.name + " after the broadcast",
                 failures_);
    std::printf("%s: %zu inputs, %zu decoded whole with error-status 0, %d stored by the broadcast\n",
                shape.name.c_str(), inputs_.size(), accepted.size(), stored);
  }
  EXPECT_TRUE(failures_.empty()) << failures_.size() << " failures:\n" << Summary(failures_);
}

}  // namespace
}  // namespace ondrix::test
