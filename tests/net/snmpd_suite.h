// SPDX-License-Identifier: MIT
// A suite of this folder whose tests share one snmpd, started by the first test that needs
// it and stopped after the last; Suite::MakeAgent() says how it is configured. The tests
// need net-snmp's tools beside it, which read what snmpd answers independently.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "child_process.h"
#include "net_fixture.h"
#include "snmpd_agent.h"

namespace ondrix::test {

// A value as snmpget -Oqv prints it: without the line's end, a string without its quotes.
inline std::string Unquoted(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    text = text.substr(1, text.size() - 2);
  }
  return text;
}

template <typename Suite>
class SnmpdSuite : public NetFixture {
 protected:
  static void TearDownTestSuite() { agent_.reset(); }

  void SetUp() override {
    NetFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ONDRIX_REQUIRE(!SnmpdAgent::Binary().empty() && NetSnmpToolInstalled("snmpget") &&
                       NetSnmpToolInstalled("snmpwalk") && NetSnmpToolInstalled("snmpbulkwalk"),
                   "snmpd or net-snmp's tools are not installed (Debian packages snmpd and snmp)");
    if (agent_ != nullptr) return;
    agent_ = Suite::MakeAgent();
    std::string error;
    if (!agent_->Start(&error)) {
      const std::string log = agent_->Log();
      agent_.reset();
      FAIL() << "snmpd did not start: " << error << "\n" << log;
    }
  }

  static inline std::unique_ptr<SnmpdAgent> agent_;
};

}  // namespace ondrix::test
