// SPDX-License-Identifier: MIT
// The exports as a host meets them: the shared library and ondrix.h, nothing else. Every
// export called with the null handle and null pointers returns its failure result (or
// does nothing, where it has no result) and never crashes.
//
// No test here starts the socket layer while a session could send, so nothing leaves
// the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "ondrix.h"

namespace {

struct NullRow {
  const char* call;
  std::function<int64_t()> run;
  int64_t result;
};

constexpr int64_t kNoResult = INT64_MIN;  // for the exports that return nothing

// A record or buffer the host passed; the call must leave it alone.
struct HostMemory {
  HostMemory() {
    std::memset(&record, 'R', sizeof(record));
    std::memset(&broadcast, 'B', sizeof(broadcast));
    std::memset(buffer, 'V', sizeof(buffer));
    std::memset(addresses, 'A', sizeof(addresses));
  }
  bool Untouched() const {
    OidMess freshRecord;
    std::memset(&freshRecord, 'R', sizeof(freshRecord));
    BroadcastOidMess freshBroadcast;
    std::memset(&freshBroadcast, 'B', sizeof(freshBroadcast));
    for (unsigned char byte : buffer) {
      if (byte != 'V') return false;
    }
    for (char byte : addresses) {
      if (byte != 'A') return false;
    }
    return std::memcmp(&record, &freshRecord, sizeof(record)) == 0 &&
           std::memcmp(&broadcast, &freshBroadcast, sizeof(broadcast)) == 0 && size == 16 &&
           version == 0.0;
  }
  OidMess record;
  BroadcastOidMess broadcast;
  unsigned char buffer[16];
  int32_t size = 16;
  double version = 0.0;
  char addresses[64];
};

TEST(Exports, NullHandleAndNullPointers) {
  HostMemory host;
  const NullRow rows[] = {
      {"BroadCastLoad(address, 0, null)", [] { return BroadCastLoad("127.0.0.1", 0, nullptr); }, 0},
      {"BroadCastLoad(null, 0, null)", [] { return BroadCastLoad(nullptr, 0, nullptr); }, 0},
      {"BroadCastLoadBind(address, local, 0, null)",
       [] { return BroadCastLoadBind("127.0.0.1", "127.0.0.1", 0, nullptr); }, 0},
      {"BroadCastLoadBind(null, null, 0, null)",
       [] { return BroadCastLoadBind(nullptr, nullptr, 0, nullptr); }, 0},
      {"GetBroadCastSize(null)", [] { return GetBroadCastSize(nullptr); }, 0},
      {"GetBroadCastValue(0, records, 1, null)",
       [&] { return GetBroadCastValue(0, &host.broadcast, 1, nullptr); }, ONDRIX_STORE_NO_ENTRY},
      {"GetBroadCastValue(0, null, 0, null)", [] { return GetBroadCastValue(0, nullptr, 0, nullptr); },
       ONDRIX_STORE_NO_ENTRY},
      {"GetError_Idx(null)", [] { return GetError_Idx(nullptr); }, 0},
      {"GetError_Sts(null)", [] { return GetError_Sts(nullptr); }, 0},
      // Before WinsockStart the host name cannot be read.
      {"GetMyIPAddress(out, 16, 4) unstarted",
       [&] { return GetMyIPAddress(host.addresses, 16, 4); }, ONDRIX_NO_HOST_NAME},
      {"GetMyIPAddress(null, 16, 4) unstarted", [] { return GetMyIPAddress(nullptr, 16, 4); },
       ONDRIX_NO_HOST_NAME},
      {"GetValue(0, buffer, size, null)",
       [&] { return GetValue(0, host.buffer, &host.size, nullptr); }, -1},
      {"GetValue(0, null, null, null)", [] { return GetValue(0, nullptr, nullptr, nullptr); }, -1},
      {"GetValueEx(0, record, null)", [&] { return GetValueEx(0, &host.record, nullptr); }, 0},
      {"GetValueEx(0, null, null)", [] { return GetValueEx(0, nullptr, nullptr); }, 0},
      {"GetValuesEx(records, 1, null)", [&] { return GetValuesEx(&host.record, 1, nullptr); }, -1},
      {"GetValuesEx(null, 1, null)", [] { return GetValuesEx(nullptr, 1, nullptr); }, -1},
      {"Get_VersionInfo(null)", [] { return Get_VersionInfo(nullptr); }, -1},
      {"Load(null)", [] { return Load(nullptr); }, ONDRIX_NO_ANSWER},
      {"OidMessClear(null)", [] { OidMessClear(nullptr); return kNoResult; }, kNoResult},
      {"QuickLoad(null)", [] { return QuickLoad(nullptr); }, ONDRIX_NO_ANSWER},
      {"Quit(null)", [] { Quit(nullptr); return kNoResult; }, kNoResult},
      {"SetAddress(address, null)", [] { SetAddress("127.0.0.1", nullptr); return kNoResult; },
       kNoResult},
      {"SetAddress(null, null)", [] { SetAddress(nullptr, nullptr); return kNoResult; }, kNoResult},
      {"SetOidMess(records, 1, null)", [&] { return SetOidMess(&host.record, 1, nullptr); }, 0},
      {"SetOidMess(null, 1, null)", [] { return SetOidMess(nullptr, 1, nullptr); }, 0},
      {"SetOperation(1, null)", [] { SetOperation(1, nullptr); return kNoResult; }, kNoResult},
      {"SetWaitTime(5, 0, null)", [] { SetWaitTime(5, 0, nullptr); return kNoResult; }, kNoResult},
      {"WinsockClose() with no start outstanding", [] { return WinsockClose(); }, -1},
      {"SetVersion(1, null)", [] { return SetVersion(ONDRIX_SNMP_V2C, nullptr); }, 0},
      {"SetBulk(0, 10, null)", [] { return SetBulk(0, 10, nullptr); }, 0},
      {"GetValueCount(null)", [] { return GetValueCount(nullptr); }, 0},
  };
  for (const NullRow& row : rows) {
    SCOPED_TRACE(row.call);
    EXPECT_EQ(row.run(), row.result);
    EXPECT_TRUE(host.Untouched());
  }
}

TEST(Exports, NullPointersOnALiveSession) {
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, nullptr);
  ASSERT_NE(session, nullptr);
  OidMess record{};
  std::memcpy(record.oid, "1.3.6.1.2.1.1.1.0", 18);
  record.type = ONDRIX_NULL;

