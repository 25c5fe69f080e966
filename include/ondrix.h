/* SPDX-License-Identifier: MIT */
/* Ondrix: an SNMP manager library, SNMPv1 and, for a session that asks for it, SNMPv2c.
 * The whole interface: 22 exported functions taking 32-bit integers, zero-terminated
 * texts and caller-allocated records, and the two records they exchange; and after them
 * the extensions (SetVersion, SetBulk, GetValueCount, SetSecurity, SetContext,
 * SetEngineId, GetErrorIndex), which a host that does not call them never meets: such a
 * session sends and reads exactly what an SNMPv1 session does.
 *
 * What a host may rely on:
 *
 * Threads. A session is used by one thread at a time; sessions used on different
 * threads are independent of one another. WinsockStart and WinsockClose count starts
 * for the whole process. The library starts no thread and takes no lock; every export
 * returns when its work is done (Load and QuickLoad after at most two waits, five in an
 * SNMPv3 session, a
 * broadcast after its whole collection).
 *
 * Ownership. Records, buffers and texts passed to an export stay the host's: they are
 * read or written only during the call, and a text is copied where it must be kept. The
 * session owns what it holds until Quit.
 *
 * Sockets. A session may hold one socket between calls (and one more for IPv6, see
 * IPv6): from its first Load or QuickLoad on it keeps the socket it sends from, for its
 * transport, and Quit closes it. So a QuickLoad hears an answer that the agent gave to an
 * earlier try of the same request. On Linux a kept UDP socket, IPv4 or IPv6, is connected
 * to the session's agent (again after SetAddress names another), so the system drops
 * datagrams from other senders; an ICMP report it passes on (port unreachable) counts as
 * no answer, and the wait goes on. Under Winsock it stays unconnected.
 * The sessions of a process keep at most half as many such sockets as it may open
 * descriptors (its soft RLIMIT_NOFILE at the time a socket would be kept; 65 536 under
 * Winsock), so a host that raises its limit has a session per agent keep each socket; a
 * session beyond them opens a socket for each exchange and closes it. A socket that fails
 * is closed, and the next exchange opens another; so is one kept before a WinsockClose
 * that ended the last start.
 *
 * Defaults. A session waits ONDRIX_DEFAULT_WAIT_SECONDS (2 s) for the answer, and as long
 * again for room to send when its socket has none; agents are reached at UDP port
 * ONDRIX_SNMP_PORT (161) unless their address text names another ("192.0.2.1:1161"), and
 * at IPX socket 0x900F. A session speaks SNMPv1 until SetVersion says otherwise.
 *
 * SNMPv2c. A session whose version is ONDRIX_SNMP_V2C sends version 1 (RFC 1901) in every
 * request, unicast and broadcast alike, and reads answers by SNMPv2c's rules, which
 * belong to such a session only (an SNMPv1 session reads the same bytes as it always
 * has; the version an answer carries is never checked):
 * - operation ONDRIX_GET_BULK sends a GetBulkRequest (RFC 3416), with SetBulk's
 *   non-repeaters and max-repetitions where error-status and error-index stand. Its
 *   answer may carry more bindings than were asked, at most N + M * (L - N) for L
 *   bindings asked, N = min(non-repeaters, L) and M = max-repetitions (RFC 3416 4.2.3);
 *   one with more is refused (-3). The readers read every binding the answer carried by
 *   its index, and GetValueCount gives their number;
 * - a Counter64 (type 70) value is read in up to 8 bytes, or 9 led by 00: records show
 *   its unsigned decimal text in value and the text's character count in length, and
 *   GetValue gives it as a uint64 in the host's byte order. A request record of type 70
 *   carries its value as decimal text (0 to 18446744073709551615, digits only), as type
 *   6 carries dotted text; another text makes the request unencodable (-2);
 * - the exception values noSuchObject, noSuchInstance and endOfMibView (types 128, 129,
 *   130) are values, not failures: records show the type with an empty value and length
 *   0 (contents they should not carry are passed over, as NULL's are), GetValue gives -1,
 *   and they pass Load's type test;
 * - the answer to a GetBulk is not tested for its types (it is a read, like Get);
 * - every other rule (the error-status, the bounds below, the sockets) is SNMPv1's.
 * SNMPv2c's error-status values 6 to 18 come back from Load as the positive
 * error-status, as every error-status does.
 *
 * SNMPv3. A session whose version is ONDRIX_SNMP_V3 sends SNMPv3 messages (RFC 3412) with
 * the User-based Security Model (RFC 3414) for the user SetSecurity gives, with the PDUs,
 * values and rules of SNMPv2c above, in a scoped PDU of SetContext's context:
 * - the first request to an agent discovers its engine ID (a Report of
 *   usmStatsUnknownEngineIDs to a noAuthNoPriv message of no user), once per agent and
 *   session; SetEngineId tells it instead. An authenticated Report of
 *   usmStatsNotInTimeWindows (the agent rebooted, or its clock was never learned) sets
 *   the engine's clock and the request is sent once more. So Load and QuickLoad wait at
 *   most five times: discovery, the request, its resend, and for an agent whose engine
 *   changed its ID the request and its resend once more;
 * - password to key runs when SetSecurity is called, localization once per engine; keys
 *   are wiped when the security changes and at Quit, and no text or result carries one;
 * - an answer is taken only with the request's msgID, engine ID, user, level and context
 *   and, above noAuthNoPriv, a digest that verifies from inside the engine's time window
 *   (150 s); any other is dropped, and the wait goes on;
 * - each Report, and each local refusal, is a result of its own (ONDRIX_USM_..., ONDRIX_V3_...);
 * - a session without a user gives ONDRIX_NOT_ENCODED;
 * - a broadcast, with or without a user, sends USM's discovery instead of the session's
 *   bindings (RFC 3414 4: noAuthNoPriv and reportable, no user and no engine ID, an empty
 *   Get) and collects, with the wait, store and bounds of every broadcast, each agent's
 *   Report of usmStatsUnknownEngineIDs to it: an entry holds the agent's address,
 *   error-status 0 and one value, snmpEngineID.0 ("1.3.6.1.6.3.10.2.1.1.0"), an OCTET
 *   STRING of the engine ID (5 to 32 bytes) that GetBroadCastValue writes as it writes
 *   every octet value. A datagram that is no such Report in clear with the discovery's
 *   msgID is passed over as a stray. The engines found are not kept for later Loads;
 *   SetEngineId tells one;
 * - the protocols come from the platform's library: OpenSSL's libcrypto on Linux, whose
 *   DES OpenSSL 3 keeps in its legacy provider, loaded for DES alone; CNG in the DLL,
 *   which has no SHA-224, and under Wine no DES either (ONDRIX_V3_CRYPTO_UNAVAILABLE).
 *
 * IPv6. An agent address text in brackets, "[ADDR]" for port 161 or "[ADDR]:PORT" (RFC
 * 3986), reaches the agent over UDP/IPv6 (with transport UDP): ADDR is a numeric IPv6
 * address (RFC 4291), with a zone after a '%' where it is link-local: the interface's
 * number, or on Linux its name ("[fe80::1%eth0]"). The answer must come from that
 * address and port, and for a link-local address from that zone. A text without
 * brackets reads as ever. A bracketed text that does not read, or IPv6 where the system
 * has none (on Windows it comes from Winsock 2, ws2_32.dll, loaded at the first IPv6
 * socket), makes Load and QuickLoad return -1 at once, sending nothing. A session keeps
 * a socket for IPv6 beside the one of its transport (each takes one of the process's 256
 * kept sockets). Broadcasts are IPv4 (or IPX) only: BroadCastLoad and BroadCastLoadBind
 * give 0 for a bracketed address and send nothing.
 *
 * Limits. A received name or object-identifier value holds at most
 * ONDRIX_MAX_OID_COMPONENTS (128) numbers. A received name's dotted text fits the oid
 * field (511 characters); an answer carrying a longer one is refused. The value field
 * holds 256 bytes, or a text of 255 characters: a longer octet value, or an
 * object-identifier value whose text is longer, is read whole with GetValue, while
 * records show its name and type with an empty value and length 0, and Load and
 * QuickLoad return ONDRIX_VALUE_TOO_LONG.
 * Requests and answers are datagrams of at most ONDRIX_MAX_DATAGRAM_SIZE (65 507) bytes.
 * An answer to an SNMPv2c GetBulk holds as many bindings as fit that datagram (about
 * 10 900 of the smallest); the session keeps room for the most it has held, about 0.7 KiB
 * a binding past the ones asked, until Quit.
 * A broadcast stores at most ONDRIX_MAX_BROADCAST_ANSWERS (100 000) answers taking at
 * most ONDRIX_MAX_BROADCAST_STORE_BYTES (64 MiB), each costing what it carried, and
 * passes over the answers after them.
 *
 * The null handle and null pointers. No export reads or writes through a null pointer:
 * - the null handle: Load and QuickLoad return ONDRIX_NO_ANSWER; GetValue and
 *   GetValuesEx -1; GetBroadCastValue ONDRIX_STORE_NO_ENTRY; BroadCastLoad,
 *   BroadCastLoadBind, SetOidMess, GetBroadCastSize, GetError_Sts, GetError_Idx and
 *   GetValueEx 0; Quit, OidMessClear, SetAddress, SetOperation and SetWaitTime do nothing;
 * - Init: a null community is the empty community; a null out is not written;
 * - SetAddress: a null address is the empty text;
 * - SetOidMess: null records give 0 (1 when count is 0 or less, reading nothing);
 * - BroadCastLoad and BroadCastLoadBind: a null address, or a null local address over
 *   UDP, gives 0 and nothing is sent (the store is emptied all the same);
 * - GetBroadCastValue: null records give ONDRIX_STORE_NO_ENTRY when index has no entry,
 *   else ONDRIX_STORE_TOO_MANY_VALUES;
 * - GetValue: a null size gives -1; a null buffer gives -1 unless the value has no bytes
 *   (the integer types return their integer and touch neither);
 * - GetValueEx writes nothing into a null record and returns 0; GetValuesEx gives -1 for
 *   null records unless the list is empty (0);
 * - GetMyIPAddress: null out gives ONDRIX_NO_SLOTS (once the host name and its entry
 *   were read); Get_VersionInfo: a null out gives -1;
 * - SetVersion and SetBulk give 0, GetValueCount and GetErrorIndex 0, for the null
 *   handle. */
