#pragma once

// Item and NearZone as binary records: read from any conforming stream
// (members found by name), written exactly as the runtime's own formatter
// lays them out, so the runtime reads our server's output back.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/Item.h"
#include "model/Zone.h"
#include "nrbf/Record.h"

namespace Nrbf {

inline constexpr std::string_view kGameStructAssembly =
    "GameStruct, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// From a parsed stream. On failure out is left as it was.
bool ReadItem(const Document& doc, GameStruct::Item& out, std::string* error = nullptr);
bool ReadNearZone(const Document& doc, GameStruct::NearZone& out, std::string* error = nullptr);

// From the inflated record bytes. Records in the runtime's own layout are
// read directly; any other layout goes through the general reader.
bool DecodeItem(std::span<const std::uint8_t> record, GameStruct::Item& out,
                std::string* error = nullptr);
bool DecodeNearZone(std::span<const std::uint8_t> record, GameStruct::NearZone& out,
                    std::string* error = nullptr);

// From the raw DEFLATE bytes of an object<T>: inflate, then decode.
bool DecodeDeflatedItem(std::span<const std::uint8_t> deflated, GameStruct::Item& out,
                        std::string* error = nullptr);
bool DecodeDeflatedNearZone(std::span<const std::uint8_t> deflated, GameStruct::NearZone& out,
                            std::string* error = nullptr);

// The record bytes (not deflated). Deconstructor is always written as null.
std::vector<std::uint8_t> EncodeItem(const GameStruct::Item& item);
std::vector<std::uint8_t> EncodeNearZone(const GameStruct::NearZone& zone);
// The dictionary's pairs in the order given: the order a dictionary filled
// by that sequence of additions would list them.
std::vector<std::uint8_t> EncodeNearZonePairs(
    std::span<const std::pair<GameStruct::Direction, std::int32_t>> pairs);

// The body of an object<T>: the record bytes, deflated.
std::vector<std::uint8_t> CompressItem(const GameStruct::Item& item);
std::vector<std::uint8_t> CompressNearZone(const GameStruct::NearZone& zone);

}  // namespace Nrbf
