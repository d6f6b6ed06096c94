/*
 * Defines the model's int32 enumerations and the constexpr lookups between members, names and raw
 * numbers. Each enumeration has an EnumTable specialisation that pairs its members with their
 * text, and the function templates at the end scan that table from the front. A new member
 * therefore needs an entry in both the enum and its table, with the table's length raised to
 * match. Nothing here is mutable, so the lookups can be called in any order, also at compile time.
 */
#pragma once

// Enumerations of the game model. Their integer values travel on the wire and
// are shared with the server, so they must never change; the data tables name
// members by their text, hence the name <-> value tables below.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace GameStruct {

// The fixed int32_t base lets a variable hold numbers that name no member, and Reader casts what
// it pops without checking it, so a switch on such a value needs a default. Writer can narrow a
// member to int16, so values must stay within that range.
enum class PlayerState : int32_t { INTRO = 0, LOBBY = 1, ZONE = 2, BATTLE = 3, ALL = 4 };

enum class GameMode : int32_t { SURVIVAL = 0, TEAM = 1, ZOMBIE = 2 };

// The NOT_ values of the three cities are the city's value plus 4, as in TOKYO 2 and NOT_TOKYO 6.
// The rule does not extend to ALL: 0 plus 4 is TUTORIAL, while NOT_ALL is 8.
enum class Nation : int32_t {
  ALL = 0,
  SEOUL = 1,
  TOKYO = 2,
  NEWYORK = 3,
  TUTORIAL = 4,
  NOT_SEOUL = 5,
  NOT_TOKYO = 6,
  NOT_NEWYORK = 7,
  NOT_ALL = 8,
};

enum class TeamType : int32_t { RED = 0, BLUE = 1 };

// Zero is a real kind here, so a value-initialised ItemType reads as NPC and not as "no item".
// Inventory::AddItem stacks only BULLET and CONSUMABLE; the other kinds are appended as separate
// entries.
enum class ItemType : int32_t {
  NPC = 0,
  WEAPON = 1,
  VEST = 2,
  VEHICLE = 3,
  ARMOR = 4,
  BULLET = 5,
  CONSUMABLE = 6,
  MOB = 7,
  SUPPLY = 8,
};

// Inventory::GetConsum matches this kind only on items whose Type is CONSUMABLE, so the value on
// other items has no effect there.
enum class ConsumableType : int32_t {
  NONE = 0,
  GRENADE = 1,
  SMOKE_BOMB = 2,
  FLASH_BOMB = 3,
  FIRE_BOMB = 4,
  ADRENALINE_SYRINGE = 5,
  ENERGY_DRINK = 6,
  PAINKILLER = 7,
  MEDICAL_KIT = 8,
  FIRST_AID = 9,
  BANDAGE = 10,
  LARGE_BOX = 11,
  WELDER = 12,
  VACCINE = 13,
};

enum class DeathType : int32_t { USER = 0, RADIAL = 1, AERIAL = 2, VIRUS = 3, OTHER = 4 };

enum class BattleResult : int32_t { WIN = 0, LOSE = 1, ESCAPE = 2, EXIT = 3, OTHER = 4 };

enum class BattleEffect : int32_t { NORMAL = 0, CRITICAL = 1, MISS = 2, SMASH = 3, SMASHMISS = 4 };

enum class PlayerClassType : int32_t { SPECIAL_FORCES = 0, CAR_RACER = 1, SNIPER = 2, MECHANIC = 3 };

enum class Direction : int32_t { LEFT = 0, RIGHT = 1, UP = 2, DOWN = 3 };

enum class Language : int32_t {
  KOREAN = 0,
  ENGLISH = 1,
  JAPANESE = 2,
  CHINESE_TRADITIONAL = 3,
  CHINESE_SIMPLIFIED = 4,
};

// EnumTable<E>::entries lists every member of E with its name, in value order.
// Specialised for each enumeration of the model (and for PROTOCOL in Protocol.h).
template <class E>
struct EnumTable;

// The primary template is only declared, so a type without a specialisation fails this test and
// the lookups reject it at the call. The specialisation must be visible before the first use with
// that type.
template <class E>
concept NamedEnum = requires { EnumTable<E>::entries; };

namespace detail {
// N must equal the number of entries. Too small does not compile, but too large does: the spare
// places become an empty name with value 0, which EnumFromName would then find for "".
template <class E, std::size_t N>
using Entries = std::array<std::pair<std::string_view, E>, N>;
}

