// The lobby's row templates and the pictures the sprite manifest may lack.
#include "data/DataGame.h"
#include "engine/Layout.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyPages.h"
#include "ui/lobby/LobbyView.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using engine::Color;
using engine::Node;
using namespace LobbyView;

namespace {

// The lobby's backgrounds, a dark and a light set; the first of each is in
// the sprite manifest, the rest are drawn here when the manifest lacks them.
const std::vector<engine::Sprite>& ExtraBackgrounds() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<engine::Sprite> sprites = [] {
    auto make = [](const char* name, const char* glyph, Color bg, Color fg) {
      engine::Sprite s;
      s.name = name;
      s.glyph = glyph;
      s.glyphWidth = 1;
      s.bg = bg;
      s.fg = fg;
      s.tile = true;
      return s;
    };
    // Both pictures of a set share one ground, and their glyphs differ from it only slightly, such
    // as 26, 32, 38 on 12, 14, 16, which keeps the pattern faint behind the text.
    const Color darkBg = Color::RGB(12, 14, 16), lightBg = Color::RGB(232, 232, 228);
    return std::vector<engine::Sprite>{
        make("Background/Lobby/DarkRain", "╎", darkBg, Color::RGB(26, 32, 38)),
        make("Background/Lobby/DarkBlocks", "▫", darkBg, Color::RGB(30, 30, 36)),
        make("Background/Lobby/LightRain", "╎", lightBg, Color::RGB(212, 212, 208)),
        make("Background/Lobby/LightBlocks", "▫", lightBg, Color::RGB(214, 214, 210)),
    };
  }();
  return sprites;
}

}  // namespace

// Gives just the pictures the store holds, in the order named, so the list may have from zero to
// three entries and an index does not stand for a fixed picture. The drawn ones are there only
// once RegisterLobbyTemplates has run.
SpriteList LobbyBackgrounds(const engine::ResourceStore& store, bool dark) {
  std::vector<std::string> names =
      dark ? std::vector<std::string>{"Background/BlackCity", "Background/Lobby/DarkRain",
                                      "Background/Lobby/DarkBlocks"}
           : std::vector<std::string>{"Background/WhiteCity", "Background/Lobby/LightRain",
                                      "Background/Lobby/LightBlocks"};
  SpriteList out;
  for (const auto& n : names)
    if (store.HasSprite(n)) out.push_back(store.LoadSprite(n));
  return out;
}

namespace {

// Lays out the row with its texts and icon empty: a button over a head line of key, icon and
// title, with the description below. The head's title has width 0 and takes what the first two
// leave.
void ClassListRow(Node& row) {
  row.AddComponent<engine::Button>();
  auto* column = row.AddComponent<engine::VerticalLayoutGroup>();
  column->childForceExpandHeight = false;
  Node* head = Row(row, "Head");
  Cell(*head, "Key", "", 3, Role::Accent);
  Node* icon = head->AddChild("Icon");
  icon->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  icon->AddComponent<engine::Image>();
  Cell(*head, "Title", "", 0, Role::Accent)->bold = true;
  Node* desc = row.AddChild("Desc");
  RowLabel(*desc, "", Role::Dim);
}

void LobbyUserRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->childForceExpandHeight = false;
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  Node* badge = row.AddChild("Badge");
  badge->AddComponent<engine::LayoutElement>()->preferredWidth = 1;
  badge->AddComponent<engine::Image>();
  // Rich text is off, so a player name containing markup is shown as typed and cannot change the
  // look of the row.
  Cell(row, "Name", "", 20)->richText = false;
  Cell(row, "Class", "", 16, Role::Dim);
  // Has its text from the start, unlike the other cells.
  Cell(row, "Owner", Localize("UI_ROOM_OWNER"), 0, Role::Accent);
}

// The rank cell: the text from the fourth row on, a medal for the first three.
void RankCell(Node& row) {
  // The medals hang below the text node itself, so this node must stay active for a medal to show;
  // SetRank blanks the text for the first three rows for that reason.
  Node* rank = row.AddChild("Rank");
  auto* t = RowLabel(*rank, "");
  t->wrap = false;
  rank->AddComponent<engine::LayoutElement>()->preferredWidth = 6;
  const Color medals[] = {Color::RGB(230, 180, 30), Color::RGB(180, 180, 190),
                          Color::RGB(190, 110, 50)};
  for (int m = 0; m < 3; ++m) {
    // SetRank finds the medals by these names, Medal0 to Medal2, so both places have to change
    // together.
    Node* medal = rank->AddChild("Medal" + std::to_string(m));
    // All three medals share the same spot, which works because SetRank leaves at most one of them
    // active.
    medal->rectTransform().SetRect(1, 0, 1, 1);
    auto* mark = medal->AddComponent<engine::Text>("●");
    mark->color = medals[m];
    medal->SetActive(false);
  }
}

// ShowRankingList finds the cells by name, and TextAt returns null for an unknown one. Renaming
// "Name", "Wins" or "Kills" here alone would leave that column blank without an error.
void GameRankingRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->childForceExpandHeight = false;
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  RankCell(row);
  Cell(row, "Name", "", 20)->richText = false;
  Cell(row, "Wins", "", 10);
  Cell(row, "Kills", "", 10);
}

// The counterpart of GameRankingRow for ShowTotalRankingList, which looks up "Level" by name in
// the same way.
void TotalRankingRow(Node& row) {
  auto* group = row.AddComponent<engine::HorizontalLayoutGroup>();
  group->spacing = 1;
  group->childForceExpandHeight = false;
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  RankCell(row);
  Cell(row, "Name", "", 20)->richText = false;
  Cell(row, "Level", "", 10);
}

