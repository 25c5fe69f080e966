// SPDX-License-Identifier: MIT
// What the fuzz targets share: a check that aborts (so libFuzzer and the replay both
// report it as a crash) and a session's fields holding one binding of every request type.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bindings/session_fields.h"
#include "codec/ber_encoder.h"

#define FUZZ_CHECK(condition)                                                          \
  do {                                                                                 \
    if (!(condition)) {                                                                \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                    \
    }                                                                                  \
  } while (0)

namespace ondrix::fuzz {

inline constexpr int32_t kEveryRequestType[] = {1, 2, 4, 5, 6, 64, 65, 66, 67, 68};
inline constexpr size_t kRequestTypeCount = sizeof(kEveryRequestType) / sizeof(int32_t);

// A session's fields, all that encoding and decoding touch.
inline std::unique_ptr<SessionFields> NewSession(const char* community, int32_t operation,
                                                 int32_t requestId) {
  return std::make_unique<SessionFields>(community, operation, requestId);
}

// One binding of each request type, as SetOidMess builds them from host records.
inline std::unique_ptr<SessionFields> SessionOfEveryType(const char* community = "public") {
  auto session = NewSession(community, 0, 1);
  for (int32_t type : kEveryRequestType) {
    OidMess record{};
    std::snprintf(record.oid, sizeof(record.oid), "1.3.6.1.2.1.%d.0", type);
    record.type = type;
    if (type == kTypeObjectIdentifier) std::memcpy(record.value, "1.3.6.1", 8);
    if (type == kTypeIpAddress) std::memcpy(record.value, "127.0.0.1", 10);
    record.length = type == kTypeIpAddress ? 9 : 4;
    FUZZ_CHECK(BerEncoder::AppendBindings(*session, &record, 1) == 1);
  }
  return session;
}

}  // namespace ondrix::fuzz
