/*
 * Owns the network service, the lobby, the match engine, the lookup service and the optional bus,
 * and fixes the order in which they start and stop. While the server runs, a single logic thread
 * in Run works on the lobby and on the Link table of client ids: it handles the queued packets,
 * then the tasks left by other threads, then the timed work. Other threads reach the lobby through
 * Post, or through Call when they need to wait for the result. PostingHost turns the engine's
 * calls into such posts.
 */
#include "server/GameServer.h"

#include <spdlog/spdlog.h>

#include <future>

#include "server/ServerMatchEngine.h"
#include "server/bus/RedisBus.h"
#include "server/ServerTables.h"
#include "server/pg/OpenStorage.h"
#include "transport/Defines.h"
#include "transport/LogText.h"

namespace RedzoneServer {

using Kestrel::CPacket;
using Kestrel::CUserToken;

namespace {

// The id of the packet that only wakes the lobby's thread; it never comes
// from a session (those always have an owner).
constexpr int16_t kWakeId = 93;

// A session's consumer in logic-queue mode: messages go through the queue,
// so the peer only has to exist and forward sends.
class SessionPeer final : public Kestrel::IPeer {
 public:
  // The pointer is weak because the session is given this peer through set_peer; a shared pointer
  // back would form a cycle and keep both alive. Once the session is gone, send and disconnect do
  // nothing.
  explicit SessionPeer(std::weak_ptr<CUserToken> session) : session_(std::move(session)) {}
  void on_message(CPacket) override {}
  void on_removed() override {}
  void send(CPacket msg) override {
    if (auto s = session_.lock()) s->send(std::move(msg));
  }
  void disconnect() override {
    if (auto s = session_.lock()) s->disconnect();
  }

 private:
  std::weak_ptr<CUserToken> session_;
};

}  // namespace

// Client ids for sessions; lives on the lobby's thread only.
class GameServer::Link final : public ILobbyLink {
 public:
  // Hands out an id at a session's first message and the same one afterwards. Ids only count up
  // and are not reused, so late work for a departed client finds nothing instead of somebody else.
  // The raw pointer works as a key because sessions_ keeps the session alive, so its address
  // cannot be taken by a new one while the entry exists.
  ClientId IdOf(const std::shared_ptr<CUserToken>& session) {
    auto it = ids_.find(session.get());
    if (it != ids_.end()) return it->second;
    const ClientId id = next_++;
    ids_[session.get()] = id;
    sessions_[id] = session;  // kept until its close notice has been handled
    return id;
  }
  // Returns nullopt for a session that never got an id, which tells Run that the lobby has not
  // heard of it. Both maps must be erased together, or a session would stay alive or a stale
  // address would stay a key.
  std::optional<ClientId> Forget(const std::shared_ptr<CUserToken>& session) {
    auto it = ids_.find(session.get());
    if (it == ids_.end()) return std::nullopt;
    const ClientId id = it->second;
    ids_.erase(it);
    sessions_.erase(id);
    return id;
  }
  // A client that has already left is not an error: the packet is dropped.
  void Send(ClientId client, CPacket packet) override {
    if (auto it = sessions_.find(client); it != sessions_.end()) it->second->send(std::move(packet));
  }
  void Drop(ClientId client, const std::string& reason) override {
    auto it = sessions_.find(client);
    if (it == sessions_.end()) return;
    // The reason may quote what the client sent.
    spdlog::warn("client {} ({}): {}; closing the session", client, it->second->endpoint_text(),
                 Kestrel::log_text(reason));
    // The entry stays in both maps; Run removes it when the close notice arrives and then tells
    // the lobby.
    it->second->close();
  }
  std::string AddressOf(ClientId client) const override {
    auto it = sessions_.find(client);
    return it == sessions_.end() ? std::string() : it->second->remote_address();
  }
  // Unlike IdOf, this assigns no id, so looking at a silent session does not register it.
  std::optional<ClientId> Find(const std::shared_ptr<CUserToken>& session) const {
    auto it = ids_.find(session.get());
    if (it == ids_.end()) return std::nullopt;
    return it->second;
  }
  void Clear() {
    ids_.clear();
    sessions_.clear();
  }

