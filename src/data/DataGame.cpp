/*
 * Loads the game's XML tables into memory and answers lookups on them. The constructor runs the
 * readers one after another; each opens a TableDoc, turns its `item` elements into Row objects and
 * fills one or more containers through Row's checked conversions. Bad input throws DataError
 * naming the file, row and field, so an object whose tables loaded in part never reaches a caller.
 * After loading, the lookups shown here leave the tables as they are; only the random pick from a
 * description group changes state.
 */
#include "data/DataGame.h"

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <utility>

namespace Data {

namespace fs = std::filesystem;
using namespace GameStruct;

namespace {

constexpr std::string_view kSpace = " \t\r\n";

// Text of nothing but white space gives an empty view, which ParseNumber then refuses.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// A decimal number: optional sign, digits with an optional "." part and
// exponent, surrounded by optional white space. No hex, inf or nan.
std::optional<double> ParseNumber(std::string_view text) {
  // The sign is taken off by hand because from_chars does not accept a leading "+". The check
  // after it wants a digit or "." next, which keeps out "inf", "nan" and a second sign as in
  // "+-5".
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !((s.front() >= '0' && s.front() <= '9') || s.front() == '.')) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // Stopping short of the end means trailing text: "12abc" is no number, not 12. A value beyond
  // the range of double, such as "1e400", sets `ec` and is refused as well.
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return negative ? -value : value;
}

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

// One table document. Rows are its root's `item` children in document order.
class TableDoc {
 public:
  // `resource` starts with "Data/", and substr(5) cuts that off: "Data/Zone/1/map" is read from
  // Zone/1/map.xml under dataDir. `file_` is built from `resource_`, so `resource_` must stay
  // declared before it.
  TableDoc(const fs::path& dataDir, std::string resource)
      : resource_(std::move(resource)), file_(dataDir / (resource_.substr(5) + ".xml")) {
    const pugi::xml_parse_result result = doc_.load_file(file_.c_str());
    if (!result) {
      // An unreadable file and malformed XML get separate messages, since the parser's byte offset
      // helps only with the second.
      if (result.status == pugi::status_file_not_found || result.status == pugi::status_io_error)
        throw DataError(Where() + ": cannot read the file");
      throw DataError(Where() + ": not well-formed XML at byte " + std::to_string(result.offset) + ": " +
                      result.description());
    }
    root_ = doc_.child("root");
    if (!root_) throw DataError(Where() + ": the document has no root element `root`");
  }

  std::string Where() const { return resource_ + " (" + file_.string() + ")"; }
  const std::string& Resource() const { return resource_; }

  template <class F>
  void ForEachRow(F&& f) const;

 private:
  std::string resource_;
  fs::path file_;
  pugi::xml_document doc_;
  pugi::xml_node root_;
};

// One `item` of a table, with the conversions of the table conventions.
class Row {
 public:
  // Holds a reference to its document, so a Row and the views taken from it must not outlive the
  // TableDoc. The readers below use a temporary TableDoc that lives until its ForEachRow statement
  // ends; what they keep is copied out before that.
  Row(const TableDoc& doc, pugi::xml_node node, std::size_t index) : doc_(doc), node_(node), index_(index) {}

  // Counted from 0, while Fail prints it plus one, so the first row is "row 1" in messages.
  std::size_t Index() const { return index_; }
  pugi::xml_node Node() const { return node_; }

  [[noreturn]] void Fail(std::string_view field, const std::string& what) const {
    throw DataError(doc_.Where() + ", row " + std::to_string(index_ + 1) + ", field `" + std::string(field) +
                    "`: " + what);
  }

  // Text of the first child of that name; a missing element breaks the row.
  std::string_view Text(const char* field) const {
    // A present but empty element passes and gives "". It is up to the conversion to accept that:
    // String does, Number and Int fail the row.
    const pugi::xml_node child = node_.child(field);
    if (!child) Fail(field, "missing");
    return child.text().get();
  }

