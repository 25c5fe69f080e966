// SPDX-License-Identifier: MIT
// The binding list: building each binding from a host's record, and the block that holds
// every binding's holders.
#include "bindings/binding_list.h"

#include <cstring>
#include <new>
#include <type_traits>

#include "bindings/dotted_text.h"

namespace ondrix {
namespace {

// A text field holds its terminator inside the field.
bool TerminatedWithin(const char* field, size_t size) {
  return std::memchr(field, '\0', size) != nullptr;
}

// A record's type-4, 64 or 68 length must describe bytes of its value field.
bool OctetLengthFits(int32_t length) {
  return length >= 0 && static_cast<size_t>(length) <= kValueSize;
}

// The IpAddress text: three parts ended by dots, then the rest; each part taken
// through the decimal conversion, modulo 256.
bool ParseIpAddressText(const OidMess& record, uint8_t outOctets[4]) {
  char text[kValueSize + 1];
  std::memcpy(text, record.value, static_cast<size_t>(record.length));
  text[record.length] = '\0';
  const char* position = text;
  const char* end = position + std::strlen(position);
  for (int octet = 0; octet < 3; ++octet) {
    const char* dot = static_cast<const char*>(std::memchr(position, '.', end - position));
    if (dot == nullptr) return false;
    outOctets[octet] = static_cast<uint8_t>(ConvertDecimal(position, dot));
    position = dot + 1;
  }
  outOctets[3] = static_cast<uint8_t>(ConvertDecimal(position, end));
  return true;
}

// A binding's room is cut into at most this many pieces (holders, their components and
// bytes), each with at most alignof(OidArray) - 1 bytes of padding before it.
constexpr size_t kMaxPieces = 12;
constexpr size_t kPaddingBound = kMaxPieces * (alignof(OidArray) - 1);

template <typename T>
size_t PieceBound(size_t count) {
  return count * sizeof(T);
}

// What a record's binding takes of the block at most, or 0 for a record refused. The
// encoded content of an identifier takes at most five bytes a component, its kept text
// at most the host's text.
size_t RoomBound(const OidMess& record) {
  if (!TerminatedWithin(record.oid, kOidTextSize)) return 0;
  const int32_t type = record.type;
  if (IsOctetType(type) && !OctetLengthFits(record.length)) return 0;
  if (type == kTypeObjectIdentifier && !TerminatedWithin(record.value, kValueSize)) return 0;
  uint8_t address[4];
  if (type == kTypeIpAddress && record.length != 4 && !ParseIpAddressText(record, address)) {
    return 0;
  }
  const size_t textLen = std::strlen(record.oid);
  const size_t parts = OidPartCount(record.oid, record.oid + textLen);
  size_t bound = kPaddingBound + PieceBound<OidArray>(2) + PieceBound<uint32_t>(parts) +
                 PieceBound<uint8_t>(5 * parts) + PieceBound<char>(textLen + 1) +
                 PieceBound<uint32_t>(kReceivedOidCapacity);
  const size_t recordLen = static_cast<size_t>(record.length);
  const size_t receivedOctets =
      PieceBound<OctetBuffer>(1) + PieceBound<uint8_t>(kReceivedOctetsSize);
  const size_t receivedOid = PieceBound<OidArray>(1) + PieceBound<uint32_t>(kReceivedOidCapacity);
  switch (FormOfType(type)) {
    case ValueForm::kOctets:
      bound += PieceBound<OctetBuffer>(1) +
               PieceBound<uint8_t>(recordLen + 1 > 4 ? recordLen + 1 : 4) + receivedOctets;
      break;
    case ValueForm::kNull:
      bound += receivedOctets + receivedOid;
      break;
    case ValueForm::kOid: {
      const size_t valueParts =
          OidPartCount(record.value, record.value + std::strlen(record.value));
      bound += PieceBound<OidArray>(1) + PieceBound<uint32_t>(valueParts) +
               PieceBound<uint8_t>(5 * valueParts) + receivedOid;
      break;
    }
    case ValueForm::kInteger:
    case ValueForm::kCounter64:
    case ValueForm::kException:
    case ValueForm::kNone:
      break;
  }
  return bound;
}

// A list whose block needs at most this many bytes gets a block with room for two such
// lists, so that a host loading two lists in turn finds both where they lay: ten names
// with NULL values take about 6 KiB.
constexpr size_t kTwoListsBlockBound = 16 * 1024;

// Both parts of the list grow by half at least: a list loaded a few records at a time
// is copied a few times only, and holds at most half again what it needs.
size_t GrownSize(size_t size) { return size + size / 2; }

template <typename T>
bool InRange(const T* pointer, const uint8_t* base, size_t size) {
  const auto at = reinterpret_cast<uintptr_t>(pointer);
  const auto start = reinterpret_cast<uintptr_t>(base);
  return pointer != nullptr && at >= start && at - start < size;
}

// A pointer into the old block, moved to the same place in the new one.
template <typename T>
void Rebase(T*& pointer, const uint8_t* oldBase, size_t oldSize, uint8_t* newBase) {
  if (!InRange(pointer, oldBase, oldSize)) return;
  const size_t offset = reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(oldBase);
  pointer = reinterpret_cast<T*>(newBase + offset);
}

// A holder moved into its place in the new block, with what it points to in the old one.
template <typename Holder>
void MoveHolder(Holder*& holder, const uint8_t* oldBase, size_t oldSize, uint8_t* newBase) {
  if (holder == nullptr) return;
  Holder* from = holder;
  Rebase(holder, oldBase, oldSize, newBase);
  Holder* to = new (holder) Holder(std::move(*from));
  from->~Holder();
  if constexpr (std::is_same_v<Holder, OidArray>) {
    Rebase(to->components, oldBase, oldSize, newBase);
    Rebase(to->encodedContent, oldBase, oldSize, newBase);
    Rebase(to->text, oldBase, oldSize, newBase);
  } else {
    Rebase(to->bytes, oldBase, oldSize, newBase);
  }
}

}  // namespace

// The free part of the block that the bindings of one Append are cut from.
struct BindingList::Room {
  uint8_t* at;
  uint8_t* end;

