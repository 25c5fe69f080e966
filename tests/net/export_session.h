// SPDX-License-Identifier: MIT
// One session made through the exports, as a host makes it, with bindings loaded from
// records and values read back with GetValueEx.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "ondrix.h"

namespace ondrix::test {

class ExportSession {
 public:
  ExportSession(const char* community, int32_t operation, int32_t requestId = 1000,
                int32_t transport = ONDRIX_TRANSPORT_UDP, const char* agent = "127.0.0.1") {
    Init(community, operation, transport, requestId, &handle_);
    SetAddress(agent, handle_);
  }
  ~ExportSession() { Quit(handle_); }
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  void Add(const std::string& oid, int32_t type = ONDRIX_NULL, const std::string& octets = "") {
    OidMess record{};
    std::snprintf(record.oid, sizeof(record.oid), "%s", oid.c_str());
    std::memcpy(record.value, octets.data(), octets.size());
    record.length = static_cast<int32_t>(octets.size());
    record.type = type;
    ASSERT_EQ(SetOidMess(&record, 1, handle_), 1);
  }

  OidMess Value(int32_t index) const {
    OidMess record{};
    EXPECT_EQ(GetValueEx(index, &record, handle_), 0);
    return record;
  }

  // An octet value by its length: it may hold zero bytes.
  std::string Text(int32_t index) const {
    const OidMess record = Value(index);
    return std::string(record.value, static_cast<size_t>(record.length));
  }

  OndrixHandle handle() const { return handle_; }

 private:
  OndrixHandle handle_ = nullptr;
};

}  // namespace ondrix::test
