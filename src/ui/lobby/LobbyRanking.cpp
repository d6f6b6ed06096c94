// The server's rankings, the player's own statistics from the play record,
// and the banner that tells the lobby who won a match.
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <map>
#include <numeric>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Resources.h"
#include "protocol/StateLobby.h"
#include "session/Session.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyParts.h"
#include "ui/toolkit/ObjectPool.h"
#include "ui/toolkit/Util.h"

namespace UI {

using GameStruct::GameMode;
using GameStruct::Language;
using GameStruct::PlayerClassType;
using Protocol::StateLobby;
using namespace LobbyParts;

namespace {

// Place of the total ranking's tab in ranking_.tabs, right after the places 0 to 2 that ModeIndex
// gives the modes.
constexpr std::size_t TOTAL_TAB = 3;

// Rounds to one decimal, so 41.26 gives "41.3"; snprintf cuts an outsized value at the end of the
// buffer instead of writing past it.
std::string OneDecimal(float value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(value));
  return buf;
}

engine::Text* TextAt(engine::Node* row, const char* name) { return PartOf<engine::Text>(row, name); }

// The rank element: a medal for the first three, "#4" from the fourth on.
void SetRank(engine::Node* row, std::size_t i) {
  // Each medal is set on or off, not just the matching one, because a row from the pool may still
  // show the medal of its last use. With i = 1 Medal1 goes on and the other two off; from i = 3 no
  // m matches and all three go dark.
  for (int m = 0; m < 3; ++m)
    if (engine::Node* medal = Descendant(*row, "Medal" + std::to_string(m))) medal->SetActive(static_cast<int>(i) == m);
  // The text is emptied, not hidden, for the first three: the medals are children of the Rank node
  // and would vanish with it. i counts from 0, so i = 3 is passed on as "4".
  if (auto* rank = TextAt(row, "Rank"))
    rank->SetText(i < 3 ? std::string() : LocalizeValue("CODE_RANKING_ORDER", {std::to_string(i + 1)}));
}

}  // namespace

// Languages the switch does not name fall to SURVIVAL, so there is a mode to ask for whatever the
// language.
GameMode CanvasLobby::DefaultMode(Language lang) {
  switch (lang) {
    case Language::JAPANESE: return GameMode::TEAM;
    case Language::ENGLISH: return GameMode::ZOMBIE;
    default: return GameMode::SURVIVAL;
  }
}

// Fills no rows itself: it only asks the server for the language's default mode, with the total
// flag off. The rows are put in by ShowRankingList.
void CanvasLobby::MenuRanking() {
  PlayButton();
  StateLobby::SendRanking(DefaultMode(CurrentLanguage()), false);
}

void CanvasLobby::RankingTab(GameMode mode, bool total) { StateLobby::SendRanking(mode, total); }

// A selected index at or past tabs.size() matches no tab and turns them all off; callers use that
// for a mode outside the enumeration. sprites_.tab holds the off look at 0 and the on look at 1,
// and without both the tabs keep the look they have.
void CanvasLobby::SelectTab(const std::vector<engine::Handle<engine::Image>>& tabs, std::size_t selected) {
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i] && sprites_.tab.size() >= 2) tabs[i]->sprite = sprites_.tab[i == selected ? 1 : 0];
}

// Common first step of both ranking lists: sets titles and rule text, then hands the old rows back
// to the pool. It has to run before new rows are taken, or it would clear those as well.
void CanvasLobby::ShowRanking(bool total) {
  SetShown(ranking_.modeTitles, !total);
  SetShown(ranking_.totalTitles, total);
  if (ranking_.infoText)
    ranking_.infoText->SetText(Localize(total ? "CODE_RANKING_ALL_RULE" : "CODE_RANKING_RULE"));
  if (ranking_.list && Redzone::Find(&Redzone::Session::pool))
    for (engine::Node* row : Rows(*ranking_.list)) Redzone::Session::Current().Pool().AddPool(row, 0);
}

