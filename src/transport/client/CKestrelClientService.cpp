/*
 * Carries connection results and packets from the transport's I/O thread to callbacks that run
 * inside the per-frame update. A successful connect publishes a peer and queues an event; received
 * packets and the disconnect follow through the same event manager. Outgoing packets wait in the
 * session until update flushes them.
 */
#include "transport/client/CKestrelClientService.h"

#include <spdlog/spdlog.h>

#include "transport/LogText.h"

namespace KestrelClient {

CKestrelClientService::CKestrelClientService() : event_manager(std::make_shared<CKestrelEventManager>()) {}

CKestrelClientService::~CKestrelClientService() {
  on_application_quit();
  // The connector callbacks capture this, so the I/O thread has to end while the other members
  // still exist.
  service.reset();  // closes the sessions and joins the I/O thread
}

void CKestrelClientService::connect(const std::string& host, std::uint16_t port) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address_v4(host), port);
  if (!service) service = std::make_unique<Kestrel::CNetworkService>(false, 1);
  auto connector = Kestrel::CConnector::create(*service);
  connector->connected_callback.push_back(
      [this](const std::shared_ptr<Kestrel::CUserToken>& token) { on_connected_gameserver(token); });
  connector->failed_callback.push_back([this] { connecting.store(false); });
  // Set before the attempt starts; set afterwards, it could overwrite the false stored by a quick
  // callback.
  connecting.store(true);
  connector->connect(endpoint);
}

void CKestrelClientService::on_connected_gameserver(const std::shared_ptr<Kestrel::CUserToken>& server_token) {
  auto peer = CRemoteServerPeer::create(server_token);
  peer->set_eventmanager(event_manager);
  server_token->disable_auto_heartbeat();
  // Stored before the event is queued, so a status handler told of the connection can already
  // send.
  gameserver.store(peer);
  connecting.store(false);
  event_manager->enqueue_network_event(NETWORK_EVENT::connected);
}

void CKestrelClientService::update(float delta_seconds) {
  if (auto msg = event_manager->try_dequeue_network_message()) {
    try {
      if (appcallback_on_message) appcallback_on_message(*msg);
    } catch (const std::exception& e) {
      // A handler's message may quote what the server sent.
      spdlog::error("message handler failed on protocol {}: {}", msg->protocol_id,
                    Kestrel::log_text(e.what()));
    }
  }
  if (auto status = event_manager->try_dequeue_network_event()) {
    // Cleared ahead of the callback, so a handler told of the disconnect sees is_connected() as
    // false.
    if (*status == NETWORK_EVENT::disconnected) gameserver.store(nullptr);
    try {
      if (appcallback_on_status_changed) appcallback_on_status_changed(*status);
    } catch (const std::exception& e) {
      spdlog::error("status handler failed: {}", e.what());
    }
  }
  if (auto peer = gameserver.load()) {
    if (auto token = peer->token()) {
      token->update_heartbeat_manually(delta_seconds);
      // Runs after both handlers, so packets they queued go out this frame rather than the next.
      token->start_send();
    }
  }
}

void CKestrelClientService::send(Kestrel::CPacket msg) {
  try {
    auto peer = gameserver.load();
    if (!peer) throw std::runtime_error("not connected");
    peer->send(std::move(msg));
  } catch (const std::exception& e) {
    spdlog::error("send failed: {}", e.what());
  }
}

void CKestrelClientService::disconnect() {
  if (auto peer = gameserver.load()) peer->disconnect();
}

void CKestrelClientService::on_application_quit() {
  if (auto peer = gameserver.load())
    if (auto token = peer->token()) token->disconnect();
}

}  // namespace KestrelClient