#ifndef ONDRIX_H
#define ONDRIX_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define ONDRIX_CALL __cdecl
#if defined(ONDRIX_BUILDING)
#define ONDRIX_API
#else
#define ONDRIX_API __declspec(dllimport)
#endif
#else
#define ONDRIX_CALL
#define ONDRIX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One variable binding as a host passes and receives it. 776 bytes, no gaps. */
typedef struct OidMess {
  char oid[512];   /* object identifier, dotted decimal, zero-terminated */
  char value[256]; /* bytes or text, by type */
  int32_t length;  /* byte count of value; the integer itself for the integer types */
  int32_t type;    /* BER identifier octet of the value: 1, 2, 4, 5, 6, 64, 65, 66, 67, 68;
                      in an SNMPv2c session also 70, 128, 129, 130 */
} OidMess;

/* One value of one agent's answer to a broadcast. 804 bytes. */
typedef struct BroadcastOidMess {
  char agentAddress[21]; /* first record only: dotted IPv4 text, or 21 characters of IPX text */
  char oid[512];
  char value[256];
  char filler[3];      /* only ever written by the zero behind a 256-byte value */
  int32_t length;
  int32_t type;
  int32_t errorStatus; /* first record only */
} BroadcastOidMess;

/* Value type codes, equal to the BER identifier octet of the value. A record of type 65,
 * 66 or 67 holds its value's 32 bits in length, sent as the unsigned number they are (0
 * to 4294967295): a length of -1 goes out as 4294967295, 42 05 00 FF FF FF FF. (Earlier
 * builds sent such values, with the top bit set, as a negative content, 42 01 FF, which
 * is another number; values below 2^31 go out as they always did.) */
