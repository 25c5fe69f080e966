// SPDX-License-Identifier: MIT
/* A host program as a 32-bit Windows application writes it: it loads the library at run
 * time, resolves the 22 exports and the extensions after them itself and drives them
 * through whole scenarios against the agents that tests/scenario/run-scenarios starts in
 * a private network namespace. The same source builds natively against libondrix.so; both print the same transcript,
 * except for the lines that begin with '#', which tell what differs by nature (how the
 * exports were resolved, elapsed times, the host's own addresses).
 *
 *   scenario_host PHASE [LIBRARY]
 *
 * PHASE is one of:
 *   unreachable  no agent runs: a request to an address where nothing listens
 *   unicast      snmpd on 127.0.0.1 and [::1], a test agent on 127.0.0.2, a silent one on
 *                127.0.0.3
 *   broadcast    three test agents on 127.0.0.5-7 that also answer broadcasts
 * Exits 0 when every check held, 1 when one failed, 2 when the library cannot be used. */
#if !defined(_WIN32)
#define _POSIX_C_SOURCE 200809L
#endif

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <time.h>
#endif

#include "ondrix.h"

#if defined(_WIN32)
#define DEFAULT_LIBRARY "ondrix.dll"
#else
#define DEFAULT_LIBRARY "libondrix.so.1"
#define __cdecl
#endif

/* The exports as the host calls them: cdecl, 32-bit arguments and results. */
typedef int32_t(__cdecl* BroadCastLoadFn)(const char*, int32_t, OndrixHandle);
typedef int32_t(__cdecl* BroadCastLoadBindFn)(const char*, const char*, int32_t, OndrixHandle);
typedef int32_t(__cdecl* SessionIntFn)(OndrixHandle);
typedef int32_t(__cdecl* GetBroadCastValueFn)(int32_t, BroadcastOidMess*, int32_t, OndrixHandle);
typedef int32_t(__cdecl* GetMyIPAddressFn)(char*, int32_t, int32_t);
typedef int32_t(__cdecl* GetValueFn)(int32_t, void*, int32_t*, OndrixHandle);
typedef int32_t(__cdecl* GetValueExFn)(int32_t, OidMess*, OndrixHandle);
typedef int32_t(__cdecl* GetValuesExFn)(OidMess*, int32_t, OndrixHandle);
typedef int32_t(__cdecl* GetVersionInfoFn)(double*);
typedef OndrixHandle(__cdecl* InitFn)(const char*, int32_t, int32_t, int32_t, OndrixHandle*);
typedef void(__cdecl* SessionVoidFn)(OndrixHandle);
typedef void(__cdecl* SetAddressFn)(const char*, OndrixHandle);
typedef int32_t(__cdecl* SetOidMessFn)(const OidMess*, int32_t, OndrixHandle);
typedef void(__cdecl* SetOperationFn)(int32_t, OndrixHandle);
typedef void(__cdecl* SetWaitTimeFn)(int32_t, int32_t, OndrixHandle);
typedef int32_t(__cdecl* NoArgumentFn)(void);
typedef int32_t(__cdecl* SetVersionFn)(int32_t, OndrixHandle);
typedef int32_t(__cdecl* SetBulkFn)(int32_t, int32_t, OndrixHandle);

typedef struct Api {
  BroadCastLoadFn BroadCastLoad;
  BroadCastLoadBindFn BroadCastLoadBind;
  SessionIntFn GetBroadCastSize;
  GetBroadCastValueFn GetBroadCastValue;
  SessionIntFn GetError_Idx;
  SessionIntFn GetError_Sts;
  GetMyIPAddressFn GetMyIPAddress;
  GetValueFn GetValue;
  GetValueExFn GetValueEx;
  GetValuesExFn GetValuesEx;
  GetVersionInfoFn Get_VersionInfo;
  InitFn Init;
  SessionIntFn Load;
  SessionVoidFn OidMessClear;
  SessionIntFn QuickLoad;
  SessionVoidFn Quit;
  SetAddressFn SetAddress;
  SetOidMessFn SetOidMess;
  SetOperationFn SetOperation;
  SetWaitTimeFn SetWaitTime;
  NoArgumentFn WinsockClose;
  NoArgumentFn WinsockStart;
  SetVersionFn SetVersion;
  SetBulkFn SetBulk;
  SessionIntFn GetValueCount;
} Api;

/* Name, ordinal and the slot each export fills; the ordinals of the 22 follow the byte
 * order of the names, the extensions come after them. */
typedef struct Export {
  const char* name;
  int ordinal;
  size_t offset;
} Export;

#define EXPORT(name, ordinal) {#name, ordinal, offsetof(Api, name)}
static const Export kExports[] = {
    EXPORT(BroadCastLoad, 1),   EXPORT(BroadCastLoadBind, 2), EXPORT(GetBroadCastSize, 3),
    EXPORT(GetBroadCastValue, 4), EXPORT(GetError_Idx, 5),    EXPORT(GetError_Sts, 6),
    EXPORT(GetMyIPAddress, 7),  EXPORT(GetValue, 8),          EXPORT(GetValueEx, 9),
    EXPORT(GetValuesEx, 10),    EXPORT(Get_VersionInfo, 11),  EXPORT(Init, 12),
    EXPORT(Load, 13),           EXPORT(OidMessClear, 14),     EXPORT(QuickLoad, 15),
    EXPORT(Quit, 16),           EXPORT(SetAddress, 17),       EXPORT(SetOidMess, 18),
    EXPORT(SetOperation, 19),   EXPORT(SetWaitTime, 20),      EXPORT(WinsockClose, 21),
    EXPORT(WinsockStart, 22),   EXPORT(SetVersion, 23),       EXPORT(SetBulk, 24),
    EXPORT(GetValueCount, 25),
};
#define EXPORT_COUNT ((int)(sizeof(kExports) / sizeof(kExports[0])))

