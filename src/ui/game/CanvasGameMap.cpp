// The minimap (15 x 15 cells with their markers), the 5 x 5 map panel and the
// current zone line.
#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Layout.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameText.h"

namespace UI {

using Data::DataGame;
using GameStruct::GameMode;
namespace T = GameText;

namespace {
constexpr int kCells = CanvasGame::MINIMAP_SIZE * CanvasGame::MINIMAP_SIZE;

engine::Image* OwnImage(engine::Node* cell) { return cell ? cell->GetComponent<engine::Image>() : nullptr; }
}  // namespace

engine::Node* CanvasGame::GetMinimapChild(GameStruct::Point point) const {
  if (!rightColumn_.minimapContent) return nullptr;
  // The shift for the zombie mode comes before the room offset is taken off. With no offset, zone
  // (1, 2) becomes (4, 5) in that mode, which on a grid 15 wide is child 4 + 15 * 5 = 79.
  if (Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().player->Mode == GameMode::ZOMBIE) point = point + GameStruct::Point(3, 3);
  if (Redzone::Find(&Redzone::Session::match)) point = point - Redzone::Session::Current().Match().roomOffset;
  // A point off the grid has no cell (rather than wrapping onto another row).
  if (point.X < 0 || point.Y < 0 || point.X >= MINIMAP_SIZE || point.Y >= MINIMAP_SIZE) return nullptr;
  const int n = point.X + MINIMAP_SIZE * point.Y;
  // The grid may hold fewer cells than its full size, for instance before BuildMinimapCells has
  // run, so the child count is checked too.
  return n < rightColumn_.minimapContent->childCount() ? rightColumn_.minimapContent->GetChild(n)
                                                       : nullptr;
}

engine::Node* CanvasGame::Marker(engine::Node* cell, const char* name) const { return cell ? cell->Find(name) : nullptr; }

// Zone ids are looked up within the group of the current zone. An unknown id gives null, which
// Marker passes on, so callers need one check at the end.
engine::Node* CanvasGame::ZoneCell(int32_t zoneId) const {
  if (!Redzone::Find(&Redzone::Session::match) || !Redzone::Find(&Redzone::Session::game)) return nullptr;
  const auto* zone = Redzone::Session::Current().Tables().FindZone(Redzone::Session::Current().Match().currentZone.Group, zoneId);
  return zone ? GetMinimapChild(zone->Coordinate) : nullptr;
}

void CanvasGame::MinimapReset() {
  if (!rightColumn_.minimapContent) return;
  for (engine::Node* cell : rightColumn_.minimapContent->children()) {
    // The cell's own image is the cover of a closed cell. All covers come off here and go back on
    // for the deactiveZone points below. MarkRadial reads that state, so a reset has to come
    // before the red zone is drawn.
    if (auto* img = OwnImage(cell)) img->SetEnabled(false);
    for (engine::Node* marker : cell->children()) marker->SetActive(false);
  }
  // The markers were just switched off, so the remembered ones are forgotten as well; otherwise
  // the next update would work from a position before the reset.
  prevMe.reset();
  prevZoneList.clear();
  if (!Redzone::Find(&Redzone::Session::match)) return;
  for (const GameStruct::Point& p : Redzone::Session::Current().Match().deactiveZone)
    if (auto* img = OwnImage(GetMinimapChild(p))) img->SetEnabled(true);
}

// Turns on the red zone marker of one cell. Calling it twice for a cell does no harm, which
// matters because the four bands overlap in the corners.
void CanvasGame::MarkRadial(int n) {
  if (!rightColumn_.minimapContent || n < 0 ||
      n >= std::min(kCells, rightColumn_.minimapContent->childCount()))
    return;
  engine::Node* cell = rightColumn_.minimapContent->GetChild(n);
  auto* img = OwnImage(cell);
  // A closed cell is no zone of the match: no red zone on it.
  if (img && img->enabled()) return;
  if (engine::Node* m = Marker(cell, "Radial")) m->SetActive(true);
}

void CanvasGame::UpdateMinimapRadial(int left, int right, int top, int down) {
  if (!rightColumn_.minimapContent) return;
  // The marking starts from nothing on each call, so the four widths are totals counted from the
  // edges and not additions to the last call.
  for (engine::Node* cell : rightColumn_.minimapContent->children())
    if (engine::Node* m = Marker(cell, "Radial")) m->SetActive(false);
  const int size = MINIMAP_SIZE;
  // Without the limits a wide band would spill into other rows: on 15 columns, column 17 of row 0
  // is cell 17, which is really column 2 of row 1.
  left = std::clamp(left, 0, size);
  right = std::clamp(right, 0, size);
  top = std::clamp(top, 0, size);
  down = std::clamp(down, 0, size);
  for (int c = 0; c < left; ++c)
    for (int r = 0; r < size; ++r) MarkRadial(c + size * r);
  // The columns are counted inwards from the right edge: with 15 columns and right = 2 these are
  // 14 and 13.
  for (int c = size - 1; c >= size - right; --c)
    for (int r = 0; r < size; ++r) MarkRadial(c + size * r);
  for (int n = 0; n < top * size; ++n) MarkRadial(n);
  // Whole rows lie next to each other in the numbering, so a plain run of numbers does. With 225
  // cells and down = 1 it covers 224 to 210.
  for (int n = kCells - 1; n >= kCells - down * size; --n) MarkRadial(n);
}

void CanvasGame::UpdateMinimapMe() {
  // The old marker goes off before the new one is looked for, so the player is shown nowhere,
  // rather than in the old place, when the new zone has no cell.
  if (prevMe) prevMe->SetActive(false);
  prevMe.reset();
  if (!Redzone::Find(&Redzone::Session::match)) return;
  if (engine::Node* me = Marker(GetMinimapChild(Redzone::Session::Current().Match().currentZone.Coordinate), "Me")) {
    me->SetActive(true);
    prevMe = me;
  }
}

void CanvasGame::UpdateMinimapTeam(const std::vector<int32_t>& zoneList) {
  // Only the markers lit by the last call are switched off, so there is no need to search the
  // whole grid. They may have become null since, hence the check.
  for (const NodeRef& m : prevZoneList)
    if (m) m->SetActive(false);
  prevZoneList.clear();
  if (!Redzone::Find(&Redzone::Session::match)) return;
  const int32_t own = Redzone::Session::Current().Match().player->ZoneID;
  for (int32_t id : zoneList) {
    // The player's own zone is marked by "Me" and gets no team marker beneath it.
    if (id == own) continue;
    if (engine::Node* m = Marker(ZoneCell(id), "Team")) {
      m->SetActive(true);
      prevZoneList.emplace_back(m);
    }
  }
}

// Nothing is remembered between calls, so taking the markers down needs a second call with the
// same zones and active = false. The bomb marker appears only if center is itself in the list.
void CanvasGame::UpdateMinimapAerial(int32_t center, const std::vector<int32_t>& zoneList, bool active) {
  for (int32_t id : zoneList) {
    engine::Node* cell = ZoneCell(id);
    if (engine::Node* m = Marker(cell, "Aerial")) m->SetActive(active);
    if (id == center)
      if (engine::Node* m = Marker(cell, "Aerial Bomb")) m->SetActive(active);
  }
}

engine::Routine CanvasGame::TimedMarker(NodeRef marker, float seconds) {
  if (marker) marker->SetActive(true);
  // The marker is held by value as a NodeRef and tested again after the wait, since the cell may
  // be gone by the time the coroutine resumes.
  co_await engine::WaitForSeconds{seconds};
  if (marker) marker->SetActive(false);
}

void CanvasGame::UpdateMinimapOther(int32_t zoneId) {
  if (engine::Node* m = Marker(ZoneCell(zoneId), "People")) StartCoroutine(TimedMarker(m, PEOPLE_TIME));
}

void CanvasGame::UpdateMinimapSupply(int32_t zoneId) {
  if (engine::Node* m = Marker(ZoneCell(zoneId), "Supply")) StartCoroutine(TimedMarker(m, SUPPLY_TIME));
}

bool CanvasGame::MapShown() const {
  return map_.mapPanel && map_.mapPanel->activeSelf();
}

void CanvasGame::ShowMap(const std::vector<int32_t>& zoneList) {
  // Without a match or the tables the panel still opens, with "X" for every zone name.
  const bool haveData = Redzone::Find(&Redzone::Session::match) && Redzone::Find(&Redzone::Session::game);
  const int32_t group = haveData ? Redzone::Session::Current().Match().currentZone.Group : 0;
  const int32_t own = haveData ? Redzone::Session::Current().Match().player->ZoneID : 0;
  auto zoneName = [&](int32_t id) -> std::string {
    const auto* z = haveData ? Redzone::Session::Current().Tables().FindZone(group, id) : nullptr;
    return z ? T::Get(z->NameAlias) : "X";
  };
  const int cells = map_.mapGrid ? map_.mapGrid->childCount() : 0;
  // Labels fit their cell less the blank column between cells; the player's
  // own cell is marked by a glyph as well as its colour.
  const auto* grid = map_.mapGrid ? map_.mapGrid->GetComponent<engine::GridLayoutGroup>() : nullptr;
  // A cell 8 wide leaves 7 for the label. The lower limit of 1 keeps a very narrow grid from
  // asking for a width of zero or less.
  const int labelW = std::max(1, (grid ? static_cast<int>(grid->cellSize.x) : 8) - 1);
  auto label = [&](int32_t id, bool mine) {
    return (mine ? "@\n" : "") + T::FitWords(zoneName(id), labelW);
  };
  // Stops at the shorter of the two, so a list longer than the grid is cut off.
  for (int i = 0; i < static_cast<int>(zoneList.size()) && i < cells; ++i) {
    engine::Node* cell = map_.mapGrid->GetChild(i);
    engine::Node* textNode = cell->Find("Text");
    auto* text = textNode ? textNode->GetComponent<engine::Text>() : nullptr;
    engine::Node* radio = cell->Find("Radio");
    // The cells are used again on each opening, so a radio mark from the last list has to go
    // first.
    if (radio) radio->SetActive(false);
    if (!text) continue;
    const int32_t v = zoneList[static_cast<std::size_t>(i)];
    // A value from 10000 up is a zone id with 10000 added, for a zone drawn in red. 10003 is zone
    // 3 with its radio mark on, and exactly 10000 is a red cell without a zone. The player's own
    // zone turns magenta instead.
    if (v >= 10000) {
      const int32_t id = v - 10000;
      text->SetText(v == 10000 ? "X" : label(id, id == own));
      text->color = id == own ? engine::Color::magenta : engine::Color::red;
      if (radio) radio->SetActive(true);
    } else if (v <= 0) {
      // 0 and -1 mark no zone; other negative values name none either.
      text->SetText("X");
      text->color = engine::Color::white;
    } else {
      text->SetText(label(v, v == own));
      text->color = v == own ? engine::Color::RGB(71, 172, 255) : engine::Color::white;
    }
  }
  AllPopupClose();
  if (map_.mapPanel) map_.mapPanel->SetActive(true);
}

void CanvasGame::SetZoneName(const std::string& name) {
  if (topLine_.zoneText) topLine_.zoneText->SetText(T::Value("CODE_CURRENT_ZONE", {name}));
}

}  // namespace UI
