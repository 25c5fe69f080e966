// SPDX-License-Identifier: MIT
// ondrix-test-agent: a small SNMPv1 agent serving fixed values, one per address given,
// for demos, cross-platform scenarios and the Python package's tests inside a private
// network namespace. With --broadcast each agent also answers broadcasts, from its own
// address.
//
//   ondrix-test-agent [--broadcast] [--community C] [--write-community C]
//                     [--value OID=TYPE:VALUE]... [--drop-first N] [--delay-ms N]
//                     [--reply-hex HEX] [--engine-id HEX] [--ready-file PATH]
//                     ADDRESS[:PORT]...
//
// TYPE is i (INTEGER), s (OCTET STRING), x (OCTET STRING in hex), o (OBJECT IDENTIFIER),
// a (IpAddress), c (Counter), u (Gauge), t (TimeTicks), q (Opaque in hex), n (NULL, no
// VALUE), e (the SNMPv2 exception value whose identifier octet is VALUE: 128, 129 or
// 130, which some agents put into SNMPv1 answers) or r (any value as sent: VALUE is its
// identifier octet in hex, a colon and its content in hex, "40:0A000001FF" for an
// IpAddress of five bytes, "06:" for an empty OBJECT IDENTIFIER). --drop-first leaves
// each agent's first N requests unanswered, as a lossy network would; --delay-ms answers
// each request that late; --reply-hex answers every request with those bytes instead of
// the objects; --engine-id answers SNMPv3 messages too, as an SNMPv3 engine of that ID
// (hex) does: a discovery with its Report of usmStatsUnknownEngineIDs. The port defaults
// to 161. Runs until SIGINT or SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_agents.h"
#include "hex.h"
#include "mib_table.h"
#include "usm_fake_agent.h"