static Api api;
static int failures;
static int checks;

/* ---- platform: loading, resolving, the clock ---- */

typedef void (*AnyFunction)(void);

#if defined(_WIN32)
typedef HMODULE Library;
static Library OpenLibrary(const char* path) { return LoadLibraryA(path); }
static AnyFunction FromProc(FARPROC proc) {
  AnyFunction function;
  memcpy(&function, &proc, sizeof(function));
  return function;
}
static AnyFunction ByName(Library library, const char* name) {
  return FromProc(GetProcAddress(library, name));
}
static AnyFunction ByOrdinal(Library library, int ordinal) {
  return FromProc(GetProcAddress(library, MAKEINTRESOURCEA(ordinal)));
}
static double NowSeconds(void) {
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  return (double)counter.QuadPart / (double)frequency.QuadPart;
}
#else
typedef void* Library;
static Library OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static AnyFunction ByName(Library library, const char* name) {
  void* symbol = dlsym(library, name);
  AnyFunction function;
  memcpy(&function, &symbol, sizeof(function));
  return function;
}
static double NowSeconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}
#endif

/* Resolves every export into api; on Windows by name and by ordinal, which must agree. */
static int ResolveExports(const char* path) {
  Library library = OpenLibrary(path);
  if (library == NULL) {
#if defined(_WIN32)
    fprintf(stderr, "cannot load %s: error %lu\n", path, (unsigned long)GetLastError());
#else
    fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
#endif
    return 0;
  }
  int resolved = 0;
  int ordinalsAgree = 1;
  for (int i = 0; i < EXPORT_COUNT; ++i) {
    AnyFunction byName = ByName(library, kExports[i].name);
    if (byName == NULL) {
      fprintf(stderr, "export %s is missing\n", kExports[i].name);
      continue;
    }
#if defined(_WIN32)
    AnyFunction byOrdinal = ByOrdinal(library, kExports[i].ordinal);
    if (byOrdinal != byName) {
      fprintf(stderr, "ordinal %d is not %s\n", kExports[i].ordinal, kExports[i].name);
      ordinalsAgree = 0;
    }
#endif
    memcpy((char*)&api + kExports[i].offset, &byName, sizeof(byName));
    ++resolved;
  }
#if defined(_WIN32)
  /* Nothing answers past the last ordinal. */
  if (ByOrdinal(library, EXPORT_COUNT + 1) != NULL) ordinalsAgree = 0;
  printf("# resolved %d exports by name and by ordinal, same addresses: %s\n", resolved,
         ordinalsAgree ? "yes" : "no");
#else
  printf("# resolved %d exports by name\n", resolved);
#endif
  return resolved == EXPORT_COUNT && ordinalsAgree;
}

/* ---- reporting ---- */

static void Check(int holds, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ++checks;
  if (!holds) ++failures;
  printf("%s ", holds ? "ok  " : "FAIL");
  vprintf(format, arguments);
  printf("\n");
  va_end(arguments);
}

static void Note(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  printf("# ");
  vprintf(format, arguments);
  printf("\n");
  va_end(arguments);
}

/* A value as text: printable bytes as they are, anything else as \xNN. */
static void ValueText(const char* bytes, int32_t length, char* out, size_t size) {
  size_t used = 0;
  out[0] = '\0';
  for (int32_t i = 0; i < length && used + 5 < size; ++i) {
    const unsigned char c = (unsigned char)bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out[used++] = (char)c;
    } else {
      used += (size_t)snprintf(out + used, size - used, "\\x%02x", c);
    }
  }
  out[used] = '\0';
}

static int IsIntegerType(int32_t type) {
  return type == ONDRIX_BOOLEAN || type == ONDRIX_INTEGER || type == ONDRIX_COUNTER ||
         type == ONDRIX_GAUGE || type == ONDRIX_TIME_TICKS;
}

/* One received binding as "oid type value". */
static void DescribeRecord(const char* oid, const char* value, int32_t length, int32_t type,
                           char* out, size_t size) {
  /* A description longer than out is cut; the transcripts compare what fits. */
  int written = 0;
  if (IsIntegerType(type)) {
    written = snprintf(out, size, "%s type=%d int=%d", oid, type, length);
  } else {
    char text[1100];
    const int32_t shown = length < 0 ? 0 : (length > 256 ? 256 : length);
    ValueText(value, shown, text, sizeof(text));
    written = snprintf(out, size, "%s type=%d len=%d \"%s\"", oid, type, length, text);
  }
  if (written < 0 || (size_t)written >= size) out[size - 1] = '\0';
}

/* ---- building requests ---- */

