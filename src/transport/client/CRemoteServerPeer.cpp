/*
 * Links one session to the client's event queues: incoming packets and the removal notice are
 * queued for the main thread, while send and disconnect act on the session directly. Both ends are
 * held weakly; once the event manager is gone, incoming notices are dropped.
 */
#include "transport/client/CRemoteServerPeer.h"

#include <stdexcept>

namespace KestrelClient {

std::shared_ptr<CRemoteServerPeer> CRemoteServerPeer::create(const std::shared_ptr<Kestrel::CUserToken>& token) {
  std::shared_ptr<CRemoteServerPeer> peer(new CRemoteServerPeer(token));
  token->set_peer(peer);
  return peer;
}

void CRemoteServerPeer::set_eventmanager(std::weak_ptr<CKestrelEventManager> event_manager) {
  kestrel_eventmanager = std::move(event_manager);
}

void CRemoteServerPeer::on_message(Kestrel::CPacket msg) {
  if (auto events = kestrel_eventmanager.lock()) events->enqueue_network_message(std::move(msg));
}

void CRemoteServerPeer::on_removed() {
  if (auto events = kestrel_eventmanager.lock()) events->enqueue_network_event(NETWORK_EVENT::disconnected);
}

void CRemoteServerPeer::send(Kestrel::CPacket msg) {
  auto session = token_.lock();
  if (!session) throw std::runtime_error("the session is gone");
  msg.record_size();
  // This overload only queues bytes 0 up to position; the CPacket overload would start sending at
  // once.
  session->send(Kestrel::ByteSegment{msg.shared_buffer(), 0, static_cast<std::size_t>(msg.position)});
}

void CRemoteServerPeer::disconnect() {
  if (auto session = token_.lock()) session->disconnect();
}

}  // namespace KestrelClient
