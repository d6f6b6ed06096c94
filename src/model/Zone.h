#pragma once

// Zones of a map, their neighbours and what the player sees in the current one.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Enums.h"
#include "model/Item.h"
#include "model/Player.h"
#include "model/Point.h"

namespace GameStruct {

struct Zone {
  int32_t Group = 0;  // map group: 0, 1000, 2000 or 3000
  int32_t ID = 0;     // id within the group
  Point Coordinate;
  std::string NameAlias;
  std::string DescAlias;
  bool Hide = false;  // the zone offers a hiding place
  std::string Background;
  bool Active = false;
};

// The neighbours that exist; a missing direction has no neighbour.
struct NearZone {
  std::map<Direction, int32_t> Near;
};

// What the player currently sees in its zone; shared by std::shared_ptr.
class ZoneData {
 public:
  bool Active = false;  // kept for the server's definition; the client does not use it
  bool Aerial = false;  // likewise
  bool RedZone = false;
  // Both lists start present and empty; Dispose drops them.
  std::optional<std::vector<std::shared_ptr<Item>>> ItemList{std::in_place};
  std::optional<std::vector<std::shared_ptr<Player>>> NPCList{std::in_place};

  // Clears and drops ItemList, disposes every creature of NPCList, then
  // clears and drops it. A second call finds nothing to do.
  void Dispose();
};

}  // namespace GameStruct