static OidMess Binding(const char* oid, int32_t type, const char* value, int32_t length) {
  OidMess record;
  memset(&record, 0, sizeof(record));
  snprintf(record.oid, sizeof(record.oid), "%s", oid);
  record.type = type;
  record.length = length;
  if (value != NULL) memcpy(record.value, value, (size_t)length);
  return record;
}

static OidMess NullBinding(const char* oid) { return Binding(oid, ONDRIX_NULL, NULL, 0); }

static OidMess TextBinding(const char* oid, const char* text) {
  return Binding(oid, ONDRIX_OCTET_STRING, text, (int32_t)strlen(text));
}

static OidMess IntegerBinding(const char* oid, int32_t value) {
  return Binding(oid, ONDRIX_INTEGER, NULL, value);
}

/* A session on one agent with the given bindings. */
static OndrixHandle Session(const char* community, int32_t operation, int32_t transport,
                            const char* address, const OidMess* records, int32_t count) {
  OndrixHandle stored = NULL;
  OndrixHandle session = api.Init(community, operation, transport, 100, &stored);
  Check(session != NULL && stored == session, "Init(%s, %d, %d) gives a handle", community,
        operation, transport);
  if (session == NULL) return NULL;
  api.SetAddress(address, session);
  Check(api.SetOidMess(records, count, session) == 1, "SetOidMess takes %d records", count);
  return session;
}

/* Prints every binding the last exchange received. */
static void ShowReceived(const char* label, OndrixHandle session, int32_t count) {
  OidMess records[8];
  memset(records, 0, sizeof(records));
  const int32_t result = api.GetValuesEx(records, count, session);
  Check(result == 0, "%s: GetValuesEx(%d) = %d", label, count, result);
  for (int32_t i = 0; i < count && result == 0; ++i) {
    char text[1400];
    DescribeRecord(records[i].oid, records[i].value, records[i].length, records[i].type, text,
                   sizeof(text));
    printf("     %s[%d] %s\n", label, i, text);
  }
}

/* Load timed, with the result and both error fields. */
static int32_t TimedLoad(OndrixHandle session, double* elapsed) {
  const double start = NowSeconds();
  const int32_t result = api.Load(session);
  *elapsed = NowSeconds() - start;
  return result;
}

/* ---- the scenarios ---- */

static void RecordLayouts(void) {
  Check(sizeof(OidMess) == 776 && offsetof(OidMess, value) == 512 &&
            offsetof(OidMess, length) == 768 && offsetof(OidMess, type) == 772,
        "OidMess is 776 bytes: oid 0, value 512, length 768, type 772");
  Check(sizeof(BroadcastOidMess) == 804 && offsetof(BroadcastOidMess, oid) == 21 &&
            offsetof(BroadcastOidMess, value) == 533 &&
            offsetof(BroadcastOidMess, filler) == 789 &&
            offsetof(BroadcastOidMess, length) == 792 &&
            offsetof(BroadcastOidMess, type) == 796 &&
            offsetof(BroadcastOidMess, errorStatus) == 800,
        "BroadcastOidMess is 804 bytes: oid 21, value 533, length 792, type 796, "
        "errorStatus 800");
#if defined(_WIN32)
  const int handleWidthRight = sizeof(OndrixHandle) == 4 && sizeof(int32_t) == 4;
#else
  const int handleWidthRight = sizeof(OndrixHandle) == sizeof(void*);
#endif
  Note("pointers and handles are %d bits wide", (int)(sizeof(OndrixHandle) * 8));
  Check(handleWidthRight, "the handle is a pointer (32 bits on 32-bit Windows)");
}

/* While no WinsockStart is outstanding, a Load opens no socket and fails at once. */
static void LoadFailsAtOnceWithoutAStart(const char* when) {
  OidMess record = NullBinding("1.3.6.1.2.1.1.5.0");
  OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.2",
                                 &record, 1);
  double elapsed = 0;
  const int32_t load = TimedLoad(session, &elapsed);
  Check(load == ONDRIX_NO_ANSWER && elapsed < 1.0, "Load %s = %d, at once", when, load);
  api.Quit(session);
}

static void VersionAndStartCounting(void) {
  double version = 0.0;
  const int32_t result = api.Get_VersionInfo(&version);
  Check(result == 0 && version == 1.38, "Get_VersionInfo = %d, version %.2f", result, version);

  char slots[64];
  memset(slots, 'x', sizeof(slots));
  const int32_t unstarted = api.GetMyIPAddress(slots, 16, 4);
  Check(unstarted == ONDRIX_NO_HOST_NAME && slots[0] == 'x',
        "GetMyIPAddress before WinsockStart = -1, nothing written");
  LoadFailsAtOnceWithoutAStart("before WinsockStart");
}

