// The whole screen painted as text, in English and Korean, at 80 x 24 and
// 120 x 40, against the files in golden/. To refresh them on purpose after a
// change of the layout, run the test with REDZONE_UPDATE_GOLDEN=1 and review
// the diff.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "GameWorld.h"

using GameStruct::ConsumableType;
using GameStruct::ItemType;
using GameStruct::Language;

namespace {

struct Shot {
  Language lang;
  int width, height;
  const char* file;
};

// A sniper in the middle of a Seoul match: gear, two quick slots, a few log
// lines typed out, markers on the minimap.
std::string Paint(const Shot& shot) {
  GameWorld w(shot.lang, shot.width, shot.height);
  auto& p = w.player();
  p.Health = 82;
  w.Add(ItemType::WEAPON, 1, 52);
  w.Add(ItemType::BULLET, 2, 4, 45);
  w.Add(ItemType::ARMOR, 3, 6, 1, 60);
  w.Add(ItemType::VEHICLE, 4, 4, 1, 40);
  w.Add(ItemType::VEST, 5, 4);
  w.Add(ItemType::CONSUMABLE, 6, 0, 3, 0, ConsumableType::BANDAGE);
  w.Add(ItemType::CONSUMABLE, 7, 0, 1, 0, ConsumableType::GRENADE);
  auto& inv = w.inv();
  inv.WeaponIdx = 1;
  inv.ArmorIdx = 3;
  inv.VehicleIdx = 4;
  inv.VestIdx = 5;
  inv.ConsumeIdx = {6, 7};
  w.play().tempOrder = 12;
  w.play().tempStartUser = 20;
  w.play().deactiveZone = {{0, 0}, {1, 0}, {0, 1}};
  w.Show();
  w.play().tempMaxKill = 1;
  w.play().currentZone.Hide = true;
  w.canvas().ChangeMode(UI::UIMode::ZONE);
  w.canvas().UIUpdate();
  const auto zone = GameWorld::Game().GetZone(1000, 1010);
  w.canvas().SetZoneName(w.Text(zone.NameAlias.c_str()));
  w.canvas().UpdateMinimapMe();
  w.canvas().UpdateMinimapOther(1011);
  w.canvas().UpdateMinimapRadial(2, 0, 1, 0);
  UI::ButtonCtrl& pad = *w.canvas().buttonCtrl;
  pad.SetButton(GameStruct::Direction::UP, [] {});
  pad.SetButton(GameStruct::Direction::RIGHT, [] {});
  w.log().AddText(w.Text(zone.DescAlias.c_str()), 0);
  w.log().AddText(w.Text("CODE_SKILL_READY"), 1);
  w.DrainLog();
  return w.h().Screen();
}

class GoldenTest : public testing::TestWithParam<Shot> {};

TEST_P(GoldenTest, ScreenMatchesItsGoldenText) {
  const Shot& shot = GetParam();
  const std::string screen = Paint(shot);
  const std::string path = std::string(REDZONE_SOURCE_DIR) + "/tests/ui/game/golden/" + shot.file;
  if (const char* update = std::getenv("REDZONE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary) << screen << '\n';
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden text at " << path << "; run with REDZONE_UPDATE_GOLDEN=1 to write it";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(screen + '\n', want.str()) << "painted:\n" << screen;
}

INSTANTIATE_TEST_SUITE_P(Screens, GoldenTest,
                         testing::Values(Shot{Language::ENGLISH, 80, 24, "game_en_80x24.txt"},
                                         Shot{Language::ENGLISH, 120, 40, "game_en_120x40.txt"},
                                         Shot{Language::KOREAN, 80, 24, "game_ko_80x24.txt"},
                                         Shot{Language::KOREAN, 120, 40, "game_ko_120x40.txt"}),
                         [](const testing::TestParamInfo<Shot>& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace

namespace {

// The inventory panel over the log at the smallest size: entries fit.
TEST(GoldenPanels, InventoryFitsOverTheLogAt80x24) {
  GameWorld w(Language::ENGLISH, 80, 24);
  w.Add(ItemType::WEAPON, 1, 52);
  w.Add(ItemType::WEAPON, 2, 3);
  w.inv().WeaponIdx = 2;
  w.Show();
  w.h().PressChar(U'w');
  w.h().Step();
  const std::string screen = w.h().Screen();
  EXPECT_NE(screen.find("⌐ " + w.Text("UI_WEAPON_SVD")), std::string::npos) << screen;
  EXPECT_NE(screen.find(w.Text("UI_INVEN_IN_USE")), std::string::npos) << screen;
  EXPECT_NE(screen.find("[E] " + w.Text("CODE_INVENTORY_UNEQUIP") + " [D] " + w.Text("UI_BTN_DROP")), std::string::npos)
      << screen;
}

}  // namespace