enum {
  ONDRIX_BOOLEAN = 1,
  ONDRIX_INTEGER = 2,
  ONDRIX_OCTET_STRING = 4,
  ONDRIX_NULL = 5,
  ONDRIX_OBJECT_IDENTIFIER = 6,
  ONDRIX_IP_ADDRESS = 64,
  ONDRIX_COUNTER = 65,
  ONDRIX_GAUGE = 66,
  ONDRIX_TIME_TICKS = 67,
  ONDRIX_OPAQUE = 68
};

/* Value types of SNMPv2c sessions only (RFC 3416), equal to their identifier octets: an
 * SNMPv1 session reads these identifiers as it reads any type it does not know. */
enum {
  ONDRIX_COUNTER64 = 70,
  ONDRIX_NO_SUCH_OBJECT = 128,
  ONDRIX_NO_SUCH_INSTANCE = 129,
  ONDRIX_END_OF_MIB_VIEW = 130
};

/* Versions given to SetVersion: the message's version field is 0 for SNMPv1, 1 for
 * SNMPv2c (RFC 1901) and 3 for SNMPv3 (RFC 3412). */
enum { ONDRIX_SNMP_V1 = 0, ONDRIX_SNMP_V2C = 1, ONDRIX_SNMP_V3 = 3 };

/* Security levels given to SetSecurity, RFC 3411's numbers. */
enum { ONDRIX_NO_AUTH_NO_PRIV = 1, ONDRIX_AUTH_NO_PRIV = 2, ONDRIX_AUTH_PRIV = 3 };

/* Authentication protocols given to SetSecurity: HMAC-MD5-96 and HMAC-SHA-96 (RFC 3414),
 * HMAC-SHA-2 (RFC 7860). ONDRIX_LOCALIZED_KEYS added to one of them says that both
 * secrets are localized keys in hexadecimal ("0x" before them or not), as net-snmp's -3k
 * and -3K take them, used for every engine, rather than passphrases. */
