/*
 * Checks that log_text turns arbitrary bytes into valid UTF-8 on a single line: a table fixes the
 * exact escapes, then a sweep over all two-byte inputs checks the general rule. Validity is judged
 * by iconv, independently of the code under test.
 */
#include "transport/LogText.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

using Kestrel::log_text;

namespace {

// The C library's own UTF-8 decoder as the judge of validity.
bool ValidUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-32LE", "UTF-8");
  std::string in = text;
  // Each input byte gives at most one code point of four bytes, so the output cannot run out of
  // room and be mistaken for bad input.
  std::string out(in.size() * 4 + 4, '\0');
  char* inp = in.data();
  char* outp = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const bool ok = iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  return ok && inLeft == 0;
}

// Bytes 0x80 to 0x9F are not counted, since they also occur inside valid multibyte characters.
bool HasControlByte(const std::string& text) {
  for (unsigned char b : text)
    if (b < 0x20 || b == 0x7F) return true;
  return false;
}

}  // namespace

TEST(LogText, EscapesWhatCouldForgeOrBreakALogLine) {
  struct Case {
    std::string in, out;
  };
  // Readable text passes unchanged. A backslash is doubled so that a typed \n cannot be confused
  // with an escaped line break.
  const Case cases[] = {
      {"plain text 123", "plain text 123"},
      {"김철수 안녕하세요", "김철수 안녕하세요"},
      {"€ 😀 さくら", "€ 😀 さくら"},
      {"two\nlines\r\tend", "two\\nlines\\r\\tend"},
      {"\x1b[2J\x07", "\\x1b[2J\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\\\slash"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"\xc0\xaf", "\\xc0\\xaf"},                      // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},              // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},      // past U+10FFFF
      {"ab\xe2\x82", "ab\\xe2\\x82"},                  // cut short
      {"\xe2\x82z\xe2\x82\xac", "\\xe2\\x82z€"},        // resynchronises on the next byte
      {"\xc2\x9b" "31m", "\\u009b31m"},                 // C1 escape introducer
      {"evil\u202Egnp.exe", "evil\\u202egnp.exe"},     // right-to-left override
      {"\u2066x\u2069", "\\u2066x\\u2069"},
      {"a\u2028b", "a\\u2028b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(log_text(c.in), c.out) << c.in;
    EXPECT_TRUE(ValidUtf8(log_text(c.in))) << c.in;
  }
}

TEST(LogText, EveryTwoByteInputComesOutValidAndFreeOfControls) {
  for (int a = 0; a < 256; ++a)
    for (int b = 0; b < 256; ++b) {
      // The braces make a string of exactly these two bytes, zero bytes included.
      const std::string in{static_cast<char>(a), static_cast<char>(b)};
      const std::string out = log_text(in);
      ASSERT_TRUE(ValidUtf8(out)) << a << " " << b;
      ASSERT_FALSE(HasControlByte(out)) << a << " " << b;
    }
}
