// SPDX-License-Identifier: MIT
// LoadMany: the Loads of many sessions at once on the calling thread, over one socket of
// the call's own. Every request goes out first (in batches, with the answers that came
// meanwhile taken between them), then the answers are collected until each session has
// its own or its own wait has ended. Each session gets what its Load would give: the same
// request-id and request bytes, the answer taken by the same sender and request-id checks,
// the same result, its values readable through its own readers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/ber_decoder.h"
#include "exchange/snmp_session.h"

namespace ondrix {
namespace {

// Requests sent before the answers queued meanwhile are taken, and datagrams a receive
// takes at once: few enough that the socket's queue never overflows between two looks.
constexpr size_t kSendBatch = 256;
constexpr size_t kReceiveBatch = 32;

}  // namespace

// One session of the batch.
struct SnmpSession::BatchEntry {
  SnmpSession* session = nullptr;
  int32_t* result = nullptr;
  PeerAddress destination;
  uint64_t key = 0;  // the destination as one number, for the look-up by sender
  int64_t deadline = 0;
  bool waiting = false;
};

namespace {

uint64_t KeyOf(const PeerAddress& address) {
  uint32_t ipv4 = 0;
  std::memcpy(&ipv4, address.ipv4, 4);
  return (static_cast<uint64_t>(ipv4) << 16) | address.port;
}

}  // namespace

int32_t SnmpSession::LoadMany(SnmpSession* const* sessions, int32_t count, int32_t* results) {
  std::vector<BatchEntry> batch;
  batch.reserve(static_cast<size_t>(count));
  // A session the batch cannot carry runs its own Load after it: one named twice, one
  // over IPX, one whose agent is an IPv6 address (the batch's socket is IPv4), one on
  // another socket layer, one of SNMPv3 (whose discovery, resynchronisation and messages
  // of its own are each a round trip of its request).
  std::vector<int32_t> alone;
  SocketLayer* layer = nullptr;
  for (int32_t k = 0; k < count; ++k) {
    SnmpSession* session = sessions[k];
    if (session == nullptr) {
      results[k] = kExchangeNoAnswer;
      continue;
    }
    if (layer == nullptr) layer = session->sockets;
    if (session->inBatch_ || session->transport == kTransportIpx ||
        IsIpv6AddressText(session->agentAddress.c_str()) || session->sockets != layer ||
        session->IsV3()) {
      alone.push_back(k);
      continue;
    }
    // Seen: named again, it runs alone, as above.
    session->inBatch_ = true;
    if (!session->PrepareLoad()) {
      results[k] = kExchangeNotEncoded;
      continue;
    }
    BatchEntry entry;
    entry.session = session;
    entry.result = &results[k];
    entry.destination = session->AgentIpv4Address();
    entry.key = KeyOf(entry.destination);
    *entry.result = kExchangeNoAnswer;
    batch.push_back(entry);
  }
  if (!batch.empty()) CollectBatch(*layer, batch.data(), batch.size());
  for (int32_t k = 0; k < count; ++k) {
    if (sessions[k] != nullptr) sessions[k]->inBatch_ = false;
  }
  for (const int32_t k : alone) results[k] = sessions[k]->Load();
  int32_t answered = 0;
  for (int32_t k = 0; k < count; ++k) answered += results[k] == kExchangeOk ? 1 : 0;
  return answered;
}

// Sends every request of the batch from one socket and takes the answers until each
// session has its own or its wait has ended.
void SnmpSession::CollectBatch(SocketLayer& layer, BatchEntry* batch, size_t size) {
  OwnedSocket socket(layer, layer.Open(AddressFamily::kIpv4));
  if (!socket.IsOpen() || !layer.SetNonBlocking(socket.Get())) return;
  layer.RequestReceiveBuffer(socket.Get(), kManyAnswersReceiveBufferBytes);

  // The sessions by destination, for the answers' senders.
  std::vector<size_t> byKey(size);
  for (size_t k = 0; k < size; ++k) byKey[k] = k;
  std::sort(byKey.begin(), byKey.end(),
            [&](size_t a, size_t b) { return batch[a].key < batch[b].key; });
  std::vector<MessageBuffer> slots(kReceiveBatch);
  ReceiveResult received[kReceiveBatch];
  PeerAddress senders[kReceiveBatch];
  size_t waiting = 0;

  // Takes what is queued; false when the socket failed.
  auto takeQueued = [&]() {
    for (;;) {
      const size_t filled =
          layer.ReceiveEach(socket.Get(), slots.data(), received, senders, kReceiveBatch);
      for (size_t k = 0; k < filled; ++k) {
        if (received[k].status == ReceiveStatus::kFailed) return false;
        if (received[k].status != ReceiveStatus::kReceived) continue;
        const uint64_t key = KeyOf(senders[k]);
        auto first = std::lower_bound(byKey.begin(), byKey.end(), key, [&](size_t a, uint64_t v) {
          return batch[a].key < v;
        });
        for (auto at = first; at != byKey.end() && batch[*at].key == key; ++at) {
          BatchEntry& entry = batch[*at];
          if (!entry.waiting ||
              !IsAnswer(senders[k], entry.destination, slots[k].Data(), received[k].byteCount,
                        entry.session->requestId)) {
            continue;
          }
          // Decoded where it was received: nothing reads a session's responseBuffer after
          // the decoder, so a copy there would only cost.
          SnmpSession& session = *entry.session;
          *entry.result = session.LoadOutcome(session.DecodeAnswer(
              slots[k].Data(), static_cast<int32_t>(received[k].byteCount)));
          entry.waiting = false;
          --waiting;
          break;
        }
      }
      if (filled < kReceiveBatch) return true;
    }
  };

  std::vector<OutgoingDatagram> outgoing(kSendBatch);
  for (size_t start = 0; start < size; start += kSendBatch) {
    const size_t end = std::min(size, start + kSendBatch);
    for (size_t k = start; k < end; ++k) {
      SnmpSession& session = *batch[k].session;
      outgoing[k - start] = {session.requestBuffer.Data(), session.requestLength,
                             batch[k].destination};
    }
    size_t sent = start;
    bool waitedForRoom = false;
    while (sent < end) {
      const size_t went = layer.SendEach(socket.Get(), &outgoing[sent - start], end - sent);
      // Each request's wait starts when it goes out, as its Load's does.
      const int64_t now = layer.SteadyMicroseconds();
      size_t through = sent + went;
      if (through < end && waitedForRoom) {
        // Still no room, or a failure: that request shows only as a missing answer after
        // its wait, as it does in a Load.
        ++through;
      }
      for (size_t k = sent; k < through; ++k) {
        batch[k].deadline = now + batch[k].session->UnicastWaitLimit().TotalMicroseconds();
        batch[k].waiting = true;
        ++waiting;
      }
      waitedForRoom = through < end && !waitedForRoom;
      if (waitedForRoom) layer.WaitWritable(socket.Get(), WaitLimit::FromMicroseconds(10000));
      sent = through;
    }
    if (!takeQueued()) return;
  }

  // The earliest deadline of a session still waiting, looked at again once it passed.
  int64_t earliest = 0;
  while (waiting > 0) {
    const int64_t now = layer.SteadyMicroseconds();
    if (now >= earliest) {
      earliest = INT64_MAX;
      for (size_t k = 0; k < size; ++k) {
        BatchEntry& entry = batch[k];
        if (!entry.waiting) continue;
        if (entry.deadline <= now) {
          entry.waiting = false;
          --waiting;
          continue;
        }
        earliest = std::min(earliest, entry.deadline);
      }
      if (waiting == 0) return;
    }
    const WaitResult waited =
        layer.WaitReadable(socket.Get(), WaitLimit::FromMicroseconds(earliest - now));
    if (waited == WaitResult::kFailed) return;
    if (waited == WaitResult::kReady && !takeQueued()) return;
  }
}

}  // namespace ondrix
