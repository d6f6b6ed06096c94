/*
 * Turns the server's battle messages into log lines, notifications and changes to the shared
 * match. on_recv picks the handler by protocol id: OnInfo tells one blow and applies its damage,
 * OnResult closes the fight, and OnEscape handles the answer to SendEscape. Most results end by
 * setting the player's state to ZONE, switching the screen and asking the server for the zone's
 * data. Match, profile, tables and texts all belong to the session, and the log and canvas are
 * tested for null before use.
 */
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
#include "protocol/Read.h"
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

// Each channel becomes its distance from 1 and the result is opaque: white turns black, and a
// channel of 0.7 turns into 0.3.
engine::Color Inverse(const engine::Color& c) { return {1 - c.r, 1 - c.g, 1 - c.b, 1}; }

// A battle's rows are about the fight, not the zone: no progress bar holds them.
void Log(Redzone::Session& s, const std::string& text, int space,
         std::optional<engine::Color> color = std::nullopt) {
  if (auto* log = s.Log()) log->AddTextPastBar(text, space, UI::ScrollTag::NONE, color);
}

// Back to roaming: the state, the screen's mode and a fresh look at the zone.
void BackToZone(Redzone::Session& s) {
  // The player must exist here, as it is used without a check.
  auto& match = s.Match();
  match.player->State = PlayerState::ZONE;
  if (auto* canvas = s.gameView.get()) canvas->ChangeMode(UIMode::ZONE);
  s.Network().Zone().SendZoneData(match.player->ZoneID);
}

void LogAndNotify(Redzone::Session& s, const std::string& text) {
  Log(s, text, 1);
  Platform::Notification::Notify(text);
}

// The compass word for a step from one zone to its neighbour; the vertical
// part of the step wins. Empty when the step is not to a neighbour or a zone
// is unknown.
std::string DirectionText(Redzone::Session& s, int32_t fromZone, int32_t toZone) {
  auto& match = s.Match();
  const auto& game = s.Tables();
  // Both zones are looked up in the current zone's group, so an id outside that group gives no
  // direction.
  const auto* from = game.FindZone(match.currentZone.Group, fromZone);
  const auto* to = game.FindZone(match.currentZone.Group, toZone);
  if (!from || !to) return "";
  const GameStruct::Point d = to->Coordinate - from->Coordinate;
  const char* key = nullptr;
  // From (3,4) to (3,5) the step is (0,1), which reads south. The Y tests come last and overwrite
  // the X result, so a step of (1,-1) reads north.
  if (d.X == -1) key = "CODE_DIRECTION_WEST";
  if (d.X == 1) key = "CODE_DIRECTION_EAST";
  if (d.Y == 1) key = "CODE_DIRECTION_SOUTH";
  if (d.Y == -1) key = "CODE_DIRECTION_NORTH";
  return key ? s.Texts().GetText(key) : "";
}

}  // namespace

BattleColors BattleColors::For(bool dark) {
  // The values are positional and must follow the field order of BattleColors: normal, critical,
  // miss, smash, healthOwn, healthOther. The return for the light theme below relies on the same
  // order.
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
  const auto& text = session_.Texts();
  // A creature's name is looked up and not escaped; a player's name is free text, so markup in it
  // has to be escaped before it reaches the rich-text log.
  if (id == 0) return text.GetText(name);
  auto& match = session_.Match();
  // With no local player yet, any non-zero id in the tutorial counts as the bot.
  if (match.isTutorial && (!match.player || id != match.player->ID)) return text.GetText("CODE_TUTORIAL_BOT");
  return engine::EscapeRichText(name);
}

void StateBattle::on_recv(Kestrel::CPacket& msg) {
  // StateGame::OnDeath sets this flag, so blows and results that arrive after the local player's
  // death change nothing.
  if (session_.Match().isDeath) return;
  // M is deduced from the handler's signature, which ties each protocol id below to the message
  // type its handler takes.
  const auto on = [this, &msg]<class M>(void (StateBattle::*handler)(const M&)) {
    Handle<M>(session_, msg, [this, handler](const M& m) { (this->*handler)(m); });
  };
  switch (static_cast<PROTOCOL>(msg.protocol_id)) {
    case PROTOCOL::BATTLE_INFO_NOTIFY: on(&StateBattle::OnInfo); break;
    case PROTOCOL::BATTLE_RESULT_NOTIFY: on(&StateBattle::OnResult); break;
    case PROTOCOL::BATTLE_ESCAPE_RES: on(&StateBattle::OnEscape); break;
    default: break;
  }
}

