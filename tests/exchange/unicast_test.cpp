// SPDX-License-Identifier: MIT
// Load and QuickLoad through the socket double: one table of scripted scenarios (datagrams
// arriving, failures injected, transport, address, operation) with the result, the
// session fields, the values read back, what went out and where, and the socket closed
// on every path. Answers are built with the tests' own message model, never the codec.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/ber_decoder.h"
#include "exchange/snmp_session.h"
#include "fake_socket_layer.h"
#include "ber_builder.h"
#include "hex.h"
#include "mib_table.h"
#include "snmp_message.h"

namespace ondrix {
namespace {

using test::Call;
using test::Concat;
using test::Element;
using test::FakeSocketLayer;
using test::Hex;
using test::Ipv4Peer;
using test::IpxPeer;
using test::kSysDescr;
using test::kSysName;
using test::kSysUpTime;
using test::ParseOid;
using test::ToHex;
using test::WireBinding;
using test::WireMessage;
using test::WireValue;
using Bytes = std::vector<uint8_t>;

constexpr int32_t kUdp = 2;
constexpr int32_t kIpx = 6;
constexpr int32_t kFirstRequestId = 41;  // so the first Load sends 42
constexpr int64_t kDefaultWait = 2'000'000;
const char kUdpAgent[] = "192.0.2.7";
const char kIpxAgent[] = "0000abcd:0060b0123456";

enum class Action { kLoad, kQuickLoad };

// One binding as the host loads it. For the octet types the length is the value's size.
struct Binding {
  std::string oid;
  int32_t type = kTypeNull;
  int32_t integer = 0;
  std::string octets{};
};

const std::vector<Binding> kTwoBindings = {{kSysDescr, kTypeOctetString},
                                           {kSysUpTime, kTypeTimeTicks}};

WireValue RequestValue(const Binding& binding) {
  if (IsOctetType(binding.type)) {
    return WireValue::Octets(binding.octets, static_cast<uint8_t>(binding.type));
  }
  if (IsIntegerType(binding.type)) {
    return WireValue::Integer(binding.integer, static_cast<uint8_t>(binding.type));
  }
  return WireValue::Null();
}

// The request a session with these bindings sends, as the tests' model encodes it.
Bytes ExpectedRequest(const std::vector<Binding>& bindings, int32_t operation, int32_t id) {
  WireMessage request;
  request.community = "public";
  request.pduTag = static_cast<uint8_t>(0xA0 | (operation & 0xFF));
  request.requestId = id;
  for (const Binding& binding : bindings) {
    request.bindings.push_back({ParseOid(binding.oid), RequestValue(binding)});
  }
  return test::Encode(request);
}

int32_t Next(int32_t id, int32_t delta = 1) {
  return static_cast<int32_t>(static_cast<uint32_t>(id) + static_cast<uint32_t>(delta));
}

// The default answer to kTwoBindings.
std::vector<WireBinding> GoodBindings() {
  return {{ParseOid(kSysDescr), WireValue::Octets("agent one")},
          {ParseOid(kSysUpTime), WireValue::Unsigned(1234, kTypeTimeTicks)}};
}

// A datagram for the exchange: an answer to the request-id sent plus idDelta, or raw
// bytes; from the agent unless a sender is given.
struct Arrival {
  std::vector<WireBinding> bindings{};
  int64_t errorStatus = 0;
  int64_t errorIndex = 0;
  int32_t idDelta = 0;
  std::string community = "public";
  Bytes raw{};
  size_t wireLen = 0;  // a datagram of this length on the wire, which the receive discards
  std::optional<PeerAddress> sender{};
  int64_t delayMicroseconds = 1000;  // after the send
  bool waiting = false;              // already queued when the call begins
};

Arrival Answer(std::vector<WireBinding> bindings = GoodBindings()) {
  Arrival arrival;
  arrival.bindings = std::move(bindings);
  return arrival;
}

// An answer to the request that anyone but the agent might send, with other values.
Arrival Stray() {
  return Answer({{ParseOid(kSysDescr), WireValue::Octets("stray")},
                 {ParseOid(kSysUpTime), WireValue::Unsigned(99, kTypeTimeTicks)}});
}

Arrival From(Arrival arrival, PeerAddress sender, int64_t delayMicroseconds = 500) {
  arrival.sender = sender;
  arrival.delayMicroseconds = delayMicroseconds;
  return arrival;
}

Arrival Raw(Bytes bytes) {
  Arrival arrival;
  arrival.raw = std::move(bytes);
  return arrival;
}

Arrival Oversize(size_t wireLen) {
  Arrival arrival;
  arrival.wireLen = wireLen;
  return arrival;
}

struct Injection {
  Call call;
  int times = 1;
  int skip = 0;
};

struct ExpectedValue {
  int32_t type = 0;
  int32_t length = 0;     // the integer for the integer types
  std::string octets{};   // compared for the octet types
};

struct Scenario {
  const char* name;
  Action action = Action::kLoad;
  bool requestHeld = true;  // QuickLoad: a Load answered in full runs first
  std::vector<int32_t> transports = {kUdp, kIpx};
  std::optional<std::string> address{};  // the agent's default address for the transport
  int32_t operation = 0;
  int32_t firstRequestId = kFirstRequestId;
  std::vector<Binding> bindings = kTwoBindings;
  std::vector<Arrival> arrivals{};
  std::vector<Injection> failures{};
  std::optional<WaitResult> writableFailure{};
  std::optional<WaitResult> readableFailure{};
  int32_t sendFailure = kSendFailed;
  // Whether the layer has a slot for the session to keep its socket in; without one each
  // call opens a blocking socket of its own and closes it.
  bool keep = true;
  // The socket fails in the call, which closes it even when kept.
  bool socketFails = false;

  int32_t result = ONDRIX_OK;
  int32_t errorStatus = 0;
  int32_t errorIndex = 0;
  std::optional<std::vector<ExpectedValue>> values{};
  int sends = 1;
  // Opened when the session holds no socket yet (a QuickLoad after a Load that kept one
  // opens none).
  int opens = 1;
  std::optional<PeerAddress> destination{};  // the default agent's address
  int64_t elapsedMicroseconds = -1;        // fake time the call took, when not -1
};

PeerAddress DefaultAgent(int32_t transport) {
  return transport == kIpx ? IpxPeer(kIpxAgent, kIpxSnmpSocket) : Ipv4Peer(kUdpAgent, kSnmpPort);
}

OidMess Record(const Binding& binding) {
  OidMess record{};
  std::snprintf(record.oid, sizeof(record.oid), "%s", binding.oid.c_str());
  record.type = binding.type;
  if (IsOctetType(binding.type)) {
    std::memcpy(record.value, binding.octets.data(), binding.octets.size());
    record.length = static_cast<int32_t>(binding.octets.size());
  } else {
    record.length = binding.integer;
  }
  return record;
}

// An answer with request-id 42 whose error-status is the four bytes given, even where the
// tests' model would write fewer (FF FF FF FF is -1, one byte there).
Bytes AnswerWithErrorStatusBytes(const std::string& statusHex) {
  const Bytes list = Element(0x30, {});
  const Bytes pdu = Element(0xA2, Concat({Hex("02 01 2A"), Element(0x02, Hex(statusHex)),
                                          Hex("02 01 00"), list}));
  return Element(0x30, Concat({Hex("02 01 00 04 06 70 75 62 6C 69 63"), pdu}));
}

class ScenarioRun {
 public:
  ScenarioRun(const Scenario& scenario, int32_t transport)
      : scenario_(scenario),
        transport_(transport),
        sockets_(scenario.keep ? kMaxKeptSockets : 0),
        session_("public", scenario.operation, transport, scenario.firstRequestId, sockets_) {
    for (const Binding& binding : scenario.bindings) {
      const OidMess record = Record(binding);
      EXPECT_EQ(session_.SetOidMess(&record, 1), 1) << binding.oid;
    }
    session_.SetAddress(DefaultAddress());
  }

  const char* DefaultAddress() const { return transport_ == kIpx ? kIpxAgent : kUdpAgent; }

  // A Load answered in full, so that QuickLoad has a request to send and fields to keep.
  void Prime() {
    session_.SetOperation(0);
    sockets_.onSend = [](const test::SentDatagram& sent, FakeSocketLayer& layer) {
      auto request = test::Parse(sent.bytes);
      ASSERT_TRUE(request.has_value());
      std::vector<WireBinding> bindings = GoodBindings();
      bindings.resize(std::min(bindings.size(), request->bindings.size()));
      for (size_t i = bindings.size(); i < request->bindings.size(); ++i) {
        bindings.push_back({request->bindings[i].name, request->bindings[i].value});
      }
      layer.Arrive(sent.destination.family, test::ResponseTo(*request, bindings),
                   sent.destination, 1000);
    };
    ASSERT_EQ(session_.Load(), ONDRIX_OK);
    sockets_.onSend = nullptr;
    sockets_.sent.clear();
    sockets_.opened.clear();
    sockets_.bound.clear();
    sockets_.readableWaits.clear();
    sockets_.writableWaits.clear();
  }

