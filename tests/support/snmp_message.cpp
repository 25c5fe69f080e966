// SPDX-License-Identifier: MIT
#include "snmp_message.h"

#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "ber_builder.h"

namespace ondrix::test {
namespace {

// A cursor over one element's content for the lenient parse.
struct Cursor {
  const std::vector<uint8_t>& bytes;
  size_t position;
  size_t end;

  bool Element(uint8_t* tag, size_t* contentStart, size_t* contentEnd) {
    if (position + 2 > end) return false;
    *tag = bytes[position++];
    size_t length = bytes[position++];
    if (length & 0x80) {
      const size_t count = length & 0x7F;
      if (count == 0 || count > 2 || position + count > end) return false;
      length = 0;
      for (size_t i = 0; i < count; ++i) length = length << 8 | bytes[position++];
    }
    if (position + length > end) return false;
    *contentStart = position;
    *contentEnd = position + length;
    position += length;
    return true;
  }
};

int64_t ReadSignedContent(const std::vector<uint8_t>& bytes, size_t start, size_t end) {
  if (start >= end) return 0;
  int64_t value = (bytes[start] & 0x80) ? -1 : 0;
  for (size_t i = start; i < end; ++i) value = value * 256 + bytes[i];
  return value;
}

bool ReadInteger(Cursor& cursor, int64_t* out) {
  uint8_t tag;
  size_t start, end;
  if (!cursor.Element(&tag, &start, &end) || tag != 0x02 || end - start > 8) return false;
  *out = ReadSignedContent(cursor.bytes, start, end);
  return true;
}

Oid DecodeOidContent(const std::vector<uint8_t>& bytes, size_t start, size_t end) {
  Oid oid;
  uint64_t accumulator = 0;
  bool first = true;
  for (size_t i = start; i < end; ++i) {
    accumulator = accumulator << 7 | (bytes[i] & 0x7F);
    if (bytes[i] & 0x80) continue;
    if (first) {
      const uint32_t arc0 = accumulator < 40 ? 0 : accumulator < 80 ? 1 : 2;
      oid.push_back(arc0);
      oid.push_back(static_cast<uint32_t>(accumulator - 40 * arc0));
      first = false;
    } else {
      oid.push_back(static_cast<uint32_t>(accumulator));
    }
    accumulator = 0;
  }
  return oid;
}

}  // namespace

Oid ParseOid(const std::string& dotted) {
  Oid oid;
  std::stringstream stream(dotted);
  std::string part;
  while (std::getline(stream, part, '.')) {
    if (!part.empty()) oid.push_back(static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 10)));
  }
  return oid;
}

WireValue WireValue::Null() { return WireValue{0x05, {}}; }

WireValue WireValue::Integer(int64_t value, uint8_t tag) {
  return WireValue{tag, IntegerContent(value)};
}

WireValue WireValue::Unsigned(uint32_t value, uint8_t tag) {
  return Integer(static_cast<int64_t>(value), tag);
}

WireValue WireValue::Counter64(uint64_t value) {
  // The fewest bytes of the unsigned value, led by 00 where the top bit would be set.
  std::vector<uint8_t> content;
  do {
    content.insert(content.begin(), static_cast<uint8_t>(value & 0xFF));
    value >>= 8;
  } while (value != 0);
  if ((content.front() & 0x80) != 0) content.insert(content.begin(), 0x00);
  return WireValue{0x46, content};
}

WireValue WireValue::Exception(uint8_t tag) { return WireValue{tag, {}}; }

