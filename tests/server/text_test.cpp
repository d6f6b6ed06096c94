#include "server/Text.h"

#include <gtest/gtest.h>

using namespace RedzoneServer;

TEST(ServerText, NameChecks) {
  struct Case {
    std::string raw;
    NameProblem problem;
    std::string name;
  };
  const Case cases[] = {
      {"  Kim  ", NameProblem::None, "Kim"},
      {"\u3000김철수\t", NameProblem::None, "김철수"},
      {"ab", NameProblem::None, "ab"},
      {"a", NameProblem::TooShort, ""},
      {"   a   ", NameProblem::TooShort, ""},
      {"", NameProblem::TooShort, ""},
      {"abcdefghijkl", NameProblem::None, "abcdefghijkl"},
      {"abcdefghijklm", NameProblem::TooLong, ""},
      {"가나다라마바사아자차카타", NameProblem::None, "가나다라마바사아자차카타"},  // 12 syllables, 36 bytes
      {"ab\x01" "cd", NameProblem::ControlCharacter, ""},
      {"ab\x7f", NameProblem::ControlCharacter, ""},
      {"ab\xc2\x85", NameProblem::ControlCharacter, ""},  // U+0085
      {"ab\xff", NameProblem::BadEncoding, ""},
      {"ab\xc0\xaf", NameProblem::BadEncoding, ""},      // overlong '/'
      {"ab\xed\xa0\x80", NameProblem::BadEncoding, ""},  // surrogate
      {"ab\xe2\x82", NameProblem::BadEncoding, ""},      // cut short
  };
  for (const auto& c : cases) {
    const auto check = CheckName(c.raw);
    EXPECT_EQ(check.problem, c.problem) << c.raw;
    EXPECT_EQ(check.name, c.name) << c.raw;
  }
}

TEST(ServerText, NameKeyIgnoresCase) {
  EXPECT_EQ(NameKey("KimLee"), NameKey("kimlee"));
  EXPECT_EQ(NameKey("ÉCOLE"), NameKey("école"));
  EXPECT_EQ(NameKey("ΣΟΦΙΑ"), NameKey("σοφια"));
  EXPECT_EQ(NameKey("ИВАН"), NameKey("иван"));
  EXPECT_EQ(NameKey("ＡＢ"), NameKey("ａｂ"));
  EXPECT_EQ(NameKey("Łukasz"), NameKey("łukasz"));
  EXPECT_NE(NameKey("kim"), NameKey("kin"));
  EXPECT_EQ(NameKey("김철수"), "김철수");
}

TEST(ServerText, ChatLineIsCleanedAndCut) {
  EXPECT_EQ(CleanChatLine("  hello\nworld \x07", 100), "helloworld");
  EXPECT_EQ(CleanChatLine("안녕하세요", 3), "안녕하");
  EXPECT_EQ(CleanChatLine("ab   cd", 4), "ab");  // cut, then trimmed again
  EXPECT_EQ(CleanChatLine(" \t ", 10), "");
}