void ReportListRow(Node& row) {
  row.AddComponent<engine::Button>();
  row.AddComponent<engine::LayoutElement>()->preferredHeight = 1;
  Node* text = row.AddChild("Text");
  text->rectTransform().SetStretch(1, 0, 0, 0);
  auto* t = RowLabel(*text, "");
  // Markup is not read and long text does not wrap, so the row keeps to its single line.
  t->richText = false;
  t->wrap = false;
}

// The lobby's pictures that the sprite manifest may lack.
const std::vector<engine::Sprite>& DrawnSprites() {
  static const std::vector<engine::Sprite> sprites = [] {
    auto glyph = [](const char* name, const char* g, std::optional<Color> fg,
                    std::optional<Color> bg = std::nullopt, bool tile = false) {
      engine::Sprite s;
      s.name = name;
      s.glyph = g;
      // Tells an empty glyph, width 0, from a blank one, width 1: the off tab draws nothing while
      // the on tab tiles a coloured space. The string's length would not do, since a sign such as
      // "●" takes three bytes in UTF-8 but is given one column.
      s.glyphWidth = g[0] ? 1 : 0;
      s.fg = fg;
      s.bg = bg;
      s.tile = tile;
      return s;
    };
    const Color red = Color::RGB(220, 60, 60), blue = Color::RGB(70, 120, 230),
                faint = Color::Grey(0.5f);
    return std::vector<engine::Sprite>{
        glyph("UI/Tab/Off", "", std::nullopt),
        glyph("UI/Tab/On", " ", std::nullopt, Color::RGB(150, 40, 40), true),
        glyph("Room/Nation/Seoul", "▦", Color::RGB(90, 160, 220)),
        glyph("Room/Nation/Tokyo", "▦", Color::RGB(230, 110, 140)),
        glyph("Room/Nation/Newyork", "▦", Color::RGB(120, 200, 120)),
        glyph("Room/Badge/None", "·", faint),
        glyph("Room/Badge/Red", "●", red),
        glyph("Room/Badge/Blue", "●", blue),
        glyph("Room/Team/Red", "■", red),
        glyph("Room/Team/Blue", "■", blue),
        glyph("Background/Seoul/White/지하철", "╎", faint, std::nullopt, true),
        glyph("Background/Tokyo/White/신주쿠역", "▫", faint, std::nullopt, true),
        glyph("Background/Newyork/White/14극장", "┼", faint, std::nullopt, true),
    };
  }();
  return sprites;
}

// A class portrait for every class of the table the manifest does not draw.
void AddClassPortraits(engine::ResourceStore& store, const Data::DataGame& game) {
  for (const auto& [type, cls] : game.classData) {
    const std::string path = "Icon/" + cls.Icon;
    // Keeps a picture already in the store. As sprites are added within this loop, it also means
    // that of two classes with the same Icon, the first one met decides the letter.
    if (store.HasSprite(path)) continue;
    engine::Sprite s;
    s.name = path;
    switch (type) {
      case GameStruct::PlayerClassType::SPECIAL_FORCES:
        s.glyph = "F";
        break;
      case GameStruct::PlayerClassType::CAR_RACER:
        s.glyph = "R";
        break;
      case GameStruct::PlayerClassType::SNIPER:
        s.glyph = "S";
        break;
      case GameStruct::PlayerClassType::MECHANIC:
        s.glyph = "M";
        break;
      // A class without a letter of its own still gets a visible portrait.
      default:
        s.glyph = "?";
        break;
    }
    s.glyphWidth = 1;
    s.fg = Color::RGB(230, 80, 80);
    store.AddSprite(s);
  }
}

}  // namespace

// Adds the row templates, then each drawn sprite whose name the store lacks. A picture already
// there wins, so the manifest's sprites need to be in the store before this runs. game may be
// null, in which case no class portraits are added.
void RegisterLobbyTemplates(engine::ResourceStore& store, const Data::DataGame* game) {
  store.AddTemplate(CanvasLobby::CLASS_LIST, ClassListRow);
  store.AddTemplate(CanvasLobby::LOBBY_USER_LIST, LobbyUserRow);
  store.AddTemplate(CanvasLobby::GAME_RANKING_LIST, GameRankingRow);
  store.AddTemplate(CanvasLobby::TOTAL_RANKING_LIST, TotalRankingRow);
  store.AddTemplate(CanvasLobby::REPORT_LIST, ReportListRow);
  for (const auto& sprite : ExtraBackgrounds())
    if (!store.HasSprite(sprite.name)) store.AddSprite(sprite);
  for (const auto& sprite : DrawnSprites())
    if (!store.HasSprite(sprite.name)) store.AddSprite(sprite);
  if (game) AddClassPortraits(store, *game);
}

// The order inside each list matters, because the pictures are picked by index: SelectTab reads
// tab[0] as off and tab[1] as on. Call it after RegisterLobbyTemplates, so that the drawn sprites
// can be found.
LobbySprites LoadLobbySprites(const engine::ResourceStore& res) {
  LobbySprites sprites;
  sprites.tab = {res.LoadSprite("UI/Tab/Off"), res.LoadSprite("UI/Tab/On")};
  sprites.roomNation = {res.LoadSprite("Room/Nation/Seoul"), res.LoadSprite("Room/Nation/Tokyo"),
                        res.LoadSprite("Room/Nation/Newyork")};
  // None comes first here, so red is 1 and blue 2, whereas in roomTeamButton below red is 0 and
  // blue 1; an index for one list does not fit the other.
  sprites.roomTeamUser = {res.LoadSprite("Room/Badge/None"), res.LoadSprite("Room/Badge/Red"),
                          res.LoadSprite("Room/Badge/Blue")};
  sprites.roomTeamButton = {res.LoadSprite("Room/Team/Red"), res.LoadSprite("Room/Team/Blue")};
  return sprites;
}

}  // namespace UI