enum {
  ONDRIX_AUTH_NONE = 0,
  ONDRIX_AUTH_MD5 = 1,
  ONDRIX_AUTH_SHA = 2,
  ONDRIX_AUTH_SHA224 = 3,
  ONDRIX_AUTH_SHA256 = 4,
  ONDRIX_AUTH_SHA384 = 5,
  ONDRIX_AUTH_SHA512 = 6,
  ONDRIX_LOCALIZED_KEYS = 256
};

/* Privacy protocols given to SetSecurity: DES-CBC (RFC 3414), AES-128-CFB (RFC 3826), and
 * AES-192 and AES-256 with a short key extended as the Blumenthal draft does (net-snmp's
 * AES-192, AES-256) or as the Reeder draft does (AES192C, AES256C, what many devices
 * use). */
enum {
  ONDRIX_PRIV_NONE = 0,
  ONDRIX_PRIV_DES = 1,
  ONDRIX_PRIV_AES = 2,
  ONDRIX_PRIV_AES192 = 3,
  ONDRIX_PRIV_AES256 = 4,
  ONDRIX_PRIV_AES192C = 5,
  ONDRIX_PRIV_AES256C = 6
};

/* Limits and defaults (see the top of this header). */
enum {
  ONDRIX_MAX_OID_COMPONENTS = 128,     /* numbers of a received identifier */
  ONDRIX_MAX_DATAGRAM_SIZE = 65507,    /* the largest UDP/IPv4 payload; IPX alike */
  ONDRIX_MAX_BROADCAST_ANSWERS = 100000,
  ONDRIX_MAX_BROADCAST_STORE_BYTES = 64 * 1024 * 1024,
  ONDRIX_SNMP_PORT = 161,
  ONDRIX_DEFAULT_WAIT_SECONDS = 2,
  ONDRIX_DEFAULT_NON_REPEATERS = 0, /* SetBulk's values until it is called */
  ONDRIX_DEFAULT_MAX_REPETITIONS = 10
};

/* Transport values given to Init: 6 selects IPX, every other value UDP (over IPv4, or over
 * IPv6 for a bracketed address). */
enum { ONDRIX_TRANSPORT_UDP = 2, ONDRIX_TRANSPORT_IPX = 6 };

/* PDU kinds given to Init and SetOperation. ONDRIX_GET_BULK is a GetBulkRequest in an
 * SNMPv2c session; in an SNMPv1 session it goes out as any operation does, PDU
 * identifier 0xA5 with error-status and error-index 0. */
enum { ONDRIX_GET = 0, ONDRIX_GET_NEXT = 1, ONDRIX_SET = 3, ONDRIX_GET_BULK = 5 };

/* Results of Load and QuickLoad. Any other positive result of Load is the agent's
 * error-status (ONDRIX_ERROR_STATUS_...). ONDRIX_UNREADABLE_IPX_ADDRESS is the same number
 * as genErr: GetError_Sts is 0 after the first and 5 after the second. */
enum {
  ONDRIX_OK = 0,
  ONDRIX_UNREADABLE_IPX_ADDRESS = 5,
  ONDRIX_NO_ANSWER = -1,      /* no answer within the wait, or a socket failure */
  ONDRIX_NOT_ENCODED = -2,    /* the request cannot be encoded (QuickLoad: none is held) */
  ONDRIX_NOT_DECODED = -3,    /* the answer was refused as malformed */
  ONDRIX_VALUE_TOO_LONG = -10, /* a value longer than its binding or its record holds */
  ONDRIX_TYPE_MISMATCH = -11  /* a value of another type than was sent */
};

/* Results of Load and QuickLoad in an SNMPv3 session, one for each refusal of the
 * User-based Security Model (RFC 3414) that the agent reports or the library finds, and
 * for each local one. An answer whose digest does not verify, or that comes from outside
 * the engine's time window, gives none: it is dropped and the wait goes on, as for a
 * stray. Only an answer with the request's msgID, engine ID, user, level and context and
 * a digest that verifies is taken. */
enum {
  ONDRIX_USM_UNKNOWN_USER_NAME = -20,          /* usmStatsUnknownUserNames */
  ONDRIX_USM_UNKNOWN_ENGINE_ID = -21,          /* usmStatsUnknownEngineIDs after discovery */
  ONDRIX_USM_WRONG_DIGEST = -22,               /* usmStatsWrongDigests: another key */
  ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL = -23, /* usmStatsUnsupportedSecLevels */
  ONDRIX_USM_DECRYPTION_ERROR = -24, /* reported, or an authentic answer that does not open */
  ONDRIX_USM_NOT_IN_TIME_WINDOW = -25, /* usmStatsNotInTimeWindows after one resync */
  ONDRIX_V3_REPORT = -26,     /* another Report: unknown context, security model, ... */
  ONDRIX_V3_CRYPTO_UNAVAILABLE = -27, /* the platform lacks it: the DLL SHA-224, Wine DES */
  ONDRIX_V3_CRYPTO_FAILED = -28       /* the platform's cryptographic library failed */
};

