// Building the answers an agent would send, element by element, so that reader tests can
// put any value behind any name without spelling out every length by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ondrix::test {

using Bytes = std::vector<uint8_t>;

// One BER element: the identifier, the length in its shortest definite form, the content.
inline Bytes Tlv(uint8_t tag, const Bytes& content) {
  Bytes element{tag};
  const size_t length = content.size();
  if (length < 0x80) {
    element.push_back(static_cast<uint8_t>(length));
  } else if (length < 0x100) {
    element.push_back(0x81);
    element.push_back(static_cast<uint8_t>(length));
  } else {
    element.push_back(0x82);
    element.push_back(static_cast<uint8_t>(length >> 8));
    element.push_back(static_cast<uint8_t>(length & 0xFF));
  }
  element.insert(element.end(), content.begin(), content.end());
  return element;
}

// The content of an object identifier (X.690 8.19): the first two components as one
// subidentifier 40 * X + Y, every subidentifier in base 128, high groups first.
inline Bytes OidContent(const std::vector<uint32_t>& components) {
  Bytes content;
  for (size_t i = 1; i < components.size(); ++i) {
    uint64_t value = components[i];
    if (i == 1) value += 40ULL * components[0];
    uint8_t groups[10];
    size_t count = 0;
    do {
      groups[count++] = static_cast<uint8_t>(value & 0x7F);
      value >>= 7;
    } while (value != 0);
    while (count > 1) content.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
    content.push_back(groups[0]);
  }
  return content;
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One binding of an answer: the name, then one value element.
inline Bytes AnswerBinding(const std::vector<uint32_t>& name, const Bytes& valueElement) {
  return Tlv(0x30, Concat({Tlv(0x06, OidContent(name)), valueElement}));
}

inline Bytes IntegerContent(int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  return {static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
          static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
}

// A GetResponse in the community "public" carrying the given bindings.
inline Bytes Answer(const std::vector<Bytes>& bindings, int32_t requestId = 1,
                    int32_t errorStatus = 0, int32_t errorIndex = 0) {
  const std::string community = "public";
  const Bytes pdu = Concat({Tlv(0x02, IntegerContent(requestId)),
                            Tlv(0x02, IntegerContent(errorStatus)),
                            Tlv(0x02, IntegerContent(errorIndex)), Tlv(0x30, Concat(bindings))});
  return Tlv(0x30, Concat({Tlv(0x02, {0x00}), Tlv(0x04, Bytes(community.begin(), community.end())),
                           Tlv(0xA2, pdu)}));
}

}  // namespace ondrix::test
