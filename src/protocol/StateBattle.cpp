#include "protocol/ClientScreens.h"
#include "protocol/StateBattle.h"

#include "engine/RichText.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "model/Protocol.h"
#include "platform/Notification.h"
#include "protocol/NetworkManager.h"
#include "protocol/StateZone.h"
#include "session/Session.h"
#include "ui/log/ScrollCtrl.h"

namespace Protocol {

using Data::DataGame;
using Data::DataText;
using GameStruct::BattleEffect;
using GameStruct::BattleResult;
using GameStruct::PlayerState;

namespace {

engine::Color Inverse(const engine::Color& c) { return {1 - c.r, 1 - c.g, 1 - c.b, 1}; }

// A battle's rows are about the fight, not the zone: no progress bar holds them.
void Log(const std::string& text, int space, std::optional<engine::Color> color = std::nullopt) {
  if (auto* log = Redzone::Session::Current().Log()) log->AddTextPastBar(text, space, UI::ScrollTag::NONE, color);
}

// Back to roaming: the state, the screen's mode and a fresh look at the zone.
void BackToZone() {
  auto& match = Redzone::Session::Current().Match();
  match.player->State = PlayerState::ZONE;
  if (auto* canvas = Redzone::Session::Current().gameView.get()) canvas->ChangeMode(UIMode::ZONE);
  StateZone::SendZoneData(match.player->ZoneID);
}

void LogAndNotify(const std::string& text) {
  Log(text, 1);
  Platform::Notification::Notify(text);
}

// The compass word for a step from one zone to its neighbour; the vertical
// part of the step wins. Empty when the step is not to a neighbour or a zone
// is unknown.
std::string DirectionText(int32_t fromZone, int32_t toZone) {
  auto& match = Redzone::Session::Current().Match();
  const auto& game = Redzone::Session::Current().Tables();
  const auto* from = game.FindZone(match.currentZone.Group, fromZone);
  const auto* to = game.FindZone(match.currentZone.Group, toZone);
  if (!from || !to) return "";
  const GameStruct::Point d = to->Coordinate - from->Coordinate;
  const char* key = nullptr;
  if (d.X == -1) key = "CODE_DIRECTION_WEST";
  if (d.X == 1) key = "CODE_DIRECTION_EAST";
  if (d.Y == 1) key = "CODE_DIRECTION_SOUTH";
  if (d.Y == -1) key = "CODE_DIRECTION_NORTH";
  return key ? Redzone::Session::Current().Texts().GetText(key) : "";
}

}  // namespace

BattleColors BattleColors::For(bool dark) {
  const BattleColors d{
      engine::Color{1, 1, 1, 1},
      engine::Color::RGB(245, 105, 66),
      engine::Color::Grey(0.7f),
      engine::Color::Grey(0.8f),
      engine::Color::RGB(78, 145, 252),
      engine::Color::RGB(252, 78, 78),
  };
  if (dark) return d;
  // The blow colours flip with the theme; the critical and health colours
  // read on either background and stay.
  return {Inverse(d.normal), d.critical, Inverse(d.miss), Inverse(d.smash), d.healthOwn, d.healthOther};
}

std::string StateBattle::DisplayName(const std::string& name, int32_t id) {
  const auto& text = Redzone::Session::Current().Texts();
  if (id == 0) return text.GetText(name);
  auto& match = Redzone::Session::Current().Match();
  if (match.isTutorial && (!match.player || id != match.player->ID)) return text.GetText("CODE_TUTORIAL_BOT");
  return engine::EscapeRichText(name);
}

void StateBattle::on_recv(Kestrel::CPacket& msg) {
  if (Redzone::Session::Current().Match().isDeath) return;
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::BATTLE_INFO_NOTIFY:
      OnInfo(msg);
      break;
    case PROTOCOL::BATTLE_RESULT_NOTIFY:
      OnResult(msg);
      break;
    case PROTOCOL::BATTLE_ESCAPE_RES:
      OnEscape(msg);
      break;
    default:
      break;
  }
}

void StateBattle::SendEscape() {
  auto& match = Redzone::Session::Current().Match();
  if (!match.player || match.player->EscapeCount <= 0 || match.player->State != PlayerState::BATTLE) return;
  Redzone::Session::Current().Network().Send(Kestrel::CPacket::create(static_cast<int16_t>(PROTOCOL::BATTLE_ESCAPE_REQ)));
}