/* Results of SetSecurity, SetContext and SetEngineId besides ONDRIX_OK, and from
 * SetSecurity ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL (a level without its protocols) and
 * ONDRIX_V3_CRYPTO_UNAVAILABLE. */
enum {
  ONDRIX_V3_PASSPHRASE_TOO_SHORT = -29, /* under 8 characters (RFC 3414 11.2) */
  ONDRIX_V3_BAD_SETTING = -30 /* a code not named here, a name or ID too long, a bad key */
};

/* The error-status values an agent answers with: RFC 1157's 1 to 5, and SNMPv2's 6 to 18
 * (RFC 3416). */
enum {
  ONDRIX_ERROR_STATUS_TOO_BIG = 1,
  ONDRIX_ERROR_STATUS_NO_SUCH_NAME = 2,
  ONDRIX_ERROR_STATUS_BAD_VALUE = 3,
  ONDRIX_ERROR_STATUS_READ_ONLY = 4,
  ONDRIX_ERROR_STATUS_GEN_ERR = 5,
  ONDRIX_ERROR_STATUS_NO_ACCESS = 6,
  ONDRIX_ERROR_STATUS_WRONG_TYPE = 7,
  ONDRIX_ERROR_STATUS_WRONG_LENGTH = 8,
  ONDRIX_ERROR_STATUS_WRONG_ENCODING = 9,
  ONDRIX_ERROR_STATUS_WRONG_VALUE = 10,
  ONDRIX_ERROR_STATUS_NO_CREATION = 11,
  ONDRIX_ERROR_STATUS_INCONSISTENT_VALUE = 12,
  ONDRIX_ERROR_STATUS_RESOURCE_UNAVAILABLE = 13,
  ONDRIX_ERROR_STATUS_COMMIT_FAILED = 14,
  ONDRIX_ERROR_STATUS_UNDO_FAILED = 15,
  ONDRIX_ERROR_STATUS_AUTHORIZATION_ERROR = 16,
  ONDRIX_ERROR_STATUS_NOT_WRITABLE = 17,
  ONDRIX_ERROR_STATUS_INCONSISTENT_NAME = 18
};

/* Results of GetBroadCastValue. */
enum { ONDRIX_STORE_WRITTEN = 0, ONDRIX_STORE_NO_ENTRY = 1, ONDRIX_STORE_TOO_MANY_VALUES = 2 };

/* Failures of GetMyIPAddress; any other result is the number of addresses written. */
enum { ONDRIX_NO_HOST_NAME = -1, ONDRIX_NO_HOST_ENTRY = -2, ONDRIX_NO_SLOTS = -3 };

/* A session, opaque to the host. The null handle stands for no session. */
typedef struct OndrixSession* OndrixHandle;

#ifndef __cplusplus
#define ONDRIX_STATIC_ASSERT _Static_assert
#else
#define ONDRIX_STATIC_ASSERT static_assert
#endif
ONDRIX_STATIC_ASSERT(sizeof(OidMess) == 776, "OidMess is 776 bytes");
ONDRIX_STATIC_ASSERT(offsetof(OidMess, value) == 512, "OidMess.value at 512");
ONDRIX_STATIC_ASSERT(offsetof(OidMess, length) == 768, "OidMess.length at 768");
ONDRIX_STATIC_ASSERT(offsetof(OidMess, type) == 772, "OidMess.type at 772");
ONDRIX_STATIC_ASSERT(sizeof(BroadcastOidMess) == 804, "BroadcastOidMess is 804 bytes");
ONDRIX_STATIC_ASSERT(offsetof(BroadcastOidMess, oid) == 21, "oid at 21");
ONDRIX_STATIC_ASSERT(offsetof(BroadcastOidMess, value) == 533, "value at 533");
ONDRIX_STATIC_ASSERT(offsetof(BroadcastOidMess, filler) == 789, "filler at 789");
ONDRIX_STATIC_ASSERT(offsetof(BroadcastOidMess, length) == 792, "length at 792");
ONDRIX_STATIC_ASSERT(offsetof(BroadcastOidMess, type) == 796, "type at 796");
ONDRIX_STATIC_ASSERT(offsetof(BroadcastOidMess, errorStatus) == 800,
                     "errorStatus at 800");
#undef ONDRIX_STATIC_ASSERT