  void Execute() {
    const bool quick = scenario_.action == Action::kQuickLoad;
    if (quick && scenario_.requestHeld) Prime();
    const int32_t requestIdBefore = session_.requestId;
    const uint16_t requestLengthBefore = session_.requestLength;
    const Bytes requestBefore(session_.requestBuffer.Data(),
                              session_.requestBuffer.Data() + requestLengthBefore);
    const int32_t errorIndexBefore = session_.errorIndex;

    session_.SetOperation(scenario_.operation);
    if (scenario_.address) session_.SetAddress(scenario_.address->c_str());
    for (const Injection& failure : scenario_.failures) {
      sockets_.Fail(failure.call, failure.times, failure.skip);
    }
    if (scenario_.writableFailure) sockets_.writableFailure = *scenario_.writableFailure;
    if (scenario_.readableFailure) sockets_.readableFailure = *scenario_.readableFailure;
    sockets_.sendFailure = scenario_.sendFailure;
    const bool held = sockets_.OpenCount() == 1;

    // The request-id the call sends: Load's next one, or the one QuickLoad sends again.
    const int32_t sentId = quick ? requestIdBefore : Next(requestIdBefore);
    for (const Arrival& arrival : scenario_.arrivals) {
      if (arrival.waiting) Queue(arrival, sentId, 0);
    }
    sockets_.onSend = [this, sentId](const test::SentDatagram&, FakeSocketLayer&) {
      for (const Arrival& arrival : scenario_.arrivals) {
        if (!arrival.waiting) Queue(arrival, sentId, arrival.delayMicroseconds);
      }
    };

    const int64_t start = sockets_.now;
    const int32_t result = quick ? session_.QuickLoad() : session_.Load();
    const int64_t elapsed = sockets_.now - start;

    EXPECT_EQ(result, scenario_.result);
    // The session keeps the socket it held or opened, unless it failed; a socket of the
    // call's own is closed.
    const bool keeps =
        scenario_.keep && !scenario_.socketFails && (held || !sockets_.opened.empty());
    EXPECT_EQ(sockets_.OpenCount(), keeps ? 1u : 0u) << "sockets left open";
    EXPECT_EQ(static_cast<int>(sockets_.opened.size()), held ? 0 : scenario_.opens);
    const AddressFamily agentFamily =
        scenario_.destination.value_or(DefaultAgent(transport_)).family;
    for (AddressFamily family : sockets_.opened) EXPECT_EQ(family, agentFamily);
    CheckBind();
    if (scenario_.elapsedMicroseconds >= 0) {
      EXPECT_EQ(elapsed, scenario_.elapsedMicroseconds);
    }

    // What went out, and where.
    const Bytes expectedRequest =
        quick ? requestBefore : ExpectedRequest(scenario_.bindings, scenario_.operation, sentId);
    ASSERT_EQ(static_cast<int>(sockets_.sent.size()), scenario_.sends);
    const PeerAddress destination = scenario_.destination.value_or(DefaultAgent(transport_));
    for (const test::SentDatagram& sent : sockets_.sent) {
      EXPECT_EQ(ToHex(sent.bytes), ToHex(expectedRequest));
      ExpectSamePeer(sent.destination, destination);
    }

    // What the call leaves in the session.
    if (quick) {
      EXPECT_EQ(session_.requestId, requestIdBefore);
      EXPECT_EQ(session_.requestLength, requestLengthBefore);
      if (result == kExchangeNoAnswer || result == kExchangeUnreadableIpxAddress) {
        EXPECT_EQ(session_.errorIndex, errorIndexBefore) << "QuickLoad resets nothing";
      }
    } else {
      EXPECT_EQ(session_.requestId, sentId);
      EXPECT_EQ(session_.bindingCount, static_cast<int32_t>(scenario_.bindings.size()));
      if (result == kExchangeNotEncoded) {
        EXPECT_EQ(session_.requestLength, requestLengthBefore);
      } else {
        EXPECT_EQ(ToHex(session_.requestBuffer.Data(), session_.requestLength),
                  ToHex(expectedRequest));
      }
      if (result == kExchangeNotEncoded || result == kExchangeNoAnswer ||
          result == kExchangeUnreadableIpxAddress) {
        EXPECT_EQ(session_.version, 0);
      }
    }
    EXPECT_EQ(session_.errorStatus, scenario_.errorStatus);
    EXPECT_EQ(session_.errorIndex, scenario_.errorIndex);
    if (scenario_.values) CheckValues(*scenario_.values);
  }

 private:
  void Queue(const Arrival& arrival, int32_t sentId, int64_t delay) {
    const PeerAddress sender = arrival.sender.value_or(
        scenario_.destination.value_or(DefaultAgent(transport_)));
    // A sender of the other IP family arrives where the agent's socket never looks.
    const AddressFamily family = transport_ == kIpx ? AddressFamily::kIpx
                                 : sender.family == AddressFamily::kIpv6 ? AddressFamily::kIpv6
                                                                         : AddressFamily::kIpv4;
    if (arrival.wireLen > 0) {
      sockets_.ArriveOversize(family, arrival.wireLen, sender, delay);
      return;
    }
    if (!arrival.raw.empty()) {
      sockets_.Arrive(family, arrival.raw, sender, delay);
      return;
    }
    WireMessage answer;
    answer.community = arrival.community;
    answer.pduTag = 0xA2;
    answer.requestId = Next(sentId, arrival.idDelta);
    answer.errorStatus = arrival.errorStatus;
    answer.errorIndex = arrival.errorIndex;
    answer.bindings = arrival.bindings;
    sockets_.Arrive(family, test::Encode(answer), sender, delay);
  }

  void CheckBind() {
    if (transport_ != kIpx) {
      EXPECT_TRUE(sockets_.bound.empty()) << "an IPv4 socket is not bound";
      return;
    }
    bool bindFails = false;
    for (const Injection& failure : scenario_.failures) bindFails |= failure.call == Call::kBind;
    if (!bindFails) {
      ASSERT_EQ(sockets_.bound.size(), sockets_.opened.size());
    }
    const uint8_t zero[6] = {};
    for (const PeerAddress& local : sockets_.bound) {
      EXPECT_EQ(local.family, AddressFamily::kIpx);
      EXPECT_EQ(std::memcmp(local.ipxNetwork, zero, 4), 0);
      EXPECT_EQ(std::memcmp(local.ipxNode, zero, 6), 0);
      EXPECT_EQ(local.ipxSocket, 0);
    }
  }

  void ExpectSamePeer(const PeerAddress& actual, const PeerAddress& expected) {
    EXPECT_EQ(actual.family, expected.family);
    if (expected.family == AddressFamily::kIpv4) {
      EXPECT_EQ(ToHex(actual.ipv4, 4), ToHex(expected.ipv4, 4));
      EXPECT_EQ(actual.port, expected.port);
    } else if (expected.family == AddressFamily::kIpv6) {
      EXPECT_EQ(ToHex(actual.ipv6, 16), ToHex(expected.ipv6, 16));
      EXPECT_EQ(actual.port, expected.port);
      EXPECT_EQ(actual.ipv6Zone, expected.ipv6Zone);
    } else {
      EXPECT_EQ(ToHex(actual.ipxNetwork, 4), ToHex(expected.ipxNetwork, 4));
      EXPECT_EQ(ToHex(actual.ipxNode, 6), ToHex(expected.ipxNode, 6));
      EXPECT_EQ(actual.ipxSocket, expected.ipxSocket);
    }
  }

  void CheckValues(const std::vector<ExpectedValue>& values) {
    for (size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE("binding " + std::to_string(i));
      OidMess record{};
      ASSERT_EQ(session_.GetValueEx(static_cast<int32_t>(i), &record), 0);
      EXPECT_EQ(record.type, values[i].type);
      EXPECT_EQ(record.length, values[i].length);
      if (IsOctetType(values[i].type)) {
        EXPECT_EQ(std::string(record.value, static_cast<size_t>(record.length)), values[i].octets);
      }
    }
  }

