/*
 * Checks that BrowserOpener yields the program xdg-open with an empty argument list.
 */
#include <gtest/gtest.h>

#include "sys/browser.h"

namespace kiv::sys {
namespace {

TEST(BrowserOpener, IsTheDesktopHandler) {
  auto o = BrowserOpener();
  EXPECT_EQ(o.Program, "xdg-open");
  EXPECT_TRUE(o.Args.empty());
}

}  // namespace
}  // namespace kiv::sys
