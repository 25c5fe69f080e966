// SPDX-License-Identifier: MIT
// Building a binding from a host's record, and the dotted-text conversions both ways.
#include "bindings/var_bind.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace ondrix {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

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

}  // namespace

// Both holders at least double when they grow, so that a walk through values or names
// of rising length grows each binding's holder a few times only.
void OidArray::Grow(uint16_t count) {
  uint32_t grown = 2u * capacity;
  if (grown > kMaxOidComponents) grown = kMaxOidComponents;
  if (grown < count) grown = count;
  owned = std::make_unique<uint32_t[]>(grown);
  components = owned.get();
  capacity = static_cast<uint16_t>(grown);
}

void OctetBuffer::Grow(size_t size) {
  size_t grown = 2u * storageBytes;
  if (grown > UINT16_MAX) grown = UINT16_MAX;
  if (grown < size) grown = size;
  owned.reset(new uint8_t[grown]);
  bytes = owned.get();
  storageBytes = static_cast<uint16_t>(grown);
}

size_t DecimalDigits(uint32_t value) {
  size_t digits = 1;
  while (value >= 10) {
    value /= 10;
    ++digits;
  }
  return digits;
}

uint32_t ConvertDecimal(const char* text, const char* end) {
  while (text < end && IsSpace(*text)) ++text;
  bool negative = false;
  if (text < end && (*text == '+' || *text == '-')) {
    negative = *text == '-';
    ++text;
  }
  uint32_t value = 0;
  while (text < end && *text >= '0' && *text <= '9') {
    value = value * 10u + static_cast<uint32_t>(*text - '0');
    ++text;
  }
  return negative ? 0u - value : value;
}

size_t FormatUnsigned(uint32_t value, char* out) {
  char digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  out[count] = '\0';
  return count;
}

uint16_t OidPartCount(const char* text, const char* end) {
  const size_t parts = 1 + static_cast<size_t>(std::count(text, end, '.'));
  // An array counts its components in 16 bits; a record's 512-byte field never comes
  // near that.
  return static_cast<uint16_t>(parts > UINT16_MAX ? UINT16_MAX : parts);
}

uint16_t ParseOidText(const char* text, const char* end, uint32_t* out, bool* outPlain) {
  // Plain: every part is the decimal number FormatOid writes, with no sign, space or
  // leading zero, below 2^32, and no part is left out by the count.
  bool plain = true;
  uint32_t count = 0;
  const char* start = text;
  for (;;) {
    // A part of digits only, the common case, is accumulated at once; wrapping modulo
    // 2^64 leaves the value modulo 2^32 that the decimal conversion gives. Any other
    // part goes through the decimal conversion.
    const char* p = start;
    uint64_t value = 0;
    unsigned digit = 0;
    while (p < end && (digit = static_cast<unsigned>(*p - '0')) < 10) {
      value = value * 10u + digit;
      ++p;
    }
    const char* partEnd = p;
    if (p < end && *p != '.') {
      const void* dot = std::memchr(p, '.', static_cast<size_t>(end - p));
      partEnd = dot != nullptr ? static_cast<const char*>(dot) : end;
      plain = false;
      out[count] = ConvertDecimal(start, partEnd);
    } else {
      const size_t partLen = static_cast<size_t>(p - start);
      plain = plain && partLen > 0 && partLen <= 10 && (start[0] != '0' || partLen == 1) &&
              value <= UINT32_MAX;
      out[count] = static_cast<uint32_t>(value);
    }
    ++count;
    if (partEnd == end) break;
    if (count == UINT16_MAX) {
      plain = false;
      break;
    }
    start = partEnd + 1;
  }
  *outPlain = plain;
  return static_cast<uint16_t>(count);
}