  const Scenario& scenario_;
  int32_t transport_;
  FakeSocketLayer sockets_;
  SnmpSession session_;
};

const std::vector<ExpectedValue> kGoodValues = {{kTypeOctetString, 9, "agent one"},
                                                {kTypeTimeTicks, 1234, ""}};

// Three bindings answered with noSuchName at the second one: the agent's bindings as sent.
std::vector<Binding> ThreeBindings() {
  return {{kSysDescr, kTypeNull}, {"1.3.6.1.2.1.1.99.0", kTypeNull}, {kSysName, kTypeNull}};
}
std::vector<WireBinding> ThreeNullBindings() {
  return {{ParseOid(kSysDescr), WireValue::Null()},
          {ParseOid("1.3.6.1.2.1.1.99.0"), WireValue::Null()},
          {ParseOid(kSysName), WireValue::Null()}};
}

// One octet binding answered with value (tag 4 unless given).
std::vector<Binding> OneOctetBinding() { return {{kSysDescr, kTypeOctetString}}; }
std::vector<WireBinding> OneValue(WireValue value) { return {{ParseOid(kSysDescr), value}}; }

const std::string k255(255, 'a');
const std::string k256(256, 'b');

// Two octet bindings under Set: the first failing binding decides.
std::vector<Binding> TwoOctetBindings() {
  return {{kSysDescr, kTypeOctetString, 0, "x"}, {kSysName, kTypeOctetString, 0, "y"}};
}

// A request longer than the session's inline buffer, well inside a datagram.
std::vector<Binding> LongRequest() {
  return std::vector<Binding>(7, Binding{kSysDescr, kTypeOctetString, 0, std::string(250, 'x')});
}

// A request longer than the largest datagram: 260 bindings of some 267 bytes.
std::vector<Binding> RequestPastADatagram() {
  return std::vector<Binding>(260, Binding{kSysDescr, kTypeOctetString, 0, std::string(250, 'x')});
}

std::vector<Binding> NullBindings(size_t count) {
  return std::vector<Binding>(count, Binding{kSysDescr, kTypeNull});
}

std::string LongText(size_t k) { return std::string(250, static_cast<char>('a' + k)); }

std::vector<WireBinding> LongValues(size_t count) {
  std::vector<WireBinding> bindings;
  for (size_t k = 0; k < count; ++k) {
    bindings.push_back({ParseOid(kSysDescr), WireValue::Octets(LongText(k))});
  }
  return bindings;
}

std::vector<ExpectedValue> LongValuesRead(size_t count) {
  std::vector<ExpectedValue> values;
  for (size_t k = 0; k < count; ++k) values.push_back({kTypeOctetString, 250, LongText(k)});
  return values;
}

PeerAddress Ipx(const char* text, uint16_t socket = kIpxSnmpSocket) { return IpxPeer(text, socket); }

std::vector<Scenario> Scenarios() {
  return {
      // Every result of Load, on both transports.
      {.name = "answer decoded, bindings pass",
       .arrivals = {Answer()},
       .errorIndex = 2,
       .values = kGoodValues,
       .elapsedMicroseconds = 1000},
      {.name = "empty binding list sends an empty list and takes an empty answer",
       .bindings = {},
       .arrivals = {Answer({})},
       .values = std::vector<ExpectedValue>{}},
      {.name = "error-status 2 with three bindings: 2, and the number of bindings carried",
       .bindings = ThreeBindings(),
       .arrivals = {[] {
         Arrival a = Answer(ThreeNullBindings());
         a.errorStatus = 2;
         a.errorIndex = 2;
         return a;
       }()},
       .result = ONDRIX_ERROR_STATUS_NO_SUCH_NAME,
       .errorStatus = ONDRIX_ERROR_STATUS_NO_SUCH_NAME,
       .errorIndex = 3},
      {.name = "genErr: 5 with error-status 5",
       .arrivals = {[] {
         Arrival a = Answer();
         a.errorStatus = 5;
         a.errorIndex = 1;
         return a;
       }()},
       .result = ONDRIX_ERROR_STATUS_GEN_ERR,
       .errorStatus = ONDRIX_ERROR_STATUS_GEN_ERR,
       .errorIndex = 2},
      // It would come back as a negative number, one of Load's own failures among them.
      {.name = "error-status with its top bit set is refused",
       .transports = {kUdp},
       .arrivals = {Raw(AnswerWithErrorStatusBytes("80 00 00 00"))},
       .result = ONDRIX_NOT_DECODED},
      {.name = "error-status -1 is refused, not taken for no answer",
       .transports = {kUdp},
       .arrivals = {Raw(AnswerWithErrorStatusBytes("FF FF FF FF"))},
       .result = ONDRIX_NOT_DECODED},
      {.name = "error-status 2147483647 is the agent's",
       .transports = {kUdp},
       .arrivals = {Raw(AnswerWithErrorStatusBytes("7F FF FF FF"))},
       .result = INT32_MAX,
       .errorStatus = INT32_MAX},
      {.name = "no answer within the wait",
       .result = ONDRIX_NO_ANSWER,
       .elapsedMicroseconds = kDefaultWait},
      {.name = "socket does not open",
       .failures = {{Call::kOpen}},
       .result = ONDRIX_NO_ANSWER,
       .sends = 0,
       .opens = 0,
       .elapsedMicroseconds = 0},
      {.name = "IPX socket does not bind",
       .transports = {kIpx},
       .failures = {{Call::kBind}},
       .socketFails = true,
       .result = ONDRIX_NO_ANSWER,
       .sends = 0},
      {.name = "receive fails though the answer waits",
       .arrivals = {Answer()},
       .failures = {{Call::kReceiveFrom}},
       .socketFails = true,
       .result = ONDRIX_NO_ANSWER},
      {.name = "readable select fails",
       .arrivals = {Answer()},
       .failures = {{Call::kWaitReadable}},
       .socketFails = true,
       .result = ONDRIX_NO_ANSWER},
      // A socket of the call's own waits to be writable before the send.
      {.name = "writable select fails: the request still goes out",
       .arrivals = {Answer()},
       .failures = {{Call::kWaitWritable}},
       .writableFailure = WaitResult::kFailed,
       .keep = false,
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "writable wait runs out: nothing is sent, then the answer wait runs out",
       .arrivals = {Answer()},
       .failures = {{Call::kWaitWritable}},
       .keep = false,
       .result = ONDRIX_NO_ANSWER,
       .sends = 0,
       .elapsedMicroseconds = 2 * kDefaultWait},
      {.name = "send fails: -1 after the wait, and the kept socket is closed",
       .arrivals = {Answer()},
       .failures = {{Call::kSendTo}},
       .socketFails = true,
       .result = ONDRIX_NO_ANSWER,
       .sends = 0,
       .elapsedMicroseconds = kDefaultWait},
      // A kept socket, non-blocking, sends at once and waits only when it has no room.
      {.name = "a kept socket without room waits until it can take the request",
       .arrivals = {Answer()},
       .failures = {{Call::kSendTo}},
       .sendFailure = kSendWouldBlock,
       .errorIndex = 2,
       .values = kGoodValues,
       .elapsedMicroseconds = 1000},
      {.name = "a kept socket without room for the whole wait sends nothing, and stays",
       .arrivals = {Answer()},
       .failures = {{Call::kSendTo}, {Call::kWaitWritable}},
       .sendFailure = kSendWouldBlock,
       .result = ONDRIX_NO_ANSWER,
       .sends = 0,
       .elapsedMicroseconds = 2 * kDefaultWait},
      {.name = "a kept socket still without room after the wait sends nothing",
       .arrivals = {Answer()},
       .failures = {{Call::kSendTo, 2}},
       .sendFailure = kSendWouldBlock,
       .result = ONDRIX_NO_ANSWER,
       .sends = 0,
       .elapsedMicroseconds = kDefaultWait},
      // Past the largest datagram there can be: no agent sends one, and the wait goes on.
      {.name = "a datagram past 65507 bytes is passed over, then the answer",
       .arrivals = {Oversize(kMaxDatagramSize + 1), Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "a 1501-byte datagram from the agent is taken whole",
       .arrivals = {Raw(Bytes(1501, 0x30))},
       .result = ONDRIX_NOT_DECODED},
      {.name = "a 65507-byte datagram from the agent is taken whole",
       .arrivals = {Raw(Bytes(kMaxDatagramSize, 0x30))},
       .result = ONDRIX_NOT_DECODED},
      {.name = "strays of 1501 and 65507 bytes from elsewhere, then the answer",
       .transports = {kUdp},
       .arrivals = {From(Raw(Bytes(1501, 0x30)), Ipv4Peer("192.0.2.8", 161)),
                    From(Raw(Bytes(kMaxDatagramSize, 0x30)), Ipv4Peer("192.0.2.9", 161), 600),
                    Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "an answer of twelve 250-byte values, past 3000 bytes, decoded whole",
       .bindings = NullBindings(12),
       .arrivals = {Answer(LongValues(12))},
       .errorIndex = 12,
       .values = LongValuesRead(12)},
      {.name = "a request past 1536 bytes goes out whole",
       .bindings = LongRequest(),
       .arrivals = {Answer({})}},
      {.name = "a request longer than a datagram is not encoded: no socket",
       .bindings = RequestPastADatagram(),
       .result = ONDRIX_NOT_ENCODED,
       .sends = 0,
       .opens = 0},
      // 0xA0 | 31 would announce a PDU tag in the high-tag form, never finished.
      {.name = "operation 31 is not encoded: no socket",
       .operation = 31,
       .result = ONDRIX_NOT_ENCODED,
       .sends = 0,
       .opens = 0},
      {.name = "operation 63 is not encoded", .operation = 63, .result = ONDRIX_NOT_ENCODED,
       .sends = 0, .opens = 0},
      {.name = "operation -1 is not encoded", .operation = -1, .result = ONDRIX_NOT_ENCODED,
       .sends = 0, .opens = 0},
      {.name = "operation 30 is sent as 0xBE", .operation = 30, .arrivals = {Answer()},
       .errorIndex = 2, .values = kGoodValues},
      {.name = "undecodable answer keeps what the decoder wrote before refusing",
       .arrivals = {[] {
         Arrival a = Answer({{ParseOid(kSysDescr), WireValue{0x1F, {}}}});
         a.errorStatus = 3;
         a.errorIndex = 1;
         return a;
       }()},
       .result = ONDRIX_NOT_DECODED,
       .errorStatus = 3,
       .errorIndex = 1},
      {.name = "a datagram from the agent without a readable request-id ends the wait",
       .arrivals = {Raw(Hex("01 02 03")), Answer()},
       .result = ONDRIX_NOT_DECODED},
      {.name = "answer with another community is taken",
       .arrivals = {[] {
         Arrival a = Answer();
         a.community = "other";
         return a;
       }()},
       .errorIndex = 2,
       .values = kGoodValues},

      // Octet capacity and type tests.
      {.name = "255-byte value fits a type-4 binding",
       .bindings = OneOctetBinding(),
       .arrivals = {Answer(OneValue(WireValue::Octets(k255)))},
       .errorIndex = 1,
       .values = std::vector<ExpectedValue>{{kTypeOctetString, 255, k255}}},
      {.name = "256-byte value: -10, and the value reads back",
       .bindings = OneOctetBinding(),
       .arrivals = {Answer(OneValue(WireValue::Octets(k256)))},
       .result = ONDRIX_VALUE_TOO_LONG,
       .errorIndex = 1,
       .values = std::vector<ExpectedValue>{{kTypeOctetString, 256, k256}}},
      // Longer than a record's value field: whatever the binding, the answer is decoded,
      // the record shows name and type with an empty value, and Load says so.
      {.name = "257-byte value for a NULL binding: -10, an empty value, the rest read",
       .bindings = {{kSysDescr, kTypeNull}, {kSysUpTime, kTypeNull}},
       .arrivals = {Answer({{ParseOid(kSysDescr), WireValue::Octets(std::string(257, 'c'))},
                            {ParseOid(kSysUpTime), WireValue::Unsigned(5, kTypeTimeTicks)}})},
       .result = ONDRIX_VALUE_TOO_LONG,
       .errorIndex = 2,
       .values = std::vector<ExpectedValue>{{kTypeOctetString, 0, ""}, {kTypeTimeTicks, 5, ""}}},
      {.name = "a 60000-byte Opaque for a NULL binding: -10",
       .bindings = {{kSysDescr, kTypeNull}},
       .arrivals = {Answer(OneValue(WireValue::Octets(std::string(60000, 'o'), kTypeOpaque)))},
       .result = ONDRIX_VALUE_TOO_LONG,
       .errorIndex = 1,
       .values = std::vector<ExpectedValue>{{kTypeOpaque, 0, ""}}},
      {.name = "an object identifier value of 333 characters: -10, an empty value, the rest read",
       .bindings = {{kSysDescr, kTypeNull}, {kSysUpTime, kTypeNull}},
       .arrivals = {Answer({{ParseOid(kSysDescr), WireValue::ObjectId([] {
                               std::vector<uint32_t> oid(32, 4294967295u);
                               oid[0] = 1;
                               oid[1] = 3;
                               return oid;
                             }())},
                            {ParseOid(kSysUpTime), WireValue::Unsigned(5, kTypeTimeTicks)}})},
       .result = ONDRIX_VALUE_TOO_LONG,
       .errorIndex = 2,
       .values = std::vector<ExpectedValue>{{kTypeObjectIdentifier, 0, ""},
                                            {kTypeTimeTicks, 5, ""}}},
      {.name = "256-byte value for a NULL binding fits its record",
       .bindings = {{kSysDescr, kTypeNull}},
       .arrivals = {Answer(OneValue(WireValue::Octets(k256)))},
       .errorIndex = 1,
       .values = std::vector<ExpectedValue>{{kTypeOctetString, 256, k256}}},
      {.name = "Set answered with another type: -11, value readable",
       .operation = 3,
       .bindings = OneOctetBinding(),
       .arrivals = {Answer(OneValue(WireValue::Integer(7)))},
       .result = ONDRIX_TYPE_MISMATCH,
       .errorIndex = 1,
       .values = std::vector<ExpectedValue>{{kTypeInteger, 7, ""}}},

      // Datagrams that are not the answer.
      {.name = "IPv4 strays (other host, other port) dropped, then the answer",
       .transports = {kUdp},
       .arrivals = {From(Stray(), Ipv4Peer("192.0.2.8", 161)),
                    From(Stray(), Ipv4Peer(kUdpAgent, 162), 600), Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "IPX strays (other node, socket, network) dropped, then the answer",
       .transports = {kIpx},
       .arrivals = {From(Stray(), Ipx("0000abcd:0060b0123457")),
                    From(Stray(), Ipx(kIpxAgent, 0x4000), 600),
                    From(Stray(), Ipx("0000abce:0060b0123456"), 700), Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "only an IPv4 stray: -1 after the wait",
       .transports = {kUdp},
       .arrivals = {From(Stray(), Ipv4Peer("192.0.2.8", 161))},
       .result = ONDRIX_NO_ANSWER,
       .elapsedMicroseconds = kDefaultWait},
      {.name = "only an IPX stray: -1 after the wait",
       .transports = {kIpx},
       .arrivals = {From(Stray(), Ipx("0000abcd:0060b0123457"))},
       .result = ONDRIX_NO_ANSWER,
       .elapsedMicroseconds = kDefaultWait},
      {.name = "IPX destination on network 0: a sender naming its network is taken",
       .transports = {kIpx},
       .address = "00000000:0060b0123456",
       .arrivals = {From(Answer(), Ipx(kIpxAgent))},
       .errorIndex = 2,
       .values = kGoodValues,
       .destination = Ipx("00000000:0060b0123456")},
      {.name = "answer to another request-id dropped, then the match",
       .arrivals = {[] {
                      Arrival a = Answer({{ParseOid(kSysDescr), WireValue::Octets("stale")},
                                          {ParseOid(kSysUpTime),
                                           WireValue::Unsigned(1, kTypeTimeTicks)}});
                      a.idDelta = -1;
                      return a;
                    }(),
                    [] {
                      Arrival a = Answer();
                      a.delayMicroseconds = 2000;
                      return a;
                    }()},
       .errorIndex = 2,
       .values = kGoodValues,
       .elapsedMicroseconds = 2000},
      {.name = "only answers to other request-ids: -1",
       .arrivals = {[] {
                      Arrival a = Answer();
                      a.idDelta = 1;
                      return a;
                    }(),
                    [] {
                      Arrival a = Answer();
                      a.idDelta = -1;
                      a.waiting = true;
                      return a;
                    }()},
       .result = ONDRIX_NO_ANSWER,
       .elapsedMicroseconds = kDefaultWait},
      {.name = "a late answer already waiting is dropped, then the answer",
       .arrivals = {[] {
                      Arrival a = Answer({{ParseOid(kSysDescr), WireValue::Octets("late")}});
                      a.idDelta = -1;
                      a.waiting = true;
                      return a;
                    }(),
                    Answer()},
       .errorIndex = 2,
       .values = kGoodValues},

      // Request-ids across the sign and the wrap.
      {.name = "request-id 0 after Init with -1",
       .firstRequestId = -1,
       .arrivals = {Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "request-id -1 matched",
       .firstRequestId = -2,
       .arrivals = {Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "request-id -1 does not match 255",
       .firstRequestId = -2,
       .arrivals = {[] {
         Arrival a = Answer();
         a.idDelta = 256;
         return a;
       }()},
       .result = ONDRIX_NO_ANSWER},
      {.name = "request-id -200 matched",
       .firstRequestId = -201,
       .arrivals = {Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "request-id wraps from INT32_MAX to INT32_MIN and matches",
       .firstRequestId = INT32_MAX,
       .arrivals = {Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "request-id INT32_MIN does not match INT32_MAX",
       .firstRequestId = INT32_MAX,
       .arrivals = {[] {
         Arrival a = Answer();
         a.idDelta = -1;
         return a;
       }()},
       .result = ONDRIX_NO_ANSWER},
      {.name = "QuickLoad matches the negative request-id it sends again",
       .action = Action::kQuickLoad,
       .firstRequestId = -201,
       .arrivals = {Answer()},
       .errorIndex = 2,
       .values = kGoodValues},

      // Destinations: UDP port 161 at the address text, whatever the transport value.
      {.name = "no SetAddress: INADDR_NONE, -1 after the wait",
       .transports = {kUdp},
       .address = "",
       .result = ONDRIX_NO_ANSWER,
       .destination = Ipv4Peer("255.255.255.255", kSnmpPort),
       .elapsedMicroseconds = kDefaultWait},
      {.name = "an address with a port reaches that port; an answer from 161 is a stray",
       .transports = {kUdp},
       .address = "192.0.2.7:1161",
       .arrivals = {From(Stray(), Ipv4Peer(kUdpAgent, kSnmpPort)), Answer()},
       .errorIndex = 2,
       .values = kGoodValues,
       .destination = Ipv4Peer(kUdpAgent, 1161)},
      {.name = "port 65535", .transports = {kUdp}, .address = "192.0.2.7:65535",
       .arrivals = {Answer()}, .errorIndex = 2, .destination = Ipv4Peer(kUdpAgent, 65535)},
      {.name = "port 1 with leading zeros", .transports = {kUdp}, .address = "192.0.2.7:00001",
       .arrivals = {Answer()}, .errorIndex = 2, .destination = Ipv4Peer(kUdpAgent, 1)},
      {.name = "port 161 named", .transports = {kUdp}, .address = "10.1.2.3:161",
       .arrivals = {Answer()}, .errorIndex = 2, .destination = Ipv4Peer("10.1.2.3", kSnmpPort)},
      {.name = "transport 0 is UDP", .transports = {0}, .arrivals = {Answer()},
       .errorIndex = 2, .destination = Ipv4Peer(kUdpAgent, kSnmpPort)},
      {.name = "transport 17 is UDP", .transports = {17}, .arrivals = {Answer()},
       .errorIndex = 2, .destination = Ipv4Peer(kUdpAgent, kSnmpPort)},

      // IPX address texts.
      {.name = "IPX uppercase digits", .transports = {kIpx}, .address = "0000ABCD:0060B0123456",
       .arrivals = {Answer()}, .errorIndex = 2,
       .destination = Ipx("0000abcd:0060b0123456")},
      {.name = "IPX text read to 20 digits, the rest ignored", .transports = {kIpx},
       .address = "0000abcd:0060b0123456:1234", .arrivals = {Answer()}, .errorIndex = 2,
       .destination = Ipx("0000abcd:0060b0123456")},
      {.name = "IPX first colon removed wherever it stands", .transports = {kIpx},
       .address = "0000:abcd0060b0123456", .arrivals = {Answer()}, .errorIndex = 2,
       .destination = Ipx("0000abcd:0060b0123456")},
      {.name = "IPX pair 5g reads as 05", .transports = {kIpx},
       .address = "0000abcd:0060b012345g", .arrivals = {Answer()}, .errorIndex = 2,
       .destination = Ipx("0000abcd:0060b0123405")},
      {.name = "IPX last pair of one digit reads as its value", .transports = {kIpx},
       .address = "0000abcd:0060b012345", .arrivals = {Answer()}, .errorIndex = 2,
       .destination = Ipx("0000abcd:0060b0123405")},
      {.name = "IPX pair g6: 5, socket closed", .transports = {kIpx},
       .address = "0000abcd:0060b01234g6", .result = ONDRIX_UNREADABLE_IPX_ADDRESS, .sends = 0},
      {.name = "IPX too short: 5", .transports = {kIpx}, .address = "0000abcd:0060b01234",
       .result = ONDRIX_UNREADABLE_IPX_ADDRESS, .sends = 0},
      {.name = "IPX without a colon: 5", .transports = {kIpx}, .address = "0000abcd0060b0123456",
       .result = ONDRIX_UNREADABLE_IPX_ADDRESS, .sends = 0},
      {.name = "IPX empty text: 5", .transports = {kIpx}, .address = "", .result = ONDRIX_UNREADABLE_IPX_ADDRESS, .sends = 0},

      // QuickLoad: its results, after a Load answered with error-status 0 and two bindings.
      {.name = "QuickLoad answer decoded",
       .action = Action::kQuickLoad,
       .arrivals = {Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "QuickLoad with no request held: -2, no socket",
       .action = Action::kQuickLoad,
       .requestHeld = false,
       .result = ONDRIX_NOT_ENCODED,
       .sends = 0,
       .opens = 0},
      {.name = "QuickLoad does not return the error-status",
       .action = Action::kQuickLoad,
       .arrivals = {[] {
         Arrival a = Answer();
         a.errorStatus = 2;
         a.errorIndex = 1;
         return a;
       }()},
       .errorStatus = 2,
       .errorIndex = 2},
      {.name = "QuickLoad no answer: -1, fields kept",
       .action = Action::kQuickLoad,
       .result = ONDRIX_NO_ANSWER,
       .errorIndex = 2,
       .elapsedMicroseconds = kDefaultWait},
      {.name = "QuickLoad socket does not open",
       .action = Action::kQuickLoad,
       .failures = {{Call::kOpen}},
       .keep = false,
       .result = ONDRIX_NO_ANSWER,
       .errorIndex = 2,
       .sends = 0,
       .opens = 0},
      {.name = "QuickLoad IPX bind fails",
       .action = Action::kQuickLoad,
       .transports = {kIpx},
       .failures = {{Call::kBind}},
       .keep = false,
       .result = ONDRIX_NO_ANSWER,
       .errorIndex = 2,
       .sends = 0},
      {.name = "QuickLoad undecodable answer",
       .action = Action::kQuickLoad,
       .arrivals = {Raw(Hex("30 03 02 01"))},
       .result = ONDRIX_NOT_DECODED,
       .errorIndex = 2},
      {.name = "QuickLoad 256-byte value",
       .action = Action::kQuickLoad,
       .arrivals = {Answer({{ParseOid(kSysDescr), WireValue::Octets(k256)},
                            {ParseOid(kSysUpTime), WireValue::Unsigned(1, kTypeTimeTicks)}})},
       .result = ONDRIX_VALUE_TOO_LONG,
       .errorIndex = 2,
       .values = std::vector<ExpectedValue>{{kTypeOctetString, 256, k256},
                                            {kTypeTimeTicks, 1, ""}}},
      {.name = "QuickLoad takes a 3000-byte datagram whole",
       .action = Action::kQuickLoad,
       .arrivals = {Raw(Bytes(3000, 0x30))},
       .result = ONDRIX_NOT_DECODED,
       .errorIndex = 2},
      {.name = "QuickLoad passes over a datagram past 65507 bytes",
       .action = Action::kQuickLoad,
       .arrivals = {Oversize(kMaxDatagramSize + 1), Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "QuickLoad strays and a mismatch dropped, then the answer",
       .action = Action::kQuickLoad,
       .transports = {kUdp},
       .arrivals = {From(Stray(), Ipv4Peer("192.0.2.8", 161)),
                    [] {
                      Arrival a = Answer();
                      a.idDelta = 1;
                      a.delayMicroseconds = 600;
                      return a;
                    }(),
                    Answer()},
       .errorIndex = 2,
       .values = kGoodValues},
      {.name = "QuickLoad IPX pair g6: 5", .action = Action::kQuickLoad, .transports = {kIpx},
       .address = "0000abcd:0060b01234g6", .result = ONDRIX_UNREADABLE_IPX_ADDRESS, .errorIndex = 2, .sends = 0},
      {.name = "QuickLoad IPX too short: 5", .action = Action::kQuickLoad,
       .transports = {kIpx}, .address = "0000abcd:0060b01234", .result = ONDRIX_UNREADABLE_IPX_ADDRESS, .errorIndex = 2,
       .sends = 0},
      {.name = "QuickLoad IPX without a colon: 5", .action = Action::kQuickLoad,
       .transports = {kIpx}, .address = "0000abcd0060b0123456", .result = ONDRIX_UNREADABLE_IPX_ADDRESS, .errorIndex = 2,
       .sends = 0},
      {.name = "QuickLoad reads a new IPX address", .action = Action::kQuickLoad,
       .transports = {kIpx}, .address = "00000001:00a0b0c0d0e0", .arrivals = {Answer()},
       .errorIndex = 2, .destination = Ipx("00000001:00a0b0c0d0e0")},
  };
}

TEST(UnicastScenarios, Table) {
  for (const Scenario& scenario : Scenarios()) {
    for (int32_t transport : scenario.transports) {
      SCOPED_TRACE(std::string(scenario.name) + ", transport " + std::to_string(transport));
      ScenarioRun run(scenario, transport);
      run.Execute();
    }
  }
}

// A text with a colon that does not read as an address and a port is the unreadable
// address: 255.255.255.255 at port 161, and no answer. IPX texts keep their colon.
TEST(UnicastAddresses, UnreadableAddressAndPortTexts) {
  const char* const kTexts[] = {"192.0.2.7:0",    "192.0.2.7:65536", "192.0.2.7:",
                                "192.0.2.7:16 1", "192.0.2.7:+161",  "192.0.2.7:-1",
                                "192.0.2.7:161:1", "192.0.2.7: 161", "host.example:161",
                                ":161",           "192.0.2.7.1:161", "192.0.2.7:99999999999"};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    Scenario scenario{.name = text};
    scenario.transports = {kUdp};
    scenario.address = text;
    scenario.arrivals = {From(Answer(), Ipv4Peer(kUdpAgent, kSnmpPort))};
    scenario.result = ONDRIX_NO_ANSWER;
    scenario.destination = Ipv4Peer("255.255.255.255", kSnmpPort);
    scenario.elapsedMicroseconds = kDefaultWait;
    ScenarioRun run(scenario, kUdp);
    run.Execute();
  }
}

// IPv6 agents: the bracketed texts (RFC 3986 3.2.2) and the sender check, which takes
// an answer only from the agent's address and port, and for a link-local address only
// from the link its zone names. A bracketed text that does not read sends nothing.
TEST(UnicastIpv6, AgentsAndImpostors) {
  using test::Ipv6Peer;
  const PeerAddress agent = Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 7}, 1161);
  const PeerAddress linkLocal = Ipv6Peer({0xfe80, 0, 0, 0, 0, 0, 0, 7}, 161, 2);
  struct Case {
    const char* name;
    const char* address;
    PeerAddress destination;
    std::vector<PeerAddress> senders;  // the last is the one whose answer is taken, if any
    int32_t result;
  };
  const Case cases[] = {
      {"answered", "[2001:db8::7]:1161", agent, {agent}, ONDRIX_OK},
      {"another port", "[2001:db8::7]:1161", agent,
       {Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 7}, 1162)}, ONDRIX_NO_ANSWER},
      {"another address", "[2001:db8::7]:1161", agent,
       {Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 8}, 1161)}, ONDRIX_NO_ANSWER},
      {"the same over IPv4", "[2001:db8::7]:1161", agent, {Ipv4Peer(kUdpAgent, 1161)},
       ONDRIX_NO_ANSWER},
      {"impostors, then the agent", "[2001:db8::7]:1161", agent,
       {Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 8}, 1161),
        Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 7}, 161), agent},
       ONDRIX_OK},
      {"link-local, zone by name", "[fe80::7%eth0]", linkLocal, {linkLocal}, ONDRIX_OK},
      {"link-local, zone by number", "[fe80::7%2]", linkLocal, {linkLocal}, ONDRIX_OK},
      {"link-local from another link", "[fe80::7%eth0]", linkLocal,
       {Ipv6Peer({0xfe80, 0, 0, 0, 0, 0, 0, 7}, 161, 1)}, ONDRIX_NO_ANSWER},
      {"a global address's zone is not compared", "[2001:db8::7%1]:1161",
       Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 7}, 1161, 1), {agent}, ONDRIX_OK},
      {"IPv4 in its last 32 bits", "[::ffff:192.0.2.7]",
       Ipv6Peer({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0207}, 161),
       {Ipv6Peer({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x0207}, 161)}, ONDRIX_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario scenario{.name = c.name};
    scenario.transports = {kUdp};
    scenario.address = c.address;
    for (const PeerAddress& sender : c.senders) {
      scenario.arrivals.push_back(From(Answer({}), sender));
    }
    scenario.result = c.result;
    scenario.destination = c.destination;
    if (c.result == ONDRIX_OK) {
      scenario.errorIndex = 0;
    } else {
      scenario.elapsedMicroseconds = kDefaultWait;
    }
    ScenarioRun run(scenario, kUdp);
    run.Execute();
  }
}

