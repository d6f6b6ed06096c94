#pragma once
// The game screen as the message handlers see it, and the wiring of the
// screen's and its log's requests.
#include "engine/Component.h"
#include "protocol/ClientScreens.h"
#include "session/GameRequests.h"

namespace UI {

class CanvasGame;
class ScrollCtrl;

// Added beside the screen on its object; forwards to it, and does nothing
// once it is gone.
class GameScreenPort final : public engine::Component, public Protocol::IGameScreen {
 public:
  void ChangeMode(Protocol::UIMode mode) override;
  void ChangeBackground(const std::string& name) override;
  void StartVaccineTimer(float max) override;
  void ShowInventoryItem(GameStruct::ItemType type) override;
  void InventoryUpdate() override;
  void UpdateMinimapRadial(int left, int right, int top, int down) override;
  void UpdateMinimapMe() override;
  void UpdateMinimapTeam(const std::vector<int32_t>& zoneList) override;
  void UpdateMinimapAerial(int32_t center, const std::vector<int32_t>& zoneList, bool active) override;
  void UpdateMinimapOther(int32_t zoneId) override;
  void UpdateMinimapSupply(int32_t zoneId) override;
  void ShowMap(const std::vector<int32_t>& zoneList) override;
  void SetZoneName(const std::string& name) override;
  bool MapShown() const override;
  void AllPopupClose() override;
  void ShowEffect(Protocol::EffectType type, bool active) override;
  void ShowTargetList(const std::vector<GameStruct::SniperTarget>& list) override;
  void ShowNPCInfo(const GameStruct::NPC& npc) override;
  void HideNPCInfo() override;
  void ShowResultPopup(const std::string& detail, bool death, const std::string& cause) override;

 private:
  CanvasGame* Screen() const;
};

// Hands the screen the requests and points the log's list entries at them
// (pickup, creature fight) and at the screen (the creature's warning and
// card). `requests` must outlive both.
void AttachRequests(CanvasGame& screen, ScrollCtrl& log, Redzone::IGameRequests& requests);

}  // namespace UI
