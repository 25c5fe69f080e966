// Building a binding from a host's record, and the dotted-text conversions both ways.
#include "bindings/var_bind.h"

#include <cstring>
#include <string>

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

std::unique_ptr<OctetBuffer> CopyOctets(const OidMess& record, size_t count, size_t storageLen) {
  auto octets = OctetBuffer::WithStorage(storageLen);
  if (count > 0) std::memcpy(octets->bytes.get(), record.value, count);
  octets->length = static_cast<uint16_t>(count);
  return octets;
}

// The IpAddress text: three parts ended by dots, then the rest; each part taken
// through the decimal conversion, modulo 256.
bool ParseIpAddressText(const OidMess& record, uint8_t outOctets[4]) {
  const std::string text(record.value, static_cast<size_t>(record.length));
  const char* position = text.c_str();  // c_str ends the copy with its zero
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

std::unique_ptr<OidArray> OidArray::WithCapacity(uint16_t capacity) {
  auto oid = std::make_unique<OidArray>();
  oid->capacity = capacity;
  oid->components = std::make_unique<uint32_t[]>(capacity);  // zeroed
  return oid;
}

std::unique_ptr<OctetBuffer> OctetBuffer::WithStorage(size_t storageLen) {
  auto octets = std::make_unique<OctetBuffer>();
  octets->storageLen = static_cast<uint16_t>(storageLen);
  octets->bytes = std::make_unique<uint8_t[]>(storageLen);  // zeroed
  return octets;
}

// Both holders at least double when they grow, so that a walk through values or names
// of rising length grows each binding's holder a few times only.
void OidArray::EnsureCapacity(uint16_t count) {
  if (count <= capacity && components != nullptr) return;
  uint32_t grown = 2u * capacity;
  if (grown > kMaxOidComponents) grown = kMaxOidComponents;
  if (grown < count) grown = count;
  components = std::make_unique<uint32_t[]>(grown);
  capacity = static_cast<uint16_t>(grown);
}

void OctetBuffer::EnsureStorage(size_t size) {
  if (size <= storageLen && bytes != nullptr) return;
  size_t grown = 2u * storageLen;
  if (grown > UINT16_MAX) grown = UINT16_MAX;
  if (grown < size) grown = size;
  bytes.reset(new uint8_t[grown]);
  storageLen = static_cast<uint16_t>(grown);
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

VarBind::~VarBind() { ReleaseBuffers(); }

std::unique_ptr<OidArray> VarBind::ParseOidText(const char* text) {
  const char* end = text + std::strlen(text);
  size_t parts = 1;
  for (const char* p = text; p < end; ++p) parts += (*p == '.') ? 1 : 0;
  // An array counts its components in 16 bits; a record's 512-byte field never comes
  // near that, and a longer text keeps its first 65535 parts.
  if (parts > UINT16_MAX) parts = UINT16_MAX;
  auto oid = OidArray::WithCapacity(static_cast<uint16_t>(parts));
  const char* start = text;
  for (size_t i = 0; i < parts; ++i) {
    const char* dot = static_cast<const char*>(std::memchr(start, '.', end - start));
    const char* partEnd = dot != nullptr ? dot : end;
    oid->components[i] = ConvertDecimal(start, partEnd);
    start = partEnd + (dot != nullptr ? 1 : 0);
  }
  oid->length = static_cast<uint16_t>(parts);
  return oid;
}

void VarBind::ReleaseBuffers() {
  name.reset();
  requestOid.reset();
  responseName.reset();
  responseOid.reset();
  requestOctets.reset();
  responseOctets.reset();
}

bool VarBind::FromOidMess(const OidMess& record) {
  ReleaseBuffers();
  requestType = record.type;
  if (!TerminatedWithin(record.oid, kOidTextSize)) return false;
  if (IsOctetType(requestType) && !OctetLengthFits(record.length)) return false;
  if (requestType == kTypeObjectIdentifier && !TerminatedWithin(record.value, kValueSize)) {
    return false;
  }
  name = ParseOidText(record.oid);
  responseName = OidArray::WithCapacity(kReceivedOidCapacity);

  const size_t recordLen = static_cast<size_t>(record.length);
  switch (FormOfType(requestType)) {
    case ValueForm::kInteger:
      requestInteger = record.length;
      break;
    case ValueForm::kOctets:
      if (requestType != kTypeIpAddress) {
        requestOctets = CopyOctets(record, recordLen, recordLen + 1);
      } else {
        // An IpAddress goes out as four octets, given as such or as dotted text.
        uint8_t address[4] = {};
        if (recordLen == 4) {
          std::memcpy(address, record.value, 4);
        } else if (!ParseIpAddressText(record, address)) {
          ReleaseBuffers();
          return false;
        }
        requestOctets = OctetBuffer::WithStorage(recordLen + 1 > 4 ? recordLen + 1 : 4);
        std::memcpy(requestOctets->bytes.get(), address, 4);
        requestOctets->length = 4;
      }
      responseOctets = OctetBuffer::WithStorage(kReceivedOctetsSize);
      break;
    case ValueForm::kNull:
      responseOctets = OctetBuffer::WithStorage(kReceivedOctetsSize);
      responseOid = OidArray::WithCapacity(kReceivedOidCapacity);
      break;
    case ValueForm::kOid:
      requestOid = ParseOidText(record.value);
      responseOid = OidArray::WithCapacity(kReceivedOidCapacity);
      break;
    case ValueForm::kNone:
      break;
  }
  return true;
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
         std::memcmp(components.get(), other.components.get(), length * sizeof(uint32_t)) == 0;
}

void OidArray::KeepText() {
  char buffer[kOidTextSize];
  textLen = static_cast<uint16_t>(FormatOid(this, buffer, sizeof(buffer)));
  text = std::make_unique<char[]>(textLen + 1u);
  std::memcpy(text.get(), buffer, textLen + 1u);
}

size_t VarBind::OidToText(bool which, char* out, size_t size) const {
  return FormatOid(which ? responseOid.get() : responseName.get(), out, size);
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
  if (name != nullptr && name->text != nullptr && responseName->SameComponents(*name)) {
    // An answer naming what was asked, as every Get answer does.
    std::memcpy(record.oid, name->text.get(), name->textLen + 1u);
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
    std::memcpy(record.value, responseOctets->bytes.get(), count);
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

}  // namespace ondrix
