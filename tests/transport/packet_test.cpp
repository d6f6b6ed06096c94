/*
 * Tests the two halves of the wire format: CPacket, which writes and reads the fields of one
 * frame, and CMessageResolver, which cuts a received byte stream into frames. Packet tests mostly
 * build a packet, pass it through received() and read it back in the same order. Resolver tests
 * feed chunks to on_receive and compare what a Collector gathered, along with the bytes and
 * storage still held.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "RawSocket.h"
#include "transport/CMessageResolver.h"
#include "transport/CPacket.h"

namespace {
// A record whose "deflated" form is its one byte repeated; anything else fails.
struct Probe {
  std::uint8_t value = 0;
  // Holds the number of bytes the codec was given; 0 marks a default record that was never
  // decoded.
  int decoded_from = 0;
};
}  // namespace

// The specialisation has to come before the first push_object or pop_object of a Probe. A first
// byte of 0xFF gives the tests a way to make decoding fail.
template <> struct Kestrel::ObjectCodec<Probe> {
  static bool decode(std::span<const std::uint8_t> bytes, Probe& out) {
    if (bytes.empty() || bytes[0] == 0xFF) return false;
    out.value = bytes[0];
    out.decoded_from = static_cast<int>(bytes.size());
    return true;
  }
  static std::vector<std::uint8_t> encode(const Probe& p) { return std::vector<std::uint8_t>(3, p.value); }
};

namespace {

using Kestrel::CMessageResolver;
using Kestrel::CPacket;
using Kestrel::PacketError;
using transport_test::Bytes;
using transport_test::concat;
using transport_test::frame;

// Turns a built packet into one as it would arrive: the length is recorded, then only the bytes up
// to position are copied into a new packet, whose reading starts after the header.
CPacket received(CPacket built) {
  built.record_size();
  return CPacket(Bytes(built.buffer().begin(), built.buffer().begin() + built.position), nullptr);
}

TEST(CPacket, BuildsTheDocumentedFrame) {
  CPacket p = CPacket::create(1);
  p.push(std::string("ab"));
  p.record_size();
  EXPECT_EQ(Bytes(p.buffer().begin(), p.buffer().begin() + p.position),
            (Bytes{0x0A, 0, 0, 0, 0x01, 0, 0x02, 0, 0x61, 0x62}));
  // Reserving the full 61440 bytes for each small packet would be wasteful, so the storage has to
  // stay near what was written.
  EXPECT_LT(p.buffer().capacity(), 1024u) << "a built packet does not reserve its whole capacity";
}

TEST(CPacket, PrimitivesRoundTripInOrder) {
  CPacket p = CPacket::create(-7);
  p.push_int16(-2);
  p.push(static_cast<std::int16_t>(32767));
  p.push(-123456789);
  p.push("");
  p.push("\xC3\xA9t\xC3\xA9");  // "été"
  p.push_byte(250);
  p.push_float(-1.5f);
  CPacket r = received(std::move(p));
  EXPECT_EQ(r.protocol_id, -7);
  EXPECT_EQ(r.position, 6);
  // Adds up to 28: the 6-byte header, two int16, an int32, the empty string's count, a count plus
  // five bytes of text, a byte and a float.
  EXPECT_EQ(r.size, 6 + 2 + 2 + 4 + 2 + 7 + 1 + 4);
  EXPECT_EQ(r.pop_int16(), -2);
  EXPECT_EQ(r.pop_int16(), 32767);
  EXPECT_EQ(r.pop_int32(), -123456789);
  EXPECT_EQ(r.pop_string(), "");
  EXPECT_EQ(r.pop_string(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(r.pop_byte(), 250);
  EXPECT_EQ(r.pop_float(), -1.5f);
  EXPECT_THROW(r.pop_byte(), PacketError);
}

TEST(CPacket, StringCountsUtf8Bytes) {
  CPacket p = CPacket::create(2);
  p.push("\xC3\xA9");  // é: two bytes
  // The string count sits at offsets 6 and 7, after the 4-byte length and the 2-byte id.
  EXPECT_EQ(p.buffer()[6], 2);
  EXPECT_EQ(p.buffer()[7], 0);
  // The empty string is 00 00.
  CPacket e = CPacket::create(2);
  e.push("");
  EXPECT_EQ(e.position, 8);
  EXPECT_EQ(e.buffer()[6], 0);
  EXPECT_EQ(e.buffer()[7], 0);
}

TEST(CPacket, InvalidUtf8ReadsAsReplacement) {
  // The count of 3 covers the bad byte, which becomes the three bytes of U+FFFD, so the text read
  // is five bytes long.
  CPacket r(frame(3, {3, 0, 'a', 0xFF, 'b'}), nullptr);
  EXPECT_EQ(r.pop_string(), "a\xEF\xBF\xBD" "b");
}

// A failed read must not consume anything, not even a count it could read: in "string past end"
// the count 5 is there but only two bytes follow, and position still stays at 6.
TEST(CPacket, BadReadsRaiseAndLeavePositionAlone) {
  struct Case {
    const char* name;
    Bytes payload;
    std::function<void(CPacket&)> read;
  };
  const std::vector<Case> cases = {
      {"int32 past end", {1, 2, 3}, [](CPacket& p) { p.pop_int32(); }},
      {"int16 past end", {1}, [](CPacket& p) { p.pop_int16(); }},
      {"float past end", {}, [](CPacket& p) { p.pop_float(); }},
      {"negative string count", {0xFF, 0xFF, 'a'}, [](CPacket& p) { p.pop_string(); }},
      {"string past end", {5, 0, 'a', 'b'}, [](CPacket& p) { p.pop_string(); }},
      {"negative object count", {0xFF, 0xFF, 0xFF, 0xFF, 1}, [](CPacket& p) { p.pop_object<Probe>(); }},
      {"object past end", {9, 0, 0, 0, 1, 1}, [](CPacket& p) { p.pop_object<Probe>(); }},
  };
  for (const auto& c : cases) {
    CPacket p(frame(9, c.payload), nullptr);
    EXPECT_THROW(c.read(p), PacketError) << c.name;
    EXPECT_EQ(p.position, 6) << c.name;
  }
  EXPECT_THROW(CPacket(Bytes{6, 0, 0, 0, 1}, nullptr), PacketError) << "frame without a whole id";
}

TEST(CPacket, WritesPastCapacityRaiseAndChangeNothing) {
  CPacket p = CPacket::create(1);
  const std::string big(30000, 'x');
  p.push(big);
  p.push(big);
  // That is 6 for the header plus twice 30002, a count and its text. The next string needs 1502
  // bytes and would end at 61512, past the limit of 61440.
  const auto before = p.position;  // 60010
  EXPECT_THROW(p.push(std::string(1500, 'y')), PacketError);
  EXPECT_EQ(p.position, before);
  while (p.position + 4 <= Kestrel::PACKET_BUFFER_SIZE) p.push(1);
  EXPECT_THROW(p.push(1), PacketError);
  // The loop fits 357 more int32 values and stops at 61438, which leaves room for exactly this
  // int16.
  p.push_int16(1);  // exactly 61440 bytes now
  EXPECT_EQ(p.position, Kestrel::PACKET_BUFFER_SIZE);
  EXPECT_THROW(p.push_byte(1), PacketError);
  EXPECT_THROW(p.push_object(Probe{1}), PacketError);

  CPacket s = CPacket::create(1);
  // The count is a signed 16-bit number, so 32767 bytes is the longest string it can describe.
  EXPECT_THROW(s.push(std::string(32768, 'z')), PacketError) << "its count would read back negative";
  EXPECT_EQ(s.position, 6);
}

TEST(CPacket, ObjectsDecodeOrFallBackToDefault) {
  CPacket p = CPacket::create(5);
  // Written as an int32 count of 3 followed by 07 07 07, which is why decoded_from is 3 below.
  p.push_object(Probe{7});
  p.push(static_cast<std::int32_t>(2));
  p.push_byte(0xFF);  // count 2, bytes FF 2A: the codec refuses them
  p.push_byte(0x2A);
  p.push(99);
  CPacket r = received(std::move(p));
  const Probe good = r.pop_object<Probe>();
  EXPECT_EQ(good.value, 7);
  EXPECT_EQ(good.decoded_from, 3);
  // A refused object gives a default value instead of throwing, and unlike a read past the end it
  // moves the position past the count.
  const Probe bad = r.pop_object<Probe>();
  EXPECT_EQ(bad.value, 0);
  EXPECT_EQ(bad.decoded_from, 0);
  // The next read starts right after the count: at the refused bytes.
  EXPECT_EQ(r.pop_byte(), 0xFF);
  EXPECT_EQ(r.pop_byte(), 0x2A);
  EXPECT_EQ(r.pop_int32(), 99);
}

TEST(CPacket, CopiesAreIndependentAndToStringHidesBytes) {
  CPacket a = CPacket::create(4);
  a.push("secret");
  CPacket b = a;
  b.push(1);
  EXPECT_EQ(a.position + 4, b.position);
  a.record_size();
  // The length field is filled only by record_size, so it is still 0 in the copy. Shared storage
  // would show 14 here.
  EXPECT_EQ(b.buffer()[0], 0) << "record_size on a copy left the other alone";
  const std::string text = a.ToString();
  EXPECT_EQ(text, "owner : none\nbuffer : byte[14]\nposition : 14\nsize : 0\nprotocol_id : 4");
}

// ---- resolver -----------------------------------------------------------

struct Collector {
  // Frames are copied because a view may point into a buffer that is reused after the callback.
  // The callback keeps a pointer to the collector, which must outlive it.
  std::vector<Bytes> frames;
  Kestrel::CompletedMessageCallback callback() {
    return [this](Kestrel::FrameView f) { frames.emplace_back(f.begin(), f.end()); };
  }
};

TEST(CMessageResolver, CutsWholeFramesAndKeepsTheRest) {
  CMessageResolver r;
  Collector c;
  const Bytes a = frame(10, {1, 2, 3});
  const Bytes b = frame(11);
  const Bytes third = frame(12, {9, 9, 9, 9});
  // The chunk holds 9 bytes of the first frame, 6 of the second and the first 3 of the third, too
  // few even for its length field.
  Bytes chunk = concat({a, b, Bytes(third.begin(), third.begin() + 3)});
  EXPECT_TRUE(r.on_receive(chunk.data(), 0, chunk.size(), c.callback()));
  ASSERT_EQ(c.frames.size(), 2u);
  EXPECT_EQ(c.frames[0], a);
  EXPECT_EQ(c.frames[1], b) << "a 6-byte frame is a frame";
  EXPECT_EQ(r.held_bytes(), 3);
  EXPECT_TRUE(r.on_receive(third.data(), 3, third.size() - 3, c.callback()));
  ASSERT_EQ(c.frames.size(), 3u);
  EXPECT_EQ(c.frames[2], third);
  EXPECT_EQ(r.held_bytes(), 0);
  EXPECT_EQ(CPacket(c.frames[1], nullptr).position, 6);
}

TEST(CMessageResolver, ByteByByteDeliversOnTheLastByte) {
  CMessageResolver r;
  Collector c;
  const Bytes f = frame(20, {5, 6, 7, 8, 9});
  for (std::size_t i = 0; i < f.size(); ++i) {
    // The second argument is the offset into the data and the third the byte count, so each call
    // passes only byte i.
    EXPECT_TRUE(r.on_receive(f.data(), i, 1, c.callback()));
    EXPECT_EQ(c.frames.size(), i + 1 == f.size() ? 1u : 0u) << "after byte " << i;
  }
  EXPECT_EQ(c.frames[0], f);
}

TEST(CMessageResolver, BadLengthsStopTheStream) {
  // The accepted range is 6 to 61440. The list takes values on both sides of it, including 4 and
  // 5, which cover the length field but not the whole id.
  for (const std::int32_t bad : {-1, 0, 3, 4, 5, Kestrel::PACKET_BUFFER_SIZE + 1, 0x7FFFFFFF}) {
    CMessageResolver r;
    Collector c;
    Bytes chunk = frame(1);
    Bytes head(4);
    std::memcpy(head.data(), &bad, 4);
    chunk = concat({chunk, head, frame(2)});
    EXPECT_FALSE(r.on_receive(chunk.data(), 0, chunk.size(), c.callback())) << bad;
    EXPECT_EQ(c.frames.size(), 1u) << "the frame before the bad header is delivered";
    const Bytes more = frame(3);
    // The bad header is never skipped, so even a good frame sent later is refused.
    EXPECT_FALSE(r.on_receive(more.data(), 0, more.size(), c.callback())) << "it stays at the front";
    EXPECT_EQ(c.frames.size(), 1u);
  }
}

TEST(CMessageResolver, RefusesAChunkThatWouldFillTheWindow) {
  CMessageResolver r;
  Collector c;
  // The header announces 61000 bytes but only 60000 are fed, which leaves 1440 free. The 8192-byte
  // chunk is refused whole, with nothing taken from it, and the missing 1000 bytes still fit.
  Bytes start = frame(1, Bytes(61000 - 6, 0xAB));
  start.resize(60000);
  EXPECT_TRUE(r.on_receive(start.data(), 0, start.size(), c.callback()));
  EXPECT_EQ(r.free_space(), 61440u - 60000u);
  const Bytes chunk(8192, 0xAB);
  EXPECT_FALSE(r.on_receive(chunk.data(), 0, chunk.size(), c.callback()));
  EXPECT_EQ(r.held_bytes(), 60000);
  // What the window takes completes the frame.
  EXPECT_TRUE(r.on_receive(chunk.data(), 0, 1000, c.callback()));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0].size(), 61000u);
}

TEST(CMessageResolver, ClearBufferStartsAgainAtOffsetZero) {
  CMessageResolver r;
  Collector c;
  const Bytes f = frame(7, {1, 2});
  // Five bytes stay behind as an unfinished frame. If clear_buffer left them, the next data would
  // be cut in the wrong place.
  EXPECT_TRUE(r.on_receive(f.data(), 0, 5, c.callback()));
  r.clear_buffer();
  EXPECT_EQ(r.held_bytes(), 0);
  EXPECT_TRUE(r.on_receive(f.data(), 0, f.size(), c.callback()));
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0], f);
}

TEST(CMessageResolver, ACallbackThatThrowsLosesOnlyItsFrame) {
  CMessageResolver r;
  const Bytes chunk = concat({frame(1), frame(2), frame(3, {1})});
  int calls = 0;
  // The throw comes while the first 6-byte frame is handed over. That frame counts as consumed,
  // and the other 13 bytes of the 19 are kept.
  EXPECT_THROW(r.on_receive(chunk.data(), 0, chunk.size(), [&](Kestrel::FrameView) { if (++calls == 1) throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(r.held_bytes(), static_cast<std::int32_t>(chunk.size() - 6));
  Collector c;
  // A call with no new bytes is enough to deliver the frames left over from the throw.
  EXPECT_TRUE(r.on_receive(chunk.data(), 0, 0, c.callback()));
  ASSERT_EQ(c.frames.size(), 2u);
  EXPECT_EQ(c.frames[0], frame(2));
}

}  // namespace

namespace {

// The largest frame a packet can be, then a small one, fed in chunks of
// every size through one reused receive buffer that is scribbled over after
// each call: frames must be whole and intact, and the storage for a partial
// frame must grow to the frame and go back once it is out.
TEST(CMessageResolver, LargestFrameThroughAReusedBufferThenStorageGoesBack) {
  Bytes payload(static_cast<std::size_t>(Kestrel::PACKET_BUFFER_SIZE) - 6);
  // The pattern would repeat every 256 bytes with i * 7 alone; the second term breaks that, so
  // misplaced blocks show up in the comparison.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  const Bytes big = frame(30, payload);
  ASSERT_EQ(big.size(), 61440u);
  const Bytes small = frame(31, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  const Bytes stream = concat({small, big, small, small});

  // Even the 61440-byte chunk splits the large frame, because the small frame ahead of it takes
  // the first 16 bytes.
  for (const std::size_t chunk : {std::size_t{61440}, std::size_t{8192}, std::size_t{4096}, std::size_t{1000},
                                  std::size_t{7}}) {
    CMessageResolver r;
    Collector c;
    Bytes scratch(chunk);
    std::size_t most_held = 0;
    // Like the session, never more than the window takes.
    for (std::size_t at = 0, n = 0; at < stream.size(); at += n) {
      n = std::min({chunk, stream.size() - at, r.free_space()});
      std::memcpy(scratch.data(), stream.data() + at, n);
      ASSERT_TRUE(r.on_receive(scratch.data(), 0, n, c.callback())) << chunk << " at " << at;
      // Anything the resolver still read from this buffer instead of its own storage would now
      // turn up as 0xEE in a later frame.
      std::fill(scratch.begin(), scratch.end(), 0xEE);
      most_held = std::max(most_held, r.held_capacity());
      // Large storage is allowed only while a large frame is being gathered. The announced size
      // can be asked for only once the four length bytes are held, so shorter tails skip that
      // test.
      if (r.held_bytes() <= static_cast<std::int32_t>(CMessageResolver::KEEP_CAPACITY) &&
          (r.held_bytes() < 4 || r.get_total_message_size() <= static_cast<std::int32_t>(CMessageResolver::KEEP_CAPACITY))) {
        EXPECT_LE(r.held_capacity(), CMessageResolver::KEEP_CAPACITY) << "no large storage for a small tail";
      }
    }
    ASSERT_EQ(c.frames.size(), 4u) << chunk;
    EXPECT_EQ(c.frames[0], small);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both large frames.
    EXPECT_TRUE(c.frames[1] == big) << "the largest frame arrives intact in chunks of " << chunk;
    EXPECT_EQ(c.frames[2], small);
    EXPECT_EQ(c.frames[3], small);
    EXPECT_EQ(r.held_bytes(), 0);
    EXPECT_EQ(r.held_capacity(), 0u) << "idle: nothing kept";
    if (chunk < big.size()) {
      EXPECT_GE(most_held, big.size()) << "a split frame is held whole";
    }
  }
}

TEST(CMessageResolver, WholeFramesInAChunkAreViewsIntoIt) {
  CMessageResolver r;
  const Bytes chunk = concat({frame(1, {9}), frame(2), frame(3, {1, 2})});
  std::vector<const std::uint8_t*> starts;
  EXPECT_TRUE(r.on_receive(chunk.data(), 0, chunk.size(), [&](Kestrel::FrameView f) { starts.push_back(f.data()); }));
  // The frames are 7, 6 and 8 bytes long, so they start at 0, 7 and 13. Pointers into the chunk
  // itself show that whole frames are passed on without a copy.
  EXPECT_EQ(starts, (std::vector<const std::uint8_t*>{chunk.data(), chunk.data() + 7, chunk.data() + 13}));
  EXPECT_EQ(r.held_capacity(), 0u);
}

}  // namespace
