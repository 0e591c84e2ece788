#include <gtest/gtest.h>
TEST(TerminalX11, Placeholder) {
  GTEST_SKIP() << "not yet";
}
