// SPDX-License-Identifier: MIT
// The holders of a binding, and a received binding written into a host's record.
#include "bindings/var_bind.h"

#include <cstring>

#include "bindings/dotted_text.h"

namespace ondrix {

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

bool VarBind::ExceedsRequestCapacity() const {
  return requestType == kTypeOctetString && requestOctets != nullptr && responseDecoded &&
         responseForm == ValueForm::kOctets && responseOctets != nullptr &&
         responseOctets->length > requestOctets->capacity;
}

namespace {

// A received value's kind is its responseForm, which the decoder set from its responseType
// by the session's rules: the one switch on it here stands for the type tests. These are
// inline, as every record of every readback goes through them.
inline bool FitsRecord(const VarBind& binding) {
  if (!binding.responseDecoded) return true;
  switch (binding.responseForm) {
    case ValueForm::kOid:
      return binding.responseOid == nullptr || DottedTextFits(binding.responseOid->components,
                                                              binding.responseOid->length,
                                                              kValueSize - 1);
    case ValueForm::kOctets:
      if (binding.responseOctets == nullptr) return true;
      if (binding.responseType == kTypeIpAddress) {
        return IpAddressTextLength(*binding.responseOctets) < kValueSize;
      }
      return binding.responseOctets->length <= kValueSize;
    default:
      return true;
  }
}

inline bool HoldsReceivedValue(const VarBind& binding) {
  if (!binding.responseDecoded || binding.responseName == nullptr) return false;
  switch (binding.responseForm) {
    case ValueForm::kOctets:
      return binding.responseOctets != nullptr;
    case ValueForm::kOid:
      return binding.responseOid != nullptr;
    default:
      return true;  // held in the binding itself, or nothing but the type
  }
}

inline RecordView View(const VarBind& binding, char (&nameRoom)[kOidTextSize],
                       char (&valueRoom)[kValueSize]) {
  RecordView view;
  if (!HoldsReceivedValue(binding)) return view;
  if (binding.name != nullptr && binding.name->text != nullptr &&
      (binding.responseNameIsName || binding.responseName->SameComponents(*binding.name))) {
    // An answer naming what was asked, as every Get answer does.
    view.name = binding.name->text;
    view.nameLength = binding.name->textLen;
  } else {
    view.nameLength = binding.OidToText(false, nameRoom, kOidTextSize);
    view.name = nameRoom;
  }
  view.type = binding.responseType;
  if (!FitsRecord(binding)) return view;  // empty, length 0
  switch (binding.responseForm) {
    case ValueForm::kException:
      break;  // empty, length 0
    case ValueForm::kCounter64:
      // 20 digits at most: the record's field holds them.
      view.form = RecordView::Value::kText;
      view.value = valueRoom;
      view.valueLength = FormatUnsigned64(binding.responseCounter64, valueRoom);
      view.length = static_cast<int32_t>(view.valueLength);
      break;
    case ValueForm::kInteger:
      view.length = binding.responseInteger;
      break;
    case ValueForm::kOctets:
      if (binding.responseType != kTypeIpAddress) {
        view.form = RecordView::Value::kOctets;
        view.value = reinterpret_cast<const char*>(binding.responseOctets->bytes);
        view.valueLength = binding.responseOctets->length;
        view.length = static_cast<int32_t>(view.valueLength);
        break;
      }
      {
        // The whole text fits: FitsRecord held.
        std::memset(valueRoom, 0, kValueSize - 1);
        size_t written = 0;
        for (uint16_t i = 0; i < binding.responseOctets->length; ++i) {
          if (i > 0) valueRoom[written++] = '.';
          written += FormatUnsigned(binding.responseOctets->bytes[i], valueRoom + written);
        }
        valueRoom[written] = '\0';
        view.form = RecordView::Value::kText;
        view.value = valueRoom;
        view.valueLength = written;
        view.length = static_cast<int32_t>(written);
      }
      break;
    case ValueForm::kOid:
      view.form = RecordView::Value::kText;
      view.value = valueRoom;
      view.valueLength = binding.OidToText(true, valueRoom, kValueSize);
      view.length = static_cast<int32_t>(view.valueLength);
      break;
    case ValueForm::kNull:
    case ValueForm::kNone:
      view.form = RecordView::Value::kLeft;  // NULL and every type without a value
      break;
  }
  return view;
}

}  // namespace

bool VarBind::ValueFitsRecord() const { return FitsRecord(*this); }

RecordView VarBind::ViewAsRecord(char (&nameRoom)[kOidTextSize],
                                 char (&valueRoom)[kValueSize]) const {
  return View(*this, nameRoom, valueRoom);
}

void VarBind::ToOidMess(OidMess& record) const {
  const RecordView view = View(*this, record.oid, record.value);
  if (view.name != record.oid) std::memcpy(record.oid, view.name, view.nameLength + 1);
  record.type = view.type;
  switch (view.form) {
    case RecordView::Value::kEmpty:
      record.value[0] = '\0';
      record.length = view.length;
      break;
    case RecordView::Value::kOctets:
      std::memcpy(record.value, view.value, view.valueLength);
      if (view.valueLength < kValueSize) record.value[view.valueLength] = '\0';
      record.length = view.length;
      break;
    case RecordView::Value::kText:  // written in place
      record.length = view.length;
      break;
    case RecordView::Value::kLeft:
      break;
  }
}

}  // namespace ondrix
