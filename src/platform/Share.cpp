/*
 * Turns a text into an OSC 52 clipboard sequence and a popup text, and hands them to two
 * callbacks. The sequence goes out first and its result is kept until the popup has been shown.
 * Nothing is stored between calls.
 */
#include "platform/Share.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "engine/RichText.h"

namespace Platform {

// Each three bytes become four characters; a rest of one or two is padded with '='. "Ma" gives
// "TWE=" and "M" gives "TQ==", while empty input gives an empty string.
std::string Share::Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Share::Osc52(std::string_view text) { return "\x1b]52;c;" + Base64(text) + "\x07"; }

std::string Share::Content(std::string_view subject, std::string_view text) {
  std::string out(subject);
  out += "\n\n";
  out += engine::EscapeRichText(text);
  return out;
}

bool Share::WriteToTerminal(std::string_view bytes) {
  int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  // A write may take only part of the bytes, so the loop resumes at `done`. An interrupted call is
  // retried; another error or a zero result ends it, and the short count then returns false.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

bool Share::ShareText(std::string_view subject, std::string_view text, const Presenter& show, const Writer& writer) {
  bool copied = writer && writer(Osc52(text));
  if (show) show(Content(subject, text));
  return copied;
}

}  // namespace Platform
