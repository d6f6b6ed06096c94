#pragma once
#include <asio.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/AcceptGuard.h"
#include "transport/CLogicMessageEntry.h"
#include "transport/CServerUserManager.h"
#include "transport/CUserToken.h"
#include "transport/SocketAsyncEventArgs.h"

namespace Kestrel {

class CConnector;

// Owns the I/O context and its threads, the open sessions and, for a server,
// the listener. Socket work runs on the I/O threads.
//
// Server use:
//   CNetworkService service(/*use_logicthread=*/false, /*io_threads=*/4);
//   service.session_created_callback = [](auto session) {
//     session->set_peer(make_my_peer(session));      // before the first receive
//     session->send_start_heartbeat(10);
//   };
//   std::uint16_t port = service.listen("127.0.0.1", 0);   // 0 picks a free port
//   ... peer->on_message runs on an I/O thread; session->send(packet) from any
//   thread; session->disconnect() or close(); session->add_on_session_closed(cb);
//   service.usermanager.close_silent_sessions(3 * 10 * TICKS_PER_SECOND) on a timer.
// With use_logicthread the sessions' game frames go to logic_queue() instead
// of the peer (a peer must still be attached), as packets owned by the session.
class CNetworkService {
 public:
  static constexpr std::int32_t PACKET_BUFFER_SIZE = Kestrel::PACKET_BUFFER_SIZE;
  using SessionHandler = std::function<void(const std::shared_ptr<CUserToken>&)>;

  explicit CNetworkService(bool use_logicthread = false, std::size_t io_threads = 1, bool use_pools = false);
  // Closes every session and connector, then joins the I/O threads.
  ~CNetworkService();
  CNetworkService(const CNetworkService&) = delete;
  CNetworkService& operator=(const CNetworkService&) = delete;

  const std::shared_ptr<asio::io_context>& io() const { return io_context; }

  // Server: accepts on host (an IP address in text form) and port; port 0 picks
  // a free one. Returns the bound port; raises asio::system_error on failure.
  // Each accepted session is server-side and reaches session_created_callback
  // before its first receive. backlog 0 (or below) is the system maximum: a
  // short queue makes a crowd of connects wait out the kernel's SYN retries.
  std::uint16_t listen(const std::string& host, std::uint16_t port, int backlog = 0);
  // The longest accept queue the system allows (net.core.somaxconn).
  static int max_listen_backlog();
  void stop_listening();
  SessionHandler session_created_callback;

  // Limits of accepted sessions; set before listen(). A connection from an
  // address that already holds max_sessions_per_address sessions is closed at
  // once (0: no limit); every session gets send_queue_limit (0: no limit).
  std::size_t max_sessions_per_address = 0;
  std::size_t send_queue_limit = 0;

  // Wires a connected socket to its session: close callback, user manager,
  // operation objects, socket. begin_receive then starts the receive loop.
  void on_connect_completed(asio::ip::tcp::socket socket, const std::shared_ptr<CUserToken>& token);
  void begin_receive(const std::shared_ptr<CUserToken>& token);
  void on_session_closed(const std::shared_ptr<CUserToken>& token);

  std::shared_ptr<CDoubleBufferingQueue> logic_queue() const { return queue; }

  CServerUserManager usermanager;
  std::shared_ptr<CLogicMessageEntry> logic_entry;
  std::unique_ptr<SocketAsyncEventArgsPool> receive_event_args_pool;
  std::unique_ptr<SocketAsyncEventArgsPool> send_event_args_pool;

 private:
  friend class CConnector;
  void process_receive(const std::shared_ptr<CUserToken>& token, const std::shared_ptr<SocketAsyncEventArgs>& args,
                       const std::error_code& error, std::size_t transferred);
  void start_receive(const std::shared_ptr<CUserToken>& token, const std::shared_ptr<SocketAsyncEventArgs>& args);
  void do_accept();
  void on_accepted(asio::ip::tcp::socket socket);
  void track(const std::shared_ptr<CConnector>& connector);
  void release_receive_args(const std::shared_ptr<SocketAsyncEventArgs>& args);
  bool is_stopping();

  std::shared_ptr<asio::io_context> io_context;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;
  std::shared_ptr<CDoubleBufferingQueue> queue;

  std::mutex cs_service;  // acceptor and connectors
  // The acceptor and its back-off timer live on one strand: accept
  // completions, retries and the close never run at the same time.
  std::optional<asio::strand<asio::io_context::executor_type>> accept_strand;
  std::shared_ptr<asio::ip::tcp::acceptor> acceptor;
  static constexpr int ACCEPT_BATCH = 256;  // connections taken per accept completion
  std::shared_ptr<asio::steady_timer> accept_timer;
  AcceptBackoff accept_backoff{"game port"};
  AddressLimit address_limit{"game port"};
  std::vector<std::weak_ptr<CConnector>> connectors;
  bool stopping = false;
};

// One outgoing connection attempt. connected_callback runs on an I/O thread
// with the new client-side session; a failed connect writes
// "Failed to connect. {0}" to the log and runs failed_callback there.
class CConnector : public std::enable_shared_from_this<CConnector> {
 public:
  using ConnectedHandler = std::function<void(const std::shared_ptr<CUserToken>&)>;

  static std::shared_ptr<CConnector> create(CNetworkService& service);
  // IPv4 only; no-delay on. Returns at once.
  void connect(const asio::ip::tcp::endpoint& endpoint);
  void cancel();

  std::vector<ConnectedHandler> connected_callback;
  std::vector<std::function<void()>> failed_callback;

 private:
  explicit CConnector(CNetworkService& service);
  void on_connect_completed(const std::error_code& error);

  CNetworkService& network_service;
  asio::ip::tcp::socket client;
  asio::strand<asio::io_context::executor_type> strand;
};

}  // namespace Kestrel
