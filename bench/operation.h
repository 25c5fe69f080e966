// SPDX-License-Identifier: MIT
// An operation a benchmark repeats: the code under test inlined into one loop, so that the
// timing (ondrix-bench) and the allocation count (ondrix-bench-allocations) run the very
// same code and one virtual call is paid per batch, not per operation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "harness.h"
#include "netsnmp_peer.h"

namespace ondrix::bench {

class Operation {
 public:
  virtual ~Operation() = default;
  // Runs the operation times times; false, at once, when one of them failed.
  virtual bool Repeat(uint64_t times) = 0;
};

template <typename Body>
class RepeatedOperation final : public Operation {
 public:
  explicit RepeatedOperation(Body body) : body_(std::move(body)) {}
  bool Repeat(uint64_t times) override {
    for (uint64_t i = 0; i < times; ++i) {
      if (!body_()) return false;
    }
    return true;
  }

 private:
  Body body_;
};

// body returns true when the operation did what it should.
template <typename Body>
std::unique_ptr<Operation> Repeating(Body body) {
  return std::make_unique<RepeatedOperation<Body>>(std::move(body));
}

// One side of one row: prepare builds what the operation works on, checks once that it
// gives the right bytes or values, and hands back the operation (null, with error set,
// when the check fails).
struct OperationCase {
  std::string row;
  std::string side;
  std::function<std::unique_ptr<Operation>(std::string* error)> prepare;
  // How many requests one operation of the case makes, about: the exchanges time
  // requests / this many operations (a walk is many requests).
  int requestsPerOperation = 1;
};

// The codec side by side on the bytes of bench/messages: encode, the host path, decode.
std::vector<OperationCase> CodecCases();

// The exchanges side by side (the host cycle, one Get, Load), against the agents at the
// two addresses: snmpd and the fast responder.
struct ExchangeTargets {
  std::string snmpd = "127.0.0.1";
  std::string responder = "127.1.0.1";
};
std::vector<OperationCase> ExchangeCases(const ExchangeTargets& targets);

// Ten names snmpd answers inside an empty network namespace, as NULL records.
std::vector<OidMess> SnmpdTenRecords();

// SNMPv3 side by side against snmpd at agent, with the user snmpd was given (scripts/bench
// configures it; SHA-256 and AES-128 at authPriv): the host cycle of ten bindings on a
// session that discovered the agent beforehand, the first exchange of a new session
// (discovery, the keys and the cycle), and one password-to-key expansion.
std::vector<OperationCase> SnmpV3Cases(const std::string& agent, const netsnmp::V3User& user);

// What the timing and the counting program share before the exchanges: the addresses
// (--snmpd, --responder), and the fast responder started, with lifetimeSeconds to live.
// Null, the failure logged, outside a private network namespace or when it does not start.
ExchangeTargets ReadExchangeTargets(const Options& options);
std::unique_ptr<HelperProcess> StartExchangeAgents(const ExchangeTargets& targets,
                                                   int lifetimeSeconds, ResultLog& log);

}  // namespace ondrix::bench
