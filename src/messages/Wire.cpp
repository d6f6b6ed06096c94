/*
 * Holds the parts of the reader that need no template: the exact-text check, bounded access to
 * object bodies and the error path, plus equality for objects. Reads start at the packet's
 * position and move it on. A PacketError thrown inside Field ends in Fail, whose failed_ flag
 * makes later fields do nothing.
 */
#include "messages/Wire.h"

#include <algorithm>

namespace Messages {

// Compares the records alone; items that differ only in their deflated bytes are equal.
bool operator==(const Object<GameStruct::Item>& a, const Object<GameStruct::Item>& b) {
  const auto& x = a.value;
  const auto& y = b.value;
  return x.Index == y.Index && x.Type == y.Type && x.ConsumType == y.ConsumType && x.BulletID == y.BulletID &&
         x.ID == y.ID && x.Count == y.Count && x.Durability == y.Durability && x.Weight == y.Weight &&
         x.IsSupply == y.IsSupply;
}

bool operator==(const Object<GameStruct::NearZone>& a, const Object<GameStruct::NearZone>& b) {
  return a.value.Near == b.value.Near;
}

void Reader::operator()(std::string_view name, std::string& v) {
  Field(name, [&] {
    const std::int32_t start = p_.position;
    v = p_.pop_string();
    if (text_ != Text::Exact) return;
    // The count and the bytes as they arrived; a replaced sequence differs.
    const auto& bytes = p_.buffer();
    // Skips the 2-byte count: with start 10 and 3 text bytes, the range is 12 to 15.
    const auto first = bytes.begin() + start + 2;
    const auto last = bytes.begin() + p_.position;
    if (!std::equal(first, last, v.begin(), v.end())) {
      p_.position = start;
      throw Kestrel::PacketError("text is not valid UTF-8");
    }
  });
}

std::span<const std::uint8_t> Reader::Body(std::int32_t count) {
  const auto& bytes = p_.buffer();
  // Summed in 64 bits, so a count near INT32_MAX cannot wrap past the check.
  const std::int64_t end = static_cast<std::int64_t>(p_.position) + count;
  if (p_.position < 0 || end > static_cast<std::int64_t>(bytes.size()))
    throw Kestrel::PacketError("read past the end of the frame");
  std::span<const std::uint8_t> body(bytes.data() + p_.position, static_cast<std::size_t>(count));
  p_.position = static_cast<std::int32_t>(end);
  return body;
}

void Reader::Fail(std::string_view name, std::string_view what) {
  failed_ = true;
  error_.clear();
  // path_ still holds the enclosing entries, as they are popped only after the failing read
  // returns.
  for (const Segment& segment : path_) {
    if (!error_.empty()) error_.push_back('.');
    error_.append(segment.name);
    if (segment.index >= 0) error_.append("[" + std::to_string(segment.index) + "]");
  }
  if (!name.empty()) {
    if (!error_.empty()) error_.push_back('.');
    error_.append(name);
  }
  error_.append(": ");
  error_.append(what);
}

}  // namespace Messages
