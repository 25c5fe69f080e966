// SPDX-License-Identifier: MIT
// The codec side by side: Ondrix's encoder and decoder on a session against net-snmp's
// snmp_build and snmp_parse, on the exact bytes of bench/messages, each checked once
// against the file before it is repeated. These reach into the session as Load does, so a
// change of the session's binding storage is followed here, in one place.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "codec/ber_decoder.h"
#include "codec/ber_encoder.h"
#include "exchange/snmp_session.h"
#include "netsnmp_peer.h"
#include "operation.h"

namespace ondrix::bench {
namespace {

constexpr int32_t kTransportUdp = ONDRIX_TRANSPORT_UDP;
constexpr int32_t kRequestIdOfMessages = 1;

std::unique_ptr<SnmpSession> NewSession() {
  return std::make_unique<SnmpSession>("public", ONDRIX_GET, kTransportUdp, kRequestIdOfMessages,
                                       PlatformSocketLayer());
}

// What Load does before encoding: the request holds every binding of the list.
void CountBindings(SnmpSession& session) {
  session.bindingCount = static_cast<int32_t>(session.bindings.size());
}

// A session as Load leaves it just before encoding: request-id 1, the bindings counted.
std::unique_ptr<SnmpSession> LoadedSession(const std::vector<OidMess>& records) {
  auto session = NewSession();
  session->SetOidMess(records.data(), static_cast<int32_t>(records.size()));
  CountBindings(*session);
  return session;
}

std::vector<OidMess> RecordsOf(const std::string& message) {
  return message == "get10" || message == "resp10" ? Get10Records() : Get1Records();
}

// The other list a host alternates with the message's own: as many names of the same
// length, other numbers (sysName.0; ifOutOctets.1 to .10), so that the binding list's
// reload shortcut, which takes a name loaded again where it lay before, never applies.
std::vector<OidMess> OtherRecordsOf(const std::string& message) {
  std::vector<OidMess> records = RecordsOf(message);
  for (OidMess& record : records) {
    std::string text = record.oid;
    if (message == "get10") {
      text.replace(text.find(".2.2.1.10."), 10, ".2.2.1.16.");
    } else {
      text.replace(text.find(".1.1.1."), 7, ".1.1.5.");
    }
    record = NullRecord(text.c_str());
  }
  return records;
}

bool SameBytes(const uint8_t* bytes, size_t count, const std::vector<uint8_t>& expected,
               const char* who, std::string* error) {
  if (count == expected.size() && std::memcmp(bytes, expected.data(), count) == 0) return true;
  *error = std::string(who) + " wrote " + Hex(bytes, count) + ", the file holds " +
           Hex(expected.data(), expected.size());
  return false;
}

std::unique_ptr<Operation> OndrixEncode(const std::string& message, std::string* error) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  std::shared_ptr<SnmpSession> session = LoadedSession(RecordsOf(message));
  uint16_t length = 0;
  if (BerEncoder().EncodeRequest(*session, session->requestBuffer, &length) != 0) {
    *error = "EncodeRequest refused the bindings";
    return nullptr;
  }
  if (!SameBytes(session->requestBuffer.Data(), length, expected, "EncodeRequest", error)) {
    return nullptr;
  }
  return Repeating([session, encoder = BerEncoder(), length]() mutable {
    const bool encoded = encoder.EncodeRequest(*session, session->requestBuffer, &length) == 0;
    Escape(session->requestBuffer.Data());
    return encoded;
  });
}

std::unique_ptr<Operation> NetSnmpBuild(const std::string& message, std::string* error) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  auto request = std::make_shared<netsnmp::ReadyRequest>(netsnmp::NamesOf(RecordsOf(message)));
  const uint8_t* bytes = nullptr;
  size_t count = 0;
  if (!request->Build(&bytes, &count)) {
    *error = "snmp_build failed";
    return nullptr;
  }
  if (!SameBytes(bytes, count, expected, "snmp_build", error)) return nullptr;
  return Repeating([request, bytes, count]() mutable {
    const bool built = request->Build(&bytes, &count);
    Escape(bytes);
    return built;
  });
}

// The host's whole road for one request: records in, the message out, the list emptied.
// alternate: every other request loads the other list of names, as a host polling two
// sets of objects in turn does; otherwise the same names every time.
std::unique_ptr<Operation> OndrixHostPath(const std::string& message, bool alternate,
                                          std::string* error) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  std::shared_ptr<SnmpSession> session = NewSession();
  const std::vector<OidMess> lists[2] = {RecordsOf(message),
                                         alternate ? OtherRecordsOf(message) : RecordsOf(message)};
  auto once = [session, lists, turn = 0]() mutable {
    const std::vector<OidMess>& records = lists[turn];
    turn ^= 1;
    uint16_t length = 0;
    const bool encoded =
        session->SetOidMess(records.data(), static_cast<int32_t>(records.size())) == 1 &&
        (CountBindings(*session),
         BerEncoder().EncodeRequest(*session, session->requestBuffer, &length) == 0);
    session->requestLength = length;
    Escape(session->requestBuffer.Data());
    session->OidMessClear();
    return encoded;
  };
  if (!once()) {
    *error = "the host path did not encode";
    return nullptr;
  }
  if (!SameBytes(session->requestBuffer.Data(), session->requestLength, expected, "host path",
                 error)) {
    return nullptr;
  }
  if (!once() || session->requestLength != expected.size()) {
    *error = "the host path did not encode the other list";
    return nullptr;
  }
  return Repeating(once);
}

