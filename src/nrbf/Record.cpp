/*
 * Lookup and typed access over a decoded stream. Objects name each other by id: Add notes each
 * object's position in index_, and Find turns an id back into a pointer, which Resolve uses for
 * reference values. The Value accessors give a result only when the stored primitive type matches
 * exactly, with no conversion between types.
 */
#include "nrbf/Record.h"

#include <bit>

namespace Nrbf {

const char* PrimitiveTypeName(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Boolean:
      return "Boolean";
    case PrimitiveType::Byte:
      return "Byte";
    case PrimitiveType::Char:
      return "Char";
    case PrimitiveType::Decimal:
      return "Decimal";
    case PrimitiveType::Double:
      return "Double";
    case PrimitiveType::Int16:
      return "Int16";
    case PrimitiveType::Int32:
      return "Int32";
    case PrimitiveType::Int64:
      return "Int64";
    case PrimitiveType::SByte:
      return "SByte";
    case PrimitiveType::Single:
      return "Single";
    case PrimitiveType::TimeSpan:
      return "TimeSpan";
    case PrimitiveType::DateTime:
      return "DateTime";
    case PrimitiveType::UInt16:
      return "UInt16";
    case PrimitiveType::UInt32:
      return "UInt32";
    case PrimitiveType::UInt64:
      return "UInt64";
  }
  // Reached when a byte outside the enum was cast to PrimitiveType, for instance 4, which has no
  // enumerator.
  return "?";
}

std::optional<std::int32_t> Value::AsInt32() const {
  if (kind != Kind::Primitive || primitive != PrimitiveType::Int32) return std::nullopt;
  // Dropping the upper half undoes the sign extension: -1 is held as 64 one bits, and its low 32
  // bits are again -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

std::optional<float> Value::AsSingle() const {
  if (kind != Kind::Primitive || primitive != PrimitiveType::Single) return std::nullopt;
  return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}

std::optional<bool> Value::AsBoolean() const {
  if (kind != Kind::Primitive || primitive != PrimitiveType::Boolean) return std::nullopt;
  return bits != 0;
}

const Object* Document::Find(std::int32_t id) const {
  const auto it = index_.find(id);
  // The pointer leads into the objects vector, so a later Add that makes the vector grow
  // invalidates it.
  return it == index_.end() ? nullptr : &objects[it->second];
}

const Object* Document::Resolve(const Value& value) const {
  return value.kind == Value::Kind::Object ? Find(value.id) : nullptr;
}

const Value* Document::Member(const Object& object, std::string_view name) const {
  if (object.kind != Object::Kind::Class) return nullptr;
  const ClassInfo& info = ClassOf(object);
  // Names and values are matched by position; the second bound covers an object holding fewer
  // values than its class has names.
  for (std::size_t i = 0; i < info.memberNames.size() && i < object.values.size(); ++i)
    if (info.memberNames[i] == name) return &object.values[i];
  return nullptr;
}

void Document::Add(Object object) {
  // Runs before the push, while size() is still the new object's position and the id has not been
  // moved from. A repeated id makes Find return the newer object.
  index_[object.id] = objects.size();
  objects.push_back(std::move(object));
}

}  // namespace Nrbf
