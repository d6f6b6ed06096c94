// The client's own files on a broken machine: a damaged server database, a
// read-only, full or unreachable save folder. Each start still gives a save
// store and an embedded server that a player can log in to; nothing exits.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include "../protocol/ProtocolSupport.h"
#include "../server/ScriptedClient.h"
#include "app/EmbeddedServer.h"
#include "data/KeyValueStore.h"
#include "data/PrivateFiles.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using protocol_test::SharedGame;

std::shared_ptr<const Data::DataGame> Tables() {
  return std::shared_ptr<const Data::DataGame>(&SharedGame(), [](const Data::DataGame*) {});
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The account id the embedded server gives a new player; 0 when refused.
int32_t LogIn(uint16_t gamePort, const std::string& name) {
  ScriptedClient client(gamePort);
  client.Send(Messages::ConnectReq{.name = name, .guid = "", .language = GameStruct::Language::ENGLISH});
  return client.Expect<Messages::ConnectRes>().id;
}

std::vector<fs::path> BrokenCopies(const fs::path& dir, const std::string& name) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(name + ".broken-", 0) == 0) out.push_back(e.path());
  return out;
}

// A folder the client cannot write to. As root permissions do not stop
// anything, so a read-only (or tiny, full) file system is mounted there.
class Mount {
 public:
  // A tmpfs of `bytes` at dir; false when this machine does not allow it.
  bool Tmpfs(const fs::path& dir, std::size_t bytes) {
    if (::geteuid() != 0) return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    dir_ = dir;
    return true;
  }
  bool RemountReadOnly() {
    return !dir_.empty() && ::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  ~Mount() {
    if (!dir_.empty()) ::umount2(dir_.c_str(), MNT_DETACH);
  }

 private:
  fs::path dir_;
};

// Fills the file system under dir until a write fails.
void Fill(const fs::path& dir) {
  std::ofstream out(dir / "filler", std::ios::binary);
  const std::string block(4096, 'x');
  while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
  }
}

// A store and a server as an earlier run left them.
void EarlierRun(const fs::path& dir) {
  Data::KeyValueStore store(dir / "save.db");
  store.SetString("name", "Tester");
  App::EmbeddedServer server(Tables(), dir / "server.db", 0);
  EXPECT_GT(LogIn(server.GamePort(), "Earlier"), 0);
}

struct Start {
  std::unique_ptr<Data::KeyValueStore> store;
  std::unique_ptr<App::EmbeddedServer> server;
};

// What client_main does with the save folder.
Start StartClient(const fs::path& saveDir) {
  Start s;
  s.store = std::make_unique<Data::KeyValueStore>(saveDir / "save.db");
  s.server = std::make_unique<App::EmbeddedServer>(Tables(), saveDir / "server.db", 0);
  return s;
}

// Offline play works: the store takes a value and a new player logs in.
void ExpectPlayable(Start& s) {
  s.store->SetInt("played", 1);
  EXPECT_EQ(s.store->GetInt("played"), 1);
  EXPECT_GT(LogIn(s.server->GamePort(), "Newcomer"), 0);
}

TEST(ClientFiles, ABrokenServerDatabaseIsMovedAsideAndAFreshOneStarts) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
  };
  const Case cases[] = {
      {"not a database",
       [](const fs::path& file) { std::ofstream(file, std::ios::binary) << std::string(3000, 'z'); }},
      {"a database with a damaged page",
       [](const fs::path& file) {
         EarlierRun(file.parent_path());
         std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(4096 + 8);  // the second page, past its header's first bytes
         const std::string junk(2048, '\xA5');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path db = dir / "server.db";
    c.damage(db);
    const std::string before = ReadAll(db);
    {
      Start s = StartClient(dir.path());
      EXPECT_TRUE(s.store->IsPersistent());
      EXPECT_FALSE(s.server->InMemory());
      ExpectPlayable(s);
    }
    const auto aside = BrokenCopies(dir.path(), "server.db");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadAll(aside[0]), before) << "the old file is kept as it was";
    // The fresh database keeps this run's account for the next one.
    App::EmbeddedServer again(Tables(), db, 0);
    EXPECT_FALSE(again.InMemory());
    EXPECT_EQ(BrokenCopies(dir.path(), "server.db").size(), 1u) << "a good file is left in place";
  }
}

