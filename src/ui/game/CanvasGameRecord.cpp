// The record of a match: what the log showed and the notice line said while
// it ran, and the outcome and the final gear, written when it ends.
#include <spdlog/spdlog.h>

#include <utility>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/RichText.h"
#include "model/Enums.h"
#include "platform/Notification.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameText.h"
#include "ui/log/ScrollCtrl.h"

namespace UI {

using Data::DataGame;
using GameStruct::GameMode;
using GameStruct::Item;
using GameStruct::ItemType;
namespace T = GameText;

namespace {

std::string ItemName(const Item& item) {
  if (!Redzone::Find(&Redzone::Session::game)) return {};
  const std::string* alias = Redzone::Session::Current().Tables().FindNameAlias(item);
  return alias ? T::Get(*alias) : std::string();
}

std::string ItemLine(const Item& item) {
  std::string name = ItemName(item);
  // An item without a name is still recorded by its number. ID 12 with a count of 3 and a
  // durability of 40 reads "#12 x3 (40)"; a count of 1 or a durability of 0 is left out.
  if (name.empty()) name = "#" + std::to_string(item.ID);
  if (item.Count > 1) name += " x" + std::to_string(item.Count);
  if (item.Durability > 0) name += " (" + T::F0(item.Durability) + ")";
  return name;
}

const char* ModeName(GameMode mode) {
  switch (mode) {
    case GameMode::SURVIVAL: return "SURVIVAL";
    case GameMode::TEAM: return "TEAM";
    case GameMode::ZOMBIE: return "ZOMBIE";
  }
  // Reached only by a value outside the listed modes.
  return "MATCH";
}

// The city of the zone's map, or of the mode when the zone has none.
const char* CityName(int32_t group, GameMode mode) {
  switch (group) {
    case 0: return "Tutorial";
    case 1000: return "Seoul";
    case 2000: return "Tokyo";
    case 3000: return "NewYork";
    default: break;
  }
  return mode == GameMode::TEAM ? "Tokyo" : mode == GameMode::ZOMBIE ? "NewYork" : "Seoul";
}

}  // namespace

// Turns an entry of the log into plain lines of matchLog_. A list's title is held back in
// listTitle_ until an entry of that list is written.
void CanvasGame::NoteLogEntry(const ScrollData& entry) {
  auto rows = [this](const std::string& text, int space) {
    // The entry's spacing becomes blank lines ahead of its text.
    for (int i = 0; i < space; ++i) matchLog_.emplace_back();
    std::string plain = engine::StripRichText(text);
    // A row of nothing but spaces is stored as an empty line. The check comes after the markup is
    // stripped, so a row holding only tags and spaces counts as blank too.
    if (plain.find_first_not_of(' ') == std::string::npos) plain.clear();
    matchLog_.push_back(std::move(plain));
  };
  switch (entry.type) {
    case ScrollType::TEXT: {
      std::string text = entry.text;
      // The tag goes on before rows strips the markup, so colours in the tag's own text are
      // removed along with the rest.
      if (entry.tag == ScrollTag::SYSTEM) text = T::Get("CODE_TAG_SYSTEM") + text;
      if (entry.tag == ScrollTag::INFO) text = T::Get("CODE_TAG_INFO") + text;
      rows(text, entry.space);
      break;
    }
    case ScrollType::TEXT_LEFT_CHAT:
    case ScrollType::TEXT_RIGHT_CHAT: rows(entry.name.empty() ? entry.text : entry.name + ": " + entry.text, entry.space); break;
    case ScrollType::BATTLE:
    case ScrollType::BATTLE_ZOMBIE: rows("» " + entry.targetName, 0); break;
    case ScrollType::ITEM_SAMPLE:
    case ScrollType::NPC_SAMPLE: {
      std::string name;
      if (entry.item) name = ItemLine(*entry.item);
      if (entry.npc && Redzone::Find(&Redzone::Session::game))
        if (const auto* npc = Redzone::Session::Current().Tables().FindNPC(entry.npc->SubID)) name = T::Get(npc->NameAlias);
      if (name.empty()) break;
      // The exchange hands over the title and empties it in one step, so the second entry of a
      // list finds none to write.
      if (!listTitle_.empty()) matchLog_.push_back(std::exchange(listTitle_, {}));
      matchLog_.push_back("  ▸ " + name);
      return;
    }
    // A list's title goes in with its first entry: an empty list leaves no line.
    case ScrollType::ITEM: listTitle_ = T::Get("CODE_ITEM_TITLE"); return;
    case ScrollType::NPC: listTitle_ = T::Get("CODE_NPC_TITLE"); return;
  }
  // Any other row ends a list that is still waiting for its first entry, so its title cannot turn
  // up above later entries.
  listTitle_.clear();
}

// Notices are noticed by polling: a clock lower than at the last call means that the line has
// started a new one. Going from 2.4 to 0.1 records the text now on the line. Calls must come
// often, because a restart is missed once the new clock has passed the old reading.
void CanvasGame::WatchNotices() {
  if (!Redzone::Find(&Redzone::Session::notices)) return;
  auto& line = Redzone::Session::Current().Notices();
  // The line restarts its clock for every notice it puts up.
  const float elapse = line.elapse;
  // A negative noticeElapse_ means there is no earlier reading to compare with, so the first call
  // only stores one.
  if (noticeElapse_ >= 0 && elapse < noticeElapse_ && line.notifyText) {
    const float time = Redzone::Find(&Redzone::Session::match) ? Redzone::Session::Current().Match().playTime : 0.f;
    seenNotices_.push_back({time, engine::StripRichText(line.notifyText->text())});
  }
  noticeElapse_ = elapse;
}

// Gathers the record from what was collected during the match and from the present state. It
// changes nothing in the canvas, so the lines collected so far stay in place.
Data::MatchRecord CanvasGame::BuildMatchRecord(const std::string& result, const std::string& cause) const {
  Data::MatchRecord r;
  r.when = Data::LocalNow();
  r.result = result;
  r.cause = cause;
  r.log = matchLog_;
  // Text entries still in remainList are added at the end of the log. They come without the tags
  // and blank lines that NoteLogEntry would give them.
  if (scroll)
    for (const ScrollData& e : scroll->remainList)
      if (e.type == ScrollType::TEXT) r.log.push_back(engine::StripRichText(e.text));
  // A matchNotices function, when set, supplies the whole list; the notices seen here and those
  // still queued are then left out.
  if (matchNotices) {
    r.notices = matchNotices();
  } else {
    r.notices = seenNotices_;
    // Those still waiting for the line belong to the match too.
    const float now = Redzone::Find(&Redzone::Session::match) ? Redzone::Session::Current().Match().playTime : 0.f;
    if (Redzone::Find(&Redzone::Session::notices))
      for (const std::string& text : Redzone::Session::Current().Notices().textQueue)
        r.notices.push_back({now, engine::StripRichText(text)});
  }
  // Without a match the record keeps the outcome, the log and the notices, and the fields about
  // the player stay as Data::MatchRecord sets them.
  if (!Redzone::Find(&Redzone::Session::match)) return r;
  const auto& match = Redzone::Session::Current().Match();
  const auto& player = *match.player;
  r.player = player.Name;
  r.mode = ModeName(player.Mode);
  r.city = CityName(match.currentZone.Group, player.Mode);
  // A negative endTime_ means no end was noted, so the running play time is used.
  r.survivalSeconds = endTime_ >= 0 ? endTime_ : match.playTime;
  r.kills = match.tempMaxKill;
  if (const auto& inv = player.Inventory) {
    // A missing item is skipped, so an empty place leaves no line in the equipment.
    auto equipped = [&](const char* key, const std::shared_ptr<Item>& item) {
      if (item) r.equipment.push_back(T::Get(key) + ": " + ItemLine(*item));
    };
    equipped("UI_GAME_WEAPON", inv->WeaponItem());
    equipped("UI_GAME_ARMOR", inv->ArmorItem());
    equipped("UI_GAME_VEST", inv->VestItem());
    equipped("UI_GAME_VEHICLE", inv->VehicleItem());
    for (int slot = 0; slot < 2; ++slot)
      equipped(slot == 0 ? "[1]" : "[2]", inv->GetItem(inv->ConsumeIdx[static_cast<std::size_t>(slot)]));
    // Nothing is filtered out, so a worn item that is in ItemList appears here as well as under
    // the equipment.
    for (const auto& item : inv->ItemList)
      if (item) r.inventory.push_back(ItemLine(*item));
  }
  return r;
}

std::filesystem::path CanvasGame::WriteRecord(const std::string& result, const std::string& cause) {
  // Cleared before any return, so that a skipped or failed write does not leave the path of an
  // earlier match behind.
  lastMatchRecord.clear();
  // An empty folder or a keep count of zero or less turns the records off. That and the tutorial
  // return an empty path without a log message.
  if (matchRecordDir.empty() || matchRecordKeep <= 0) return {};
  if (Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().isTutorial) return {};
  std::string error;
  lastMatchRecord = Data::WriteMatchRecord(matchRecordDir, BuildMatchRecord(result, cause), matchRecordKeep, &error);
  // A failed write is logged and otherwise shows only as an empty path, so the end of the match
  // goes on without the record.
  if (lastMatchRecord.empty()) spdlog::warn("match record: {}", error);
  return lastMatchRecord;
}

// Leaving is recorded as a result of its own, with an empty cause.
std::filesystem::path CanvasGame::RecordLeftMatch() { return WriteRecord(T::Get("UI_RESULT_LEFT"), {}); }

}  // namespace UI
