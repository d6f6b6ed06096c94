// The whole screen painted as text, in English, Korean and Japanese, with
// ordinary and with long names, at 80 x 24 and 120 x 40, against the files in
// golden/. To refresh them on purpose after a change of the layout, run the
// test with REDZONE_UPDATE_GOLDEN=1 and review the diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "GameWorld.h"

using GameStruct::ConsumableType;
using GameStruct::ItemType;
using GameStruct::Language;

namespace {

// Compares whole painted screens with stored text, so that a change of layout, wording or glyphs
// shows as a difference. A Shot names the language, size and file of one comparison; its last
// field defaults to false, so a four-value entry means ordinary names. Paint builds the match
// screen, GoldenTest compares it with its file, and WeatherTest paints it again with rain and
// radiation and checks it cell by cell against that same file, which must therefore exist first.
// MapGolden and the inventory test set up worlds of their own. A refresh run writes the files and
// skips the final comparison.
struct Shot {
  Language lang;
  int width, height;
  const char* file;
  bool longNames = false;  // the longest weapon, armour, vehicle and zone names and a long player name
};

// A sniper in the middle of a Seoul match: gear, two quick slots, a few log
// lines typed out, markers on the minimap; with `weather`, rain and the red
// zone's radiation on while the log types.
std::string Paint(const Shot& shot, bool weather = false) {
  GameWorld w(shot.lang, shot.width, shot.height);
  auto& p = w.player();
  p.Health = 82;
  if (shot.longNames) p.Name = "Constantinople";
  // Long names change only the data ids and the player's name, so both variants fill the same
  // slots and differ in the length of what is painted.
  const int32_t weapon = shot.longNames ? 40 : 52;
  w.Add(ItemType::WEAPON, 1, weapon);
  // The ammunition id is read from the chosen weapon, so that 52 and 40 both get rounds that fit.
  // With a wrong id the weapon line would paint its figure for missing ammunition instead.
  w.Add(ItemType::BULLET, 2, GameWorld::Game().GetWeapon(weapon).BulletID, 45);
  w.Add(ItemType::ARMOR, 3, shot.longNames ? 4 : 6, 1, 60);
  w.Add(ItemType::VEHICLE, 4, shot.longNames ? 9 : 4, 1, 40);
  w.Add(ItemType::VEST, 5, 4);
  w.Add(ItemType::CONSUMABLE, 6, 0, 3, 0, ConsumableType::BANDAGE);
  w.Add(ItemType::CONSUMABLE, 7, 0, 1, 0, ConsumableType::GRENADE);
  auto& inv = w.inv();
  inv.WeaponIdx = 1;
  inv.ArmorIdx = 3;
  inv.VehicleIdx = 4;
  inv.VestIdx = 5;
  inv.ConsumeIdx = {6, 7};
  w.match().tempOrder = 12;
  w.match().tempStartUser = 20;
  w.match().deactiveZone = {{0, 0}, {1, 0}, {0, 1}};
  // Show starts a match afresh, with the kill count at 0 and an empty log. The kill count and the
  // log lines are therefore set after it; put in earlier, they would not be on the painted screen.
  w.Show();
  w.match().tempMaxKill = 1;
  w.match().currentZone.Hide = true;
  w.canvas().ChangeMode(UI::UIMode::ZONE);
  // The refresh paints the player and match data as they are at this moment, so it has to follow
  // the assignments above.
  w.canvas().UIUpdate();
  const auto zone = GameWorld::Game().GetZone(1000, shot.longNames ? 1009 : 1010);
  w.canvas().SetZoneName(w.Text(zone.NameAlias.c_str()));
  w.canvas().UpdateMinimapMe();
  w.canvas().UpdateMinimapOther(1011);
  w.canvas().UpdateMinimapRadial(2, 0, 1, 0);
  // Empty handlers are enough to fill two directions of the pad, since no key is pressed before
  // the screen is taken.
  UI::ButtonCtrl& pad = *w.canvas().rightColumn().buttonCtrl;
  pad.SetButton(GameStruct::Direction::UP, [] {});
  pad.SetButton(GameStruct::Direction::RIGHT, [] {});
  w.log().AddText(w.Text(zone.DescAlias.c_str()), 0);
  w.log().AddText(w.Text("CODE_SKILL_READY"), 1);
  // Switched on before the log is drained, so the effects run through the frames in which the
  // lines are typed.
  if (weather) {
    w.canvas().ShowEffect(UI::EffectType::RAIN, true);
    w.canvas().ShowEffect(UI::EffectType::RADIO, true);
  }
  // Lets the queued lines finish typing; otherwise the text would depend on how far the typing had
  // come.
  w.DrainLog();
  return w.h().Screen();
}

std::string GoldenPath(const std::string& file) { return std::string(REDZONE_SOURCE_DIR) + "/tests/ui/game/golden/" + file; }

// A file that can't be opened gives an empty string and no error. Callers have to treat empty as
// missing, or let the comparison with a painted screen fail.
std::string ReadGolden(const std::string& file) {
  std::ifstream in(GoldenPath(file), std::ios::binary);
  std::stringstream want;
  want << in.rdbuf();
  return want.str();
}

// Decodes UTF-8 into rows of code points, so that two screens can be compared glyph by glyph
// although their glyphs differ in byte length. The input must be well-formed UTF-8, as
// continuation bytes are taken without a check.
std::vector<std::u32string> Rows(const std::string& screen) {
  // Starting with one row means that empty text gives one empty row, and text ending in a line
  // break gives an extra empty row at the end.
  std::vector<std::u32string> rows(1);
  for (std::size_t i = 0; i < screen.size();) {
    const auto b = static_cast<unsigned char>(screen[i]);
    // The lead byte tells the length, and the mask on the next line keeps its payload bits. For │,
    // bytes E2 94 82, n is 3 and the mask 0x0F, so c goes from 0x2 to 0x94 to 0x2502.
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(screen[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(n);
    if (c == U'\n')
      rows.emplace_back();
    else
      rows.back() += c;
  }
  return rows;
}

class GoldenTest : public testing::TestWithParam<Shot> {};

// Either writes the file or compares with it, never both: GTEST_SKIP leaves the test, so a refresh
// run reports skipped tests and not passed ones.
TEST_P(GoldenTest, ScreenMatchesItsGoldenText) {
  const Shot& shot = GetParam();
  const std::string screen = Paint(shot);
  const std::string path = std::string(REDZONE_SOURCE_DIR) + "/tests/ui/game/golden/" + shot.file;
  // Only the exact value 1 refreshes; unset, empty or other values compare as usual.
  if (const char* update = std::getenv("REDZONE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    // The file ends with a line break that the painted screen lacks, so the comparison below adds
    // the same one. Binary mode on both sides keeps line ends from being translated.
    std::ofstream(path, std::ios::binary) << screen << '\n';
    GTEST_SKIP() << "wrote " << path;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "no golden text at " << path << "; run with REDZONE_UPDATE_GOLDEN=1 to write it";
  std::stringstream want;
  want << in.rdbuf();
  EXPECT_EQ(screen + '\n', want.str()) << "painted:\n" << screen;
}

// The test name is the file name up to its first dot, so game_en_80x24.txt runs as game_en_80x24.
// GoogleTest wants these names unique within the suite and made of letters, digits and
// underscores, which binds the file names too.
INSTANTIATE_TEST_SUITE_P(Screens, GoldenTest,
                         testing::Values(Shot{Language::ENGLISH, 80, 24, "game_en_80x24.txt"},
                                         Shot{Language::ENGLISH, 120, 40, "game_en_120x40.txt"},
                                         Shot{Language::KOREAN, 80, 24, "game_ko_80x24.txt"},
                                         Shot{Language::KOREAN, 120, 40, "game_ko_120x40.txt"},
                                         Shot{Language::JAPANESE, 80, 24, "game_jp_80x24.txt"},
                                         Shot{Language::JAPANESE, 120, 40, "game_jp_120x40.txt"},
                                         Shot{Language::ENGLISH, 80, 24, "game_en_long_80x24.txt", true},
                                         Shot{Language::ENGLISH, 120, 40, "game_en_long_120x40.txt", true},
                                         Shot{Language::KOREAN, 80, 24, "game_ko_long_80x24.txt", true},
                                         Shot{Language::KOREAN, 120, 40, "game_ko_long_120x40.txt", true},
                                         Shot{Language::JAPANESE, 80, 24, "game_jp_long_80x24.txt", true},
                                         Shot{Language::JAPANESE, 120, 40, "game_jp_long_120x40.txt", true}),
                         [](const testing::TestParamInfo<Shot>& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

// Rain and radiation over the same screen: every character of the plain
// screen is still there; the weather only took cells that were blank (and
// the radiation mark a cell of the rule).
class WeatherTest : public testing::TestWithParam<Shot> {};

TEST_P(WeatherTest, RainAndRadiationKeepEveryCharacter) {
  const Shot& shot = GetParam();
  const std::string screen = Paint(shot, true);
  // The plain screen comes from disk and is not painted again, so this file is needed even on a
  // refresh run.
  const std::string plain = ReadGolden(shot.file);
  ASSERT_FALSE(plain.empty()) << "no golden text " << shot.file;
  // The stored text ends in a line break, so one is added to the painted screen; without it the
  // row counts would differ by one.
  const auto before = Rows(plain), after = Rows(screen + '\n');
  // Stops here on a mismatch, because the loop uses the same row index for both screens.
  ASSERT_EQ(before.size(), after.size());
  const std::u32string weatherGlyphs = U"╷│·˙☢";
  int drawn = 0;
  for (std::size_t y = 0; y < before.size(); ++y) {
    const std::u32string& b = before[y];
    const std::u32string& a = after[y];
    for (std::size_t x = 0; x < std::max(a.size(), b.size()); ++x) {
      // A row that ends early counts as filled up with blanks, so weather drawn beyond the end of
      // a plain row is still compared with a space.
      const char32_t was = x < b.size() ? b[x] : U' ';
      const char32_t now = x < a.size() ? a[x] : U' ';
      if (was == now) continue;
      // The radiation mark sits on the rule beside the log, a border and no text.
      if (was == U'│' && now == U'☢') continue;
      EXPECT_EQ(was, U' ') << "row " << y << " column " << x << " lost a character:\n" << screen;
      EXPECT_NE(weatherGlyphs.find(now), std::u32string::npos) << "row " << y << " column " << x;
      ++drawn;
    }
  }
  // Marks on the rule were passed over before the count, so this asks for at least one glyph drawn
  // in a blank cell.
  EXPECT_GT(drawn, 0) << "the weather shows nowhere:\n" << screen;
  EXPECT_NE(screen.find("☢"), std::string::npos) << screen;

  // Puts the suffix before the extension: game_en_80x24.txt becomes game_en_80x24_weather.txt.
  const std::string file = std::string(shot.file).insert(std::string(shot.file).find('.'), "_weather");
  if (const char* update = std::getenv("REDZONE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(GoldenPath(file), std::ios::binary) << screen << '\n';
    GTEST_SKIP() << "wrote " << file;
  }
  EXPECT_EQ(screen + '\n', ReadGolden(file)) << "painted:\n" << screen;
}

// The entries name the plain files; the weather file names are derived from them in the test. An
// entry added here needs its plain file written by GoldenTest.
INSTANTIATE_TEST_SUITE_P(Screens, WeatherTest,
                         testing::Values(Shot{Language::ENGLISH, 80, 24, "game_en_80x24.txt"},
                                         Shot{Language::ENGLISH, 120, 40, "game_en_120x40.txt"},
                                         Shot{Language::KOREAN, 80, 24, "game_ko_80x24.txt"},
                                         Shot{Language::KOREAN, 120, 40, "game_ko_120x40.txt"},
                                         Shot{Language::JAPANESE, 80, 24, "game_jp_80x24.txt"},
                                         Shot{Language::JAPANESE, 120, 40, "game_jp_120x40.txt"},
                                         Shot{Language::ENGLISH, 80, 24, "game_en_long_80x24.txt", true},
                                         Shot{Language::ENGLISH, 120, 40, "game_en_long_120x40.txt", true},
                                         Shot{Language::KOREAN, 80, 24, "game_ko_long_80x24.txt", true},
                                         Shot{Language::KOREAN, 120, 40, "game_ko_long_120x40.txt", true},
                                         Shot{Language::JAPANESE, 80, 24, "game_jp_long_80x24.txt", true},
                                         Shot{Language::JAPANESE, 120, 40, "game_jp_long_120x40.txt", true}),
                         [](const testing::TestParamInfo<Shot>& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace

namespace {

// The inventory panel over the log at the smallest size: entries fit.
TEST(GoldenPanels, InventoryFitsOverTheLogAt80x24) {
  GameWorld w(Language::ENGLISH, 80, 24);
  // Two weapons, with the second in use, so the panel has both a stored entry and one marked as in
  // use.
  w.Add(ItemType::WEAPON, 1, 52);
  w.Add(ItemType::WEAPON, 2, 3);
  w.inv().WeaponIdx = 2;
  w.Show();
  w.h().PressChar(U'w');
  w.h().Step();
  const std::string screen = w.h().Screen();
  EXPECT_NE(screen.find("⌐ " + w.Text("UI_WEAPON_SVD")), std::string::npos) << screen;
  EXPECT_NE(screen.find(w.Text("UI_INVEN_IN_USE")), std::string::npos) << screen;
  // Both key hints are sought as one string, so they must stand side by side on one row, with
  // neither label shortened.
  EXPECT_NE(screen.find("[E] " + w.Text("CODE_INVENTORY_UNEQUIP") + " [D] " + w.Text("UI_BTN_DROP")), std::string::npos)
      << screen;
}

}  // namespace

namespace {

// The 5 x 5 map at the smallest size with Seoul's longest names: every label
// keeps to its cell, a word too long for it is shortened with a mark, the
// player's cell carries its glyph.
class MapGolden : public testing::TestWithParam<Shot> {};

TEST_P(MapGolden, LabelsFitTheirCells) {
  const Shot& shot = GetParam();
  GameWorld w(shot.lang, shot.width, shot.height);
  w.Show();
  std::vector<int32_t> ids;
  for (const auto& [id, zone] : GameWorld::Game().zoneData.at(1000)) ids.push_back(id);
  // Sorted so that the cells don't depend on the order in which the container is walked, then cut
  // to the 25 that a 5 x 5 map holds.
  std::sort(ids.begin(), ids.end());
  ids.resize(std::min<std::size_t>(ids.size(), 25));
  w.player().ZoneID = 1009;
  std::vector<int32_t> list(ids.begin(), ids.end());
  // The offset travels inside the id: a zone 1001 would be listed as 11001.
  list[0] = 10000 + list[0];  // one cell inside the red zone
  w.canvas().ShowMap(list);
  w.h().Step();
  const std::string screen = w.h().Screen();
  // Checked ahead of the refresh branch, so a run that rewrites the file still reports a map
  // without the player's glyph.
  EXPECT_NE(screen.find("@"), std::string::npos) << screen;
  if (const char* update = std::getenv("REDZONE_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    std::ofstream(GoldenPath(shot.file), std::ios::binary) << screen << '\n';
    GTEST_SKIP() << "wrote " << shot.file;
  }
  EXPECT_EQ(screen + '\n', ReadGolden(shot.file)) << "painted:\n" << screen;
}

INSTANTIATE_TEST_SUITE_P(Screens, MapGolden,
                         testing::Values(Shot{Language::ENGLISH, 80, 24, "map_en_80x24.txt"},
                                         Shot{Language::KOREAN, 80, 24, "map_ko_80x24.txt"},
                                         Shot{Language::JAPANESE, 80, 24, "map_jp_80x24.txt"},
                                         Shot{Language::ENGLISH, 120, 40, "map_en_120x40.txt"}),
                         [](const testing::TestParamInfo<Shot>& info) {
                           std::string n = info.param.file;
                           return n.substr(0, n.find('.'));
                         });

}  // namespace