WireValue WireValue::Octets(const std::string& bytes, uint8_t tag) {
  return WireValue{tag, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

WireValue WireValue::ObjectId(const Oid& oid) { return WireValue{0x06, OidContent(oid)}; }

WireValue WireValue::IpAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return WireValue{0x40, {a, b, c, d}};
}

WireValue WireValue::FromElement(const std::vector<uint8_t>& element) {
  Cursor cursor{element, 0, element.size()};
  WireValue value;
  size_t start = 0;
  size_t end = 0;
  if (!cursor.Element(&value.tag, &start, &end) || end != element.size()) {
    throw std::invalid_argument("a value that is not one whole element, of " +
                                std::to_string(element.size()) + " bytes");
  }
  value.content.assign(element.begin() + static_cast<std::ptrdiff_t>(start), element.end());
  return value;
}

std::vector<uint8_t> Encode(const WireMessage& message) {
  std::vector<Bytes> list;
  for (const auto& binding : message.bindings) {
    list.push_back(Element(0x30, Concat({Element(0x06, OidContent(binding.name)),
                                         Element(binding.value.tag, binding.value.content)})));
  }
  const Bytes pdu = Concat({Element(0x02, IntegerContent(message.requestId)),
                            Element(0x02, IntegerContent(message.errorStatus)),
                            Element(0x02, IntegerContent(message.errorIndex)),
                            Element(0x30, Concat(list))});
  const Bytes community(message.community.begin(), message.community.end());
  return Element(0x30, Concat({Element(0x02, IntegerContent(message.version)),
                               Element(0x04, community), Element(message.pduTag, pdu)}));
}

std::optional<WireMessage> Parse(const std::vector<uint8_t>& bytes) {
  Cursor outer{bytes, 0, bytes.size()};
  uint8_t tag;
  size_t start, end;
  if (!outer.Element(&tag, &start, &end) || tag != 0x30) return std::nullopt;
  Cursor body{bytes, start, end};
  WireMessage message;
  if (!ReadInteger(body, &message.version)) return std::nullopt;
  if (!body.Element(&tag, &start, &end) || tag != 0x04) return std::nullopt;
  message.community.assign(bytes.begin() + start, bytes.begin() + end);
  if (!body.Element(&tag, &start, &end)) return std::nullopt;
  message.pduTag = tag;
  Cursor pdu{bytes, start, end};
  if (!ReadInteger(pdu, &message.requestId) || !ReadInteger(pdu, &message.errorStatus) ||
      !ReadInteger(pdu, &message.errorIndex)) {
    return std::nullopt;
  }
  if (!pdu.Element(&tag, &start, &end) || tag != 0x30) return std::nullopt;
  Cursor list{bytes, start, end};
  while (list.position < list.end) {
    if (!list.Element(&tag, &start, &end) || tag != 0x30) return std::nullopt;
    Cursor binding{bytes, start, end};
    WireBinding parsed;
    if (!binding.Element(&tag, &start, &end) || tag != 0x06) return std::nullopt;
    parsed.name = DecodeOidContent(bytes, start, end);
    if (!binding.Element(&tag, &start, &end)) return std::nullopt;
    parsed.value.tag = tag;
    parsed.value.content.assign(bytes.begin() + start, bytes.begin() + end);
    message.bindings.push_back(std::move(parsed));
  }
  return message;
}

std::vector<uint8_t> GetResponse(std::vector<WireBinding> bindings) {
  WireMessage message;
  message.requestId = 1;
  message.bindings = std::move(bindings);
  return Encode(message);
}

std::vector<uint8_t> ResponseTo(const WireMessage& request, std::vector<WireBinding> bindings,
                                int64_t errorStatus, int64_t errorIndex) {
  WireMessage response;
  response.version = request.version;
  response.community = request.community;
  response.pduTag = 0xA2;
  response.requestId = request.requestId;
  response.errorStatus = errorStatus;
  response.errorIndex = errorIndex;
  response.bindings = std::move(bindings);
  return Encode(response);
}

std::vector<WireBinding> BulkAnswerBindings(uint32_t count) {
  std::vector<WireBinding> bindings;
  for (uint32_t i = 0; i < count; ++i) {
    const WireValue value = i % 3 == 0   ? WireValue::Counter64(UINT64_MAX - i)
                            : i % 3 == 1 ? WireValue::Octets(std::string(200, 'o'))
                                         : WireValue::Exception(0x82);
    bindings.push_back({{1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, i + 1}, value});
  }
  return bindings;
}

}  // namespace ondrix::test
