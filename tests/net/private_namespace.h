// SPDX-License-Identifier: MIT
// The guard of every test that sends datagrams: it runs only inside a network namespace
// of its own (netns-run makes one with nothing but lo), which is told by the interfaces
// the process saw first. Outside one the test skips, or fails where a namespace is
// required (CI).
#pragma once

#include <gtest/gtest.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace ondrix::test {

// Whether the process started in a namespace whose only interface is lo. Decided once, at
// the first call, before any test adds interfaces of its own.
inline bool StartedInPrivateNamespace() {
  static const bool kPrivate = [] {
    struct if_nameindex* names = if_nameindex();
    if (names == nullptr) return false;
    int count = 0;
    bool onlyLoopback = true;
    for (const struct if_nameindex* entry = names; entry->if_index != 0; ++entry) {
      ++count;
      onlyLoopback = onlyLoopback && std::strcmp(entry->if_name, "lo") == 0;
    }
    if_freenameindex(names);
    return count == 1 && onlyLoopback;
  }();
  return kPrivate;
}

inline bool NamespaceRequired() {
  const char* required = std::getenv("ONDRIX_REQUIRE_NETNS");
  return required != nullptr && std::string(required) == "1";
}

}  // namespace ondrix::test

// Skips the test (fails it where a namespace is required) unless it runs in a private
// network namespace.
#define ONDRIX_REQUIRE_PRIVATE_NAMESPACE()                                                   \
  do {                                                                                       \
    if (!::ondrix::test::StartedInPrivateNamespace()) {                                      \
      if (::ondrix::test::NamespaceRequired()) {                                             \
        FAIL() << "not inside a private network namespace (run through netns-run)";         \
      }                                                                                      \
      GTEST_SKIP() << "not inside a private network namespace; network tests run only "     \
                      "through tests/support/netns-run";                                     \
    }                                                                                        \
  } while (false)

// Skips the test (fails it where the network tests are required) when something it needs
// is not installed.
#define ONDRIX_REQUIRE(condition, reason)                          \
  do {                                                             \
    if (!(condition)) {                                            \
      if (::ondrix::test::NamespaceRequired()) FAIL() << (reason); \
      GTEST_SKIP() << (reason);                                    \
    }                                                              \
  } while (false)
