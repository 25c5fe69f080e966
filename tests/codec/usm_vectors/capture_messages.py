#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Captures whole SNMPv3 messages that peers made, for the USM message tests
(messages.tsv): net-snmp's snmpget -v3 against snmpd for every pair of authentication and
privacy protocol they share, and, for the Reeder AES-192/256 key extension that net-snmp
lacks, pysnmp's manager against pysnmp's agent. Each exchange runs through a relay that
records every datagram both ways: the discovery request, the agent's Report, the
authenticated request and the agent's authenticated answer.

Run by capture_messages.sh inside a private network namespace, with snmpd already
listening on 127.0.0.1:161; writes the table to standard output.
"""
import os
import socket
import subprocess
import sys
import threading
import time

from pysnmp.hlapi import (ContextData, ObjectIdentity, ObjectType, SnmpEngine,
                          UdpTransportTarget, UsmUserData, getCmd)
from pysnmp.entity import config

AUTH_PASS = "authpassphrase"
PRIV_PASS = "privpassphrase"
AUTHS = ["MD5", "SHA", "SHA-224", "SHA-256", "SHA-384", "SHA-512"]
PRIVS = ["DES", "AES", "AES-192", "AES-256"]
# What the requests ask: sysDescr.0, sysObjectID.0, sysUpTime.0, sysContact.0, sysName.0.
OIDS = ["1.3.6.1.2.1.1.%d.0" % n for n in (1, 2, 3, 4, 5)]

SNMPD = ("127.0.0.1", 161)
RELAY_PORT = 1162
PYSNMP_AGENT_PORT = 1163
PYSNMP_ENGINE_ID = "80004fb805636c6f7564"  # pysnmp's enterprise 20408, text "cloud"

PYSNMP_PRIVS = {
    "AES192C": config.usmAesCfb192Protocol,
    "AES256C": config.usmAesCfb256Protocol,
}
PYSNMP_AUTHS = {
    "SHA": config.usmHMACSHAAuthProtocol,
    "SHA-256": config.usmHMAC192SHA256AuthProtocol,
    "MD5": config.usmHMACMD5AuthProtocol,
}


def user_name(auth, priv):
    return ("u-%s-%s" % (auth, priv)).lower()


def snmpd_users():
    """The snmpd.conf lines that create one user for each pair, read-only at its level."""
    lines = []
    for auth in AUTHS:
        lines.append("createUser %s %s %s" % (user_name(auth, "none"), auth, AUTH_PASS))
        lines.append("rouser %s auth" % user_name(auth, "none"))
        for priv in PRIVS:
            name = user_name(auth, priv)
            lines.append("createUser %s %s %s %s %s" % (name, auth, AUTH_PASS, priv, PRIV_PASS))
            lines.append("rouser %s priv" % name)
    return lines


class Relay:
    """Forwards datagrams between one client and an agent, recording them in order."""

    def __init__(self, port, agent):
        self.agent = agent
        self.front = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.front.bind(("127.0.0.1", port))
        self.back = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.back.bind(("127.0.0.1", 0))
        self.client = None
        self.records = []
        self.lock = threading.Lock()
        self.stopping = False
        for sock, name in ((self.front, "request"), (self.back, "answer")):
            threading.Thread(target=self._pump, args=(sock, name), daemon=True).start()

    def _pump(self, sock, direction):
        sock.settimeout(0.2)
        while not self.stopping:
            try:
                data, peer = sock.recvfrom(65535)
            except socket.timeout:
                continue
            with self.lock:
                self.records.append((direction, data))
            if direction == "request":
                self.client = peer
                self.back.sendto(data, self.agent)
            elif self.client is not None:
                self.front.sendto(data, self.client)

    def take(self):
        with self.lock:
            records, self.records = self.records, []
        return records

    def stop(self):
        self.stopping = True


def run_snmpget(auth, priv):
    level = "authNoPriv" if priv == "none" else "authPriv"
    command = ["snmpget", "-v3", "-l", level, "-u", user_name(auth, priv), "-a", auth,
               "-A", AUTH_PASS, "-t", "2", "-r", "0", "-On"]
    if priv != "none":
        command += ["-x", priv, "-X", PRIV_PASS]
    command += ["127.0.0.1:%d" % RELAY_PORT] + OIDS
    done = subprocess.run(command, capture_output=True, text=True, timeout=20,
                          env=dict(os.environ, MIBS="", SNMPCONFPATH="/nonexistent"))
    if done.returncode != 0:
        sys.exit("snmpget %s/%s failed: %s" % (auth, priv, done.stderr.strip()))


def run_pysnmp_manager(auth, priv):
    engine = SnmpEngine()
    error, status, _, _ = next(getCmd(
        engine,
        UsmUserData(user_name(auth, priv), AUTH_PASS, PRIV_PASS,
                    authProtocol=PYSNMP_AUTHS[auth], privProtocol=PYSNMP_PRIVS[priv]),
        UdpTransportTarget(("127.0.0.1", RELAY_PORT + 10), timeout=2, retries=0),
        ContextData(),
        *[ObjectType(ObjectIdentity(oid)) for oid in OIDS]))
    if error or status:
        sys.exit("pysnmp %s/%s failed: %s %s" % (auth, priv, error, status))


def pysnmp_agent():
    """pysnmp's command responder with the Reeder users, serving its own system group."""
    from pysnmp.carrier.asyncore.dgram import udp
    from pysnmp.entity import engine
    from pysnmp.entity.rfc3413 import cmdrsp, context
    from pysnmp.proto import rfc1902

    snmp = engine.SnmpEngine(rfc1902.OctetString(hexValue=PYSNMP_ENGINE_ID))
    config.addTransport(snmp, udp.domainName,
                        udp.UdpTransport().openServerMode(("127.0.0.1", PYSNMP_AGENT_PORT)))
    for auth in PYSNMP_AUTHS:
        for priv in PYSNMP_PRIVS:
            config.addV3User(snmp, user_name(auth, priv), PYSNMP_AUTHS[auth], AUTH_PASS,
                             PYSNMP_PRIVS[priv], PRIV_PASS)
            config.addVacmUser(snmp, 3, user_name(auth, priv), "authPriv", (1, 3, 6, 1, 2, 1))
    snmp_context = context.SnmpContext(snmp)
    cmdrsp.GetCommandResponder(snmp, snmp_context)
    snmp.transportDispatcher.jobStarted(1)
    snmp.transportDispatcher.runDispatcher()