std::unique_ptr<OidArray> ParseOidText(const char* text) {
  const char* end = text + std::strlen(text);
  auto oid = std::make_unique<OidArray>();
  const uint16_t count = OidPartCount(text, end);
  oid->owned = std::make_unique<uint32_t[]>(count);
  oid->components = oid->owned.get();
  bool plain = false;
  oid->length = ParseOidText(text, end, oid->components, &plain);
  oid->capacity = oid->length;
  return oid;
}

size_t FormatOid(const OidArray* oid, char* out, size_t size) {
  if (size == 0) return 0;
  size_t written = 0;
  out[0] = '\0';
  if (oid == nullptr) return 0;
  // A dot, ten digits and FormatUnsigned's terminator.
  constexpr size_t kMaxPartSize = 12;
  for (uint16_t i = 0; i < oid->length; ++i) {
    if (size - written >= kMaxPartSize) {
      // Room for any number: written in place. Digits stored byte by byte and read back
      // as wider words by a copy would stall the store buffer on every component.
      if (i > 0) out[written++] = '.';
      written += FormatUnsigned(oid->components[i], out + written);
      continue;
    }
    char number[kMaxPartSize];
    size_t numberLen = 0;
    if (i > 0) number[numberLen++] = '.';
    numberLen += FormatUnsigned(oid->components[i], number + numberLen);
    if (numberLen > size - 1 - written) numberLen = size - 1 - written;  // cut to fit
    for (size_t k = 0; k < numberLen; ++k) out[written + k] = number[k];
    written += numberLen;
    if (written == size - 1) break;
  }
  out[written] = '\0';
  return written;
}

bool OidArray::SameComponents(const OidArray& other) const {
  return length == other.length && components != nullptr && other.components != nullptr &&
         std::memcmp(components, other.components, length * sizeof(uint32_t)) == 0;
}

size_t VarBind::OidToText(bool which, char* out, size_t size) const {
  return FormatOid(which ? responseOid : responseName, out, size);
}

namespace {

// Characters of the dotted text of an IpAddress value's octets.
size_t IpAddressTextLength(const OctetBuffer& octets) {
  size_t length = octets.length > 0 ? octets.length - 1u : 0;
  for (uint16_t i = 0; i < octets.length; ++i) length += DecimalDigits(octets.bytes[i]);
  return length;
}

}  // namespace

bool VarBind::ValueFitsRecord() const {
  if (!responseDecoded || !IsOctetType(responseType) || responseOctets == nullptr) return true;
  if (responseType == kTypeIpAddress) return IpAddressTextLength(*responseOctets) < kValueSize;
  return responseOctets->length <= kValueSize;
}

bool VarBind::ExceedsRequestCapacity() const {
  return requestType == kTypeOctetString && requestOctets != nullptr && responseDecoded &&
         IsOctetType(responseType) && responseOctets != nullptr &&
         responseOctets->length > requestOctets->capacity;
}

bool VarBind::HoldsReceivedValue() const {
  if (!responseDecoded || responseName == nullptr) return false;
  if (IsOctetType(responseType)) return responseOctets != nullptr;
  if (responseType == kTypeObjectIdentifier) return responseOid != nullptr;
  return true;
}