  std::string String(const char* field) const { return std::string(Text(field)); }

  // Exactly "0" is false. Other text is true, including an empty element, "false" and "0.0".
  bool Flag(const char* field) const { return Text(field) != "0"; }

  float Number(const char* field) const { return NumberOf(field, Text(field)); }

  int32_t Int(const char* field) const {
    return IntOf([field] { return std::string(field); }, Text(field));
  }

  float NumberOf(std::string_view field, std::string_view text) const {
    const auto value = ParseNumber(text);
    if (!value) Fail(field, Quote(text) + " is not a number");
    // "1e39" fits a double but becomes infinite as a float, so finiteness is checked after the
    // narrowing.
    const auto f = static_cast<float>(*value);
    if (!std::isfinite(f)) Fail(field, Quote(text) + " is out of range");
    return f;
  }

  // Integers are the number truncated toward zero: "7.9" is 7, "-2.5" is -2.
  // fieldName builds the field's name only when the text breaks the row.
  template <class FieldName>
  int32_t IntOf(const FieldName& fieldName, std::string_view text) const {
    const auto value = ParseNumber(text);
    if (!value) Fail(fieldName(), Quote(text) + " is not a number");
    const double whole = std::trunc(*value);
    // The range test applies to the truncated value and comes before the cast, because casting an
    // out-of-range double to an integer is undefined. "2147483647.9" passes as 2147483647;
    // "2147483648" fails.
    if (!(whole >= std::numeric_limits<int32_t>::min() && whole <= std::numeric_limits<int32_t>::max()))
      Fail(fieldName(), Quote(text) + " is out of range");
    return static_cast<int32_t>(whole);
  }

  // A member name (exact) or the decimal value of a member.
  template <NamedEnum E>
  E Enum(const char* field) const {
    // The name is tried first, then the number. Unlike Int, a fraction is refused here, not cut
    // off: "2.0" can stand for member 2, "2.5" fails the row.
    const std::string_view text = Text(field);
    if (const auto byName = EnumFromName<E>(text)) return *byName;
    const auto value = ParseNumber(text);
    if (value && std::trunc(*value) == *value && *value >= std::numeric_limits<int32_t>::min() &&
        *value <= std::numeric_limits<int32_t>::max()) {
      const auto raw = static_cast<int32_t>(*value);
      if (IsEnumValue<E>(raw)) return static_cast<E>(raw);
    }
    Fail(field, Quote(text) + " names no member");
  }

 private:
  const TableDoc& doc_;
  pugi::xml_node node_;
  std::size_t index_;
};

// Defined after Row because it constructs one, and Row is still incomplete inside TableDoc. The
// index counts `item` elements alone; siblings of other names are skipped without leaving a gap.
template <class F>
void TableDoc::ForEachRow(F&& f) const {
  std::size_t index = 0;
  for (pugi::xml_node item = root_.child("item"); item; item = item.next_sibling("item")) f(Row(*this, item, index++));
}

// Formats the key by its kind: an enum as its name and number, a string in quotes, anything else
// through to_string. The throw is out_of_range, which tells a failed lookup from the DataError of
// a failed load.
template <class T>
[[noreturn]] void Missing(const char* table, const T& key) {
  if constexpr (std::is_enum_v<T>)
    throw std::out_of_range(std::string(table) + " has no row " + std::string(EnumName(key)) + " (" +
                            std::to_string(static_cast<int32_t>(key)) + ")");
  else if constexpr (std::is_convertible_v<T, std::string>)
    throw std::out_of_range(std::string(table) + " has no row " + Quote(key));
  else
    throw std::out_of_range(std::string(table) + " has no row " + std::to_string(key));
}

// `auto` makes this return a copy, so the result does not depend on the table afterwards. Missing
// does not return, so the path without a match needs no value.
template <class Table, class Key>
auto Lookup(const Table& table, const char* name, const Key& key) {
  if (const auto* v = table.Find(key)) return *v;
  Missing(name, key);
}

}  // namespace

