/*
 * Shares lobby events and load figures between server nodes through Redis. Start runs two threads,
 * each with its own connection. The lobby's calls number a message and queue it in outbox_;
 * PublishLoop sends the queue in batches and calls Announce to renew this node's key and refresh
 * nodes_, which PickNode reads. SubscribeLoop feeds arriving messages to Receive, which drops own
 * and repeated ones and posts the rest to the lobby. mutex_ guards the outbox and the stop flags,
 * nodesMutex_ the node list. stopping_ is never reset, so a bus runs once.
 */
#include "server/bus/RedisBus.h"

#include <hiredis/hiredis.h>
#include <poll.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "transport/LogText.h"

namespace RedzoneServer {

using nlohmann::json;

namespace {

struct ReplyFree {
  void operator()(void* r) const { freeReplyObject(r); }
};
using Reply = std::unique_ptr<redisReply, ReplyFree>;

Reply Command(redisContext* c, const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  std::vector<size_t> lens;
  for (const auto& a : args) {
    argv.push_back(a.data());
    lens.push_back(a.size());
  }
  return Reply(static_cast<redisReply*>(
      redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lens.data())));
}

bool Failed(redisContext* c, const Reply& r) {
  return !r || c->err != 0 || r->type == REDIS_REPLY_ERROR;
}

std::string RandomPart() {
  std::random_device rd;
  // The second draw fills the low 32 bits, which the shift left at zero. The 64 bits print as 16
  // hex digits, plus the terminator in buf.
  const uint64_t v = (uint64_t{rd()} << 32) ^ rd();
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

timeval ToTimeval(std::chrono::milliseconds ms) {
  return {static_cast<time_t>(ms.count() / 1000),
          static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

json LoadJson(const NodeLoad& n) {
  return {{"node", n.node},
          {"address", n.address},
          {"port", n.port},
          {"sessions", n.sessions},
          {"matches", n.matches}};
}

// The node name settles full ties, so the choice does not depend on the order in which the
// registry listed the nodes.
bool LessLoaded(const NodeLoad& a, const NodeLoad& b) {
  if (a.sessions != b.sessions) return a.sessions < b.sessions;
  if (a.matches != b.matches) return a.matches < b.matches;
  return a.node < b.node;
}

}  // namespace

BusOptions ParseBusAddress(const std::string& url) {
  const std::string scheme = "redis://";
  if (url.rfind(scheme, 0) != 0)
    throw std::invalid_argument("bus address must start with redis://");
  std::string rest = url.substr(scheme.size());
  if (!rest.empty() && rest.back() == '/') rest.pop_back();
  BusOptions o;
  const auto colon = rest.rfind(':');
  o.host = rest.substr(0, colon);
  if (colon != std::string::npos) {
    const std::string port = rest.substr(colon + 1);
    // Zero stands for an unusable port and fails the range check below. stoi throws on an empty or
    // overflowing number, which leaves 0; 70x parses as 70 but uses 2 of 3 characters, so it is
    // set back to 0.
    int value = 0;
    try {
      std::size_t used = 0;
      value = std::stoi(port, &used);
      if (used != port.size()) value = 0;
    } catch (const std::exception&) {
    }
    if (value < 1 || value > 65535) throw std::invalid_argument("bad port in bus address: " + url);
    o.port = static_cast<uint16_t>(value);
  }
  if (o.host.empty() || o.host.find_first_of("/@?#") != std::string::npos)
    throw std::invalid_argument("bad host in bus address: " + url);
  return o;
}

RedisBus::RedisBus(BusOptions options, BusHandlers handlers)
    : options_(std::move(options)), handlers_(std::move(handlers)) {
  // The random part makes a restarted node a new sender. Its seq_ begins at 1 again, and under the
  // old name the other nodes would drop its messages as repeats until it passed their last number.
  instance_ =
      (options_.nodeId.empty() ? std::string("node") : options_.nodeId) + "/" + RandomPart();
}

RedisBus::~RedisBus() {
  Stop();
}

void RedisBus::Start() {
  if (publisher_.joinable()) return;
  publisher_ = std::thread([this] { PublishLoop(); });
  subscriber_ = std::thread([this] { SubscribeLoop(); });
}

void RedisBus::Leave() {
  {
    // Set before Stop raises stopping_, so a publisher that sees the stop also sees the request to
    // delete the key.
    std::lock_guard lock(mutex_);
    leave_ = true;
  }
  Stop();
}

// Can be called again, as joined threads are no longer joinable. It must not run on either bus
// thread, for instance inside a handler, and it may have to wait for a Redis call to finish or
// time out.
void RedisBus::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (publisher_.joinable()) publisher_.join();
  if (subscriber_.joinable()) subscriber_.join();
}

// The caller owns the context and must free it. The timeout bounds the connection attempt and
// later each blocking read or write, so a silent server cannot hold a thread, or Stop, forever.
redisContext* RedisBus::Connect(std::chrono::milliseconds timeout) const {
  const auto tv = ToTimeval(timeout);
  redisContext* c = redisConnectWithTimeout(options_.host.c_str(), options_.port, tv);
  if (!c) return nullptr;
  if (c->err) {
    redisFree(c);
    return nullptr;
  }
  redisSetTimeout(c, tv);
  return c;
}

void RedisBus::Publish(const char* channel, std::string payload) {
  {
    std::lock_guard lock(mutex_);
    // While Redis is away the node is alone: its lines stay node-local.
    if (!publishing_ || stopping_) return;
    // Only the channel pointer is stored, so it must outlive the queue, as the class constants do.
    // A message dropped above has used up its number; Receive accepts such gaps.
    outbox_.emplace_back(channel, std::move(payload));
  }
  wake_.notify_one();
}

void RedisBus::PublishChat(int32_t channel, int32_t senderId, const std::string& senderName,
                           const std::string& message) {
  // The replace handler turns invalid UTF-8 in the name or text into a replacement character; the
  // default one would throw on the lobby's thread.
  Publish(kChatChannel, json{{"node", instance_},
                             {"seq", ++seq_},
                             {"channel", channel},
                             {"sender", senderId},
                             {"name", senderName},
                             {"text", message}}
                            .dump(-1, ' ', false, json::error_handler_t::replace));
}

void RedisBus::PublishWinner(int16_t kind, const std::string& name) {
  Publish(kWinChannel,
          json{{"node", instance_}, {"seq", ++seq_}, {"kind", kind}, {"name", name}}.dump(
              -1, ' ', false, json::error_handler_t::replace));
}

void RedisBus::PublishLogin(int32_t accountId, int64_t atMs) {
  Publish(kLoginChannel,
          json{{"node", instance_}, {"seq", ++seq_}, {"account", accountId}, {"at", atMs}}.dump());
}

// False means Redis failed or answered in an unexpected shape, and nodes_ is left as it was. Call
// it without holding mutex_: it blocks on the network, and Publish needs that lock.
bool RedisBus::Announce(redisContext* c) {
  NodeLoad self = handlers_.load();
  self.node = instance_;
  const auto ttl = std::to_string(options_.registryTtl.count());
  if (Failed(c, Command(c, {"SET", kNodePrefix + instance_, LoadJson(self).dump(), "EX", ttl})))
    return false;

  // Everyone's keys, this one included.
  std::vector<std::string> keys;
  std::string cursor = "0";
  do {
    auto r = Command(c, {"SCAN", cursor, "MATCH", std::string(kNodePrefix) + "*", "COUNT", "1000"});
    if (Failed(c, r) || r->type != REDIS_REPLY_ARRAY || r->elements != 2) return false;
    cursor.assign(r->element[0]->str, r->element[0]->len);
    const auto* list = r->element[1];
    for (size_t i = 0; i < list->elements; ++i)
      keys.emplace_back(list->element[i]->str, list->element[i]->len);
  } while (cursor != "0");

  std::vector<NodeLoad> nodes;
  if (!keys.empty()) {
    std::vector<std::string> args = {"MGET"};
    args.insert(args.end(), keys.begin(), keys.end());
    auto r = Command(c, args);
    if (Failed(c, r) || r->type != REDIS_REPLY_ARRAY) return false;
    for (size_t i = 0; i < r->elements; ++i) {
      const auto* e = r->element[i];
      if (e->type != REDIS_REPLY_STRING) continue;  // expired between the two reads
      try {
        const auto j = json::parse(std::string(e->str, e->len));
        NodeLoad n;
        n.node = j.at("node").get<std::string>();
        n.address = j.at("address").get<std::string>();
        n.port = j.at("port").get<uint16_t>();
        n.sessions = j.at("sessions").get<int64_t>();
        n.matches = j.at("matches").get<int64_t>();
        nodes.push_back(std::move(n));
      } catch (const std::exception& ex) {
        spdlog::warn("bus: unreadable registry entry {}: {}", Kestrel::log_text(keys[i]),
                     ex.what());
      }
    }
  }
  // The own entry may have expired or been unreadable. PickNode needs it to weigh staying here
  // against the other nodes.
  if (std::none_of(nodes.begin(), nodes.end(),
                   [&](const NodeLoad& n) { return n.node == instance_; }))
    nodes.push_back(self);
  std::lock_guard lock(nodesMutex_);
  nodes_ = std::move(nodes);
  return true;
}

void RedisBus::PublishLoop() {
  redisContext* c = nullptr;
  auto nextAnnounce = std::chrono::steady_clock::now();
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!c) {
      lock.unlock();
      // Redis calls run without mutex_, so the lobby can go on queueing. Announce comes before
      // publishing_ is set, so nodes_ is filled by the time Connected() can be true.
      c = Connect(options_.retryEvery);
      if (c && !Announce(c)) {
        redisFree(c);
        c = nullptr;
      }
      lock.lock();
      if (!c) {
        wake_.wait_for(lock, options_.retryEvery, [&] { return stopping_; });
        continue;
      }
      spdlog::info("bus: publishing to {}:{} as {}", options_.host, options_.port, instance_);
      publishing_ = true;
      nextAnnounce = std::chrono::steady_clock::now() + options_.announceEvery;
    }
    wake_.wait_until(lock, nextAnnounce, [&] { return stopping_ || !outbox_.empty(); });
    if (stopping_) break;
    auto batch = std::move(outbox_);
    outbox_.clear();
    lock.unlock();
    bool ok = true;
    // Pipelined: one round trip for everything queued.
    for (const auto& [channel, payload] : batch)
      redisAppendCommand(c, "PUBLISH %s %b", channel, payload.data(), payload.size());
    // The first redisGetReply sends the buffered commands. One reply is taken per PUBLISH, or a
    // later Announce would read leftovers as its own answers.
    for (size_t i = 0; i < batch.size() && ok; ++i) {
      void* reply = nullptr;
      ok = redisGetReply(c, &reply) == REDIS_OK;
      if (reply) freeReplyObject(reply);
    }
    // Tested after each batch and not only on a timeout, so steady chat cannot hold up the renewal
    // until the key expires.
    if (ok && std::chrono::steady_clock::now() >= nextAnnounce) {
      ok = Announce(c);
      nextAnnounce = std::chrono::steady_clock::now() + options_.announceEvery;
    }
    lock.lock();
    if (!ok) {
      spdlog::warn("bus: lost Redis ({}); serving this node's players alone", c->errstr);
      redisFree(c);
      c = nullptr;
      publishing_ = false;
      // Messages queued meanwhile are dropped, not sent late after a reconnect. Both locks are
      // held here, mutex_ first; code that needs both must keep that order.
      outbox_.clear();
      std::lock_guard nodesLock(nodesMutex_);
      nodes_.clear();
    }
  }
  const bool leave = leave_;
  lock.unlock();
  if (c && leave) Command(c, {"DEL", kNodePrefix + instance_});
  if (c) redisFree(c);
  publishing_ = false;
}

