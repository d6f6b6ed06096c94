#pragma once

// The shared data tables as the lobby uses them: levels for the total
// ranking and the insult list for chat.

#include <filesystem>
#include <memory>

#include "data/DataGame.h"
#include "server/Lobby.h"

namespace RedzoneServer {

// Reads the tables from dir, or from the usual places when dir is empty.
// Throws Data::DataError.
std::shared_ptr<const Data::DataGame> LoadGameData(const std::filesystem::path& dir);

// The lobby's view of the tables; keeps data alive.
LobbyTables MakeLobbyTables(std::shared_ptr<const Data::DataGame> data);

}  // namespace RedzoneServer
