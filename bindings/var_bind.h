// SPDX-License-Identifier: MIT
// The variable bindings of a session's list: what the host asked to send, built from an
// OidMess record, and what the last decoded answer put at the same position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ondrix.h"

namespace ondrix {

// Value type codes, as the header defines them: the BER identifier octet of each value.
enum ValueType : int32_t {
  kTypeBoolean = ONDRIX_BOOLEAN,
  kTypeInteger = ONDRIX_INTEGER,
  kTypeOctetString = ONDRIX_OCTET_STRING,
  kTypeNull = ONDRIX_NULL,
  kTypeObjectIdentifier = ONDRIX_OBJECT_IDENTIFIER,
  kTypeIpAddress = ONDRIX_IP_ADDRESS,
  kTypeCounter = ONDRIX_COUNTER,
  kTypeGauge = ONDRIX_GAUGE,
  kTypeTimeTicks = ONDRIX_TIME_TICKS,
  kTypeOpaque = ONDRIX_OPAQUE,
};

// What a value of each type is, in the binding and on the wire: the one table of the
// types' kinds, which building a binding, the encoder, the decoder and the readers share.
enum class ValueForm { kInteger, kOctets, kNull, kOid, kNone };

constexpr ValueForm FormOfType(int32_t type) {
  switch (type) {
    case kTypeBoolean:
    case kTypeInteger:
    case kTypeCounter:
    case kTypeGauge:
    case kTypeTimeTicks:
      return ValueForm::kInteger;
    case kTypeOctetString:
    case kTypeIpAddress:
    case kTypeOpaque:
      return ValueForm::kOctets;
    case kTypeNull:
      return ValueForm::kNull;
    case kTypeObjectIdentifier:
      return ValueForm::kOid;
    default:
      return ValueForm::kNone;
  }
}

// Types whose value is a 32-bit integer, on the wire and in the binding.
constexpr bool IsIntegerType(int32_t type) { return FormOfType(type) == ValueForm::kInteger; }
// The integer types whose 32 bits are an unsigned value (RFC 1155: 0 to 4294967295), so
// that their values from 2^31 on travel as five content bytes led by 00 (X.690 8.3).
constexpr bool IsUnsignedType(int32_t type) {
  return type == kTypeCounter || type == kTypeGauge || type == kTypeTimeTicks;
}
// Types whose value is a string of octets.
constexpr bool IsOctetType(int32_t type) { return FormOfType(type) == ValueForm::kOctets; }

// A received identifier's holder starts with room for the names of most tables and
// grows, once and for good, to at most kMaxOidComponents for a longer one.
inline constexpr uint16_t kReceivedOidCapacity = 30;
inline constexpr uint16_t kMaxOidComponents = ONDRIX_MAX_OID_COMPONENTS;
inline constexpr uint16_t kOctetCapacity = 255;
// A received octet value's holder starts with the room of a record's value field and
// grows, once and for good, for a longer value.
inline constexpr size_t kReceivedOctetsSize = 256;
inline constexpr size_t kOidTextSize = sizeof(OidMess::oid);
inline constexpr size_t kValueSize = sizeof(OidMess::value);

// One object identifier: at most capacity components, of which length are held. Its
// components lie in the storage of the binding list that made it, or in owned once the
// array grew or when it was parsed on its own.
struct OidArray {
  uint16_t length = 0;
  uint16_t capacity = 0;
  uint16_t encodedContentBytes = 0;
  uint16_t textLen = 0;
  uint32_t* components = nullptr;

  // Room for at least count components. Growing keeps none of those held: the decoder
  // grows an array only to store a whole identifier into it.
  void EnsureCapacity(uint16_t count) {
    if (count > capacity || components == nullptr) Grow(count);
  }
  void Grow(uint16_t count);

  // What a request identifier needs again and again, made once when its binding is
  // loaded: its BER content (encodedContentBytes bytes), which every request copies, and
  // its dotted text (textLen characters and a terminator), which a readback of an answer
  // carrying the same name copies. Absent on received identifiers and on identifiers the
  // encoder refuses; the text is absent too where the host's text is not the one
  // FormatOid writes. Either is then worked out each time.
  const uint8_t* encodedContent = nullptr;
  const char* text = nullptr;

  std::unique_ptr<uint32_t[]> owned;

  bool SameComponents(const OidArray& other) const;
};

// Dotted text of an identifier into out, cut to fit size bytes with its terminator.
// Returns the number of characters.
size_t FormatOid(const OidArray* oid, char* out, size_t size);
// The number of decimal digits of a component, as FormatOid writes it.
size_t DecimalDigits(uint32_t value);

// The components of dotted text: every part, empty ones included, is one component; a
// text of more than 65535 parts keeps its first 65535.
uint16_t OidPartCount(const char* text, const char* end);
// Stores the OidPartCount(text, end) components into out and returns their number.
// *outPlain tells whether the text is the one FormatOid writes for them.
uint16_t ParseOidText(const char* text, const char* end, uint32_t* out, bool* outPlain);
// The same into an array of its own.
std::unique_ptr<OidArray> ParseOidText(const char* text);

// One octet value. capacity is what a binding accepts (255); storageBytes is the size of
// bytes, which is what bounds every write. Its bytes lie in the binding list's storage,
// or in owned once the holder grew.
struct OctetBuffer {
  uint16_t length = 0;
  uint16_t capacity = kOctetCapacity;
  uint16_t storageBytes = 0;
  uint8_t* bytes = nullptr;
  std::unique_ptr<uint8_t[]> owned;

