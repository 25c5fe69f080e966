// SPDX-License-Identifier: MIT
// Building the answers an agent would send, element by element, so that reader tests can
// put any value behind any name without spelling out every length by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ber_builder.h"

namespace ondrix::test {

// One binding of an answer: the name, then one value element.
inline Bytes AnswerBinding(const std::vector<uint32_t>& name, const Bytes& valueElement) {
  return Element(0x30, Concat({Element(0x06, OidContent(name)), valueElement}));
}

// A GetResponse in the community "public" carrying the given bindings.
inline Bytes Answer(const std::vector<Bytes>& bindings, int32_t requestId = 1,
                    int32_t errorStatus = 0, int32_t errorIndex = 0) {
  const std::string community = "public";
  const Bytes pdu = Concat({Element(0x02, IntegerContent(requestId)),
                            Element(0x02, IntegerContent(errorStatus)),
                            Element(0x02, IntegerContent(errorIndex)), Element(0x30, Concat(bindings))});
  return Element(0x30, Concat({Element(0x02, {0x00}), Element(0x04, Bytes(community.begin(), community.end())),
                           Element(0xA2, pdu)}));
}

}  // namespace ondrix::test