  template <typename T>
  T* Take(size_t count) {
    const auto address = reinterpret_cast<uintptr_t>(at);
    const size_t padding = (alignof(T) - address % alignof(T)) % alignof(T);
    if (padding + count * sizeof(T) > static_cast<size_t>(end - at)) return nullptr;
    at += padding;
    T* piece = reinterpret_cast<T*>(at);
    at += count * sizeof(T);
    return piece;
  }
  template <typename Holder>
  Holder* Make() {
    Holder* place = Take<Holder>(1);
    return place != nullptr ? new (place) Holder() : nullptr;
  }
  size_t Left() const { return static_cast<size_t>(end - at); }
};

// A received binding past the list, with its holders and their first room beside it, as
// large as a list binding's received holders start.
struct BindingList::ReceivedSlot {
  VarBind binding;
  OidArray name;
  OidArray oid;
  OctetBuffer octets;
  uint32_t nameRoom[kReceivedOidCapacity];
  uint32_t oidRoom[kReceivedOidCapacity];
  uint8_t octetRoom[kReceivedOctetsSize];

  ReceivedSlot() {
    name.components = nameRoom;
    name.capacity = kReceivedOidCapacity;
    oid.components = oidRoom;
    oid.capacity = kReceivedOidCapacity;
    octets.bytes = octetRoom;
    octets.storageBytes = static_cast<uint16_t>(kReceivedOctetsSize);
    binding.responseName = &name;
    binding.responseOid = &oid;
    binding.responseOctets = &octets;
  }
  ReceivedSlot(const ReceivedSlot&) = delete;
  ReceivedSlot& operator=(const ReceivedSlot&) = delete;
};

namespace {

// The first block of received slots: a GetBulk of the default ten repetitions fits.
constexpr size_t kFirstReceivedBlock = 16;

}  // namespace

void BindingList::MakeReceivedSlots(size_t count) {
  while (received_.size() < count) {
    // Each block as large as all before it: a longer answer allocates a few times only.
    const size_t blockCount = received_.empty() ? kFirstReceivedBlock : received_.size();
    std::unique_ptr<ReceivedSlot[]> block(new ReceivedSlot[blockCount]);
    received_.reserve(received_.size() + blockCount);
    for (size_t i = 0; i < blockCount; ++i) received_.push_back(&block[i].binding);
    receivedBlocks_.push_back(std::move(block));
  }
}

BindingList::BindingList() = default;

BindingList::~BindingList() {
  Clear();
  // The names kept behind the list own nothing; their storage goes with the block.
}

void BindingList::ReleaseHolders(VarBind& binding, bool keepName) {
  // A name that owns nothing may stay for a later Append to take again.
  OidArray* name = binding.name;
  if (name != nullptr && (!keepName || name->owned != nullptr)) {
    name->~OidArray();
    name = nullptr;
  }
  for (OidArray* oid : {binding.requestOid, binding.responseName, binding.responseOid}) {
    if (oid != nullptr) oid->~OidArray();
  }
  for (OctetBuffer* octets : {binding.requestOctets, binding.responseOctets}) {
    if (octets != nullptr) octets->~OctetBuffer();
  }
  OidArray* const laidOut[2] = {binding.laidOutNames[0], binding.laidOutNames[1]};
  const VarBind request = binding;
  binding = VarBind{};
  binding.name = name;
  binding.laidOutNames[0] = laidOut[0];
  binding.laidOutNames[1] = laidOut[1];
  if (keepName) {
    // What the request held without holders stays with the name, for the next build here
    // to tell whether it built the same binding again.
    binding.requestType = request.requestType;
    binding.requestInteger = request.requestInteger;
    binding.requestCounter64 = request.requestCounter64;
    binding.requestCounter64Read = request.requestCounter64Read;
  }
}

void BindingList::Clear() {
  clearedLayout_ = layout_;
  for (size_t i = 0; i < count_; ++i) ReleaseHolders(bindings_[i], true);
  if (intactNames_[layout_] > count_) intactNames_[layout_] = count_;
  if (layout_ == 0 && count_ > 0) firstEnd_ = blockUsed_;
  count_ = 0;
  blockUsed_ = 0;
  answeredPastList_ = 0;
}

void BindingList::ReserveBlock(size_t bytes) {
  if (bytes <= blockSize_) return;
  size_t grown = GrownSize(blockSize_);
  if (grown < bytes) grown = bytes;
  const size_t words = (grown + sizeof(uint64_t) - 1) / sizeof(uint64_t);
  std::unique_ptr<uint64_t[]> block(new uint64_t[words]);
  auto* newBase = reinterpret_cast<uint8_t*>(block.get());
  if (blockUsed_ > 0) {
    const auto* oldBase = reinterpret_cast<const uint8_t*>(block_.get());
    // The received bytes and components go along: what the last answer wrote stays.
    std::memcpy(newBase, oldBase, blockUsed_);
    for (size_t i = 0; i < count_; ++i) {
      VarBind& binding = bindings_[i];
      MoveHolder(binding.name, oldBase, blockUsed_, newBase);
      MoveHolder(binding.requestOid, oldBase, blockUsed_, newBase);
      MoveHolder(binding.responseName, oldBase, blockUsed_, newBase);
      MoveHolder(binding.responseOid, oldBase, blockUsed_, newBase);
      MoveHolder(binding.requestOctets, oldBase, blockUsed_, newBase);
      MoveHolder(binding.responseOctets, oldBase, blockUsed_, newBase);
      binding.laidOutNames[layout_] = binding.name;
    }
  }
  block_ = std::move(block);
  blockSize_ = words * sizeof(uint64_t);
  // Only the list's own part of the block came along.
  if (intactNames_[layout_] > count_) intactNames_[layout_] = count_;
  intactNames_[1 - layout_] = 0;
}

bool BindingList::FirstNameLiesIn(int layout, const OidMess& first) const {
  if (intactNames_[layout] == 0) return false;
  const OidArray* name = bindings_[0].laidOutNames[layout];
  return name->text != nullptr && std::strcmp(name->text, first.oid) == 0;
}

void BindingList::StartList(const OidMess& first, size_t bound) {
  // A list that begins with the name one layout's list began with goes there again;
  // another goes where the list before the last one lay: behind layout 0's last list
  // when the block holds it there as it is, else from the block's start.
  int layout = 1 - layout_;
  if (FirstNameLiesIn(layout_, first)) {
    layout = layout_;
  } else if (!FirstNameLiesIn(layout, first)) {
    intactNames_[layout] = 0;
  }
  if (layout == 1 && intactNames_[1] == 0) secondStart_ = firstEnd_;
  if (layout == 1 && (secondStart_ == 0 || secondStart_ < firstEnd_ ||
                      secondStart_ + bound > blockSize_)) {
    layout = 0;
  }
  layout_ = layout;
  blockUsed_ = layout == 0 ? 0 : secondStart_;
}

bool BindingList::Append(const OidMess* records, size_t count, PrepareOidContent prepare) {
  // New bindings take the positions of those an answer carried past the list.
  answeredPastList_ = 0;
  size_t bound = 0;
  size_t accepted = 0;
  while (accepted < count) {
    const size_t room = RoomBound(records[accepted]);
    if (room == 0) break;
    bound += room;
    ++accepted;
  }
  if (accepted > 0) {
    if (count_ == 0) StartList(records[0], bound);
    const size_t blockNeeded = blockUsed_ + bound;
    if (blockNeeded > blockSize_) {
      ReserveBlock(count_ == 0 && blockNeeded <= kTwoListsBlockBound ? 2 * blockNeeded
                                                                     : blockNeeded);
    }
    const size_t needed = count_ + accepted;
    if (needed > bindings_.capacity()) {
      const size_t grown = GrownSize(bindings_.capacity());
      bindings_.reserve(needed > grown ? needed : grown);
    }
  }
  auto* base = reinterpret_cast<uint8_t*>(block_.get());
  Room room{base + blockUsed_, base + blockSize_};
  for (size_t i = 0; i < accepted; ++i) {
    uint8_t* start = room.at;
    if (count_ == bindings_.size()) bindings_.emplace_back();
    VarBind& binding = bindings_[count_];
    bool rebuilt = false;
    const bool built = Build(records[i], room, &binding, prepare, &rebuilt);
    if (!built || !rebuilt || layout_ != clearedLayout_) ++requestRevision_;
    // Layout 0's list has reached the other layout's: none of its names is whole.
    if (layout_ == 0 && static_cast<size_t>(room.at - base) > secondStart_) intactNames_[1] = 0;
    if (!built) {
      ReleaseHolders(binding, false);
      if (intactNames_[layout_] > count_) intactNames_[layout_] = count_;
      blockUsed_ = static_cast<size_t>(start - base);
      return false;
    }
    ++count_;
    blockUsed_ = static_cast<size_t>(room.at - base);
    // A binding may take more room than the one built here before (another type, a longer
    // value): the kept names it reached, from the next one on, are no longer whole.
    size_t& intact = intactNames_[layout_];
    if (count_ < intact && reinterpret_cast<uintptr_t>(bindings_[count_].laidOutNames[layout_]) <
                               reinterpret_cast<uintptr_t>(room.at)) {
      intact = count_;
    }
  }
  return accepted == count;
}

OidArray* BindingList::BuildName(const OidMess& record, Room& room, OidArray* previous,
                                  PrepareOidContent prepare, bool* outKept) {
  *outKept = false;
  const char* text = record.oid;
  const size_t textLen = std::strlen(text);
  OidArray* place = room.Take<OidArray>(1);
  if (place == nullptr) return nullptr;
  if (previous == place && previous->text != nullptr && previous->textLen == textLen &&
      std::memcmp(previous->text, text, textLen) == 0) {
    // The same name where it was: its components, content and text follow it unchanged.
    room.at = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(previous->text)) + textLen + 1;
    *outKept = true;
    return previous;
  }
  // Whatever lay here ends; everything behind it may be overwritten from now on.
  intactNames_[layout_] = count_ + 1;
  OidArray* name = new (place) OidArray();
  bool plain = false;
  // Parsed in place: the bound holds room for every part.
  if ((name->components = room.Take<uint32_t>(0)) == nullptr) return nullptr;
  name->length = name->capacity = ParseOidText(text, text + textLen, name->components, &plain);
  room.at += name->length * sizeof(uint32_t);
  // The request side never changes from here on, so what every request and readback
  // needs of the name is made now.
  room.at += prepare(*name, room.at, room.Left());
  if (plain && textLen + 1 <= room.Left()) {
    std::memcpy(room.at, text, textLen + 1);
    name->text = reinterpret_cast<const char*>(room.at);
    name->textLen = static_cast<uint16_t>(textLen);
    room.at += textLen + 1;
  }
  return name;
}