void CanvasLobby::ShowRankingList(const std::vector<GameStruct::GameRanking>& list, GameMode mode) {
  const int index = ModeIndex(mode);
  // ModeIndex gives -1 for an unknown mode; tabs.size() stands in for it, so no tab is lit.
  SelectTab(ranking_.tabs, index < 0 ? ranking_.tabs.size() : static_cast<std::size_t>(index));
  ShowRanking(false);
  ApplyRow({0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0});
  SetShown(ranking_.empty, list.empty());
  // The titles, tabs and empty note are already set by now, so without a list node or pool only
  // the rows are left out.
  if (!ranking_.list || !Redzone::Find(&Redzone::Session::pool)) return;
  for (std::size_t i = 0; i < list.size(); ++i) {
    engine::Node* row = Redzone::Session::Current().Pool().GetPool(GAME_RANKING_LIST, ranking_.list.get());
    // When the pool gives no row the fill ends here, and the rows placed so far stay.
    if (!row) return;
    // Moving each row to the end as it is filled keeps the rows in the order of the server's list,
    // wherever the pool put them.
    row->SetAsLastSibling();
    SetRank(row, i);
    if (auto* name = TextAt(row, "Name")) name->SetText(list[i].Name);
    if (auto* wins = TextAt(row, "Wins"))
      wins->SetText(LocalizeValue("CODE_RANKING_TIME", {CountText(list[i].WinCount)}));
    if (auto* kills = TextAt(row, "Kills"))
      kills->SetText(LocalizeValue("CODE_RANKING_TIME", {CountText(list[i].KillCount)}));
  }
}

// Runs like ShowRankingList with its own row template, which has a level in place of wins and
// kills; it switches ranking_.page on directly.
void CanvasLobby::ShowTotalRankingList(const std::vector<GameStruct::TotalRanking>& list) {
  SelectTab(ranking_.tabs, TOTAL_TAB);
  ShowRanking(true);
  SetShown(ranking_.page, true);
  SetShown(ranking_.empty, list.empty());
  if (!ranking_.list || !Redzone::Find(&Redzone::Session::pool)) return;
  for (std::size_t i = 0; i < list.size(); ++i) {
    engine::Node* row = Redzone::Session::Current().Pool().GetPool(TOTAL_RANKING_LIST, ranking_.list.get());
    if (!row) return;
    row->SetAsLastSibling();
    SetRank(row, i);
    if (auto* name = TextAt(row, "Name")) name->SetText(list[i].Name);
    if (auto* level = TextAt(row, "Level")) level->SetText(CountText(list[i].Level));
  }
}

// Works only from its arguments, which makes the result repeatable for a given now. A mode with no
// entry in one of the record's maps leaves the matching fields at their initial values or at 0.
CanvasLobby::ModeStatistics CanvasLobby::Statistics(const Data::Record& record, GameMode mode, Data::DateTime now) {
  ModeStatistics out;
  // The empty check guards both steps below: max_element would return end(), which must not be
  // dereferenced, and the average would divide by zero.
  if (auto it = record.ModeSurvivalTimes.find(mode); it != record.ModeSurvivalTimes.end() && !it->second.empty()) {
    const auto& times = it->second;
    out.bestTime = *std::max_element(times.begin(), times.end());
    // Starting from 0.f sums in float; a plain 0 would sum in int and drop the fraction at every
    // step. Times of 60 and 91 give a best of 91 and an average of 75.5.
    out.averageTime = std::accumulate(times.begin(), times.end(), 0.f) / static_cast<float>(times.size());
  }
  if (auto it = record.ModeLiveProb.find(mode); it != record.ModeLiveProb.end() && !it->second.empty()) {
    float all = 0, recent = 0;
    int recentCount = 0;
    for (const auto& [when, value] : it->second) {
      all += value;
      // Whole days are rounded down, so an entry 6 days and 23 hours old counts as 6 and is
      // recent, while one of exactly 7 days is not. An entry dated after now gives a negative
      // number and is recent too.
      const auto days = std::chrono::floor<std::chrono::days>(now - when).count();
      if (days <= 6) {
        recent += value;
        ++recentCount;
      }
    }
    out.liveAll = all / static_cast<float>(it->second.size());
    // With old entries only, recentCount is 0 and the recent average is 0 instead of a division by
    // zero. A 40 from today and a 20 from ten days ago give liveAll 30 and liveRecent 40.
    out.liveRecent = recentCount ? recent / static_cast<float>(recentCount) : 0.f;
  }
  // Uses find because operator[] cannot be used on a const map; a missing mode reads as 0.
  auto value = [mode](const std::map<GameMode, int32_t>& map) {
    auto it = map.find(mode);
    return it == map.end() ? 0 : it->second;
  };
  out.kills = value(record.ModeKill);
  out.plays = value(record.ModePlay);
  out.maxKill = value(record.ModeMaxKill);
  out.wins = value(record.ModeWin);
  if (auto it = record.ModeClassCount.find(mode); it != record.ModeClassCount.end()) {
    const auto& counts = it->second;
    // SNIPER's count is the mark to beat, and only a strictly higher count sets favourite. With
    // SNIPER 4, MECHANIC 4 and CAR_RACER 5 the result is CAR_RACER; without the 5, favourite would
    // keep its initial value.
    auto held = counts.find(PlayerClassType::SNIPER);
    int32_t most = held == counts.end() ? 0 : held->second;
    for (const auto& [cls, count] : counts)
      if (count > most) {
        most = count;
        out.favourite = cls;
      }
  }
  return out;
}

