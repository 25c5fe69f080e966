# SPDX-License-Identifier: MIT
"""The library's binary interface as ctypes sees it: the two records, the constants of
include/ondrix.h under the names the header gives them, and the signatures of the 22
functions and of the extensions after them the package calls (SetVersion, SetBulk,
GetValueCount, LoadMany, SetSecurity, SetContext, SetEngineId, GetErrorIndex).
The tests compare every constant here with the header, so neither can drift."""

from __future__ import annotations

import ctypes
from typing import Any, Callable, Dict, List, Optional, Tuple

# Value type codes, equal to the BER identifier octet of the value.
ONDRIX_BOOLEAN = 1
ONDRIX_INTEGER = 2
ONDRIX_OCTET_STRING = 4
ONDRIX_NULL = 5
ONDRIX_OBJECT_IDENTIFIER = 6
ONDRIX_IP_ADDRESS = 64
ONDRIX_COUNTER = 65
ONDRIX_GAUGE = 66
ONDRIX_TIME_TICKS = 67
ONDRIX_OPAQUE = 68

# Value types of SNMPv2c sessions only (RFC 3416).
ONDRIX_COUNTER64 = 70
ONDRIX_NO_SUCH_OBJECT = 128
ONDRIX_NO_SUCH_INSTANCE = 129
ONDRIX_END_OF_MIB_VIEW = 130

# Versions given to SetVersion.
ONDRIX_SNMP_V1 = 0
ONDRIX_SNMP_V2C = 1
ONDRIX_SNMP_V3 = 3

# Security levels given to SetSecurity, RFC 3411's numbers.
ONDRIX_NO_AUTH_NO_PRIV = 1
ONDRIX_AUTH_NO_PRIV = 2
ONDRIX_AUTH_PRIV = 3

# Authentication protocols given to SetSecurity; ONDRIX_LOCALIZED_KEYS added to one says
# that both secrets are localized keys in hexadecimal.
ONDRIX_AUTH_NONE = 0
ONDRIX_AUTH_MD5 = 1
ONDRIX_AUTH_SHA = 2
ONDRIX_AUTH_SHA224 = 3
ONDRIX_AUTH_SHA256 = 4
ONDRIX_AUTH_SHA384 = 5
ONDRIX_AUTH_SHA512 = 6
ONDRIX_LOCALIZED_KEYS = 256

# Privacy protocols given to SetSecurity: AES192 and AES256 extend a short key as the
# Blumenthal draft does, AES192C and AES256C as the Reeder draft does.
ONDRIX_PRIV_NONE = 0
ONDRIX_PRIV_DES = 1
ONDRIX_PRIV_AES = 2
ONDRIX_PRIV_AES192 = 3
ONDRIX_PRIV_AES256 = 4
ONDRIX_PRIV_AES192C = 5
ONDRIX_PRIV_AES256C = 6

# SetBulk's values until it is called.
ONDRIX_DEFAULT_NON_REPEATERS = 0
ONDRIX_DEFAULT_MAX_REPETITIONS = 10

# Transports given to Init.
ONDRIX_TRANSPORT_UDP = 2
ONDRIX_TRANSPORT_IPX = 6

# PDU kinds given to Init and SetOperation.
ONDRIX_GET = 0
ONDRIX_GET_NEXT = 1
ONDRIX_SET = 3
ONDRIX_GET_BULK = 5

# Results of Load and QuickLoad; any other positive result is the agent's error-status.
ONDRIX_OK = 0
ONDRIX_UNREADABLE_IPX_ADDRESS = 5
ONDRIX_NO_ANSWER = -1
ONDRIX_NOT_ENCODED = -2
ONDRIX_NOT_DECODED = -3
ONDRIX_VALUE_TOO_LONG = -10
ONDRIX_TYPE_MISMATCH = -11

# Results of Load and QuickLoad in an SNMPv3 session.
ONDRIX_USM_UNKNOWN_USER_NAME = -20
ONDRIX_USM_UNKNOWN_ENGINE_ID = -21
ONDRIX_USM_WRONG_DIGEST = -22
ONDRIX_USM_UNSUPPORTED_SECURITY_LEVEL = -23
ONDRIX_USM_DECRYPTION_ERROR = -24
ONDRIX_USM_NOT_IN_TIME_WINDOW = -25
ONDRIX_V3_REPORT = -26
ONDRIX_V3_CRYPTO_UNAVAILABLE = -27
ONDRIX_V3_CRYPTO_FAILED = -28

