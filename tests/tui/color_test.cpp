/*
 * Checks both nearest-colour lookups against expected palette indexes.
 */
#include <gtest/gtest.h>

#include "tui/Terminal.h"

namespace {

TEST(Colors, NearestOf256AndOf8) {
  struct Case {
    std::uint32_t rgb;
    int p256, p8;
  };
  // Grey 0x808080 is exactly xterm index 244, step 12 of the grey ramp: 8 + 12 * 10 = 128.
  for (const Case& c : {Case{0x000000, 16, 0}, Case{0xffffff, 231, 7}, Case{0xff0000, 196, 1},
                        Case{0xe2000b, 160, 1}, Case{0x808080, 244, 7}, Case{0x0c0e10, 233, 0},
                        Case{0x00ff00, 46, 2}, Case{0x5f87af, 67, 6}, Case{0x1010c0, 19, 4}}) {
    EXPECT_EQ(tui::Terminal::Nearest256(c.rgb), c.p256) << std::hex << c.rgb;
    EXPECT_EQ(tui::Terminal::Nearest8(c.rgb), c.p8) << std::hex << c.rgb;
  }
}

}  // namespace
