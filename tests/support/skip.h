// A test that cannot run here (a tool not installed, no root) skips, unless
// SCALER_CI is set (CI sets it): there a test that would skip fails, so that
// a green CI means every test ran. Use SCALER_SKIP() << "why"; in place of
// GTEST_SKIP().
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testing_support {

inline bool SkipsFail() {
  const char* ci = std::getenv("SCALER_CI");
  return ci && *ci && std::string_view(ci) != "0";
}

}  // namespace testing_support

#define SCALER_SKIP()                                                                        \
  return GTEST_MESSAGE_(                                                                     \
      ::testing_support::SkipsFail() ? "SCALER_CI is set, so this test may not skip: " : "", \
      ::testing_support::SkipsFail() ? ::testing::TestPartResult::kFatalFailure              \
                                     : ::testing::TestPartResult::kSkip)
