// SPDX-License-Identifier: MIT
// What the crypto seam checks the same way on every backend before a backend runs.
#include "codec/crypto.h"

namespace ondrix {

// DES-CBC takes whole blocks only: USM pads before it encrypts, and a received ciphertext
// of another length is a decryption error, never a partial block.
bool Cipher::Takes(size_t byteCount) const {
  return keyed_ && (algorithm_ != CipherAlgorithm::kDesCbc || byteCount % 8 == 0);
}

bool Cipher::Encrypt(const uint8_t* iv, const uint8_t* in, size_t byteCount, uint8_t* out) {
  return Takes(byteCount) && Run(true, iv, in, byteCount, out);
}

bool Cipher::Decrypt(const uint8_t* iv, const uint8_t* in, size_t byteCount, uint8_t* out) {
  return Takes(byteCount) && Run(false, iv, in, byteCount, out);
}

}  // namespace ondrix