// An empty path stands for failure; FindDataDir then leaves out the candidates next to the
// executable.
fs::path ExecutableDir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path{} : exe.parent_path();
}

// A directory counts as found when it holds weapon.xml; the other tables are not looked for until
// they are read.
fs::path FindDataDir(const std::optional<fs::path>& setting, const fs::path& exeDir) {
  const auto holdsTables = [](const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "weapon.xml", ec);
  };
  // An explicit setting is final. If it holds no tables this throws instead of trying the other
  // places, so a mistyped path does not quietly load different data.
  if (setting) {
    if (holdsTables(*setting)) return *setting;
    throw DataError("the data directory " + setting->string() + " holds no tables (weapon.xml)");
  }
  std::vector<fs::path> candidates;
  if (!exeDir.empty()) {
    candidates.push_back(exeDir / ".." / "share" / "redzone" / "Data");
    candidates.push_back(exeDir / "assets" / "Data");
  }
#ifdef REDZONE_DEV_DATA_DIR
  candidates.push_back(fs::path(REDZONE_DEV_DATA_DIR));
#endif
  std::string looked;
  for (const fs::path& dir : candidates) {
    // Normalizing removes the ".." step by text alone: /opt/bin/../share/redzone/Data becomes
    // /opt/share/redzone/Data.
    if (holdsTables(dir)) return dir.lexically_normal();
    looked += (looked.empty() ? "" : ", ") + dir.string();
  }
  throw DataError("no data directory found; looked in " + looked);
}

// An exception from any reader leaves the constructor, so there is no object with missing tables.
// The random generator is seeded here for GetDescGroup.
DataGame::DataGame(fs::path dataDir, bool isTestMode)
    : IsTestMode(isTestMode), dataDir_(std::move(dataDir)), random_(std::random_device{}()) {
  ReadItems();
  ReadDescGroups();
  ReadConsumables();
  for (const int32_t group : kGroups) ReadZone(group);
  ReadClasses();
  ReadNPCs();
  ReadNPCDescs();
  ReadInsults();
  ReadLevels();
}

// Clears all five item tables before reading any file, then fills them from one document each.
// Each row is built completely before Put stores it, so a row that fails adds nothing.
void DataGame::ReadItems() {
  armorData.clear();
  bulletData.clear();
  vestData.clear();
  vehicleData.clear();
  weaponData.clear();

  TableDoc(dataDir_, "Data/armor").ForEachRow([&](const Row& r) {
    Armor a;
    a.ID = r.Int("id");
    a.NameAlias = r.String("name_alias");
    a.Durability = r.Number("durability");
    a.Weight = r.Number("weight");
    a.RankPoint = r.Number("rp");
    armorData.Put(a.ID, std::move(a));
  });

  TableDoc(dataDir_, "Data/bullet").ForEachRow([&](const Row& r) {
    Bullet b;
    b.ID = r.Int("id");
    b.NameAlias = r.String("name_alias");
    b.Weight = r.Number("weight");
    b.Icon = r.String("icon");
    bulletData.Put(b.ID, std::move(b));
  });

  // Vests come from the table named "parts"; GetVest uses the same name in its error.
  TableDoc(dataDir_, "Data/parts").ForEachRow([&](const Row& r) {
    Vest v;
    v.ID = r.Int("id");
    v.NameAlias = r.String("name_alias");
    v.Value = r.Number("value");
    v.Weight = r.Number("weight");
    vestData.Put(v.ID, std::move(v));
  });

  TableDoc(dataDir_, "Data/vehicle").ForEachRow([&](const Row& r) {
    Vehicle v;
    v.ID = r.Int("id");
    v.NameAlias = r.String("name_alias");
    v.Capacity = r.Number("capacity");
    v.Mobility = r.Number("mobility");
    v.Dodge = r.Number("dodge");
    v.Durability = r.Int("durability");
    v.Engine = r.Flag("engine");
    v.Icon = r.String("icon");
    v.RankPoint = r.Number("rp");
    vehicleData.Put(v.ID, std::move(v));
  });

  TableDoc(dataDir_, "Data/weapon").ForEachRow([&](const Row& r) {
    Weapon w;
    w.ID = r.Int("id");
    w.NameAlias = r.String("name_alias");
    w.NormalAlias = r.String("normal_alias");
    w.CriticalAlias = r.String("critical_alias");
    w.MissAlias = r.String("miss_alias");
    w.SmashAlias = r.String("smash_alias");
    w.SmashMissAlias = r.String("smash_miss_alias");
    // Text looks for this exact element name, so the spelling here has to agree with the table's.
    w.AttackAlias = r.String("atack_alias");
    w.MinDamage = r.Int("min_damage");
    w.MaxDamage = r.Int("max_damage");
    w.Speed = r.Number("speed");
    w.Accuracy = r.Number("accuracy");
    w.Critical = r.Number("critical");
    w.NonMinDamage = r.Int("non_bullet_min_damage");
    w.NonMaxDamage = r.Int("non_bullet_max_damage");
    w.NonSpeed = r.Number("non_bullet_speed");
    w.NonAccuracy = r.Number("non_bullet_accuracy");
    w.NonCritical = r.Number("non_bullet_critical");
    w.Weight = r.Number("weight");
    w.BulletID = r.Int("bullet");
    w.Scope = r.Int("scope");
    w.Icon = r.String("icon");
    w.RankPoint = r.Number("rp");
    weaponData.Put(w.ID, std::move(w));
  });
}

