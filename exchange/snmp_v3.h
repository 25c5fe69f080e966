// SPDX-License-Identifier: MIT
// What an SNMPv3 session holds beside the fields of every session: its user, the engines
// of its agents, its context and the engine ID it was told, the msgID of its next
// message, and the room its held PDU and its answers' scoped PDUs take. Made by the first
// of SetSecurity, SetContext and SetEngineId; a session that calls none holds none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codec/message_buffer.h"
#include "codec/usm_engine.h"
#include "codec/usm_user.h"

namespace ondrix {

// A name or engine ID of up to 32 bytes, kept by value.
struct ShortBytes {
  uint8_t bytes[kMaxEngineIdBytes] = {};
  size_t size = 0;
  ByteView View() const { return ByteView{bytes, size}; }
  // Takes the bytes; false, keeping what it had, past 32.
  bool Assign(const uint8_t* data, size_t count);
};

struct SnmpV3State {
  SnmpV3State();

  UsmUser user;
  UsmEngineTable engines;
  ShortBytes contextName;
  ShortBytes contextEngineId;
  // Told by SetEngineId for every agent; empty: discovered.
  ShortBytes toldEngineId;
  int32_t nextMsgId = 0;
  // The request as the encoder wrote it, a community message whose PDU (heldPduOffset,
  // heldPduLength) every message of the request carries; QuickLoad sends it again.
  MessageBuffer encodedRequest;
  size_t heldPduOffset = 0;
  size_t heldPduLength = 0;
  // An answer's scoped PDU decrypted, and its PDU as the decoder reads it.
  MessageBuffer plaintext;
  MessageBuffer answer;

  // The agent's engine, told or as discovered.
  UsmEngine& EngineFor(const std::string& agent);
  // The msgID of the next message, 0 to 2^31 - 1 (RFC 3412 6.2).
  int32_t TakeMsgId();
  ByteView HeldPdu() const {
    return ByteView{encodedRequest.Data() + heldPduOffset, heldPduLength};
  }
};

// Hexadecimal text of up to 32 bytes, "0x" before it or not, as the engine IDs of
// SetContext and SetEngineId are given; the empty text is no bytes. False for anything else.
bool ReadHexBytes(const char* text, ShortBytes* out);

}  // namespace ondrix
