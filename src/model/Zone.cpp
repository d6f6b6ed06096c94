/*
 * Releases what a zone holds, disposing its creatures first because other owners may keep them
 * alive.
 */
#include "model/Zone.h"

namespace GameStruct {

void ZoneData::Dispose() {
  if (ItemList) {
    ItemList->clear();
    ItemList.reset();
  }
  if (NPCList) {
    for (const auto& npc : *NPCList)
      if (npc) npc->Dispose();
    NPCList->clear();
    NPCList.reset();
  }
}

}  // namespace GameStruct
