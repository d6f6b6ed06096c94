#pragma once

// How a message's field list becomes bytes and back. Each message struct lists
// its fields once in `Visit`; `Writer` pushes them and `Reader` pops them, in
// the same order and with the same conditions, so the two cannot drift apart.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/Item.h"
#include "model/Protocol.h"
#include "model/Zone.h"
#include "nrbf/Codecs.h"
#include "transport/CPacket.h"

namespace Messages {

// Width tags for enumerations, which travel as int16 or int32 by message.
struct Int16Tag {};
struct Int32Tag {};
inline constexpr Int16Tag int16{};
inline constexpr Int32Tag int32{};

// An object<T> field: the record, and the DEFLATE body it came in (or is to go
// out in). DEFLATE has many encodings of one record, so the body read is kept
// to write the same bytes again; a sender may also set it to a body it keeps.
// Without a body the record is deflated when written.
template <class T> struct Object {
  T value{};
  std::optional<std::vector<std::uint8_t>> deflated{};
};

bool operator==(const Object<GameStruct::Item>& a, const Object<GameStruct::Item>& b);
bool operator==(const Object<GameStruct::NearZone>& a, const Object<GameStruct::NearZone>& b);

// The outcome of reading one message: ok, or one description naming the
// message and the field that failed ("ZONE_DATA_RES: items[1].Weight: ...").
struct ReadResult {
  bool ok = true;
  std::string description;
  explicit operator bool() const { return ok; }
};

// How strictly texts are read. Lenient is the packet's own rule (a bad UTF-8
// sequence reads as U+FFFD); Exact refuses a text that would not write back
// byte for byte, for checks that compare what was read with what is written.
enum class Text { Lenient, Exact };

template <class T>
concept Record = requires(T& t, int& v) { t.Visit(v); };

class Writer {
 public:
  explicit Writer(Kestrel::CPacket& packet) : p_(packet) {}

  void operator()(std::string_view, std::int32_t v) { p_.push(v); }
  void operator()(std::string_view, std::int16_t v) { p_.push_int16(v); }
  void operator()(std::string_view, std::uint8_t v) { p_.push_byte(v); }
  void operator()(std::string_view, float v) { p_.push_float(v); }
  void operator()(std::string_view, const std::string& v) { p_.push(v); }
  template <class E> void operator()(std::string_view, E v, Int16Tag) { p_.push_int16(static_cast<std::int16_t>(v)); }
  template <class E> void operator()(std::string_view, E v, Int32Tag) { p_.push(static_cast<std::int32_t>(v)); }

  template <class T> void operator()(std::string_view, const Object<T>& o) {
    if (o.deflated)
      p_.push_object(Nrbf::Deflated{*o.deflated});
    else
      p_.push_object(o.value);
  }

  template <Record T> void operator()(std::string_view, const T& record) { const_cast<T&>(record).Visit(*this); }

  template <class T, std::size_t N> void operator()(std::string_view name, const std::array<T, N>& values) {
    for (const T& v : values) (*this)(name, v);
  }

  // An int32 count, then the entries.
  template <class T> void operator()(std::string_view name, const std::vector<T>& values) {
    if (values.size() > static_cast<std::size_t>(INT32_MAX)) throw Kestrel::PacketError("too many entries");
    p_.push(static_cast<std::int32_t>(values.size()));
    for (const T& v : values) (*this)(name, v);
  }

  // Entries whose count is an earlier field of the message.
  template <class T> void operator()(std::string_view name, const std::vector<T>& values, std::int32_t count) {
    if (count < 0 || values.size() != static_cast<std::size_t>(count))
      throw Kestrel::PacketError(std::string(name) + ": " + std::to_string(values.size()) +
                                 " entries for a count of " + std::to_string(count));
    for (const T& v : values) (*this)(name, v);
  }

 private:
  Kestrel::CPacket& p_;
};

class Reader {
 public:
  Reader(Kestrel::CPacket& packet, Text text) : p_(packet), text_(text) {}

  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }

  void operator()(std::string_view name, std::int32_t& v) { Field(name, [&] { v = p_.pop_int32(); }); }
  void operator()(std::string_view name, std::int16_t& v) { Field(name, [&] { v = p_.pop_int16(); }); }
  void operator()(std::string_view name, std::uint8_t& v) { Field(name, [&] { v = p_.pop_byte(); }); }
  void operator()(std::string_view name, float& v) { Field(name, [&] { v = p_.pop_float(); }); }
  void operator()(std::string_view name, std::string& v);
  template <class E> void operator()(std::string_view name, E& v, Int16Tag) {
    Field(name, [&] { v = static_cast<E>(p_.pop_int16()); });
  }
  template <class E> void operator()(std::string_view name, E& v, Int32Tag) {
    Field(name, [&] { v = static_cast<E>(p_.pop_int32()); });
  }

