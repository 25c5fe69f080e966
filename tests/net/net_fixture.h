// SPDX-License-Identifier: MIT
// The fixture of the tests of this folder: each runs only inside a private network
// namespace (it skips elsewhere, or fails where one is required), with the library's
// socket layer started around it (WinsockStart before, WinsockClose after).
#pragma once

#include <gtest/gtest.h>

#include "ondrix.h"
#include "private_namespace.h"

namespace ondrix::test {

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ONDRIX_REQUIRE_PRIVATE_NAMESPACE();
    ASSERT_EQ(WinsockStart(), 1);
    started_ = true;
  }
  void TearDown() override {
    if (started_) {
      EXPECT_EQ(WinsockClose(), 0);
    }
  }

 private:
  bool started_ = false;
};

}  // namespace ondrix::test
