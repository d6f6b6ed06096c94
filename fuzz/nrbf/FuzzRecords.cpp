// Outside bytes of an object<T>: the first byte picks what they are taken
// for (deflated Item, deflated NearZone, or an inflated record), the rest is
// the data. Decoding must fail cleanly or succeed; a success must re-encode
// to a stream that decodes to the same record.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "nrbf/Deflate.h"
#include "nrbf/Dump.h"
#include "nrbf/GameRecords.h"
#include "nrbf/Reader.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Item(std::span<const std::uint8_t> record) {
  GameStruct::Item item;
  if (!Nrbf::DecodeItem(record, item)) return;
  GameStruct::Item back;
  Check(Nrbf::DecodeItem(Nrbf::EncodeItem(item), back));
  Check(back.Index == item.Index && back.Type == item.Type && back.Count == item.Count);
}

void Zone(std::span<const std::uint8_t> record) {
  GameStruct::NearZone zone;
  if (!Nrbf::DecodeNearZone(record, zone)) return;
  GameStruct::NearZone back;
  Check(Nrbf::DecodeNearZone(Nrbf::EncodeNearZone(zone), back));
  Check(back.Near == zone.Near);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> body(data + 1, size - 1);
  std::vector<std::uint8_t> record;
  switch (data[0] % 3) {
    case 0:
      if (Nrbf::Decompress(body, record)) Item(record);
      break;
    case 1:
      if (Nrbf::Decompress(body, record)) Zone(record);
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
