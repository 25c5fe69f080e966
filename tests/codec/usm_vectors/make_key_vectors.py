#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes keys.tsv: USM key vectors computed with Debian's pysnmp (python3-pysnmp4), a
peer the key tests check against. For every authentication protocol, the passphrase's Ku
and its localized Kul; for every pair of authentication and privacy protocol, the privacy
key (localized, extended for AES-192/256 in both ways, cut to the cipher's length). pysnmp
is asked exactly as its addV3User asks: hashPassphrase, then localizeKey.

    tests/codec/usm_vectors/make_key_vectors.py > tests/codec/usm_vectors/keys.tsv
"""
import sys

from pysnmp.entity import config
from pysnmp.proto import rfc1902
from pysnmp.proto.secmod.eso.priv import aes192, aes256
from pysnmp.proto.secmod.rfc3414.auth import hmacmd5, hmacsha
from pysnmp.proto.secmod.rfc3414.priv import des
from pysnmp.proto.secmod.rfc3826.priv import aes
from pysnmp.proto.secmod.rfc7860.auth import hmacsha2

AUTH = [
    ("MD5", config.usmHMACMD5AuthProtocol, hmacmd5.HmacMd5()),
    ("SHA", config.usmHMACSHAAuthProtocol, hmacsha.HmacSha()),
    ("SHA-224", config.usmHMAC128SHA224AuthProtocol,
     hmacsha2.HmacSha2(config.usmHMAC128SHA224AuthProtocol)),
    ("SHA-256", config.usmHMAC192SHA256AuthProtocol,
     hmacsha2.HmacSha2(config.usmHMAC192SHA256AuthProtocol)),
    ("SHA-384", config.usmHMAC256SHA384AuthProtocol,
     hmacsha2.HmacSha2(config.usmHMAC256SHA384AuthProtocol)),
    ("SHA-512", config.usmHMAC384SHA512AuthProtocol,
     hmacsha2.HmacSha2(config.usmHMAC384SHA512AuthProtocol)),
]
# The names the ondrix command takes (net-snmp's, with AES192C/AES256C for the Reeder
# extension, which pysnmp calls usmAesCfb192Protocol/usmAesCfb256Protocol).
PRIV = [
    ("DES", des.Des()),
    ("AES", aes.Aes()),
    ("AES-192", aes192.AesBlumenthal192()),
    ("AES-256", aes256.AesBlumenthal256()),
    ("AES192C", aes192.Aes192()),
    ("AES256C", aes256.Aes256()),
]
# RFC 3414 A.3's passphrase and engine ID, and a net-snmp style engine ID (enterprise 8072,
# format 0x80, random bytes) with another passphrase.
CASES = [
    ("maplesyrup", "000000000000000000000002", "newsyrup!"),
    ("authpassphrase", "80001f888059dc486145a26322", "privpassphrase"),
]


# Passphrases on both sides of the 4096 bytes the expansion repeats a short passphrase into.
LONG_PASSPHRASES = ["abcdefgh" * 512, "abcdefgh" * 512 + "i"]


def hexed(octets):
    return bytes(octets).hex()


def main():
    out = sys.stdout
    out.write("# kind\tauth\tpriv\tpassphrase\tengine_id\tkey\n")
    out.write("# Computed by make_key_vectors.py with pysnmp %s.\n" % pysnmp_version())
    for auth_pass, engine_hex, priv_pass in CASES:
        engine = rfc1902.OctetString(hexValue=engine_hex)
        for auth_name, auth_id, auth_service in AUTH:
            master = auth_service.hashPassphrase(rfc1902.OctetString(auth_pass))
            local = auth_service.localizeKey(master, engine)
            out.write("ku\t%s\t-\t%s\t-\t%s\n" % (auth_name, auth_pass, hexed(master)))
            out.write("kul\t%s\t-\t%s\t%s\t%s\n" % (auth_name, auth_pass, engine_hex, hexed(local)))
            for priv_name, priv_service in PRIV:
                priv_master = priv_service.hashPassphrase(auth_id, rfc1902.OctetString(priv_pass))
                priv_local = priv_service.localizeKey(auth_id, priv_master, engine)
                out.write("priv\t%s\t%s\t%s\t%s\t%s\n"
                          % (auth_name, priv_name, priv_pass, engine_hex, hexed(priv_local)))
    for passphrase in LONG_PASSPHRASES:
        for auth_name, _, auth_service in AUTH[:4:3]:
            master = auth_service.hashPassphrase(rfc1902.OctetString(passphrase))
            out.write("ku\t%s\t-\t%s\t-\t%s\n" % (auth_name, passphrase, hexed(master)))


def pysnmp_version():
    import pysnmp
    return pysnmp.__version__


if __name__ == "__main__":
    main()