// The text is made from the member's own spelling, so renaming a member also changes the name that
// the lookups accept and return.
#define REDZONE_ENUM_ENTRY(E, m) std::pair<std::string_view, E>{#m, E::m}

template <>
struct EnumTable<PlayerState> {
  using E = PlayerState;
  static constexpr detail::Entries<E, 5> entries{{
      REDZONE_ENUM_ENTRY(E, INTRO), REDZONE_ENUM_ENTRY(E, LOBBY), REDZONE_ENUM_ENTRY(E, ZONE),
      REDZONE_ENUM_ENTRY(E, BATTLE), REDZONE_ENUM_ENTRY(E, ALL),
  }};
};

template <>
struct EnumTable<GameMode> {
  using E = GameMode;
  static constexpr detail::Entries<E, 3> entries{{
      REDZONE_ENUM_ENTRY(E, SURVIVAL), REDZONE_ENUM_ENTRY(E, TEAM), REDZONE_ENUM_ENTRY(E, ZOMBIE),
  }};
};

// ALL is also a member of PlayerState, with 4 instead of 0, so a name has a meaning only together
// with its enumeration.
template <>
struct EnumTable<Nation> {
  using E = Nation;
  static constexpr detail::Entries<E, 9> entries{{
      REDZONE_ENUM_ENTRY(E, ALL), REDZONE_ENUM_ENTRY(E, SEOUL), REDZONE_ENUM_ENTRY(E, TOKYO),
      REDZONE_ENUM_ENTRY(E, NEWYORK), REDZONE_ENUM_ENTRY(E, TUTORIAL),
      REDZONE_ENUM_ENTRY(E, NOT_SEOUL), REDZONE_ENUM_ENTRY(E, NOT_TOKYO),
      REDZONE_ENUM_ENTRY(E, NOT_NEWYORK), REDZONE_ENUM_ENTRY(E, NOT_ALL),
  }};
};

template <>
struct EnumTable<TeamType> {
  using E = TeamType;
  static constexpr detail::Entries<E, 2> entries{{
      REDZONE_ENUM_ENTRY(E, RED), REDZONE_ENUM_ENTRY(E, BLUE),
  }};
};

template <>
struct EnumTable<ItemType> {
  using E = ItemType;
  static constexpr detail::Entries<E, 9> entries{{
      REDZONE_ENUM_ENTRY(E, NPC), REDZONE_ENUM_ENTRY(E, WEAPON), REDZONE_ENUM_ENTRY(E, VEST),
      REDZONE_ENUM_ENTRY(E, VEHICLE), REDZONE_ENUM_ENTRY(E, ARMOR), REDZONE_ENUM_ENTRY(E, BULLET),
      REDZONE_ENUM_ENTRY(E, CONSUMABLE), REDZONE_ENUM_ENTRY(E, MOB), REDZONE_ENUM_ENTRY(E, SUPPLY),
  }};
};

template <>
struct EnumTable<ConsumableType> {
  using E = ConsumableType;
  // Keep the entries in value order, since EnumValues copies them as they stand.
  static constexpr detail::Entries<E, 14> entries{{
      REDZONE_ENUM_ENTRY(E, NONE),
      REDZONE_ENUM_ENTRY(E, GRENADE),
      REDZONE_ENUM_ENTRY(E, SMOKE_BOMB),
      REDZONE_ENUM_ENTRY(E, FLASH_BOMB),
      REDZONE_ENUM_ENTRY(E, FIRE_BOMB),
      REDZONE_ENUM_ENTRY(E, ADRENALINE_SYRINGE),
      REDZONE_ENUM_ENTRY(E, ENERGY_DRINK),
      REDZONE_ENUM_ENTRY(E, PAINKILLER),
      REDZONE_ENUM_ENTRY(E, MEDICAL_KIT),
      REDZONE_ENUM_ENTRY(E, FIRST_AID),
      REDZONE_ENUM_ENTRY(E, BANDAGE),
      REDZONE_ENUM_ENTRY(E, LARGE_BOX),
      REDZONE_ENUM_ENTRY(E, WELDER),
      REDZONE_ENUM_ENTRY(E, VACCINE),
  }};
};

template <>
struct EnumTable<DeathType> {
  using E = DeathType;
  static constexpr detail::Entries<E, 5> entries{{
      REDZONE_ENUM_ENTRY(E, USER), REDZONE_ENUM_ENTRY(E, RADIAL), REDZONE_ENUM_ENTRY(E, AERIAL),
      REDZONE_ENUM_ENTRY(E, VIRUS), REDZONE_ENUM_ENTRY(E, OTHER),
  }};
};

