// SPDX-License-Identifier: MIT
// The command's one way of wiping its own copies of passphrases and keys (as given, read
// from a file or the environment, and as handed on) once the library has them.
#pragma once

#include <string>

namespace ondrix::tool {

// Zeroes every byte of text's buffer, its spare capacity too (where a longer text may have
// lain), by volatile writes the optimizer must keep, and leaves text empty. The buffer
// stays text's, so nothing is freed before it is wiped.
void WipeText(std::string* text);

}  // namespace ondrix::tool
