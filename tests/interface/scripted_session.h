// SPDX-License-Identifier: MIT
// A session made by the Init export whose socket layer is then swapped for the scripted
// double, so that the exports' tests exchange without leaving the process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "codec/ber_decoder.h"
#include "exchange/snmp_session.h"
#include "fake_socket_layer.h"
#include "hex.h"
#include "ondrix.h"
#include "snmp_message.h"

namespace ondrix::test {

class ScriptedSession {
 public:
  ScriptedSession(const char* community, int32_t operation, int32_t transport, int32_t requestId)
      : handle(Init(community, operation, transport, requestId, nullptr)) {
    if (handle != nullptr) Session().sockets = &sockets;
  }
  ~ScriptedSession() { Quit(handle); }

  SnmpSession& Session() { return *reinterpret_cast<SnmpSession*>(handle); }

  // The agent answers every request with these bindings, echoing the request-id.
  void AnswerWith(std::vector<WireBinding> bindings, int32_t errorStatus = 0,
                  int32_t errorIndex = 0) {
    sockets.onSend = [=](const SentDatagram& sent, FakeSocketLayer& layer) {
      WireMessage answer;
      int32_t requestId = 0;
      ASSERT_TRUE(BerDecoder::ReadRequestId(sent.bytes.data(), sent.bytes.size(), &requestId));
      answer.requestId = requestId;
      answer.errorStatus = errorStatus;
      answer.errorIndex = errorIndex;
      answer.bindings = bindings;
      layer.Arrive(AddressFamily::kIpv4, Encode(answer), sent.destination);
    };
  }

  void LoadNullBindings(int count) {
    for (int i = 0; i < count; ++i) {
      OidMess record{};
      std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.2.1.1.%d.0", i + 1);
      record.type = ONDRIX_NULL;
      ASSERT_EQ(SetOidMess(&record, 1, handle), 1);
    }
  }

  int32_t SentRequestId(size_t index) const {
    int32_t requestId = 0;
    const auto& bytes = sockets.sent.at(index).bytes;
    EXPECT_TRUE(BerDecoder::ReadRequestId(bytes.data(), bytes.size(), &requestId));
    return requestId;
  }

  FakeSocketLayer sockets;
  OndrixHandle handle;
};

// The request's bytes behind the identifier and length of the whole message, as hex.
inline std::string MessageContent(const std::vector<uint8_t>& bytes) {
  const size_t headerBytes = bytes.at(1) < 0x80 ? 2 : 2 + (bytes[1] & 0x7F);
  return ToHex(std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(headerBytes),
                                    bytes.end()));
}

}  // namespace ondrix::test