void StateBattle::SendEscape() {
  auto& match = session_.Match();
  // The count is not lowered here but in OnEscape, once the server has answered.
  if (!match.player || match.player->EscapeCount <= 0 || match.player->State != PlayerState::BATTLE) return;
  session_.Network().Send(Messages::BattleEscapeReq{}.Build());
}

// Lines are written in the order attack, outcome, absorbed damage, remaining health. The damage is
// applied last because the absorbed part is worked out from the health the player had before the
// blow.
void StateBattle::OnInfo(const Messages::BattleInfoNotify& m) {
  // Damage counts in whole points, cut toward zero: 12.9 becomes 12.
  const int32_t damage = static_cast<int32_t>(std::trunc(m.damage));
  const float defenderHealth = m.defenderHealth;
  const int32_t defenderId = m.defenderId;

  auto& profile = session_.Profile();
  auto& match = session_.Match();
  auto& game = session_.Tables();
  const auto& text = session_.Texts();
  const std::string attacker = DisplayName(m.attackerName, m.attackerId);
  const std::string defender = DisplayName(m.defenderName, defenderId);
  // An unknown weapon kind leaves its sentences out, not the fight.
  const GameStruct::Weapon* found = game.FindWeapon(m.weaponId);
  // An unknown kind yields a default record, and the tests for empty aliases below then skip its
  // sentences.
  const GameStruct::Weapon weapon = found ? *found : GameStruct::Weapon{};
  const std::string weaponName = weapon.NameAlias.empty() ? "" : text.GetText(weapon.NameAlias);

  if (!weapon.AttackAlias.empty())
    Log(session_, text.GetTextValue(weapon.AttackAlias, {attacker, weaponName}), 1);

  const BattleColors colors = BattleColors::For(profile.optBlack);
  std::string key;
  std::optional<engine::Color> color;
  bool health = true;
  // Weapon aliases name a group of descriptions that the tables resolve to a text key; an empty
  // alias stays empty. The smash alias below is used as the key directly.
  auto group = [&](const std::string& alias) { return alias.empty() ? std::string() : game.GetDescGroup(alias); };
  switch (m.effect) {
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
      // A blow that missed prints neither the absorbed damage nor the health line.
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
    Log(session_,
        text.GetTextValue(key, {defender, weaponName, std::to_string(std::max(damage, 0))}), 0,
        color);

  const bool localDefender = match.player && defenderId == match.player->ID;
  // A hit the local player's health did not fully feel went into the gear.
  if (health && localDefender && damage > 0) {
    // With health 80, damage 30 and a sent health of 60, the player lost 20, so 10 went into the
    // gear. Health that rose counts as a loss of 0, and a blow that leaves no health prints no
    // such line.
    const long before = std::lround(std::max(match.player->Health, 0.f));
    const long after = std::lround(std::max(defenderHealth, 0.f));
    const long absorbed = damage - std::max(before - after, 0L);
    if (absorbed > 0 && after > 0)
      Log(session_,
          text.GetTextValue("CODE_BATTLE_ARMOR_ABSORB",
                            {defender, std::to_string(std::min<long>(absorbed, damage))}),
          0, colors.healthOwn);
  }
  if (health) {
    // The local player's figure is capped at MaxHealth or 100, whichever is larger: with a maximum
    // of 120, a sent 150 shows as 120. For others 1e9 merely keeps the rounding within range.
    // Zero, negative or NaN health shows as 0.
    const float high = localDefender ? std::max(100.f, match.player->MaxHealth) : 1e9f;
    const long shown = defenderHealth > 0 ? std::lround(std::min(defenderHealth, high)) : 0;
    Log(session_, text.GetTextValue("CODE_BATTLE_HEALTH", {defender, std::to_string(shown)}), 0,
        localDefender ? colors.healthOwn : colors.healthOther);
  }
  if (!match.player) return;
  if (localDefender) match.Damage(damage, false);
  // Only the local player's own shots use up ammunition; another fighter's bullet id says nothing
  // about this inventory.
  if (m.attackerId == match.player->ID && match.player->Inventory)
    match.player->Inventory->RemoveBullet(m.bulletId, 1);
}

// Apart from LOSE, the branches use match.player without a check, so the player must exist when a
// result arrives.
void StateBattle::OnResult(const Messages::BattleResultNotify& m) {
  auto& profile = session_.Profile();
  auto& match = session_.Match();
  const auto& text = session_.Texts();
  const int32_t id = m.id;
  const std::string shown = DisplayName(m.name, id);

  switch (m.result) {
    case BattleResult::WIN: {
      LogAndNotify(session_, text.GetTextValue("CODE_BATTLE_WIN", {shown}));
      match.player->State = PlayerState::ZONE;
      if (auto* canvas = session_.gameView.get()) canvas->ChangeMode(UIMode::ZONE);
      // Creatures have id 0 and tutorial fights are practice, so neither adds to the kill record
      // or to this match's count.
      if (id > 0 && !match.isTutorial) {
        profile.record.ModeKill[match.player->Mode] += 1;
        match.tempMaxKill += 1;
      }
      session_.Network().Zone().SendZoneData(match.player->ZoneID);
      // Saved after the kill is counted, so the stored profile includes it.
      profile.Save();
      break;
    }
    case BattleResult::LOSE:
      // State and screen stay as they are; the move to the lobby comes with the death message in
      // StateGame::OnDeath.
      LogAndNotify(session_, text.GetTextValue("CODE_BATTLE_LOSE", {shown}));
      break;
    case BattleResult::ESCAPE:
      // The player's own zone is the start of the step and the message's zone its end, so the text
      // can say which way the fighter fled.
      LogAndNotify(session_, text.GetTextValue(
                                 "CODE_BATTLE_ESCAPE",
                                 {shown, DirectionText(session_, match.player->ZoneID, m.zoneId)}));
      BackToZone(session_);
      break;
    case BattleResult::EXIT:
      LogAndNotify(session_, text.GetTextValue("CODE_BATTLE_EXIT", {shown}));
      BackToZone(session_);
      break;
    case BattleResult::OTHER:
      LogAndNotify(session_, text.GetTextValue("CODE_BATTLE_OTHER", {shown}));
      BackToZone(session_);
      break;
  }
  // BATTLE is named here because a branch above may already have set the player's state to ZONE.
  if (auto* log = session_.Log(PlayerState::BATTLE)) log->FastWrite();
}

// Handles the server's verdict on an escape. Result 1 is success, which can cost the player's
// items; any other value is reported as a failure.
void StateBattle::OnEscape(const Messages::BattleEscapeRes& m) {
  auto& match = session_.Match();
  const auto& text = session_.Texts();
  if (m.result == 1) {
    Platform::Notification::Notify(text.GetText("CODE_BATTLE_ESCAPE_SUCCESS"));
    if (m.dropAll == 1 && match.player->Inventory) {
      auto& inv = *match.player->Inventory;
      // The indices are gathered first because removing items while walking ItemList could
      // invalidate the loop. The equipped vehicle is left out and so survives the drop.
      std::vector<int32_t> lost;
      for (const auto& item : inv.ItemList)
        if (item && item->Index != inv.VehicleIdx) lost.emplace_back(item->Index);
      for (const int32_t index : lost) inv.RemoveItem(index);
      Platform::Notification::Notify(text.GetText("CODE_BATTLE_ESCAPE_DROP"));
    }
  } else {
    Platform::Notification::Notify(text.GetText("CODE_BATTLE_ESCAPE_FAIL"));
  }
  // A failed attempt uses up an escape just as a successful one does, and SendEscape stops asking
  // when none are left.
  match.player->EscapeCount -= 1;
}

}  // namespace Protocol