TEST(UnicastIpv6, TextsThatDoNotReadOpenAndSendNothing) {
  const char* const kTexts[] = {
      "[::1", "[::1]x", "[::1]:", "[::1]:0", "[::1]:65536", "[]", "[1:2:3:4:5:6:7:8:9]",
      "[1::2::3]", "[12345::]", "[:1]", "[1:]", "[1.2.3.4]", "[::1.2.3.256]", "[g::1]",
      "[fe80::1%nope]", "[fe80::1%]", "[1:2:3:4:5:6:7]", "[::1] "};
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    FakeSocketLayer sockets;
    SnmpSession session("public", 0, kUdp, kFirstRequestId, sockets);
    session.SetAddress(text);
    const OidMess record = Record({kSysDescr, kTypeNull});
    ASSERT_EQ(session.SetOidMess(&record, 1), 1);
    EXPECT_EQ(session.Load(), ONDRIX_NO_ANSWER);
    EXPECT_EQ(session.QuickLoad(), ONDRIX_NO_ANSWER);
    EXPECT_TRUE(sockets.opened.empty());
    EXPECT_TRUE(sockets.sent.empty());
  }
}

// Every form of RFC 4291 2.2 that names an address, read into its 16 bytes.
TEST(UnicastIpv6, TheTextFormsOfAnAddress) {
  struct Case {
    const char* text;
    std::array<uint16_t, 8> groups;
    uint16_t port;
    uint32_t zone;
  };
  const Case cases[] = {
      {"[::]", {0, 0, 0, 0, 0, 0, 0, 0}, 161, 0},
      {"[::1]:1161", {0, 0, 0, 0, 0, 0, 0, 1}, 1161, 0},
      {"[2001:DB8:0:0:8:800:200C:417A]:65535",
       {0x2001, 0xdb8, 0, 0, 8, 0x800, 0x200c, 0x417a}, 65535, 0},
      {"[1::]", {1, 0, 0, 0, 0, 0, 0, 0}, 161, 0},
      {"[1:2:3:4:5:6:7::]", {1, 2, 3, 4, 5, 6, 7, 0}, 161, 0},
      {"[::2:3:4:5:6:7:8]", {0, 2, 3, 4, 5, 6, 7, 8}, 161, 0},
      {"[1:2::7:8]", {1, 2, 0, 0, 0, 0, 7, 8}, 161, 0},
      {"[0001:00a0::ffff]", {1, 0xa0, 0, 0, 0, 0, 0, 0xffff}, 161, 0},
      {"[::13.1.68.3]", {0, 0, 0, 0, 0, 0, 0x0d01, 0x4403}, 161, 0},
      {"[1:2:3:4:5:6:1.2.3.4]", {1, 2, 3, 4, 5, 6, 0x0102, 0x0304}, 161, 0},
      {"[fe80::1%4294967295]", {0xfe80, 0, 0, 0, 0, 0, 0, 1}, 161, 4294967295u},
      {"[fe80::1%lo]:9", {0xfe80, 0, 0, 0, 0, 0, 0, 1}, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakeSocketLayer sockets;
    PeerAddress read;
    ASSERT_TRUE(ParseIpv6AgentAddress(sockets, c.text, &read));
    const PeerAddress expected = test::Ipv6Peer(c.groups, c.port, c.zone);
    EXPECT_EQ(read.family, AddressFamily::kIpv6);
    EXPECT_EQ(ToHex(read.ipv6, 16), ToHex(expected.ipv6, 16));
    EXPECT_EQ(read.port, c.port);
    EXPECT_EQ(read.ipv6Zone, c.zone);
  }
}

// An agent at every address a request goes to: each request has its empty answer, from
// where it was sent, 100 microseconds later.
void AnswerEveryRequestFromItsDestination(const test::SentDatagram& sent,
                                          FakeSocketLayer& layer) {
  int32_t id = 0;
  ASSERT_TRUE(BerDecoder::ReadRequestId(sent.bytes.data(), sent.bytes.size(), &id));
  WireMessage answer;
  answer.requestId = id;
  layer.Arrive(sent.destination.family, test::Encode(answer), sent.destination, 100);
}

// A session keeps an IPv6 socket beside the one of its transport: turning from an IPv4
// agent to an IPv6 one and back opens each once.
TEST(UnicastIpv6, KeepsASocketForEachFamily) {
  FakeSocketLayer sockets;
  auto session = std::make_unique<SnmpSession>("public", 0, kUdp, kFirstRequestId, sockets);
  const OidMess record = Record({kSysDescr, kTypeNull});
  ASSERT_EQ(session->SetOidMess(&record, 1), 1);
  sockets.onSend = AnswerEveryRequestFromItsDestination;
  for (const char* address : {"192.0.2.7", "[2001:db8::7]", "192.0.2.7", "[2001:db8::7]"}) {
    SCOPED_TRACE(address);
    session->SetAddress(address);
    EXPECT_EQ(session->Load(), ONDRIX_OK);
    EXPECT_EQ(session->QuickLoad(), ONDRIX_OK);
  }
  ASSERT_EQ(sockets.opened.size(), 2u);
  EXPECT_EQ(sockets.opened[0], AddressFamily::kIpv4);
  EXPECT_EQ(sockets.opened[1], AddressFamily::kIpv6);
  EXPECT_EQ(sockets.OpenCount(), 2u);
  EXPECT_EQ(sockets.KeptSockets(), 2);
  EXPECT_EQ(sockets.closeCount, 0);
  session.reset();
  EXPECT_TRUE(sockets.AllClosed());
  EXPECT_EQ(sockets.KeptSockets(), 0);
}

// The socket kept for each family is tied to that family's agent, once: switching the
// session between an IPv4 and an IPv6 agent ties neither again, and every request goes to
// its own agent through its own socket.
TEST(KeptSocket, EachFamilysSocketIsTiedToItsAgent) {
  FakeSocketLayer sockets;
  auto session = std::make_unique<SnmpSession>("public", 0, kUdp, kFirstRequestId, sockets);
  const OidMess record = Record({kSysDescr, kTypeNull});
  ASSERT_EQ(session->SetOidMess(&record, 1), 1);
  sockets.onSend = AnswerEveryRequestFromItsDestination;
  const PeerAddress ipv4Agent = Ipv4Peer("192.0.2.7", 161);
  const PeerAddress ipv6Agent = test::Ipv6Peer({0x2001, 0xdb8, 0, 0, 0, 0, 0, 7}, 1161);
  for (const char* address : {"192.0.2.7", "[2001:db8::7]:1161", "192.0.2.7"}) {
    SCOPED_TRACE(address);
    session->SetAddress(address);
    EXPECT_EQ(session->Load(), ONDRIX_OK);
  }
  ASSERT_EQ(sockets.connected.size(), 2u);
  EXPECT_TRUE(sockets.connected[0] == ipv4Agent);
  EXPECT_TRUE(sockets.connected[1] == ipv6Agent);
  ASSERT_EQ(sockets.sent.size(), 3u);
  EXPECT_TRUE(sockets.sent[1].destination == ipv6Agent);
  EXPECT_NE(sockets.sent[1].socket, sockets.sent[0].socket);
  EXPECT_EQ(sockets.sent[2].socket, sockets.sent[0].socket);
}

// A session turned from one agent to another and back sends each request to the address
// last set, by Load, QuickLoad and LoadMany alike: the address read from the text is
// never one read from an earlier text.
TEST(UnicastAddresses, EachRequestGoesToTheAddressLastSet) {
  FakeSocketLayer sockets;
  sockets.onSend = AnswerEveryRequestFromItsDestination;
  SnmpSession session("public", 0, kUdp, kFirstRequestId, sockets);
  const OidMess sysDescr = Record({kSysDescr, kTypeNull});
  ASSERT_EQ(session.SetOidMess(&sysDescr, 1), 1);
  const struct {
    const char* text;
    PeerAddress agent;
  } kTurns[] = {{"192.0.2.7", Ipv4Peer("192.0.2.7", 161)},
                {"192.0.2.8", Ipv4Peer("192.0.2.8", 161)},
                {"192.0.2.8:1161", Ipv4Peer("192.0.2.8", 1161)},
                {"192.0.2.7", Ipv4Peer("192.0.2.7", 161)},
                {"192.0.2.7:1161", Ipv4Peer("192.0.2.7", 1161)}};
  for (const auto& turn : kTurns) {
    SCOPED_TRACE(turn.text);
    session.SetAddress(turn.text);
    const size_t before = sockets.sent.size();
    EXPECT_EQ(session.Load(), ONDRIX_OK);
    EXPECT_EQ(session.QuickLoad(), ONDRIX_OK);
    SnmpSession* const batch[] = {&session};
    int32_t result = 0;
    EXPECT_EQ(SnmpSession::LoadMany(batch, 1, &result), 1);
    EXPECT_EQ(result, ONDRIX_OK);
    ASSERT_EQ(sockets.sent.size(), before + 3);
    for (size_t k = before; k < before + 3; ++k) {
      EXPECT_TRUE(sockets.sent[k].destination == turn.agent) << k - before;
    }
  }
}

// The hex pairs of an IPX text are read from a view: what stands behind its end is not
// part of it, though "%2x" itself would skip a blank and read on into the next pair.
TEST(UnicastAddresses, HexPairsReadOnlyTheView) {
  const std::string text = "0a0bff";
  uint8_t bytes[3] = {};
  EXPECT_FALSE(ReadHexPairs(std::string_view(text).substr(0, 4), 3, bytes));
  ASSERT_TRUE(ReadHexPairs(std::string_view(text).substr(2), 2, bytes));
  EXPECT_EQ(bytes[0], 0x0b);
  EXPECT_EQ(bytes[1], 0xff);
  const std::string blank = "00 1f";
  ASSERT_TRUE(ReadHexPairs(blank, 2, bytes));
  EXPECT_EQ(bytes[1], 0x1f) << "the blank is skipped and the pair reads on";
  EXPECT_FALSE(ReadHexPairs(std::string_view(blank).substr(0, 3), 2, bytes));
}

// The type test by operation: Load tests types unless the operation is 0 or 1, QuickLoad
// only for 3. One type-4 binding answered with an INTEGER.
TEST(UnicastScenarios, TypeTestByOperation) {
  struct Case {
    Action action;
    int32_t operation;
    int32_t result;
  };
  const Case kCases[] = {
      {Action::kLoad, 0, ONDRIX_OK},
      {Action::kLoad, 1, ONDRIX_OK},
      {Action::kLoad, 2, ONDRIX_TYPE_MISMATCH},
      {Action::kLoad, 3, ONDRIX_TYPE_MISMATCH},
      {Action::kLoad, 4, ONDRIX_TYPE_MISMATCH},
      {Action::kQuickLoad, 0, ONDRIX_OK},
      {Action::kQuickLoad, 1, ONDRIX_OK},
      {Action::kQuickLoad, 2, ONDRIX_OK},
      {Action::kQuickLoad, 3, ONDRIX_TYPE_MISMATCH},
      {Action::kQuickLoad, 4, ONDRIX_OK},
  };
  for (const Case& c : kCases) {
    Scenario scenario{.name = "type test"};
    scenario.action = c.action;
    scenario.transports = {kUdp};
    scenario.operation = c.operation;
    scenario.bindings = OneOctetBinding();
    scenario.arrivals = {Answer(OneValue(WireValue::Integer(7)))};
    scenario.result = c.result;
    scenario.errorIndex = 1;
    scenario.values = std::vector<ExpectedValue>{{kTypeInteger, 7, ""}};
    SCOPED_TRACE((c.action == Action::kLoad ? "Load" : "QuickLoad") +
                 std::string(", operation ") + std::to_string(c.operation));
    ScenarioRun run(scenario, kUdp);
    run.Execute();
  }
}

// Of two failing bindings the first decides; within one binding the type test comes
// first; bindings past the answer's keep what they held and are tested too.
TEST(UnicastScenarios, FirstFailingBindingDecides) {
  struct Case {
    const char* name;
    Action action;
    int32_t operation;
    std::vector<WireBinding> answer;
    int32_t result;
  };
  const WireValue tooLong = WireValue::Octets(k256);
  const WireValue integer = WireValue::Integer(1);
  const Case kCases[] = {
      {"length fails first, then type", Action::kLoad, 3,
       {{ParseOid(kSysDescr), tooLong}, {ParseOid(kSysName), integer}}, ONDRIX_VALUE_TOO_LONG},
      {"type fails first, then length", Action::kLoad, 3,
       {{ParseOid(kSysDescr), integer}, {ParseOid(kSysName), tooLong}}, ONDRIX_TYPE_MISMATCH},
      {"QuickLoad: length fails first, then type", Action::kQuickLoad, 3,
       {{ParseOid(kSysDescr), tooLong}, {ParseOid(kSysName), integer}}, ONDRIX_VALUE_TOO_LONG},
      {"one binding failing both: the type test first", Action::kLoad, 3,
       {{ParseOid(kSysDescr), WireValue::Octets(k256, kTypeOpaque)},
        {ParseOid(kSysName), WireValue::Octets("y")}},
       ONDRIX_TYPE_MISMATCH},
      {"one binding failing both under Get: only the length", Action::kLoad, 0,
       {{ParseOid(kSysDescr), WireValue::Octets(k256, kTypeOpaque)},
        {ParseOid(kSysName), WireValue::Octets("y")}},
       ONDRIX_VALUE_TOO_LONG},
      {"Set answered with fewer bindings: the rest fail the type test", Action::kLoad, 3,
       {{ParseOid(kSysDescr), WireValue::Octets("x")}}, ONDRIX_TYPE_MISMATCH},
      {"Get answered with fewer bindings passes", Action::kLoad, 0,
       {{ParseOid(kSysDescr), WireValue::Octets("x")}}, ONDRIX_OK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Scenario scenario{.name = c.name};
    scenario.action = c.action;
    scenario.transports = {kUdp};
    scenario.operation = c.operation;
    scenario.bindings = TwoOctetBindings();
    scenario.arrivals = {Answer(c.answer)};
    scenario.result = c.result;
    scenario.errorIndex = static_cast<int32_t>(c.answer.size());
    ScenarioRun run(scenario, kUdp);
    run.Execute();
  }
}

// The limits handed to both waits: microseconds of a second or more carry into the
// seconds, and a negative total waits 0.
TEST(UnicastWaits, LimitsPassedToBothWaits) {
  struct Case {
    int32_t seconds;
    int32_t microseconds;
    int64_t limitSeconds;
    int64_t limitMicroseconds;
  };
  const Case kCases[] = {
      {2, 0, 2, 0},
      {0, 250000, 0, 250000},
      {0, 1000000, 1, 0},
      {1, 2500000, 3, 500000},
      {3, -500000, 2, 500000},
      {0, -1, 0, 0},
      {-1, 0, 0, 0},
      {-1, 1500000, 0, 500000},
      {INT32_MIN, INT32_MIN, 0, 0},
      {INT32_MAX, INT32_MAX, INT32_MAX + int64_t{INT32_MAX} / 1000000,
       int64_t{INT32_MAX} % 1000000},
  };
  // A socket of the call's own waits for room before every send, a kept one when it has
  // none.
  for (const bool kept : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::to_string(c.seconds) + " s, " + std::to_string(c.microseconds) +
                   " us, " + (kept ? "kept socket without room" : "socket of its own"));
      FakeSocketLayer sockets(kept ? kMaxKeptSockets : 0);
      SnmpSession session("public", 0, kUdp, 1, sockets);
      session.SetAddress(kUdpAgent);
      session.SetWaitTime(c.seconds, c.microseconds);
      if (kept) {
        sockets.Fail(Call::kSendTo);
        sockets.sendFailure = kSendWouldBlock;
      }
      const int64_t start = sockets.now;
      EXPECT_EQ(session.Load(), ONDRIX_NO_ANSWER);
      const int64_t total = c.limitSeconds * 1000000 + c.limitMicroseconds;
      ASSERT_EQ(sockets.writableWaits.size(), 1u);
      ASSERT_EQ(sockets.readableWaits.size(), 1u);
      for (const WaitLimit& limit : {sockets.writableWaits[0], sockets.readableWaits[0]}) {
        EXPECT_EQ(limit.seconds, c.limitSeconds);
        EXPECT_EQ(limit.microseconds, c.limitMicroseconds);
      }
      EXPECT_EQ(sockets.sent.size(), 1u);
      EXPECT_EQ(sockets.now - start, total);
      EXPECT_EQ(sockets.OpenCount(), kept ? 1u : 0u);
    }
  }
}

