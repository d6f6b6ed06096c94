#include "model/Player.h"

#include <cmath>
#include <limits>
#include <utility>

namespace GameStruct {

namespace {

// Float to int32 truncating toward zero, saturating instead of the undefined
// conversion when the value does not fit (NaN gives 0).
int32_t Truncate(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t Saturate(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace

Player::Player(std::string name, int32_t id)
    : ID(id),
      Name(std::move(name)),
      Health(100.0f),
      MaxHealth(100.0f),
      Inventory(std::make_shared<GameStruct::Inventory>()),
      ActiveItem(NewActiveItem()) {}

std::map<ConsumableType, int32_t> Player::NewActiveItem() {
  std::map<ConsumableType, int32_t> active;
  for (ConsumableType type : EnumValues<ConsumableType>()) active.emplace(type, 0);
  return active;
}

bool Player::Damage(int32_t damage, bool direct, int32_t vehicleArmor) {
  if (!Inventory) return false;
  bool wrecked = false;

  // Armour takes the hit first; only half of what breaks through goes on.
  // An armour slot that names no item is treated as empty.
  if (Inventory->ArmorIdx > 0 && !direct) {
    if (const auto armor = Inventory->GetItem(Inventory->ArmorIdx)) {
      armor->Durability -= static_cast<float>(damage);
      if (armor->Durability > 0.0f) {
        damage = 0;
      } else {
        Inventory->RemoveItem(Inventory->ArmorIdx);
        damage = Truncate(-0.5f * armor->Durability);
      }
    }
  }

  // The vehicle then takes the rest, less the vehicleArmor percentage. The
  // product runs left to right in float, so 20 % of 10 is 1.9999999 -> 1.
  if (Inventory->VehicleIdx > 0 && damage >= 1 && !direct) {
    const auto vehicle = Inventory->GetItem(Inventory->VehicleIdx);
    if (vehicle && vehicle->Durability > 0.0f) {
      const int32_t reduction =
          Truncate(static_cast<float>(vehicleArmor) * 0.01f * static_cast<float>(damage));
      const int32_t taken = Saturate(static_cast<int64_t>(damage) - reduction);
      vehicle->Durability -= static_cast<float>(taken);
      if (vehicle->Durability > 0.0f) return false;
      // Wrecked: it stays in the inventory until the server removes it.
      const float overflow = vehicle->Durability;
      vehicle->Durability = 0.0f;
      wrecked = true;
      damage = Truncate(-0.5f * overflow);
    }
  }

  if (damage >= 1) Health -= static_cast<float>(damage);
  return wrecked;
}

float Player::GetTotalHealth() const {
  float total = 0.0f;
  if (Inventory) {
    if (Inventory->VehicleIdx > 0)
      if (const auto vehicle = Inventory->GetItem(Inventory->VehicleIdx))
        total += vehicle->Durability;
    if (Inventory->ArmorIdx > 0)
      if (const auto armor = Inventory->GetItem(Inventory->ArmorIdx)) total += armor->Durability;
  }
  return total + Health;
}

void Player::Dispose() {
  ActiveItem.reset();
  if (Inventory) {
    Inventory->Dispose();
    Inventory.reset();
  }
}

void Player::DisposeInit() {
  Dispose();
  ActiveItem = NewActiveItem();
  Inventory = std::make_shared<GameStruct::Inventory>();
}

std::string Player::ToString() const {
  return Name + "(" + std::to_string(ID) + ")[" + std::to_string(ZoneID) + "]";
}

std::ostream& operator<<(std::ostream& out, const Player& player) {
  return out << player.ToString();
}

}  // namespace GameStruct
