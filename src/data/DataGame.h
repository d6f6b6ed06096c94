#pragma once

// The static game data: item tables, zones and city grids, classes, creatures,
// the chat filter and the experience levels, read once from the XML tables of
// the data directory and read-only afterwards. The server links this too, so it
// depends on nothing but the model, pugixml and the standard library.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/TableMap.h"
#include "model/Enums.h"
#include "model/Point.h"
#include "model/Records.h"
#include "model/Zone.h"

namespace Data {

// A table that cannot be read or breaks its schema; the message names the
// resource, the file, the row and the field.
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data directory, the first of these that holds the tables:
//   1. setting: an explicit directory (a setting or the command line); when it
//      is given it must hold the tables, there is no falling back;
//   2. <exeDir>/../share/redzone/Data (an installed binary);
//   3. <exeDir>/assets/Data (a binary unpacked next to its data);
//   4. the source tree's assets/Data (development builds only, REDZONE_DEV_PATHS).
// Throws DataError naming every place it looked.
std::filesystem::path FindDataDir(const std::optional<std::filesystem::path>& setting,
                                  const std::filesystem::path& exeDir);

// The directory of the running executable (from /proc/self/exe); empty when it
// cannot be told.
std::filesystem::path ExecutableDir();

class DataGame {
 public:
  // The client's data and protocol version, compared with the server's at login.
  static constexpr const char* VERSION = REDZONE_VERSION;

  // Map groups read at start-up, in this order.
  static constexpr int32_t kGroups[] = {0, 1000, 2000, 3000};

  using ZoneMap = std::unordered_map<int32_t, GameStruct::Zone>;
  using GridMap = std::unordered_map<GameStruct::Point, int32_t>;

  // Reads every table from dataDir ("Data/x" is dataDir/x.xml); throws DataError
  // on the first broken table. isTestMode selects the test server endpoint and
  // test advertising; it comes from the settings.
  explicit DataGame(std::filesystem::path dataDir, bool isTestMode = false);
  DataGame(const DataGame&) = delete;
  DataGame& operator=(const DataGame&) = delete;

  const bool IsTestMode;

  // Lookups by id. A missing id is the caller's error: Get* throws
  // std::out_of_range naming the table and id; Find* returns nullptr, for
  // callers (the server) that check ids coming from outside.
  GameStruct::Armor GetArmor(int32_t id) const;
  GameStruct::Bullet GetBullet(int32_t id) const;
  GameStruct::Vest GetVest(int32_t id) const;
  GameStruct::Vehicle GetVehicle(int32_t id) const;
  GameStruct::Weapon GetWeapon(int32_t id) const;
  GameStruct::Consumable GetConsumable(GameStruct::ConsumableType type) const;
  GameStruct::PlayerClass GetClass(GameStruct::PlayerClassType type) const;
  GameStruct::NPC GetNPC(int32_t id) const;
  // Shares the stored record; callers only read it.
  const GameStruct::NPCDesc& GetNPCDesc(const std::string& id) const;
  GameStruct::Zone GetZone(int32_t groupId, int32_t zoneId) const;
  // The grid of a group: cell -> zone id.
  const GridMap& GetMap(int32_t groupId) const;

  const GameStruct::Armor* FindArmor(int32_t id) const { return armorData.Find(id); }
  const GameStruct::Bullet* FindBullet(int32_t id) const { return bulletData.Find(id); }
  const GameStruct::Vest* FindVest(int32_t id) const { return vestData.Find(id); }
  const GameStruct::Vehicle* FindVehicle(int32_t id) const { return vehicleData.Find(id); }
  const GameStruct::Weapon* FindWeapon(int32_t id) const { return weaponData.Find(id); }
  const GameStruct::NPC* FindNPC(int32_t id) const { return npcData.Find(id); }
  const GameStruct::Zone* FindZone(int32_t groupId, int32_t zoneId) const;
  // The text key of an item's name; null when its kind or id is not in the tables.
  const std::string* FindNameAlias(const GameStruct::Item& item) const;

  // Every weapon that fires bulletId, in table order.
  std::vector<GameStruct::Weapon> GetWeaponBullet(int32_t bulletId) const;

  // One key of the description group alias, each equally likely, drawn afresh
  // on every call. Uses the holder's generator, so it is not for concurrent use.
  std::string GetDescGroup(const std::string& alias);
  // Restarts the generator of GetDescGroup from a fixed seed.
  void SeedRandom(uint64_t seed) { random_.seed(seed); }

  // Level arithmetic over the level table.
  int32_t GetLevel(int32_t exp) const;
  int32_t GetExp(int32_t level) const;
  int32_t GetNextExp(int32_t level) const;
  // Progress within the current level, 0 at its threshold, kept within 0..1; at
  // the highest level (no next threshold) the bar is full: 1.
  float GetExpProgress(int32_t exp) const;

  // The chat filter: every listed word of text replaced by replace.
  std::string ReplaceInsult(std::string text, std::string_view replace) const;
  bool ContainInsult(std::string_view text) const;

  // Loads the zone and map tables of one group (replacing what it had).
  void ReadZone(int32_t group);

  // The tables, in table order where it matters; never changed after loading.
  TableMap<int32_t, GameStruct::Armor> armorData;
  TableMap<int32_t, GameStruct::Bullet> bulletData;
  TableMap<int32_t, GameStruct::Vest> vestData;
  TableMap<int32_t, GameStruct::Vehicle> vehicleData;
  TableMap<int32_t, GameStruct::Weapon> weaponData;
  std::unordered_map<std::string, std::vector<std::string>> descData;
  std::map<GameStruct::ConsumableType, GameStruct::Consumable> consumData;
  std::map<int32_t, ZoneMap> zoneData;
  std::map<int32_t, GridMap> mapData;
  std::map<GameStruct::PlayerClassType, GameStruct::PlayerClass> classData;
  TableMap<int32_t, GameStruct::NPC> npcData;
  std::unordered_map<std::string, GameStruct::NPCDesc> npcDescData;
  std::vector<std::string> insultData;
  TableMap<int32_t, int32_t> levelData;

  const std::filesystem::path& DataDir() const { return dataDir_; }

 private:
  void ReadItems();
  void ReadDescGroups();
  void ReadConsumables();
  void ReadClasses();
  void ReadNPCs();
  void ReadNPCDescs();
  void ReadInsults();
  void ReadLevels();

  std::filesystem::path dataDir_;
  std::mt19937_64 random_;
};

}  // namespace Data