// After a dropped datagram the wait goes on for what remains, not for a new whole wait.
TEST(UnicastWaits, DroppedDatagramLeavesTheRestOfTheWait) {
  FakeSocketLayer sockets;
  SnmpSession session("public", 0, kUdp, 1, sockets);
  session.SetAddress(kUdpAgent);
  session.SetWaitTime(1, 0);
  sockets.onSend = [](const test::SentDatagram&, FakeSocketLayer& layer) {
    layer.Arrive(AddressFamily::kIpv4, Hex("30 00"), Ipv4Peer("192.0.2.99", 161), 300000);
  };
  const int64_t start = sockets.now;
  EXPECT_EQ(session.Load(), ONDRIX_NO_ANSWER);
  ASSERT_EQ(sockets.readableWaits.size(), 2u);
  EXPECT_EQ(sockets.readableWaits[0].TotalMicroseconds(), 1000000);
  EXPECT_EQ(sockets.readableWaits[1].TotalMicroseconds(), 700000);
  EXPECT_EQ(sockets.now - start, 1000000);
}

// A socket reported readable with nothing to receive does not end the wait: the answer
// that arrives later within it is taken.
TEST(UnicastWaits, ReadableWithNothingWaitingWaitsOn) {
  FakeSocketLayer sockets;
  SnmpSession session("public", 0, kUdp, 1, sockets);
  session.SetAddress(kUdpAgent);
  session.SetWaitTime(1, 0);
  sockets.readableFailure = WaitResult::kReady;
  sockets.Fail(test::Call::kWaitReadable, 1);
  sockets.onSend = [](const test::SentDatagram&, FakeSocketLayer& layer) {
    WireMessage answer;
    answer.requestId = 2;
    layer.Arrive(AddressFamily::kIpv4, test::Encode(answer), Ipv4Peer(kUdpAgent, 161), 300000);
  };
  EXPECT_EQ(session.Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.readableWaits.size(), 2u);
}