# Results of SetSecurity, SetContext and SetEngineId.
ONDRIX_V3_PASSPHRASE_TOO_SHORT = -29
ONDRIX_V3_BAD_SETTING = -30

# The error-status values an agent answers with: RFC 1157's 1 to 5, SNMPv2's 6 to 18
# (RFC 3416).
ONDRIX_ERROR_STATUS_TOO_BIG = 1
ONDRIX_ERROR_STATUS_NO_SUCH_NAME = 2
ONDRIX_ERROR_STATUS_BAD_VALUE = 3
ONDRIX_ERROR_STATUS_READ_ONLY = 4
ONDRIX_ERROR_STATUS_GEN_ERR = 5
ONDRIX_ERROR_STATUS_NO_ACCESS = 6
ONDRIX_ERROR_STATUS_WRONG_TYPE = 7
ONDRIX_ERROR_STATUS_WRONG_LENGTH = 8
ONDRIX_ERROR_STATUS_WRONG_ENCODING = 9
ONDRIX_ERROR_STATUS_WRONG_VALUE = 10
ONDRIX_ERROR_STATUS_NO_CREATION = 11
ONDRIX_ERROR_STATUS_INCONSISTENT_VALUE = 12
ONDRIX_ERROR_STATUS_RESOURCE_UNAVAILABLE = 13
ONDRIX_ERROR_STATUS_COMMIT_FAILED = 14
ONDRIX_ERROR_STATUS_UNDO_FAILED = 15
ONDRIX_ERROR_STATUS_AUTHORIZATION_ERROR = 16
ONDRIX_ERROR_STATUS_NOT_WRITABLE = 17
ONDRIX_ERROR_STATUS_INCONSISTENT_NAME = 18

# Results of GetBroadCastValue.
ONDRIX_STORE_WRITTEN = 0
ONDRIX_STORE_NO_ENTRY = 1
ONDRIX_STORE_TOO_MANY_VALUES = 2

# Failures of GetMyIPAddress; any other result is the number of addresses written.
ONDRIX_NO_HOST_NAME = -1
ONDRIX_NO_HOST_ENTRY = -2
ONDRIX_NO_SLOTS = -3


class OidMess(ctypes.Structure):
    """One variable binding as the library takes and gives it: 776 bytes."""

    _fields_ = [
        ("oid", ctypes.c_char * 512),
        ("value", ctypes.c_char * 256),
        ("length", ctypes.c_int32),
        ("type", ctypes.c_int32),
    ]


class BroadcastOidMess(ctypes.Structure):
    """One value of one agent's answer to a broadcast: 804 bytes."""

    _fields_ = [
        ("agentAddress", ctypes.c_char * 21),
        ("oid", ctypes.c_char * 512),
        ("value", ctypes.c_char * 256),
        ("filler", ctypes.c_char * 3),
        ("length", ctypes.c_int32),
        ("type", ctypes.c_int32),
        ("errorStatus", ctypes.c_int32),
    ]


if ctypes.sizeof(OidMess) != 776 or ctypes.sizeof(BroadcastOidMess) != 804:
    raise ImportError("ondrix: the records do not have the library's layout on this platform")

VALUE_FIELD_SIZE = ctypes.sizeof(ctypes.c_char * 256)
OID_FIELD_SIZE = ctypes.sizeof(ctypes.c_char * 512)
VALUE_OFFSET = OidMess.value.offset
BROADCAST_VALUE_OFFSET = BroadcastOidMess.value.offset

Handle = ctypes.c_void_p
_int = ctypes.c_int32
_text = ctypes.c_char_p

