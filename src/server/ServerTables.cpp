/*
 * Loads the game's data tables and wraps them in the two functions the lobby calls, for levels and
 * for chat filtering.
 */
#include "server/ServerTables.h"

namespace RedzoneServer {

std::shared_ptr<const Data::DataGame> LoadGameData(const std::filesystem::path& dir) {
  std::optional<std::filesystem::path> setting;
  // An empty path becomes an empty optional, which is how FindDataDir is told that no folder was
  // set.
  if (!dir.empty()) setting = dir;
  return std::make_shared<const Data::DataGame>(Data::FindDataDir(setting, Data::ExecutableDir()),
                                                /*isTestMode=*/false);
}

LobbyTables MakeLobbyTables(std::shared_ptr<const Data::DataGame> data) {
  LobbyTables tables;
  tables.levelOf = [data](int32_t exp) { return data->GetLevel(exp); };
  // Listed words are deleted, as the client does before sending.
  tables.filterChat = [data](const std::string& text) { return data->ReplaceInsult(text, ""); };
  return tables;
}

}  // namespace RedzoneServer
