#include "ui/scene/MainScene.h"

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Layout.h"
#include "engine/RichText.h"
#include "platform/Analytics.h"
#include "platform/Notification.h"
#include "protocol/GameRequests.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameScreen.h"
#include "ui/game/GameScreenPort.h"
#include "ui/lobby/LobbyPages.h"
#include "ui/lobby/LobbyView.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/Templates.h"
#include "ui/toolkit/ButtonCtrl.h"
#include "ui/toolkit/ObjectPool.h"
#include "ui/toolkit/SoundCtrl.h"
#include "ui/toolkit/Theme.h"
#include "ui/tutorial/TutorialPort.h"

namespace UI {

using engine::Node;
using Role = ThemeRole::Role;

namespace {

Node* BuildLoading(Node& layer) {
  Node* loading = layer.AddChild("Loading");
  loading->AddComponent<engine::Modal>();
  LobbyView::Panel(*loading, Role::Overlay);
  Node* text = LobbyView::LabelRow(*loading, "Text", Localize("UI_LOADING"), Role::Dim);
  text->GetComponent<engine::Text>()->alignment = engine::TextAnchor::MiddleCenter;
  loading->SetActive(false);
  // Under the popups, so the loss popup shows over a waiting request.
  loading->SetAsFirstSibling();
  return loading;
}

// Owns the game screen's request adapter for the life of the scene.
class GameRequestsHolder final : public engine::Behaviour {
 public:
  explicit GameRequestsHolder(Redzone::Session& session) : requests(session) {}
  Protocol::GameRequests requests;
};

// The lobby's other pages and the game screen, mounted and wired.
void BuildBehindTitle(const MainSceneConfig& config, Node& layout, CanvasLobby& lobby) {
  Redzone::Session& session = Redzone::Session::Current();
  Node* lobbyNode = &lobby.node();
  BuildLobbyPages(*lobbyNode, lobby);

  // The match screen, hidden until a match starts.
  CanvasGame* gameCanvas = BuildGameScreen(layout, config.keys);
  Node* game = &gameCanvas->node();
  session.pad = game->GetComponentInChildren<ButtonCtrl>(true);
  ScrollCtrl* gameLog = CreateLogView(GameLogArea(*gameCanvas), "Log");
  AttachGameLog(*gameCanvas, gameLog);
  gameCanvas->canvasLobby = lobbyNode;
  gameCanvas->matchRecordDir = config.matchRecordDir;
  gameCanvas->matchRecordKeep = config.matchRecordKeep;
  // The record keeps the whole notice history, not only what the notice line showed.
  gameCanvas->matchNotices = [] {
    std::vector<Data::MatchNotice> out;
    auto* notices = Redzone::Find(&Redzone::Session::notices);
    if (!notices) return out;
    for (const auto& n : notices->History())
      out.push_back({n.time, engine::StripRichText(n.text)});
    return out;
  };
  lobby.gameCanvas = game;
  gameCanvas->lobbyReview = [l = &lobby] { l->Review(); };
  gameCanvas->lobbyShowPageMenu = [l = &lobby] { l->ShowPageMenu(); };
  // The screen's and the log's requests go out through the handlers; the
  // object lives on the screen's node, so it dies with both.
  AttachRequests(*gameCanvas, *gameLog, game->AddComponent<GameRequestsHolder>(session)->requests);
  Node* tutorial = gameCanvas->tutorialPanel().get();

  session.gameScreen = gameCanvas;
  session.tutorialPanel = tutorial;
  session.gameView.Set(game->AddComponent<GameScreenPort>());
  if (tutorial) session.tutorial.Set(tutorial->AddComponent<TutorialPort>());
  const NodeRef& messenger = lobby.messenger().page;
  session.lobbyLog = messenger ? messenger->GetComponentInChildren<ScrollCtrl>(true) : nullptr;
  session.gameLog = gameLog;
}

void BuildScene(engine::Stage& stage, const std::shared_ptr<const MainSceneConfig>& shared) {
  const MainSceneConfig& config = *shared;
  Node* holders = stage.CreateNode("Holders");
  // The session first: every service below reaches the others through it.
  Redzone::Session& session = Redzone::Session::Create(*holders);
  session.store = config.store;
  session.game = config.game;
  session.text = config.text;
  session.sound = holders->AddComponent<SoundCtrl>();
  session.pool = holders->AddComponent<ObjectPool>();
  if (!config.analyticsFile.empty())
    session.analytics = holders->AddComponent<Platform::AnalyticsService>(config.analyticsFile);
  auto* profile = holders->AddComponent<Data::Profile>(*config.store);
  session.profile = profile;
  session.match = holders->AddComponent<Data::MatchState>(*config.game);
  const bool dark = profile->optBlack;

  // Built inactive so every screen wakes with its fields set.
  Node* layout = stage.CreateNode(ScenePath::LAYOUT);
  layout->SetActive(false);
  LobbyView::Panel(*layout);

  Node* lobbyNode = layout->AddChild("Lobby");
  LobbyServices services = config.services;
  engine::Stage* stagePtr = &stage;
  services.themeChanged = [stagePtr] {
    const bool nowDark = IsDarkTheme();
    ApplyTheme(stagePtr->root(), nowDark);
    if (auto* lobby = Redzone::Find(&Redzone::Session::lobby)) lobby->RefreshBackground(nowDark);
  };
  auto* lobby = lobbyNode->AddComponent<CanvasLobby>(services, config.addresses);
  session.lobby = lobby;
  BuildLobbyTitle(*lobbyNode, *lobby, dark, config.filesInMemory || !config.store->IsPersistent());

  GlobalLayer* layer = GlobalLayer::Create(stage, config.overlay);
  Node* loading = BuildLoading(layer->node());
  session.notices = CreateNoticeLine(&layer->node());

  auto* network = holders->AddComponent<Protocol::NetworkManager>(config.network);
  session.network = network;
  network->screens = lobby;
  network->loadingScreen = loading;

  // The cloud save's account, after the holder and the network manager it
  // uses; its replies come on later frames, so its node stays active.
  Platform::AccountSettings account = config.account;
  if (account.slotDirectory.empty()) account.slotDirectory = config.store->Path().parent_path() / "slots";
  Platform::AccountHooks hooks;
  hooks.popup = &UI::Popup::Show;
  hooks.loading = [overlay = engine::Handle<Node>(loading)](bool shown) {
    if (overlay) overlay->SetActive(shown);
  };
  session.account = holders->AddComponent<Platform::AccountService>(account, hooks);

  // The title shows; what it does not show is built at the start of the next
  // frame, before any input or message can reach it.
  layout->SetActive(true);
  lobbyNode->SetActive(true);
  stage.Defer([shared, layout = engine::Handle<Node>(layout), lobby = engine::Handle<CanvasLobby>(lobby)] {
    if (layout && lobby) BuildBehindTitle(*shared, *layout, *lobby);
  });
}

}  // namespace

void RegisterMainScene(engine::Stage& stage, MainSceneConfig config) {
  RegisterTemplates(stage.resources());
  RegisterLobbyTemplates(stage.resources(), config.game);
  auto shared = std::make_shared<MainSceneConfig>(std::move(config));
  stage.RegisterScene("Main", [shared](engine::Stage& s) {
    BuildScene(s, shared);
    if (shared->built) shared->built(s);
  });
}

}  // namespace UI
