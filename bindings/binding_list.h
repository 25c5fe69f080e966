// SPDX-License-Identifier: MIT
// The session's ordered list of bindings and the storage their holders lie in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "bindings/var_bind.h"
#include "ondrix.h"

namespace ondrix {

// Writes the BER content of a request identifier into room (roomSize bytes, at least five
// a component) once, for every later request to copy, and returns the bytes it took (none
// for an identifier that cannot be encoded). The codec, which lies above the bindings,
// hands its encoder in.
using PrepareOidContent = size_t (*)(OidArray& oid, uint8_t* room, size_t roomSize);

// The session's ordered list of bindings. The bindings and everything their holders
// hold live in two pieces of storage that the list owns and keeps when it is emptied:
// an array of bindings and one block for the holders, their components and bytes. Both
// grow at most once per Append, so that loading a list of any length allocates at most
// twice, and loading one again after Clear allocates nothing while it needs no more room
// than before; a name loaded again where it lay is not even parsed again. A host that
// loads two lists in turn finds both where they lay: a list loaded after Clear is laid
// out behind the last one when the block has room for it there, and the next list where
// the one before that lay (two layouts taking turns; a small list's block is made with
// room for two). Only a
// received name or value longer than its holder's first room grows that holder on its
// own (see OidArray::EnsureCapacity).
//
// An entry is handed out as a pointer to the binding, which stays where it is until the
// list grows or is emptied.
//
// Behind the list lie the bindings that an SNMPv2c GetBulk answer carried past it, which
// have a received side only (no name, no request). Their slots are made as an answer
// first reaches them, in blocks that double, and kept: an answer no longer than one
// before fills them without allocating. The readers read the list and then those the
// last answer carried (ReadableCount, Readable); the list's own operations (size,
// operator[], the walk, Append, Clear) know only the bindings that were asked.
class BindingList {
 public:
  BindingList();
  BindingList(const BindingList&) = delete;
  BindingList& operator=(const BindingList&) = delete;
  ~BindingList();

  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  VarBind* operator[](size_t index) { return &bindings_[index]; }
  const VarBind* operator[](size_t index) const { return &bindings_[index]; }
  VarBind* back() { return &bindings_[count_ - 1]; }

  // Walks the list handing out each binding's pointer, as operator[] does.
  template <typename Binding>
  class Walker {
   public:
    explicit Walker(Binding* at) : at_(at) {}
    Binding* operator*() const { return at_; }
    Walker& operator++() {
      ++at_;
      return *this;
    }
    bool operator!=(const Walker& other) const { return at_ != other.at_; }

   private:
    Binding* at_;
  };
  Walker<VarBind> begin() { return Walker<VarBind>(bindings_.data()); }
  Walker<VarBind> end() { return Walker<VarBind>(bindings_.data() + count_); }
  Walker<const VarBind> begin() const { return Walker<const VarBind>(bindings_.data()); }
  Walker<const VarBind> end() const { return Walker<const VarBind>(bindings_.data() + count_); }

  // Appends one binding per record, in order. False at the first record refused: the
  // bindings of the records ahead of it stay, the records behind it are not read.
  // prepare writes an identifier's BER content into the room it is given (see
  // PrepareOidContent).
  bool Append(const OidMess* records, size_t count, PrepareOidContent prepare);
  // Empties the list; its storage is kept for the next Append.
  void Clear();
  // Changes whenever the request side of the list may have changed, so that a request
  // encoded from the first n bindings at one revision is their request while the revision
  // stays and the list holds n or more. An Append changes it unless each binding it builds
  // is the one the list held at that position before the last Clear, built again as it
  // was: the same name where it lay, the same type and a value without holders (an
  // integer, NULL, a Counter64, none) of the same number; a host that loads the same
  // names again for every poll keeps its request.
  uint64_t RequestRevision() const { return requestRevision_; }

  // The bindings the readers read: the list's, then those the last answer carried past
  // it (see SetAnswered).
  size_t ReadableCount() const { return count_ + answeredPastList_; }
  const VarBind* Readable(size_t index) const {
    return index < count_ ? &bindings_[index] : received_[index - count_];
  }
  // The binding the decoder writes an answer's binding at position into: the list's, or
  // past it a slot of the received bindings, made when none is there yet.
  VarBind* ForAnswer(size_t position) {
    if (position < count_) return &bindings_[position];
    const size_t past = position - count_;
    if (past >= received_.size()) MakeReceivedSlots(past + 1);
    return received_[past];
  }
  // An answer of count bindings was decoded whole: those past the list become readable,
  // as many as it carried past it.
  void SetAnswered(size_t count) { answeredPastList_ = count > count_ ? count - count_ : 0; }

 private:
  struct Room;
  struct ReceivedSlot;
  void MakeReceivedSlots(size_t count);
  // *outRebuilt: the binding is the one the slot held, built again as it was.
  bool Build(const OidMess& record, Room& room, VarBind* outBinding,
             PrepareOidContent prepare, bool* outRebuilt);
  // *outKept: previous was taken as it was.
  OidArray* BuildName(const OidMess& record, Room& room, OidArray* previous,
                      PrepareOidContent prepare, bool* outKept);
  void ReserveBlock(size_t bytes);
  bool FirstNameLiesIn(int layout, const OidMess& first) const;
  void StartList(const OidMess& first, size_t bound);
  void ReleaseHolders(VarBind& binding, bool keepName);

  // The first count_ are the list; the slots behind them are kept for the next Append.
  std::vector<VarBind> bindings_;
  size_t count_ = 0;
  uint64_t requestRevision_ = 0;
  // The layout of the list the last Clear emptied, whose bindings the Appends after it may
  // build again without changing the revision: a name is kept only at a position that
  // list held (Clear ends the intact names there), and a slot's request is that list's.
  int clearedLayout_ = 0;
  // The layout the list lies in: 0 from the block's start, 1 from secondStart_, where
  // layout 0's list ended when layout 1's was laid out behind it.
  int layout_ = 0;
  size_t secondStart_ = 0;
  size_t firstEnd_ = 0;  // where layout 0's last list ended
  // Of each layout, the leading slots whose name holder (laidOutNames), with its
  // components, content and text, still lies in the block as their last build left it: a
  // reload of the same name at the same place takes it as it is, parsed and encoded
  // already. A layout's names lie in slot order, so a binding built up to a point ends
  // those from the next slot whose name lies before that point.
  size_t intactNames_[2] = {0, 0};
  std::unique_ptr<uint64_t[]> block_;  // 8-byte words: every holder is aligned in it
  size_t blockSize_ = 0;               // bytes
  size_t blockUsed_ = 0;
  // The received bindings' slots, in blocks that never move, and each one's binding in
  // order; the first answeredPastList_ are readable.
  std::vector<std::unique_ptr<ReceivedSlot[]>> receivedBlocks_;
  std::vector<VarBind*> received_;
  size_t answeredPastList_ = 0;
};

}  // namespace ondrix
