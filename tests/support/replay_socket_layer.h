// SPDX-License-Identifier: MIT
// A socket layer that allocates nothing and reaches no network: every call succeeds at
// once, nothing is sent anywhere, and each receive hands out the one answer it was made
// with, for as long as the derived layer names a sender for it. The allocation tests and
// the memory benchmark run whole exchanges on it.
#pragma once

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "exchange/socket_layer.h"

namespace ondrix::test {

class ReplaySocketLayer : public SocketLayer {
 public:
  explicit ReplaySocketLayer(std::vector<uint8_t> answer) : answer_(std::move(answer)) {}

  bool Start() override { return true; }
  int32_t End() override { return 0; }
  SocketHandle Open(AddressFamily) override { return 7; }
  bool Bind(SocketHandle, const PeerAddress&) override { return true; }
  bool SetNonBlocking(SocketHandle) override { return true; }
  bool PermitBroadcast(SocketHandle) override { return true; }
  bool RequestReceiveBuffer(SocketHandle, int32_t) override { return true; }
  WaitResult Wait(SocketHandle, Readiness, WaitLimit) override { return WaitResult::kReady; }
  int32_t SendTo(SocketHandle, const uint8_t*, size_t count, const PeerAddress& to) override {
    Sent(to);
    return static_cast<int32_t>(count);
  }
  ReceiveResult ReceiveFrom(SocketHandle, MessageBuffer& buffer,
                            PeerAddress* outSender) override {
    ReceiveResult result;
    PeerAddress sender;
    if (!NextSender(&sender)) {
      result.status = ReceiveStatus::kNothingWaiting;
      return result;
    }
    buffer.Reserve(answer_.size());
    std::memcpy(buffer.Data(), answer_.data(), answer_.size());
    if (outSender != nullptr) *outSender = sender;
    result.status = ReceiveStatus::kReceived;
    result.byteCount = answer_.size();
    return result;
  }
  void Close(SocketHandle) override {}
  void Forget(SocketHandle) override {}
  uint32_t InterfaceIndex(const char*) override { return 0; }
  bool HostName(char*, size_t) override { return false; }
  bool HostAddresses(const char*, std::vector<PeerAddress>*) override { return false; }
  void PauseOneMillisecond() override {}

 protected:
  // Each destination a request goes to.
  virtual void Sent(const PeerAddress&) {}
  // Whether the answer waits once more, and from whom.
  virtual bool NextSender(PeerAddress* sender) = 0;

 private:
  std::vector<uint8_t> answer_;
};

}  // namespace ondrix::test