// Groups are written as runs of rows: a filled group_id starts a group and an empty one continues
// it. Rows (A, k1), (empty, k2), (B, k3) give A = {k1, k2} and B = {k3}.
void DataGame::ReadDescGroups() {
  descData.clear();
  std::string current;
  TableDoc(dataDir_, "Data/desc_group").ForEachRow([&](const Row& r) {
    std::string group = r.String("group_id");
    std::string key = r.String("data_id");
    if (!group.empty()) {
      current = std::move(group);
      // A group id that turns up again starts over and drops the keys collected under it before.
      descData[current].clear();
    } else if (current.empty()) {
      r.Fail("group_id", "empty, and no group was started above");
    }
    descData[current].push_back(std::move(key));
  });
}

void DataGame::ReadConsumables() {
  consumData.clear();
  TableDoc(dataDir_, "Data/consumable").ForEachRow([&](const Row& r) {
    Consumable c;
    c.Type = r.Enum<ConsumableType>("type");
    c.NameAlias = r.String("name_alias");
    c.State = r.Enum<PlayerState>("state");
    c.Value1 = r.Number("value1");
    c.Value2 = r.Number("value2");
    c.Value3 = r.Number("value3");
    c.Weight = r.Number("weight");
    c.Icon = r.String("icon");
    // A later row of the same type replaces the earlier one.
    consumData[c.Type] = std::move(c);
  });
}

