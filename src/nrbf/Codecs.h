#pragma once

// Plugs Item and NearZone into CPacket::pop_object / push_object.
// Include this header wherever those are used with these records.

#include <cstdint>
#include <span>
#include <vector>

#include "model/Item.h"
#include "model/Zone.h"
#include "nrbf/Deflate.h"
#include "nrbf/GameRecords.h"
#include "transport/ObjectCodec.h"

namespace Nrbf {

// An object<T> body deflated beforehand, pushed as it is (a record the
// sender keeps to send again). The bytes must outlive the push.
struct Deflated {
  std::span<const std::uint8_t> bytes;
};

}  // namespace Nrbf

namespace Kestrel {

template <>
struct ObjectCodec<GameStruct::Item> {
  static bool decode(std::span<const std::uint8_t> deflated, GameStruct::Item& out) {
    return Nrbf::DecodeDeflatedItem(deflated, out);
  }
  static std::vector<std::uint8_t> encode(const GameStruct::Item& value) {
    return Nrbf::CompressItem(value);
  }
};

template <>
struct ObjectCodec<GameStruct::NearZone> {
  static bool decode(std::span<const std::uint8_t> deflated, GameStruct::NearZone& out) {
    return Nrbf::DecodeDeflatedNearZone(deflated, out);
  }
  static std::vector<std::uint8_t> encode(const GameStruct::NearZone& value) {
    return Nrbf::CompressNearZone(value);
  }
};

template <>
struct ObjectCodec<Nrbf::Deflated> {
  static std::vector<std::uint8_t> encode(const Nrbf::Deflated& value) {
    return {value.bytes.begin(), value.bytes.end()};
  }
};

}  // namespace Kestrel
