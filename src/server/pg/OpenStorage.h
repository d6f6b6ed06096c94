#pragma once

#include <memory>

#include "server/ServerSettings.h"
#include "server/Storage.h"

namespace RedzoneServer {

// The store settings.db names: a postgresql:// address opens the shared
// database, anything else the SQLite file. Throws StorageError.
std::unique_ptr<IStorage> OpenStorage(const ServerSettings& settings);

}  // namespace RedzoneServer
