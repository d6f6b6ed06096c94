// redzone: the terminal client. With no server configured it starts the game
// server in its own process on loopback and connects to it like to any other.
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/ClientSettings.h"
#include "app/EmbeddedServer.h"
#include "app/SystemServices.h"
#include "data/DataGame.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "data/KeyValueStoreLanguage.h"
#include "data/PrivateFiles.h"
#include "engine/Painter.h"
#include "engine/Stage.h"
#include "engine/Surface.h"
#include "tui/FrameLoop.h"
#include "tui/Terminal.h"
#include "ui/scene/MainScene.h"
#include "ui/toolkit/Popup.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The saved language, unless the command line chose one for this run; a
// choice made in the lobby is saved either way.
class RunLanguage final : public Data::ILanguageStore {
 public:
  RunLanguage(Data::KeyValueStore& store, std::optional<GameStruct::Language> forced)
      : saved_(store), forced_(forced) {}
  std::optional<GameStruct::Language> LoadLanguage() override {
    return forced_ ? forced_ : saved_.LoadLanguage();
  }
  void SaveLanguage(GameStruct::Language language) override { saved_.SaveLanguage(language); }

 private:
  Data::KeyValueStoreLanguage saved_;
  std::optional<GameStruct::Language> forced_;
};

void OpenLog() {
  std::shared_ptr<spdlog::logger> logger;
  try {
    // Owner-only: the log names the players met and the servers used.
    const auto file = App::DefaultLogDir() / "redzone.log";
    if (!Data::CreatePrivateFile(file)) throw std::runtime_error("no log file");
    logger = spdlog::basic_logger_mt("redzone", file.string());
    logger->flush_on(spdlog::level::info);
  } catch (const std::exception&) {
    // No log is better than writing over the game's screen.
    logger = std::make_shared<spdlog::logger>("redzone", std::make_shared<spdlog::sinks::null_sink_mt>());
  }
  spdlog::set_default_logger(logger);
}

}  // namespace

int main(int argc, char** argv) {
  const auto processStart = Clock::now();
  auto parsed = App::ParseClientArgs(argc, argv);
  if (auto* exit = std::get_if<App::ExitNow>(&parsed)) {
    (exit->code == 0 ? std::cout : std::cerr) << exit->output;
    return exit->code;
  }
  const auto& settings = std::get<App::ClientSettings>(parsed);
  OpenLog();

  std::string failure;
  try {
    const auto dataDir = Data::FindDataDir(settings.dataDir, Data::ExecutableDir());
    // A broken, read-only or full save folder never stops the game: the
    // store and the embedded server fall back to memory for this run. The
    // store opens on a worker of its own while the others are started.
    auto opening = std::async(std::launch::async, [&settings] {
      return std::make_unique<Data::KeyValueStore>(settings.saveDir / "save.db");
    });
    // The tables and the embedded server (which reads them) come up on a
    // worker while the save store and the texts open: neither side needs the
    // other until the scene is built.
    struct Backend {
      std::shared_ptr<Data::DataGame> game;
      double tablesMs = 0;
      std::unique_ptr<App::EmbeddedServer> embedded;
    };
    auto backend = std::async(std::launch::async, [&settings, &dataDir] {
      Backend b;
      const auto tablesStart = Clock::now();
      b.game = std::make_shared<Data::DataGame>(dataDir, settings.testMode);
      b.tablesMs = MillisSince(tablesStart);
      if (!settings.serverHost) {
        RedzoneServer::MatchOptions match;
        match.fast = settings.fastMatches;
        match.matchSize = settings.matchSize;
        match.botWait = settings.botWait;
        b.embedded = std::make_unique<App::EmbeddedServer>(b.game, settings.saveDir / "server.db",
                                                           App::EmbeddedServer::kLookupPort, match);
      }
      return b;
    });

    // The localization tables parse on workers of their own, and take out
    // the texts of the language the player most likely has: only checking
    // it needs the store.
    const auto textsStart = Clock::now();
    Data::LocalizationLoader localization(dataDir, settings.lang ? *settings.lang : Data::SystemLanguage(Data::ProcessEnv));

    const std::unique_ptr<Data::KeyValueStore> opened = opening.get();
    Data::KeyValueStore& store = *opened;
    RunLanguage language(store, settings.lang);
    Data::DataText text(language, localization);
    const double textsMs = MillisSince(textsStart);

    Backend ready = backend.get();
    const auto game = ready.game;
    const double tablesMs = ready.tablesMs;
    std::unique_ptr<App::EmbeddedServer> embedded = std::move(ready.embedded);
    std::string lookupHost = settings.serverHost ? *settings.serverHost : "127.0.0.1";
    const uint16_t lookupPort = embedded ? embedded->LookupPort() : settings.serverPort;

    tui::InstallSignalHandlers();
    tui::Terminal terminal(tui::TerminalOptions{settings.mouse, settings.bellForVibration});
    engine::Stage stage;
    std::string spriteError;
    if (!stage.resources().LoadSpriteManifest((dataDir.parent_path() / "sprites.json").string(), &spriteError))
      spdlog::warn("sprites: {}", spriteError);

    UI::MainSceneConfig config;
    config.store = &store;
    config.filesInMemory = !store.IsPersistent() || (embedded && embedded->InMemory());
    config.game = game.get();
    config.text = &text;
    config.network.NODEJS_IP = lookupHost;
    config.network.NODEJS_PORT = lookupPort;
    config.network.testMode = settings.testMode;
    config.network.lookupTimeout = std::chrono::milliseconds(settings.lookupTimeoutMs);
    config.services.batteryLevel = [] { return App::BatteryLevel(); };
    config.services.clock = Data::LocalNow;
    config.services.openAddress = [](const std::string& address) {
      if (!App::OpenWithSystem(address)) UI::Popup::Show(address);
    };
    config.analyticsFile = settings.saveDir / "analytics.jsonl";
    config.matchRecordDir = settings.saveDir / "matches";
    config.matchRecordKeep = settings.matchFiles;
    config.account.id = settings.accountId;
    config.account.name = settings.accountName;
    config.account.slotDirectory = settings.accountSlots;
    config.addresses = {settings.storeUrl, settings.guideUrl, settings.shareUrl,
                        settings.talonUrl, settings.lumenUrl, settings.lumenUrlKorean};
    config.keys = settings.keys;
    UI::RegisterMainScene(stage, std::move(config));
    stage.LoadScene("Main");

    // The first frame builds the scene; painting it shows the title.
    stage.SetScreenSize(terminal.width(), terminal.height());
    stage.Step(0);
    engine::Surface surface;
    surface.Resize(stage.screenWidth(), stage.screenHeight());
    engine::Painter().Paint(stage, surface);
    terminal.Blit(surface);
    spdlog::info("title painted {:.1f} ms after start (tables {:.1f} ms, texts {:.1f} ms)", MillisSince(processStart),
                 tablesMs, textsMs);

    tui::FrameLoop loop(stage, terminal);
    loop.Run();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    spdlog::critical("redzone: {}", failure);
    std::cerr << "redzone: " << failure << "\n";
    return 1;
  }
  return 0;
}
