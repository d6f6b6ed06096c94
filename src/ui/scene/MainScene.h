#pragma once
// The scene "Main": the holders, the main layout with the lobby screen (and
// the game screen's place), the global overlay layer with the loading
// overlay and the notice line, laid out for a terminal of 80 x 24 or more.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/Stage.h"
#include "platform/AccountService.h"
#include "protocol/NetworkManager.h"
#include "ui/game/GameKeys.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/lobby/LobbyView.h"
#include "ui/toolkit/Popup.h"

namespace Data {
class DataGame;
class DataText;
class KeyValueStore;
}  // namespace Data

namespace UI {

struct MainSceneConfig {
  // Owned by the caller for the whole run; the text holder too.
  Data::KeyValueStore* store = nullptr;
  Data::DataGame* game = nullptr;
  Data::DataText* text = nullptr;
  Protocol::NetworkSettings network;
  LobbyServices services;
  LobbyAddresses addresses;
  // The game-services account of the cloud save; an empty slot folder means
  // "slots" next to the save store.
  Platform::AccountSettings account;
  // Where the analytics events are written (JSON lines); empty: no analytics
  // service, the events are dropped.
  std::filesystem::path analyticsFile;
  // The save folder could not be used: the title page says that nothing of
  // this run is kept.
  bool filesInMemory = false;
  // The game screen's keys (the settings file's [keys] table).
  GameKeyMap keys;
  // Where the record of every finished match is written and how many stay;
  // empty: no records.
  std::filesystem::path matchRecordDir;
  int matchRecordKeep = 50;
  // The open popups, kept across reloads of the scene.
  std::shared_ptr<OverlayState> overlay = std::make_shared<OverlayState>();
  // Called at the end of every build (the client paints its first frame).
  std::function<void(engine::Stage&)> built;
};

// Registers the modules' templates and pictures and the scene "Main".
void RegisterMainScene(engine::Stage& stage, MainSceneConfig config);

// Paths of the scene's objects, for the screens' tests.
namespace ScenePath {
inline constexpr const char* LAYOUT = "Main";
inline constexpr const char* LOBBY = "Main/Lobby";
inline constexpr const char* GAME = "Main/Game";
inline constexpr const char* LOADING = "Loading";
}  // namespace ScenePath

}  // namespace UI
