#include "model/Item.h"

#include <utility>

namespace GameStruct {

void Item::CopyData(const Item& other) {
  Index = other.Index;
  Type = other.Type;
  ConsumType = other.ConsumType;
  BulletID = other.BulletID;
  ID = other.ID;
  Count = other.Count;
  Durability = other.Durability;
  Weight = other.Weight;
  IsSupply = other.IsSupply;
}

Item::Item(const Item& other) { CopyData(other); }

// A moved-from std::function is left in an unspecified state, so the source's
// callback is cleared explicitly.
Item::Item(Item&& other) noexcept : Deconstructor(std::exchange(other.Deconstructor, nullptr)) {
  CopyData(other);
}

Item& Item::operator=(const Item& other) {
  if (this != &other) CopyData(other);
  return *this;
}

Item& Item::operator=(Item&& other) noexcept {
  if (this != &other) {
    CopyData(other);
    Deconstructor = std::exchange(other.Deconstructor, nullptr);
  }
  return *this;
}

Item::~Item() {
  if (!Deconstructor) return;
  // Take the callback out first so it cannot run again, even if it destroys
  // something that leads back here.
  auto callback = std::exchange(Deconstructor, nullptr);
  try {
    callback(*this);
  } catch (...) {
    // A failing callback must not stop the item's own teardown.
  }
}

}  // namespace GameStruct
