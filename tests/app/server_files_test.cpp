// The standalone server's files under an open umask: its database with the
// -wal/-shm beside it and its log are owner-only, and so is a folder it makes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

int Mode(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

uint16_t FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

TEST(ServerFiles, OwnerOnlyUnderUmask022) {
  TempDir dir;
  const fs::path db = dir / "srv" / "redzone.db";
  const fs::path log = dir / "logs" / "server.log";
  const std::string lookup = std::to_string(FreePort());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::umask(022);
    ::execl(REDZONE_SERVER_PATH, "redzone-server", "--bind", "127.0.0.1", "--lookup-port", lookup.c_str(),
            "--port", "0", "--db", db.c_str(), "--log", log.c_str(), "--data", REDZONE_SOURCE_DIR "/assets/Data",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The server is up once its log says it listens and the database is in WAL.
  bool up = false;
  std::error_code ec;
  for (int i = 0; i < 1500 && !up; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    up = fs::exists(db.string() + "-wal") && fs::exists(db.string() + "-shm") && fs::file_size(log, ec) > 0 && !ec;
  }
  EXPECT_TRUE(up);
  EXPECT_EQ(Mode(dir / "srv"), 0700);
  EXPECT_EQ(Mode(dir / "logs"), 0700);
  for (const std::string suffix : {"", "-wal", "-shm"}) EXPECT_EQ(Mode(db.string() + suffix), 0600) << suffix;
  EXPECT_EQ(Mode(log), 0600);
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