# name: (result type, argument types), as include/ondrix.h declares them.
SIGNATURES: Dict[str, Tuple[Any, List[Any]]] = {
    "BroadCastLoad": (_int, [_text, _int, Handle]),
    "BroadCastLoadBind": (_int, [_text, _text, _int, Handle]),
    "GetBroadCastSize": (_int, [Handle]),
    "GetBroadCastValue": (_int, [_int, ctypes.POINTER(BroadcastOidMess), _int, Handle]),
    "GetError_Idx": (_int, [Handle]),
    "GetError_Sts": (_int, [Handle]),
    "GetMyIPAddress": (_int, [ctypes.c_char_p, _int, _int]),
    "GetValue": (_int, [_int, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int32), Handle]),
    "GetValueEx": (_int, [_int, ctypes.POINTER(OidMess), Handle]),
    "GetValuesEx": (_int, [ctypes.POINTER(OidMess), _int, Handle]),
    "Get_VersionInfo": (_int, [ctypes.POINTER(ctypes.c_double)]),
    "Init": (Handle, [_text, _int, _int, _int, ctypes.POINTER(Handle)]),
    "Load": (_int, [Handle]),
    "OidMessClear": (None, [Handle]),
    "QuickLoad": (_int, [Handle]),
    "Quit": (None, [Handle]),
    "SetAddress": (None, [_text, Handle]),
    "SetOidMess": (_int, [ctypes.POINTER(OidMess), _int, Handle]),
    "SetOperation": (None, [_int, Handle]),
    "SetWaitTime": (None, [_int, _int, Handle]),
    "WinsockClose": (_int, []),
    "WinsockStart": (_int, []),
    # The extensions the package calls, in the order of their ordinals (23 on).
    "SetVersion": (_int, [_int, Handle]),
    "SetBulk": (_int, [_int, _int, Handle]),
    "GetValueCount": (_int, [Handle]),
    "LoadMany": (_int, [ctypes.POINTER(Handle), _int, ctypes.POINTER(ctypes.c_int32)]),
    "SetSecurity": (_int, [_text, _int, _int, _text, _int, _text, Handle]),
    "SetContext": (_int, [_text, _text, Handle]),
    "SetEngineId": (_int, [_text, Handle]),
    "GetErrorIndex": (_int, [Handle]),
}


class Functions:
    """The 22 exports of one loaded library and the extensions the package calls, typed for
    the rest of the package."""

    BroadCastLoad: Callable[[bytes, int, Optional[int]], int]
    BroadCastLoadBind: Callable[[bytes, bytes, int, Optional[int]], int]
    GetBroadCastSize: Callable[[Optional[int]], int]
    GetBroadCastValue: Callable[[int, Any, int, Optional[int]], int]
    GetError_Idx: Callable[[Optional[int]], int]
    GetError_Sts: Callable[[Optional[int]], int]
    GetMyIPAddress: Callable[[Any, int, int], int]
    GetValue: Callable[[int, Any, Any, Optional[int]], int]
    GetValueEx: Callable[[int, Any, Optional[int]], int]
    GetValuesEx: Callable[[Any, int, Optional[int]], int]
    Get_VersionInfo: Callable[[Any], int]
    Init: Callable[[bytes, int, int, int, Any], Optional[int]]
    Load: Callable[[Optional[int]], int]
    OidMessClear: Callable[[Optional[int]], None]
    QuickLoad: Callable[[Optional[int]], int]
    Quit: Callable[[Optional[int]], None]
    SetAddress: Callable[[bytes, Optional[int]], None]
    SetOidMess: Callable[[Any, int, Optional[int]], int]
    SetOperation: Callable[[int, Optional[int]], None]
    SetWaitTime: Callable[[int, int, Optional[int]], None]
    WinsockClose: Callable[[], int]
    WinsockStart: Callable[[], int]
    SetVersion: Callable[[int, Optional[int]], int]
    SetBulk: Callable[[int, int, Optional[int]], int]
    GetValueCount: Callable[[Optional[int]], int]
    LoadMany: Callable[[Any, int, Any], int]
    SetSecurity: Callable[[Any, int, int, Any, int, Any, Optional[int]], int]
    SetContext: Callable[[Optional[bytes], Optional[bytes], Optional[int]], int]
    SetEngineId: Callable[[Optional[bytes], Optional[int]], int]
    GetErrorIndex: Callable[[Optional[int]], int]

    def __init__(self, library: ctypes.CDLL) -> None:
        """Takes each export from library and declares its signature; AttributeError
        names the first one missing."""
        for name, (restype, argtypes) in SIGNATURES.items():
            function = getattr(library, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)
