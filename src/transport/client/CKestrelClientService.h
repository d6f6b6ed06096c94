#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "transport/CNetworkService.h"
#include "transport/client/CKestrelEventManager.h"
#include "transport/client/CRemoteServerPeer.h"

namespace KestrelClient {

// The bridge between the transport's I/O thread and the game's main thread.
// The owner calls update() once per frame and on_application_quit() at exit;
// every callback runs inside update(), on the main thread.
class CKestrelClientService {
 public:
  using StatusChangedHandler = std::function<void(NETWORK_EVENT)>;
  using MessageHandler = std::function<void(Kestrel::CPacket&)>;

  CKestrelClientService();
  ~CKestrelClientService();
  CKestrelClientService(const CKestrelClientService&) = delete;
  CKestrelClientService& operator=(const CKestrelClientService&) = delete;

  // host is an IP address in text form, never looked up by name; anything else
  // raises. A failed attempt only writes a diagnostic line.
  void connect(const std::string& host, std::uint16_t port);
  bool is_connected() const { return gameserver.load() != nullptr; }
  // From connect() until the attempt has connected or failed.
  bool is_connecting() const { return connecting.load(); }

  // The per-frame step: at most one packet, then at most one event, then the
  // heartbeat and the flush of everything sent this frame.
  void update(float delta_seconds);

  // Queues only; logs and drops the packet when there is no connection.
  void send(Kestrel::CPacket msg);
  void disconnect();
  void on_application_quit();

  StatusChangedHandler appcallback_on_status_changed;
  MessageHandler appcallback_on_message;

  const std::shared_ptr<CKestrelEventManager>& events() const { return event_manager; }
  std::shared_ptr<CRemoteServerPeer> server_peer() const { return gameserver.load(); }

 private:
  void on_connected_gameserver(const std::shared_ptr<Kestrel::CUserToken>& server_token);

  std::shared_ptr<CKestrelEventManager> event_manager;
  std::atomic<bool> connecting{false};
  std::atomic<std::shared_ptr<CRemoteServerPeer>> gameserver;
  std::unique_ptr<Kestrel::CNetworkService> service;
};

}  // namespace KestrelClient