static void HostAddresses(void) {
  char slots[4 * 16];
  memset(slots, 'x', sizeof(slots));
  const int32_t count = api.GetMyIPAddress(slots, 16, 4);
  /* The namespace has only loopback; what each platform lists for its host name is its
   * own (see the notes), but the result is a count or -2, with each slot a padded
   * dotted text. */
  int wellFormed = count >= -2 && count != -1;
  for (int32_t i = 0; i < count && i < 4; ++i) {
    const char* slot = slots + i * 16;
    unsigned a, b, c, d;
    char rest;
    wellFormed = wellFormed && memchr(slot, '\0', 16) != NULL &&
                 sscanf(slot, "%u.%u.%u.%u%c", &a, &b, &c, &d, &rest) == 4 && a < 256 &&
                 b < 256 && c < 256 && d < 256;
    for (size_t k = strlen(slot); k < 16; ++k) wellFormed = wellFormed && slot[k] == '\0';
    Note("GetMyIPAddress slot %d: %s", i, slot);
  }
  if (count >= 0 && count < 4) wellFormed = wellFormed && slots[count * 16] == 'x';
  Note("GetMyIPAddress(16, 4) = %d", count);
  Check(wellFormed, "GetMyIPAddress gives a count of padded dotted texts (or -2), "
                    "slots past the count untouched");
  const int32_t none = api.GetMyIPAddress(slots, 16, 0);
  Note("GetMyIPAddress(16, 0) = %d", none);
  Check(none == ONDRIX_NO_SLOTS || (count == ONDRIX_NO_HOST_ENTRY && none == ONDRIX_NO_HOST_ENTRY),
        "GetMyIPAddress with max 0: -3 (or -2 without a host entry)");
}

static const char* const kAgentOid = "1.3.6.1.4.1.32473.7.1.0";  /* integer 42 */
static const char* const kAgentText = "1.3.6.1.4.1.32473.7.2.0"; /* "fixed text" */
static const char* const kAgentLong = "1.3.6.1.4.1.32473.7.3.0"; /* 256 bytes */
static const char* const kAgentLonger = "1.3.6.1.4.1.32473.7.4.0"; /* 3000 bytes of y */

static void GetAndQuickLoad(void) {
  OidMess records[3] = {NullBinding("1.3.6.1.2.1.1.5.0"), NullBinding(kAgentOid),
                        TextBinding(kAgentText, "")};
  OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.2",
                                 records, 3);
  double elapsed = 0;
  const int32_t load = TimedLoad(session, &elapsed);
  Check(load == ONDRIX_OK && api.GetError_Sts(session) == 0 && api.GetError_Idx(session) == 3,
        "Get from the test agent: Load = %d, status %d, index %d", load,
        api.GetError_Sts(session), api.GetError_Idx(session));
  ShowReceived("get", session, 3);

  char buffer[64];
  int32_t size = sizeof(buffer);
  const int32_t integer = api.GetValue(1, buffer, &size, session);
  Check(integer == 42, "GetValue of the integer returns it: %d", integer);
  size = sizeof(buffer);
  memset(buffer, 0, sizeof(buffer));
  const int32_t text = api.GetValue(2, buffer, &size, session);
  Check(text == 0 && size == 10 && memcmp(buffer, "fixed text", 10) == 0,
        "GetValue of the text copies %d bytes: %.*s", size, size, buffer);
  size = 4;
  Check(api.GetValue(2, buffer, &size, session) == -1, "GetValue into 4 bytes = -1");

  const int32_t quick = api.QuickLoad(session);
  Check(quick == ONDRIX_OK && api.GetError_Idx(session) == 3, "QuickLoad = %d, index %d", quick,
        api.GetError_Idx(session));
  OidMess again;
  memset(&again, 0, sizeof(again));
  const int32_t readBack = api.GetValueEx(1, &again, session);
  Check(readBack == 0 && again.length == 42 && strcmp(again.oid, kAgentOid) == 0,
        "GetValueEx after QuickLoad: %s = %d", again.oid, again.length);
  api.Quit(session);

  OidMess tooLong = TextBinding(kAgentLong, "");
  session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.2", &tooLong, 1);
  const int32_t longLoad = TimedLoad(session, &elapsed);
  OidMess longRecord;
  memset(&longRecord, 0, sizeof(longRecord));
  api.GetValueEx(0, &longRecord, session);
  Check(longLoad == ONDRIX_VALUE_TOO_LONG && longRecord.length == 256,
        "Get of a 256-byte value for a text binding: Load = %d, value still readable (%d "
        "bytes)",
        longLoad, longRecord.length);
  api.Quit(session);

  /* An answer past 1500 bytes, from an agent named with its port: taken whole; the value
   * is longer than a record holds, GetValue gives all of it. */
  OidMess longer = NullBinding(kAgentLonger);
  session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.2:161", &longer, 1);
  const int32_t longerLoad = TimedLoad(session, &elapsed);
  static char whole[4000];
  int32_t wholeSize = sizeof(whole);
  const int32_t copied = api.GetValue(0, whole, &wholeSize, session);
  int allY = wholeSize == 3000;
  for (int32_t i = 0; allY && i < wholeSize; ++i) allY = whole[i] == 'y';
  memset(&longRecord, 0, sizeof(longRecord));
  api.GetValueEx(0, &longRecord, session);
  Check(longerLoad == ONDRIX_VALUE_TOO_LONG && copied == 0 && allY &&
            longRecord.type == ONDRIX_OCTET_STRING && longRecord.length == 0 &&
            strcmp(longRecord.oid, kAgentLonger) == 0,
        "Get of a 3000-byte value from 127.0.0.2:161: Load = %d, GetValue %d gives %d bytes, "
        "the record length %d",
        longerLoad, copied, wholeSize, longRecord.length);
  api.Quit(session);
}

