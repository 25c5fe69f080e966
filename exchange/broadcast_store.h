// SPDX-License-Identifier: MIT
// The answers of a session's last broadcast: each stored answer one compact block with
// the sender's address text and the values it carried, bounded in number and bytes, and
// read back into BroadcastOidMess records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bindings/var_bind.h"
#include "ondrix.h"

namespace ondrix {

inline constexpr size_t kAgentAddressSize = sizeof(BroadcastOidMess::agentAddress);
inline constexpr size_t kMaxStoredAnswers = ONDRIX_MAX_BROADCAST_ANSWERS;
inline constexpr size_t kMaxStoreBytes = ONDRIX_MAX_BROADCAST_STORE_BYTES;

// What a stored answer costs besides its block, as the byte bound counts it: its place in
// the index and the allocator's own header.
inline constexpr size_t kStoredAnswerOverhead = 3 * sizeof(void*);

// Results of GetBroadCastValue.
inline constexpr int32_t kStoreWritten = ONDRIX_STORE_WRITTEN;
inline constexpr int32_t kStoreNoEntry = ONDRIX_STORE_NO_ENTRY;
inline constexpr int32_t kStoreTooManyValues = ONDRIX_STORE_TOO_MANY_VALUES;

// An answer costs what it carried: per recorded value its oid text, type, length and the
// bytes a record hands on (types 4, 6 and 64), and for the bindings it did not carry only
// their number. A 776-byte OidMess per binding of the session's list would let a flood of
// tiny answers grow the host by hundreds of times the bytes sent.
class BroadcastStore {
 public:
  // Empties the store and gives its memory back.
  void Clear();
  size_t Size() const { return answers_.size(); }
  // The memory the stored answers take, as the byte bound counts it.
  size_t Bytes() const { return bytes_; }
  // Whether the store holds as many answers as it may: the next one would be dropped.
  bool Full() const { return answers_.size() >= kMaxStoredAnswers; }

  // One answer is built with Begin, then Add for each value recorded in the order of the
  // session's bindings and AddUnanswered for the bindings after them that the answer did
  // not carry, and stored by Commit, unless the store would then pass its bounds.
  void Begin(const char (&agentAddress)[kAgentAddressSize], int32_t errorStatus);
  // A decoded binding's value, as ToOidMess would write it into a cleared record.
  void Add(const VarBind& binding);
  // A value as a record shows it (name, type, length and the bytes of an octet value).
  void Add(const RecordView& view);
  // Bindings that read as not answered: empty oid, type 0, empty value, length 0.
  void AddUnanswered(uint32_t count);
  // True when the answer was stored, false when it was dropped for the bounds.
  bool Commit();

  // The number of values of the answer at index (recorded and unanswered alike).
  uint32_t ValueCount(size_t index) const;
  // GetBroadCastValue: the agent's address and error-status into records[0], value i
  // into records[i]. kStoreNoEntry when there is no answer at index (whatever records
  // is), kStoreTooManyValues when it has more values than max or records is null.
  int32_t Read(int32_t index, BroadcastOidMess* records, int32_t max) const;

 private:
  std::vector<uint8_t> pending_;  // the answer being built; reused from one to the next
  uint32_t pendingRecorded_ = 0;
  uint32_t pendingUnanswered_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> answers_;
  size_t bytes_ = 0;
};

}  // namespace ondrix
