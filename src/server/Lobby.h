#pragma once

// The lobby: logins, chat, reports, rankings, matchmaking and custom rooms.
// Plain single-threaded logic: the server calls it from one thread, passing
// the time, and it answers through ILobbyLink. Every request gets its answer,
// failures included; a request that cannot be read ends that client only.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "messages/Messages.h"
#include "model/Enums.h"
#include "server/MatchEngine.h"
#include "server/Metrics.h"
#include "server/ServerSettings.h"
#include "server/Storage.h"
#include "transport/CPacket.h"

namespace RedzoneServer {

using ClientId = uint64_t;
using Clock = std::chrono::steady_clock;

inline constexpr const char* kServerVersion = "0.81";

// How the lobby reaches its clients.
class ILobbyLink {
 public:
  virtual ~ILobbyLink() = default;
  virtual void Send(ClientId client, Kestrel::CPacket packet) = 0;
  // Ends the client's session; reason is a diagnostic line.
  virtual void Drop(ClientId client, const std::string& reason) = 0;
  // The remote address of the client's connection; empty when unknown.
  virtual std::string AddressOf(ClientId) const { return {}; }
};

// What the lobby tells the other nodes of a fleet. Calls come from the
// lobby's thread and must not block.
class ILobbyBus {
 public:
  virtual ~ILobbyBus() = default;
  virtual void PublishChat(int32_t channel, int32_t senderId, const std::string& senderName,
                           const std::string& message) = 0;
  virtual void PublishWinner(int16_t kind, const std::string& name) = 0;
  // An account logged in here at atMs (Unix milliseconds).
  virtual void PublishLogin(int32_t accountId, int64_t atMs) = 0;
};

// The game data the lobby needs, from the shared tables.
struct LobbyTables {
  std::function<int32_t(int32_t exp)> levelOf;
  std::function<std::string(const std::string& text)> filterChat;  // insults removed
};

// A request that cannot be read as its message defines.
class MalformedRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Lobby final : public IMatchHost {
 public:
  static constexpr int kRankingSize = 50;
  static constexpr std::size_t kMaxPasswordBytes = 64;
  static constexpr std::size_t kMaxReportedNameBytes = 64;

  Lobby(IStorage& storage, ILobbyLink& link, IMatchEngine& engine, LobbyTables tables,
        LobbySettings settings);
  ~Lobby() override;

  void OnConnected(ClientId client);
  // Reads and answers one request. Never throws: a malformed request ends the
  // client through ILobbyLink::Drop.
  void OnMessage(ClientId client, Kestrel::CPacket& packet, Clock::time_point now);
  void OnDisconnected(ClientId client);
  // From StartLoginBatch to FlushLoginBatch, logins that write an account are
  // held and their writes share one transaction; FlushLoginBatch stores them,
  // then answers each login and handles what its client sent after it, in
  // order. A held login is answered only once its account is stored. The
  // server flushes after each pass over its queue; without a batch every
  // login is stored and answered at once.
  void StartLoginBatch() { batching_ = true; }
  void FlushLoginBatch();
  // Starts matches whose wait is over; call a few times a second.
  void Tick(Clock::time_point now);

  // IMatchHost, on the lobby's thread.
  void SendToPlayer(int32_t accountId, Kestrel::CPacket packet) override;
  void ReturnToLobby(int32_t accountId) override;
  void RecordResults(std::vector<MatchRecord> records) override;
  void AnnounceWinner(int16_t kind, std::string name) override;

  // The host handed to the engine; by default the lobby itself. The running
  // server passes one that carries calls over to the lobby's thread.
  void SetEngineHost(IMatchHost* host) { engineHost_ = host ? host : this; }
  // Counters for /metrics; null counts nothing.
  void SetMetrics(Metrics* metrics) { metrics_ = metrics; }

  // The mutes, bans and locked names in force (from IStorage::Sanctions),
  // applied at once: banned players are logged out and disconnected, renamed
  // ones carry their new name. now is Unix seconds.
  void ApplySanctions(const std::vector<Sanction>& sanctions, int64_t now);