// Reads the group's zone list first and its map second, because each filled map cell must name a
// zone already in `zones` and writes its position back into it.
void DataGame::ReadZone(int32_t group) {
  const std::string base = "Data/Zone/" + std::to_string(group) + "/";
  ZoneMap& zones = zoneData[group];
  zones.clear();
  TableDoc(dataDir_, base + "zone").ForEachRow([&](const Row& r) {
    Zone z;
    z.Group = group;
    z.ID = r.Int("data_id");
    z.Hide = r.Flag("hide");
    z.NameAlias = r.String("name_alias");
    z.DescAlias = r.String("desc_alias");
    z.Background = r.String("background_image");
    z.Active = r.Flag("usable");
    zones[z.ID] = std::move(z);
  });

  mapData.erase(group);
  GridMap* grid = nullptr;
  TableDoc(dataDir_, base + "map").ForEachRow([&](const Row& r) {
    // The row number in the file is the y coordinate, and header rows count too: the first row is
    // both a header and y = 0.
    const auto y = static_cast<int32_t>(r.Index());
    if (!r.Text("row").empty()) {
      // The two values are parsed just for the check and then dropped; text that is no number
      // breaks the load.
      r.Number("col");
      r.Number("row");
      // A header puts an empty grid in place, so a second header discards the cells read so far
      // while y keeps counting.
      grid = &(mapData[group] = GridMap{});
    } else if (!grid) {
      r.Fail("row", "empty, but the first row of a map must be a header");
    }
    int32_t x = 0;
    // x advances in the loop header, so empty cells that are skipped still take up a column. If
    // the third row's cells are empty and "12", zone 12 lands at Point(1, 2).
    for (pugi::xml_node cell = r.Node().child("id"); cell; cell = cell.next_sibling("id"), ++x) {
      const std::string_view text = cell.text().get();
      if (text.empty()) continue;
      // Builds the cell's name, such as "id[4]", only when an error needs it, not for each cell.
      const auto field = [x] { return "id[" + std::to_string(x) + "]"; };
      const int32_t id = r.IntOf(field, text);
      const auto zone = zones.find(id);
      if (zone == zones.end()) r.Fail(field(), "zone " + std::to_string(id) + " is not in " + base + "zone");
      (*grid)[Point(x, y)] = id;
      // A zone that fills several cells keeps the position of the last one read.
      zone->second.Coordinate = Point(x, y);
    }
  });
}

void DataGame::ReadClasses() {
  classData.clear();
  TableDoc(dataDir_, "Data/class").ForEachRow([&](const Row& r) {
    PlayerClass c;
    c.Type = r.Enum<PlayerClassType>("type");
    c.NameAlias = r.String("name_alias");
    c.DescAlias = r.String("desc_alias");
    c.SkillAlias = r.String("skill_alias");
    c.Icon = r.String("icon");
    c.State = r.Enum<PlayerState>("state");
    c.Active = r.Flag("active");
    c.CoolTime = r.Number("cooltime");
    c.Value1 = r.Number("value1");
    c.Value2 = r.Number("value2");
    c.Value3 = r.Number("value3");
    c.Value4 = r.Number("value4");
    classData[c.Type] = std::move(c);
  });
}

// Weapon, vehicle, armor and the other references are stored as plain ids and are not checked
// against their tables here.
void DataGame::ReadNPCs() {
  npcData.clear();
  TableDoc(dataDir_, "Data/npc").ForEachRow([&](const Row& r) {
    NPC n;
    n.ID = r.Int("id");
    n.NameAlias = r.String("name_alias");
    n.WeaponID = r.Int("weapon_id");
    n.VehicleID = r.Int("vehicle_id");
    n.ArmorID = r.Int("armor_id");
    n.EquipID = r.Int("parts_id");
    n.DescID = r.String("npc_desc_id");
    n.SpawnGroupId = r.String("spawn_group_id");
    n.BulletID = r.Int("bullet_id");
    n.BulletCount = r.Int("bullet_count");
    npcData.Put(n.ID, std::move(n));
  });
}

void DataGame::ReadNPCDescs() {
  npcDescData.clear();
  static constexpr const char* kParams[] = {"data0", "data1", "data2", "data3",
                                            "data4", "data5", "data6", "data7"};
  TableDoc(dataDir_, "Data/npc_desc").ForEachRow([&](const Row& r) {
    NPCDesc d;
    d.ID = r.String("id");
    d.Desc = r.String("desc");
    // The bound comes from Parameter, so kParams needs at least as many names as Parameter has
    // places.
    for (std::size_t i = 0; i < d.Parameter.size(); ++i) d.Parameter[i] = r.String(kParams[i]);
    // operator[] has its key in place before the assignment moves `d`, so emptying d.ID in the
    // same statement does not harm the key.
    npcDescData[d.ID] = std::move(d);
  });
}