std::unique_ptr<Operation> NetSnmpHostPath(const std::string& message, bool alternate,
                                           std::string* error) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  const std::vector<netsnmp::Name> lists[2] = {
      netsnmp::NamesOf(RecordsOf(message)),
      netsnmp::NamesOf(alternate ? OtherRecordsOf(message) : RecordsOf(message))};
  std::vector<uint8_t> bytes;
  if (netsnmp::CreateAddBuildFree(lists[0], &bytes) == 0) {
    *error = "net-snmp did not build";
    return nullptr;
  }
  if (!SameBytes(bytes.data(), bytes.size(), expected, "create+add+build+free", error)) {
    return nullptr;
  }
  return Repeating([lists, turn = 0]() mutable {
    const std::vector<netsnmp::Name>& names = lists[turn];
    turn ^= 1;
    return netsnmp::CreateAddBuildFree(names, nullptr) != 0;
  });
}

// What the readback of each message must give: checked once before repeating.
bool ReadbackHolds(const std::string& message, const OidMess* records) {
  if (message == "resp10") {
    for (int i = 0; i < 10; ++i) {
      char oid[64];
      std::snprintf(oid, sizeof(oid), "1.3.6.1.2.1.2.2.1.10.%d", i + 1);
      if (std::strcmp(records[i].oid, oid) != 0 || records[i].type != ONDRIX_COUNTER ||
          records[i].length != 1000000000 + i + 1) {
        return false;
      }
    }
    return true;
  }
  if (std::strcmp(records[0].oid, "1.3.6.1.2.1.1.1.0") != 0 ||
      records[0].type != ONDRIX_OCTET_STRING || records[0].length != 200) {
    return false;
  }
  for (int k = 0; k < 200; ++k) {
    if (static_cast<uint8_t>(records[0].value[k]) != 0x20 + k % 95) return false;
  }
  return true;
}

// readback: every binding read back into records, as a host reads an answer, or the
// decode alone.
std::unique_ptr<Operation> OndrixDecode(const std::string& message, bool readback,
                                        std::string* error) {
  const std::vector<uint8_t> bytes = ReadMessage(message);
  const std::vector<OidMess> request = RecordsOf(message);
  std::shared_ptr<SnmpSession> session = LoadedSession(request);
  auto records = std::make_shared<std::vector<OidMess>>(request.size());
  auto once = [session, records, bytes, readback] {
    const bool decoded =
        BerDecoder().DecodeResponse(*session, bytes.data(), static_cast<int32_t>(bytes.size())) ==
            0 &&
        (!readback ||
         session->GetValuesEx(records->data(), static_cast<int32_t>(records->size())) == 0);
    Escape(records->data());
    Escape(session.get());
    return decoded;
  };
  // Checked with the readback either way.
  if (bytes.empty() || !once() ||
      session->GetValuesEx(records->data(), static_cast<int32_t>(records->size())) != 0 ||
      !ReadbackHolds(message, records->data())) {
    *error = "DecodeResponse or its readback did not give the message's values";
    return nullptr;
  }
  return Repeating(once);
}

std::unique_ptr<Operation> NetSnmpParse(const std::string& message, bool readback,
                                        std::string* error) {
  const std::vector<uint8_t> bytes = ReadMessage(message);
  auto values =
      std::make_shared<std::vector<netsnmp::ReadValue>>(RecordsOf(message).size());
  if (bytes.empty() || !netsnmp::ParseReadAndFree(bytes.data(), bytes.size(), values.get()) ||
      (*values)[0].type != (message == "resp10" ? ONDRIX_COUNTER : ONDRIX_OCTET_STRING)) {
    *error = "snmp_parse refused the message or gave other values";
    return nullptr;
  }
  if (!readback) {
    return Repeating([bytes] { return netsnmp::ParseAndFree(bytes.data(), bytes.size()); });
  }
  return Repeating([bytes, values] {
    const bool read = netsnmp::ParseReadAndFree(bytes.data(), bytes.size(), values.get());
    Escape(values->data());
    return read;
  });
}

}  // namespace

std::vector<OperationCase> CodecCases() {
  std::vector<OperationCase> cases;
  using Make = std::unique_ptr<Operation> (*)(const std::string&, bool, std::string*);
  auto add = [&](const std::string& row, const char* side, Make make, const std::string& message,
                 bool variant) {
    cases.push_back({row, side, [make, message, variant](std::string* error) {
                       return make(message, variant, error);
                     }});
  };
  for (const std::string message : {"get1", "get10"}) {
    cases.push_back({"encode_" + message, "ondrix",
                     [message](std::string* error) { return OndrixEncode(message, error); }});
    cases.push_back({"encode_" + message, "netsnmp",
                     [message](std::string* error) { return NetSnmpBuild(message, error); }});
    // The headline alternates two lists of names; the same names every time is the
    // reload shortcut's own row.
    add("host_path_" + message, "ondrix", OndrixHostPath, message, true);
    add("host_path_" + message, "netsnmp", NetSnmpHostPath, message, true);
    add("host_path_" + message + "_same", "ondrix", OndrixHostPath, message, false);
    add("host_path_" + message + "_same", "netsnmp", NetSnmpHostPath, message, false);
  }
  // Like with like: both sides read every binding back, or neither does.
  for (const std::string message : {"resp10", "resp1s"}) {
    add("decode_" + message, "ondrix", OndrixDecode, message, true);
    add("decode_" + message, "netsnmp", NetSnmpParse, message, true);
    add("decode_" + message + "_bare", "ondrix", OndrixDecode, message, false);
    add("decode_" + message + "_bare", "netsnmp", NetSnmpParse, message, false);
  }
  return cases;
}

}  // namespace ondrix::bench
