// SPDX-License-Identifier: MIT
#include "snmpd_agent.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string_view>

#include "fake_agents.h"
#include "ondrix.h"
#include "snmp_message.h"

namespace ondrix::test {

bool WaitUntilAnswering(const std::string& address, const std::string& community,
                        BackgroundProgram& program, double waitSeconds, std::string* error) {
  using Clock = std::chrono::steady_clock;
  WireMessage probe;
  probe.community = community;
  probe.pduTag = 0xA1;
  probe.requestId = 4242;
  probe.bindings.push_back({ParseOid("1.3.6"), WireValue::Null()});
  const auto request = Encode(probe);
  const auto deadline = Clock::now() + std::chrono::duration<double>(waitSeconds);
  while (Clock::now() < deadline) {
    if (!program.Running()) {
      *error = "it exited at start (its log follows)";
      return false;
    }
    if (!RawExchange(address, ONDRIX_SNMP_PORT, request, 200).empty()) return true;
  }
  char text[80];
  std::snprintf(text, sizeof(text), "it did not answer within %.0f s", waitSeconds);
  *error = text;
  return false;
}

std::string SnmpdAgent::Binary() {
  for (const char* path : {"/usr/sbin/snmpd", "/usr/local/sbin/snmpd"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

bool SnmpdAgent::Start(std::string* error) {
  const std::string binary = Binary();
  if (binary.empty()) {
    *error = "snmpd is not installed (Debian package snmpd)";
    return false;
  }
  if (folder_.path().empty()) {
    *error = "cannot make a temporary folder";
    return false;
  }
  constexpr std::string_view kAddressField = "@ADDRESS@";
  std::string configuration = ReadWholeFile(ONDRIX_SNMPD_TEMPLATE);
  size_t field = configuration.find(kAddressField);
  if (field == std::string::npos) {
    *error = std::string("no ") + std::string(kAddressField) + " in " + ONDRIX_SNMPD_TEMPLATE;
    return false;
  }
  for (; field != std::string::npos; field = configuration.find(kAddressField, field)) {
    configuration.replace(field, kAddressField.size(), address_);
  }
  const std::string config = folder_.path() + "/snmpd.conf";
  if (alsoIpv6_) {
    configuration += "agentAddress udp6:[::1]:161\nrocommunity6 public ::1/128\n"
                     "rwcommunity6 private ::1/128\n";
  }
  std::ofstream(config) << configuration << "sysLocation " << kLocation << "\n"
                        << extraConfiguration_;
  const std::string state = folder_.path() + "/state";
  PrepareNetSnmpState(state);
  // The address comes from agentAddress alone: given on the command line as well, snmpd
  // opens it twice and exits at once ("Error opening specified endpoint").
  if (!program_.Start({binary, "-f", "-C", "-c", config, "-Lf", LogPath(), "-M", "/nonexistent"},
                      NetSnmpEnvironment(state), folder_.path() + "/snmpd.out", error)) {
    return false;
  }
  if (!WaitUntilAnswering(address_, "public", program_, 10, error)) {
    *error = "snmpd: " + *error;
    Stop();
    return false;
  }
  return true;
}

}  // namespace ondrix::test
