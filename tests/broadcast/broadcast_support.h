// SPDX-License-Identifier: MIT
// Shared by the broadcast tests: host records, answers built with the test-side message
// model, arrays of BroadcastOidMess as a host hands them over, and a socket double that
// also logs the order of its calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_socket_layer.h"
#include "ondrix.h"
#include "snmp_message.h"

namespace ondrix::test {

inline constexpr char kHostFill = 'Z';
// The request-id of the broadcasting sessions, which their agents echo.
inline constexpr int32_t kBroadcastRequestId = 41;
inline constexpr int32_t kHostFillInt = 0x5A5A5A5A;  // four bytes of kHostFill

// A record as a host fills it to ask for one value; the value field behind the value's
// bytes holds 'Q', so that a copy of more than length bytes shows.
inline OidMess HostRecord(const std::string& oid, int32_t type, const std::string& value = "",
                          int32_t length = 0) {
  OidMess record;
  std::memset(&record, 'Q', sizeof(record));
  std::memcpy(record.oid, oid.c_str(), oid.size() + 1);
  std::memcpy(record.value, value.data(), value.size() < sizeof(record.value) ? value.size()
                                                                              : sizeof(record.value));
  if (value.size() < sizeof(record.value)) record.value[value.size()] = '\0';
  record.length = length;
  record.type = type;
  return record;
}

inline OidMess NullRecord(const std::string& oid) { return HostRecord(oid, 5); }

inline std::vector<BroadcastOidMess> HostArray(size_t count) {
  std::vector<BroadcastOidMess> records(count);
  for (auto& record : records) std::memset(&record, kHostFill, sizeof(record));
  return records;
}

inline std::string BytesOf(const void* data, size_t size) {
  return std::string(static_cast<const char*>(data), size);
}

inline std::string BytesOf(const BroadcastOidMess& record) {
  return BytesOf(&record, sizeof(record));
}

// The agentAddress field as text, read as a host does: at most 21 characters.
inline std::string AddressText(const BroadcastOidMess& record) {
  return std::string(record.agentAddress, strnlen(record.agentAddress, sizeof(record.agentAddress)));
}

// A GetResponse with the given bindings, as an agent sends it.
inline std::vector<uint8_t> Answer(std::vector<WireBinding> bindings, int64_t errorStatus = 0,
                                   int64_t requestId = kBroadcastRequestId,
                                   const std::string& community = "public") {
  WireMessage message;
  message.community = community;
  message.pduTag = 0xA2;
  message.requestId = requestId;
  message.errorStatus = errorStatus;
  message.errorIndex = errorStatus != 0 ? 1 : 0;
  message.bindings = std::move(bindings);
  return Encode(message);
}

inline WireBinding Bound(const std::string& oid, WireValue value) {
  return WireBinding{ParseOid(oid), std::move(value)};
}

// What the collection did, in order.
enum class Step {
  kOpen,
  kBind,
  kNonBlocking,
  kPermitBroadcast,
  kReceiveBuffer,
  kParseIpv4,
  kSend,
  kReceivedDatagram,  // a receive that took a datagram, whatever became of it
  kReceivedNothing,   // a receive that found none waiting, or failed
  kPause,
  kClose,
};

class RecordingSocketLayer : public FakeSocketLayer {
 public:
  std::vector<Step> steps;

  SocketHandle Open(AddressFamily family) override {
    steps.push_back(Step::kOpen);
    return FakeSocketLayer::Open(family);
  }
  bool Bind(SocketHandle socket, const PeerAddress& local) override {
    steps.push_back(Step::kBind);
    return FakeSocketLayer::Bind(socket, local);
  }
  bool SetNonBlocking(SocketHandle socket) override {
    steps.push_back(Step::kNonBlocking);
    return FakeSocketLayer::SetNonBlocking(socket);
  }
  bool PermitBroadcast(SocketHandle socket) override {
    steps.push_back(Step::kPermitBroadcast);
    return FakeSocketLayer::PermitBroadcast(socket);
  }
  bool RequestReceiveBuffer(SocketHandle socket, int32_t bytes) override {
    steps.push_back(Step::kReceiveBuffer);
    return FakeSocketLayer::RequestReceiveBuffer(socket, bytes);
  }
  bool ParseIpv4(const char* text, uint8_t outAddress[4]) override {
    steps.push_back(Step::kParseIpv4);
    return FakeSocketLayer::ParseIpv4(text, outAddress);
  }
  int32_t SendTo(SocketHandle socket, const uint8_t* bytes, size_t count,
                 const PeerAddress& destination) override {
    steps.push_back(Step::kSend);
    return FakeSocketLayer::SendTo(socket, bytes, count, destination);
  }
  ReceiveResult ReceiveFrom(SocketHandle socket, MessageBuffer& buffer,
                            PeerAddress* outSender) override {
    const ReceiveResult result = FakeSocketLayer::ReceiveFrom(socket, buffer, outSender);
    const bool took = result.status == ReceiveStatus::kReceived ||
                      result.status == ReceiveStatus::kDiscarded;
    steps.push_back(took ? Step::kReceivedDatagram : Step::kReceivedNothing);
    return result;
  }
  void Close(SocketHandle socket) override {
    steps.push_back(Step::kClose);
    FakeSocketLayer::Close(socket);
  }
  void PauseOneMillisecond() override {
    steps.push_back(Step::kPause);
    FakeSocketLayer::PauseOneMillisecond();
  }

  // The steps with every run of one step folded into one entry.
  std::vector<Step> Folded() const {
    std::vector<Step> folded;
    for (Step step : steps) {
      if (folded.empty() || folded.back() != step) folded.push_back(step);
    }
    return folded;
  }

  size_t Count(Step wanted) const {
    size_t count = 0;
    for (Step step : steps) count += step == wanted ? 1 : 0;
    return count;
  }
};

}  // namespace ondrix::test