TEST(ClientFiles, AnUnreachableSaveFolderRunsInMemory) {
  // A file where the folder should be: nothing can be created there, as in a
  // read-only folder; the same open errors reach the store and the server.
  TempDir dir;
  std::ofstream(dir / "blocked") << "a file";
  Start s = StartClient(dir / "blocked" / "redzone");
  EXPECT_FALSE(s.store->IsPersistent());
  EXPECT_TRUE(s.server->InMemory());
  ExpectPlayable(s);
  EXPECT_EQ(ReadAll(dir / "blocked"), "a file");
}

TEST(ClientFiles, AReadOnlySaveFolderRunsInMemoryFromTheSavedProfile) {
  TempDir dir;
  const fs::path save = dir / "save";
  fs::create_directories(save);
  Mount mount;
  const bool root = ::geteuid() == 0;
  if (root && !mount.Tmpfs(save, 4 << 20)) GTEST_SKIP() << "no mount allowed here";
  EarlierRun(save);
  struct Writable {
    fs::path dir;
    ~Writable() {
      if (!dir.empty()) ::chmod(dir.c_str(), 0700);
    }
  } restore;
  if (root) {
    ASSERT_TRUE(mount.RemountReadOnly());
  } else {
    ::chmod(save.c_str(), 0500);
    restore.dir = save;
  }
  const std::string store = ReadAll(save / "save.db"), server = ReadAll(save / "server.db");
  {
    Start s = StartClient(save);
    EXPECT_FALSE(s.store->IsPersistent());
    EXPECT_EQ(s.store->GetString("name"), "Tester") << "the saved profile is read for this run";
    EXPECT_TRUE(s.server->InMemory());
    ExpectPlayable(s);
  }
  EXPECT_EQ(ReadAll(save / "save.db"), store);
  EXPECT_EQ(ReadAll(save / "server.db"), server);
  EXPECT_TRUE(BrokenCopies(save, "server.db").empty()) << "a file that cannot be written is not broken";
}

TEST(ClientFiles, AFullDiskRunsInMemory) {
  for (const bool earlier : {false, true}) {
    SCOPED_TRACE(earlier ? "files of an earlier run" : "a first start");
    TempDir dir;
    const fs::path save = dir / "save";
    fs::create_directories(save);
    Mount mount;
    if (!mount.Tmpfs(save, 1 << 20)) GTEST_SKIP() << "needs root and a tmpfs mount to fill a disk";
    if (earlier) EarlierRun(save);
    Fill(save);
    Start s = StartClient(save);
    EXPECT_FALSE(s.store->IsPersistent());
    if (earlier) {
      EXPECT_EQ(s.store->GetString("name"), "Tester") << "the saved profile is read for this run";
    }
    EXPECT_TRUE(s.server->InMemory());
    ExpectPlayable(s);
  }
}

// Every file and folder the store and the embedded server create is
// owner-only, whatever the umask.
TEST(ClientFiles, CreatedOwnerOnlyUnderAnOpenUmask) {
  TempDir dir;
  const mode_t old = ::umask(022);
  {
    Start s = StartClient(dir / "new" / "redzone");
    ExpectPlayable(s);
    auto mode = [](const fs::path& p) {
      struct stat st {};
      return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(dir / "new"), 0700);
    EXPECT_EQ(mode(dir / "new" / "redzone"), 0700);
    for (const char* name : {"save.db", "save.db-wal", "save.db-shm", "server.db", "server.db-wal", "server.db-shm"})
      EXPECT_EQ(mode(dir / "new" / "redzone" / name), 0600) << name;
    // A file an older version left readable is narrowed when it is used.
    const fs::path older = dir / "older.db";
    std::ofstream(older) << "";
    ::chmod(older.c_str(), 0644);
    EXPECT_TRUE(Data::CreatePrivateDatabase(older));
    EXPECT_EQ(mode(older), 0600);
  }
  ::umask(old);
}

}  // namespace
