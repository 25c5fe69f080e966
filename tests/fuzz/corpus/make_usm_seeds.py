#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the seeds of fuzz_usm into tests/fuzz/corpus/usm/: SNMPv3 messages of the
fuzz target's engine and users (tests/fuzz/usm_fuzz.cpp holds the same), signed and
encrypted with keys Debian's pysnmp derives, whole and with each fault the target must
survive, and every message captured from net-snmp and pysnmp in
tests/codec/usm_vectors/messages.tsv.

    tests/fuzz/corpus/make_usm_seeds.py
"""
import hashlib
import hmac
import os
import struct

from Cryptodome.Cipher import AES, DES
from pysnmp.entity import config
from pysnmp.proto import rfc1902
from pysnmp.proto.secmod.eso.priv import aes192, aes256
from pysnmp.proto.secmod.rfc3414 import localkey
from pysnmp.proto.secmod.rfc3414.priv import des
from pysnmp.proto.secmod.rfc3826.priv import aes

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "usm")
CAPTURED = os.path.join(HERE, "..", "..", "codec", "usm_vectors", "messages.tsv")

ENGINE = bytes.fromhex("80001f888059dc486145a26322")
AUTH_PASS = b"authpassphrase"
PRIV_PASS = b"privpassphrase"
# name: (hash, HMAC bytes kept, pysnmp auth protocol, pysnmp privacy service, cipher)
USERS = {
    "md5-des": (hashlib.md5, 12, config.usmHMACMD5AuthProtocol, des.Des(), "des"),
    "sha-aes": (hashlib.sha1, 12, config.usmHMACSHAAuthProtocol, aes.Aes(), "aes"),
    "sha256-aes": (hashlib.sha256, 24, config.usmHMAC192SHA256AuthProtocol, aes.Aes(), "aes"),
    "sha224-aes192": (hashlib.sha224, 16, config.usmHMAC128SHA224AuthProtocol,
                      aes192.AesBlumenthal192(), "aes"),
    "sha512-aes256c": (hashlib.sha512, 48, config.usmHMAC384SHA512AuthProtocol,
                       aes256.Aes256(), "aes"),
}
GET = bytes.fromhex("a01c020412345678020100020100300e300c06082b060102010101000500")
RESPONSE = bytes.fromhex(
    "a22a020412345678020100020100301c301a06082b0601020101010004"
    "0e4c696e757820626f7820352e3130")


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        length = bytes([n])
    elif n <= 0xFF:
        length = bytes([0x81, n])
    else:
        length = bytes([0x82, n >> 8, n & 0xFF])
    return bytes([tag]) + length + content


def integer(value):
    return tlv(0x02, value.to_bytes(max(1, (value.bit_length() + 8) // 8), "big", signed=True))


def octets(content):
    return tlv(0x04, content)


def local_auth_key(hash_function):
    return localkey.passwordToKey(AUTH_PASS, rfc1902.OctetString(ENGINE), hash_function).asOctets()


def local_priv_key(user):
    _, _, auth_protocol, service, _ = USERS[user]
    master = service.hashPassphrase(auth_protocol, rfc1902.OctetString(PRIV_PASS))
    return service.localizeKey(auth_protocol, master, rfc1902.OctetString(ENGINE)).asOctets()


def message(user=None, flags=0x04, pdu=GET, engine=ENGINE, boots=3, time=4000, msg_id=7,
            max_size=65507, auth_size=None, salt=None, priv_size=None, ciphertext=None,
            user_name=None, model=3, version=3):
    """A whole message; with a user, signed (and encrypted when flags ask privacy)."""
    hash_function, mac_bytes = (USERS[user][0], USERS[user][1]) if user else (None, 0)
    if auth_size is None:
        auth_size = mac_bytes if flags & 0x01 else 0
    scoped = tlv(0x30, octets(engine) + octets(b"") + pdu)
    privacy = b""
    data = scoped
    if flags & 0x02:
        key = local_priv_key(user)
        salt = salt if salt is not None else struct.pack(">II", boots, 0x01020304)
        if USERS[user][4] == "des":
            padded = scoped + bytes([8 - len(scoped) % 8]) * (8 - len(scoped) % 8) \
                if len(scoped) % 8 else scoped
            iv = bytes(a ^ b for a, b in zip(key[8:16], salt))
            encrypted = DES.new(key[:8], DES.MODE_CBC, iv).encrypt(padded)
        else:
            iv = struct.pack(">II", boots, time) + salt
            encrypted = AES.new(key, AES.MODE_CFB, iv, segment_size=128).encrypt(scoped)
        data = octets(ciphertext if ciphertext is not None else encrypted)
        privacy = salt[:priv_size] if priv_size is not None and priv_size <= 8 else \
            salt + b"\x00" * ((priv_size or 8) - 8)
    name = user_name if user_name is not None else (("fz-" + user).encode() if user else b"")
    security = tlv(0x30, octets(engine) + integer(boots) + integer(time) + octets(name) +
                   octets(b"\x00" * auth_size) + octets(privacy))
    whole = tlv(0x30, integer(version) + tlv(0x30, integer(msg_id) + integer(max_size) +
                                             octets(bytes([flags])) + integer(model)) +
                octets(security) + data)
    if user and flags & 0x01 and auth_size == mac_bytes:
        at = whole.index(octets(b"\x00" * auth_size)) + 2
        mac = hmac.new(local_auth_key(hash_function), whole, hash_function).digest()[:mac_bytes]
        whole = whole[:at] + mac + whole[at + mac_bytes:]
    return whole


def flip(data, at, bit=0):
    changed = bytearray(data)
    changed[at % len(changed)] ^= 1 << bit
    return bytes(changed)


def seeds():
    yield "discovery-request", message()
    yield "report-unknown-engine", message(pdu=bytes.fromhex(
        "a81f02041234567802010002010030113" "00f060a2b060106030f01010400410101"),
        flags=0x00)
    for user in USERS:
        yield user + "-get", message(user, flags=0x07)
        yield user + "-response", message(user, flags=0x03, pdu=RESPONSE)
        yield user + "-authnopriv", message(user, flags=0x05)
    for flags in list(range(8)) + [0x0D, 0xFF]:
        yield "flags-%02x" % flags, message("sha-aes", flags=flags)
    yield "auth-parameters-11", message("sha-aes", flags=0x05, auth_size=11)
    yield "auth-parameters-13", message("sha-aes", flags=0x05, auth_size=13)
    yield "priv-parameters-0", message("sha-aes", flags=0x07, priv_size=0)
    yield "priv-parameters-9", message("sha-aes", flags=0x07, priv_size=9)
    yield "des-ciphertext-12", message("md5-des", flags=0x07, ciphertext=b"\x5a" * 12)
    yield "ciphertext-not-ber", message("sha256-aes", flags=0x07, ciphertext=b"\x5a" * 40)
    yield "engine-id-0", message("sha-aes", flags=0x05, engine=b"")
    yield "engine-id-33", message("sha-aes", flags=0x05, engine=b"\x80" * 33)
    yield "user-name-33", message("sha-aes", flags=0x05, user_name=b"u" * 33)
    yield "boots-time-max", message("sha256-aes", flags=0x07, boots=2**31 - 1, time=2**31 - 1)
    yield "boots-time-2-31", message("sha256-aes", flags=0x07, boots=2**31, time=2**31)
    yield "msgid-max", message("sha-aes", flags=0x05, msg_id=2**31 - 1)
    yield "max-size-483", message("sha-aes", flags=0x05, max_size=483)
    yield "model-2", message(model=2)
    yield "version-1", message(version=1)
    whole = message("sha256-aes", flags=0x07)
    yield "flipped-engine-id", flip(whole, whole.index(ENGINE) + 5)
    yield "flipped-ciphertext", flip(whole, len(whole) - 3, 4)
    mac_at = whole.index(b"fz-sha256-aes") + len(b"fz-sha256-aes") + 2
    yield "flipped-digest", flip(whole, mac_at + 3, 7)


def captured():
    with open(CAPTURED) as table:
        for line in table:
            if line.startswith("#"):
                continue
            source, index, direction, auth, priv, _, _, data = line.rstrip("\n").split("\t")
            name = "%s-%s-%s-%s-%s" % (source, auth, priv, index, direction)
            yield name.lower(), bytes.fromhex(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, data in list(seeds()) + [("capture__" + n, d) for n, d in captured()]:
        if not name.startswith("capture__"):
            name = "ondrix__" + name
        with open(os.path.join(OUT, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
