// SPDX-License-Identifier: MIT
// One variable binding of a session's list: what the host asked to send, built from an
// OidMess record, and what the last decoded answer put at the same position; the holders
// of its identifiers and octets, and the kinds of the value types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
  kTypeCounter64 = ONDRIX_COUNTER64,
  kTypeNoSuchObject = ONDRIX_NO_SUCH_OBJECT,
  kTypeNoSuchInstance = ONDRIX_NO_SUCH_INSTANCE,
  kTypeEndOfMibView = ONDRIX_END_OF_MIB_VIEW,
};

// Which version's types a message is read and written by: SNMPv1's (RFC 1155), or
// SNMPv2c's, which add Counter64 and the three exception values (RFC 3416 section 3).
// A session's version chooses (SessionFields::Rules); under SNMPv1's rules the types
// SNMPv2c adds are types without a value, as every type SNMPv1 does not know.
enum class TypeRules : uint8_t { kSnmpV1, kSnmpV2c };

// What a value of each type is, in the binding and on the wire: the one table of the
// types' kinds, which building a binding, the encoder, the decoder and the readers share.
// kCounter64 is an unsigned 64-bit integer; kException a value that is only its type.
enum class ValueForm : uint8_t { kInteger, kOctets, kNull, kOid, kCounter64, kException, kNone };

constexpr ValueForm FormOfType(int32_t type, TypeRules rules = TypeRules::kSnmpV1) {
  if (rules == TypeRules::kSnmpV2c) {
    switch (type) {
      case kTypeCounter64:
        return ValueForm::kCounter64;
      case kTypeNoSuchObject:
      case kTypeNoSuchInstance:
      case kTypeEndOfMibView:
        return ValueForm::kException;
      default:
        break;
    }
  }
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
// The longest dotted text of an identifier: ten digits a component and the dots between.
inline constexpr size_t kMaxOidTextLength = 11 * kMaxOidComponents - 1;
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

// A received binding as a record shows it, without the record: what ToOidMess writes,
// and what the broadcast store keeps of it. Its texts lie in the binding's holders where
// they are kept there, and otherwise in the rooms given to ViewAsRecord.
struct RecordView {
  // How the record's value field and length come out.
  enum class Value : uint8_t {
    kEmpty,   // an empty text; length is an integer's value, or 0
    kOctets,  // valueLength bytes, then a zero if the field has room for it
    kText,    // valueLength characters and a terminator, in the value room already
    kLeft,    // value and length stay as the record held them (NULL, types without a value)
  };
  const char* name = "";  // nameLength characters and a terminator
  size_t nameLength = 0;
  int32_t type = 0;
  Value form = Value::kEmpty;
  int32_t length = 0;  // 0 where the record's is left
  const char* value = nullptr;
  size_t valueLength = 0;
};

// One binding. Its holders lie in the storage of the list that holds it; an absent
// holder is a null pointer.
class VarBind {
 public:
  // Writes the received name, type and value into a record. A value the record cannot
  // hold whole (see ValueFitsRecord) is written as empty, length 0: never cut.
  void ToOidMess(OidMess& record) const;
  // The same as a view. A name or value text the binding does not keep is written into
  // nameRoom or valueRoom, the record's own fields for ToOidMess; the room behind an
  // IpAddress text is zeroed, as ToOidMess leaves a record's value field.
  RecordView ViewAsRecord(char (&nameRoom)[kOidTextSize], char (&valueRoom)[kValueSize]) const;
  // Whether the received value fits the record's value field: an octet value of at most
  // 256 bytes, an IpAddress or object-identifier text of at most 255 characters; any
  // other value does.
  bool ValueFitsRecord() const;
  // Whether a binding sent as OCTET STRING received an octet value longer than its
  // request's capacity (255 bytes).
  bool ExceedsRequestCapacity() const;
  // Dotted text of responseName (which = false) or responseOid (which = true) into out,
  // cut to fit size bytes with its terminator. Returns the number of characters.
  size_t OidToText(bool which, char* out, size_t size) const;

  int32_t requestType = 0;
  int32_t requestInteger = 0;
  // A request of type 70: the number its record's decimal text gives, when the text
  // read as one (requestCounter64Read); sent only by an SNMPv2c session, which refuses
  // to encode a text that did not read.
  uint64_t requestCounter64 = 0;
  bool requestCounter64Read = false;
  // What the decoder read the received value as, by the session's rules: the readers
  // show a Counter64 or an exception value only where it was read as one.
  ValueForm responseForm = ValueForm::kNone;
  int32_t responseType = 0;
  int32_t responseInteger = 0;
  uint64_t responseCounter64 = 0;
  OidArray* name = nullptr;
  // The list's own: the name holder each of its two layouts last built at this position
  // (see BindingList), which a reload of the same name there takes as it is.
  OidArray* laidOutNames[2] = {nullptr, nullptr};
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
};

}  // namespace ondrix
