#pragma once
// The scene "Main" stepped headless against the real server started in this
// process on loopback. One scene lives at a time (its holders are the
// process's instances); other players are scripted clients on the same server.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "../../protocol/ProtocolSupport.h"
#include "../../server/ScriptedClient.h"
#include "../../transport/RawSocket.h"
#include "data/KeyValueStoreLanguage.h"
#include "engine/Stage.h"
#include "server/GameServer.h"
#include "server/ServerTables.h"
#include "session/Session.h"
#include "ui/lobby/CanvasLobby.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/MainScene.h"

namespace lobby_test {

using namespace protocol_test;
using namespace transport_test;
using engine::Key;
using GameStruct::PlayerState;
using Protocol::NetworkManager;
using UI::CanvasLobby;

inline std::shared_ptr<const Data::DataGame> Tables() {
  static std::shared_ptr<const Data::DataGame> game(&SharedGame(), [](const Data::DataGame*) {});
  return game;
}

// A client scene over its own save store, with the English texts.
class Client {
 public:
  Client(uint16_t lookupPort, const std::filesystem::path& save, Platform::AccountSettings account = {})
      : store(save), language(store), text(language, ShippedData(), EnglishLocale), stage(80, 24) {
    UI::MainSceneConfig config;
    config.store = &store;
    config.game = &SharedGame();
    config.text = &text;
    config.network.NODEJS_PORT = lookupPort;
    config.network.lookupTimeout = 1000ms;
    config.services.batteryLevel = [this] { return battery; };
    config.services.clock = [this] { return now; };
    config.services.openAddress = [this](const std::string& a) { opened.push_back(a); };
    config.addresses.store = "https://store.example/redzone";
    config.account = std::move(account);
    // The shipped pictures, as the client loads them.
    std::string error;
    if (!stage.stage().resources().LoadSpriteManifest(REDZONE_SOURCE_DIR "/assets/sprites.json",
                                                      &error))
      throw std::runtime_error(error);
    UI::RegisterMainScene(stage.stage(), std::move(config));
    stage.stage().LoadScene("Main");
    stage.Step();
  }

  bool StepUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      stage.Step();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
  // Steps for a while of real time (the server's own clock runs meanwhile).
  void StepFor(std::chrono::milliseconds span) {
    StepUntil([] { return false; }, span);
  }
  // The first words of a text, which fit on one row of any popup.
  bool Shows(const std::string& text) {
    return stage.Screen().find(text.substr(0, std::min<std::size_t>(text.find('\n'), 20))) != std::string::npos;
  }
  bool WaitFor(const std::string& text) {
    return StepUntil([&] { return Shows(text); });
  }
  bool Connected() {
    return StepUntil([] {
    auto* network = Redzone::Find(&Redzone::Session::network);
    return network && network->connect;
  });
  }
  CanvasLobby& lobby() { return *Redzone::Find(&Redzone::Session::lobby); }
  Data::Profile& profile() { return Redzone::Session::Current().Profile(); }
  Data::MatchState& match() { return Redzone::Session::Current().Match(); }
  bool Active(const char* path) {
    engine::Node* n = stage.root().Find(path);
    return n && n->activeInHierarchy();
  }
  bool Active(const std::string& path) { return Active(path.c_str()); }
  std::string T(const char* key) { return text.GetText(key); }
  std::string TV(const char* key, const std::vector<std::string>& values) { return text.GetTextValue(key, values); }
  UI::ScrollCtrl* LobbyLog() { return Redzone::Session::Current().Log(PlayerState::LOBBY); }
  // Types out what the lobby's log holds, shown or queued.
  void FinishLog(UI::ScrollCtrl* log) {
    StepUntil([&] {
      log->FastWrite();
      return log->Remaining() == 0;
    });
  }

  // Every line a log has typed, after typing out what it still holds.
  std::vector<std::string> LogTexts(UI::ScrollCtrl* log) {
    FinishLog(log);
    std::vector<std::string> out;
    for (auto* t : log->node().GetComponentsInChildren<engine::Text>(true))
      if (!t->text().empty()) out.push_back(t->text());
    return out;
  }
  bool LogHas(UI::ScrollCtrl* log, const std::string& text) {
    const auto texts = LogTexts(log);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  static const char* EnglishLocale(const char* name) {
    return std::string_view(name) == "LANG" ? "en_US.UTF-8" : nullptr;
  }

  Data::KeyValueStore store;
  Data::KeyValueStoreLanguage language;
  Data::DataText text;
  engine::HeadlessStage stage;
  float battery = 0.42f;
  Data::DateTime now = Data::LocalNow();
  std::vector<std::string> opened;
};

struct LobbyScene : ::testing::Test {
  void SetUp() override {
    settings.bind = "127.0.0.1";
    settings.port = 0;
    settings.lookupPort = 0;
    settings.db = dir.path() / "server.db";
    Configure();
    server = std::make_unique<RedzoneServer::GameServer>(settings, RedzoneServer::MakeLobbyTables(Tables()));
    server->Start();
  }
  // Server settings of a fixture, before the server starts.
  virtual void Configure() {}

  std::unique_ptr<Client> NewClient(const std::string& saveName = "save.db", Platform::AccountSettings account = {}) {
    return std::make_unique<Client>(server->LookupPort(), dir.path() / saveName, std::move(account));
  }
  // Types a name on the title and new-game pages. Unless asked, the player
  // has answered the tutorial prompt before.
  static void FirstLogin(Client& c, const std::string& name, bool tutorialAnswered = true) {
    c.profile().record.Tutorial = tutorialAnswered;
    ASSERT_TRUE(c.Connected());
    c.stage.PressChar(U'x');
    ASSERT_TRUE(c.Active("Main/Lobby/Pages/NewGame"));
    c.stage.Type(name);
    c.stage.Press(Key::Enter);
  }
  // A new client at the main menu.
  std::unique_ptr<Client> AtMenu(const std::string& name, const std::string& saveName = "save.db") {
    auto c = NewClient(saveName);
    FirstLogin(*c, name);
    EXPECT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); })) << name;
    return c;
  }

  // Another player on the same server, scripted on its own socket.
  std::unique_ptr<ScriptedClient> Other(const std::string& name, std::string* guid = nullptr, int32_t* id = nullptr) {
    auto c = std::make_unique<ScriptedClient>(server->GamePort());
    c->Send(Messages::ConnectReq{.name = name, .guid = "", .language = GameStruct::Language::ENGLISH});
    const auto connected = Skip<Messages::ConnectRes>(*c);
    if (guid) *guid = connected.guid;
    if (id) *id = connected.id;
    return c;
  }
  // The next message of this id, passing over any other.
  static Kestrel::CPacket Skip(ScriptedClient& c, PROTOCOL id) {
    while (auto p = c.Next()) {
      if (p->protocol_id == static_cast<int16_t>(id)) return std::move(*p);
    }
    ADD_FAILURE() << "no " << GameStruct::EnumName(id);
    return ScriptedClient::Make(PROTOCOL::END);
  }
  // The same, read whole as its message.
  template <class M> static M Skip(ScriptedClient& c) {
    auto p = Skip(c, M::Id);
    M m;
    if (p.protocol_id != static_cast<int16_t>(M::Id)) return m;
    const auto read = m.Read(p);
    EXPECT_TRUE(read.ok) << read.description;
    return m;
  }

  TempDir dir;
  RedzoneServer::ServerSettings settings;
  std::unique_ptr<RedzoneServer::GameServer> server;
};

}  // namespace lobby_test