// Merges the words of four language columns into one list, so the checks below do not depend on
// the player's language.
void DataGame::ReadInsults() {
  insultData.clear();
  TableDoc(dataDir_, "Data/insult").ForEachRow([&](const Row& r) {
    for (const char* field : {"korean", "english", "japanse", "chinese"}) {
      std::string word = r.String(field);
      // An empty word must stay out: find would match it in any text, so ContainInsult would be
      // true for everything and the loop in ReplaceInsult would not end.
      if (!word.empty()) insultData.push_back(std::move(word));
    }
  });
}

// Each level is stored with the experience at which it begins; GetLevel and the progress methods
// rely on that reading.
void DataGame::ReadLevels() {
  levelData.clear();
  TableDoc(dataDir_, "Data/level").ForEachRow([&](const Row& r) {
    const int32_t level = r.Int("level");
    levelData.Put(level, r.Int("exp"));
  });
}

// These getters return copies and throw out_of_range for an unknown id. Callers that expect gaps
// use the Find methods, which give null instead, as FindNameAlias does.
Armor DataGame::GetArmor(int32_t id) const { return Lookup(armorData, "Data/armor", id); }
Bullet DataGame::GetBullet(int32_t id) const { return Lookup(bulletData, "Data/bullet", id); }
Vest DataGame::GetVest(int32_t id) const { return Lookup(vestData, "Data/parts", id); }
Vehicle DataGame::GetVehicle(int32_t id) const { return Lookup(vehicleData, "Data/vehicle", id); }
Weapon DataGame::GetWeapon(int32_t id) const { return Lookup(weaponData, "Data/weapon", id); }
NPC DataGame::GetNPC(int32_t id) const { return Lookup(npcData, "Data/npc", id); }

Consumable DataGame::GetConsumable(ConsumableType type) const {
  const auto it = consumData.find(type);
  if (it == consumData.end()) Missing("Data/consumable", type);
  return it->second;
}

PlayerClass DataGame::GetClass(PlayerClassType type) const {
  const auto it = classData.find(type);
  if (it == classData.end()) Missing("Data/class", type);
  return it->second;
}

// Unlike the getters above, this returns a reference into the table, so it must not be kept longer
// than this object.
const NPCDesc& DataGame::GetNPCDesc(const std::string& id) const {
  const auto it = npcDescData.find(id);
  if (it == npcDescData.end()) Missing("Data/npc_desc", id);
  return it->second;
}

// Null covers both an unknown group and an unknown zone within a known group. The pointer leads
// into zoneData and is not the caller's to free.
const Zone* DataGame::FindZone(int32_t groupId, int32_t zoneId) const {
  const auto group = zoneData.find(groupId);
  if (group == zoneData.end()) return nullptr;
  const auto zone = group->second.find(zoneId);
  return zone == group->second.end() ? nullptr : &zone->second;
}

Zone DataGame::GetZone(int32_t groupId, int32_t zoneId) const {
  if (const Zone* z = FindZone(groupId, zoneId)) return *z;
  throw std::out_of_range("Data/Zone/" + std::to_string(groupId) + "/zone has no row " + std::to_string(zoneId));
}

const DataGame::GridMap& DataGame::GetMap(int32_t groupId) const {
  const auto it = mapData.find(groupId);
  if (it == mapData.end()) throw std::out_of_range("no map for group " + std::to_string(groupId));
  return it->second;
}

// Scans all weapons, since the table is keyed by weapon id and not by bullet. No match gives an
// empty list, not an exception.
std::vector<Weapon> DataGame::GetWeaponBullet(int32_t bulletId) const {
  std::vector<Weapon> result;
  for (const auto& [id, weapon] : weaponData)
    if (weapon.BulletID == bulletId) result.push_back(weapon);
  return result;
}

