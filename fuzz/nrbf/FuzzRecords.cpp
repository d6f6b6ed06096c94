// Outside bytes of an object<T>: the first byte picks what they are taken
// for (deflated Item, deflated NearZone, or an inflated record), the rest is
// the data. Decoding must fail cleanly or succeed, and give exactly what the
// general reader gives (the direct reader of the runtime's layouts must never
// disagree with it); a success must re-encode to a stream that decodes to
// the same record.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "nrbf/Deflate.h"
#include "nrbf/Dump.h"
#include "nrbf/GameRecords.h"
#include "nrbf/KnownLayouts.h"
#include "nrbf/Reader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool SameItem(const GameStruct::Item& a, const GameStruct::Item& b) {
  return a.Index == b.Index && a.Type == b.Type && a.ConsumType == b.ConsumType &&
         a.BulletID == b.BulletID && a.ID == b.ID && a.Count == b.Count &&
         std::bit_cast<std::uint32_t>(a.Durability) == std::bit_cast<std::uint32_t>(b.Durability) &&
         std::bit_cast<std::uint32_t>(a.Weight) == std::bit_cast<std::uint32_t>(b.Weight) &&
         a.IsSupply == b.IsSupply;
}

// What a decode finds in out beforehand; a failure must leave it.
GameStruct::Item StaleItem() {
  GameStruct::Item item;
  item.Index = -77;
  item.Weight = 1.5f;
  return item;
}

GameStruct::NearZone StaleZone() {
  GameStruct::NearZone zone;
  zone.Near = {{GameStruct::Direction::UP, -5}};
  return zone;
}

bool GeneralItem(std::span<const std::uint8_t> record, GameStruct::Item& out, std::string& error) {
  Nrbf::Document doc;
  return Nrbf::TryParse(record, doc, &error) && Nrbf::ReadItem(doc, out, &error);
}

bool GeneralZone(std::span<const std::uint8_t> record, GameStruct::NearZone& out,
                 std::string& error) {
  Nrbf::Document doc;
  return Nrbf::TryParse(record, doc, &error) && Nrbf::ReadNearZone(doc, out, &error);
}

void Item(std::span<const std::uint8_t> record) {
  GameStruct::Item item = StaleItem(), general = StaleItem();
  std::string error, generalError;
  const bool ok = Nrbf::DecodeItem(record, item, &error);
  Check(ok == GeneralItem(record, general, generalError));
  Check(error == generalError && SameItem(item, general));
  if (!ok) return;
  GameStruct::Item back;
  Check(Nrbf::DecodeItem(Nrbf::EncodeItem(item), back));
  Check(SameItem(back, item));
}

void Zone(std::span<const std::uint8_t> record) {
  GameStruct::NearZone zone = StaleZone(), general = StaleZone();
  std::string error, generalError;
  const bool ok = Nrbf::DecodeNearZone(record, zone, &error);
  Check(ok == GeneralZone(record, general, generalError));
  Check(error == generalError && zone.Near == general.Near);
  if (!ok) return;
  GameStruct::NearZone back;
  const auto encoded = Nrbf::EncodeNearZone(zone);
  Check(Nrbf::MatchNearZone(encoded, back) || zone.Near.size() > 4);
  Check(Nrbf::DecodeNearZone(encoded, back));
  Check(back.Near == zone.Near);
}

// From the deflated bytes, against Decompress and the general reader.
void DeflatedItem(std::span<const std::uint8_t> deflated) {
  GameStruct::Item item = StaleItem(), general = StaleItem();
  std::string error, generalError;
  std::vector<std::uint8_t> record;
  const bool ok = Nrbf::DecodeDeflatedItem(deflated, item, &error);
  const bool inflated = Nrbf::Decompress(deflated, record, &generalError);
  Check(ok == (inflated && GeneralItem(record, general, generalError)));
  Check(error == generalError && SameItem(item, general));
  if (inflated) Item(record);
}

void DeflatedZone(std::span<const std::uint8_t> deflated) {
  GameStruct::NearZone zone = StaleZone(), general = StaleZone();
  std::string error, generalError;
  std::vector<std::uint8_t> record;
  const bool ok = Nrbf::DecodeDeflatedNearZone(deflated, zone, &error);
  const bool inflated = Nrbf::Decompress(deflated, record, &generalError);
  Check(ok == (inflated && GeneralZone(record, general, generalError)));
  Check(error == generalError && zone.Near == general.Near);
  if (inflated) Zone(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      DeflatedItem(body);
      break;
    case 1:
      DeflatedZone(body);
      break;
    default: {
      Item(body);
      Zone(body);
      std::string text, error;
      Nrbf::DumpRecord(body, text, &error);
      break;
    }
  }
  return 0;
}
