/*
 * Runs the client's connection from server lookup to message dispatch. A worker thread looks up
 * the address; a later frame joins it, stores the address and connects. Requests wait in a queue
 * that each frame empties while the connection is up, and received messages go to the handler for
 * the player's state, then to the game and tutorial handlers. Apart from the lookup's atomic flags
 * and its two result fields, the worker touches no member, and those results may be read only
 * after it has finished.
 */
#include "protocol/NetworkManager.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "engine/Stage.h"
#include "protocol/Receivers.h"
#include "session/Session.h"
#include "transport/LogText.h"

namespace Protocol {

using GameStruct::PlayerState;
using KestrelClient::NETWORK_EVENT;

namespace {
constexpr double kPollSeconds = 1.0 / 30.0;

// Without a text table in the session the key itself is shown, so a popup never comes up blank for
// that reason.
std::string Text(const char* key) {
  return Redzone::Find(&Redzone::Session::text) ? Redzone::Session::Current().Texts().GetText(key) : std::string(key);
}
}  // namespace

// Each request that shows the overlay has its answer in the second list; a new pair must go into
// both, or the overlay stays up after the answer. The overlay is a switch, not a count: with two
// requests waiting, the first answer hides it.
LoadingChange LoadingEffect(PROTOCOL id) {
  switch (id) {
    case PROTOCOL::TUTORIAL_START_REQ:
    case PROTOCOL::LOBBY_RANKING_REQ:
    case PROTOCOL::LOBBY_MATCH_START_REQ:
    case PROTOCOL::LOBBY_MATCH_CANCEL_REQ:
    case PROTOCOL::LOBBY_ROOM_CREATE_REQ:
    case PROTOCOL::LOBBY_ROOM_LEAVE_REQ:
    case PROTOCOL::LOBBY_ROOM_JOIN_REQ:
    case PROTOCOL::LOBBY_ROOM_CLASS_REQ:
    case PROTOCOL::LOBBY_ROOM_TEAM_REQ:
    case PROTOCOL::LOBBY_ROOM_START_REQ:
    case PROTOCOL::ZONE_PICKUP_ITEM_REQ:
    case PROTOCOL::ZONE_DROP_ITEM_REQ:
    case PROTOCOL::ZONE_MAP_REQ:
    case PROTOCOL::ZONE_NPC_BATTLE_REQ:
    case PROTOCOL::ZONE_SNIPER_ATTACK_REQ:
    case PROTOCOL::ZONE_PLAYER_EQUIP_REQ:
    case PROTOCOL::ZONE_PLAYER_STOP_REQ:
    case PROTOCOL::ZONE_PLAYER_HIDE_REQ:
    case PROTOCOL::BATTLE_ESCAPE_REQ:
    case PROTOCOL::SKILL_BOX_REQ:
      return LoadingChange::Show;
    case PROTOCOL::TUTORIAL_START_RES:
    case PROTOCOL::LOBBY_RANKING_RES:
    case PROTOCOL::LOBBY_MATCH_START_RES:
    case PROTOCOL::LOBBY_MATCH_CANCEL_RES:
    case PROTOCOL::LOBBY_ROOM_CREATE_RES:
    case PROTOCOL::LOBBY_ROOM_LEAVE_RES:
    case PROTOCOL::LOBBY_ROOM_JOIN_RES:
    case PROTOCOL::LOBBY_ROOM_CLASS_RES:
    case PROTOCOL::LOBBY_ROOM_TEAM_RES:
    case PROTOCOL::LOBBY_ROOM_START_RES:
    case PROTOCOL::ZONE_PICKUP_ITEM_RES:
    case PROTOCOL::ZONE_DROP_ITEM_RES:
    case PROTOCOL::ZONE_MAP_RES:
    case PROTOCOL::ZONE_NPC_BATTLE_RES:
    case PROTOCOL::ZONE_SNIPER_ATTACK_RES:
    case PROTOCOL::ZONE_PLAYER_EQUIP_RES:
    case PROTOCOL::ZONE_PLAYER_STOP_RES:
    case PROTOCOL::ZONE_PLAYER_HIDE_RES:
    case PROTOCOL::BATTLE_ESCAPE_RES:
    case PROTOCOL::SKILL_BOX_RES:
      return LoadingChange::Hide;
    default:
      return LoadingChange::None;
  }
}

NetworkManager::NetworkManager(NetworkSettings settings) : settings_(std::move(settings)) {}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined here
// even if OnDestroy never ran.
NetworkManager::~NetworkManager() {
  StopLookup();
}

Handlers& NetworkManager::Own() const {
  if (!handlers_)
    throw std::logic_error("the network manager has no handlers: no session when it woke");
  return *handlers_;
}
StateIntro& NetworkManager::Intro() const { return Own().intro; }
StateLobby& NetworkManager::Lobby() const { return Own().lobby; }
StateZone& NetworkManager::Zone() const { return Own().zone; }
StateBattle& NetworkManager::Battle() const { return Own().battle; }
StateGame& NetworkManager::Game() const { return Own().game; }
StateTutorial& NetworkManager::Tutorial() const { return Own().tutorial; }

// The bridge must exist before the lookup starts, since its answer leads to Connect. Without a
// session no handlers or routes are made, yet the connection is still attempted.
void NetworkManager::Awake() {
  kestrel = std::make_unique<KestrelClient::CKestrelClientService>();
  kestrel->appcallback_on_message = [this](Kestrel::CPacket& msg) { on_message(msg); };
  kestrel->appcallback_on_status_changed = [this](NETWORK_EVENT status) { on_status_changed(status); };
  sending_queue.clear();
  if (Redzone::Session* session = Redzone::Session::Find()) {
    handlers_ = std::make_unique<Handlers>(*session);
    RegisterReceivers(*this, *handlers_);
  }
  AsyncConnect();
  StartCoroutine(Poll());
}

void NetworkManager::OnDestroy() {
  StopLookup();
  kestrel.reset();  // leaving shuts the sending side down, as at quit
}

void NetworkManager::AsyncConnect() {
  // The previous worker has to be joined before its result fields are reset, as it may still be
  // writing them.
  StopLookup();
  lookupDone_ = false;
  // StopLookup leaves this flag set; unless cleared, it would tell the new lookup to cancel at
  // once.
  lookupCancel_ = false;
  lookupAnswer_.reset();
  lookupFailure_.clear();
  LookupQuery query{settings_.NODEJS_IP, settings_.NODEJS_PORT, settings_.testMode, settings_.lookupTimeout};
  engine::Stage* stage = &this->stage();
  lookupThread_ = std::thread([this, query, stage] {
    try {
      lookupAnswer_ = LookupServer(query, &lookupCancel_);
    } catch (const std::exception& e) {
      lookupFailure_ = e.what();
    }
    // Stored last, after the answer or the failure: a frame that sees true can read both without a
    // lock. The wake then lets an idle stage run that frame.
    lookupDone_.store(true);
    stage->Wake();
  });
}

// Blocks until the worker returns. Once joined, its result is never taken up, because
// TakeLookupAnswer requires a joinable thread.
void NetworkManager::StopLookup() {
  lookupCancel_ = true;
  if (lookupThread_.joinable()) lookupThread_.join();
}

void NetworkManager::TakeLookupAnswer() {
  if (!lookupThread_.joinable() || !lookupDone_.load()) return;
  lookupThread_.join();
  if (!lookupAnswer_) {
    // Silent for the player: the title page says so when it is touched.
    lookupError_ = lookupFailure_;
    // The failure may quote the lookup service's answer.
    spdlog::warn("server lookup at {}:{} failed: {}", settings_.NODEJS_IP, settings_.NODEJS_PORT,
                 Kestrel::log_text(lookupError_));
    return;
  }
  IP = lookupAnswer_->ip;
  PORT = lookupAnswer_->port;
  spdlog::info("game server at {}:{}", Kestrel::log_text(IP), PORT);
  Connect();
}

void NetworkManager::Connect() {
  // Cleared before the check, so requests queued earlier are dropped even when the bridge is
  // already connected.
  sending_queue.clear();
  if (!kestrel || kestrel->is_connected()) return;
  try {
    kestrel->connect(IP, static_cast<uint16_t>(PORT));
  } catch (const std::exception& e) {
    spdlog::warn("cannot connect to {}:{}: {}", Kestrel::log_text(IP), PORT, e.what());
  }
}

void NetworkManager::Disconnect() {
  if (IsConnected()) kestrel->disconnect();
}

bool NetworkManager::IsConnected() const { return kestrel && kestrel->is_connected(); }

bool NetworkManager::IsConnecting() const {
  return !IsConnected() && (LookupRunning() || (kestrel && kestrel->is_connecting()));
}

void NetworkManager::Send(Kestrel::CPacket msg) {
  // The overlay appears when the request is queued, not when it is sent, so it also covers the
  // wait for a connection.
  NetworkLoading(static_cast<PROTOCOL>(msg.protocol_id));
  sending_queue.push_back(std::move(msg));
  // The watcher may send too: adding at the end keeps this element in place.
  if (onSend) onSend(sending_queue.back());
}

void NetworkManager::NetworkLoading(PROTOCOL id) {
  const LoadingChange change = LoadingEffect(id);
  if (change == LoadingChange::None || !loadingScreen) return;
  loadingScreen->SetActive(change == LoadingChange::Show);
}

// `connect` remembers that an earlier frame saw the connection up. Only the change from up to down
// reloads the scene, and only once; a client that never connected just keeps its queue.
void NetworkManager::Flush() {
  if (IsConnected()) {
    connect = true;
    while (!sending_queue.empty()) {
      kestrel->send(std::move(sending_queue.front()));
      sending_queue.pop_front();
    }
  } else if (connect) {
    connect = false;
    engine::SceneManager::LoadScene(settings_.sceneName);
  }
}

void NetworkManager::Update(float dt) {
  // Taken first, so that an answer found in this frame starts the connect in the same frame.
  TakeLookupAnswer();
  Flush();
  if (kestrel) kestrel->update(dt);
}

bool NetworkManager::NeedsFrames() const {
  if (lookupDone_.load() && lookupThread_.joinable()) return true;
  // A queue without a connection asks for no frames, since Flush could not send it and the loop
  // would spin.
  if (IsConnected() && !sending_queue.empty()) return true;
  if (!kestrel) return false;
  const auto& events = kestrel->events();
  return events->has_message() || events->has_event();
}

engine::Routine NetworkManager::Poll() {
  // Packets arrive on the I/O thread without waking the frame loop; a slow
  // tick looks for them while nothing else runs frames.
  for (;;) co_await engine::WaitForSeconds{kPollSeconds};
}

void NetworkManager::on_message(Kestrel::CPacket& msg) {
  NetworkLoading(static_cast<PROTOCOL>(msg.protocol_id));
  // Before a player exists, messages go to the INTRO route. The state is read once, before
  // dispatch, so a handler that moves the player from ZONE to BATTLE doesn't cause the battle
  // handler to get the same message.
  PlayerState state = PlayerState::INTRO;
  if (Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().player)
    state = Redzone::Session::Current().Match().player->State;
  if (auto it = message_receiver.find(state); it != message_receiver.end() && it->second)
    it->second->on_recv(msg);
  // These two see every message, whatever the state, and share one packet with the state handler;
  // a receiver that moves the read position for an id it doesn't handle would spoil it for the
  // next.
  if (game_receiver) game_receiver->on_recv(msg);
  if (tutorial_receiver) tutorial_receiver->on_recv(msg);
  if (screens) screens->GameScreenUpdate();
}

void NetworkManager::on_status_changed(NETWORK_EVENT status) {
  if (status != NETWORK_EVENT::disconnected) return;
  spdlog::warn("connection to the game server lost");
  if (!screens) return;
  // The popup's action may run after this manager is gone, so it captures a copy of the name
  // instead of `this`.
  const std::string sceneName = settings_.sceneName;
  screens->ShowPopup(Text("CODE_POPUP_DISCONNECT"),
                     [sceneName] { engine::SceneManager::LoadScene(sceneName); });
}

}  // namespace Protocol
