// SPDX-License-Identifier: MIT
// The exported functions, the 22 and the extensions after them: the only C-linkage code.
// Each checks its handle and pointers, then forwards to the session; no exception crosses
// into the host.
#include <new>

#include "exchange/snmp_session.h"
#include "interface/host_utilities.h"
#include "ondrix.h"

using ondrix::SnmpSession;

namespace {

SnmpSession* SessionOf(OndrixHandle handle) { return reinterpret_cast<SnmpSession*>(handle); }

// Runs body, turning a failed allocation (the only exception the library can meet)
// into the export's failure result.
template <typename Result, typename Body>
Result Guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void Guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

}  // namespace

extern "C" {

ONDRIX_API int32_t ONDRIX_CALL BroadCastLoad(const char* address, int32_t waitSeconds,
                                             OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s == nullptr) return 0;
  return Guarded(0, [&] { return s->BroadCastLoad(address, waitSeconds); });
}

ONDRIX_API int32_t ONDRIX_CALL BroadCastLoadBind(const char* address, const char* localAddress,
                                                 int32_t waitSeconds, OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s == nullptr) return 0;
  return Guarded(0, [&] { return s->BroadCastLoadBind(address, localAddress, waitSeconds); });
}

ONDRIX_API int32_t ONDRIX_CALL GetBroadCastSize(OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? 0 : s->GetBroadCastSize();
}

ONDRIX_API int32_t ONDRIX_CALL GetBroadCastValue(int32_t index, BroadcastOidMess* records,
                                                 int32_t max, OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s == nullptr) return ondrix::kStoreNoEntry;
  return s->GetBroadCastValue(index, records, max);
}

ONDRIX_API int32_t ONDRIX_CALL GetError_Idx(OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? 0 : s->GetError_Idx();
}

ONDRIX_API int32_t ONDRIX_CALL GetError_Sts(OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? 0 : s->GetError_Sts();
}

ONDRIX_API int32_t ONDRIX_CALL GetMyIPAddress(char* out, int32_t stride, int32_t max) {
  return Guarded(static_cast<int32_t>(ONDRIX_NO_HOST_NAME), [&] {
    return ondrix::GetMyIPAddress(ondrix::PlatformSocketLayer(), out, stride, max);
  });
}

ONDRIX_API int32_t ONDRIX_CALL GetValue(int32_t index, void* buffer, int32_t* size,
                                        OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s == nullptr) return -1;
  return s->GetValue(index, static_cast<uint8_t*>(buffer), size);
}

ONDRIX_API int32_t ONDRIX_CALL GetValueEx(int32_t index, OidMess* record, OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? 0 : s->GetValueEx(index, record);
}

ONDRIX_API int32_t ONDRIX_CALL GetValuesEx(OidMess* records, int32_t count,
                                           OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? -1 : s->GetValuesEx(records, count);
}

ONDRIX_API int32_t ONDRIX_CALL Get_VersionInfo(double* out) {
  return ondrix::GetVersionInfo(out);
}

ONDRIX_API OndrixHandle ONDRIX_CALL Init(const char* community, int32_t operation,
                                         int32_t transport, int32_t requestId,
                                         OndrixHandle* out) {
  SnmpSession* created = Guarded(static_cast<SnmpSession*>(nullptr), [&] {
    return new SnmpSession(community, operation, transport, requestId,
                           ondrix::PlatformSocketLayer());
  });
  OndrixHandle handle = reinterpret_cast<OndrixHandle>(created);
  if (out != nullptr) *out = handle;
  return handle;
}

ONDRIX_API int32_t ONDRIX_CALL Load(OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s == nullptr) return ondrix::kExchangeNoAnswer;
  return Guarded(ondrix::kExchangeNoAnswer, [&] { return s->Load(); });
}

ONDRIX_API void ONDRIX_CALL OidMessClear(OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s != nullptr) s->OidMessClear();
}

ONDRIX_API int32_t ONDRIX_CALL QuickLoad(OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s == nullptr) return ondrix::kExchangeNoAnswer;
  return Guarded(ondrix::kExchangeNoAnswer, [&] { return s->QuickLoad(); });
}

ONDRIX_API void ONDRIX_CALL Quit(OndrixHandle session) { delete SessionOf(session); }

ONDRIX_API void ONDRIX_CALL SetAddress(const char* address, OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s != nullptr) Guarded([&] { s->SetAddress(address); });
}

ONDRIX_API int32_t ONDRIX_CALL SetOidMess(const OidMess* records, int32_t count,
                                          OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s == nullptr) return 0;
  return Guarded(0, [&] { return s->SetOidMess(records, count); });
}

ONDRIX_API void ONDRIX_CALL SetOperation(int32_t operation, OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s != nullptr) s->SetOperation(operation);
}

ONDRIX_API void ONDRIX_CALL SetWaitTime(int32_t seconds, int32_t microseconds,
                                        OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  if (s != nullptr) s->SetWaitTime(seconds, microseconds);
}

ONDRIX_API int32_t ONDRIX_CALL WinsockClose(void) {
  return ondrix::PlatformSocketLayer().End();
}

ONDRIX_API int32_t ONDRIX_CALL WinsockStart(void) {
  return ondrix::PlatformSocketLayer().Start() ? 1 : 0;
}

// The extensions.

ONDRIX_API int32_t ONDRIX_CALL SetVersion(int32_t version, OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? 0 : s->SetVersion(version);
}

ONDRIX_API int32_t ONDRIX_CALL SetBulk(int32_t nonRepeaters, int32_t maxRepetitions,
                                       OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? 0 : s->SetBulk(nonRepeaters, maxRepetitions);
}

ONDRIX_API int32_t ONDRIX_CALL GetValueCount(OndrixHandle session) {
  SnmpSession* s = SessionOf(session);
  return s == nullptr ? 0 : s->GetValueCount();
}

}  // extern "C"