  // Joins the lobby to a fleet; null: alone.
  void SetBus(ILobbyBus* bus) { bus_ = bus; }
  // What other nodes sent: a chat line for a channel, a win notice, a login
  // of an account that ends its session here unless this one is newer.
  void OnFleetChat(int32_t channel, int32_t senderId, std::string senderName, std::string message);
  void OnFleetWinner(int16_t kind, const std::string& name);
  void OnFleetLogin(int32_t accountId, int64_t atMs);
  // Players in matches, for the load a node publishes.
  std::size_t MatchPlayerCount() const;

  // For tests and the status line.
  std::size_t ClientCount() const { return clients_.size(); }
  std::size_t QueueLength(GameStruct::GameMode mode) const;
  std::size_t RoomCount() const { return rooms_.size(); }
  std::optional<ClientId> ClientOfAccount(int32_t accountId) const;
  bool LoggedIn(ClientId client) const;

 private:
  enum class Place { Lobby, Queue, Room, Match };

  struct Client {
    ClientId id = 0;
    std::optional<Account> account;
    std::string guid;  // only this client's own identifier, never sent to others
    int32_t channel = 0;
    Place place = Place::Lobby;
    int32_t roomId = 0;
    GameStruct::GameMode mode = GameStruct::GameMode::SURVIVAL;
    GameStruct::PlayerClassType playerClass = GameStruct::PlayerClassType::SPECIAL_FORCES;
    GameStruct::TeamType team = GameStruct::TeamType::RED;
    bool reward = false;
    Clock::time_point queuedAt;
    int64_t matchId = 0;
    bool dropped = false;  // ended for a bad request; its messages are ignored
    int64_t loginMs = 0;   // when it logged in, against logins on other nodes
    bool waiting = false;  // its login waits for the batch; what it sends next waits too
  };

  // A login that waits for its write.
  struct HeldLogin {
    ClientId client = 0;
    std::string shownName;    // for a refusal
    std::string guid;         // as the client sent it
    std::string accountGuid;  // what the answer carries
    std::optional<Account> account;  // the account as read; a created one comes from its write
    std::optional<std::size_t> write;  // its write in the batch
    std::string address;      // a new account's, counted once it is stored
  };
  // What a waiting client sent after its login; no packet: it disconnected.
  struct HeldMessage {
    ClientId client = 0;
    std::optional<Kestrel::CPacket> packet;
    Clock::time_point now;
  };

  struct Room {
    int32_t id = 0;
    ClientId owner = 0;
    GameStruct::GameMode mode = GameStruct::GameMode::SURVIVAL;
    std::string password;
    int32_t maxUsers = 2;
    std::vector<ClientId> members;  // join order
    bool started = false;
    Clock::time_point startedAt;
    std::set<ClientId> ready;  // members that answered the start
  };

  struct ChatLine {
    int32_t senderId = 0;
    std::string senderName;
    std::string message;
  };

  void Handle(Client& c, Kestrel::CPacket& p, Clock::time_point now);
  void OnConnect(Client& c, Kestrel::CPacket& p);
  void OnChat(Client& c, Kestrel::CPacket& p);
  void OnChatReport(Client& c, Kestrel::CPacket& p);
  void OnRanking(Client& c, Kestrel::CPacket& p);
  void OnMatchStart(Client& c, Kestrel::CPacket& p, Clock::time_point now);
  void OnMatchCancel(Client& c);
  void OnRoomCreate(Client& c, Kestrel::CPacket& p);
  void OnRoomJoin(Client& c, Kestrel::CPacket& p);
  void OnRoomLeave(Client& c);
  void OnRoomClass(Client& c, Kestrel::CPacket& p);
  void OnRoomTeam(Client& c, Kestrel::CPacket& p);
  void OnRoomStart(Client& c, Clock::time_point now);
  void OnTutorialStart(Client& c);