void VarBind::ToOidMess(OidMess& record) const {
  if (!HoldsReceivedValue()) {
    record.oid[0] = '\0';
    record.value[0] = '\0';
    record.length = 0;
    record.type = 0;
    return;
  }
  if (name != nullptr && name->text != nullptr &&
      (responseNameIsName || responseName->SameComponents(*name))) {
    // An answer naming what was asked, as every Get answer does.
    std::memcpy(record.oid, name->text, name->textLen + 1u);
  } else {
    OidToText(false, record.oid, kOidTextSize);
  }
  record.type = responseType;
  if (!ValueFitsRecord()) {
    record.value[0] = '\0';
    record.length = 0;
  } else if (IsIntegerType(responseType)) {
    record.value[0] = '\0';
    record.length = responseInteger;
  } else if (responseType == kTypeOctetString || responseType == kTypeOpaque) {
    const size_t count = responseOctets->length;
    std::memcpy(record.value, responseOctets->bytes, count);
    if (count < kValueSize) record.value[count] = '\0';
    record.length = static_cast<int32_t>(count);
  } else if (responseType == kTypeObjectIdentifier) {
    record.length = static_cast<int32_t>(OidToText(true, record.value, kValueSize));
  } else if (responseType == kTypeIpAddress) {
    // The whole text fits: ValueFitsRecord held.
    std::memset(record.value, 0, kValueSize - 1);
    size_t written = 0;
    for (uint16_t i = 0; i < responseOctets->length; ++i) {
      if (i > 0) record.value[written++] = '.';
      written += FormatUnsigned(responseOctets->bytes[i], record.value + written);
    }
    record.value[written] = '\0';
    record.length = static_cast<int32_t>(written);
  }
  // Every other type (NULL among them) leaves value and length as the record held them.
}

// --- The list and its storage ------------------------------------------------------

namespace {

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
    case ValueForm::kNone:
      break;
  }
  return bound;
}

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
  binding = VarBind{};
  binding.name = name;
}

void BindingList::Clear() {
  for (size_t i = 0; i < count_; ++i) ReleaseHolders(bindings_[i], true);
  if (intactNames_ > count_) intactNames_ = count_;
  count_ = 0;
  blockUsed_ = 0;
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
    }
  }
  block_ = std::move(block);
  blockSize_ = words * sizeof(uint64_t);
  // Only the list's own part of the block came along.
  if (intactNames_ > count_) intactNames_ = count_;
}

bool BindingList::Append(const OidMess* records, size_t count, PrepareOidContent prepare) {
  size_t bound = 0;
  size_t accepted = 0;
  while (accepted < count) {
    const size_t room = RoomBound(records[accepted]);
    if (room == 0) break;
    bound += room;
    ++accepted;
  }
  if (accepted > 0) {
    ReserveBlock(blockUsed_ + bound);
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
    if (!Build(records[i], room, &binding, prepare)) {
      ReleaseHolders(binding, false);
      if (intactNames_ > count_) intactNames_ = count_;
      blockUsed_ = static_cast<size_t>(start - base);
      return false;
    }
    ++count_;
    blockUsed_ = static_cast<size_t>(room.at - base);
    // A binding may take more room than the one built here before (another type, a longer
    // value): the kept names it reached, from the next one on, are no longer whole.
    if (count_ < intactNames_ && reinterpret_cast<uintptr_t>(bindings_[count_].name) <
                                     reinterpret_cast<uintptr_t>(room.at)) {
      intactNames_ = count_;
    }
  }
  return accepted == count;
}

OidArray* BindingList::BuildName(const OidMess& record, Room& room, OidArray* previous,
                                  PrepareOidContent prepare) {
  const char* text = record.oid;
  const size_t textLen = std::strlen(text);
  OidArray* place = room.Take<OidArray>(1);
  if (place == nullptr) return nullptr;
  if (previous == place && previous->text != nullptr && previous->textLen == textLen &&
      std::memcmp(previous->text, text, textLen) == 0) {
    // The same name where it was: its components, content and text follow it unchanged.
    room.at = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>(previous->text)) + textLen + 1;
    return previous;
  }
  // Whatever lay here ends; everything behind it may be overwritten from now on.
  intactNames_ = count_ + 1;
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
                        PrepareOidContent prepare) {
  VarBind& binding = *outBinding;
  OidArray* previous = count_ < intactNames_ ? binding.name : nullptr;
  binding.name = nullptr;
  binding.requestType = record.type;
  if ((binding.name = BuildName(record, room, previous, prepare)) == nullptr) return false;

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
  switch (FormOfType(binding.requestType)) {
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
    case ValueForm::kNone:
      break;
  }
  return true;
}

}  // namespace ondrix