/* BroadCastLoad broadcasts the session's request to the IPv4 address text, "A.B.C.D" for
 * port 161 or "A.B.C.D:PORT" (a text that reads as neither is 255.255.255.255, port 161),
 * or on IPX to the network number that the text begins with; it collects every answer
 * carrying the request's request-id with error-status 0 for more than waitSeconds and at
 * most waitSeconds + 1 seconds. An answer stores one value per binding, in the order of
 * the bindings: each as GetValueEx would write it after a Load of the same answer (so a
 * value the record cannot hold whole has its name and type, an empty value and length
 * 0), and the ones it did not carry read as not answered (empty oid, type 0, empty
 * value, length 0). An answer to an SNMPv2c GetBulk stores every binding it carried,
 * those past the ones asked included. Returns 1 when the collection ran, 0 when the
 * broadcast failed before sending (a null address and an IPv6 text among them). The
 * store of answers is emptied first in every case. An SNMPv3 session broadcasts USM's
 * discovery instead and stores engine IDs (see SNMPv3 at the top). */
ONDRIX_API int32_t ONDRIX_CALL BroadCastLoad(const char* address, int32_t waitSeconds,
                                             OndrixHandle session);

/* BroadCastLoadBind is BroadCastLoad sending from the local IPv4 address text, an address
 * without a port, and without pausing between receives. A null local address, one that
 * does not read as an IPv4 address, one of no interface of the host, and the limited
 * broadcast address (255.255.255.255, also as 4294967295 or 0xffffffff) give 0 and
 * nothing is sent. On IPX localAddress is not read. Returns 1 or 0. */
ONDRIX_API int32_t ONDRIX_CALL BroadCastLoadBind(const char* address, const char* localAddress,
                                                 int32_t waitSeconds, OndrixHandle session);

/* GetBroadCastSize returns the number of answers the last broadcast stored. */
ONDRIX_API int32_t ONDRIX_CALL GetBroadCastSize(OndrixHandle session);

/* GetBroadCastValue writes stored answer index into records: the agent's address and
 * error status into the first record, value i into record i. Returns 0 when written,
 * 1 when there is no answer at index (told first, whatever records is), 2 when the
 * answer has more values than max or records is null. */
ONDRIX_API int32_t ONDRIX_CALL GetBroadCastValue(int32_t index, BroadcastOidMess* records,
                                                 int32_t max, OndrixHandle session);

/* GetError_Idx returns the error-index field: after a decoded answer, the number of
 * bindings it carried (in SNMPv2c sessions too). */
ONDRIX_API int32_t ONDRIX_CALL GetError_Idx(OndrixHandle session);

/* GetError_Sts returns the error-status of the last decoded answer (0 before any). */
ONDRIX_API int32_t ONDRIX_CALL GetError_Sts(OndrixHandle session);

/* GetMyIPAddress writes the host's IPv4 address texts into slots of stride bytes, at most
 * max of them. Returns the number written; -1 when the host name cannot be read (also
 * before WinsockStart), -2 when the host has no address entry, -3 when max is 0 or less. */
ONDRIX_API int32_t ONDRIX_CALL GetMyIPAddress(char* out, int32_t stride, int32_t max);

/* GetValue copies binding index's value into buffer, without a terminator; *size holds
 * the buffer's size on entry and the bytes copied on return. An octet value is copied
 * whole, however long, also one longer than a record's value field; an
 * object-identifier value as its whole dotted text. For the integer types it returns
 * the integer itself and touches nothing; otherwise 0, or -1 when the buffer is too
 * small or the binding holds neither. A Counter64 (SNMPv2c) is copied as the 8 bytes of
 * a uint64 in the host's byte order (*size at least 8 on entry, 8 on return). index runs
 * over every binding the last GetBulk answer carried, as for GetValueEx. */
ONDRIX_API int32_t ONDRIX_CALL GetValue(int32_t index, void* buffer, int32_t* size,
                                        OndrixHandle session);

/* GetValueEx writes binding index's received name, type and value into record. A value
 * the record cannot hold whole (an octet value of more than 256 bytes, an IpAddress or
 * object-identifier text of more than 255 characters) is written as an empty value of
 * length 0, never cut. index runs over the bindings of the list and, after an SNMPv2c
 * GetBulk answer, over every binding it carried past them (see GetValueCount); an index
 * past both writes nothing. Returns 0. */
ONDRIX_API int32_t ONDRIX_CALL GetValueEx(int32_t index, OidMess* record, OndrixHandle session);

/* GetValuesEx writes every binding into records[0..]: those of the list, and after an
 * SNMPv2c GetBulk answer that carried more, every one it carried. Returns 0, or -1
 * (nothing written) when count is smaller than that number of bindings. */
ONDRIX_API int32_t ONDRIX_CALL GetValuesEx(OidMess* records, int32_t count,
                                           OndrixHandle session);

/* Get_VersionInfo stores the library's version number, 1.38, in *out. Returns 0, or -1
 * for a null out. */
ONDRIX_API int32_t ONDRIX_CALL Get_VersionInfo(double* out);

