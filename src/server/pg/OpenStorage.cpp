/*
 * Chooses the storage backend by the form of settings.db; the pool size and ranking cache time
 * reach only PostgreSQL.
 */
#include "server/pg/OpenStorage.h"

#include "server/SqliteStorage.h"
#include "server/pg/PgStorage.h"

namespace RedzoneServer {

std::unique_ptr<IStorage> OpenStorage(const ServerSettings& settings) {
  const std::string db = settings.db.string();
  if (!IsPostgresAddress(db)) return std::make_unique<SqliteStorage>(settings.db);
  // reconnectEvery is not set here and keeps its default.
  PgOptions options;
  options.url = db;
  options.poolSize = settings.dbPool;
  options.rankingCache = std::chrono::milliseconds(settings.rankingCacheMs);
  return std::make_unique<PgStorage>(std::move(options));
}

}  // namespace RedzoneServer
