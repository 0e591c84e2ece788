#include <gtest/gtest.h>
TEST(TerminalScreen, Placeholder) {
  GTEST_SKIP() << "not yet";
}
