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
std::unique_ptr<Operation> OndrixHostPath(const std::string& message, std::string* error) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  std::shared_ptr<SnmpSession> session = NewSession();
  auto once = [session, records = RecordsOf(message)]() {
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
  return Repeating(once);
}

std::unique_ptr<Operation> NetSnmpHostPath(const std::string& message, std::string* error) {
  const std::vector<uint8_t> expected = ReadMessage(message);
  const std::vector<netsnmp::Name> names = netsnmp::NamesOf(RecordsOf(message));
  std::vector<uint8_t> bytes;
  if (netsnmp::CreateAddBuildFree(names, &bytes) == 0) {
    *error = "net-snmp did not build";
    return nullptr;
  }
  if (!SameBytes(bytes.data(), bytes.size(), expected, "create+add+build+free", error)) {
    return nullptr;
  }
  return Repeating([names] { return netsnmp::CreateAddBuildFree(names, nullptr) != 0; });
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

std::unique_ptr<Operation> OndrixDecode(const std::string& message, std::string* error) {
  const std::vector<uint8_t> bytes = ReadMessage(message);
  const std::vector<OidMess> request = RecordsOf(message);
  std::shared_ptr<SnmpSession> session = LoadedSession(request);
  auto records = std::make_shared<std::vector<OidMess>>(request.size());
  auto once = [session, records, bytes] {
    const bool decoded =
        BerDecoder().DecodeResponse(*session, bytes.data(), static_cast<int32_t>(bytes.size())) ==
            0 &&
        session->GetValuesEx(records->data(), static_cast<int32_t>(records->size())) == 0;
    Escape(records->data());
    return decoded;
  };
  if (bytes.empty() || !once() || !ReadbackHolds(message, records->data())) {
    *error = "DecodeResponse or its readback did not give the message's values";
    return nullptr;
  }
  return Repeating(once);
}

std::unique_ptr<Operation> NetSnmpParse(const std::string& message, std::string* error) {
  const std::vector<uint8_t> bytes = ReadMessage(message);
  if (bytes.empty() || !netsnmp::ParseAndFree(bytes.data(), bytes.size())) {
    *error = "snmp_parse refused the message";
    return nullptr;
  }
  return Repeating([bytes] { return netsnmp::ParseAndFree(bytes.data(), bytes.size()); });
}

}  // namespace

std::vector<OperationCase> CodecCases() {
  std::vector<OperationCase> cases;
  auto add = [&](const std::string& row, const char* side,
                 std::unique_ptr<Operation> (*make)(const std::string&, std::string*),
                 const std::string& message) {
    cases.push_back({row, side, [make, message](std::string* error) { return make(message, error); }});
  };
  for (const std::string message : {"get1", "get10"}) {
    add("encode_" + message, "ondrix", OndrixEncode, message);
    add("encode_" + message, "netsnmp", NetSnmpBuild, message);
    add("host_path_" + message, "ondrix", OndrixHostPath, message);
    add("host_path_" + message, "netsnmp", NetSnmpHostPath, message);
  }
  for (const std::string message : {"resp10", "resp1s"}) {
    add("decode_" + message, "ondrix", OndrixDecode, message);
    add("decode_" + message, "netsnmp", NetSnmpParse, message);
  }
  return cases;
}

}  // namespace ondrix::bench