 private:
  std::unordered_map<CUserToken*, ClientId> ids_;
  std::unordered_map<ClientId, std::shared_ptr<CUserToken>> sessions_;
  ClientId next_ = 1;
};

// Carries an engine's calls over to the lobby's thread.
class GameServer::PostingHost final : public IMatchHost {
 public:
  explicit PostingHost(GameServer& server) : server_(server) {}
  void SendToPlayer(int32_t accountId, CPacket packet) override {
    // std::function needs a copyable closure. Holding the packet through a shared_ptr keeps copies
    // of the closure cheap, and the single run moves the packet out.
    auto shared = std::make_shared<CPacket>(std::move(packet));
    server_.Post([accountId, shared](Lobby& l) { l.SendToPlayer(accountId, std::move(*shared)); });
  }
  void ReturnToLobby(int32_t accountId) override {
    server_.Post([accountId](Lobby& l) { l.ReturnToLobby(accountId); });
  }
  void RecordResults(std::vector<MatchRecord> records) override {
    // The lambda is mutable because moving out of a capture requires it to be non-const.
    server_.Post([records = std::move(records)](Lobby& l) mutable { l.RecordResults(std::move(records)); });
  }
  void AnnounceWinner(int16_t kind, std::string name) override {
    server_.Post([kind, name = std::move(name)](Lobby& l) mutable { l.AnnounceWinner(kind, std::move(name)); });
  }