static void GetNext(void) {
  OidMess records[2] = {NullBinding(kAgentOid), NullBinding("1.3.6.1.2.1.1.1")};
  OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.2",
                                 records, 2);
  api.SetOperation(ONDRIX_GET_NEXT, session);
  double elapsed = 0;
  const int32_t load = TimedLoad(session, &elapsed);
  Check(load == ONDRIX_OK, "GetNext from the test agent: Load = %d", load);
  ShowReceived("getnext", session, 2);
  api.Quit(session);
}

static void SetOnAgents(void) {
  /* The test agent: the integer, written and read back. */
  OidMess set = IntegerBinding(kAgentOid, 4711);
  OndrixHandle session = Session("private", ONDRIX_SET, ONDRIX_TRANSPORT_UDP, "127.0.0.2",
                                 &set, 1);
  double elapsed = 0;
  int32_t load = TimedLoad(session, &elapsed);
  Check(load == ONDRIX_OK, "Set on the test agent: Load = %d", load);
  ShowReceived("set", session, 1);
  api.Quit(session);

  /* A Set with a value of the wrong type: the agent's badValue. */
  OidMess wrongType = TextBinding(kAgentOid, "not a number");
  session = Session("private", ONDRIX_SET, ONDRIX_TRANSPORT_UDP, "127.0.0.2", &wrongType, 1);
  load = TimedLoad(session, &elapsed);
  Check(load == ONDRIX_ERROR_STATUS_BAD_VALUE && api.GetError_Sts(session) == ONDRIX_ERROR_STATUS_BAD_VALUE,
        "Set of a text into an integer: Load = %d (badValue), status %d", load,
        api.GetError_Sts(session));
  api.Quit(session);

  /* snmpd: sysContact.0, written with the write community and read back. */
  OidMess contact = TextBinding("1.3.6.1.2.1.1.4.0", "ondrix scenario host");
  session = Session("private", ONDRIX_SET, ONDRIX_TRANSPORT_UDP, "127.0.0.1", &contact, 1);
  load = TimedLoad(session, &elapsed);
  Check(load == ONDRIX_OK, "Set sysContact.0 on snmpd: Load = %d", load);
  api.Quit(session);

  OidMess read[2] = {NullBinding("1.3.6.1.2.1.1.4.0"), NullBinding("1.3.6.1.2.1.1.2.0")};
  session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.1", read, 2);
  load = TimedLoad(session, &elapsed);
  OidMess back[2];
  memset(back, 0, sizeof(back));
  api.GetValuesEx(back, 2, session);
  Check(load == ONDRIX_OK && back[0].type == ONDRIX_OCTET_STRING &&
            strcmp(back[0].value, "ondrix scenario host") == 0,
        "Get from snmpd reads the contact back: Load = %d, \"%s\"", load, back[0].value);
  Check(back[1].type == ONDRIX_OBJECT_IDENTIFIER && strcmp(back[1].value, "1.3.6.1.4.1.8072.3.2.10") == 0,
        "snmpd's sysObjectID.0 = %s", back[1].value);
  api.Quit(session);

  OidMess next = NullBinding("1.3.6.1.2.1.1.4.0");
  session = Session("public", ONDRIX_GET_NEXT, ONDRIX_TRANSPORT_UDP, "127.0.0.1", &next, 1);
  load = TimedLoad(session, &elapsed);
  OidMess following;
  memset(&following, 0, sizeof(following));
  api.GetValueEx(0, &following, session);
  Check(load == ONDRIX_OK && strcmp(following.oid, "1.3.6.1.2.1.1.5.0") == 0,
        "GetNext on snmpd after sysContact.0: Load = %d, %s", load, following.oid);
  api.Quit(session);
}

static void ErrorStatus(void) {
  OidMess records[2] = {NullBinding("1.3.6.1.2.1.1.5.0"), NullBinding("1.3.6.1.2.1.1.99.0")};
  OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.1",
                                 records, 2);
  double elapsed = 0;
  const int32_t load = TimedLoad(session, &elapsed);
  Check(load == ONDRIX_ERROR_STATUS_NO_SUCH_NAME &&
            api.GetError_Sts(session) == ONDRIX_ERROR_STATUS_NO_SUCH_NAME && api.GetError_Idx(session) == 2,
        "Get of a missing object from snmpd: Load = %d (noSuchName), status %d, index %d",
        load, api.GetError_Sts(session), api.GetError_Idx(session));
  const int32_t quick = api.QuickLoad(session);
  Check(quick == ONDRIX_OK && api.GetError_Sts(session) == ONDRIX_ERROR_STATUS_NO_SUCH_NAME,
        "QuickLoad of the same: %d, status %d", quick, api.GetError_Sts(session));
  api.Quit(session);
}

static void Timeouts(void) {
  static const struct {
    int32_t seconds;
    int32_t microseconds;
    double atLeast;
    double bound;
  } kWaits[] = {{1, 0, 0.9, 2.5}, {0, 300000, 0.25, 1.5}, {0, 0, 0.0, 0.5}};
  for (size_t i = 0; i < sizeof(kWaits) / sizeof(kWaits[0]); ++i) {
    OidMess record = NullBinding("1.3.6.1.2.1.1.5.0");
    OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.3",
                                   &record, 1);
    api.SetWaitTime(kWaits[i].seconds, kWaits[i].microseconds, session);
    double elapsed = 0;
    const int32_t load = TimedLoad(session, &elapsed);
    Note("silent agent, wait %d s %d us: %.3f s", kWaits[i].seconds, kWaits[i].microseconds,
         elapsed);
    Check(load == ONDRIX_NO_ANSWER && elapsed >= kWaits[i].atLeast && elapsed <= kWaits[i].bound &&
              api.GetError_Sts(session) == 0 && api.GetError_Idx(session) == 0,
          "silent agent, wait %d s %d us: Load = %d within %.1f s, status and index 0",
          kWaits[i].seconds, kWaits[i].microseconds, load, kWaits[i].bound);
    api.Quit(session);
  }
}