  void SendConnectResult(Client& c, const std::string& name, int32_t id, const std::string& guid,
                         int32_t exp);
  // Stores the batch's writes, then finishes its logins and handles what
  // their clients sent since.
  void StoreHeldLogins();
  // The login once its write (if any) is done: refused, or logged in and answered.
  void FinishLogin(Client& c, HeldLogin& login, const AccountWrite* write, const AccountWriteResult* result);
  void Logout(Client& c);
  // Whether address may create another account this minute; logs the first refusal.
  bool AccountCreationAllowed(const std::string& address);
  void CountAccountCreation(const std::string& address);
  int32_t PickChannel();
  // To this node's members of the channel.
  void DeliverChat(int32_t channel, const ChatLine& line);
  void SendWinNotice(const Kestrel::CPacket& notice);
  Messages::ChatEntry ChatEntryFor(const ChatLine& line, const Client& to) const;

  void Enqueue(Client& c, Clock::time_point now);
  void RemoveFromQueue(Client& c);
  void SendWaitCounts(GameStruct::GameMode mode);
  void FormMatches(Clock::time_point now);
  // Forms one match of these clients; false when the engine refused it.
  bool LaunchMatch(GameStruct::GameMode mode, bool practice, bool fromRoom,
                   const std::vector<ClientId>& members, bool tutorial = false);

  Room* FindRoom(int32_t id);
  void LeaveRoom(Client& c, bool notifyLeaver);
  void SendRoomUpdate(const Room& room);
  // Launches the members that answered the start; the room is gone afterwards.
  void StartRoomMatch(Room& room, Clock::time_point now);
  int MatchSize(GameStruct::GameMode mode) const;

  // Results the database refused are tried again, so a database that is
  // away for a while loses none.
  static constexpr std::size_t kMaxUnsavedMatches = 10000;
  bool SaveResults(const std::vector<MatchRecord>& records);
  void RetryUnsavedResults(Clock::time_point now);

  Client* Find(ClientId id);
  Client* FindByAccount(int32_t accountId);
  void Send(ClientId to, Kestrel::CPacket packet) { link_.Send(to, std::move(packet)); }

  IStorage& storage_;
  ILobbyLink& link_;
  IMatchEngine& engine_;
  LobbyTables tables_;
  LobbySettings settings_;

  std::unordered_map<ClientId, Client> clients_;
  std::unordered_map<int32_t, ClientId> byAccount_;
  // A logged-in client as its channel's chat sees it: what a line to it needs,
  // kept here so a line to a big channel does not visit every client.
  struct ChannelMember {
    Client* client = nullptr;  // clients_ keeps its elements in place
    ClientId id = 0;
    int32_t accountId = 0;
    bool dropped = false;
  };
  // Logged-in clients of each chat channel, in the order they joined it.
  std::map<int32_t, std::vector<ChannelMember>> channelMembers_;
  int32_t openChannelHint_ = 1;  // every channel below it is full
  std::map<int32_t, std::deque<ChatLine>> chat_;
  std::map<GameStruct::GameMode, std::deque<ClientId>> queues_;
  std::map<int32_t, Room> rooms_;
  // Account creations of the last minute by address.
  struct Creations {
    std::deque<Clock::time_point> times;
    bool refusing = false;  // logged once per episode
  };
  std::unordered_map<std::string, Creations> creations_;
  Clock::time_point nextCreationSweep_{};
  // The batch: logins in the order they came, their writes, the accounts
  // each address creates in it, the names renames give, and what their
  // clients sent since.
  static constexpr std::size_t kMaxLoginBatch = 512;
  bool batching_ = false;
  std::vector<HeldLogin> heldLogins_;
  std::vector<AccountWrite> heldWrites_;
  std::unordered_map<std::string, int> heldCreations_;
  std::unordered_map<int32_t, std::string> heldNames_;
  std::vector<HeldMessage> heldMessages_;
  IMatchHost* engineHost_ = this;
  ILobbyBus* bus_ = nullptr;
  std::deque<std::vector<MatchRecord>> unsaved_;
  Clock::time_point nextSaveRetry_{};
  Metrics* metrics_ = nullptr;
  std::unordered_map<int32_t, Sanction> sanctions_;
  // Sessions refused for a ban, closed once their answer has gone out.
  std::vector<std::pair<ClientId, Clock::time_point>> closing_;
  Clock::time_point now_{};
  int32_t nextRoomId_ = 1;
  int64_t nextMatchId_ = 1;
};

}  // namespace RedzoneServer
