#include "server/match/WorldFromData.h"

#include <algorithm>

namespace RedzoneMatch {

WorldPtr WorldFromData(const Data::DataGame& data) {
  auto world = std::make_shared<MatchWorld>();
  for (const auto& [id, row] : data.weaponData) world->weapons[id] = row;
  for (const auto& [id, row] : data.armorData) world->armors[id] = row;
  for (const auto& [id, row] : data.bulletData) world->bullets[id] = row;
  for (const auto& [id, row] : data.vestData) world->vests[id] = row;
  for (const auto& [id, row] : data.vehicleData) world->vehicles[id] = row;
  world->consumables = data.consumData;
  world->classes = data.classData;
  for (const auto& [id, row] : data.npcData)
    (row.SpawnGroupId == "TUTORIAL" ? world->tutorialNpcs : world->npcs)[id] = row;
  for (const auto& [group, zones] : data.zoneData) {
    std::vector<GameStruct::Zone> list;
    for (const auto& [id, zone] : zones) list.push_back(zone);
    // Table order does not matter to the grid, but a fixed order keeps slots,
    // and so seeded matches, the same on every run.
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.ID < b.ID; });
    world->AddGroup(group, list);
  }
  return world;
}

}  // namespace RedzoneMatch