static void NoAddressSet(void) {
  /* No SetAddress: the destination is what inet_addr makes of the empty text. */
  OidMess record = NullBinding("1.3.6.1.2.1.1.5.0");
  OndrixHandle stored = NULL;
  OndrixHandle session = api.Init("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, 1, &stored);
  api.SetOidMess(&record, 1, session);
  api.SetWaitTime(0, 500000, session);
  double elapsed = 0;
  const int32_t load = TimedLoad(session, &elapsed);
  Note("no address set: %.3f s", elapsed);
  Check(load == ONDRIX_NO_ANSWER && elapsed <= 1.5, "no address set: Load = %d within 1.5 s", load);
  api.Quit(session);
}

static void Ipx(void) {
  static const char* const kAddresses[] = {"0000abcd:0060b0123456", "0000abcd:0060b01234g6"};
  for (size_t i = 0; i < 2; ++i) {
    OidMess record = NullBinding("1.3.6.1.2.1.1.5.0");
    OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_IPX, kAddresses[i],
                                   &record, 1);
    double elapsed = 0;
    const int32_t load = TimedLoad(session, &elapsed);
    Check(load == ONDRIX_NO_ANSWER && elapsed < 1.0, "IPX Load to %s without IPX = %d, at once",
          kAddresses[i], load);
    const int32_t quick = api.QuickLoad(session);
    Check(quick == ONDRIX_NO_ANSWER, "IPX QuickLoad = %d", quick);
    const int32_t broadcast = api.BroadCastLoad("00000000", 1, session);
    const int32_t bound = api.BroadCastLoadBind("0000abcd", "127.0.0.1", 1, session);
    Check(broadcast == 0 && bound == 0 && api.GetBroadCastSize(session) == 0,
          "IPX broadcasts without IPX: %d and %d, nothing stored", broadcast, bound);
    api.Quit(session);
  }
}

static void CloseCounting(int starts) {
  for (int i = 0; i < starts; ++i) {
    const int32_t result = api.WinsockClose();
    Check(result == 0, "WinsockClose %d of %d = %d", i + 1, starts, result);
  }
  const int32_t extra = api.WinsockClose();
  Check(extra == -1, "WinsockClose without a start = %d", extra);
  char slots[16];
  const int32_t closed = api.GetMyIPAddress(slots, 16, 1);
  Check(closed == -1, "GetMyIPAddress after the last close = -1");
}

/* A session keeps its socket between calls: a Load to where nothing listens (which, on
 * Windows, leaves the port-unreachable answer on that socket), then a Load and a QuickLoad
 * to the test agent on the same session are answered. */
static void OneSessionAfterAnUnreachableAgent(void) {
  OidMess record = NullBinding(kAgentOid);
  OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.9",
                                 &record, 1);
  api.SetWaitTime(0, 300000, session);
  double elapsed = 0;
  const int32_t unreachable = TimedLoad(session, &elapsed);
  api.SetAddress("127.0.0.2", session);
  api.SetWaitTime(2, 0, session);
  const int32_t load = TimedLoad(session, &elapsed);
  const int32_t quick = api.QuickLoad(session);
  OidMess value;
  memset(&value, 0, sizeof(value));
  api.GetValueEx(0, &value, session);
  Check(unreachable == ONDRIX_NO_ANSWER && load == ONDRIX_OK && quick == ONDRIX_OK &&
            value.length == 42,
        "after an unreachable agent the same session: Load = %d, then %d and QuickLoad %d, "
        "value %d",
        unreachable, load, quick, value.length);
  api.Quit(session);
}

static void StartTwice(void) {
  const int32_t first = api.WinsockStart();
  const int32_t second = api.WinsockStart();
  Check(first == 1 && second == 1, "WinsockStart twice = %d, %d", first, second);
}

/* SNMPv2c on snmpd, over IPv4 and IPv6: a GetBulk of the system group, a Counter64 and
 * an exception value, where an SNMPv1 session of the same request would see noSuchName. */
