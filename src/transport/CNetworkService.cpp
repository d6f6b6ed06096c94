#include "transport/CNetworkService.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>

#include "transport/LogText.h"

namespace Kestrel {

CNetworkService::CNetworkService(bool use_logicthread, std::size_t io_threads, bool use_pools)
    : io_context(std::make_shared<asio::io_context>(static_cast<int>(std::max<std::size_t>(io_threads, 1)))) {
  if (use_logicthread) {
    queue = std::make_shared<CDoubleBufferingQueue>();
    logic_entry = std::make_shared<CLogicMessageEntry>(queue);
  }
  if (use_pools) {
    receive_event_args_pool = std::make_unique<SocketAsyncEventArgsPool>();
    send_event_args_pool = std::make_unique<SocketAsyncEventArgsPool>();
  }
  work.emplace(asio::make_work_guard(*io_context));
  const std::size_t n = std::max<std::size_t>(io_threads, 1);
  for (std::size_t i = 0; i < n; ++i)
    threads.emplace_back([io = io_context] {
      for (;;) {
        try {
          io->run();
          return;
        } catch (const std::exception& e) {
          spdlog::error("I/O thread: {}", e.what());
        }
      }
    });
}

CNetworkService::~CNetworkService() {
  std::vector<std::shared_ptr<CConnector>> pending;
  {
    std::lock_guard lock(cs_service);
    stopping = true;
    for (auto& weak : connectors)
      if (auto c = weak.lock()) pending.push_back(std::move(c));
    connectors.clear();
  }
  stop_listening();
  for (auto& c : pending) c->cancel();
  usermanager.close_all();
  // Every socket is closed now; let the aborted operations finish.
  work.reset();
  for (auto& t : threads)
    if (t.joinable()) t.join();
}

std::uint16_t CNetworkService::listen(const std::string& host, std::uint16_t port, int backlog) {
  const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(host), port);
  auto strand = asio::make_strand(*io_context);
  auto a = std::make_shared<asio::ip::tcp::acceptor>(strand);
  a->open(endpoint.protocol());
  a->set_option(asio::socket_base::reuse_address(true));
  a->bind(endpoint);
  if (backlog <= 0) backlog = max_listen_backlog();
  a->listen(backlog);
  // Accepts beyond the first of a batch must not wait (see do_accept).
  a->non_blocking(true);
  const std::uint16_t bound = a->local_endpoint().port();
  {
    std::lock_guard lock(cs_service);
    if (acceptor) throw std::logic_error("CNetworkService is already listening");
    accept_strand.emplace(strand);
    acceptor = std::move(a);
    accept_timer = std::make_shared<asio::steady_timer>(strand);
  }
  address_limit.set_limit(max_sessions_per_address);
  spdlog::info("listening on {}:{} (backlog {})", host, bound, backlog);
  asio::post(strand, [this] { do_accept(); });
  return bound;
}

int CNetworkService::max_listen_backlog() {
  // The kernel cuts any larger backlog down to this; reading it gives the
  // figure for the log and works where the compile-time SOMAXCONN is stale.
  std::ifstream in("/proc/sys/net/core/somaxconn");
  long value = 0;
  if (in >> value && value > 0) return static_cast<int>(std::min<long>(value, 65535));
  return asio::socket_base::max_listen_connections;
}

void CNetworkService::stop_listening() {
  std::lock_guard lock(cs_service);
  if (!acceptor) return;
  // The acceptor belongs to its strand; close it there.
  asio::post(*accept_strand, [a = std::move(acceptor), t = std::move(accept_timer)] {
    std::error_code ec;
    a->close(ec);
    t->cancel();
  });
}

