/*
 * Forwards calls from the message handlers to the CanvasGame on the same node, looking it up anew
 * for each call and doing nothing when it is absent. AttachRequests is the other direction: it
 * connects the log's entry callbacks to the outgoing requests or back to the screen.
 */
#include "ui/game/GameScreenPort.h"

#include "engine/Node.h"
#include "ui/game/CanvasGame.h"
#include "ui/log/ScrollCtrl.h"

namespace UI {

// Looked up each time rather than cached, so no pointer to a removed screen is kept. The result
// can be null, and each forwarder tests it.
CanvasGame* GameScreenPort::Screen() const { return node().GetComponent<CanvasGame>(); }

void GameScreenPort::ChangeMode(Protocol::UIMode mode) {
  if (auto* s = Screen()) s->ChangeMode(mode);
}
void GameScreenPort::ChangeBackground(const std::string& name) {
  if (auto* s = Screen()) s->ChangeBackground(name);
}
void GameScreenPort::StartVaccineTimer(float max) {
  if (auto* s = Screen()) s->StartVaccineTimer(max);
}
void GameScreenPort::ShowInventoryItem(GameStruct::ItemType type) {
  if (auto* s = Screen()) s->ShowInventoryItem(type);
}
void GameScreenPort::InventoryUpdate() {
  if (auto* s = Screen()) s->InventoryUpdate();
}
void GameScreenPort::UpdateMinimapRadial(int left, int right, int top, int down) {
  if (auto* s = Screen()) s->UpdateMinimapRadial(left, right, top, down);
}
void GameScreenPort::UpdateMinimapMe() {
  if (auto* s = Screen()) s->UpdateMinimapMe();
}
void GameScreenPort::UpdateMinimapTeam(const std::vector<int32_t>& zoneList) {
  if (auto* s = Screen()) s->UpdateMinimapTeam(zoneList);
}
void GameScreenPort::UpdateMinimapAerial(int32_t center, const std::vector<int32_t>& zoneList, bool active) {
  if (auto* s = Screen()) s->UpdateMinimapAerial(center, zoneList, active);
}
void GameScreenPort::UpdateMinimapOther(int32_t zoneId) {
  if (auto* s = Screen()) s->UpdateMinimapOther(zoneId);
}
void GameScreenPort::UpdateMinimapSupply(int32_t zoneId) {
  if (auto* s = Screen()) s->UpdateMinimapSupply(zoneId);
}
void GameScreenPort::ShowMap(const std::vector<int32_t>& zoneList) {
  if (auto* s = Screen()) s->ShowMap(zoneList);
}
void GameScreenPort::SetZoneName(const std::string& name) {
  if (auto* s = Screen()) s->SetZoneName(name);
}
// With no screen the answer is false, the same as for a closed map.
bool GameScreenPort::MapShown() const {
  auto* s = Screen();
  return s && s->MapShown();
}
void GameScreenPort::AllPopupClose() {
  if (auto* s = Screen()) s->AllPopupClose();
}
void GameScreenPort::ShowEffect(Protocol::EffectType type, bool active) {
  if (auto* s = Screen()) s->ShowEffect(type, active);
}
void GameScreenPort::ShowTargetList(const std::vector<GameStruct::SniperTarget>& list) {
  if (auto* s = Screen()) s->ShowTargetList(list);
}
void GameScreenPort::ShowNPCInfo(const GameStruct::NPC& npc) {
  if (auto* s = Screen()) s->ShowNPCInfo(npc);
}
void GameScreenPort::HideNPCInfo() {
  // Switches the panel's node off directly instead of calling a CanvasGame method, so the panel
  // pointer needs its own test besides the screen's.
  if (auto* s = Screen(); s && s->creature().npcInfoPanel) s->creature().npcInfoPanel->SetActive(false);
}
void GameScreenPort::ShowResultPopup(const std::string& detail, bool death, const std::string& cause) {
  if (auto* s = Screen()) s->ShowResultPopup(detail, death, cause);
}

// Calling this again replaces the earlier callbacks, since each one is assigned, not added.
void AttachRequests(CanvasGame& screen, ScrollCtrl& log, Redzone::IGameRequests& requests) {
  screen.requests = &requests;
  // `requests` is captured by plain reference and is not checked when the callback runs, unlike
  // the screen below, which is held through a handle. That difference is why its lifetime matters
  // here.
  log.onPickupItem = [&requests](int32_t zoneId, const std::shared_ptr<GameStruct::Item>& item) {
    requests.SendPickupItem(zoneId, item);
  };
  log.onNPCBattle = [&requests](int32_t id) { requests.SendNPCBattle(id); };
  engine::Handle<CanvasGame> shown(&screen);
  // The warning and the card are shown by the screen itself; neither callback sends a request from
  // here.
  log.onNPCWarning = [shown](int32_t id) {
    if (shown) shown->ShowNPCWarning(id);
  };
  log.onNPCInfo = [shown](const GameStruct::NPC& npc) {
    if (shown) shown->ShowNPCInfo(npc);
  };
}

}  // namespace UI
