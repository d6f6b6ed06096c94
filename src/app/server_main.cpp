// redzone-server: the lookup service and the game server.

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string_view>

#include "data/PrivateFiles.h"
#include "server/Admin.h"
#include "server/GameServer.h"
#include "server/ServerMatchEngine.h"
#include "server/ServerTables.h"


int main(int argc, char** argv) {
  // Shifting by one puts "admin" where the program name stood, so RunAdmin sees an ordinary
  // argument list of its own.
  if (argc > 1 && std::string_view(argv[1]) == "admin")
    return RedzoneServer::RunAdmin(argc - 1, argv + 1, std::cout, std::cerr);
  auto parsed = RedzoneServer::ParseServerArgs(argc, argv);
  if (auto* exit = std::get_if<RedzoneServer::ExitNow>(&parsed)) {
    (exit->code == 0 ? std::cout : std::cerr) << exit->output;
    return exit->code;
  }
  // A reference into `parsed`, which lives until main returns.
  const auto& settings = std::get<RedzoneServer::ParsedArgs>(parsed).settings;

  try {
    // The private file is created before the logger opens it by name. Failing to create it is
    // thrown as spdlog_ex so that both failures end in the one handler below.
    std::shared_ptr<spdlog::logger> logger;
    if (settings.log.empty())
      logger = spdlog::stderr_logger_mt("redzone-server");
    else if (!Data::CreatePrivateFile(settings.log))
      throw spdlog::spdlog_ex("cannot create " + settings.log.string());
    else
      logger = spdlog::basic_logger_mt("redzone-server", settings.log.string());
    logger->flush_on(spdlog::level::info);
    spdlog::set_default_logger(logger);
  } catch (const spdlog::spdlog_ex& e) {
    std::cerr << "redzone-server: cannot open the log: " << e.what() << "\n";
    return 1;
  }

  // Signals are taken by sigwait below, not by whichever thread they hit.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // Threads inherit the mask of the thread that creates them, so this has to come before the
  // server is built and started. A thread started earlier could still take SIGINT and end the
  // process without Stop.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    const auto data = RedzoneServer::LoadGameData(settings.data);
    RedzoneServer::GameServer server(settings, RedzoneServer::MakeLobbyTables(data),
                                     RedzoneMatch::MakeMatchEngine(settings.match, *data));
    server.Start();
    int signal = 0;
    // The main thread sleeps here. A stop signal that arrived during loading is held pending by
    // the block and ends the wait at once.
    sigwait(&stopSignals, &signal);
    spdlog::info("stopping on signal {}", signal);
    server.Stop();
  } catch (const std::exception& e) {
    spdlog::critical("redzone-server: {}", e.what());
    return 1;
  }
  return 0;
}
