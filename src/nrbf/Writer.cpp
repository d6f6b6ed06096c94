/*
 * Appends binary records to one growing buffer. The record methods put out a type byte and then
 * their fields through Byte, Int32 and String, so field order in the code is the order in the
 * stream. Ids and record order are not checked here: the caller has to write the header first,
 * each class's member values right after its record, and the end record last.
 */
#include "nrbf/Writer.h"

#include <bit>
#include <limits>
#include <stdexcept>

namespace Nrbf {

void Writer::UInt32(std::uint32_t v) {
  // Lowest byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Writer::Int32(std::int32_t v) {
  UInt32(static_cast<std::uint32_t>(v));
}

void Writer::Single(float v) {
  UInt32(std::bit_cast<std::uint32_t>(v));
}

void Writer::String(std::string_view s) {
  // Tested before the cast below, which would silently cut a larger size down to 32 bits.
  if (s.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("string too long for a record");
  auto n = static_cast<std::uint32_t>(s.size());
  // The length goes out seven bits at a time, low bits first, with the top bit set while more
  // follow: 300 becomes AC 02. Testing at the end of the loop gives an empty string its single
  // zero byte.
  do {
    std::uint8_t b = n & 0x7f;
    n >>= 7;
    if (n) b |= 0x80;
    out_.push_back(b);
  } while (n);
  out_.insert(out_.end(), s.begin(), s.end());
}

void Writer::Header(std::int32_t rootId, std::int32_t headerId) {
  Byte(static_cast<std::uint8_t>(RecordType::SerializedStreamHeader));
  Int32(rootId);
  Int32(headerId);
  Int32(1);  // major version
  Int32(0);  // minor version
}

void Writer::Library(std::int32_t id, std::string_view name) {
  Byte(static_cast<std::uint8_t>(RecordType::BinaryLibrary));
  Int32(id);
  String(name);
}

void Writer::ClassBody(std::int32_t id, std::string_view name, std::span<const Member> members) {
  Int32(id);
  String(name);
  Int32(static_cast<std::int32_t>(members.size()));
  // The format wants all names, then all type bytes, then all extra type information, so these
  // three loops cannot be merged.
  for (const Member& m : members) String(m.name);
  for (const Member& m : members) Byte(static_cast<std::uint8_t>(m.type));
  for (const Member& m : members) {
    switch (m.type) {
      case BinaryType::Primitive:
      case BinaryType::PrimitiveArray:
        Byte(static_cast<std::uint8_t>(m.primitive));
        break;
      case BinaryType::SystemClass:
        String(m.className);
        break;
      case BinaryType::Class:
        String(m.className);
        Int32(m.libraryId);
        break;
      // String, Object, ObjectArray and StringArray are fully described by their type byte and add
      // nothing here.
      default:
        break;
    }
  }
}

void Writer::ClassWithMembersAndTypes(std::int32_t id, std::string_view name,
                                      std::span<const Member> members, std::int32_t libraryId) {
  Byte(static_cast<std::uint8_t>(RecordType::ClassWithMembersAndTypes));
  ClassBody(id, name, members);
  Int32(libraryId);
}

void Writer::SystemClassWithMembersAndTypes(std::int32_t id, std::string_view name,
                                            std::span<const Member> members) {
  Byte(static_cast<std::uint8_t>(RecordType::SystemClassWithMembersAndTypes));
  ClassBody(id, name, members);
}

void Writer::ClassWithId(std::int32_t id, std::int32_t metadataId) {
  Byte(static_cast<std::uint8_t>(RecordType::ClassWithId));
  Int32(id);
  // Points to an earlier object whose class record already gave the names and types, which is why
  // none are repeated.
  Int32(metadataId);
}

void Writer::MemberReference(std::int32_t id) {
  Byte(static_cast<std::uint8_t>(RecordType::MemberReference));
  Int32(id);
}

void Writer::BinaryArraySingle(std::int32_t id, std::int32_t length, BinaryType elementType,
                               std::string_view elementClass, std::int32_t libraryId) {
  // Primitive elements would need their type byte here; nothing we send has them.
  if (elementType == BinaryType::Primitive || elementType == BinaryType::PrimitiveArray)
    throw std::invalid_argument("primitive arrays are not written by this builder");
  // Nothing is written until the element type has been accepted, so the throw above leaves the
  // buffer unchanged.
  Byte(static_cast<std::uint8_t>(RecordType::BinaryArray));
  Int32(id);
  Byte(static_cast<std::uint8_t>(BinaryArrayType::Single));
  Int32(1);  // rank
  // Rank 1 means exactly one length, and the Single kind, unlike the offset kinds, has no lower
  // bounds after it.
  Int32(length);
  Byte(static_cast<std::uint8_t>(elementType));
  if (elementType == BinaryType::SystemClass || elementType == BinaryType::Class)
    String(elementClass);
  if (elementType == BinaryType::Class) Int32(libraryId);
}

}  // namespace Nrbf