static void SnmpV2cAndIpv6(void) {
  const char* const addresses[] = {"127.0.0.1", "[::1]", "[::1]:161"};
  for (size_t a = 0; a < sizeof(addresses) / sizeof(addresses[0]); ++a) {
    OidMess system = NullBinding("1.3.6.1.2.1.1");
    OndrixHandle session = Session("public", ONDRIX_GET_BULK, ONDRIX_TRANSPORT_UDP,
                                   addresses[a], &system, 1);
    Check(api.SetVersion(ONDRIX_SNMP_V2C, session) == 1 && api.SetVersion(2, session) == 0,
          "SetVersion(1) = 1, SetVersion(2) = 0");
    Check(api.SetBulk(0, 4, session) == 1 && api.SetBulk(-1, 4, session) == 0,
          "SetBulk(0, 4) = 1, SetBulk(-1, 4) = 0");
    double elapsed = 0;
    int32_t load = TimedLoad(session, &elapsed);
    const int32_t count = api.GetValueCount(session);
    OidMess first[4];
    memset(first, 0, sizeof(first));
    const int32_t read = api.GetValuesEx(first, 4, session);
    Check(load == ONDRIX_OK && count == 4 && read == 0 &&
              strcmp(first[0].oid, "1.3.6.1.2.1.1.1.0") == 0 &&
              strcmp(first[3].oid, "1.3.6.1.2.1.1.4.0") == 0 &&
              first[2].type == ONDRIX_TIME_TICKS,
          "GetBulk of the system group from %s: Load = %d, %d bindings for 1 asked, the "
          "fourth %s",
          addresses[a], load, count, first[3].oid);
    api.Quit(session);

    OidMess records[2] = {NullBinding("1.3.6.1.2.1.31.1.1.1.6.1"),
                          NullBinding("1.3.6.1.2.1.1.99.0")};
    session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, addresses[a], records, 2);
    api.SetVersion(ONDRIX_SNMP_V2C, session);
    load = TimedLoad(session, &elapsed);
    OidMess counter, missing;
    memset(&counter, 0, sizeof(counter));
    memset(&missing, 0, sizeof(missing));
    api.GetValueEx(0, &counter, session);
    api.GetValueEx(1, &missing, session);
    uint64_t number = 0;
    int32_t size = 8;
    const int32_t copied = api.GetValue(0, &number, &size, session);
    /* By hand: an old C runtime's printf knows no 64-bit conversion. */
    char digits[24];
    size_t at = sizeof(digits) - 1;
    digits[at] = '\0';
    do {
      digits[--at] = (char)('0' + number % 10);
      number /= 10;
    } while (number != 0);
    Check(load == ONDRIX_OK && counter.type == ONDRIX_COUNTER64 && copied == 0 && size == 8 &&
              strcmp(counter.value, digits + at) == 0 && missing.type == ONDRIX_NO_SUCH_OBJECT &&
              missing.length == 0,
          "SNMPv2c Get from %s: Load = %d, ifHCInOctets.1 type %d, GetValue %d of %d bytes; "
          "a missing object type %d",
          addresses[a], load, counter.type, copied, size, missing.type);
    api.SetVersion(ONDRIX_SNMP_V1, session);
    load = TimedLoad(session, &elapsed);
    Check(load == ONDRIX_ERROR_STATUS_NO_SUCH_NAME,
          "the same Get over SNMPv1 from %s: Load = %d (noSuchName)", addresses[a], load);
    api.Quit(session);
  }
  OidMess anything = NullBinding("1.3.6.1.2.1.1.1.0");
  OndrixHandle session =
      Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "[::1", &anything, 1);
  Check(api.Load(session) == ONDRIX_NO_ANSWER && api.BroadCastLoad("[::1]", 0, session) == 0,
        "an unreadable IPv6 text gives -1 at once, an IPv6 broadcast 0");
  api.Quit(session);
}

static void PhaseUnicast(void) {
  RecordLayouts();
  VersionAndStartCounting();
  StartTwice();
  HostAddresses();
  GetAndQuickLoad();
  OneSessionAfterAnUnreachableAgent();
  GetNext();
  SetOnAgents();
  ErrorStatus();
  SnmpV2cAndIpv6();
  Timeouts();
  NoAddressSet();
  Ipx();
  CloseCounting(2);
  LoadFailsAtOnceWithoutAStart("after the last WinsockClose");
}

static void PhaseUnreachable(void) {
  StartTwice();
  OidMess record = NullBinding("1.3.6.1.2.1.1.5.0");
  OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "127.0.0.9",
                                 &record, 1);
  api.SetWaitTime(1, 0, session);
  double elapsed = 0;
  const int32_t load = TimedLoad(session, &elapsed);
  /* Windows hands the port-unreachable answer to the next receive, which the library
   * passes over as no datagram; Linux does not pass it to an unconnected socket. Both
   * wait the whole time. */
  Note("nothing listens on 127.0.0.9: Load after %.3f s", elapsed);
  Check(load == ONDRIX_NO_ANSWER && elapsed >= 0.9 && elapsed <= 2.5,
        "nothing listens on 127.0.0.9: Load = %d after the whole wait", load);
  const int32_t quick = api.QuickLoad(session);
  Check(quick == ONDRIX_NO_ANSWER, "QuickLoad to the same = %d", quick);
  api.Quit(session);
  CloseCounting(2);
}

/* The answers of one broadcast, sorted by agent address so that arrival order does not
 * show. */
typedef struct Answer {
  char address[22];
  char lines[4][1400];
  int32_t status;
  int32_t count;
} Answer;

static int CompareAnswers(const void* left, const void* right) {
  return strcmp(((const Answer*)left)->address, ((const Answer*)right)->address);
}