void StateBattle::OnInfo(Kestrel::CPacket& msg) {
  const int16_t effect = msg.pop_int16();
  const int32_t weaponId = msg.pop_int32();
  const int32_t damage = static_cast<int32_t>(std::trunc(msg.pop_float()));
  const std::string attackerName = msg.pop_string();
  const int32_t attackerId = msg.pop_int32();
  const int32_t bulletId = msg.pop_int32();
  const std::string defenderName = msg.pop_string();
  const float defenderHealth = msg.pop_float();
  const int32_t defenderId = msg.pop_int32();

  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  auto& game = Redzone::Session::Current().Tables();
  const auto& text = Redzone::Session::Current().Texts();
  const std::string attacker = DisplayName(attackerName, attackerId);
  const std::string defender = DisplayName(defenderName, defenderId);
  // An unknown weapon kind leaves its sentences out, not the fight.
  const GameStruct::Weapon* found = game.FindWeapon(weaponId);
  const GameStruct::Weapon weapon = found ? *found : GameStruct::Weapon{};
  const std::string weaponName = weapon.NameAlias.empty() ? "" : text.GetText(weapon.NameAlias);

  if (!weapon.AttackAlias.empty()) Log(text.GetTextValue(weapon.AttackAlias, {attacker, weaponName}), 1);

  const BattleColors colors = BattleColors::For(profile.optBlack);
  std::string key;
  std::optional<engine::Color> color;
  bool health = true;
  auto group = [&](const std::string& alias) { return alias.empty() ? std::string() : game.GetDescGroup(alias); };
  switch (static_cast<BattleEffect>(effect)) {
    case BattleEffect::NORMAL:
      key = group(weapon.NormalAlias);
      color = colors.normal;
      break;
    case BattleEffect::CRITICAL:
      key = group(weapon.CriticalAlias);
      color = colors.critical;
      break;
    case BattleEffect::MISS:
      key = group(weapon.MissAlias);
      color = colors.miss;
      health = false;
      break;
    case BattleEffect::SMASH:
      key = weapon.SmashAlias;
      color = colors.smash;
      break;
    case BattleEffect::SMASHMISS:
      key = group(weapon.SmashMissAlias);
      color = colors.miss;
      health = false;
      break;
  }
  // The lines show the server's figures within sense (no negative damage or
  // health, the local player's health within its range); the damage itself
  // is applied as sent.
  if (!key.empty())
    Log(text.GetTextValue(key, {defender, weaponName, std::to_string(std::max(damage, 0))}), 0, color);

  const bool localDefender = match.player && defenderId == match.player->ID;
  // A hit the local player's health did not fully feel went into the gear.
  if (health && localDefender && damage > 0) {
    const long before = std::lround(std::max(match.player->Health, 0.f));
    const long after = std::lround(std::max(defenderHealth, 0.f));
    const long absorbed = damage - std::max(before - after, 0L);
    if (absorbed > 0 && after > 0)
      Log(text.GetTextValue("CODE_BATTLE_ARMOR_ABSORB", {defender, std::to_string(std::min<long>(absorbed, damage))}), 0,
          colors.healthOwn);
  }
  if (health) {
    const float high = localDefender ? std::max(100.f, match.player->MaxHealth) : 1e9f;
    const long shown = defenderHealth > 0 ? std::lround(std::min(defenderHealth, high)) : 0;
    Log(text.GetTextValue("CODE_BATTLE_HEALTH", {defender, std::to_string(shown)}), 0,
        localDefender ? colors.healthOwn : colors.healthOther);
  }
  if (!match.player) return;
  if (localDefender) match.Damage(damage, false);
  if (attackerId == match.player->ID && match.player->Inventory) match.player->Inventory->RemoveBullet(bulletId, 1);
}

void StateBattle::OnResult(Kestrel::CPacket& msg) {
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  const auto& text = Redzone::Session::Current().Texts();
  const int16_t result = msg.pop_int16();
  const std::string name = msg.pop_string();
  const int32_t id = msg.pop_int32();
  const std::string shown = DisplayName(name, id);

  switch (static_cast<BattleResult>(result)) {
    case BattleResult::WIN: {
      LogAndNotify(text.GetTextValue("CODE_BATTLE_WIN", {shown}));
      match.player->State = PlayerState::ZONE;
      if (auto* canvas = Redzone::Session::Current().gameView.get()) canvas->ChangeMode(UIMode::ZONE);
      if (id > 0 && !match.isTutorial) {
        profile.record.ModeKill[match.player->Mode] += 1;
        match.tempMaxKill += 1;
      }
      StateZone::SendZoneData(match.player->ZoneID);
      profile.Save();
      break;
    }
    case BattleResult::LOSE:
      LogAndNotify(text.GetTextValue("CODE_BATTLE_LOSE", {shown}));
      break;
    case BattleResult::ESCAPE: {
      const int32_t zoneId = msg.pop_int32();
      LogAndNotify(text.GetTextValue("CODE_BATTLE_ESCAPE", {shown, DirectionText(match.player->ZoneID, zoneId)}));
      BackToZone();
      break;
    }
    case BattleResult::EXIT:
      LogAndNotify(text.GetTextValue("CODE_BATTLE_EXIT", {shown}));
      BackToZone();
      break;
    case BattleResult::OTHER:
      LogAndNotify(text.GetTextValue("CODE_BATTLE_OTHER", {shown}));
      BackToZone();
      break;
  }
  if (auto* log = Redzone::Session::Current().Log(PlayerState::BATTLE)) log->FastWrite();
}

void StateBattle::OnEscape(Kestrel::CPacket& msg) {
  auto& match = Redzone::Session::Current().Match();
  const auto& text = Redzone::Session::Current().Texts();
  const int32_t result = msg.pop_int32();
  if (result == 1) {
    const int32_t dropAll = msg.pop_int32();
    msg.pop_int32();  // not used by the client
    Platform::Notification::Notify(text.GetText("CODE_BATTLE_ESCAPE_SUCCESS"));
    if (dropAll == 1 && match.player->Inventory) {
      auto& inv = *match.player->Inventory;
      std::vector<int32_t> lost;
      for (const auto& item : inv.ItemList)
        if (item && item->Index != inv.VehicleIdx) lost.push_back(item->Index);
      for (const int32_t index : lost) inv.RemoveItem(index);
      Platform::Notification::Notify(text.GetText("CODE_BATTLE_ESCAPE_DROP"));
    }
  } else {
    Platform::Notification::Notify(text.GetText("CODE_BATTLE_ESCAPE_FAIL"));
  }
  match.player->EscapeCount -= 1;
}

}  // namespace Protocol
