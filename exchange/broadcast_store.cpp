// SPDX-License-Identifier: MIT
// The store of a session's broadcast answers: building each answer's block, the bounds,
// and reading a block back into the host's records.
#include "exchange/broadcast_store.h"

#include <cstring>

#include "exchange/snmp_session.h"

namespace ondrix {
namespace {

// A block: the header, then each recorded value as its oid text's length (2 bytes) and
// text, type (4), length (4), and the handed-on value's length (2) and bytes.
constexpr size_t kAddressAt = 0;
constexpr size_t kErrorStatusAt = kAddressAt + kAgentAddressSize;
constexpr size_t kRecordedAt = kErrorStatusAt + sizeof(int32_t);
constexpr size_t kUnansweredAt = kRecordedAt + sizeof(uint32_t);
constexpr size_t kHeaderSize = kUnansweredAt + sizeof(uint32_t);

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  uint8_t bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

template <typename T>
T Get(const uint8_t*& at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  at += sizeof(T);
  return value;
}

// Whether a record hands on the value bytes of the view: the texts (an object identifier,
// an IpAddress, a Counter64) and an OCTET STRING's bytes; of every other value (Opaque
// among them) only the length.
bool HandsOnBytes(const RecordView& view) {
  return view.form == RecordView::Value::kText ||
         (view.form == RecordView::Value::kOctets && view.type == kTypeOctetString);
}

// One value into one record: the oid text with its terminator (the bytes behind it left
// as they were), type and length, and the value's bytes that were handed on with a zero
// behind them, an empty value text for a value none were handed on of.
void WriteValue(const uint8_t*& at, BroadcastOidMess& record) {
  const uint16_t oidTextBytes = Get<uint16_t>(at);
  std::memcpy(record.oid, at, oidTextBytes);
  record.oid[oidTextBytes] = '\0';
  at += oidTextBytes;
  record.type = Get<int32_t>(at);
  record.length = Get<int32_t>(at);
  const uint16_t valueBytes = Get<uint16_t>(at);
  // The zero behind a 256-byte value falls on the first filler byte, so it is written
  // through the record's bytes rather than past the end of the value field.
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  const size_t valueAt = offsetof(BroadcastOidMess, value);
  std::memcpy(bytes + valueAt, at, valueBytes);
  bytes[valueAt + valueBytes] = 0;
  at += valueBytes;
}

void WriteUnanswered(BroadcastOidMess& record) {
  record.oid[0] = '\0';
  record.value[0] = '\0';
  record.length = 0;
  record.type = 0;
}

}  // namespace

void BroadcastStore::Clear() {
  std::vector<std::unique_ptr<uint8_t[]>>().swap(answers_);
  std::vector<uint8_t>().swap(pending_);
  bytes_ = 0;
}

void BroadcastStore::Begin(const char (&agentAddress)[kAgentAddressSize], int32_t errorStatus) {
  pending_.assign(kHeaderSize, 0);
  std::memcpy(pending_.data() + kAddressAt, agentAddress, kAgentAddressSize);
  std::memcpy(pending_.data() + kErrorStatusAt, &errorStatus, sizeof(errorStatus));
  pendingRecorded_ = 0;
  pendingUnanswered_ = 0;
}

void BroadcastStore::Add(const VarBind& binding) {
  // Room for the texts the binding does not keep; the view tells how much it wrote.
  char nameRoom[kOidTextSize];
  char valueRoom[kValueSize];
  Add(binding.ViewAsRecord(nameRoom, valueRoom));
}

void BroadcastStore::Add(const RecordView& view) {
  const size_t valueBytes = HandsOnBytes(view) ? view.valueLength : 0;
  Put(pending_, static_cast<uint16_t>(view.nameLength));
  pending_.insert(pending_.end(), view.name, view.name + view.nameLength);
  Put(pending_, view.type);
  Put(pending_, view.length);
  Put(pending_, static_cast<uint16_t>(valueBytes));
  pending_.insert(pending_.end(), view.value, view.value + valueBytes);
  ++pendingRecorded_;
}

void BroadcastStore::AddUnanswered(uint32_t count) { pendingUnanswered_ += count; }

bool BroadcastStore::Commit() {
  const size_t size = pending_.size();
  if (Full() || bytes_ + size + kStoredAnswerOverhead > kMaxStoreBytes) return false;
  std::memcpy(pending_.data() + kRecordedAt, &pendingRecorded_, sizeof(uint32_t));
  std::memcpy(pending_.data() + kUnansweredAt, &pendingUnanswered_, sizeof(uint32_t));
  std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
  std::memcpy(block.get(), pending_.data(), size);
  answers_.push_back(std::move(block));
  bytes_ += size + kStoredAnswerOverhead;
  return true;
}

uint32_t BroadcastStore::ValueCount(size_t index) const {
  const uint8_t* at = answers_.at(index).get() + kRecordedAt;
  const uint32_t recorded = Get<uint32_t>(at);
  return recorded + Get<uint32_t>(at);
}

int32_t BroadcastStore::Read(int32_t index, BroadcastOidMess* records, int32_t max) const {
  if (static_cast<uint32_t>(index) >= answers_.size()) return kStoreNoEntry;
  const uint8_t* block = answers_[static_cast<uint32_t>(index)].get();
  const uint8_t* at = block + kRecordedAt;
  const uint32_t recorded = Get<uint32_t>(at);
  const uint32_t unanswered = Get<uint32_t>(at);
  if (static_cast<uint64_t>(recorded) + unanswered > static_cast<uint32_t>(max)) {
    return kStoreTooManyValues;
  }
  if (records == nullptr) return kStoreTooManyValues;
  // The address is a zero-terminated text, or all 21 characters of an IPX text.
  const char* address = reinterpret_cast<const char*>(block + kAddressAt);
  const size_t addressTextBytes = strnlen(address, kAgentAddressSize);
  std::memcpy(records[0].agentAddress, address, addressTextBytes);
  if (addressTextBytes < kAgentAddressSize) records[0].agentAddress[addressTextBytes] = '\0';
  std::memcpy(&records[0].errorStatus, block + kErrorStatusAt, sizeof(int32_t));
  if (max > 0) {
    at = block + kHeaderSize;
    for (uint32_t i = 0; i < recorded; ++i) WriteValue(at, records[i]);
    for (uint32_t i = 0; i < unanswered; ++i) WriteUnanswered(records[recorded + i]);
  }
  return kStoreWritten;
}

int32_t SnmpSession::GetBroadCastSize() const {
  return static_cast<int32_t>(broadcastResponses.Size());
}

int32_t SnmpSession::GetBroadCastValue(int32_t index, BroadcastOidMess* records,
                                       int32_t max) const {
  return broadcastResponses.Read(index, records, max);
}

}  // namespace ondrix
