// SPDX-License-Identifier: MIT
#include "secret_wipe.h"

#include <cstddef>

namespace ondrix::tool {

void WipeText(std::string* text) {
  // The spare capacity becomes part of the text, so that it may be written.
  text->resize(text->capacity());
  volatile char* bytes = text->data();
  for (size_t i = 0; i < text->size(); ++i) bytes[i] = '\0';
  text->clear();
}

}  // namespace ondrix::tool
