// SPDX-License-Identifier: MIT
// What one SNMPv1 or SNMPv2c community message carries for a session: the header fields,
// the community and the binding list that the encoder writes from, and the response
// fields that the decoder writes into. Nothing here knows of sockets or exchanges, so the
// codec and its tests need nothing above this folder; the session builds on these fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "bindings/binding_list.h"
#include "ondrix.h"

namespace ondrix {

// The community: a byte count and storage of the length given to Init plus one byte.
struct Community {
  uint16_t length = 0;
  size_t storageBytes = 0;
  std::unique_ptr<uint8_t[]> bytes;
};

// The most bindings an answer to a GetBulk of listSize bindings may carry (RFC 3416
// 4.2.3): N + M * (listSize - N), N the non-repeaters no more than listSize, M the
// max-repetitions; neither negative. Capped at the datagram's size, which no answer's
// bindings pass.
size_t GetBulkAnswerLimit(int32_t nonRepeaters, int32_t maxRepetitions, size_t listSize);

// Each field says who writes it and who reads it. "The exchanges" are Load, QuickLoad
// and the broadcasts; every count is a plain number unless its unit is named.
struct SessionFields {
  // Fields with a copy of the community text (null for the empty one), the operation and
  // the request-id the first Load steps from, as Init gives them.
  SessionFields(const char* communityText, int32_t operationValue, int32_t firstRequestId);

  // Reading received values back into the host's buffers and records.
  int32_t GetValue(int32_t index, uint8_t* buffer, int32_t* size) const;
  int32_t GetValueEx(int32_t index, OidMess* record) const;
  int32_t GetValuesEx(OidMess* records, int32_t count) const;

  // The version the session speaks, ONDRIX_SNMP_V1 or ONDRIX_SNMP_V2C: written by
  // SetVersion only. It chooses the message's version and the rules the encoder and the
  // decoder keep (Rules()); the version an answer carries is never looked at.
  int32_t sessionVersion = ONDRIX_SNMP_V1;
  TypeRules Rules() const {
    return sessionVersion == ONDRIX_SNMP_V2C ? TypeRules::kSnmpV2c : TypeRules::kSnmpV1;
  }
  // The message's version: the session's, set by the exchanges before each request and
  // read by the encoder; the decoder writes the answer's, which nothing reads after.
  int32_t version = 0;
  // The PDU kind of requests, ONDRIX_GET, ONDRIX_GET_NEXT or ONDRIX_SET: written by Init
  // and SetOperation, read by the encoder (its low 8 bits) and by the type tests after an
  // exchange.
  int32_t operation = 0;
  // The number of bindings a request carries: set to the list's size by the exchanges,
  // read by the encoder.
  int32_t bindingCount = 0;
  // error-status: 0 in a request, non-repeaters in an SNMPv2c GetBulk (set by the
  // exchanges, written by the encoder); the decoder writes the answer's, which Load
  // returns and GetError_Sts reads.
  int32_t errorStatus = 0;
  // error-index: 0 in a request, max-repetitions in an SNMPv2c GetBulk, like
  // errorStatus; the decoder writes the number of bindings the answer carried in its
  // place, which GetError_Idx reads and a broadcast stores that many values of.
  int32_t errorIndex = 0;
  // What an SNMPv2c GetBulk sends as non-repeaters and max-repetitions: written by
  // SetBulk, never negative; read by the exchanges for each request.
  int32_t nonRepeaters = ONDRIX_DEFAULT_NON_REPEATERS;
  int32_t maxRepetitions = ONDRIX_DEFAULT_MAX_REPETITIONS;
  // The most bindings the answer to an SNMPv2c GetBulk may carry (GetBulkAnswerLimit),
  // those past the list included; absent for every other request, whose answer may
  // carry at most the list's. Set by the exchanges with each request (QuickLoad puts
  // back the one of the request it sends again), read by the decoder.
  std::optional<size_t> bulkAnswerLimit;
  // The number of bindings the last answer decoded whole carried: written by the decoder
  // only, read by GetValueCount.
  int32_t answerBindingCount = 0;
  // The request-id of the next request: written by Init, stepped by Load before each
  // encoding (modulo 2^32), read by the encoder and by the exchanges to match answers.
  int32_t requestId = 0;
  // The low five bits of the last decoded answer's PDU identifier, and its request-id
  // read unsigned: written by the decoder only. No step of the library reads them (the
  // exchanges match request-ids before decoding, with BerDecoder::ReadRequestId), yet
  // they are not dead: they keep every header field the decoder reads, so that a session
  // shows which answer it took, and the decoder's tests check the header through them.
  int32_t responsePduType = 0;
  int32_t responseRequestId = 0;
  // The community of every request: written by Init alone, read by the encoder. The
  // decoder reads an answer's community but never stores it here (see DecodeResponse).
  Community community;
  // The binding list: SetOidMess appends, OidMessClear empties; the encoder reads the
  // request side of the first bindingCount, and the decoder writes the response side of
  // the n-th binding from the answer's n-th, past the list into received bindings of a
  // GetBulk's answer, which the readers read back.
  BindingList bindings;
};

}  // namespace ondrix