// A wait of 0 and 0 returns at once: -1, unless the answer is already there.
TEST(UnicastWaits, ZeroWait) {
  for (bool answerWaiting : {false, true}) {
    SCOPED_TRACE(answerWaiting ? "answer waiting" : "nothing waiting");
    FakeSocketLayer sockets;
    SnmpSession session("public", 0, kUdp, 1, sockets);
    session.SetAddress(kUdpAgent);
    session.SetWaitTime(0, 0);
    if (answerWaiting) {
      WireMessage answer;
      answer.requestId = 2;
      sockets.Arrive(AddressFamily::kIpv4, test::Encode(answer), Ipv4Peer(kUdpAgent, 161));
    }
    const int64_t start = sockets.now;
    EXPECT_EQ(session.Load(), answerWaiting ? ONDRIX_OK : ONDRIX_NO_ANSWER);
    EXPECT_EQ(sockets.now, start);
    EXPECT_EQ(sockets.sent.size(), 1u);
  }
}

// Init with 7: two Loads send 8 and 9; a QuickLoad between them sends the first request's
// bytes again, though the bindings and the operation changed since.
TEST(UnicastSequence, RequestIdsAndQuickLoadBytes) {
  FakeSocketLayer sockets;
  SnmpSession session("public", 0, kUdp, 7, sockets);
  session.SetAddress(kUdpAgent);
  const OidMess first = Record({kSysDescr, kTypeNull});
  ASSERT_EQ(session.SetOidMess(&first, 1), 1);
  sockets.onSend = [](const test::SentDatagram& sent, FakeSocketLayer& layer) {
    auto request = test::Parse(sent.bytes);
    ASSERT_TRUE(request.has_value());
    layer.Arrive(AddressFamily::kIpv4,
                 test::ResponseTo(*request, {{request->bindings[0].name, WireValue::Octets("v")}}),
                 sent.destination, 10);
  };
  EXPECT_EQ(session.Load(), ONDRIX_OK);
  session.OidMessClear();
  const OidMess second = Record({kSysName, kTypeOctetString, 0, "new"});
  ASSERT_EQ(session.SetOidMess(&second, 1), 1);
  session.SetOperation(3);
  EXPECT_EQ(session.QuickLoad(), ONDRIX_OK);
  EXPECT_EQ(session.requestId, 8);
  EXPECT_EQ(session.Load(), ONDRIX_OK);

  ASSERT_EQ(sockets.sent.size(), 3u);
  EXPECT_EQ(ToHex(sockets.sent[0].bytes),
            ToHex(ExpectedRequest({{kSysDescr, kTypeNull}}, 0, 8)));
  EXPECT_EQ(ToHex(sockets.sent[1].bytes), ToHex(sockets.sent[0].bytes));
  EXPECT_EQ(ToHex(sockets.sent[2].bytes),
            ToHex(ExpectedRequest({{kSysName, kTypeOctetString, 0, "new"}}, 3, 9)));
  EXPECT_EQ(session.requestId, 9);
  // All three on the socket the first one opened.
  EXPECT_EQ(sockets.opened.size(), 1u);
  EXPECT_EQ(sockets.OpenCount(), 1u);
}