// Draws from the record in the session's profile and sends no request, unlike the ranking tabs.
// Each text is checked by itself, so a view lacking one still fills the others.
void CanvasLobby::Leaderboard(GameMode mode) {
  const int index = ModeIndex(mode);
  SelectTab(leaderboard_.tabs,
            index < 0 ? leaderboard_.tabs.size() : static_cast<std::size_t>(index));
  // A clock set in services_ replaces the local time, and with it the point from which Statistics
  // counts recent days.
  const auto now = services_.clock ? services_.clock() : Data::LocalNow();
  const ModeStatistics s = Statistics(Redzone::Session::Current().Profile().record, mode, now);
  if (leaderboard_.timeText)
    leaderboard_.timeText->SetText(LocalizeValue(
        "CODE_LOBBY_LEADERBOARD_TIME", {Util::TimeToString(static_cast<int>(s.bestTime)),
                                        Util::TimeToString(static_cast<int>(s.averageTime))}));
  if (leaderboard_.liveText)
    leaderboard_.liveText->SetText(LocalizeValue(
        "CODE_LOBBY_LEADERBOARD_LIVE", {OneDecimal(s.liveAll), OneDecimal(s.liveRecent)}));
  if (leaderboard_.killText)
    leaderboard_.killText->SetText(LocalizeValue(
        "CODE_LOBBY_LEADERBOARD_KILL", {std::to_string(s.kills), std::to_string(s.plays)}));
  if (leaderboard_.maxKillText)
    leaderboard_.maxKillText->SetText(
        LocalizeValue("CODE_LOBBY_LEADERBOARD_MAXKILL", {std::to_string(s.maxKill)}));
  if (leaderboard_.surviveText)
    leaderboard_.surviveText->SetText(
        LocalizeValue("CODE_LOBBY_LEADERBOARD_SURVIVE", {std::to_string(s.wins)}));
  if (Redzone::Find(&Redzone::Session::game)) {
    const auto& classes = Redzone::Session::Current().Tables().classData;
    // Tested before favourite is used, since Statistics returns a favourite even when no class was
    // counted.
    if (s.plays <= 0) {
      // No match played yet: no class is the favourite.
      if (leaderboard_.classText)
        leaderboard_.classText->SetText(
            LocalizeValue("CODE_LOBBY_LEADERBOARD_CLASS", {Localize("CODE_ITEM_NONE")}));
      // Clears the icon that a mode shown earlier may have left.
      if (leaderboard_.classImage) leaderboard_.classImage->sprite = nullptr;
    } else if (auto it = classes.find(s.favourite); it != classes.end()) {
      if (leaderboard_.classText)
        leaderboard_.classText->SetText(
            LocalizeValue("CODE_LOBBY_LEADERBOARD_CLASS",
                          {"<color=#e2000b>" + Localize(it->second.NameAlias) + "</color>"}));
      if (leaderboard_.classImage)
        leaderboard_.classImage->sprite = engine::Resources::LoadSprite("Icon/" + it->second.Icon);
    }
  }
}

// A clip still running for an earlier win is stopped before the text changes, and Play follows
// SetActive so that it starts on a shown banner. A banner without an Animation still shows its
// text.
void CanvasLobby::ShowWinNotify(const std::string& content) {
  if (!win_.banner) return;
  auto* anim = win_.banner->GetComponent<engine::Animation>();
  if (anim) anim->Stop();
  if (win_.text) win_.text->SetText(content);
  win_.banner->SetActive(true);
  if (anim) anim->Play(WIN_CLIP);
}

}  // namespace UI