static void ShowBroadcast(const char* label, OndrixHandle session, int32_t values) {
  static Answer answers[8];
  const int32_t size = api.GetBroadCastSize(session);
  int readable = 1;
  for (int32_t i = 0; i < size && i < 8; ++i) {
    BroadcastOidMess records[4];
    memset(records, 0, sizeof(records));
    readable = readable && api.GetBroadCastValue(i, records, 4, session) == ONDRIX_STORE_WRITTEN;
    memcpy(answers[i].address, records[0].agentAddress, 21);
    answers[i].address[21] = '\0';
    answers[i].status = records[0].errorStatus;
    answers[i].count = values;
    for (int32_t v = 0; v < values; ++v) {
      DescribeRecord(records[v].oid, records[v].value, records[v].length, records[v].type,
                     answers[i].lines[v], sizeof(answers[i].lines[v]));
    }
  }
  Check(size == 3 && readable, "%s: %d answers stored, each readable", label, size);
  const size_t shown = size < 0 ? 0 : (size > 8 ? 8 : (size_t)size);
  qsort(answers, shown, sizeof(answers[0]), CompareAnswers);
  for (size_t i = 0; i < shown; ++i) {
    printf("     %s from %s status %d\n", label, answers[i].address, answers[i].status);
    for (int32_t v = 0; v < answers[i].count; ++v) {
      printf("       %s\n", answers[i].lines[v]);
    }
  }
  BroadcastOidMess records[4];
  Check(api.GetBroadCastValue(size, records, 4, session) == ONDRIX_STORE_NO_ENTRY,
        "%s: GetBroadCastValue past the last answer = 1", label);
  Check(api.GetBroadCastValue(0, records, 1, session) == ONDRIX_STORE_TOO_MANY_VALUES,
        "%s: GetBroadCastValue into fewer records than values = 2", label);
}

static void PhaseBroadcast(void) {
  StartTwice();
  OidMess records[2] = {NullBinding("1.3.6.1.2.1.1.5.0"), NullBinding(kAgentOid)};
  OndrixHandle session = Session("public", ONDRIX_GET, ONDRIX_TRANSPORT_UDP, "", records, 2);

  double start = NowSeconds();
  const int32_t plain = api.BroadCastLoad("127.255.255.255", 1, session);
  double elapsed = NowSeconds() - start;
  Note("BroadCastLoad for 1 s took %.3f s", elapsed);
  Check(plain == 1 && elapsed > 0.9 && elapsed <= 2.5,
        "BroadCastLoad(127.255.255.255, 1) = %d, collected for more than 1 s and at most 2",
        plain);
  ShowBroadcast("broadcast", session, 2);

  start = NowSeconds();
  const int32_t bound = api.BroadCastLoadBind("127.255.255.255", "127.0.0.1", 1, session);
  elapsed = NowSeconds() - start;
  Note("BroadCastLoadBind for 1 s took %.3f s", elapsed);
  Check(bound == 1 && elapsed > 0.9 && elapsed <= 2.5,
        "BroadCastLoadBind(127.255.255.255, 127.0.0.1, 1) = %d", bound);
  ShowBroadcast("bound broadcast", session, 2);

  /* The limited broadcast address is no interface's address, in every spelling that reads
   * as it: refused at once, nothing sent, the store emptied. */
  const char* const limitedBroadcast[] = {"255.255.255.255", "4294967295", "0xffffffff"};
  for (size_t i = 0; i < sizeof(limitedBroadcast) / sizeof(limitedBroadcast[0]); ++i) {
    start = NowSeconds();
    const int32_t refused = api.BroadCastLoadBind("127.255.255.255", limitedBroadcast[i], 1,
                                                  session);
    elapsed = NowSeconds() - start;
    const int32_t stored = api.GetBroadCastSize(session);
    Check(refused == 0 && elapsed < 0.5 && stored == 0,
          "BroadCastLoadBind(127.255.255.255, %s, 1) = %d, %d stored, without a wait",
          limitedBroadcast[i], refused, stored);
  }

  api.Quit(session);

  /* An answer with an error-status is not stored: a Set of a read-only object, which
   * every agent refuses with readOnly. */
  OidMess readOnly = IntegerBinding("1.3.6.1.2.1.1.7.0", 1);
  session = Session("private", ONDRIX_SET, ONDRIX_TRANSPORT_UDP, "", &readOnly, 1);
  const int32_t refused = api.BroadCastLoad("127.255.255.255", 1, session);
  Check(refused == 1 && api.GetBroadCastSize(session) == 0 && api.GetError_Sts(session) == 4,
        "a broadcast Set every agent refuses: %d, %d stored, last status %d", refused,
        api.GetBroadCastSize(session), api.GetError_Sts(session));
  api.Quit(session);
  CloseCounting(2);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: scenario_host unreachable|unicast|broadcast [LIBRARY]\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IONBF, 0);
  const char* phase = argv[1];
  if (!ResolveExports(argc > 2 ? argv[2] : DEFAULT_LIBRARY)) return 2;
  printf("phase %s\n", phase);
  if (strcmp(phase, "unicast") == 0) {
    PhaseUnicast();
  } else if (strcmp(phase, "unreachable") == 0) {
    PhaseUnreachable();
  } else if (strcmp(phase, "broadcast") == 0) {
    PhaseBroadcast();
  } else {
    fprintf(stderr, "unknown phase %s\n", phase);
    return 2;
  }
  printf("phase %s: %d checks, %d failed\n", phase, checks, failures);
  return failures == 0 ? 0 : 1;
}
