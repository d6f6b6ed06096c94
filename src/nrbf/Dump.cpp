/*
 * Turns a serialized record into readable lines of path and value under a heading. The bytes are
 * first parsed into a Document; an item or neighbour record then goes through its own reader and
 * is printed field by field, while any other root is walked generically. In that walk the object
 * and value steps call each other, extending path and depth as they go, and share one set of
 * visited ids, so a walker serves a single dump.
 */
#include "nrbf/Dump.h"

#include <charconv>
#include <unordered_set>

#include "model/Enums.h"
#include "nrbf/GameRecords.h"
#include "nrbf/Reader.h"

namespace Nrbf {

namespace {

// Bounds the recursion between Object and Value, so deep nesting cannot exhaust the stack. The
// root is at depth 0; an object at depth 17 is printed as a reference only.
constexpr int kMaxDumpDepth = 16;

// Plain to_chars gives the shortest digits that read back as the same float, so 0.1f prints as
// 0.1; widening to double first would give 0.10000000149011612.
std::string FloatText(float f) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

std::string DoubleText(double d) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

// A value without a name prints as its bare number, so unknown data stays visible.
template <class E>
std::string EnumText(E value) {
  const std::string_view name = GameStruct::EnumName(value);
  const std::string number = std::to_string(static_cast<std::int32_t>(value));
  return name.empty() ? number : std::string(name) + " (" + number + ")";
}

std::string PrimitiveText(const Document& doc, const Value& v) {
  switch (v.primitive) {
    case PrimitiveType::Boolean:
      return v.bits ? "true" : "false";
    case PrimitiveType::Single:
      return FloatText(*v.AsSingle());
    case PrimitiveType::Double:
      return DoubleText(std::bit_cast<double>(v.bits));
    case PrimitiveType::Decimal:
      // For a decimal, bits is an index into the document's list, not the value.
      return doc.decimals[v.bits];
    case PrimitiveType::Byte:
    case PrimitiveType::UInt16:
    case PrimitiveType::UInt32:
    case PrimitiveType::UInt64:
    case PrimitiveType::Char:
      return std::to_string(v.bits);
    default:
      // The signed cast makes all-ones bits print as -1, not 18446744073709551615.
      return std::to_string(static_cast<std::int64_t>(v.bits));
  }
}

class GenericDump {
 public:
  GenericDump(const Document& doc, std::string& out) : doc_(doc), out_(out) {}

  void Object(const Nrbf::Object& o, const std::string& path, int depth) {
    // Marking the id before descending stops cycles: an object reached again, even through itself,
    // gets a "-> #id" line instead of its contents.
    if (!seen_.insert(o.id).second || depth > kMaxDumpDepth) {
      Line(path, "-> #" + std::to_string(o.id));
      return;
    }
    if (o.kind == Object::Kind::Class) {
      const ClassInfo& info = doc_.ClassOf(o);
      for (std::size_t i = 0; i < o.values.size(); ++i)
        Value(o.values[i], path.empty() ? info.memberNames[i] : path + "." + info.memberNames[i],
              depth);
    } else if (o.kind == Object::Kind::Array) {
      std::uint64_t index = 0;
      for (const Nrbf::Value& v : o.values) {
        const std::string at = path + "[" + std::to_string(index) + "]";
        if (v.kind == Value::Kind::NullRun) {
          Line(at, "null x" + std::to_string(v.count));
          // One run stands for several elements: a run of 3 at [2] puts the next value at [5].
          index += v.count;
        } else {
          Value(v, at, depth);
          ++index;
        }
      }
      if (o.values.empty()) Line(path, "[]");
    } else {
      Line(path, '"' + o.text + '"');
    }
  }

 private:
  void Value(const Nrbf::Value& v, const std::string& path, int depth) {
    switch (v.kind) {
      case Value::Kind::Null:
      case Value::Kind::NullRun:
        Line(path, "null");
        break;
      case Value::Kind::Primitive:
        Line(path, PrimitiveText(doc_, v) + " (" + PrimitiveTypeName(v.primitive) + ")");
        break;
      case Value::Kind::Object: {
        const Nrbf::Object& o = *doc_.Find(v.id);
        // The class name needs its own line here, since the member lines that follow show only
        // paths and values.
        if (o.kind == Object::Kind::Class) Line(path, doc_.ClassOf(o).name);
        Object(o, path, depth + 1);
        break;
      }
    }
  }

  void Line(const std::string& path, const std::string& text) {
    out_ += path + " = " + text + "\n";
  }

  const Document& doc_;
  std::string& out_;
  std::unordered_set<std::int32_t> seen_;
};

}  // namespace

bool DumpRecord(std::span<const std::uint8_t> record, std::string& out, std::string* error) {
  Document doc;
  if (!TryParse(record, doc, error)) return false;
  const Object& root = *doc.Root();
  const std::string className = root.kind == Object::Kind::Class ? doc.ClassOf(root).name : "";
  // Cleared only after a successful parse: unparsable input leaves out as it was, while a failed
  // ReadItem or ReadNearZone leaves it empty.
  out.clear();
  if (className == "GameStruct.Item") {
    GameStruct::Item item;
    if (!ReadItem(doc, item, error)) return false;
    out += "class GameStruct.Item\n";
    out += "Index = " + std::to_string(item.Index) + "\n";
    out += "Type = " + EnumText(item.Type) + "\n";
    out += "ConsumType = " + EnumText(item.ConsumType) + "\n";
    out += "BulletID = " + std::to_string(item.BulletID) + "\n";
    out += "ID = " + std::to_string(item.ID) + "\n";
    out += "Count = " + std::to_string(item.Count) + "\n";
    out += "Durability = " + FloatText(item.Durability) + "\n";
    out += "Weight = " + FloatText(item.Weight) + "\n";
    out += std::string("IsSupply = ") + (item.IsSupply ? "true" : "false") + "\n";
    return true;
  }
  if (className == "GameStruct.NearZone") {
    GameStruct::NearZone zone;
    if (!ReadNearZone(doc, zone, error)) return false;
    out += "class GameStruct.NearZone\n";
    for (const auto& [direction, id] : zone.Near)
      out += "Near[" + EnumText(direction) + "] = " + std::to_string(id) + "\n";
    if (zone.Near.empty()) out += "Near = {}\n";
    return true;
  }
  out +=
      className.empty() ? "root #" + std::to_string(root.id) + "\n" : "class " + className + "\n";
  GenericDump(doc, out).Object(root, "", 0);
  return true;
}

}  // namespace Nrbf
