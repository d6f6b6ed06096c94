#pragma once
// The game's network hub: finds the game server through the lookup service,
// owns the client bridge and the send queue (flushed once per frame), shows
// the loading overlay while a request waits for its answer, and hands every
// received message to the handlers. A lost connection reloads the scene.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/Node.h"
#include "model/Enums.h"
#include "model/Protocol.h"
#include "protocol/ClientScreens.h"
#include "protocol/IMessageReceiver.h"
#include "protocol/ServerLookup.h"
#include "transport/client/CKestrelClientService.h"

namespace Protocol {

struct Handlers;
class StateBattle;
class StateGame;
class StateIntro;
class StateLobby;
class StateTutorial;
class StateZone;

struct NetworkSettings {
  std::string NODEJS_IP = "127.0.0.1";
  uint16_t NODEJS_PORT = 16000;
  bool testMode = false;
  std::chrono::milliseconds lookupTimeout{3000};
  std::string sceneName = "Main";  // reloaded when the connection is lost
};

// What a message id does to the loading overlay.
enum class LoadingChange : uint8_t { None, Show, Hide };
LoadingChange LoadingEffect(PROTOCOL id);

class NetworkManager : public engine::Behaviour {
 public:
  static constexpr uint16_t NODEJS_PORT = 16000;

  explicit NetworkManager(NetworkSettings settings);
  ~NetworkManager() override;

  // Starts the lookup on a worker thread; its answer is taken up by the next
  // frame, which connects.
  void AsyncConnect();
  // Empties the send queue; connects the bridge unless it is connected.
  void Connect();
  void Disconnect();
  bool IsConnected() const;
  // The lookup or the connect it led to is still under way: not connected
  // yet, but not failed either.
  bool IsConnecting() const;
  // Never fails and never checks the connection: queued until a frame finds
  // the connection up.
  void Send(Kestrel::CPacket msg);
  void NetworkLoading(PROTOCOL id);
  // Sees every request as it is queued (the tutorial watches the player's).
  std::function<void(const Kestrel::CPacket&)> onSend;

  // The bridge's callbacks, on the main thread.
  void on_message(Kestrel::CPacket& msg);
  void on_status_changed(KestrelClient::NETWORK_EVENT status);

  // Set by the scene.
  engine::Handle<engine::Node> loadingScreen;
  IClientScreens* screens = nullptr;

  std::string IP;
  int32_t PORT = 0;
  std::deque<Kestrel::CPacket> sending_queue;
  std::unique_ptr<KestrelClient::CKestrelClientService> kestrel;
  // Where each message goes; the manager's own handlers unless a caller
  // points a route elsewhere (and keeps that receiver alive).
  std::map<GameStruct::PlayerState, IMessageReceiver*> message_receiver;
  IMessageReceiver* game_receiver = nullptr;
  IMessageReceiver* tutorial_receiver = nullptr;

  // The handlers, made at Awake for the stage's session; std::logic_error
  // before then or without a session.
  StateIntro& Intro() const;
  StateLobby& Lobby() const;
  StateZone& Zone() const;
  StateBattle& Battle() const;
  StateGame& Game() const;
  StateTutorial& Tutorial() const;
  bool connect = false;

  const NetworkSettings& settings() const { return settings_; }
  // True until a frame has taken up the lookup's answer; its failure, if
  // any, afterwards.
  bool LookupRunning() const { return lookupThread_.joinable(); }
  const std::string& lookupError() const { return lookupError_; }

 protected:
  void Awake() override;
  void Update(float dt) override;
  void OnDestroy() override;
  bool NeedsFrames() const override;

 private:
  engine::Routine Poll();
  void TakeLookupAnswer();
  void StopLookup();
  void Flush();

  Handlers& Own() const;

  NetworkSettings settings_;
  std::unique_ptr<Handlers> handlers_;
  std::thread lookupThread_;
  std::atomic<bool> lookupCancel_{false};
  std::atomic<bool> lookupDone_{false};
  std::optional<LookupAnswer> lookupAnswer_;  // written by the worker before lookupDone_
  std::string lookupFailure_;                 // likewise
  std::string lookupError_;
};

}  // namespace Protocol