void RedisBus::SubscribeLoop() {
  auto stopping = [&] {
    std::lock_guard lock(mutex_);
    return stopping_;
  };
  while (!stopping()) {
    redisContext* c = Connect(options_.retryEvery);
    bool ok = c != nullptr;
    if (ok) {
      // Redis confirms each of the three channels separately. Command reads the first
      // confirmation; the loop below ignores the other two, as their first element is not
      // "message".
      auto r = Command(c, {"SUBSCRIBE", kChatChannel, kWinChannel, kLoginChannel});
      ok = !Failed(c, r);
    }
    if (ok) {
      subscribed_ = true;
      spdlog::info("bus: subscribed on {}:{}", options_.host, options_.port);
    }
    // The reads poll the socket so that a stop is seen within a moment.
    while (ok && !stopping()) {
      void* raw = nullptr;
      // Looks only at bytes already read. Buffered replies are used up before poll, which would
      // otherwise wait for new data while messages lie ready.
      if (redisGetReplyFromReader(c, &raw) != REDIS_OK) {
        ok = false;
        break;
      }
      if (raw) {
        Reply r(static_cast<redisReply*>(raw));
        if (r->type == REDIS_REPLY_ARRAY && r->elements == 3 &&
            r->element[0]->type == REDIS_REPLY_STRING &&
            std::string(r->element[0]->str, r->element[0]->len) == "message")
          Receive(std::string(r->element[1]->str, r->element[1]->len),
                  std::string(r->element[2]->str, r->element[2]->len));
        continue;
      }
      pollfd p{c->fd, POLLIN, 0};
      const int n = poll(&p, 1, 200);
      if (n < 0 && errno != EINTR) ok = false;
      if (n > 0 && redisBufferRead(c) != REDIS_OK) ok = false;
    }
    // exchange clears the flag and tells whether a subscription had been up, so failed reconnects
    // do not repeat the warning.
    if (subscribed_.exchange(false) && !stopping())
      spdlog::warn("bus: subscription lost ({}); chat stays on this node", c ? c->errstr : "");
    if (c) redisFree(c);
    if (stopping()) break;
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, options_.retryEvery, [&] { return stopping_; });
  }
}

