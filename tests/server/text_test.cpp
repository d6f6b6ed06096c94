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
      // Characters that draw nothing or reorder what is around them.
      {"ab\u202Ecd", NameProblem::InvisibleCharacter, ""},     // right-to-left override
      {"\u2066ab\u2069", NameProblem::InvisibleCharacter, ""},  // isolate and its end
      {"ab\u200Bcd", NameProblem::InvisibleCharacter, ""},     // zero-width space
      {"ab\u200Dcd", NameProblem::InvisibleCharacter, ""},     // zero-width joiner
      {"ab\u00ADcd", NameProblem::InvisibleCharacter, ""},     // soft hyphen
      {"ab\u2028cd", NameProblem::InvisibleCharacter, ""},     // line separator inside
      {"\u3164\u3164", NameProblem::InvisibleCharacter, ""},   // Hangul filler
      {"김\u1160", NameProblem::InvisibleCharacter, ""},        // Hangul jungseong filler
      {"\u115Fab", NameProblem::InvisibleCharacter, ""},
      {"ab\uFFA0", NameProblem::InvisibleCharacter, ""},       // halfwidth Hangul filler
      {"ab\u2800", NameProblem::InvisibleCharacter, ""},       // blank braille pattern
      {"ab\uFE0F", NameProblem::InvisibleCharacter, ""},       // variation selector
      {"ab\U000E0041", NameProblem::InvisibleCharacter, ""},   // tag letter
      {"ab\uE000", NameProblem::InvisibleCharacter, ""},       // private use
      {"ab\u0378", NameProblem::InvisibleCharacter, ""},       // unassigned
      {"\u0301\u0301\u0301", NameProblem::LoneMark, ""},       // combining marks only
      {"ab \u0301", NameProblem::LoneMark, ""},                // a mark on a space
      // Letters with marks, other scripts, inner and edge spaces stay as typed.
      {"e\u0301cole", NameProblem::None, "e\u0301cole"},
      {"さくら", NameProblem::None, "さくら"},
      {"Ana\u00A0Li", NameProblem::None, "Ana\u00A0Li"},
      {"\uFEFFab\u2028", NameProblem::None, "ab"},
      {"ab😀", NameProblem::None, "ab😀"},
  };
  for (const auto& c : cases) {
    const auto check = CheckName(c.raw);
    EXPECT_EQ(check.problem, c.problem) << c.raw;
    EXPECT_EQ(check.name, c.name) << c.raw;
  }
}

TEST(ServerText, NameKeyFindsLookAlikeTwins) {
  struct Case {
    std::string a, b;
    bool twins;
  };
  const Case cases[] = {
      {"KimLee", "kimlee", true},
      {"ÉCOLE", "école", true},
      {"e\u0301cole", "école", true},  // decomposed and precomposed
      {"ΣΟΦΙΑΣ", "σοφιας", true},       // final sigma
      {"ИВАН", "иван", true},
      {"Łukasz", "łukasz", true},
      {"Ａlice", "alice", true},        // fullwidth
      {"ＡＢ", "ａｂ", true},
      {"ﬁsh", "fish", true},           // ligature
      {"Straße", "STRASSE", true},      // full folding: ß is ss
      {"ẞtraße", "sstrasse", true},
      {"①②", "12", true},
      {"a b", "a\u3000b", true},        // any space is a space
      {"a  b", "a b", true},
      {"\u1100\u1175\u11B7", "김", true},  // conjoining jamo
      {"INCI", "inci", true},
      // Turkish dotted and dotless i are other letters under the default folding.
      {"İnci", "inci", false},
      {"kılıç", "kiliç", false},
      {"Kim", "Kin", false},
      {"аlice", "alice", false},  // Cyrillic а: another script, not a compatibility form
  };
  for (const auto& c : cases)
    EXPECT_EQ(NameKey(c.a) == NameKey(c.b), c.twins) << c.a << " / " << c.b;
  EXPECT_EQ(NameKey("김철수"), "김철수");
  EXPECT_EQ(NameKey("Ａlice"), "alice");
}

TEST(ServerText, ChatLineIsCleanedAndCut) {
  EXPECT_EQ(CleanChatLine("  hello\nworld \x07", 100), "helloworld");
  EXPECT_EQ(CleanChatLine("안녕하세요", 3), "안녕하");
  EXPECT_EQ(CleanChatLine("ab   cd", 4), "ab");  // cut, then trimmed again
  EXPECT_EQ(CleanChatLine(" \t ", 10), "");
}