// The answer to a Load that ran out of time arrives during the next Load: it is dropped,
// and the next Load takes only its own answer or none.
TEST(UnicastSequence, LateAnswerNotTakenByTheNextLoad) {
  for (bool ownAnswer : {true, false}) {
    SCOPED_TRACE(ownAnswer ? "own answer follows" : "no own answer");
    FakeSocketLayer sockets;
    SnmpSession session("public", 0, kUdp, kFirstRequestId, sockets);
    session.SetAddress(kUdpAgent);
    const OidMess record = Record({kSysDescr, kTypeNull});
    ASSERT_EQ(session.SetOidMess(&record, 1), 1);
    EXPECT_EQ(session.Load(), ONDRIX_NO_ANSWER);

    auto answer = [](int32_t id, const char* text) {
      WireMessage message;
      message.requestId = id;
      message.bindings = {{ParseOid(kSysDescr), WireValue::Octets(text)}};
      return test::Encode(message);
    };
    sockets.onSend = [&](const test::SentDatagram&, FakeSocketLayer& layer) {
      layer.Arrive(AddressFamily::kIpv4, answer(42, "late"), Ipv4Peer(kUdpAgent, 161), 100);
      if (ownAnswer) {
        layer.Arrive(AddressFamily::kIpv4, answer(43, "current"), Ipv4Peer(kUdpAgent, 161), 200);
      }
    };
    EXPECT_EQ(session.Load(), ownAnswer ? ONDRIX_OK : ONDRIX_NO_ANSWER);
    if (ownAnswer) {
      OidMess value{};
      session.GetValueEx(0, &value);
      EXPECT_EQ(std::string(value.value, static_cast<size_t>(value.length)), "current");
      EXPECT_EQ(session.errorIndex, 1);
    } else {
      EXPECT_EQ(session.errorIndex, 0);
    }
  }
}

// After a Load whose encoding failed, QuickLoad has no request: -2 and no socket, and
// requestLength keeps the last whole request's length.
TEST(UnicastSequence, QuickLoadAfterFailedEncoding) {
  FakeSocketLayer sockets;
  SnmpSession session("public", 0, kUdp, 1, sockets);
  session.SetAddress(kUdpAgent);
  const OidMess record = Record({kSysDescr, kTypeNull});
  ASSERT_EQ(session.SetOidMess(&record, 1), 1);
  EXPECT_EQ(session.Load(), ONDRIX_NO_ANSWER);
  const uint16_t lengthBefore = session.requestLength;
  EXPECT_GT(lengthBefore, 0);
  EXPECT_EQ(session.QuickLoad(), ONDRIX_NO_ANSWER) << "a whole request is held";

  for (const Binding& binding : RequestPastADatagram()) {
    const OidMess big = Record(binding);
    ASSERT_EQ(session.SetOidMess(&big, 1), 1);
  }
  EXPECT_EQ(session.Load(), ONDRIX_NOT_ENCODED);
  EXPECT_EQ(session.requestLength, lengthBefore);
  EXPECT_EQ(session.requestId, 3);
  const size_t opened = sockets.opened.size();
  EXPECT_EQ(session.QuickLoad(), ONDRIX_NOT_ENCODED);
  EXPECT_EQ(sockets.opened.size(), opened);
  EXPECT_EQ(sockets.sent.size(), 2u);
}

// --- The socket a session keeps between its exchanges ---------------------------------

// An answer to request-id id carrying text as sysDescr.0.
Bytes SysDescrAnswer(int32_t id, const std::string& text) {
  WireMessage message;
  message.requestId = id;
  message.bindings = {{ParseOid(kSysDescr), WireValue::Octets(text)}};
  return test::Encode(message);
}

const PeerAddress kAgent = Ipv4Peer(kUdpAgent, kSnmpPort);
const PeerAddress kOtherHost = Ipv4Peer("192.0.2.8", kSnmpPort);

// A session with one NULL binding for sysDescr.0, asking kUdpAgent.
std::unique_ptr<SnmpSession> NewSession(FakeSocketLayer& sockets,
                                        int32_t firstId = kFirstRequestId) {
  auto session = std::make_unique<SnmpSession>("public", 0, kUdp, firstId, sockets);
  session->SetAddress(kUdpAgent);
  const OidMess record = Record({kSysDescr, kTypeNull});
  EXPECT_EQ(session->SetOidMess(&record, 1), 1);
  return session;
}

// The agent answers every request after delay, with text, echoing the request-id.
void AnswerEvery(FakeSocketLayer& sockets, const std::string& text, int64_t delay = 100) {
  sockets.onSend = [text, delay](const test::SentDatagram& sent, FakeSocketLayer& layer) {
    int32_t id = 0;
    ASSERT_TRUE(BerDecoder::ReadRequestId(sent.bytes.data(), sent.bytes.size(), &id));
    layer.Arrive(sent.destination.family, SysDescrAnswer(id, text), sent.destination, delay);
  };
}

std::string ValueRead(const SnmpSession& session) {
  OidMess record{};
  session.GetValueEx(0, &record);
  return std::string(record.value, static_cast<size_t>(std::max(record.length, 0)));
}

// What reached the socket between two Loads, after the first ran out of time: the late
// answer to it and a stray from elsewhere. Nothing is taken before the next request goes
// out; its wait reads both, drops them, and takes its own answer, on the same socket, tied
// to the agent.
TEST(KeptSocket, ALateAnswerToThePreviousRequestIsDropped) {
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  EXPECT_EQ(session->Load(), ONDRIX_NO_ANSWER);
  ASSERT_EQ(sockets.OpenCount(), 1u) << "a Load that found no answer keeps its socket";

  sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(42, "late"), kAgent);
  sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(43, "stray"), kOtherHost);
  size_t queuedAtSend = 99;
  sockets.onSend = [&](const test::SentDatagram& sent, FakeSocketLayer& layer) {
    queuedAtSend = layer.QueuedCount();
    layer.Arrive(AddressFamily::kIpv4, SysDescrAnswer(43, "current"), sent.destination, 100);
  };
  EXPECT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(ValueRead(*session), "current");
  EXPECT_EQ(queuedAtSend, 2u);
  EXPECT_EQ(sockets.QueuedCount(), 0u);
  EXPECT_EQ(sockets.opened.size(), 1u);
  EXPECT_EQ(sockets.sent.size(), 2u);
  ASSERT_EQ(sockets.connected.size(), 1u) << "tied once, kept tied";
  EXPECT_TRUE(sockets.connected[0] == kAgent);
}

// QuickLoad sends the same request again, request-id and all: an answer the agent gave to
// an earlier try of it is its answer, whether it came before the QuickLoad (taken at once,
// the request still sent again) or during its wait; what else came before it is dropped.
TEST(KeptSocket, AQuickLoadTakesALateAnswerToTheSameRequest) {
  for (const bool beforeTheCall : {true, false}) {
    SCOPED_TRACE(beforeTheCall ? "queued before the QuickLoad" : "arriving during its wait");
    FakeSocketLayer sockets;
    auto session = NewSession(sockets);
    EXPECT_EQ(session->Load(), ONDRIX_NO_ANSWER);
    const int64_t lateBy = 300000;
    if (beforeTheCall) {
      sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(41, "older"), kAgent);
      sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(42, "from elsewhere"), kOtherHost);
      sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(42, "late"), kAgent);
    } else {
      sockets.onSend = [&](const test::SentDatagram&, FakeSocketLayer& layer) {
        layer.Arrive(AddressFamily::kIpv4, SysDescrAnswer(42, "late"), kAgent, lateBy);
      };
    }
    const int64_t start = sockets.now;
    EXPECT_EQ(session->QuickLoad(), ONDRIX_OK);
    EXPECT_EQ(sockets.now - start, beforeTheCall ? 0 : lateBy);
    EXPECT_EQ(ValueRead(*session), "late");
    EXPECT_EQ(session->errorIndex, 1);
    ASSERT_EQ(sockets.sent.size(), 2u);
    EXPECT_EQ(ToHex(sockets.sent[1].bytes), ToHex(sockets.sent[0].bytes));
    EXPECT_EQ(sockets.opened.size(), 1u);
    EXPECT_EQ(sockets.QueuedCount(), 0u);
  }
}

// Of what was queued before a QuickLoad only the agent's answer to the very request it
// sends again counts: that request-id from another sender or port and the agent's answer
// to another request are dropped, and the wait takes the answer to the request sent again.
TEST(KeptSocket, AQuickLoadDropsWhatIsNotItsAnswer) {
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  EXPECT_EQ(session->Load(), ONDRIX_NO_ANSWER);
  sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(42, "from elsewhere"), kOtherHost);
  sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(42, "other port"), Ipv4Peer(kUdpAgent, 162));
  sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(43, "another request"), kAgent);
  AnswerEvery(sockets, "resent", 700);
  const int64_t start = sockets.now;
  EXPECT_EQ(session->QuickLoad(), ONDRIX_OK);
  EXPECT_EQ(sockets.now - start, 700);
  EXPECT_EQ(ValueRead(*session), "resent");
}

