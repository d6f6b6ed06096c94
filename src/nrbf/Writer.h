#pragma once

// Byte-level builder for binary record streams. It writes what it is told,
// in order; the record encoders decide the layout.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "nrbf/Record.h"

namespace Nrbf {

class Writer {
 public:
  void Header(std::int32_t rootId, std::int32_t headerId);
  void Library(std::int32_t id, std::string_view name);
  void MessageEnd() { Byte(static_cast<std::uint8_t>(RecordType::MessageEnd)); }

  // Class records with member types: the record type byte, the object id,
  // the class name and member names, then the member types and their extra
  // type information, then (for a user class) the library id.
  struct Member {
    std::string_view name;
    BinaryType type;
    PrimitiveType primitive = PrimitiveType::Int32;  // Primitive
    std::string_view className = {};                 // SystemClass, Class
    std::int32_t libraryId = 0;                      // Class
  };
  void ClassWithMembersAndTypes(std::int32_t id, std::string_view name,
                                std::span<const Member> members, std::int32_t libraryId);
  void SystemClassWithMembersAndTypes(std::int32_t id, std::string_view name,
                                      std::span<const Member> members);
  void ClassWithId(std::int32_t id, std::int32_t metadataId);
  void MemberReference(std::int32_t id);
  void ObjectNull() { Byte(static_cast<std::uint8_t>(RecordType::ObjectNull)); }
  // A single-dimension BinaryArray (not the short ArraySingle* forms).
  void BinaryArraySingle(std::int32_t id, std::int32_t length, BinaryType elementType,
                         std::string_view elementClass = {}, std::int32_t libraryId = 0);

  void Byte(std::uint8_t b) { out_.push_back(b); }
  void Int32(std::int32_t v);
  void Single(float v);
  void Boolean(bool v) { Byte(v ? 1 : 0); }
  void String(std::string_view s);  // length-prefixed

  const std::vector<std::uint8_t>& Bytes() const { return out_; }
  std::vector<std::uint8_t> Take() { return std::move(out_); }
  // Starts over, keeping the buffer for the next record.
  void Clear() { out_.clear(); }

 private:
  void ClassBody(std::int32_t id, std::string_view name, std::span<const Member> members);
  void UInt32(std::uint32_t v);

  std::vector<std::uint8_t> out_;
};

}  // namespace Nrbf
