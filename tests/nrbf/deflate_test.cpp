/*
 * Checks Nrbf::Compress and Nrbf::Decompress against stored fixtures, against streams made
 * directly with zlib, and against broken or oversized input. ZlibRaw produces the block kinds that
 * Compress at its own settings may not choose. A successful call must give the exact record, while
 * a failed one must return false, clear the output and set a reason if asked for one.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "TestBytes.h"
#include "nrbf/Deflate.h"

namespace {

using NrbfTest::Bytes;
using NrbfTest::Fixture;

// zlib with explicit settings, to produce the block kinds another writer may use.
Bytes ZlibRaw(const Bytes& raw, int level, int strategy) {
  z_stream zs{};
  // Negative window bits make zlib write a raw DEFLATE stream without its header and checksum, the
  // form that Decompress expects.
  EXPECT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // The room has to cover the whole stream, since deflate is called just once with Z_FINISH and
  // must reach Z_STREAM_END in that call.
  Bytes out(deflateBound(&zs, raw.size()) + 64);
  zs.next_in = const_cast<Bytef*>(raw.data());
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  // avail_out is now the unused tail, so the difference is the length written.
  out.resize(out.size() - zs.avail_out);
  deflateEnd(&zs);
  return out;
}

TEST(Deflate, FixturesInflateToTheirRecordsAndRecompressIdentically) {
  for (const char* name : {"item_weapon", "nearzone_3", "nearzone_empty"}) {
    SCOPED_TRACE(name);
    const Bytes deflated = Fixture(std::string(name) + ".deflate");
    const Bytes record = Fixture(std::string(name) + ".nrbf");
    Bytes out;
    std::string error;
    ASSERT_TRUE(Nrbf::Decompress(deflated, out, &error)) << error;
    // Comparing compressed bytes ties Compress to zlib's exact settings: another level or strategy
    // would still inflate correctly but fail here.
    EXPECT_EQ(out, record);
    // The runtime's DeflateStream is zlib at its defaults, so ours matches it.
    EXPECT_EQ(Nrbf::Compress(record), deflated);
  }
}

TEST(Deflate, EveryBlockKindInflates) {
  const Bytes record = Fixture("nearzone_3.nrbf");
  struct Case {
    const char* name;
    Bytes deflated;
  } cases[] = {
      {"stored", ZlibRaw(record, 0, Z_DEFAULT_STRATEGY)},
      {"fixed", ZlibRaw(record, 6, Z_FIXED)},
      {"dynamic", ZlibRaw(record, 9, Z_DEFAULT_STRATEGY)},
      {"huffman only", ZlibRaw(record, 6, Z_HUFFMAN_ONLY)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    ASSERT_TRUE(Nrbf::Decompress(c.deflated, out));
    EXPECT_EQ(out, record);
  }
  // Several blocks: a non-final stored block, then a final fixed block.
  const Bytes multi = {0x00, 0x02, 0x00, 0xfd, 0xff, 'h', 'i', 0x03, 0x00};
  Bytes out;
  ASSERT_TRUE(Nrbf::Decompress(multi, out));
  EXPECT_EQ(out, (Bytes{'h', 'i'}));
}

TEST(Deflate, BadStreamsFail) {
  const Bytes good = Fixture("item_weapon.deflate");
  struct Case {
    const char* name;
    Bytes data;
  } cases[] = {
      {"empty", {}},
      {"reserved block type", {0x07, 0x00}},
      {"stored length mismatch", {0x01, 0x02, 0x00, 0x00, 0x00, 'h', 'i'}},
      {"zlib wrapper", {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
      {"half a stream",
       Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))},
      {"no final block", {0x00, 0x02, 0x00, 0xfd, 0xff, 'h', 'i'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts non-empty so that a failure which forgets to clear the output is noticed.
    Bytes out{1, 2, 3};
    std::string error;
    EXPECT_FALSE(Nrbf::Decompress(c.data, out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(out.empty());
  }
  // Each proper prefix, the empty one included, must be refused, because a stream counts as
  // complete only when its final block has ended.
  for (std::size_t n = 0; n < good.size(); ++n) {
    Bytes out;
    EXPECT_FALSE(Nrbf::Decompress(std::span(good).first(n), out)) << "prefix of " << n;
  }
}

TEST(Deflate, TrailingBytesAfterTheFinalBlockAreIgnored) {
  Bytes data = Fixture("item_weapon.deflate");
  data.insert(data.end(), {0xde, 0xad});
  Bytes out;
  ASSERT_TRUE(Nrbf::Decompress(data, out));
  EXPECT_EQ(out, Fixture("item_weapon.nrbf"));
}

TEST(Deflate, OutputIsCappedAtTheLimit) {
  // A few kilobytes that inflate to four megabytes.
  const Bytes zeros(4 << 20, 0);
  // Four megabytes is 4194304 bytes, yet the input stays below 8192, so the size of the input
  // can't serve as the guard.
  const Bytes bomb = Nrbf::Compress(zeros);
  ASSERT_LT(bomb.size(), 8192u);
  Bytes out;
  std::string error;
  EXPECT_FALSE(Nrbf::Decompress(bomb, out, &error));
  EXPECT_NE(error.find("limit"), std::string::npos);
  // The buffer itself may not grow past the limit either, which rules out inflating everything
  // first and checking the size afterwards.
  EXPECT_LE(out.capacity(), Nrbf::kMaxInflatedSize + 1);

  const Bytes exact(1000, 'x');
  // The last argument replaces the default limit and is inclusive: 1000 bytes pass at 1000 and
  // fail at 999.
  EXPECT_TRUE(Nrbf::Decompress(Nrbf::Compress(exact), out, nullptr, 1000));
  EXPECT_EQ(out, exact);
  EXPECT_FALSE(Nrbf::Decompress(Nrbf::Compress(exact), out, nullptr, 999));
}

}  // namespace