  EXPECT_EQ(SetOidMess(nullptr, 1, session), 0);
  EXPECT_EQ(SetOidMess(nullptr, 0, session), 1);  // nothing to read
  EXPECT_EQ(GetValuesEx(nullptr, 1, session), 0);  // an empty list writes nothing
  ASSERT_EQ(SetOidMess(&record, 1, session), 1);
  EXPECT_EQ(GetValue(0, nullptr, nullptr, session), -1);
  EXPECT_EQ(GetValueEx(0, nullptr, session), 0);
  EXPECT_EQ(GetValuesEx(nullptr, 1, session), -1);
  EXPECT_EQ(GetBroadCastValue(0, nullptr, 1, session), ONDRIX_STORE_NO_ENTRY);  // no stored answer
  SetAddress(nullptr, session);
  Quit(session);
}

TEST(Exports, InitStoresTheHandleItReturns) {
  OndrixHandle stored = nullptr;
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 100, &stored);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(stored, session);

  // Sessions are independent: a second one is another handle with a list of its own.
  OndrixHandle other = Init(nullptr, ONDRIX_GET_NEXT, ONDRIX_TRANSPORT_IPX, 0, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, session);
  OidMess record{};
  std::memcpy(record.oid, "1.3.6.1.2.1.1.1.0", 18);
  record.type = ONDRIX_NULL;
  ASSERT_EQ(SetOidMess(&record, 1, session), 1);
  OidMess records[2];
  EXPECT_EQ(GetValuesEx(records, 0, session), -1);  // one binding, no record
  EXPECT_EQ(GetValuesEx(records, 0, other), 0);     // no binding
  Quit(other);
  Quit(session);
}

TEST(Exports, ErrorFieldsAreZeroBeforeAnyExchange) {
  OndrixHandle session = Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, nullptr);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(GetError_Sts(session), 0);
  EXPECT_EQ(GetError_Idx(session), 0);
  EXPECT_EQ(GetBroadCastSize(session), 0);
  // Without a start of the socket layer no socket opens: a missing answer, and the
  // error fields stay 0.
  ASSERT_EQ(WinsockClose(), -1) << "a start is outstanding; the Load below could send";
  SetAddress("127.0.0.1", session);
  EXPECT_EQ(QuickLoad(session), ONDRIX_NOT_ENCODED);  // no request held yet
  EXPECT_EQ(Load(session), ONDRIX_NO_ANSWER);
  EXPECT_EQ(GetError_Sts(session), 0);
  EXPECT_EQ(GetError_Idx(session), 0);
  Quit(session);
}

TEST(Exports, VersionInfo) {
  double version = 0.0;
  EXPECT_EQ(Get_VersionInfo(&version), 0);
  EXPECT_EQ(version, 1.38);
}

TEST(Exports, StartsAreCountedAndNullSlotsRefused) {
  ASSERT_EQ(WinsockStart(), 1);
  ASSERT_EQ(WinsockStart(), 1);
  // The host name reads now; the null output is refused before anything is written.
  EXPECT_EQ(GetMyIPAddress(nullptr, 16, 4), ONDRIX_NO_SLOTS);
  char slots[16];
  EXPECT_EQ(GetMyIPAddress(slots, 16, 0), ONDRIX_NO_SLOTS);
  EXPECT_EQ(WinsockClose(), 0);
  EXPECT_EQ(WinsockClose(), 0);
  EXPECT_EQ(WinsockClose(), -1);
}

}  // namespace