template <>
struct EnumTable<BattleResult> {
  using E = BattleResult;
  static constexpr detail::Entries<E, 5> entries{{
      REDZONE_ENUM_ENTRY(E, WIN), REDZONE_ENUM_ENTRY(E, LOSE), REDZONE_ENUM_ENTRY(E, ESCAPE),
      REDZONE_ENUM_ENTRY(E, EXIT), REDZONE_ENUM_ENTRY(E, OTHER),
  }};
};

template <>
struct EnumTable<BattleEffect> {
  using E = BattleEffect;
  static constexpr detail::Entries<E, 5> entries{{
      REDZONE_ENUM_ENTRY(E, NORMAL), REDZONE_ENUM_ENTRY(E, CRITICAL), REDZONE_ENUM_ENTRY(E, MISS),
      REDZONE_ENUM_ENTRY(E, SMASH), REDZONE_ENUM_ENTRY(E, SMASHMISS),
  }};
};

template <>
struct EnumTable<PlayerClassType> {
  using E = PlayerClassType;
  static constexpr detail::Entries<E, 4> entries{{
      REDZONE_ENUM_ENTRY(E, SPECIAL_FORCES), REDZONE_ENUM_ENTRY(E, CAR_RACER),
      REDZONE_ENUM_ENTRY(E, SNIPER), REDZONE_ENUM_ENTRY(E, MECHANIC),
  }};
};

template <>
struct EnumTable<Direction> {
  using E = Direction;
  static constexpr detail::Entries<E, 4> entries{{
      REDZONE_ENUM_ENTRY(E, LEFT), REDZONE_ENUM_ENTRY(E, RIGHT), REDZONE_ENUM_ENTRY(E, UP),
      REDZONE_ENUM_ENTRY(E, DOWN),
  }};
};

template <>
struct EnumTable<Language> {
  using E = Language;
  // Underscores are part of the names: "CHINESE_TRADITIONAL" is found, "CHINESE TRADITIONAL" is
  // not.
  static constexpr detail::Entries<E, 5> entries{{
      REDZONE_ENUM_ENTRY(E, KOREAN), REDZONE_ENUM_ENTRY(E, ENGLISH), REDZONE_ENUM_ENTRY(E, JAPANESE),
      REDZONE_ENUM_ENTRY(E, CHINESE_TRADITIONAL), REDZONE_ENUM_ENTRY(E, CHINESE_SIMPLIFIED),
  }};
};

// Member name of a value; "" for a value that names no member (e.g. one read
// off the wire).
template <NamedEnum E>
constexpr std::string_view EnumName(E value) {
  // The returned view points at a string literal, so it stays valid for the whole run.
  // EnumName(Nation::TOKYO) stops at the third entry and gives "TOKYO".
  for (const auto& [name, member] : EnumTable<E>::entries)
    if (member == value) return name;
  return {};
}

// Member whose name is exactly `name` (case-sensitive, no trimming).
template <NamedEnum E>
constexpr std::optional<E> EnumFromName(std::string_view name) {
  // "LOBBY" gives PlayerState::LOBBY, while "Lobby" reaches the end and gives nullopt. An empty
  // optional keeps a failed lookup apart from a member whose value is 0.
  for (const auto& [memberName, member] : EnumTable<E>::entries)
    if (memberName == name) return member;
  return std::nullopt;
}

// True when `raw` is the value of one of E's members.
template <NamedEnum E>
constexpr bool IsEnumValue(std::underlying_type_t<E> raw) {
  // Compares plain integers, so a raw number can be tested before it is cast. E cannot be deduced
  // from the argument and has to be named: IsEnumValue<Nation>(8) is true, IsEnumValue<Nation>(9)
  // is false.
  for (const auto& entry : EnumTable<E>::entries)
    if (static_cast<std::underlying_type_t<E>>(entry.second) == raw) return true;
  return false;
}

// Every member of E in value order.
template <NamedEnum E>
constexpr auto EnumValues() {
  // The length comes from the table, so GameMode gives an array of 3. In the tables above the
  // values run from 0 without gaps, so a member's index equals its value; a gap would end that.
  std::array<E, EnumTable<E>::entries.size()> values{};
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = EnumTable<E>::entries[i].second;
  return values;
}

}  // namespace GameStruct
