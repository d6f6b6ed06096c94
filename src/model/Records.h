#pragma once

// Value records filled by the data tables and carried by messages. Plain
// structs copied by value; members in the shared declaration order. A member
// that shares its type's name (Nation) is declared with the qualified type.

#include <array>
#include <cstdint>
#include <string>

#include "model/Enums.h"

namespace GameStruct {

struct Armor {
  int32_t ID = 0;
  std::string NameAlias;
  float Durability = 0.0f;
  float Weight = 0.0f;
  float RankPoint = 0.0f;
};

struct Weapon {
  int32_t ID = 0;  // 0 is the bare-handed weapon
  std::string Icon;
  std::string NameAlias;
  float RankPoint = 0.0f;
  std::string NormalAlias;
  std::string CriticalAlias;
  std::string MissAlias;
  std::string SmashMissAlias;
  std::string SmashAlias;
  std::string AttackAlias;
  int32_t MinDamage = 0;
  int32_t MaxDamage = 0;
  float Speed = 0.0f;
  float Accuracy = 0.0f;
  float Critical = 0.0f;
  int32_t NonMinDamage = 0;
  int32_t NonMaxDamage = 0;
  float NonSpeed = 0.0f;
  float NonAccuracy = 0.0f;
  float NonCritical = 0.0f;
  float Weight = 0.0f;
  int32_t BulletID = 0;  // 0: fires no ammunition
  int32_t Scope = 0;     // > 0: a sniper weapon
  GameStruct::Nation Nation = GameStruct::Nation::ALL;

  // Damage rate with ammunition, in 32-bit float (a Speed of 0 gives inf/NaN,
  // as the float division does).
  float DPS() const;
  // The same rate from the Non* figures, for use without ammunition.
  float NoneDPS() const;
};

struct Bullet {
  int32_t ID = 0;
  std::string NameAlias;
  float Weight = 0.0f;  // per bullet
  std::string Icon;
  GameStruct::Nation Nation = GameStruct::Nation::ALL;
};

struct Vest {
  int32_t ID = 0;
  std::string NameAlias;
  float Value = 0.0f;  // protection in percent
  float Weight = 0.0f;
  GameStruct::Nation Nation = GameStruct::Nation::ALL;
};

struct Vehicle {
  int32_t ID = 0;
  std::string NameAlias;
  float Capacity = 0.0f;
  float Mobility = 0.0f;
  float Dodge = 0.0f;
  int32_t Durability = 0;
  bool Engine = false;
  std::string Icon;
  GameStruct::Nation Nation = GameStruct::Nation::ALL;
  float RankPoint = 0.0f;
};

struct Consumable {
  ConsumableType Type = ConsumableType::NONE;
  std::string NameAlias;
  PlayerState State = PlayerState::INTRO;  // ALL: usable in any state
  float Value1 = 0.0f;
  float Value2 = 0.0f;
  float Value3 = 0.0f;
  float Weight = 0.0f;
  std::string Icon;
  GameStruct::Nation Nation = GameStruct::Nation::ALL;
};

struct PlayerClass {
  PlayerClassType Type = PlayerClassType::SPECIAL_FORCES;
  std::string NameAlias;
  std::string DescAlias;
  std::string SkillAlias;
  std::string Icon;
  PlayerState State = PlayerState::INTRO;  // ALL: usable in any state
  bool Active = false;
  float CoolTime = 0.0f;
  float Value1 = 0.0f;
  float Value2 = 0.0f;
  float Value3 = 0.0f;  // MECHANIC: the vehicle armour percentage
  float Value4 = 0.0f;
};

struct NPC {
  int32_t ID = 0;
  std::string NameAlias;
  int32_t WeaponID = 0;
  int32_t VehicleID = 0;
  int32_t ArmorID = 0;
  int32_t EquipID = 0;  // vest id
  std::string DescID;
  std::string SpawnGroupId;
  int32_t BulletID = 0;
  int32_t BulletCount = 0;
};

struct NPCDesc {
  std::string ID;
  std::string Desc;
  std::array<std::string, 8> Parameter;  // fills the placeholders 0 to 7 of Desc
};

struct SniperTarget {
  int32_t ID = 0;  // 0 for a creature
  int32_t SubID = 0;
  std::string Name;
  int32_t Zone = 0;
};

struct GameRanking {
  std::string Name;
  int32_t WinCount = 0;
  int32_t KillCount = 0;
};

struct TotalRanking {
  std::string Name;
  int32_t Level = 0;
};

}  // namespace GameStruct
