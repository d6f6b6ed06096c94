#pragma once

// Joins a node to a fleet through Redis. Lobby chat, win notices and logins
// go out on pub/sub channels and come back in from the other nodes; each node
// keeps a key with its address and load that expires unless renewed, and
// reads everyone's to answer lookups with the least-loaded live node.
//
// Two connections: one publishes and keeps the registry on its own thread, one
// subscribes on another. Neither blocks the lobby: outgoing messages are
// queued, incoming ones handed to the deliver callback. When Redis is gone the
// node goes on alone (its messages are dropped, the fleet is itself) and both
// connections come back by themselves.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/Lobby.h"

struct redisContext;

namespace RedzoneServer {

struct BusOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 6379;
  std::string nodeId;   // a name for logs and the registry
  std::string address;  // where clients reach this node's game port
  uint16_t gamePort = 0;
  std::chrono::milliseconds announceEvery{1000};
  std::chrono::seconds registryTtl{3};
  std::chrono::milliseconds retryEvery{500};
};

// Parses redis://HOST[:PORT]; throws std::invalid_argument.
BusOptions ParseBusAddress(const std::string& url);

struct NodeLoad {
  std::string node;  // unique per process: the node id and a random part
  std::string address;
  uint16_t port = 0;
  int64_t sessions = 0;
  int64_t matches = 0;
};

// Whatever the bus hands back to the node, called on the bus's own threads.
struct BusHandlers {
  std::function<void(std::function<void(Lobby&)>)> post;  // runs on the lobby's thread
  std::function<NodeLoad()> load;                         // this node now (address, port filled in)
};

class RedisBus final : public ILobbyBus {
 public:
  RedisBus(BusOptions options, BusHandlers handlers);
  ~RedisBus() override;  // goes quietly: the registry key is left to expire
  RedisBus(const RedisBus&) = delete;
  RedisBus& operator=(const RedisBus&) = delete;

  void Start();
  // Removes this node's key, then stops both threads.
  void Leave();
  // Stops without a goodbye, as a killed process would.
  void Stop();

  // ILobbyBus, from the lobby's thread.
  void PublishChat(int32_t channel, int32_t senderId, const std::string& senderName,
                   const std::string& message) override;
  void PublishWinner(int16_t kind, const std::string& name) override;
  void PublishLogin(int32_t accountId, int64_t atMs) override;

  // The node a new client should go to; nullopt when this one (or alone).
  // Counts the client against it until the next reading of the registry.
  std::optional<NodeLoad> PickNode();
  // Every live node as last read, this one included.
  std::vector<NodeLoad> Nodes() const;
  bool Connected() const { return publishing_ && subscribed_; }
  const std::string& Instance() const { return instance_; }

  static constexpr const char* kChatChannel = "redzone:chat";
  static constexpr const char* kWinChannel = "redzone:win";
  static constexpr const char* kLoginChannel = "redzone:login";
  static constexpr const char* kNodePrefix = "redzone:node:";

 private:
  void Publish(const char* channel, std::string payload);
  void PublishLoop();
  void SubscribeLoop();
  bool Announce(redisContext* c);
  void Receive(const std::string& channel, const std::string& payload);
  redisContext* Connect(std::chrono::milliseconds timeout) const;

  BusOptions options_;
  BusHandlers handlers_;
  std::string instance_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<const char*, std::string>> outbox_;
  bool stopping_ = false;
  bool leave_ = false;
  int64_t seq_ = 0;  // lobby thread only

  mutable std::mutex nodesMutex_;
  std::vector<NodeLoad> nodes_;

  std::map<std::string, int64_t> lastSeq_;  // subscriber thread only
  std::atomic<bool> publishing_{false};
  std::atomic<bool> subscribed_{false};
  std::thread publisher_;
  std::thread subscriber_;
};

}  // namespace RedzoneServer