 private:
  GameServer& server_;
};

namespace {

// Bots fill every match, so matchmaking waits as long as the match options say
// and a full match is as big as the engine makes it.
ServerSettings WithMatchOptions(ServerSettings settings) {
  // The match options override the lobby settings only where they were given. A matchSize of 1
  // gives 1 for survival and zombie but 2 for team, which has a minimum of two.
  const auto match = RedzoneMatch::MatchSettingsOf(settings.match);
  if (settings.match.fast || settings.match.botWait)
    settings.lobby.matchWaitSeconds = static_cast<int>(match.botWaitSeconds);
  if (settings.match.matchSize) {
    settings.lobby.matchSizeSurvival = *settings.match.matchSize;
    settings.lobby.matchSizeTeam = std::max(2, *settings.match.matchSize);
    settings.lobby.matchSizeZombie = *settings.match.matchSize;
  }
  return settings;
}

// Called only when the constructor receives no engine, so a caller that brings its own does not
// load the game data here.
std::unique_ptr<IMatchEngine> DefaultEngine(const ServerSettings& settings) {
  const auto data = LoadGameData(settings.data);
  return RedzoneMatch::MakeMatchEngine(settings.match, *data);
}

}  // namespace

// The parameter settings is moved from at once, so the later initializers read settings_, which
// must therefore be declared ahead of them. Likewise tables.levelOf is read here, before the body
// moves tables into the lobby.
GameServer::GameServer(ServerSettings settings, LobbyTables tables, std::unique_ptr<IMatchEngine> engine)
    : settings_(WithMatchOptions(std::move(settings))),
      storage_(OpenStorage(settings_)),
      engine_(engine ? std::move(engine) : DefaultEngine(settings_)),
      link_(std::make_unique<Link>()),
      host_(std::make_unique<PostingHost>(*this)),
      ops_(std::make_unique<ServerOps>(settings_, *storage_, tables.levelOf,
                                       [this](std::function<void(Lobby&)> work) { Post(std::move(work)); })) {
  lobby_ = std::make_unique<Lobby>(*storage_, *link_, *engine_, std::move(tables), settings_.lobby);
  lobby_->SetEngineHost(host_.get());
  lobby_->SetMetrics(&ops_->metrics());
  engine_->SetMetrics(&ops_->metrics());
}

// Stop comes first because it joins the logic thread, which uses the lobby and the engine. It does
// nothing if the server is not running.
GameServer::~GameServer() {
  Stop();
  // The engine's matches run on its own thread and talk through the host:
  // stop them before the host and the lobby go.
  lobby_.reset();
  engine_.reset();
}

IMatchHost& GameServer::Host() { return *host_; }

void GameServer::Start() {
  if (running_) return;
  network_ = std::make_unique<Kestrel::CNetworkService>(
      /*use_logicthread=*/true, static_cast<std::size_t>(std::max(1, settings_.ioThreads)));
  // The lookup service and the HTTP side of ops_ run on this context, which is why StopServer
  // stops both before it resets the network.
  io_ = network_->io();
  network_->max_sessions_per_address = static_cast<std::size_t>(settings_.connectionsPerAddress);
  network_->send_queue_limit = static_cast<std::size_t>(settings_.sendQueueBytes);
  ops_->Start(*io_);
  // The interval is sent as one byte, so the setting must not exceed 255 to arrive unchanged.
  const auto heartbeat = static_cast<std::uint8_t>(settings_.heartbeatSeconds);
  network_->session_created_callback = [heartbeat, metrics = &ops_->metrics()](const std::shared_ptr<CUserToken>& session) {
    metrics->SessionOpened();
    session->set_peer(std::make_shared<SessionPeer>(session));
    session->send_start_heartbeat(heartbeat);
  };
  // The limits and the session callback are set before this call, since clients can connect as
  // soon as it listens. Everything after it uses the returned port, not settings_.port.
  gamePort_ = network_->listen(settings_.bind, settings_.port, settings_.listenBacklog);

  LookupAnswers answers;
  const auto bindAddress = asio::ip::make_address(settings_.bind);
  // The advertised address wins, then a specific bind address. A wildcard bind address is no use
  // to a client, so it leaves the answer empty.
  answers.address = !settings_.advertise.empty() ? settings_.advertise
                    : bindAddress.is_unspecified() ? std::string()
                                                   : settings_.bind;
  answers.port = gamePort_;
  answers.testPort = settings_.testPort.value_or(gamePort_);
  if (!settings_.bus.empty()) {
    auto options = ParseBusAddress(settings_.bus);
    options.address = answers.address;
    options.gamePort = gamePort_;
    // Falls back to address and port, or to "node" and the port, such as "node:7000". Nodes that
    // would share both need a nodeId of their own.
    options.nodeId = !settings_.nodeId.empty()
                         ? settings_.nodeId
                         : (answers.address.empty() ? std::string("node") : answers.address) + ":" +
                               std::to_string(gamePort_);
    BusHandlers handlers;
    handlers.post = [this](std::function<void(Lobby&)> work) { Post(std::move(work)); };
    // Reads matchPlayers_, which Run refreshes about once a second, instead of asking the lobby,
    // which belongs to the logic thread.
    handlers.load = [this, address = answers.address] {
      NodeLoad n;
      n.address = address;
      n.port = gamePort_;
      n.sessions = static_cast<int64_t>(SessionCount());
      n.matches = matchPlayers_.load();
      return n;
    };
    bus_ = std::make_unique<RedisBus>(std::move(options), std::move(handlers));
    lobby_->SetBus(bus_.get());
  }
  lookup_ = std::make_unique<LookupService>(*io_, settings_.bind, settings_.lookupPort, answers,
                                            std::chrono::milliseconds(settings_.lookupTimeoutMs));
  if (bus_)
    lookup_->SetPicker([bus = bus_.get()]() -> std::optional<std::pair<std::string, uint16_t>> {
      if (auto n = bus->PickNode()) return std::make_pair(n->address, n->port);
      return std::nullopt;
    });
  lookup_->SetConnectionsPerAddress(static_cast<std::size_t>(settings_.connectionsPerAddress));
  lookup_->Start();

  // Must be set before the thread starts, or Run would leave its loop at once. The bus starts
  // last, so that its posts find the loop running.
  running_ = true;
  ops_->SetAccepting(true);
  logic_ = std::thread([this] { Run(); });
  if (bus_) bus_->Start();
  spdlog::info("redzone-server {} listening on {}: game port {}, lookup port {}", kServerVersion,
               settings_.bind, gamePort_, lookup_->Port());
}

void GameServer::Stop() { StopServer(true); }

void GameServer::StopWithoutGoodbye() { StopServer(false); }

// The exchange lets one caller through; a repeated call, such as the destructor's after Stop,
// returns at once. It must not run on the logic thread, which it joins. The flag goodbye only
// chooses between Leave and Stop on the bus.
void GameServer::StopServer(bool goodbye) {
  if (!running_.exchange(false)) return;
  ops_->SetAccepting(false);
  if (bus_) {
    if (goodbye)
      bus_->Leave();
    else
      bus_->Stop();
  }
  network_->stop_listening();
  {
    // Both services are stopped on the I/O context that runs them, and this thread waits for it.
    // The wait also keeps done alive for the lambda, which captures it by reference.
    std::promise<void> done;
    asio::post(*io_, [&] {
      lookup_->Stop();
      ops_->StopHttp();
      done.set_value();
    });
    done.get_future().wait();
  }
  // Enqueued directly because running_ is already false and Post would no longer wake the thread.
  // After the join, this thread may touch the lobby and the link itself.
  network_->logic_queue()->enqueue(CPacket::create(kWakeId));
  logic_.join();
  // Closing the sessions queues their close notices, and each notice holds
  // its session, which holds the queue: drain it or the lot is never freed.
  auto queue = network_->logic_queue();
  network_.reset();  // closes the sessions and joins the I/O threads
  queue->get_packets();
  queue->get_packets().clear();
  lookup_.reset();
  // Releases the sessions whose close notices Run did not get to handle.
  link_->Clear();
  if (bus_) {
    lobby_->SetBus(nullptr);
    bus_.reset();
  }
  spdlog::info("redzone-server stopped");
}

// Leaves work for the logic thread and wakes it with a packet that has no owner. A task posted
// while the server is stopped stays in tasks_ until a later Run takes it.
void GameServer::Post(std::function<void(Lobby&)> work) {
  {
    std::lock_guard lock(tasksMutex_);
    tasks_.push_back(std::move(work));
  }
  if (running_ && network_) network_->logic_queue()->enqueue(CPacket::create(kWakeId));
}

void GameServer::Call(std::function<void(Lobby&)> work) {
  // With no logic thread to hand over to, the work runs on the caller's thread. Otherwise the
  // caller blocks, so Call must not be used on the logic thread: it would wait for itself.
  if (!running_) return work(*lobby_);
  std::promise<void> done;
  Post([&](Lobby& l) {
    work(l);
    done.set_value();
  });
  done.get_future().wait();
}

void GameServer::RunTasks() {
  std::vector<std::function<void(Lobby&)>> tasks;
  {
    std::lock_guard lock(tasksMutex_);
    // Swapping keeps the lock short and lets a task call Post without a deadlock; what it posts
    // waits for the next pass. Each task has its own try, so one failure does not lose the rest.
    tasks.swap(tasks_);
  }
  for (auto& t : tasks) {
    try {
      t(*lobby_);
    } catch (const std::exception& e) {
      spdlog::error("lobby task failed: {}", e.what());
    }
  }
}

// Closes sessions older than the deadline that have no logged-in client. A flood is logged in two
// lines, not one per session: if three passes close 3, 2 and 0 sessions, the first logs the
// warning, the second nothing, and the third reports 5 and resets the count.
void GameServer::CloseLateLogins() {
  const Kestrel::Ticks deadline = Kestrel::Ticks{settings_.loginDeadlineSeconds} * Kestrel::TICKS_PER_SECOND;
  std::size_t closed = 0;
  for (const auto& session : network_->usermanager.snapshot()) {
    if (session->is_closed() || session->now() - session->created_time() <= deadline) continue;
    const auto id = link_->Find(session);
    if (id && lobby_->LoggedIn(*id)) continue;
    if (closed == 0 && lateLogins_ == 0)
      spdlog::warn("closing sessions that do not log in within {} s (first: {})", settings_.loginDeadlineSeconds,
                   session->endpoint_text());
    session->close();
    ++closed;
  }
  lateLogins_ += closed;
  if (closed > 0) ops_->metrics().LimitHit("login_deadline", closed);
  if (closed == 0 && lateLogins_ > 0) {
    spdlog::info("{} sessions closed for not logging in", lateLogins_);
    lateLogins_ = 0;
  }
}

void GameServer::Run() {
  auto queue = network_->logic_queue();
  const auto tickEvery = std::chrono::milliseconds(100);
  // Three heartbeat intervals: with a heartbeat of 10 s, a session is closed after 30 s of
  // silence.
  const auto silenceLimit = Kestrel::Ticks{3} * settings_.heartbeatSeconds * Kestrel::TICKS_PER_SECOND;
  auto nextTick = Clock::now();
  auto nextSilenceCheck = Clock::now() + std::chrono::seconds(1);
  while (running_) {
    // The wait is bounded so that ticks and timeouts go on when no packets arrive.
    queue->wait_for_messages(tickEvery);
    auto& packets = queue->get_packets();
    // The logins of one pass share a transaction; each is answered once
    // the batch is stored.
    lobby_->StartLoginBatch();
    for (auto& packet : packets) {
      if (!packet.owner) continue;  // a wake-up
      if (packet.protocol_id == Kestrel::SYS_CLOSE_ACK) {
        ops_->metrics().SessionClosed();
        // Forget returns an id only for sessions that have sent something, so the lobby is not
        // told of the departure of clients it never met.
        if (auto id = link_->Forget(packet.owner)) lobby_->OnDisconnected(*id);
        continue;
      }
      lobby_->OnMessage(link_->IdOf(packet.owner), packet, Clock::now());
    }
    // Flushed ahead of the tasks, the poll and the tick, so none of them runs with a login of this
    // pass still waiting in the batch.
    lobby_->FlushLoginBatch();
    packets.clear();
    RunTasks();
    const auto now = Clock::now();
    ops_->Poll(*lobby_, now);
    if (now >= nextTick) {
      lobby_->Tick(now);
      // Counted from now and not from the previous due time, so a slow pass is not followed by a
      // burst of catch-up ticks.
      nextTick = now + tickEvery;
    }
    if (now >= nextSilenceCheck) {
      if (const auto n = network_->usermanager.close_silent_sessions(silenceLimit)) {
        spdlog::info("closed {} silent sessions", n);
        ops_->metrics().LimitHit("heartbeat_timeout", n);
      }
      CloseLateLogins();
      // Only the fleet's registry reads it, once a second; counting visits
      // every client.
      if (bus_) matchPlayers_ = static_cast<int64_t>(lobby_->MatchPlayerCount());
      nextSilenceCheck = now + std::chrono::seconds(1);
    }
  }
  // A last round for tasks posted before running_ turned false; a thread blocked in Call would
  // otherwise never be released.
  RunTasks();
}

}  // namespace RedzoneServer
