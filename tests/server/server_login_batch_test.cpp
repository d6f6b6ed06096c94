// Logins that reach the lobby together share one database transaction: each
// still gets its own answer, in order with what its client sent after it,
// and no answered account is ever missing from the database, not even when
// the server is killed.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "ServerFixture.h"
#include "server/Secrets.h"
#include "server/SqliteStorage.h"
#include "server/Text.h"

using namespace std::chrono_literals;

namespace {

Messages::ConnectReq LoginRequest(const std::string& name, const std::string& guid = "") {
  return {.name = name, .guid = guid, .language = GameStruct::Language::ENGLISH};
}

std::optional<Login> ReadLogin(ScriptedClient& c, std::chrono::milliseconds timeout = 5000ms) {
  for (auto p = c.Next(timeout); p; p = c.Next(timeout)) {
    if (p->protocol_id != static_cast<int16_t>(PROTOCOL::CONNECT_RES)) continue;
    Messages::ConnectRes r;
    if (!r.Read(*p).ok) return std::nullopt;
    return Login{r.name, r.id, r.version, r.chatChannel, r.guid, r.exp};
  }
  return std::nullopt;
}

class LoginBatch : public ServerFixture {
 protected:
  // Keeps the lobby's thread busy until the returned promise is kept, so
  // whatever the clients send meanwhile reaches it in one pass.
  std::promise<void> HoldLobby() {
    std::promise<void> release;
    auto holding = std::make_shared<std::promise<void>>();
    auto held = holding->get_future();
    server->Post([gate = release.get_future().share(), holding](RedzoneServer::Lobby&) {
      holding->set_value();
      gate.wait();
    });
    held.wait();
    return release;
  }

  // Connected clients the lobby already knows, none logged in.
  std::vector<std::unique_ptr<ScriptedClient>> Clients(int n) {
    std::vector<std::unique_ptr<ScriptedClient>> out;
    for (int i = 0; i < n; ++i) out.push_back(Connect());
    for (int i = 0; i < 500 && server->SessionCount() < static_cast<std::size_t>(n); ++i)
      std::this_thread::sleep_for(10ms);
    return out;
  }
};

TEST_F(LoginBatch, LoginsArrivingTogetherAreEachAnsweredAsAlone) {
  auto clients = Clients(8);
  auto release = HoldLobby();
  // Three ask for one name; the last client also chats right behind its login.
  const std::vector<std::string> names = {"Same", "Ann", "SAME", "Bob", "same", "Cid", "Dee", "Eve"};
  for (std::size_t i = 0; i + 1 < names.size(); ++i) clients[i]->Send(LoginRequest(names[i]));
  {
    auto login = LoginRequest(names.back()).Build();
    auto chat = Messages::LobbyChatReq{.form = 0, .message = "hello"}.Build();
    login.record_size();
    chat.record_size();
    std::vector<uint8_t> both(login.buffer().data(), login.buffer().data() + login.position);
    both.insert(both.end(), chat.buffer().data(), chat.buffer().data() + chat.position);
    clients.back()->SendRaw(both);
  }
  std::this_thread::sleep_for(50ms);  // only makes one pass likelier; the answers hold either way
  release.set_value();

  std::vector<Login> logins;
  for (auto& c : clients) {
    auto l = ReadLogin(*c);
    ASSERT_TRUE(l);
    logins.push_back(*l);
  }
  std::set<int32_t> ids;
  int same = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(logins[i].name, names[i]);
    if (RedzoneServer::NameKey(names[i]) == RedzoneServer::NameKey("same")) {
      if (logins[i].id > 0) ++same;
      continue;
    }
    EXPECT_GT(logins[i].id, 0);
  }
  EXPECT_EQ(same, 1) << "one name, one account";
  for (const auto& l : logins) {
    if (l.id > 0) {
      EXPECT_TRUE(ids.insert(l.id).second) << l.id;
    }
  }

  // The chat line came after the login and was handled as a logged-in player's.
  const auto line = clients.back()->Expect<Messages::LobbyChatRes>();
  ASSERT_EQ(line.entries.size(), 1u);
  EXPECT_EQ(line.entries[0].senderGuid, logins.back().guid);
  EXPECT_EQ(line.entries[0].message, "hello");