// Runs on the accept strand.
void CNetworkService::do_accept() {
  std::shared_ptr<asio::ip::tcp::acceptor> a;
  {
    std::lock_guard lock(cs_service);
    a = acceptor;
  }
  if (!a || !a->is_open()) return;
  a->async_accept(*io_context, [this, a](const std::error_code& ec, asio::ip::tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !a->is_open()) return;
    if (ec && AcceptBackoff::is_exhaustion(ec)) {
      // Retrying at once would fail again at once: wait, with the pause growing.
      std::shared_ptr<asio::steady_timer> timer;
      {
        std::lock_guard lock(cs_service);
        timer = accept_timer;
      }
      if (!timer) return;
      timer->expires_after(accept_backoff.on_failure(ec));
      timer->async_wait([this](const std::error_code& wait_ec) {
        if (!wait_ec) do_accept();
      });
      return;
    }
    if (ec) {
      spdlog::warn("accept error: {}", ec.message());
    } else {
      accept_backoff.on_success();
      // Setting a session up runs beside the accepting, on any I/O thread,
      // and up to ACCEPT_BATCH more waiting connections are taken at once:
      // the setups queued meanwhile do not hold the next accept back long
      // enough for a crowd of connects to fill the kernel's queue.
      const auto set_up = [this](asio::ip::tcp::socket s) {
        asio::post(*io_context, [this, s = std::move(s)]() mutable { on_accepted(std::move(s)); });
      };
      set_up(std::move(socket));
      std::error_code drain;
      for (int i = 0; !drain && i < ACCEPT_BATCH; ++i) {
        asio::ip::tcp::socket next(*io_context);
        a->accept(next, drain);
        if (!drain) set_up(std::move(next));
      }
      // would_block ends a batch; anything else shows on the next async accept.
    }
    do_accept();
  });
}

void CNetworkService::on_accepted(asio::ip::tcp::socket socket) {
  if (is_stopping()) return;
  std::error_code opt;
  const auto remote = socket.remote_endpoint(opt);
  if (opt) return;  // gone already
  const std::string address = remote.address().to_string();
  if (!address_limit.try_add(address)) {
    socket.close(opt);
    return;
  }
  socket.set_option(asio::ip::tcp::no_delay(true), opt);
  auto token = CUserToken::create(logic_entry, true);
  token->set_send_queue_limit(send_queue_limit);
  // The address is counted until the session closes, however far it got.
  token->add_on_session_closed([this, address](const std::shared_ptr<CUserToken>&) { address_limit.remove(address); });
  try {
    on_connect_completed(std::move(socket), token);
    if (session_created_callback) session_created_callback(token);
    begin_receive(token);
  } catch (const std::exception& e) {
    spdlog::warn("accept failed: {}", e.what());
    token->close();
  }
}

void CNetworkService::on_connect_completed(asio::ip::tcp::socket socket, const std::shared_ptr<CUserToken>& token) {
  const std::size_t id = token->add_on_session_closed([this](const std::shared_ptr<CUserToken>& t) { on_session_closed(t); });
  {
    // Checked with the add, so the destructor's close_all sees every session.
    std::lock_guard lock(cs_service);
    if (stopping) {
      token->remove_on_session_closed(id);
      throw std::logic_error("CNetworkService is stopping");
    }
    usermanager.add(token);
  }

  std::shared_ptr<SocketAsyncEventArgs> receive = receive_event_args_pool ? receive_event_args_pool->Pop() : nullptr;
  if (!receive) receive = std::make_shared<SocketAsyncEventArgs>(SocketAsyncEventArgs::RECEIVE_BUFFER_SIZE);
  std::shared_ptr<SocketAsyncEventArgs> send = send_event_args_pool ? send_event_args_pool->Pop() : nullptr;
  if (!send) send = std::make_shared<SocketAsyncEventArgs>();
  receive->user_token = token;
  send->user_token = token;
  token->set_event_args(receive, send);
  token->set_socket(std::move(socket), io_context);
}

void CNetworkService::begin_receive(const std::shared_ptr<CUserToken>& token) {
  auto args = token->receive_event_args();
  if (!args) return;  // closed already
  start_receive(token, args);
}

void CNetworkService::start_receive(const std::shared_ptr<CUserToken>& token,
                                    const std::shared_ptr<SocketAsyncEventArgs>& args) {
  // Never ask for more than the reassembly window can take, so no chunk is refused.
  const std::size_t want = std::min(args->buffer.size(), token->receive_capacity());
  token->async_receive(args->buffer.data(), want, [this, token, args](const std::error_code& ec, std::size_t n) {
    process_receive(token, args, ec, n);
  });
}