bool BindingList::Build(const OidMess& record, Room& room, VarBind* outBinding,
                        PrepareOidContent prepare, bool* outRebuilt) {
  VarBind& binding = *outBinding;
  *outRebuilt = false;
  OidArray* previous = count_ < intactNames_[layout_] ? binding.laidOutNames[layout_] : nullptr;
  // What the slot held before (see ReleaseHolders), against what this build makes.
  const VarBind before = binding;
  binding.requestInteger = 0;
  binding.requestCounter64 = 0;
  binding.requestCounter64Read = false;
  binding.name = nullptr;
  binding.requestType = record.type;
  bool nameKept = false;
  if ((binding.name = BuildName(record, room, previous, prepare, &nameKept)) == nullptr) {
    return false;
  }
  binding.laidOutNames[layout_] = binding.name;

  auto makeOid = [&room](uint16_t capacity) -> OidArray* {
    OidArray* oid = room.Make<OidArray>();
    if (oid == nullptr || (oid->components = room.Take<uint32_t>(capacity)) == nullptr) {
      return nullptr;
    }
    oid->capacity = capacity;
    return oid;
  };
  auto makeOctets = [&room](size_t storageBytes) -> OctetBuffer* {
    OctetBuffer* octets = room.Make<OctetBuffer>();
    if (octets == nullptr || (octets->bytes = room.Take<uint8_t>(storageBytes)) == nullptr) {
      return nullptr;
    }
    octets->storageBytes = static_cast<uint16_t>(storageBytes);
    return octets;
  };
  if ((binding.responseName = makeOid(kReceivedOidCapacity)) == nullptr) return false;

  const size_t recordLen = static_cast<size_t>(record.length);
  // Built by the widest rules: a binding may be loaded before its session's version is
  // set, and a value SNMPv1 does not know needs no holder.
  switch (FormOfType(binding.requestType, TypeRules::kSnmpV2c)) {
    case ValueForm::kInteger:
      binding.requestInteger = record.length;
      break;
    case ValueForm::kOctets:
      if (binding.requestType != kTypeIpAddress) {
        if ((binding.requestOctets = makeOctets(recordLen + 1)) == nullptr) return false;
        if (recordLen > 0) std::memcpy(binding.requestOctets->bytes, record.value, recordLen);
        binding.requestOctets->length = static_cast<uint16_t>(recordLen);
      } else {
        // An IpAddress goes out as four octets, given as such or as dotted text.
        uint8_t address[4] = {};
        if (recordLen == 4) {
          std::memcpy(address, record.value, 4);
        } else if (!ParseIpAddressText(record, address)) {
          return false;
        }
        binding.requestOctets = makeOctets(recordLen + 1 > 4 ? recordLen + 1 : 4);
        if (binding.requestOctets == nullptr) return false;
        std::memcpy(binding.requestOctets->bytes, address, 4);
        binding.requestOctets->length = 4;
      }
      if ((binding.responseOctets = makeOctets(kReceivedOctetsSize)) == nullptr) return false;
      break;
    case ValueForm::kNull:
      if ((binding.responseOctets = makeOctets(kReceivedOctetsSize)) == nullptr ||
          (binding.responseOid = makeOid(kReceivedOidCapacity)) == nullptr) {
        return false;
      }
      break;
    case ValueForm::kOid: {
      const char* value = record.value;
      const char* valueEnd = value + std::strlen(value);
      OidArray* oid = makeOid(0);
      if (oid == nullptr) return false;
      binding.requestOid = oid;
      bool valuePlain = false;
      oid->length = oid->capacity = ParseOidText(value, valueEnd, oid->components, &valuePlain);
      room.at += oid->length * sizeof(uint32_t);
      room.at += prepare(*oid, room.at, room.Left());
      if ((binding.responseOid = makeOid(kReceivedOidCapacity)) == nullptr) return false;
      break;
    }
    case ValueForm::kCounter64: {
      // Read whatever the session's version: only an SNMPv2c session sends it, and
      // refuses one whose text did not read.
      const char* end = static_cast<const char*>(std::memchr(record.value, '\0', kValueSize));
      binding.requestCounter64Read =
          end != nullptr && ReadUnsigned64Text(record.value, end, &binding.requestCounter64);
      break;
    }
    case ValueForm::kException:
    case ValueForm::kNone:
      break;
  }
  const ValueForm form = FormOfType(binding.requestType, TypeRules::kSnmpV2c);
  *outRebuilt = nameKept && form != ValueForm::kOctets && form != ValueForm::kOid &&
                before.requestType == binding.requestType &&
                before.requestInteger == binding.requestInteger &&
                before.requestCounter64 == binding.requestCounter64 &&
                before.requestCounter64Read == binding.requestCounter64Read;
  return true;
}

}  // namespace ondrix