  // Storage for at least size bytes (at most 65535). Growing keeps none of the bytes
  // held: the decoder grows a holder only to copy a whole value into it.
  void EnsureStorage(size_t size) {
    if (size > storageBytes || bytes == nullptr) Grow(size);
  }
  void Grow(size_t size);
};

// One binding. Its holders lie in the storage of the list that holds it; an absent
// holder is a null pointer.
class VarBind {
 public:
  // Writes the received name, type and value into a record. A value the record cannot
  // hold whole (see ValueFitsRecord) is written as empty, length 0: never cut.
  void ToOidMess(OidMess& record) const;
  // Whether the received value fits the record's value field: an octet value of at most
  // 256 bytes, an IpAddress text of at most 255 characters; any other value does.
  bool ValueFitsRecord() const;
  // Whether a binding sent as OCTET STRING received an octet value longer than its
  // request's capacity (255 bytes).
  bool ExceedsRequestCapacity() const;
  // Dotted text of responseName (which = false) or responseOid (which = true) into out,
  // cut to fit size bytes with its terminator. Returns the number of characters.
  size_t OidToText(bool which, char* out, size_t size) const;

  int32_t requestType = 0;
  int32_t requestInteger = 0;
  int32_t responseType = 0;
  int32_t responseInteger = 0;
  OidArray* name = nullptr;
  OidArray* requestOid = nullptr;
  OctetBuffer* requestOctets = nullptr;
  uint16_t encodedLength = 0;
  // Set once a decoded answer has written responseName; until then the readers give
  // an empty record rather than holders that nothing has filled.
  bool responseDecoded = false;
  // Set by the decoder when the received name was the content the request sent, so
  // that a readback copies the name's kept text without comparing components.
  bool responseNameIsName = false;
  OidArray* responseName = nullptr;
  OidArray* responseOid = nullptr;
  OctetBuffer* responseOctets = nullptr;

 private:
  bool HoldsReceivedValue() const;
};

// Writes the BER content of a request identifier into room (roomSize bytes, at least five
// a component) once, for every later request to copy, and returns the bytes it took (none
// for an identifier that cannot be encoded). The codec, which lies above the bindings, hands its encoder in.
using PrepareOidContent = size_t (*)(OidArray& oid, uint8_t* room, size_t roomSize);

// The session's ordered list of bindings. The bindings and everything their holders
// hold live in two pieces of storage that the list owns and keeps when it is emptied:
// an array of bindings and one block for the holders, their components and bytes. Both
// grow at most once per Append, so that loading a list of any length allocates at most
// twice, and loading one again after Clear allocates nothing while it needs no more room
// than before; a name loaded again where it lay is not even parsed again. Only a
// received name or value longer than its holder's first room grows that holder on its
// own (see OidArray::EnsureCapacity).
//
// An entry is handed out as a pointer to the binding, which stays where it is until the
// list grows or is emptied.
class BindingList {
 public:
  BindingList() = default;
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

 private:
  struct Room;
  bool Build(const OidMess& record, Room& room, VarBind* outBinding,
             PrepareOidContent prepare);
  OidArray* BuildName(const OidMess& record, Room& room, OidArray* previous,
                      PrepareOidContent prepare);
  void ReserveBlock(size_t bytes);
  void ReleaseHolders(VarBind& binding, bool keepName);

  // The first count_ are the list; the slots behind them are kept for the next Append.
  std::vector<VarBind> bindings_;
  size_t count_ = 0;
  // The leading slots whose name holder, with its components, content and text, still
  // lies in the block as their last build left it: a reload of the same name at the
  // same place takes it as it is, parsed and encoded already. Their names lie in slot
  // order, so a binding built up to a point ends those from the next slot whose name
  // lies before that point.
  size_t intactNames_ = 0;
  std::unique_ptr<uint64_t[]> block_;  // 8-byte words: every holder is aligned in it
  size_t blockSize_ = 0;               // bytes
  size_t blockUsed_ = 0;
};

// Decimal conversion of atoi: leading white space, an optional sign, digits accumulated
// modulo 2^32 without an overflow check, stopping at the first non-digit.
uint32_t ConvertDecimal(const char* text, const char* end);

// Dotted decimal text of a 32-bit number into out (at least 11 bytes); returns its length.
size_t FormatUnsigned(uint32_t value, char* out);

}  // namespace ondrix