  // A body that does not decode gives the default record, as the packet's own
  // read does, but the body is still passed over: the fields after it stay in
  // step, and the kept bytes write back the same.
  template <class T> void operator()(std::string_view name, Object<T>& o) {
    Field(name, [&] {
      const std::int32_t count = p_.pop_int32();
      if (count < 0) throw Kestrel::PacketError("negative count " + std::to_string(count));
      const auto body = Body(count);
      o.deflated.emplace(body.begin(), body.end());
      o.value = T{};
      if (!Kestrel::ObjectCodec<T>::decode(body, o.value)) o.value = T{};
    });
  }

  template <Record T> void operator()(std::string_view name, T& record) {
    if (failed_) return;
    path_.push_back({name, -1});
    record.Visit(*this);
    path_.pop_back();
  }

  template <class T, std::size_t N> void operator()(std::string_view name, std::array<T, N>& values) {
    for (std::size_t i = 0; i < N && !failed_; ++i) Element(name, static_cast<std::int64_t>(i), values[i]);
  }

  template <class T> void operator()(std::string_view name, std::vector<T>& values) {
    std::int32_t count = 0;
    Field(name, [&] {
      count = p_.pop_int32();
      if (count < 0) throw Kestrel::PacketError("negative count " + std::to_string(count));
    });
    Entries(name, values, count);
  }

  template <class T> void operator()(std::string_view name, std::vector<T>& values, std::int32_t count) {
    if (failed_) return;
    if (count < 0) return Fail(name, "negative count " + std::to_string(count));
    Entries(name, values, count);
  }

 private:
  template <class F> void Field(std::string_view name, F&& read) {
    if (failed_) return;
    try {
      read();
    } catch (const Kestrel::PacketError& e) {
      Fail(name, e.what());
    }
  }

  template <class T> void Entries(std::string_view name, std::vector<T>& values, std::int32_t count) {
    values.clear();
    // No reserve by the count: it comes from outside. Every entry holds at
    // least one byte, so a false count fails at the end of the frame.
    for (std::int32_t i = 0; i < count && !failed_; ++i) {
      values.emplace_back();
      Element(name, i, values.back());
    }
  }

  // One entry of a list, named "name[i]" in an error. Names are only put
  // together when a read fails.
  template <class T> void Element(std::string_view name, std::int64_t index, T& value) {
    path_.push_back({name, index});
    if constexpr (Record<T>)
      value.Visit(*this);
    else
      (*this)(std::string_view(), value);
    path_.pop_back();
  }

  std::span<const std::uint8_t> Body(std::int32_t count);
  void Fail(std::string_view name, std::string_view what);

  // The enclosing records and entries of the field being read. The names are
  // the field lists' literals.
  struct Segment {
    std::string_view name;
    std::int64_t index;  // -1 for a record that is not a list entry
  };

  Kestrel::CPacket& p_;
  Text text_;
  bool failed_ = false;
  std::vector<Segment> path_;
  std::string error_;
};

// The members every message declares with REDZONE_MESSAGE.
template <class M> void WriteMessage(const M& m, Kestrel::CPacket& p) {
  Writer w(p);
  // Visit only reads the fields when given a Writer.
  const_cast<M&>(m).Visit(w);
}

template <class M> ReadResult ReadMessage(M& m, Kestrel::CPacket& p, Text text) {
  const std::int32_t start = p.position;
  // Read into a copy, which keeps the fields that are the reader's context,
  // so a failure leaves both the message and the packet as they were.
  M read = m;
  Reader r(p, text);
  read.Visit(r);
  if (r.failed()) {
    p.position = start;
    return {false, std::string(M::Name) + ": " + r.error()};
  }
  m = std::move(read);
  return {};
}

template <class M> Kestrel::CPacket BuildMessage(const M& m) {
  auto p = Kestrel::CPacket::create(static_cast<std::int16_t>(M::Id));
  WriteMessage(m, p);
  return p;
}

}  // namespace Messages

// Declares a message's id, its name and its Write / Read / Build.
#define REDZONE_MESSAGE(Type, Id_)                                                                      \
  static constexpr PROTOCOL Id = PROTOCOL::Id_;                                                          \
  static constexpr std::string_view Name = #Id_;                                                         \
  void Write(Kestrel::CPacket& p) const { ::Messages::WriteMessage(*this, p); }                         \
  ::Messages::ReadResult Read(Kestrel::CPacket& p, ::Messages::Text text = ::Messages::Text::Lenient) { \
    return ::Messages::ReadMessage(*this, p, text);                                                     \
  }                                                                                                     \
  Kestrel::CPacket Build() const { return ::Messages::BuildMessage(*this); }                            \
  bool operator==(const Type&) const = default