/* Init creates a session and stores its handle in *out (when out is not null).
 * Returns the handle, or the null handle when no session could be made. */
ONDRIX_API OndrixHandle ONDRIX_CALL Init(const char* community, int32_t operation,
                                         int32_t transport, int32_t requestId,
                                         OndrixHandle* out);

/* Load sends the session's bindings as one request to the session's agent and decodes
 * the answer. Returns 0; the agent's positive error-status; 5 for an unreadable IPX
 * address; -1 no answer within the wait or a socket failure; -2 the request cannot be
 * encoded (longer than a datagram, an identifier of fewer than two numbers, an
 * operation of the high-tag form); -3 the answer cannot be decoded (a negative
 * error-status among the reasons); -10 an octet value longer than its binding holds
 * (255 bytes for one sent as OCTET STRING, 256 for the others) or a value text longer
 * than a record's 255 characters, the answer decoded all the same; -11 a value of another
 * type than was sent (except for Get and GetNext, and an SNMPv2c GetBulk; an exception
 * value of an SNMPv2c session passes). Datagrams from others, answers to other requests
 * and datagrams past the largest one are passed over within the wait, also those that
 * reached the session's socket before the request went out; a datagram from the agent
 * whose request-id does not read is taken as a malformed answer (-3). */
ONDRIX_API int32_t ONDRIX_CALL Load(OndrixHandle session);

/* OidMessClear empties the session's binding list, and with it the bindings a GetBulk
 * answer carried past it. */
ONDRIX_API void ONDRIX_CALL OidMessClear(OndrixHandle session);

/* QuickLoad sends the request of the last Load again, unchanged, and decodes the answer.
 * The agent's answer to an earlier try of that request is its answer, also one that
 * reached the session's socket before this call: it is then taken at once, the request
 * still sent again. Returns 0, 5, -1, -2 (no request held), -3, -10, or -11 (Set only). */
ONDRIX_API int32_t ONDRIX_CALL QuickLoad(OndrixHandle session);

/* Quit destroys the session and closes the socket it holds. The null handle is ignored. */
ONDRIX_API void ONDRIX_CALL Quit(OndrixHandle session);

/* SetAddress sets the agent's address: dotted IPv4 for UDP port 161, "A.B.C.D:PORT"
 * for another port (1 to 65535, decimal; the answer must then come from it), "[ADDR]" or
 * "[ADDR]:PORT" for IPv6 (see IPv6 above), or with transport 6 an IPX text
 * "nnnnnnnn:hhhhhhhhhhhh" of hexadecimal digits. An IPv4 text
 * with a colon that reads as neither is the unreadable address, 255.255.255.255. */
ONDRIX_API void ONDRIX_CALL SetAddress(const char* address, OndrixHandle session);

/* SetOidMess appends one binding per record. Returns 1, or 0 when a record is refused
 * (the bindings of the records before it stay). The bindings a GetBulk answer carried
 * past the list are let go of: the readers read the list's own again. */
ONDRIX_API int32_t ONDRIX_CALL SetOidMess(const OidMess* records, int32_t count,
                                          OndrixHandle session);

/* SetOperation sets the PDU kind: 0 Get, 1 GetNext, 3 Set, 5 GetBulk (SNMPv2c); the PDU
 * identifier is 0xA0 OR the low 8 bits, and an SNMPv2c session sends every request whose
 * identifier is 0xA5 as a GetBulk. A value whose low five bits are all set is not sent
 * (Load gives -2). */
ONDRIX_API void ONDRIX_CALL SetOperation(int32_t operation, OndrixHandle session);

/* SetWaitTime sets how long Load and QuickLoad wait for the answer (and for room to send,
 * when the socket has none). */
ONDRIX_API void ONDRIX_CALL SetWaitTime(int32_t seconds, int32_t microseconds,
                                        OndrixHandle session);

/* WinsockClose ends one WinsockStart. Returns 0, or -1 when none is outstanding. */
ONDRIX_API int32_t ONDRIX_CALL WinsockClose(void);

/* WinsockStart starts the socket layer for the process. Returns 1, or 0 on failure. */
ONDRIX_API int32_t ONDRIX_CALL WinsockStart(void);

/* The extensions, exported after the 22 (on Windows at ordinals 23 on). */

/* SetVersion sets the version the session speaks: ONDRIX_SNMP_V1 (0, what every session
 * starts with), ONDRIX_SNMP_V2C (1) or ONDRIX_SNMP_V3 (3, see SNMPv3 at the top). From the
 * next request on, every request carries
 * it and its answers are read by its rules (see SNMPv2c at the top). Returns 1, or 0 for
 * any other value, the session keeping its version. */
ONDRIX_API int32_t ONDRIX_CALL SetVersion(int32_t version, OndrixHandle session);

