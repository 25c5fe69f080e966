// SPDX-License-Identifier: MIT
// An SNMPv1 agent on the net-snmp package's Agent class, for the interoperability test:
// scalars and a table holding every SNMPv1 type at its limits, and names of 30, 31 and 100
// numbers; and SNMPv3 users of both AES-256 key extensions. Run as: node agent.js ADDRESS PORT COMMUNITY; it prints "ready" once it listens.
"use strict";

const snmp = require("net-snmp");

const [address, port, community] = process.argv.slice(2);
if (!address || !port || !community) {
  console.error("usage: node agent.js ADDRESS PORT COMMUNITY");
  process.exit(64);
}

// Everything lives under one experimental arc.
const base = "1.3.6.1.3.7411";
const scalars = `${base}.1`;
const table = `${base}.2`;
const deep = `${base}.3`;
const writable = `${base}.4`;

// Bytes 0 to 255 over and over: every octet value, printable or not.
function allBytes(length) {
  const bytes = Buffer.alloc(length);
  for (let i = 0; i < length; ++i) bytes[i] = i & 0xff;
  return bytes;
}

const T = snmp.ObjectType;
const RO = snmp.MaxAccess["read-only"];
const RW = snmp.MaxAccess["read-write"];

// [arc, type, value]: each type at its least and greatest value, and in between.
const scalarValues = [
  [1, T.Integer, -2147483648],
  [2, T.Integer, 2147483647],
  [3, T.Integer, 0],
  [4, T.Integer, -1],
  [5, T.OctetString, Buffer.alloc(0)],
  [6, T.OctetString, Buffer.from("x".repeat(1400))],
  [7, T.OctetString, allBytes(256)],
  [8, T.OctetString, allBytes(257)],
  [9, T.OctetString, Buffer.from("say \"hi\"\tand\r\nleave\\")],
  [11, T.OID, "0.0"],
  [12, T.OID, "1.3.6.1.4294967295.2147483648.2147483647"],
  [13, T.OID, "1.3." + Array.from({ length: 20 }, (_, i) => 4294967295 - i).join(".")],
  [14, T.IpAddress, "0.0.0.0"],
  [15, T.IpAddress, "255.255.255.255"],
  [16, T.Counter, 0],
  [17, T.Counter, 2147483648],
  [18, T.Counter, 4294967295],
  [19, T.Gauge, 0],
  [20, T.Gauge, 4294967295],
  [21, T.TimeTicks, 0],
  [22, T.TimeTicks, 4294967295],
  [23, T.Opaque, Buffer.alloc(0)],
  [24, T.Opaque, allBytes(300)],
];

// The table: one column of each type, one row per index at and around 2^31.
const columns = [
  ["index", T.Gauge],
  ["integer", T.Integer],
  ["octets", T.OctetString],
  ["oid", T.OID],
  ["ip", T.IpAddress],
  ["counter", T.Counter],
  ["gauge", T.Gauge],
  ["ticks", T.TimeTicks],
  ["opaque", T.Opaque],
];
const rows = [
  [1, -2147483648, Buffer.alloc(0), "0.0", "0.0.0.0", 0, 0, 0, Buffer.alloc(0)],
  [2147483647, 2147483647, Buffer.from("y".repeat(1400)), "1.3.6.1.4.1.2147483647.4294967295",
   "255.255.255.255", 4294967295, 4294967295, 4294967295, allBytes(1400)],
  [2147483648, 1, allBytes(255), "1.3.6.1.2147483648", "10.0.0.1", 2147483648, 2147483648,
   2147483648, Buffer.from([0x9f, 0x78, 0x04, 0x3f, 0x80, 0x00, 0x00])],
  [4294967295, -1, Buffer.from("last row"), "1.3.6.1.4294967295", "127.0.0.1", 2147483647,
   1, 1, Buffer.from([0])],
];

// Names of exactly 30, 31 and 100 numbers, their last number being the instance's 0.
function deepArc(totalNumbers, leaf) {
  const prefix = deep.split(".").concat([String(leaf)]);
  while (prefix.length < totalNumbers - 1) prefix.push(String(prefix.length));
  return prefix.join(".");
}
// The OID value is as long as a record's value field holds: 255 characters of dotted text.
const deepValues = [
  [30, T.Integer, 30],
  [31, T.OctetString, Buffer.from("31 numbers")],
  [100, T.OID, "1.3." + Array(22).fill("4294967295").join(".") + ".123456789"],
];