// Points at the alias inside the table, or is null when the id is unknown or the type has no case
// here. Consumables are found by ConsumType, the others by ID.
const std::string* DataGame::FindNameAlias(const GameStruct::Item& item) const {
  using GameStruct::ItemType;
  switch (item.Type) {
    case ItemType::WEAPON:
      if (const auto* k = FindWeapon(item.ID)) return &k->NameAlias;
      break;
    case ItemType::BULLET:
      if (const auto* k = FindBullet(item.ID)) return &k->NameAlias;
      break;
    case ItemType::ARMOR:
      if (const auto* k = FindArmor(item.ID)) return &k->NameAlias;
      break;
    case ItemType::VEST:
      if (const auto* k = FindVest(item.ID)) return &k->NameAlias;
      break;
    case ItemType::VEHICLE:
      if (const auto* k = FindVehicle(item.ID)) return &k->NameAlias;
      break;
    case ItemType::CONSUMABLE:
      if (auto it = consumData.find(item.ConsumType); it != consumData.end()) return &it->second.NameAlias;
      break;
    default:
      break;
  }
  return nullptr;
}

// Not const because the draw advances random_.
std::string DataGame::GetDescGroup(const std::string& alias) {
  const auto it = descData.find(alias);
  // An empty group is treated like a missing one. The distribution includes both ends, and for an
  // empty list size() - 1 would wrap around to a huge index.
  if (it == descData.end() || it->second.empty()) Missing("Data/desc_group", alias);
  const auto& keys = it->second;
  std::uniform_int_distribution<std::size_t> pick(0, keys.size() - 1);
  return keys[pick(random_)];
}

// Keeps the last level whose threshold is reached, which relies on the table being walked in
// rising order. With thresholds 1: 0, 2: 100 and 3: 250, an exp of 120 passes levels 1 and 2 but
// not 3, so the result is 2. Below the first threshold it is 0.
int32_t DataGame::GetLevel(int32_t exp) const {
  int32_t level = 0;
  for (const auto& [lv, threshold] : levelData)
    if (threshold <= exp) level = lv;
  return level;
}

// A level without a row counts as 0 experience and does not throw; GetExpProgress needs this for
// level 0.
int32_t DataGame::GetExp(int32_t level) const {
  const int32_t* threshold = levelData.Find(level);
  return threshold ? *threshold : 0;
}

int32_t DataGame::GetNextExp(int32_t level) const {
  // Keeps level + 1 from overflowing. Without a next level the level's own threshold is returned,
  // which GetExpProgress recognizes as "no next".
  if (level < std::numeric_limits<int32_t>::max())
    if (const int32_t* next = levelData.Find(level + 1)) return *next;
  return GetExp(level);
}

// The share of the way from the current threshold to the next. With 2: 100 and 3: 250, an exp of
// 120 gives (120 - 100) / (250 - 100), about 0.13. The 64-bit values keep the subtractions from
// overflowing.
float DataGame::GetExpProgress(int32_t exp) const {
  const int32_t level = GetLevel(exp);
  const auto a = static_cast<int64_t>(GetExp(level));
  const auto b = static_cast<int64_t>(GetNextExp(level));
  // No next threshold: full at the highest level, empty below the first one.
  if (b <= a) return levelData.Contains(level) ? 1.0f : 0.0f;
  const float progress = static_cast<float>(exp - a) / static_cast<float>(b - a);
  // An exp below the first threshold can lie under the 0 that GetExp gives for level 0; the clamp
  // turns that negative share into 0.
  return std::fmin(1.0f, std::fmax(0.0f, progress));
}

std::string DataGame::ReplaceInsult(std::string text, std::string_view replace) const {
  for (const std::string& word : insultData) {
    std::size_t pos = text.find(word);
    while (pos != std::string::npos) {
      // The search goes on behind the inserted text, so a replacement that contains the word is
      // not replaced again and the loop ends. Words are handled one after another, so a later word
      // can still match text an earlier replacement put in.
      text.replace(pos, word.size(), replace);
      pos = text.find(word, pos + replace.size());
    }
  }
  return text;
}

// A plain substring test on bytes: case matters, and a word also counts when it sits inside a
// longer one.
bool DataGame::ContainInsult(std::string_view text) const {
  for (const std::string& word : insultData)
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

}  // namespace Data
