// SPDX-License-Identifier: MIT
// What one SNMPv1 message carries for a session: the header fields, the community and
// the binding list that the encoder writes from, and the response fields that the
// decoder writes into. Nothing here knows of sockets or exchanges, so the codec and its
// tests need nothing above this folder; the session builds on these fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "bindings/binding_list.h"
#include "ondrix.h"

namespace ondrix {

// The community: a byte count and storage of the length given to Init plus one byte.
struct Community {
  uint16_t length = 0;
  size_t storageBytes = 0;
  std::unique_ptr<uint8_t[]> bytes;
};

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

  // The message's version: 0 (SNMPv1), set by the exchanges before each request and
  // read by the encoder; the decoder writes the answer's, which nothing reads after.
  int32_t version = 0;
  // The PDU kind of requests, ONDRIX_GET, ONDRIX_GET_NEXT or ONDRIX_SET: written by Init
  // and SetOperation, read by the encoder (its low 8 bits) and by the type tests after an
  // exchange.
  int32_t operation = 0;
  // The number of bindings a request carries: set to the list's size by the exchanges,
  // read by the encoder.
  int32_t bindingCount = 0;
  // error-status: 0 in a request (set by the exchanges, written by the encoder); the
  // decoder writes the answer's, which Load returns and GetError_Sts reads.
  int32_t errorStatus = 0;
  // error-index: 0 in a request, like errorStatus; the decoder writes the number of
  // bindings the answer carried in its place, which GetError_Idx reads and a broadcast
  // stores that many values of.
  int32_t errorIndex = 0;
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
  // the n-th binding from the answer's n-th, which the readers read back.
  BindingList bindings;
};

}  // namespace ondrix
