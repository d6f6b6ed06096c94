#pragma once
#include <memory>

#include "transport/CUserToken.h"
#include "transport/IPeer.h"
#include "transport/client/CKestrelEventManager.h"

namespace KestrelClient {

// The client's peer for the game server: received packets and the loss of
// the connection go to the event manager; sends are queued in the session.
class CRemoteServerPeer : public Kestrel::IPeer, public std::enable_shared_from_this<CRemoteServerPeer> {
 public:
  // Attaches the new peer to the session.
  static std::shared_ptr<CRemoteServerPeer> create(const std::shared_ptr<Kestrel::CUserToken>& token);

  void set_eventmanager(std::weak_ptr<CKestrelEventManager> event_manager);
  // Null once the session is gone.
  std::shared_ptr<Kestrel::CUserToken> token() const { return token_.lock(); }

  void on_message(Kestrel::CPacket msg) override;
  void on_removed() override;
  // record_size(), then queued in the session; leaves with the next start_send().
  void send(Kestrel::CPacket msg) override;
  void disconnect() override;

 private:
  explicit CRemoteServerPeer(const std::shared_ptr<Kestrel::CUserToken>& token) : token_(token) {}

  std::weak_ptr<Kestrel::CUserToken> token_;
  std::weak_ptr<CKestrelEventManager> kestrel_eventmanager;
};

}  // namespace KestrelClient