namespace {

volatile sig_atomic_t stopRequested = 0;

void OnSignal(int) { stopRequested = 1; }

int Usage() {
  std::fprintf(stderr,
               "usage: ondrix-test-agent [--broadcast] [--community C] [--write-community C]\n"
               "                         [--value OID=TYPE:VALUE]... [--drop-first N] "
               "[--delay-ms N]\n"
               "                         [--reply-hex HEX] [--engine-id HEX] "
               "[--ready-file PATH] ADDRESS[:PORT]...\n");
  return 64;
}

bool ParseValue(const std::string& option, std::string* oid, ondrix::test::WireValue* value) {
  using ondrix::test::WireValue;
  const size_t equals = option.find('=');
  if (equals == std::string::npos || equals + 2 >= option.size() || option[equals + 2] != ':') {
    return false;
  }
  *oid = option.substr(0, equals);
  const char type = option[equals + 1];
  const std::string text = option.substr(equals + 3);
  switch (type) {
    case 'i': *value = WireValue::Integer(std::strtoll(text.c_str(), nullptr, 10)); return true;
    case 's': *value = WireValue::Octets(text); return true;
    case 'x': *value = WireValue{0x04, ondrix::test::Hex(text)}; return true;
    case 'q': *value = WireValue{0x44, ondrix::test::Hex(text)}; return true;
    case 'n': *value = WireValue::Null(); return text.empty();
    case 'e': {
      const unsigned long tag = std::strtoul(text.c_str(), nullptr, 10);
      if (tag < 0x80 || tag > 0x82) return false;
      *value = WireValue{static_cast<uint8_t>(tag), {}};
      return true;
    }
    case 'r': {
      char* end = nullptr;
      const unsigned long tag = std::strtoul(text.c_str(), &end, 16);
      if (end == text.c_str() || *end != ':' || tag > 0xFF) return false;
      *value = WireValue{static_cast<uint8_t>(tag), ondrix::test::Hex(end + 1)};
      return true;
    }
    case 'o': *value = WireValue::ObjectId(ondrix::test::ParseOid(text)); return true;
    case 'c': *value = WireValue::Unsigned(std::strtoul(text.c_str(), nullptr, 10), 0x41); return true;
    case 'u': *value = WireValue::Unsigned(std::strtoul(text.c_str(), nullptr, 10), 0x42); return true;
    case 't': *value = WireValue::Unsigned(std::strtoul(text.c_str(), nullptr, 10), 0x43); return true;
    case 'a': {
      unsigned a, b, c, d;
      if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return false;
      *value = WireValue::IpAddress(a, b, c, d);
      return true;
    }
    default: return false;
  }
}

// ADDRESS or ADDRESS:PORT; false for a port outside 1 to 65535.
bool SplitPort(const std::string& operand, std::string* address, uint16_t* port) {
  const size_t colon = operand.rfind(':');
  *address = operand.substr(0, colon);
  *port = 161;
  if (colon == std::string::npos) return true;
  char* end = nullptr;
  const unsigned long number = std::strtoul(operand.c_str() + colon + 1, &end, 10);
  if (end == operand.c_str() + colon + 1 || *end != '\0' || number < 1 || number > 65535) {
    return false;
  }
  *port = static_cast<uint16_t>(number);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool broadcast = false;
  std::string community = "public";
  std::string writeCommunity = "private";
  std::string readyFile;
  size_t dropFirst = 0;
  int delayMilliseconds = 0;
  std::string replyHex;
  std::string engineIdHex;
  std::vector<std::string> values;
  std::vector<std::string> addresses;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--broadcast") {
      broadcast = true;
    } else if (arg == "--community" || arg == "--write-community" || arg == "--value" ||
               arg == "--ready-file" || arg == "--drop-first" || arg == "--delay-ms" ||
               arg == "--reply-hex" || arg == "--engine-id") {
      const char* operand = next();
      if (operand == nullptr) return Usage();
      if (arg == "--drop-first") dropFirst = std::strtoul(operand, nullptr, 10);
      if (arg == "--delay-ms") delayMilliseconds = std::atoi(operand);
      if (arg == "--reply-hex") replyHex = operand;
      if (arg == "--engine-id") engineIdHex = operand;
      if (arg == "--community") community = operand;
      if (arg == "--write-community") writeCommunity = operand;
      if (arg == "--value") values.push_back(operand);
      if (arg == "--ready-file") readyFile = operand;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      addresses.push_back(arg);
    }
  }
  if (addresses.empty()) return Usage();

  ondrix::test::FakeAgents agents;
  for (const auto& operand : addresses) {
    std::string address;
    uint16_t port = 161;
    if (!SplitPort(operand, &address, &port)) {
      std::fprintf(stderr, "ondrix-test-agent: bad port in \"%s\"\n", operand.c_str());
      return 64;
    }
    auto table = std::make_shared<ondrix::test::MibTable>(
        ondrix::test::MibTable::SystemGroup("at " + operand, community));
    table->SetWriteCommunity(writeCommunity);
    for (const auto& option : values) {
      std::string oid;
      ondrix::test::WireValue value;
      bool parsed = false;
      try {
        parsed = ParseValue(option, &oid, &value);
      } catch (const std::invalid_argument&) {  // hex digits that do not read
      }
      if (!parsed) {
        std::fprintf(stderr, "ondrix-test-agent: bad --value \"%s\"\n", option.c_str());
        return 64;
      }
      table->Put(oid, value, true);
    }
    std::string error;
    auto responder = ondrix::test::ServeTable(table);
    if (!replyHex.empty()) {
      try {
        responder = ondrix::test::ReplyWith(ondrix::test::Hex(replyHex));
      } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "ondrix-test-agent: bad --reply-hex \"%s\"\n", replyHex.c_str());
        return 64;
      }
    }
    if (!engineIdHex.empty()) {
      auto engine = std::make_shared<ondrix::test::UsmTestAgent>(
          "ondrix", ondrix::AuthProtocol::kNone, "", ondrix::PrivProtocol::kNone, "");
      try {
        engine->engineId = ondrix::test::Hex(engineIdHex);
      } catch (const std::invalid_argument&) {
        std::fprintf(stderr, "ondrix-test-agent: bad --engine-id \"%s\"\n", engineIdHex.c_str());
        return 64;
      }
      responder = ondrix::test::AnsweringAsUsmAgent(engine, responder);
    }
    if (delayMilliseconds > 0) responder = ondrix::test::Delaying(delayMilliseconds, responder);
    if (dropFirst > 0) responder = ondrix::test::DroppingFirst(dropFirst, responder);
    const int added = broadcast ? agents.AddBroadcast(address, responder, &error, port)
                                : agents.AddUnicast(address, responder, &error, port);
    if (added < 0) {
      std::fprintf(stderr, "ondrix-test-agent: %s\n", error.c_str());
      return 2;
    }
  }
  signal(SIGINT, OnSignal);
  signal(SIGTERM, OnSignal);
  agents.Start();
  if (!readyFile.empty()) std::ofstream(readyFile) << getpid() << "\n";
  while (!stopRequested) usleep(100 * 1000);
  agents.Stop();
  return 0;
}