/* SetBulk sets the non-repeaters and max-repetitions that an SNMPv2c GetBulk sends
 * (ONDRIX_DEFAULT_NON_REPEATERS 0 and ONDRIX_DEFAULT_MAX_REPETITIONS 10 until it is
 * called). An SNMPv1 session never sends them. Returns 1, or 0 when either is negative,
 * the session keeping both of its values. */
ONDRIX_API int32_t ONDRIX_CALL SetBulk(int32_t nonRepeaters, int32_t maxRepetitions,
                                       OndrixHandle session);

/* GetValueCount returns the number of bindings the last decoded answer carried, of any
 * operation, unicast or broadcast: after an SNMPv2c GetBulk the number the readers read,
 * which may be more than were asked. 0 before any answer was decoded; an answer refused
 * leaves it as it was. */
ONDRIX_API int32_t ONDRIX_CALL GetValueCount(OndrixHandle session);

/* LoadMany runs the Load of each of count sessions at once on the calling thread: every
 * request goes out, then the answers are taken until each session has its own or its own
 * wait has ended, so the call takes about as long as the longest wait of a session not
 * answered. results[k] receives what Load(sessions[k]) would give, with the same
 * request-id and request bytes, the same checks of sender and request-id and the same
 * result, and the session's values are read through its own readers afterwards, as after
 * its Load. The requests go from one socket of the call's own (on Linux in batches of
 * sendmmsg and recvmmsg), so an answer that comes after the call is not heard by a later
 * QuickLoad. A null handle's result is -1, as Load's; a session named twice, one over IPX,
 * one whose agent is an IPv6 address, one made on another socket layer and an SNMPv3
 * one (whose discovery, time window and messages of its own each take their own round
 * trips, over its kept socket) run their own Load after the others. SNMPv1 and SNMPv2c
 * sessions take part: an SNMPv2c one sends its GetBulk as its Load would, and its
 * answer's bindings are read as after that Load. Returns the number of results that are
 * 0, or -1 when sessions or results is null or count is negative. Sessions are used only
 * during the call; none may be used by another thread meanwhile. */
ONDRIX_API int32_t ONDRIX_CALL LoadMany(OndrixHandle const* sessions, int32_t count,
                                        int32_t* results);

/* SetSecurity sets the SNMPv3 user of the session: its name (1 to 32 bytes), its level
 * (ONDRIX_NO_AUTH_NO_PRIV, ONDRIX_AUTH_NO_PRIV, ONDRIX_AUTH_PRIV), and the protocols and
 * passphrases the level uses (ONDRIX_AUTH_..., ONDRIX_PRIV_...; those it does not use are
 * not read, and may be null). The keys of the user before are wiped first. Returns
 * ONDRIX_OK, or ONDRIX_V3_PASSPHRASE_TOO_SHORT, ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL,
 * ONDRIX_V3_CRYPTO_UNAVAILABLE or ONDRIX_V3_BAD_SETTING (the null handle too), after which
 * the session has no user. */
ONDRIX_API int32_t ONDRIX_CALL SetSecurity(const char* user, int32_t level,
                                           int32_t authProtocol, const char* authPassphrase,
                                           int32_t privProtocol, const char* privPassphrase,
                                           OndrixHandle session);

/* SetContext sets the context of SNMPv3 requests: its name (up to 32 bytes; null or ""
 * for the default context) and its engine ID in hexadecimal (up to 32 bytes; null or ""
 * for the agent's own, as net-snmp's -n and -E). Returns ONDRIX_OK, or
 * ONDRIX_V3_BAD_SETTING (the null handle too), the session keeping its context. */
ONDRIX_API int32_t ONDRIX_CALL SetContext(const char* contextName, const char* contextEngineId,
                                          OndrixHandle session);

/* SetEngineId tells the session the engine ID of the agents it sends SNMPv3 requests to,
 * in hexadecimal (5 to 32 bytes), as net-snmp's -e: no discovery is sent, and a Report of
 * usmStatsUnknownEngineIDs is ONDRIX_USM_UNKNOWN_ENGINE_ID. Null or "" goes back to
 * discovering. Returns ONDRIX_OK, or ONDRIX_V3_BAD_SETTING (the null handle too), the
 * session keeping what it had. */
ONDRIX_API int32_t ONDRIX_CALL SetEngineId(const char* engineId, OndrixHandle session);

/* GetErrorIndex returns the error-index field of the last decoded answer as the agent
 * sent it: after an error-status, the binding it is about, counted from 1 (0 when the
 * agent names none), where GetError_Idx gives the number of bindings the answer carried.
 * 0 before any answer was decoded; an answer refused leaves it as it was. */
ONDRIX_API int32_t ONDRIX_CALL GetErrorIndex(OndrixHandle session);

#ifdef __cplusplus
}
#endif

#endif
