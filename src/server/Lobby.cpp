/*
 * Keeps the state of the connected clients and moves each one between lobby, queue, room and
 * match. Packets enter at OnMessage, Handle picks the handler by protocol id, and answers leave
 * through Send. Logins take a detour: OnConnect holds them, StoreHeldLogins writes their accounts
 * together, FinishLogin completes them, and what a client sends meanwhile is held and replayed.
 * Queues and rooms both end in LaunchMatch, which hands the players to the match engine, and Tick
 * runs what depends on time. The methods share clients_, byAccount_, channelMembers_, queues_ and
 * rooms_ without a lock, so calls must not overlap.
 */
#include "server/Lobby.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>

#include "messages/Messages.h"
#include "model/Protocol.h"
#include "server/Secrets.h"
#include "server/Text.h"
#include "transport/LogText.h"

namespace RedzoneServer {

using GameStruct::GameMode;
using GameStruct::IsEnumValue;
using GameStruct::PlayerClassType;
using GameStruct::TeamType;
using Kestrel::CPacket;

namespace {

// A request read whole; one that does not read is malformed.
template <class M> M Read(CPacket& p) {
  // Handlers read their payload before they change a client, queue or room, so a throw here leaves
  // nothing half done. OnMessage catches it and ends that client's session.
  M m;
  if (const auto read = m.Read(p); !read) throw MalformedRequest(read.description);
  return m;
}

// Handle passes an id on to the engine only if it is listed here; an id that has neither a handler
// nor an entry ends the session as malformed. A new match request therefore has to be added to
// this list.
bool IsMatchPhaseRequest(int16_t id) {
  switch (static_cast<PROTOCOL>(id)) {
    case PROTOCOL::TUTORIAL_START_REQ:
    case PROTOCOL::TUTORIAL_PROGRESS_REQ:
    case PROTOCOL::ZONE_PLAYER_MOVE_REQ:
    case PROTOCOL::ZONE_DATA_REQ:
    case PROTOCOL::ZONE_PICKUP_ITEM_REQ:
    case PROTOCOL::ZONE_DROP_ITEM_REQ:
    case PROTOCOL::ZONE_MAP_REQ:
    case PROTOCOL::ZONE_NPC_BATTLE_REQ:
    case PROTOCOL::ZONE_SNIPER_SEARCH_REQ:
    case PROTOCOL::ZONE_SNIPER_ATTACK_REQ:
    case PROTOCOL::ZONE_PLAYER_EQUIP_REQ:
    case PROTOCOL::ZONE_PLAYER_STOP_REQ:
    case PROTOCOL::ZONE_PLAYER_HIDE_REQ:
    case PROTOCOL::BATTLE_ESCAPE_REQ:
    case PROTOCOL::SKILL_USE_REQ:
    case PROTOCOL::SKILL_BOX_REQ:
      return true;
    default:
      return false;
  }
}

// Upper bound for the size a client may ask for in OnRoomCreate: 13 is refused for ZOMBIE but
// accepted for the other modes, which go up to 20.
int32_t RoomLimit(GameMode mode) { return mode == GameMode::ZOMBIE ? 12 : 20; }

// Results of the room requests the client tells apart.
constexpr int32_t kRoomOk = 0;
constexpr int32_t kJoinNotFound = 1;
constexpr int32_t kJoinBadPassword = 2;
constexpr int32_t kJoinFull = 3;
constexpr int32_t kRoomRefused = 4;  // not logged in, busy elsewhere: the client shows nothing

// Wall-clock seconds, used for bans and mutes. Waiting times in queues and rooms use the Clock
// value passed in as now instead; the two must not be mixed.
int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Long enough for the refusal to leave before its session closes.
constexpr auto kCloseAfterRefusal = std::chrono::milliseconds(300);

}  // namespace

Lobby::Lobby(IStorage& storage, ILobbyLink& link, IMatchEngine& engine, LobbyTables tables,
             LobbySettings settings)
    : storage_(storage), link_(link), engine_(engine), tables_(std::move(tables)), settings_(settings) {
  // Calling an empty std::function throws, so missing hooks get defaults: level 0 for whatever
  // exp, and chat text passed through unchanged. OnRanking and OnChat can then call them without a
  // check.
  if (!tables_.levelOf) tables_.levelOf = [](int32_t) { return 0; };
  if (!tables_.filterChat) tables_.filterChat = [](const std::string& s) { return s; };
}

Lobby::~Lobby() = default;

// The pointer holds until OnDisconnected erases the client. Code that may replay a held disconnect
// in between has to look the client up again by id.
Lobby::Client* Lobby::Find(ClientId id) {
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : &it->second;
}

// FinishLogin adds the byAccount_ entry and Logout removes it before it resets the account, so a
// client found here is logged in. SaveResults relies on this when it uses c->account without a
// test.
Lobby::Client* Lobby::FindByAccount(int32_t accountId) {
  auto it = byAccount_.find(accountId);
  return it == byAccount_.end() ? nullptr : Find(it->second);
}

std::optional<ClientId> Lobby::ClientOfAccount(int32_t accountId) const {
  auto it = byAccount_.find(accountId);
  if (it == byAccount_.end()) return std::nullopt;
  return it->second;
}

std::size_t Lobby::QueueLength(GameMode mode) const {
  auto it = queues_.find(mode);
  return it == queues_.end() ? 0 : it->second.size();
}

bool Lobby::LoggedIn(ClientId client) const {
  auto it = clients_.find(client);
  return it != clients_.end() && it->second.account.has_value();
}

void Lobby::OnConnected(ClientId client) { clients_[client].id = client; }

void Lobby::OnDisconnected(ClientId client) {
  auto* c = Find(client);
  if (!c) return;
  // The login is still held, so the disconnect joins the held messages as an entry without a
  // packet and is replayed after them. Erasing the client now would let the replay of its earlier
  // messages create it again through clients_[client].
  if (c->waiting) {
    heldMessages_.push_back({client, std::nullopt, now_});
    return;
  }
  // Logout has to come before the erase: the channel's member list holds a pointer to this client,
  // and its queue or room still holds its id.
  Logout(*c);
  clients_.erase(client);
}

void Lobby::OnMessage(ClientId client, CPacket& packet, Clock::time_point now) {
  now_ = now;
  auto& c = clients_[client];
  c.id = client;
  if (c.dropped) return;
  // Until the login is finished the client would be treated as not logged in, so its requests are
  // kept with the time they arrived and replayed in order by StoreHeldLogins.
  if (c.waiting) {
    heldMessages_.push_back({client, packet, now});
    return;
  }
  try {
    Handle(c, packet, now);
  } catch (const std::exception& e) {
    // Bad input ends this client only; the reason goes to the log.
    c.dropped = true;
    // The flag is copied to the channel's member entry, which is what DeliverChat and
    // SendWinNotice look at. The client stays logged in until its disconnect arrives and runs
    // Logout.
    if (auto it = channelMembers_.find(c.channel); c.account && it != channelMembers_.end())
      for (ChannelMember& m : it->second)
        if (m.client == &c) m.dropped = true;
    link_.Drop(client, "malformed request " + std::to_string(packet.protocol_id) + ": " + e.what());
  }
  // Outside a batch a login is stored as soon as its message is handled; inside one it waits for
  // FlushLoginBatch or for kMaxLoginBatch held writes. The reference c must not be used after this
  // call, since a replayed disconnect can erase the client.
  if (!batching_ || heldWrites_.size() >= kMaxLoginBatch) StoreHeldLogins();
}

void Lobby::Handle(Client& c, CPacket& p, Clock::time_point now) {
  switch (static_cast<PROTOCOL>(p.protocol_id)) {
    case PROTOCOL::CONNECT_REQ: return OnConnect(c, p);
    case PROTOCOL::LOBBY_CHAT_REQ: return OnChat(c, p);
    case PROTOCOL::LOBBY_CHAT_REPORT_REQ: return OnChatReport(c, p);
    case PROTOCOL::LOBBY_RANKING_REQ: return OnRanking(c, p);
    case PROTOCOL::LOBBY_MATCH_START_REQ: return OnMatchStart(c, p, now);
    case PROTOCOL::LOBBY_MATCH_CANCEL_REQ: return OnMatchCancel(c);
    case PROTOCOL::LOBBY_ROOM_CREATE_REQ: return OnRoomCreate(c, p);
    case PROTOCOL::LOBBY_ROOM_JOIN_REQ: return OnRoomJoin(c, p);
    case PROTOCOL::LOBBY_ROOM_LEAVE_REQ: return OnRoomLeave(c);
    case PROTOCOL::LOBBY_ROOM_CLASS_REQ: return OnRoomClass(c, p);
    case PROTOCOL::LOBBY_ROOM_TEAM_REQ: return OnRoomTeam(c, p);
    case PROTOCOL::LOBBY_ROOM_START_REQ: return OnRoomStart(c, now);
    case PROTOCOL::TUTORIAL_START_REQ: return OnTutorialStart(c);
    default: break;
  }
  // The throw reaches the catch in OnMessage, so an unknown id costs the client its session, while
  // a known match request sent before login is merely ignored.
  if (!IsMatchPhaseRequest(p.protocol_id))
    throw MalformedRequest("no request has this id");
  if (!c.account) {
    spdlog::info("client {}: match request {} before login ignored", c.id, p.protocol_id);
    return;
  }
  // The client's place is not looked at here, so the engine also receives requests from accounts
  // that are in no match at the moment.
  engine_.OnRequest(c.account->id, p, *engineHost_);
}

// ---- accounts -------------------------------------------------------------

void Lobby::SendConnectResult(Client& c, const std::string& name, int32_t id,
                              const std::string& guid, int32_t exp) {
  Send(c.id, Messages::ConnectRes{.name = name,
                                  .id = id,
                                  .version = std::string(kServerVersion),
                                  .chatChannel = c.channel,
                                  .guid = guid,
                                  .exp = exp}
                  .Build());
}

// A channel without an entry has no members and counts as open, so the search ends at the first
// unused number at the latest. With a channel size of 2 and channels 1 and 2 full, a hint of 1
// moves to 3; a logout from channel 1 then brings it back to 1 and the gap is filled first.
int32_t Lobby::PickChannel() {
  // The lowest channel with room; the ones below the hint are full.
  for (int32_t ch = openChannelHint_;; ++ch) {
    auto it = channelMembers_.find(ch);
    if (it == channelMembers_.end() || it->second.size() < static_cast<std::size_t>(settings_.chatChannelSize))
      return openChannelHint_ = ch;
  }
}

// Checks the login and, if nothing stands against it, leaves a HeldLogin for StoreHeldLogins to
// complete; a login that succeeds is answered in FinishLogin. Refusals are answered here at once
// with id 0, and except for a ban they leave a session that was already logged in as it was.
void Lobby::OnConnect(Client& c, CPacket& p) {
  // The interface language is not used: chat channels are not split by it.
  const auto request = Read<Messages::ConnectReq>(p);
  const std::string& rawName = request.name;
  const std::string& guid = request.guid;

  const auto check = CheckName(rawName);
  // A refusal echoes the name as it was sent when the check rejected it, and the checked form
  // otherwise.
  const std::string shownName = check.problem == NameProblem::None ? check.name : rawName;
  auto refused = [&](LoginRefusal why) {
    if (metrics_) metrics_->Refused(why);
  };
  if (c.account && c.place == Place::Match) {
    // A login in the middle of a match would orphan the match's player.
    refused(LoginRefusal::InMatch);
    return SendConnectResult(c, shownName, 0, guid, c.account->exp);
  }

  HeldLogin login;
  login.client = c.id;
  login.shownName = shownName;
  login.guid = guid;
  login.accountGuid = guid;
  try {
    std::optional<Account> existing;
    std::optional<Sanction> sanction;
    if (!guid.empty()) {
      // Accounts are looked up by the hash of the client's identifier, the same hash the Create
      // write below stores. An identifier that matches no account is not an error: the login goes
      // on as a new account.
      if (auto found = storage_.FindLogin(Sha256Hex(guid))) {
        existing = std::move(found->account);
        sanction = std::move(found->sanction);
        // A rename still waiting in this batch is the name the account has.
        if (auto it = heldNames_.find(existing->id); it != heldNames_.end()) existing->name = it->second;
      }
    }
    // The refusal is answered first and the connection is closed by Tick once kCloseAfterRefusal
    // has passed. Meanwhile the dropped flag makes OnMessage ignore whatever else the client
    // sends.
    if (sanction && sanction->BannedAt(UnixNow())) {
      spdlog::info("client {}: account {} is banned; login refused", c.id, existing->id);
      refused(LoginRefusal::Banned);
      SendConnectResult(c, shownName, 0, guid, existing->exp);
      if (c.account) Logout(c);
      c.dropped = true;
      closing_.emplace_back(c.id, now_ + kCloseAfterRefusal);
      return;
    }
    // A name an operator gave stays, whatever the client still remembers.
    const bool locked = sanction && sanction->nameLocked;
    // A rejected name does not matter for an existing account with a locked name, because the name
    // sent is not used there. For other logins it ends the attempt.
    if (check.problem != NameProblem::None && !(existing && locked)) {
      spdlog::info("client {}: name refused ({})", c.id, static_cast<int>(check.problem));
      refused(LoginRefusal::InvalidName);
      return SendConnectResult(c, shownName, 0, guid, existing ? existing->exp : 0);
    }
    if (existing) {
      if (!locked && check.name != existing->name) {
        // The index is taken before the push, so it points at the write about to be added. A login
        // that changes nothing has no index and still goes through the same queue, which keeps
        // logins in the order they came.
        login.write = heldWrites_.size();
        heldWrites_.push_back({AccountWrite::Kind::Rename, existing->id, {}, check.name, NameKey(check.name)});
        heldNames_[existing->id] = check.name;
      }
      login.account = existing;
    } else {
      login.address = link_.AddressOf(c.id);
      if (!AccountCreationAllowed(login.address)) {
        if (metrics_) metrics_->LimitHit("accounts_per_address");
        return SendConnectResult(c, shownName, 0, guid, 0);
      }
      // The new account gets an identifier made here, not the one the client sent. Its hash goes
      // to storage, and the identifier itself returns to the client in the connect result.
      login.accountGuid = NewGuid();
      login.write = heldWrites_.size();
      heldWrites_.push_back(
          {AccountWrite::Kind::Create, 0, Sha256Hex(login.accountGuid), check.name, NameKey(check.name)});
      // Counts the creation while it waits in the batch, so several logins from one address in the
      // same batch cannot pass the limit together. StoreHeldLogins clears this count, and stored
      // accounts are then counted by CountAccountCreation.
      if (!login.address.empty()) ++heldCreations_[login.address];
    }
  } catch (const StorageError& e) {
    spdlog::error("login failed on the database: {}", e.what());
    refused(LoginRefusal::Database);
    if (metrics_) metrics_->DatabaseError();
    return SendConnectResult(c, shownName, 0, guid, 0);
  }
  // From here OnMessage and OnDisconnected hold what concerns this client. StoreHeldLogins has to
  // clear the flag again, or the client would get no further answer.
  c.waiting = true;
  heldLogins_.push_back(std::move(login));
}

void Lobby::FlushLoginBatch() {
  StoreHeldLogins();
  batching_ = false;
}

// Takes the held lists into locals first, because the replay at the end can hold new logins and
// call this method again. Logins and writes are taken together, so the index in login.write keeps
// pointing at the right write and result.
void Lobby::StoreHeldLogins() {
  if (heldLogins_.empty()) return;
  auto logins = std::move(heldLogins_);
  auto writes = std::move(heldWrites_);
  auto messages = std::move(heldMessages_);
  // A moved-from container is valid but its content is unspecified, so the lists are cleared
  // explicitly before they are filled again.
  heldLogins_.clear();
  heldWrites_.clear();
  heldMessages_.clear();
  heldCreations_.clear();
  heldNames_.clear();

  std::vector<AccountWriteResult> results;
  if (!writes.empty()) {
    try {
      // One call covers all held writes, and results are matched to them by position. If the call
      // throws, each write gets a failure result, so each waiting client still gets its answer.
      results = storage_.WriteAccounts(writes);
    } catch (const StorageError& e) {
      results.clear();
      results.resize(writes.size(), AccountWriteResult::Failure(e.what()));
    }
    // Keeps results[i] valid for each write: with 5 writes and 3 results, the last two become
    // failures instead of reads past the end.
    if (results.size() != writes.size())
      results.resize(writes.size(), AccountWriteResult::Failure("no result"));
  }
  for (auto& login : logins) {
    Client* c = Find(login.client);
    if (!c) continue;
    c->waiting = false;
    if (login.write)
      FinishLogin(*c, login, &writes[*login.write], &results[*login.write]);
    else
      FinishLogin(*c, login, nullptr, nullptr);
  }
  // What the clients sent after their logins, as if it came now.
  const bool batching = batching_;
  // With batching off, a login among the replayed messages is stored at once. Left on, it would be
  // held again and still be waiting after FlushLoginBatch had ended the batch.
  batching_ = false;
  for (auto& m : messages) {
    if (m.packet)
      OnMessage(m.client, *m.packet, m.now);
    else
      OnDisconnected(m.client);
  }
  batching_ = batching;
}

// Completes one held login once its write is known; write and result are both null when the
// account needed no change. Refusals return before c is touched, so a client that was already
// logged in keeps its session.
void Lobby::FinishLogin(Client& c, HeldLogin& login, const AccountWrite* write,
                        const AccountWriteResult* result) {
  auto refused = [&](LoginRefusal why) {
    if (metrics_) metrics_->Refused(why);
  };
  std::optional<Account> account = std::move(login.account);
  bool created = false;
  if (write && result) {
    const bool rename = write->kind == AccountWrite::Kind::Rename;
    switch (result->outcome) {
      case AccountWriteResult::Outcome::Failed:
        spdlog::error("login failed on the database: {}", result->error);
        refused(LoginRefusal::Database);
        if (metrics_) metrics_->DatabaseError();
        return SendConnectResult(c, login.shownName, 0, login.guid, 0);
      case AccountWriteResult::Outcome::NameTaken:
        refused(LoginRefusal::NameTaken);
        // A taken name refuses the whole login, even for an account that exists. The account's exp
        // is still sent with a rename, whereas a new account has none to send.
        if (rename) {
          spdlog::info("client {}: rename of account {} refused, name taken", c.id, account->id);
          return SendConnectResult(c, login.shownName, 0, login.guid, account->exp);
        }
        spdlog::info("client {}: name '{}' taken", c.id, Kestrel::log_text(write->name));
        return SendConnectResult(c, login.shownName, 0, login.guid, 0);
      case AccountWriteResult::Outcome::Stored:
        if (rename) {
          spdlog::info("account {} renamed from '{}' to '{}'", account->id, Kestrel::log_text(account->name),
                       Kestrel::log_text(write->name));
          account->name = write->name;
        } else {
          account = result->account;
          created = true;
          // Only stored accounts count against the address, so an attempt that failed on a taken
          // name does not use up the limit.
          CountAccountCreation(login.address);
        }
        break;
    }
  }
  if (!account) return SendConnectResult(c, login.shownName, 0, login.guid, 0);

  // The connection may have been logged in as another account. Logging that out takes it from its
  // queue, room or match and resets c.account, so the code below treats this as a fresh login and
  // picks a channel again.
  if (c.account && c.account->id != account->id) Logout(c);
  if (auto* other = FindByAccount(account->id); other && other->id != c.id) {
    // The newest login of an account wins; the older session ends.
    spdlog::info("account {} logged in again; closing client {}", account->id, other->id);
    // Done before byAccount_ is pointed at the new client, so that the older session removes its
    // own entry and leaves its queue, room or match under its own id.
    Logout(*other);
    other->dropped = true;
    link_.Drop(other->id, "logged in from another connection");
  }
  const bool fresh = !c.account;
  if (metrics_) metrics_->Login(fresh);
  c.account = account;
  c.guid = login.accountGuid;
  if (fresh) {
    c.channel = PickChannel();
    // Added on a fresh login alone: a repeated login of the same account keeps its channel, and a
    // second entry would deliver each chat line twice.
    channelMembers_[c.channel].push_back({&c, c.id, account->id, false});
  }
  byAccount_[account->id] = c.id;
  // Taken from the wall clock because OnFleetLogin compares it with login times from other nodes,
  // which a steady clock could not offer.
  c.loginMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  // One line per login, a new account's included: at thousands a second the
  // log is a real part of the cost.
  spdlog::info("client {}: login {}account {} '{}' ({}) channel {}", c.id, created ? "new " : "", account->id,
               Kestrel::log_text(account->name), GuidForLog(login.accountGuid), c.channel);
  SendConnectResult(c, account->name, account->id, login.accountGuid, account->exp);
  if (bus_) bus_->PublishLogin(account->id, c.loginMs);
}

// Allows a creation while the address has fewer than the limit in the last minute, stored and held
// ones added up. With a limit of 3, two stored and one held make 3, so the next is refused. A
// limit of 0 or less, or an empty address, switches the check off.
bool Lobby::AccountCreationAllowed(const std::string& address) {
  const int limit = settings_.accountsPerAddressPerMinute;
  if (limit <= 0 || address.empty()) return true;
  // Old entries go: this address's now, everyone's once a second, so the
  // table holds only the last minute without a walk over it per account.
  const auto since = now_ - std::chrono::minutes(1);
  // Drops times a minute old or older, ends the refusing state once there is room, and erases an
  // entry with nothing left in it. It returns the next iterator, so the sweep can go on after an
  // erase.
  const auto prune = [&](std::unordered_map<std::string, Creations>::iterator it) {
    auto& times = it->second.times;
    while (!times.empty() && times.front() <= since) times.pop_front();
    if (times.size() < static_cast<std::size_t>(limit) && it->second.refusing) {
      spdlog::info("account creation from {} allowed again", it->first);
      it->second.refusing = false;
    }
    return times.empty() && !it->second.refusing ? creations_.erase(it) : std::next(it);
  };
  if (now_ >= nextCreationSweep_) {
    for (auto it = creations_.begin(); it != creations_.end();) it = prune(it);
    nextCreationSweep_ = now_ + std::chrono::seconds(1);
  } else if (auto it = creations_.find(address); it != creations_.end()) {
    prune(it);
  }
  // Accounts still waiting in the batch count as made.
  const auto held = heldCreations_.find(address);
  const std::size_t waiting = held == heldCreations_.end() ? 0 : static_cast<std::size_t>(held->second);
  // Looked up again because prune may have erased the entry found before.
  auto it = creations_.find(address);
  const std::size_t made = (it == creations_.end() ? 0 : it->second.times.size()) + waiting;
  if (made < static_cast<std::size_t>(limit)) return true;
  // The held creations alone can reach the limit, with no stored one on record yet, so the entry
  // may have to be made just to carry the refusing flag. That flag limits the log to one warning
  // per spell of refusals.
  if (it == creations_.end()) it = creations_.emplace(address, Creations{}).first;
  if (!it->second.refusing)
    spdlog::warn("account creation from {}: {} in the last minute, the most allowed; refusing more", address, limit);
  it->second.refusing = true;
  return false;
}

void Lobby::CountAccountCreation(const std::string& address) {
  if (settings_.accountsPerAddressPerMinute <= 0 || address.empty()) return;
  creations_[address].times.push_back(now_);
}

// Undoes a login: takes the client out of its queue, room or match, then its channel, then
// byAccount_. The account is reset last because the steps before need its id. Without an account
// it does nothing, so a second call, such as on the disconnect after a forced logout, is harmless.
void Lobby::Logout(Client& c) {
  if (!c.account) return;
  switch (c.place) {
    case Place::Queue:
      RemoveFromQueue(c);
      SendWaitCounts(c.mode);
      break;
    case Place::Room:
      LeaveRoom(c, false);
      break;
    case Place::Match:
      engine_.OnDisconnected(c.account->id);
      break;
    case Place::Lobby:
      break;
  }
  c.place = Place::Lobby;
  if (metrics_) metrics_->Logout();
  if (auto it = channelMembers_.find(c.channel); it != channelMembers_.end()) {
    std::erase_if(it->second, [&](const ChannelMember& m) { return m.client == &c; });
    if (it->second.empty()) channelMembers_.erase(it);
    // PickChannel starts at the hint, so the hint has to drop to a channel that just gained a
    // place; otherwise that place would stay unused.
    openChannelHint_ = std::min(openChannelHint_, c.channel);
  }
  c.channel = 0;
  // The entry is removed only while it still names this client, so that a newer session of the
  // same account keeps its own.
  if (auto it = byAccount_.find(c.account->id); it != byAccount_.end() && it->second == c.id)
    byAccount_.erase(it);
  c.account.reset();
  c.guid.clear();
}

// ---- chat -----------------------------------------------------------------

Messages::ChatEntry Lobby::ChatEntryFor(const ChatLine& line, const Client& to) const {
  // A player's identifier logs in as that player, so only the sender's own
  // copy carries it (that is how the client tells its own lines apart);
  // everyone else gets a tag that names the account without opening it.
  const bool own = to.account && to.account->id == line.senderId;
  return {0, own ? to.guid : "#" + std::to_string(line.senderId), line.message, line.senderName};
}

void Lobby::OnChat(Client& c, CPacket& p) {
  const auto request = Read<Messages::LobbyChatReq>(p);
  if (request.form != 0 && request.form != 1) throw MalformedRequest("unknown chat form");
  const std::string& message = request.message;

  auto empty = [&] { Send(c.id, Messages::LobbyChatRes{}.Build()); };
  if (!c.account) return empty();

  auto& history = chat_[c.channel];
  // Form 1 asks for the channel's stored lines and adds none. It is handled before the mute check,
  // so a muted player can still read.
  if (request.form == 1) {
    Messages::LobbyChatRes out;
    for (const auto& line : history) out.entries.push_back(ChatEntryFor(line, c));
    return Send(c.id, out.Build());
  }

  if (auto it = sanctions_.find(c.account->id); it != sanctions_.end() && it->second.MutedAt(UnixNow())) {
    if (metrics_) metrics_->ChatMuted();
    return empty();
  }
  const auto max = static_cast<std::size_t>(settings_.chatMaxLength);
  // Cleaned twice because the filter works on the cleaned text and may return a longer one; the
  // second pass applies the length limit to what is really sent.
  std::string text = CleanChatLine(tables_.filterChat(CleanChatLine(message, max)), max);
  if (text.empty()) return empty();
  ChatLine line{c.account->id, c.account->name, std::move(text)};
  history.push_back(line);
  if (metrics_) metrics_->ChatLine();
  while (history.size() > static_cast<std::size_t>(settings_.chatHistory)) history.pop_front();
  // Out to the other nodes first: they need not wait for this one's members.
  if (bus_) bus_->PublishChat(c.channel, line.senderId, line.senderName, line.message);
  DeliverChat(c.channel, line);
}

void Lobby::DeliverChat(int32_t channel, const ChatLine& line) {
  // As ChatEntryFor makes it, with the others' copy built once for the line.
  const auto members = channelMembers_.find(channel);
  if (members == channelMembers_.end()) return;
  const Messages::ChatEntry tagged{0, "#" + std::to_string(line.senderId), line.message, line.senderName};
  const CPacket others = Messages::LobbyChatRes{.entries = {tagged}}.Build();
  // Members are compared by account, not by connection. The others share one packet built above,
  // while the sender gets its own with the identifier. For a sender with account 42 the others see
  // the tag #42.
  for (const ChannelMember& m : members->second) {
    if (m.dropped) continue;
    if (m.accountId != line.senderId) {
      Send(m.id, others);
      continue;
    }
    Messages::ChatEntry own = tagged;
    own.senderGuid = m.client->guid;
    Send(m.id, Messages::LobbyChatRes{.entries = {std::move(own)}}.Build());
  }
}

// A line from another node is stored and delivered here but not published again, or it would go
// round between the nodes.
void Lobby::OnFleetChat(int32_t channel, int32_t senderId, std::string senderName, std::string message) {
  ChatLine line{senderId, std::move(senderName), std::move(message)};
  auto& history = chat_[channel];
  history.push_back(line);
  while (history.size() > static_cast<std::size_t>(settings_.chatHistory)) history.pop_front();
  DeliverChat(channel, line);
}

void Lobby::OnChatReport(Client& c, CPacket& p) {
  const std::string reported = Read<Messages::LobbyChatReportReq>(p).name;
  auto answer = [&](int32_t result) { Send(c.id, Messages::LobbyChatReportRes{.result = result}.Build()); };
  if (!c.account) return answer(0);
  const auto check = CheckName(reported);
  if (check.problem != NameProblem::None) return answer(0);
  try {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    // A false result leaves out just the log line and the metric; the client still gets 1. It gets
    // 0 when it is not logged in, the name is not valid or the database fails.
    if (storage_.AddReport({c.account->id, check.name, NameKey(check.name), now})) {
      spdlog::info("account {} reported '{}'", c.account->id, Kestrel::log_text(check.name));
      if (metrics_) metrics_->Report();
    }
  } catch (const StorageError& e) {
    spdlog::error("report not stored: {}", e.what());
    if (metrics_) metrics_->DatabaseError();
    return answer(0);
  }
  answer(1);
}

// ---- rankings -------------------------------------------------------------

void Lobby::OnRanking(Client& c, CPacket& p) {
  const auto request = Read<Messages::LobbyRankingReq>(p);
  const int32_t total = request.total != 0 ? 1 : 0;
  // The client reads nothing after a failed result.
  auto fail = [&] { Send(c.id, Messages::LobbyRankingRes{.result = 0}.Build()); };
  // The mode is checked only for a ranking by mode. With total set, whatever its nonzero value,
  // the mode is not used for the query and is returned as it came.
  if (!c.account || (total == 0 && !IsEnumValue<GameMode>(static_cast<int32_t>(request.mode)))) return fail();
  Messages::LobbyRankingRes out{.result = 1, .mode = request.mode, .total = total};
  try {
    if (total) {
      for (const auto& r : storage_.TopByExp(kRankingSize)) out.levels.push_back({r.name, tables_.levelOf(r.exp)});
    } else {
      for (const auto& r : storage_.TopByMode(request.mode, kRankingSize))
        out.modes.push_back({r.name, r.wins, r.kills});
    }
  } catch (const StorageError& e) {
    spdlog::error("ranking failed on the database: {}", e.what());
    if (metrics_) metrics_->DatabaseError();
    return fail();
  }
  Send(c.id, out.Build());
}

// ---- matchmaking ----------------------------------------------------------

int Lobby::MatchSize(GameMode mode) const {
  switch (mode) {
    case GameMode::TEAM: return settings_.matchSizeTeam;
    case GameMode::ZOMBIE: return settings_.matchSizeZombie;
    default: return settings_.matchSizeSurvival;
  }
}

// Serves three requests: a team value other than 0 reports a member of a started room as ready,
// practice starts a match for this player alone, and the rest goes to the queue of the chosen
// mode.
void Lobby::OnMatchStart(Client& c, CPacket& p, Clock::time_point now) {
  const auto request = Read<Messages::LobbyMatchStartReq>(p);
  const int32_t reward = request.reward;
  const auto cls = static_cast<int32_t>(request.playerClass);
  const auto mode = static_cast<int32_t>(request.mode);
  const int32_t team = request.team;
  const auto teamType = static_cast<int32_t>(request.teamType);
  const int32_t practice = request.practice;

  auto answer = [&](int32_t result) { Send(c.id, Messages::LobbyMatchStartRes{.result = result}.Build()); };
  // 0: not logged in or bad values; 2: already waiting; 3: in a match;
  // 4: no started room to answer; 5: in a room that has not started.
  if (!c.account || !IsEnumValue<GameMode>(mode) || !IsEnumValue<PlayerClassType>(cls) ||
      !IsEnumValue<TeamType>(teamType))
    return answer(0);
  if (c.place == Place::Queue) return answer(2);
  if (c.place == Place::Match) return answer(3);
  c.playerClass = static_cast<PlayerClassType>(cls);
  c.reward = reward == 1;

  if (team != 0) {
    Room* room = c.place == Place::Room ? FindRoom(c.roomId) : nullptr;
    if (!room || !room->started) return answer(room ? 5 : 4);
    // ready is a set of ids, so a repeated answer from the same member counts once and cannot
    // start the match early.
    room->ready.insert(c.id);
    answer(1);
    // StartRoomMatch erases the room, so the pointer must not be used after this.
    if (room->ready.size() == room->members.size()) StartRoomMatch(*room, now);
    return;
  }
  if (c.place == Place::Room) return answer(5);

  c.mode = static_cast<GameMode>(mode);
  c.team = static_cast<TeamType>(teamType);
  if (practice != 0) {
    // A practice match starts at once; the engine fills it.
    answer(1);
    if (!LaunchMatch(c.mode, true, false, {c.id})) {
      spdlog::warn("practice match for account {} refused by the engine", c.account->id);
      // The client has already been told 1. If the engine refuses the practice match, the ordinary
      // queue still gives it a match to wait for.
      Enqueue(c, now);
    }
    return;
  }
  answer(1);
  Enqueue(c, now);
  FormMatches(now);
}

void Lobby::Enqueue(Client& c, Clock::time_point now) {
  c.place = Place::Queue;
  c.queuedAt = now;
  queues_[c.mode].push_back(c.id);
  SendWaitCounts(c.mode);
}

void Lobby::RemoveFromQueue(Client& c) {
  // Finds the queue by c.mode, so the mode must not change while the client waits. The room
  // handlers and OnMatchStart keep to this by refusing clients that are queued.
  auto& q = queues_[c.mode];
  q.erase(std::remove(q.begin(), q.end(), c.id), q.end());
  c.place = Place::Lobby;
}

void Lobby::SendWaitCounts(GameMode mode) {
  const auto& q = queues_[mode];
  for (ClientId id : q) {
    Send(id, Messages::LobbyMatchWaitNotify{.count = static_cast<int32_t>(q.size())}.Build());
  }
}

void Lobby::OnMatchCancel(Client& c) {
  if (c.place == Place::Queue) {
    RemoveFromQueue(c);
    SendWaitCounts(c.mode);
    return Send(c.id, Messages::LobbyMatchCancelRes{.result = 1}.Build());
  }
  if (c.place == Place::Room) {
    // Cancelling in a room works once it has started, while the members wait for their match. In a
    // room that has not started the request falls through to result 0, and the client stays a
    // member.
    if (Room* room = FindRoom(c.roomId); room && room->started) {
      LeaveRoom(c, false);
      return Send(c.id, Messages::LobbyMatchCancelRes{.result = 1}.Build());
    }
  }
  // From a running match: the player leaves it as a lost connection would,
  // and stays in the lobby.
  if (c.place == Place::Match && c.account) {
    engine_.OnDisconnected(c.account->id);
    c.place = Place::Lobby;
    c.matchId = 0;
    return Send(c.id, Messages::LobbyMatchCancelRes{.result = 1}.Build());
  }
  Send(c.id, Messages::LobbyMatchCancelRes{.result = 0}.Build());
}

void Lobby::FormMatches(Clock::time_point now) {
  for (auto& [mode, queue] : queues_) {
    // The floor of one keeps a size setting of 0 from asking for a match without players. With a
    // size of 20 and 45 waiting, two full matches start and 5 stay, until the first of them has
    // waited matchWaitSeconds and the engine's minimum is met.
    const auto size = static_cast<std::size_t>(std::max(1, MatchSize(mode)));
    const auto minimum = static_cast<std::size_t>(std::max(1, engine_.MinimumPlayers(mode)));
    bool changed = false;
    while (queue.size() >= size) {
      // Copied, because LaunchMatch removes its members from this same queue while it goes through
      // the list.
      std::vector<ClientId> members(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(size));
      // A refused launch leaves the queue as it was, so the loop has to stop here or it would
      // offer the same players again without end.
      if (!LaunchMatch(mode, false, false, members)) break;
      changed = true;
    }
    if (!queue.empty() && queue.size() >= minimum) {
      // Clients are appended to the queue when they join, so the front one stands for the longest
      // wait.
      const auto* oldest = Find(queue.front());
      if (oldest && now - oldest->queuedAt >= std::chrono::seconds(settings_.matchWaitSeconds)) {
        std::vector<ClientId> members(queue.begin(), queue.end());
        // LaunchMatch stands first because || skips its right side when the left is true; the
        // other way round, a full match just started would keep this one from being launched.
        changed = LaunchMatch(mode, false, false, members) || changed;
      }
    }
    if (changed) SendWaitCounts(mode);
  }
}

// Builds the plan, lets the engine prepare it, and only then moves the players. A false return
// means no client, queue or match id has changed, so callers are free to queue the players or try
// again later. Members that are gone or not logged in are left out.
bool Lobby::LaunchMatch(GameMode mode, bool practice, bool fromRoom,
                        const std::vector<ClientId>& members, bool tutorial) {
  MatchPlan plan;
  plan.matchId = nextMatchId_;
  plan.mode = mode;
  plan.practice = practice;
  plan.fromRoom = fromRoom;
  plan.tutorial = tutorial;
  for (ClientId id : members) {
    const auto* c = Find(id);
    if (!c || !c->account) continue;
    // The client plays the tutorial as a SNIPER, whatever it chose before.
    plan.players.push_back({c->account->id, c->account->name,
                            tutorial ? PlayerClassType::SNIPER : c->playerClass, c->team,
                            !tutorial && c->reward, c->account->exp});
  }
  if (plan.players.empty()) return false;
  std::optional<MatchSetup> setup;
  try {
    // An exception is treated like an engine that declines: setup stays empty and the launch fails
    // without ending anyone's session.
    setup = engine_.Prepare(plan);
  } catch (const std::exception& e) {
    spdlog::error("match engine failed to prepare a match: {}", e.what());
  }
  if (!setup) return false;
  ++nextMatchId_;

  Messages::LobbyMatchSuccessNotify success{.startUsers = setup->startUsers,
                                            .offsetX = setup->roomOffset.X,
                                            .offsetY = setup->roomOffset.Y,
                                            .mapGroup = setup->mapGroup};
  for (const auto& z : setup->closedZones) success.deactiveZones.push_back({z.X, z.Y});
  const CPacket notify = success.Build();
  for (ClientId id : members) {
    auto* c = Find(id);
    if (!c || !c->account) continue;
    // Has to come before c->mode is set below, since RemoveFromQueue uses the old mode to find the
    // queue.
    if (c->place == Place::Queue) RemoveFromQueue(*c);
    c->place = Place::Match;
    c->mode = mode;
    c->matchId = plan.matchId;
    // The tutorial's answer comes first: it marks the match as the tutorial.
    if (tutorial) Send(id, Messages::TutorialStartRes{}.Build());
    Send(id, notify);
  }
  spdlog::info("{} {} formed: mode {}, {} players, map group {}", tutorial ? "tutorial" : "match",
               plan.matchId, GameStruct::EnumName(mode), plan.players.size(), setup->mapGroup);
  // Started last, after each player has been placed in the match and sent the success notice, so
  // that what the engine sends from Start follows that notice.
  engine_.Start(plan, *setup, *engineHost_);
  return true;
}

void Lobby::Tick(Clock::time_point now) {
  now_ = now;
  for (auto it = closing_.begin(); it != closing_.end();) {
    if (it->second > now) {
      ++it;
      continue;
    }
    link_.Drop(it->first, "banned account");
    it = closing_.erase(it);
  }
  // The ids are collected first because StartRoomMatch erases from rooms_, which would break the
  // loop over it. Each one is then looked up again before use.
  std::vector<int32_t> due;
  for (auto& [id, room] : rooms_)
    if (room.started && now - room.startedAt >= std::chrono::seconds(settings_.roomStartSeconds))
      due.push_back(id);
  for (int32_t id : due)
    if (Room* room = FindRoom(id)) StartRoomMatch(*room, now);
  // Runs after the rooms, so players that a room with too few answers put back in the queue are
  // considered in the same tick.
  FormMatches(now);
  RetryUnsavedResults(now);
}

void Lobby::OnTutorialStart(Client& c) {
  // The answer has no payload; a refusal is the answer with no match after
  // it. Waiting in a queue or a room, or playing, is no time for a tutorial.
  const auto refuse = [&] { Send(c.id, Messages::TutorialStartRes{}.Build()); };
  if (!c.account || c.place != Place::Lobby) return refuse();
  if (!LaunchMatch(GameMode::SURVIVAL, true, false, {c.id}, true)) {
    spdlog::warn("tutorial for account {} refused by the engine", c.account->id);
    refuse();
  }
}

// ---- rooms ----------------------------------------------------------------

Lobby::Room* Lobby::FindRoom(int32_t id) {
  auto it = rooms_.find(id);
  return it == rooms_.end() ? nullptr : &it->second;
}

// Members are looked up with at(), which throws for an unknown id. That holds because Logout takes
// a client out of its room before OnDisconnected erases it.
void Lobby::SendRoomUpdate(const Room& room) {
  const auto* owner = clients_.count(room.owner) ? &clients_.at(room.owner) : nullptr;
  Messages::LobbyRoomUpdateNotify update{.roomId = room.id,
                                         .ownerId = owner && owner->account ? owner->account->id : 0,
                                         .mode = room.mode,
                                         .max = room.maxUsers};
  for (ClientId id : room.members) {
    const auto& m = clients_.at(id);
    update.members.push_back(
        {m.account ? m.account->id : 0, m.account ? m.account->name : std::string(), m.playerClass, m.team});
  }
  const CPacket out = update.Build();
  for (ClientId id : room.members) Send(id, out);
}

void Lobby::OnRoomCreate(Client& c, CPacket& p) {
  const auto request = Read<Messages::LobbyRoomCreateReq>(p);
  const auto mode = static_cast<int32_t>(request.mode);
  const std::string& password = request.password;
  const int32_t max = request.max;

  // The client opens the room page on any answer, so a refusal is followed by
  // the destroy notice that takes it back to the menu.
  auto refuse = [&](int32_t result) {
    Send(c.id, Messages::LobbyRoomCreateRes{.result = result}.Build());
    Send(c.id, Messages::LobbyRoomDestroyNotify{}.Build());
  };
  if (!c.account || c.place == Place::Queue || c.place == Place::Match) return refuse(kRoomRefused);
  // The bounds include both ends: a ZOMBIE room may have 2 to 12 places, the other modes 2 to 20.
  if (!IsEnumValue<GameMode>(mode) || max < 2 || max > RoomLimit(static_cast<GameMode>(mode)) ||
      password.size() > kMaxPasswordBytes)
    return refuse(1);
  // A client is in one room at most, since c.roomId can name just one. If it owned the old room,
  // leaving closes that room for the other members too.
  if (c.place == Place::Room) LeaveRoom(c, false);

  Room room;
  room.id = nextRoomId_++;
  room.owner = c.id;
  room.mode = static_cast<GameMode>(mode);
  room.password = password;
  room.maxUsers = max;
  room.members.push_back(c.id);
  c.place = Place::Room;
  c.roomId = room.id;
  c.mode = room.mode;
  // The creator starts on RED, so the first one to join is put on BLUE by the count in OnRoomJoin.
  c.team = TeamType::RED;
  // std::move is only a cast, so room.id is still intact when it is used as the key; the fields
  // move with the assignment. From here on stored has to be used instead of room.
  auto& stored = rooms_[room.id] = std::move(room);
  spdlog::info("room {} created by account {} (mode {}, size {}, {})", stored.id, c.account->id,
               GameStruct::EnumName(stored.mode), stored.maxUsers,
               stored.password.empty() ? "open" : "with password");
  Send(c.id, Messages::LobbyRoomCreateRes{.result = kRoomOk, .roomId = stored.id}.Build());
  SendRoomUpdate(stored);
}

void Lobby::OnRoomJoin(Client& c, CPacket& p) {
  const auto request = Read<Messages::LobbyRoomJoinReq>(p);
  const int32_t roomId = request.roomId;
  const std::string& password = request.password;
  auto answer = [&](int32_t result) { Send(c.id, Messages::LobbyRoomJoinRes{.result = result}.Build()); };
  if (!c.account || c.place == Place::Queue || c.place == Place::Match) return answer(kRoomRefused);

  Room* room = FindRoom(roomId);
  if (!room || room->started) return answer(kJoinNotFound);
  // A member that joins its own room again gets the usual answer and update, but keeps its team
  // and is not added a second time.
  const bool member = std::find(room->members.begin(), room->members.end(), c.id) != room->members.end();
  // Checked before the number of members, so a client with the wrong password is told that and not
  // whether the room is full.
  if (!ConstantTimeEquals(password, room->password)) return answer(kJoinBadPassword);
  if (!member) {
    if (static_cast<int32_t>(room->members.size()) >= room->maxUsers) return answer(kJoinFull);
    if (c.place == Place::Room) {
      LeaveRoom(c, false);
      // Leaving the old room can erase rooms, so the pointer is fetched again instead of being
      // used across the call.
      room = FindRoom(roomId);
      if (!room) return answer(kJoinNotFound);
    }
    // The new member goes to the smaller team, and to RED on a tie: with 2 red and 1 blue it joins
    // BLUE, with 2 and 2 RED.
    int red = 0;
    for (ClientId id : room->members) red += clients_.at(id).team == TeamType::RED ? 1 : 0;
    const int blue = static_cast<int>(room->members.size()) - red;
    c.team = blue < red ? TeamType::BLUE : TeamType::RED;
    c.place = Place::Room;
    c.roomId = room->id;
    c.mode = room->mode;
    room->members.push_back(c.id);
  }
  Send(c.id, Messages::LobbyRoomJoinRes{.result = kRoomOk, .team = c.team}.Build());
  SendRoomUpdate(*room);
}

void Lobby::OnRoomLeave(Client& c) {
  if (c.place != Place::Room) return Send(c.id, Messages::LobbyRoomLeaveRes{.result = 1}.Build());
  LeaveRoom(c, true);
}

// The client is moved to the lobby first, then the room is settled: an empty one is erased, a
// started one goes on, one that lost its owner is closed, and otherwise the rest get an update.
// The room may be gone afterwards, so callers must not keep a pointer to it.
void Lobby::LeaveRoom(Client& c, bool notifyLeaver) {
  Room* room = FindRoom(c.roomId);
  c.place = Place::Lobby;
  c.roomId = 0;
  if (notifyLeaver) Send(c.id, Messages::LobbyRoomLeaveRes{.result = kRoomOk}.Build());
  if (!room) return;
  room->members.erase(std::remove(room->members.begin(), room->members.end(), c.id),
                      room->members.end());
  // Taken out of both lists, since a started room launches when they are equal in size. With 3
  // members and 2 ready, the third one leaving makes it 2 of 2 and the match starts.
  room->ready.erase(c.id);
  if (room->members.empty()) {
    rooms_.erase(room->id);
    return;
  }
  if (room->started) {
    // The others already wait for their match; go on without this one.
    if (room->ready.size() == room->members.size()) StartRoomMatch(*room, now_);
    return;
  }
  // The owner is already out of members here, so the destroy notice goes to the others alone. A
  // started room does not reach this point and outlives its owner.
  if (room->owner == c.id) {
    for (ClientId id : room->members) {
      auto& m = clients_.at(id);
      m.place = Place::Lobby;
      m.roomId = 0;
      Send(id, Messages::LobbyRoomDestroyNotify{}.Build());
    }
    spdlog::info("room {} closed: the owner left", room->id);
    rooms_.erase(room->id);
    return;
  }
  SendRoomUpdate(*room);
}

void Lobby::OnRoomClass(Client& c, CPacket& p) {
  const auto cls = static_cast<int32_t>(Read<Messages::LobbyRoomClassReq>(p).playerClass);
  auto answer = [&](int32_t result) { Send(c.id, Messages::LobbyRoomClassRes{.result = result}.Build()); };
  if (!IsEnumValue<PlayerClassType>(cls)) return answer(1);
  Room* room = c.place == Place::Room ? FindRoom(c.roomId) : nullptr;
  if (!room || room->started) return answer(2);
  c.playerClass = static_cast<PlayerClassType>(cls);
  answer(kRoomOk);
  SendRoomUpdate(*room);
}

void Lobby::OnRoomTeam(Client& c, CPacket& p) {
  const auto team = static_cast<int32_t>(Read<Messages::LobbyRoomTeamReq>(p).team);
  // 1: no such team; 2: not in a room; 3: that team is full.
  auto refuse = [&](int32_t result) { Send(c.id, Messages::LobbyRoomTeamRes{.result = result}.Build()); };
  if (!IsEnumValue<TeamType>(team)) return refuse(1);
  Room* room = c.place == Place::Room ? FindRoom(c.roomId) : nullptr;
  if (!room || room->started) return refuse(2);
  const auto wanted = static_cast<TeamType>(team);
  // Only TEAM rooms limit the sides, to half the places rounded up: with 5 places a team takes 3,
  // and the fourth is refused. Asking for the team one already has is not counted.
  if (wanted != c.team && room->mode == GameMode::TEAM) {
    int onTeam = 0;
    for (ClientId id : room->members) onTeam += clients_.at(id).team == wanted ? 1 : 0;
    if (onTeam >= (room->maxUsers + 1) / 2) return refuse(3);
  }
  c.team = wanted;
  Send(c.id, Messages::LobbyRoomTeamRes{.result = kRoomOk, .team = wanted}.Build());
  SendRoomUpdate(*room);
}

void Lobby::OnRoomStart(Client& c, Clock::time_point now) {
  // 0: starting; 1: the owner is alone; 2: not the owner; 3: not in a room
  // (or it has started already).
  Room* room = c.place == Place::Room ? FindRoom(c.roomId) : nullptr;
  if (!room || room->started) return Send(c.id, Messages::LobbyRoomStartRes{.result = 3}.Build());
  if (room->owner != c.id) return Send(c.id, Messages::LobbyRoomStartRes{.result = 2}.Build());
  if (room->members.size() < 2) return Send(c.id, Messages::LobbyRoomStartRes{.result = 1}.Build());
  // From now on the room refuses joins and changes of class or team. It waits for each member's
  // LOBBY_MATCH_START_REQ with a team value, until all are ready or Tick finds roomStartSeconds
  // passed.
  room->started = true;
  room->startedAt = now;
  room->ready.clear();
  Send(c.id, Messages::LobbyRoomStartRes{.result = kRoomOk}.Build());
  for (ClientId id : room->members) Send(id, Messages::LobbyRoomStartNotify{}.Build());
  spdlog::info("room {} starting with {} members", room->id, room->members.size());
}

// Closes the room and launches a match with the members that answered; the others are back in the
// lobby. The room passed in is destroyed on the way, so neither this method nor its callers may
// use it afterwards.
void Lobby::StartRoomMatch(Room& room, Clock::time_point now) {
  std::vector<ClientId> ready;
  for (ClientId id : room.members) {
    auto& m = clients_.at(id);
    m.place = Place::Lobby;
    m.roomId = 0;
    if (room.ready.count(id)) ready.push_back(id);
  }
  const GameMode mode = room.mode;
  rooms_.erase(room.id);  // `room` is gone from here on
  if (ready.empty()) return;
  const auto minimum = static_cast<std::size_t>(std::max(1, engine_.MinimumPlayers(mode)));
  // The minimum is tested first, so the engine is not asked about too small a group. If it refuses
  // a large enough one, the players go to the queue as well.
  if (ready.size() >= minimum && LaunchMatch(mode, false, true, ready)) return;
  // Too few answered: they wait in the ordinary queue instead.
  for (ClientId id : ready) {
    auto& m = clients_.at(id);
    // The mode is set along with the queue because RemoveFromQueue looks the client up under it
    // later.
    m.mode = mode;
    m.place = Place::Queue;
    m.queuedAt = now;
    queues_[mode].push_back(id);
  }
  SendWaitCounts(mode);
}

// ---- the match side ---------------------------------------------------------

void Lobby::SendToPlayer(int32_t accountId, CPacket packet) {
  // A packet for an account that has no session here is dropped without a log line, as the engine
  // may still send to a player who has just left.
  if (auto* c = FindByAccount(accountId)) Send(c->id, std::move(packet));
}

void Lobby::ReturnToLobby(int32_t accountId) {
  // The place is checked because the player may have cancelled the match and joined a queue or
  // room since; those must not be undone by a match that ends late.
  if (auto* c = FindByAccount(accountId); c && c->place == Place::Match) {
    c->place = Place::Lobby;
    c->matchId = 0;
  }
}

void Lobby::RecordResults(std::vector<MatchRecord> records) {
  // If older results are waiting, new ones are queued without a try. With match A still unsaved,
  // storing B at once would put it ahead of A.
  if (!unsaved_.empty() || !SaveResults(records)) {
    // Kept for a database that comes back, in the order the matches ended.
    if (unsaved_.size() >= kMaxUnsavedMatches) {
      spdlog::error("match results dropped: {} matches already wait for the database", unsaved_.size());
      // The oldest match is given up to make room, which keeps the memory used bounded during a
      // long database failure.
      unsaved_.pop_front();
    }
    unsaved_.push_back(std::move(records));
  }
}

void Lobby::RetryUnsavedResults(Clock::time_point now) {
  // After a failed retry the next one waits a second, so a database that is down is not asked on
  // each tick. The loop stops at the first failure and keeps the remaining matches in order.
  if (unsaved_.empty() || now < nextSaveRetry_) return;
  while (!unsaved_.empty() && SaveResults(unsaved_.front())) unsaved_.pop_front();
  if (!unsaved_.empty()) nextSaveRetry_ = now + std::chrono::seconds(1);
  else spdlog::info("match results waiting for the database are stored");
}

bool Lobby::SaveResults(const std::vector<MatchRecord>& records) {
  try {
    storage_.RecordMatch(records);
  } catch (const StorageError& e) {
    spdlog::error("match results not stored yet: {}", e.what());
    if (metrics_) metrics_->DatabaseError();
    return false;
  }
  // The exp of players logged in here follows only after the database took the match, so a retry
  // does not add it twice. The sum is made in 64 bits and clamped: 2147483600 plus 100 becomes
  // 2147483647 instead of overflowing.
  for (const auto& r : records)
    if (auto* c = FindByAccount(r.accountId))
      c->account->exp = static_cast<int32_t>(
          std::clamp<int64_t>(int64_t{c->account->exp} + r.exp, 0, INT32_MAX));
  return true;
}

void Lobby::ApplySanctions(const std::vector<Sanction>& sanctions, int64_t now) {
  // The list replaces the old one as a whole, so it has to be complete: an account missing from it
  // loses its mute in OnChat at once. The now parameter is in seconds, as from UnixNow.
  sanctions_.clear();
  for (const auto& s : sanctions) sanctions_[s.accountId] = s;
  std::vector<ClientId> banned;
  for (auto& [id, c] : clients_) {
    if (!c.account || c.dropped) continue;
    auto it = sanctions_.find(c.account->id);
    if (it == sanctions_.end()) continue;
    if (it->second.BannedAt(now)) {
      banned.push_back(id);
      continue;
    }
    // A locked name may have been changed in the database while the player is online. Reading it
    // again lets later chat lines and match plans use the new name without a new login.
    if (!it->second.nameLocked) continue;
    try {
      if (auto fresh = storage_.FindAccountById(c.account->id); fresh && fresh->name != c.account->name) {
        spdlog::info("account {} is now '{}'", c.account->id, Kestrel::log_text(fresh->name));
        c.account->name = fresh->name;
      }
    } catch (const StorageError& e) {
      spdlog::error("moderation: cannot read account {}: {}", c.account->id, e.what());
      if (metrics_) metrics_->DatabaseError();
    }
  }
  for (ClientId id : banned) {
    auto* c = Find(id);
    if (!c) continue;
    // Logged before Logout, which resets the account this line reads.
    spdlog::info("account {} banned; closing client {}", c->account->id, id);
    Logout(*c);
    c->dropped = true;
    link_.Drop(id, "banned");
  }
}

// Tells the clients of this node and then the other nodes. Those receive it through OnFleetWinner,
// which does not publish, so the notice is not passed on again.
void Lobby::AnnounceWinner(int16_t kind, std::string name) {
  SendWinNotice(Messages::LobbyWinNotify{.kind = kind, .name = name}.Build());
  if (bus_) bus_->PublishWinner(kind, name);
}

void Lobby::SendWinNotice(const CPacket& out) {
  // Everyone logged in is in exactly one channel.
  for (const auto& [channel, members] : channelMembers_)
    for (const ChannelMember& m : members)
      if (m.client->place != Place::Match && !m.dropped) Send(m.id, out);
}

void Lobby::OnFleetWinner(int16_t kind, const std::string& name) {
  SendWinNotice(Messages::LobbyWinNotify{.kind = kind, .name = name}.Build());
}

void Lobby::OnFleetLogin(int32_t accountId, int64_t atMs) {
  // An account logged in here at 5000 ms keeps its session when a notice for 4000 arrives late,
  // and loses it to one for 6000. An account without a session here is ignored.
  auto* c = FindByAccount(accountId);
  // The newest login of an account wins, wherever it is.
  if (!c || c->loginMs > atMs) return;
  spdlog::info("account {} logged in on another node; closing client {}", accountId, c->id);
  Logout(*c);
  c->dropped = true;
  link_.Drop(c->id, "logged in on another node");
}

std::size_t Lobby::MatchPlayerCount() const {
  std::size_t n = 0;
  for (const auto& [id, c] : clients_)
    if (c.place == Place::Match) ++n;
  return n;
}

}  // namespace RedzoneServer