void CNetworkService::process_receive(const std::shared_ptr<CUserToken>& token,
                                      const std::shared_ptr<SocketAsyncEventArgs>& args, const std::error_code& error,
                                      std::size_t transferred) {
  if (error || transferred == 0 || token->is_closed()) {
    try {
      token->close();
    } catch (const std::exception&) {
      spdlog::info("Already closed this socket.");
    }
    // No operation uses the buffer any more: it may serve another session.
    release_receive_args(args);
    return;
  }
  try {
    token->on_receive(args->buffer.data(), 0, transferred);
  } catch (const std::exception& e) {
    spdlog::warn("receive processing failed: {}", log_text(e.what()));
    token->close();
  }
  // The frames of this read are delivered: the buffer may be resized now.
  args->fit_receive_buffer(transferred);
  start_receive(token, args);
}

void CNetworkService::release_receive_args(const std::shared_ptr<SocketAsyncEventArgs>& args) {
  if (!receive_event_args_pool) return;
  args->reset_receive_buffer();
  try {
    receive_event_args_pool->Push(args);
  } catch (const std::exception& e) {
    spdlog::warn("receive pool: {}", e.what());
  }
}

void CNetworkService::on_session_closed(const std::shared_ptr<CUserToken>& token) {
  usermanager.remove(token);
  // The receive object goes back when its loop ends (release_receive_args);
  // the send object holds no buffer and can go back now.
  if (auto send = token->send_event_args(); send && send_event_args_pool) {
    try {
      send_event_args_pool->Push(send);
    } catch (const std::exception& e) {
      spdlog::warn("send pool: {}", e.what());
    }
  }
  token->set_event_args(nullptr, nullptr);
}

bool CNetworkService::is_stopping() {
  std::lock_guard lock(cs_service);
  return stopping;
}

void CNetworkService::track(const std::shared_ptr<CConnector>& connector) {
  std::lock_guard lock(cs_service);
  if (stopping) throw std::logic_error("CNetworkService is stopping");
  std::erase_if(connectors, [](const std::weak_ptr<CConnector>& w) { return w.expired(); });
  connectors.push_back(connector);
}

// ---- connector --------------------------------------------------------------

std::shared_ptr<CConnector> CConnector::create(CNetworkService& service) {
  return std::shared_ptr<CConnector>(new CConnector(service));
}

CConnector::CConnector(CNetworkService& service)
    : network_service(service), client(*service.io_context), strand(asio::make_strand(*service.io_context)) {}

void CConnector::connect(const asio::ip::tcp::endpoint& endpoint) {
  network_service.track(shared_from_this());
  asio::post(strand, [self = shared_from_this(), endpoint] {
    std::error_code ec;
    self->client.open(asio::ip::tcp::v4(), ec);
    if (!ec) self->client.set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) {
      self->on_connect_completed(ec);
      return;
    }
    self->client.async_connect(endpoint, asio::bind_executor(self->strand, [self](const std::error_code& error) {
                                 self->on_connect_completed(error);
                               }));
  });
}

void CConnector::cancel() {
  asio::post(strand, [self = shared_from_this()] {
    std::error_code ec;
    self->client.close(ec);
  });
}

void CConnector::on_connect_completed(const std::error_code& error) {
  auto failed = [this] {
    for (auto& callback : failed_callback) callback();
  };
  if (error || !client.is_open()) {
    spdlog::warn("Failed to connect. {}", error ? error.message() : std::string("cancelled"));
    failed();
    return;
  }
  if (network_service.is_stopping()) {
    std::error_code ec;
    client.close(ec);
    failed();
    return;
  }
  try {
    auto token = CUserToken::create(network_service.logic_entry, false);
    network_service.on_connect_completed(std::move(client), token);
    // The peer is attached here, before the first receive can complete.
    for (auto& callback : connected_callback) callback(token);
    network_service.begin_receive(token);
  } catch (const std::exception& e) {
    spdlog::warn("Failed to connect. {}", e.what());
    failed();
  }
}

}  // namespace Kestrel