  // Every answered account is stored: its identifier opens it after a restart.
  clients.clear();
  server.reset();
  StartServer();
  for (const auto& l : logins) {
    if (l.id <= 0) continue;
    auto c = Connect();
    EXPECT_EQ(SendLogin(*c, l.name, l.guid).id, l.id) << l.name;
  }
}

TEST_F(LoginBatch, TheAccountLimitCountsEveryAccountOfOneBatch) {
  settings.lobby.accountsPerAddressPerMinute = 3;
  StartServer();
  auto clients = Clients(6);
  auto release = HoldLobby();
  for (std::size_t i = 0; i < clients.size(); ++i) clients[i]->Send(LoginRequest("Maker" + std::to_string(i)));
  std::this_thread::sleep_for(50ms);
  release.set_value();
  int made = 0;
  for (auto& c : clients) {
    const auto l = ReadLogin(*c);
    ASSERT_TRUE(l);
    if (l->id > 0) ++made;
  }
  EXPECT_EQ(made, 3);
}

// ---- the standalone server killed mid-stream -------------------------------

uint16_t FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

class KilledServer : public ::testing::Test {
 protected:
  ~KilledServer() override { Kill(); }

  void Start() {
    std::error_code ec;
    std::filesystem::remove(log, ec);
    {
      std::ofstream config(dir / "server.toml");
      config << "connections_per_address = 0\n[lobby]\naccounts_per_address_per_minute = 0\n";
    }
    const std::string lookup = std::to_string(FreePort());
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const std::string config = (dir / "server.toml").string();
      ::execl(REDZONE_SERVER_PATH, "redzone-server", "--config", config.c_str(), "--bind", "127.0.0.1",
              "--lookup-port", lookup.c_str(), "--port", "0", "--db", db.c_str(), "--log", log.c_str(), "--data",
              REDZONE_SOURCE_DIR "/assets/Data", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Its port is in the log once it listens.
    const std::regex listening("game port ([0-9]+)");
    for (int i = 0; i < 1500 && port == 0; ++i) {
      std::this_thread::sleep_for(10ms);
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
        child = -1;
        FAIL() << "the server ended at start: " << status;
      }
      std::ifstream in(log);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      std::smatch m;
      if (std::regex_search(text, m, listening)) port = static_cast<uint16_t>(std::stoi(m[1]));
    }
    ASSERT_NE(port, 0) << "the server did not start";
  }

  void Kill() {
    if (child <= 0) return;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    child = -1;
    port = 0;
  }

  TempDir dir;
  std::filesystem::path db = dir / "redzone.db";
  std::filesystem::path log = dir / "server.log";
  pid_t child = -1;
  uint16_t port = 0;
};

TEST_F(KilledServer, NoAnsweredAccountIsLost) {
  constexpr int kClients = 120;
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::unique_ptr<ScriptedClient>> clients;
  for (int i = 0; i < kClients; ++i) clients.push_back(std::make_unique<ScriptedClient>(port));
  // A first wave answered in full, then a second killed while it is stored.
  for (int i = 0; i < kClients / 2; ++i) clients[static_cast<std::size_t>(i)]->Send(LoginRequest("P" + std::to_string(i)));
  std::vector<Login> answered;
  for (int i = 0; i < kClients / 2; ++i) {
    const auto l = ReadLogin(*clients[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(l && l->id > 0) << i;
    answered.push_back(*l);
  }
  for (int i = kClients / 2; i < kClients; ++i) clients[static_cast<std::size_t>(i)]->Send(LoginRequest("P" + std::to_string(i)));
  std::this_thread::sleep_for(2ms);
  Kill();
  // Whatever answer left the server before it died was read by the kernel.
  for (int i = kClients / 2; i < kClients; ++i)
    if (const auto l = ReadLogin(*clients[static_cast<std::size_t>(i)], 500ms); l && l->id > 0) answered.push_back(*l);
  clients.clear();

  RedzoneServer::SqliteStorage store(db);
  for (const auto& l : answered) {
    const auto account = store.FindAccountByGuidHash(RedzoneServer::Sha256Hex(l.guid));
    ASSERT_TRUE(account) << l.name;
    EXPECT_EQ(account->id, l.id);
    EXPECT_EQ(account->name, l.name);
  }
}

}  // namespace