// Stale datagrams queued between two Loads, however many, change neither the result nor
// the wait: each is read during the wait and dropped, the answer is the Load's own and
// comes after the same time as on an empty socket, and a silent agent's Load ends after
// exactly its wait.
TEST(KeptSocket, AQueueOfStaleAnswersChangesNeitherResultNorWait) {
  for (const int strays : {0, 1, 300, 3000}) {
    for (const bool answered : {true, false}) {
      SCOPED_TRACE(std::to_string(strays) + (answered ? " strays, answered" : " strays, silent"));
      FakeSocketLayer sockets;
      auto session = NewSession(sockets);
      AnswerEvery(sockets, "first");
      ASSERT_EQ(session->Load(), ONDRIX_OK);
      for (int k = 0; k < strays; ++k) {
        // Duplicates of the answer, answers to other requests, other senders.
        const Bytes kinds[] = {SysDescrAnswer(42, "duplicate"), SysDescrAnswer(43, "stray"),
                               SysDescrAnswer(7, "old")};
        sockets.Arrive(AddressFamily::kIpv4, kinds[k % 3], k % 3 == 1 ? kOtherHost : kAgent);
      }
      sockets.onSend = [&](const test::SentDatagram& sent, FakeSocketLayer& layer) {
        if (answered) {
          layer.Arrive(AddressFamily::kIpv4, SysDescrAnswer(43, "second"), sent.destination,
                       700);
        }
      };
      session->SetWaitTime(0, 500000);
      const int64_t start = sockets.now;
      EXPECT_EQ(session->Load(), answered ? ONDRIX_OK : ONDRIX_NO_ANSWER);
      EXPECT_EQ(sockets.now - start, answered ? 700 : 500000);
      if (answered) {
        EXPECT_EQ(ValueRead(*session), "second");
      }
      EXPECT_EQ(sockets.QueuedCount(), 0u);
      EXPECT_EQ(sockets.opened.size(), 1u);
      EXPECT_EQ(sockets.sent.size(), 2u);
    }
  }
}

// A datagram from the agent whose request-id does not read is taken as a malformed answer
// to the request that is out, whenever it came: nothing before the send tells it apart.
TEST(KeptSocket, GarbageFromTheAgentQueuedBeforeIsAMalformedAnswer) {
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  EXPECT_EQ(session->Load(), ONDRIX_NO_ANSWER);
  sockets.Arrive(AddressFamily::kIpv4, Hex("30 03 02 01"), kAgent);
  AnswerEvery(sockets, "never read");
  EXPECT_EQ(session->Load(), ONDRIX_NOT_DECODED);
  EXPECT_EQ(sockets.sent.size(), 2u);
}

// A flood from other senders during the wait does not stretch it: a Load to a silent agent
// ends once its wait has passed, however many strays are still coming.
TEST(KeptSocket, AFloodDuringTheWaitEndsWithTheWait) {
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  AnswerEvery(sockets, "first");
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  sockets.onSend = nullptr;
  session->SetWaitTime(0, 500000);
  // One stray every 50 µs for two waits, from four senders.
  const PeerAddress senders[] = {kOtherHost, Ipv4Peer("192.0.2.200", 161),
                                 Ipv4Peer("192.0.2.201", 4000), Ipv4Peer(kUdpAgent, 162)};
  for (int k = 0; k < 20000; ++k) {
    sockets.Arrive(AddressFamily::kIpv4, SysDescrAnswer(7, "flood"), senders[k % 4], 50 * k);
  }
  const int64_t start = sockets.now;
  EXPECT_EQ(session->Load(), ONDRIX_NO_ANSWER);
  EXPECT_GE(sockets.now - start, 500000);
  EXPECT_LE(sockets.now - start, 500050);
  EXPECT_GT(sockets.QueuedCount(), 0u) << "the strays after the wait are left";
  EXPECT_EQ(sockets.OpenCount(), 1u);
}

// At most kMaxKeptSockets sessions keep a socket; the others open one per exchange and
// close it, as a session does whose socket failed. A session that ends gives its slot
// back, and the next session to need one keeps its socket. Every socket is closed once
// every session has ended.
TEST(KeptSocket, TheProcessKeepsAtMost256) {
  FakeSocketLayer sockets;
  AnswerEvery(sockets, "v");
  std::vector<std::unique_ptr<SnmpSession>> sessions;
  for (int k = 0; k < 300; ++k) sessions.push_back(NewSession(sockets, 1000 * k));
  for (int round = 0; round < 2; ++round) {
    for (auto& session : sessions) ASSERT_EQ(session->Load(), ONDRIX_OK);
    EXPECT_EQ(sockets.OpenCount(), static_cast<size_t>(kMaxKeptSockets));
    EXPECT_EQ(sockets.KeptSockets(), kMaxKeptSockets);
  }
  // 256 kept, then 44 opened twice.
  EXPECT_EQ(sockets.opened.size(), 256u + 2 * 44u);
  sessions.erase(sessions.begin(), sessions.begin() + 10);
  EXPECT_EQ(sockets.KeptSockets(), kMaxKeptSockets - 10);
  for (auto& session : sessions) ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.KeptSockets(), kMaxKeptSockets);
  EXPECT_EQ(sockets.OpenCount(), static_cast<size_t>(kMaxKeptSockets));
  sessions.clear();
  EXPECT_TRUE(sockets.AllClosed());
  EXPECT_EQ(sockets.KeptSockets(), 0);
}

// A socket that fails at the socket level is closed and the next exchange opens another;
// a Load that only found no answer keeps it.
TEST(KeptSocket, ASocketThatFailsIsClosed) {
  struct Case {
    const char* name;
    Call call;
    int skip;
    int32_t result;
    size_t opensInTheCall;
  };
  const Case kCases[] = {
      {"the receive fails", Call::kReceiveFrom, 0, ONDRIX_NO_ANSWER, 0},
      {"the wait fails", Call::kWaitReadable, 0, ONDRIX_NO_ANSWER, 0},
      {"the send fails", Call::kSendTo, 0, ONDRIX_NO_ANSWER, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeSocketLayer sockets;
    auto session = NewSession(sockets);
    AnswerEvery(sockets, "v");
    ASSERT_EQ(session->Load(), ONDRIX_OK);
    sockets.Fail(c.call, 1, c.skip);
    EXPECT_EQ(session->Load(), c.result);
    EXPECT_EQ(sockets.opened.size(), 1 + c.opensInTheCall);
    EXPECT_EQ(sockets.OpenCount(), c.result == ONDRIX_OK ? 1u : 0u);
    EXPECT_EQ(sockets.KeptSockets(), c.result == ONDRIX_OK ? 1 : 0);
    EXPECT_EQ(session->Load(), ONDRIX_OK);
    EXPECT_EQ(sockets.OpenCount(), 1u);
  }
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  EXPECT_EQ(session->Load(), ONDRIX_NO_ANSWER);
  EXPECT_EQ(session->Load(), ONDRIX_NO_ANSWER);
  EXPECT_EQ(sockets.opened.size(), 1u);
}

// The kept socket is tied to the agent once and again only when SetAddress names another;
// a tie the platform refuses closes it, and that exchange sends from a socket of its own,
// unbound to any agent, with the same result.
TEST(KeptSocket, IsTiedToItsAgentAgainAfterSetAddress) {
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  AnswerEvery(sockets, "v");
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  session->SetAddress("192.0.2.9:1161");
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  ASSERT_EQ(sockets.connected.size(), 2u);
  EXPECT_TRUE(sockets.connected[0] == kAgent);
  EXPECT_TRUE(sockets.connected[1] == Ipv4Peer("192.0.2.9", 1161));
  EXPECT_TRUE(sockets.sent[2].destination == Ipv4Peer("192.0.2.9", 1161));
  EXPECT_EQ(sockets.opened.size(), 1u);

  session->SetAddress(kUdpAgent);
  sockets.Fail(Call::kConnect);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(ValueRead(*session), "v");
  EXPECT_TRUE(sockets.sent[3].destination == kAgent);
  EXPECT_EQ(sockets.opened.size(), 2u);
  EXPECT_TRUE(sockets.AllClosed());
  EXPECT_EQ(sockets.KeptSockets(), 0);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.OpenCount(), 1u);
  EXPECT_EQ(sockets.KeptSockets(), 1);
}

// A socket is kept for the transport it was opened for: after a change the next exchange
// closes it and opens one for the new transport.
TEST(KeptSocket, IsOpenedAgainForAnotherTransport) {
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  AnswerEvery(sockets, "v");
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  session->transport = kIpx;
  session->SetAddress(kIpxAgent);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  ASSERT_EQ(sockets.opened.size(), 2u);
  EXPECT_EQ(sockets.opened[1], AddressFamily::kIpx);
  EXPECT_EQ(sockets.sent[1].destination.family, AddressFamily::kIpx);
  EXPECT_EQ(sockets.closeCount, 1);
  EXPECT_EQ(sockets.OpenCount(), 1u);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.opened.size(), 2u);
}

// Once the layer's starts are all ended, a socket kept from before is let go of (the
// platform may have closed it) and the next exchange opens another; an end that leaves a
// start outstanding changes nothing.
TEST(KeptSocket, IsLetGoOfOnceTheLayerEnded) {
  FakeSocketLayer sockets;
  ASSERT_TRUE(sockets.Start());
  ASSERT_TRUE(sockets.Start());
  auto session = NewSession(sockets);
  AnswerEvery(sockets, "v");
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.End(), 0);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.opened.size(), 1u);
  EXPECT_EQ(sockets.End(), 0);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.opened.size(), 2u);
  EXPECT_EQ(sockets.forgetCount, 1);
  EXPECT_EQ(sockets.closeCount, 0);
  EXPECT_EQ(sockets.KeptSockets(), 1);
  // A session that ends after the layer did lets its socket go the same way.
  EXPECT_TRUE(sockets.Start());
  EXPECT_EQ(sockets.End(), 0);
  session.reset();
  EXPECT_EQ(sockets.forgetCount, 2);
  EXPECT_EQ(sockets.KeptSockets(), 0);
  EXPECT_TRUE(sockets.AllClosed());
}

// A socket the platform will not make non-blocking is not kept: the exchange uses it as
// its own, waits for room before the send, and closes it.
TEST(KeptSocket, OneThatCannotBeNonBlockingIsNotKept) {
  FakeSocketLayer sockets;
  auto session = NewSession(sockets);
  AnswerEvery(sockets, "v");
  sockets.Fail(Call::kSetNonBlocking);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_TRUE(sockets.AllClosed());
  EXPECT_EQ(sockets.KeptSockets(), 0);
  EXPECT_EQ(sockets.writableWaits.size(), 1u);
  ASSERT_EQ(session->Load(), ONDRIX_OK);
  EXPECT_EQ(sockets.OpenCount(), 1u);
  EXPECT_EQ(sockets.writableWaits.size(), 1u);
}

}  // namespace
}  // namespace ondrix
