// SPDX-License-Identifier: MIT
#include "ber_builder.h"

namespace ondrix::test {
namespace {

void Append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void AppendBase128(Bytes& out, uint64_t value) {
  uint8_t groups[10];
  size_t count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count-- > 0) out.push_back(static_cast<uint8_t>(groups[count] | (count > 0 ? 0x80 : 0)));
}

}  // namespace

Bytes LengthOctets(size_t length) {
  if (length < 0x80) return {static_cast<uint8_t>(length)};
  if (length <= 0xFF) return {0x81, static_cast<uint8_t>(length)};
  return {0x82, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF)};
}

Bytes Element(uint8_t tag, const Bytes& content) {
  Bytes out{tag};
  Append(out, LengthOctets(content.size()));
  Append(out, content);
  return out;
}

Bytes IntegerContent(int64_t value) {
  size_t count = 1;
  while (count < 8 && (value < -(int64_t{1} << (8 * count - 1)) ||
                       value >= (int64_t{1} << (8 * count - 1)))) {
    ++count;
  }
  Bytes out;
  const uint64_t bits = static_cast<uint64_t>(value);
  for (size_t i = count; i-- > 0;) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return out;
}

Bytes OidContent(const std::vector<uint32_t>& components) {
  Bytes out;
  if (components.size() < 2) return out;
  AppendBase128(out, 40ULL * components[0] + components[1]);
  for (size_t i = 2; i < components.size(); ++i) AppendBase128(out, components[i]);
  return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) Append(out, part);
  return out;
}

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const Bytes& part : parts) Append(out, part);
  return out;
}

std::string OidText(const std::vector<uint32_t>& components) {
  std::string text;
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '.';
    text += std::to_string(components[i]);
  }
  return text;
}

}  // namespace ondrix::test
