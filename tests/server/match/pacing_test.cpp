// Battles paced for reading: in the normal profile two exchanges are never
// closer than the time the client's log needs to type one, in any language.

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "QuietMatch.h"
#include "data/DataText.h"
#include "tui/FrameLoop.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/TypingText.h"

namespace RedzoneTest {
namespace {

using namespace RedzoneMatch;
using GameStruct::BattleEffect;
using GameStruct::Language;

size_t CodePoints(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Seconds the log takes for one typed row: a character per step (the blank
// lines before it count as characters), one more step to see it done, a
// frame for the next pop, and never less than the pop interval.
double RowSeconds(size_t chars) {
  return std::max<double>(UI::ScrollCtrl::POP_INTERVAL,
                          (static_cast<double>(chars) + 1) * UI::TypingText::STEP + tui::FrameLoop::kFrameSeconds);
}

// The expected typing time of one exchange with this weapon: the attack
// row, then the outcome row (drawn from its group) and, after a hit, the
// health row; outcomes weighted by the weapon's accuracy and critical chance.
double ExchangeSeconds(const Data::DataText& text, const Data::DataGame& game, const GameStruct::Weapon& w,
                       const MatchSettings& s) {
  const std::string name = "Raven42";  // a bot's name: a call sign and two digits
  const std::string weapon = text.GetText(w.NameAlias);
  const auto outcome = [&](const std::string& group) {
    const auto it = game.descData.find(group);
    if (it == game.descData.end() || it->second.empty())
      return RowSeconds(CodePoints(text.GetTextValue(group, {name, weapon, "12"})));
    double sum = 0;
    for (const auto& key : it->second) sum += RowSeconds(CodePoints(text.GetTextValue(key, {name, weapon, "12"})));
    return sum / static_cast<double>(it->second.size());
  };
  const double attack = RowSeconds(1 + CodePoints(text.GetTextValue(w.AttackAlias, {name, weapon})));
  const double health = RowSeconds(CodePoints(text.GetTextValue("CODE_BATTLE_HEALTH", {name, "64"})));
  const double hit = std::clamp(w.Accuracy, 5.0f, 98.0f) / 100.0, crit = w.Critical / 100.0;
  const double smash = s.smashChance / 100.0, smashHit = smash * 0.6 * hit;
  return attack + (1 - smash) * hit * (1 - crit) * (outcome(w.NormalAlias) + health) +
         (1 - smash) * hit * crit * (outcome(w.CriticalAlias) + health) + (1 - smash) * (1 - hit) * outcome(w.MissAlias) +
         smashHit * (RowSeconds(CodePoints(text.GetTextValue(w.SmashAlias, {name, weapon, "12"}))) + health) +
         (smash - smashHit) * outcome(w.SmashMissAlias);
}

TEST(ReadingPace, TheNormalGapLeavesTimeToTypeAnExchangeInEveryLanguage) {
  Data::DataGame game(REDZONE_SOURCE_DIR "/assets/Data");
  const MatchSettings normal = MatchSettings::Normal();
  double budget = 0;
  for (const Language lang : {Language::KOREAN, Language::ENGLISH, Language::JAPANESE, Language::CHINESE_TRADITIONAL,
                              Language::CHINESE_SIMPLIFIED}) {
    const Data::DataText text(lang, REDZONE_SOURCE_DIR "/assets/Data");
    std::vector<double> each;
    for (const auto& [id, w] : game.weaponData) each.push_back(ExchangeSeconds(text, game, w, normal));
    ASSERT_FALSE(each.empty());
    const double mean = std::accumulate(each.begin(), each.end(), 0.0) / static_cast<double>(each.size());
    std::printf("%-4s exchange typing: mean %.2f s, longest weapon %.2f s\n", Data::LanguageElement(lang), mean,
                *std::max_element(each.begin(), each.end()));
    budget = std::max(budget, mean);
  }
  EXPECT_GE(normal.exchangeGap, budget);
  EXPECT_LT(normal.exchangeGap, budget * 1.5) << "a battle this slow drags";
}

struct Exchange {
  double at;
  int16_t effect;
  float damage;
  int32_t attacker;
  friend bool operator==(const Exchange& a, const Exchange& b) {
    return a.effect == b.effect && a.damage == b.damage && a.attacker == b.attacker;
  }
};

class BattlePace : public QuietMatch {
 protected:
  // The two meet and fight to the end; the exchanges the listener was told,
  // and when the battle started.
  std::vector<Exchange> Duel(double gap, double& startedAt) {
    MatchSettings s = Quiet(MatchSettings::Normal());
    s.exchangeGap = gap;
    s.encounterChance = 100.0;
    Begin(s, 23, true);  // the other one has a gun too: two weapons, two clocks
    for (int guard = 0; Who(kListener).battle < 0 && guard < 100000; ++guard) {
      if (!Who(kOther).moving && Who(kOther).battle < 0 && Who(kOther).slot != Who(kListener).slot)
        Move(kOther, NextHop(Who(kOther).slot, Who(kListener).slot));
      Run(0.1);
    }
    EXPECT_GE(Who(kListener).battle, 0);
    while (!match_->Over() && Who(kListener).alive && Who(kListener).battle >= 0) Run(0.1);
    std::vector<Exchange> seen;
    startedAt = -1;
    const auto& sent = out_.sent[kListener];
    for (size_t i = 0; i < sent.size(); ++i) {
      const auto id = static_cast<PROTOCOL>(sent[i].protocol_id);
      if (id == PROTOCOL::BATTLE_START_NOTIFY && startedAt < 0) startedAt = out_.sentAt[kListener][i];
      if (id != PROTOCOL::BATTLE_INFO_NOTIFY) continue;
      const auto info = ReadSent<Messages::BattleInfoNotify>(sent[i]);
      seen.push_back({out_.sentAt[kListener][i], static_cast<int16_t>(info.effect), info.damage, info.attackerId});
    }
    return seen;
  }
};

TEST_F(BattlePace, ExchangesKeepTheGapAndTheBlowsStayThoseOfTheWeapons) {
  const double gap = MatchSettings::Normal().exchangeGap;
  double pacedStart = 0, briskStart = 0;
  const std::vector<Exchange> paced = Duel(gap, pacedStart);
  ASSERT_GE(paced.size(), 4u);
  EXPECT_GE(paced.front().at - pacedStart, gap - 1e-9);
  for (size_t i = 1; i < paced.size(); ++i) EXPECT_GE(paced[i].at - paced[i - 1].at, gap - 1e-9) << i;

  // The same match with the weapons' own clocks: the same blows in the same
  // order, only closer together.
  const std::vector<Exchange> brisk = Duel(0.0, briskStart);
  EXPECT_EQ(paced, brisk);
  EXPECT_LT(brisk.back().at - briskStart, paced.back().at - pacedStart);
}

}  // namespace
}  // namespace RedzoneTest