def write(out, source, auth, priv, records):
    for index, (direction, data) in enumerate(records):
        out.write("%s\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n"
                  % (source, index, direction, auth, priv, AUTH_PASS, PRIV_PASS, data.hex()))


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--agent":
        pysnmp_agent()
        return
    if len(sys.argv) > 1 and sys.argv[1] == "--snmpd-users":
        print("\n".join(snmpd_users()))
        return
    out = sys.stdout
    out.write("# source\tindex\tdirection\tauth\tpriv\tauth_passphrase\tpriv_passphrase\tmessage\n")
    out.write("# Captured by capture_messages.sh on loopback in a private network namespace.\n")
    relay = Relay(RELAY_PORT, SNMPD)
    for auth in AUTHS:
        for priv in ["none"] + PRIVS:
            run_snmpget(auth, priv)
            time.sleep(0.3)
            write(out, "net-snmp", auth, priv, relay.take())
    agent = subprocess.Popen([sys.executable, __file__, "--agent"])
    try:
        pysnmp_relay = Relay(RELAY_PORT + 10, ("127.0.0.1", PYSNMP_AGENT_PORT))
        time.sleep(1.0)
        for auth in PYSNMP_AUTHS:
            for priv in PYSNMP_PRIVS:
                run_pysnmp_manager(auth, priv)
                time.sleep(0.3)
                write(out, "pysnmp", auth, priv, pysnmp_relay.take())
        pysnmp_relay.stop()
    finally:
        agent.terminate()
        agent.wait(timeout=10)
    relay.stop()


if __name__ == "__main__":
    main()
