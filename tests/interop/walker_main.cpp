// SPDX-License-Identifier: MIT
// A host of the shared library for the interoperability test: walks, gets and sets through
// the 22 exports only (and SetVersion for -v2c), and prints what it read as normalized
// records, one a line:
//   R <oid> <type> <value>      type is the BER identifier; value as object_record.h says
//   END <how> [detail...]       how the exchange or the walk ended
// An answer counts as read when Load gives 0, or ONDRIX_VALUE_TOO_LONG for a value longer
// than a record's field (then read whole with GetValue), and only the one with such a value.
// Usage (-v2c first: an SNMPv2c session, which reads Counter64 and the exception values):
//   ondrix-interop-walker [-v2c] walk AGENT COMMUNITY WAIT_SECONDS ROOT [START]
//     (the objects of ROOT's subtree after START, by default after ROOT)
//   ondrix-interop-walker get  AGENT COMMUNITY WAIT_SECONDS OID...
//   ondrix-interop-walker set  AGENT COMMUNITY WAIT_SECONDS OID TYPE VALUE [OID TYPE VALUE]...
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "object_record.h"
#include "ondrix.h"

namespace {

using ondrix::test::Oid;

// As large as a datagram, so that GetValue never refuses for want of room.
constexpr int32_t kValueBuffer = ONDRIX_MAX_DATAGRAM_SIZE;
// A walk of the largest recording takes about 50 000 steps.
constexpr int kMaxWalkSteps = 500000;
// A request that drew no answer is sent again this many times, as net-snmp's tools do.
constexpr int kResends = 1;

int Usage() {
  std::fprintf(stderr,
               "usage: ondrix-interop-walker [-v2c] walk AGENT COMMUNITY WAIT_SECONDS ROOT "
               "[START]\n"
               "       ondrix-interop-walker get AGENT COMMUNITY WAIT_SECONDS OID...\n"
               "       ondrix-interop-walker set AGENT COMMUNITY WAIT_SECONDS "
               "(OID TYPE VALUE)...\n");
  return 64;
}

class Session {
 public:
  Session(const char* agent, const char* community, int32_t operation, double waitSeconds,
          bool snmpV2c) {
    handle_ = Init(community, operation, ONDRIX_TRANSPORT_UDP, 4711, nullptr);
    if (handle_ == nullptr) return;
    if (snmpV2c && SetVersion(ONDRIX_SNMP_V2C, handle_) != 1) {
      Quit(handle_);
      handle_ = nullptr;
      return;
    }
    SetAddress(agent, handle_);
    const auto seconds = static_cast<int32_t>(waitSeconds);
    SetWaitTime(seconds, static_cast<int32_t>((waitSeconds - seconds) * 1e6), handle_);
  }
  ~Session() { Quit(handle_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  OndrixHandle handle() const { return handle_; }

  // Load, and QuickLoad again while no answer came.
  int32_t Exchange() const {
    int32_t result = Load(handle_);
    for (int resend = 0; resend < kResends && result == ONDRIX_NO_ANSWER; ++resend) {
      result = QuickLoad(handle_);
    }
    return result;
  }

 private:
  OndrixHandle handle_ = nullptr;
};

// Binding index of the last answer as a record. GetValueEx gives name, type and the
// record's value; the octet types are read whole with GetValue, which must agree with the
// record wherever the record holds the value. *problem says what does not add up.
bool ReadBinding(OndrixHandle session, int32_t index, ondrix::test::ObjectRecord* out,
                 std::string* problem) {
  OidMess record{};
  GetValueEx(index, &record, session);
  if (record.oid[0] == '\0') {
    *problem = "binding " + std::to_string(index + 1) + " holds no answer";
    return false;
  }
  if (!ondrix::test::ParseDotted(std::string(record.oid, strnlen(record.oid, sizeof(record.oid))),
                                 &out->name)) {
    *problem = "an unreadable name \"" + std::string(record.oid) + "\"";
    return false;
  }
  out->type = record.type;
  switch (record.type) {
    case ONDRIX_INTEGER:
      out->value = std::to_string(record.length);
      return true;
    case ONDRIX_COUNTER:
    case ONDRIX_GAUGE:
    case ONDRIX_TIME_TICKS:
      out->value = std::to_string(static_cast<uint32_t>(record.length));
      return true;
    case ONDRIX_COUNTER64:  // its unsigned decimal text
      out->value.assign(record.value, strnlen(record.value, sizeof(record.value)));
      return true;
    case ONDRIX_OBJECT_IDENTIFIER: {
      Oid value;
      const std::string text(record.value, strnlen(record.value, sizeof(record.value)));
      if (!ondrix::test::ParseDotted(text, &value)) {
        *problem = "an unreadable OID value \"" + text + "\"";
        return false;
      }
      out->value = ondrix::test::DottedText(value);
      return true;
    }
    case ONDRIX_OCTET_STRING:
    case ONDRIX_IP_ADDRESS:
    case ONDRIX_OPAQUE: {
      std::vector<uint8_t> bytes(kValueBuffer);
      int32_t size = kValueBuffer;
      if (GetValue(index, bytes.data(), &size, session) != 0) {
        *problem = "GetValue refused the value of " + out->NameText();
        return false;
      }
      bytes.resize(static_cast<size_t>(size));
      const bool recordHoldsIt = record.length == size &&
                                 std::memcmp(record.value, bytes.data(), bytes.size()) == 0;
      // A value longer than the record's field leaves the record empty, never cut.
      const bool recordEmptyForLongValue =
          size > static_cast<int32_t>(sizeof(record.value)) && record.length == 0;
      if (record.type != ONDRIX_IP_ADDRESS && !recordHoldsIt && !recordEmptyForLongValue) {
        *problem = "GetValueEx and GetValue differ for " + out->NameText() + ": length " +
                   std::to_string(record.length) + " against " + std::to_string(size);
        return false;
      }
      out->value = ondrix::test::CanonicalOctets(record.type, bytes);
      return true;
    }
    default:
      // NULL and the exception values carry nothing.
      out->value = "";
      return true;
  }
}

// Load's result for a decoded answer: 0, or ONDRIX_VALUE_TOO_LONG when an octet value is
// longer than a record's value field, which GetValue then reads whole.
bool Decoded(int32_t result) { return result == ONDRIX_OK || result == ONDRIX_VALUE_TOO_LONG; }

// Whether result fits the values read: ONDRIX_VALUE_TOO_LONG exactly when one is longer
// than the record's field. *problem says how it does not.
bool ResultFitsValues(int32_t result, const std::vector<ondrix::test::ObjectRecord>& records,
                      std::string* problem) {
  size_t longest = 0;
  for (const auto& record : records) {
    if (record.type == ONDRIX_OCTET_STRING || record.type == ONDRIX_OPAQUE) {
      longest = std::max(longest, record.value.size() / 2);
    }
  }
  const bool tooLong = longest > sizeof(OidMess{}.value);
  if (tooLong == (result == ONDRIX_VALUE_TOO_LONG)) return true;
  *problem = "Load gave " + std::to_string(result) +
             " for an answer whose longest octet value is " +
             std::to_string(longest) + " bytes";
  return false;
}

void Print(const ondrix::test::ObjectRecord& record) {
  std::printf("R %s\n", ondrix::test::RecordLine(record).c_str());
}

// "END failed result R, error-status S", and for a walk " after OID": the request's name.
void PrintFailure(int32_t result, OndrixHandle session, const char* after) {
  std::printf("END failed result %" PRId32 ", error-status %" PRId32 "%s%s\n", result,
              GetError_Sts(session), after == nullptr ? "" : " after ",
              after == nullptr ? "" : after);
}

int Walk(const char* agent, const char* community, double wait, bool snmpV2c,
         const char* rootText, const char* startText) {
  Oid root;
  Oid current;
  if (!ondrix::test::ParseDotted(rootText, &root) ||
      !ondrix::test::ParseDotted(startText, &current)) {
    return Usage();
  }
  Session session(agent, community, ONDRIX_GET_NEXT, wait, snmpV2c);
  if (session.handle() == nullptr) return 70;
  for (int step = 0; step < kMaxWalkSteps; ++step) {
    OidMessClear(session.handle());
    OidMess request{};
    const std::string currentText = ondrix::test::DottedText(current);
    std::snprintf(request.oid, sizeof(request.oid), "%s", currentText.c_str());
    request.type = ONDRIX_NULL;
    if (SetOidMess(&request, 1, session.handle()) != 1) {
      std::printf("END refused-request %s\n", request.oid);
      return 0;
    }
    const int32_t result = session.Exchange();
    if (result == ONDRIX_ERROR_STATUS_NO_SUCH_NAME &&
        GetError_Sts(session.handle()) == ONDRIX_ERROR_STATUS_NO_SUCH_NAME) {
      std::printf("END end-of-mib %s\n", request.oid);
      return 0;
    }
    if (!Decoded(result)) {
      PrintFailure(result, session.handle(), request.oid);
      return 0;
    }
    ondrix::test::ObjectRecord record;
    std::string problem;
    if (!ReadBinding(session.handle(), 0, &record, &problem) ||
        !ResultFitsValues(result, {record}, &problem)) {
      std::printf("END failed: %s after %s\n", problem.c_str(), request.oid);
      return 0;
    }
    if (!ondrix::test::InSubtree(root, record.name)) {
      std::printf("END left-subtree %s\n", record.NameText().c_str());
      return 0;
    }
    if (ondrix::test::IsExceptionType(record.type) || record.name <= current) {
      // An agent fault: the walk cannot go on from here. Shown as net-snmp shows it.
      Print(record);
      std::printf("END %s %s\n",
                  ondrix::test::IsExceptionType(record.type) ? "exception" : "not-increasing",
                  record.NameText().c_str());
      return 0;
    }
    Print(record);
    std::fflush(stdout);
    current = record.name;
  }
  std::printf("END step-limit %d\n", kMaxWalkSteps);
  return 0;
}

int GetOrSet(const char* agent, const char* community, double wait, bool snmpV2c,
             int32_t operation, const std::vector<OidMess>& records) {
  Session session(agent, community, operation, wait, snmpV2c);
  if (session.handle() == nullptr) return 70;
  if (SetOidMess(records.data(), static_cast<int32_t>(records.size()), session.handle()) != 1) {
    std::printf("END refused-request\n");
    return 0;
  }
  const int32_t result = session.Exchange();
  if (!Decoded(result)) {
    PrintFailure(result, session.handle(), nullptr);
    return 0;
  }
  const int32_t carried = GetError_Idx(session.handle());
  std::vector<ondrix::test::ObjectRecord> answers;
  for (int32_t i = 0; i < carried; ++i) {
    ondrix::test::ObjectRecord record;
    std::string problem;
    if (!ReadBinding(session.handle(), i, &record, &problem)) {
      std::printf("END failed: %s\n", problem.c_str());
      return 0;
    }
    answers.push_back(record);
  }
  // A Set's values are the host's own, at most 255 bytes, so only 0 reads as success.
  std::string problem;
  if (operation == ONDRIX_SET && result != ONDRIX_OK) {
    PrintFailure(result, session.handle(), nullptr);
    return 0;
  }
  if (!ResultFitsValues(result, answers, &problem)) {
    std::printf("END failed: %s\n", problem.c_str());
    return 0;
  }
  for (const auto& record : answers) Print(record);
  std::printf("END ok %" PRId32 "\n", carried);
  return 0;
}

// A record for a Set from its type and canonical value, as RecordLine writes them.
bool SetRecord(const std::string& oid, const std::string& typeText, const std::string& value,
               OidMess* out) {
  std::memset(out, 0, sizeof(*out));
  if (oid.size() >= sizeof(out->oid)) return false;
  std::memcpy(out->oid, oid.data(), oid.size());
  char* end = nullptr;
  errno = 0;
  out->type = static_cast<int32_t>(std::strtol(typeText.c_str(), &end, 10));
  if (*end != '\0' || errno != 0) return false;
  switch (out->type) {
    case ONDRIX_INTEGER:
    case ONDRIX_COUNTER:
    case ONDRIX_GAUGE:
    case ONDRIX_TIME_TICKS: {
      const long long number = std::strtoll(value.c_str(), &end, 10);
      if (*end != '\0') return false;
      out->length = static_cast<int32_t>(static_cast<uint32_t>(number));
      return true;
    }
    case ONDRIX_OBJECT_IDENTIFIER:
    case ONDRIX_IP_ADDRESS:
      if (value.size() >= sizeof(out->value)) return false;
      std::memcpy(out->value, value.data(), value.size());
      out->length = static_cast<int32_t>(value.size());
      return true;
    case ONDRIX_OCTET_STRING:
    case ONDRIX_OPAQUE: {
      std::vector<uint8_t> bytes;
      if (!ondrix::test::ParseHex(value, &bytes) || bytes.size() > sizeof(out->value)) {
        return false;
      }
      std::memcpy(out->value, bytes.data(), bytes.size());
      out->length = static_cast<int32_t>(bytes.size());
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool snmpV2c = argc > 1 && std::strcmp(argv[1], "-v2c") == 0;
  if (snmpV2c) {
    --argc;
    ++argv;
  }
  if (argc < 6) return Usage();
  const std::string command = argv[1];
  const char* agent = argv[2];
  const char* community = argv[3];
  char* end = nullptr;
  const double wait = std::strtod(argv[4], &end);
  if (*end != '\0' || wait <= 0) return Usage();
  if (WinsockStart() != 1) return 70;
  int status = 0;
  if (command == "walk" && (argc == 6 || argc == 7)) {
    status = Walk(agent, community, wait, snmpV2c, argv[5], argv[argc - 1]);
  } else if (command == "get") {
    std::vector<OidMess> records;
    for (int i = 5; i < argc; ++i) {
      OidMess record{};
      std::snprintf(record.oid, sizeof(record.oid), "%s", argv[i]);
      record.type = ONDRIX_NULL;
      records.push_back(record);
    }
    status = GetOrSet(agent, community, wait, snmpV2c, ONDRIX_GET, records);
  } else if (command == "set" && (argc - 5) % 3 == 0) {
    std::vector<OidMess> records;
    for (int i = 5; i + 2 < argc; i += 3) {
      OidMess record;
      if (!SetRecord(argv[i], argv[i + 1], argv[i + 2], &record)) {
        status = Usage();
        break;
      }
      records.push_back(record);
    }
    if (status == 0) status = GetOrSet(agent, community, wait, snmpV2c, ONDRIX_SET, records);
  } else {
    status = Usage();
  }
  WinsockClose();
  return status;
}