// Writable scalars, one of each settable type, for Sets read back.
const writableValues = [
  [1, T.Integer, 7],
  [2, T.OctetString, Buffer.from("initial")],
  [3, T.OID, "1.3.6.1"],
  [4, T.IpAddress, "192.0.2.1"],
  [5, T.Counter, 1],
  [6, T.Gauge, 1],
  [7, T.TimeTicks, 1],
  [8, T.Opaque, Buffer.from([1, 2, 3])],
];

const agent = snmp.createAgent({ port: Number(port), address, disableAuthorization: true },
                               (error) => { if (error) console.error(String(error)); });
agent.getAuthorizer().addCommunity(community);
const mib = agent.getMib();

// The package's MIB tree refuses name numbers above 2^31 - 1, though its encoder and decoder
// carry all 32 bits. Names with such numbers are what this agent is for, so its tree takes
// every number up to 2^32 - 1: each one above the bound goes through the package's own check
// as 0 and is put back after it.
const Mib = mib.constructor;
const checkedAddress = Mib.convertOidToAddress;
Mib.convertOidToAddress = (oid) => {
  const parts = Array.isArray(oid) ? oid.map(String) : String(oid).split(".");
  const wide = parts.filter((part) => part !== "").map(Number);
  const address = checkedAddress(parts.map((part) => {
    const n = Number(part);
    return n > 2147483647 && n <= 4294967295 && Number.isInteger(n) ? "0" : part;
  }));
  return address.map((n, i) => (wide[i] > 2147483647 ? wide[i] : n));
};

function addScalar(name, oid, type, value, access) {
  mib.registerProvider({ name, type: snmp.MibProviderType.Scalar, oid, scalarType: type,
                         maxAccess: access });
  mib.setScalarValue(name, value);
}

for (const [arc, type, value] of scalarValues) {
  addScalar(`scalar${arc}`, `${scalars}.${arc}`, type, value, RO);
}
for (const [numbers, type, value] of deepValues) {
  addScalar(`deep${numbers}`, deepArc(numbers, numbers), type, value, RO);
}
for (const [arc, type, value] of writableValues) {
  addScalar(`writable${arc}`, `${writable}.${arc}`, type, value, RW);
}

mib.registerProvider({
  name: "types",
  type: snmp.MibProviderType.Table,
  oid: `${table}.1`,
  maxAccess: snmp.MaxAccess["not-accessible"],
  tableColumns: columns.map(([name, type], i) => ({
    number: i + 1, name, type, maxAccess: i === 0 ? RO : RW,
  })),
  tableIndex: [{ columnName: "index" }],
});
for (const row of rows) mib.addTableRow("types", row);

// SNMPv3 users, authPriv, each named after its protocols, with the passphrases "auth-" and
// "priv-" and its name: AES-256 with either key extension (the package's aes256r, Reeder's,
// and aes256b, Blumenthal's), where the authentication hash is shorter than the key and
// the extensions differ, and with SHA-512, whose localized key is cut.
const v3Users = [
  ["sha-aes256c", snmp.AuthProtocols.sha, snmp.PrivProtocols.aes256r],
  ["md5-aes256c", snmp.AuthProtocols.md5, snmp.PrivProtocols.aes256r],
  ["sha512-aes256c", snmp.AuthProtocols.sha512, snmp.PrivProtocols.aes256r],
  ["sha-aes256", snmp.AuthProtocols.sha, snmp.PrivProtocols.aes256b],
  ["sha256-aes", snmp.AuthProtocols.sha256, snmp.PrivProtocols.aes],
];
for (const [name, authProtocol, privProtocol] of v3Users) {
  agent.getAuthorizer().addUser({ name, level: snmp.SecurityLevel.authPriv, authProtocol,
                                  authKey: `auth-${name}`, privProtocol,
                                  privKey: `priv-${name}` });
}

// Stops on the test's SIGTERM, closing the socket first.
process.on("SIGTERM", () => agent.close(() => process.exit(0)));
setTimeout(() => console.log("ready"), 0);