void RedisBus::Receive(const std::string& channel, const std::string& payload) {
  json j;
  std::string node;
  int64_t seq = 0;
  try {
    j = json::parse(payload);
    node = j.at("node").get<std::string>();
    seq = j.at("seq").get<int64_t>();
  } catch (const std::exception& e) {
    spdlog::warn("bus: unreadable message on {}: {}", Kestrel::log_text(channel), e.what());
    return;
  }
  if (node == instance_) return;  // delivered here when it was sent
  // Each node's messages come in the order it published them; anything not
  // newer is a repeat.
  auto& last = lastSeq_[node];
  // An unknown node starts at 0, and its first message carries at least 1. After 5, another 5 is
  // dropped and 7 accepted. The number is stored before the body is read, so a bad body uses it up
  // too.
  if (seq <= last) return;
  last = seq;
  try {
    if (channel == kChatChannel) {
      const auto ch = j.at("channel").get<int32_t>();
      const auto sender = j.at("sender").get<int32_t>();
      auto name = j.at("name").get<std::string>();
      auto text = j.at("text").get<std::string>();
      handlers_.post([=, name = std::move(name), text = std::move(text)](Lobby& l) mutable {
        l.OnFleetChat(ch, sender, std::move(name), std::move(text));
      });
    } else if (channel == kWinChannel) {
      const auto kind = j.at("kind").get<int16_t>();
      auto name = j.at("name").get<std::string>();
      handlers_.post([kind, name = std::move(name)](Lobby& l) { l.OnFleetWinner(kind, name); });
    } else if (channel == kLoginChannel) {
      const auto account = j.at("account").get<int32_t>();
      const auto at = j.at("at").get<int64_t>();
      handlers_.post([account, at](Lobby& l) { l.OnFleetLogin(account, at); });
    }
  } catch (const std::exception& e) {
    spdlog::warn("bus: unreadable message on {} from {}: {}", channel, Kestrel::log_text(node),
                 e.what());
  }
}

// With 10 sessions here and 8 on one other node, two calls between readings return that node and
// raise it to 9, then 10. A third finds a tie, which matches and then the node name decide.
std::optional<NodeLoad> RedisBus::PickNode() {
  // Off the bus, the view of the others is stale: keep the clients here.
  if (!Connected()) return std::nullopt;
  std::lock_guard lock(nodesMutex_);
  NodeLoad* best = nullptr;
  for (auto& n : nodes_) {
    if (n.node != instance_ && (n.address.empty() || n.port == 0))
      continue;  // cannot be handed out
    if (!best || LessLoaded(n, *best)) best = &n;
  }
  if (!best) return std::nullopt;
  // Until the next reading, count the client where it was sent.
  ++best->sessions;
  if (best->node == instance_) return std::nullopt;
  return *best;
}

std::vector<NodeLoad> RedisBus::Nodes() const {
  std::lock_guard lock(nodesMutex_);
  return nodes_;
}

}  // namespace RedzoneServer
