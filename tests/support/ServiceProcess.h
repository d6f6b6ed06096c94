/*
 * Drives the servers through their own programs, giving tests a URL to connect to. Both classes
 * follow one course: make a folder, take a port from FreePort, start the server there with up to
 * five attempts, and on destruction stop it before removing the folder. Port and folder survive
 * Stop(), so a test can call Start() again and find the server at the same address. PostgreSQL is
 * run by shell commands that wait for completion, whereas Redis is a direct child process that is
 * polled until it accepts connections.
 */
#pragma once

// Real PostgreSQL and Redis servers for tests: each in its own temporary
// folder on a free loopback port, stopped and removed afterwards. PostgreSQL
// refuses to run as root, so as root it runs as the postgres system user.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace TestServices {

// Binds to port 0, which lets the kernel choose, and reads the choice back with getsockname. The
// socket is closed before returning, so the port is free but not reserved, and a caller must be
// ready to try another.
inline uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(a.sin_port);
}

// Tries only the TCP connection and sends nothing, so it shows that a port is being listened on,
// not that the server answers commands.
inline bool Accepts(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Makes one shell word. Inside single quotes only the quote itself is special, so it is written as
// close, escaped quote, reopen: it's becomes 'it'\''s'.
inline std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline const char* kPgBin = "/usr/lib/postgresql/15/bin";

// Empty when the server can run here; otherwise why not.
inline std::string PostgresMissing() {
  if (!std::filesystem::exists(std::string(kPgBin) + "/postgres"))
    return std::string("PostgreSQL 15 is not installed (") + kPgBin + ")";
  // The constructor relies on this check: as root it uses the entry of this user without testing
  // it for null.
  if (geteuid() == 0 && !getpwnam("postgres"))
    return "no postgres system user to run PostgreSQL as";
  return {};
}

inline std::string RedisMissing() {
  if (!std::filesystem::exists("/usr/bin/redis-server")) return "redis-server is not installed";
  return {};
}

class PostgresServer {
 public:
  PostgresServer() {
    if (auto why = PostgresMissing(); !why.empty()) throw std::runtime_error(why);
    // mkdtemp replaces the X characters in place, so the string must be writable and afterwards
    // holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "redzone-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all);
    if (geteuid() == 0) {
      const passwd* pw = getpwnam("postgres");
      // The folder is open to its owner alone, so it has to belong to postgres before initdb can
      // write into it as that user.
      if (chown(root_.c_str(), pw->pw_uid, pw->pw_gid) != 0)
        throw std::runtime_error("chown failed");
      as_ = "runuser -u postgres -- ";
    }
    try {
      // Trust authentication lets Url() do without a password, and the C locale keeps the sort
      // order the same on every machine.
      Shell(Bin("initdb") + " -D " + Quote(Data()) +
                " -A trust -U postgres --no-sync -E UTF8 --locale=C" + " > " +
                Quote(Log("initdb")) + " 2>&1",
            "initdb");
      // A free port can be taken by another test before the server binds it.
      for (int attempt = 1;; ++attempt) {
        port_ = FreePort();
        try {
          Start();
          break;
        } catch (const std::runtime_error&) {
          // The fifth failure goes on to the outer handler, which removes the folder.
          if (attempt == 5) throw;
        }
      }
      Shell(Bin("createdb") + " -h 127.0.0.1 -p " + std::to_string(port_) + " -U postgres redzone",
            "createdb");
    } catch (...) {
      // A constructor that throws gets no destructor call, so the clean-up is done here too. Stop
      // returns at once if the server never came up.
      Stop(true);
      std::error_code ec;
      std::filesystem::remove_all(root_, ec);
      throw;
    }
  }
  ~PostgresServer() {
    Stop(true);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Url(const std::string& db = "redzone") const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + db;
  }
  // A new empty database; its name.
  std::string NewDatabase() {
    // The counter makes t1, t2 and so on, unique within this server.
    const std::string name = "t" + std::to_string(++databases_);
    Shell(Bin("createdb") + " -h 127.0.0.1 -p " + std::to_string(port_) + " -U postgres " + name,
          "createdb");
    return name;
  }
  // Runs SQL as the superuser.
  void Sql(const std::string& db, const std::string& sql) {
    // A failing statement makes psql exit with an error, which Shell turns into an exception.
    Shell(Bin("psql") + " -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + std::to_string(port_) +
              " -U postgres -d " + db + " -c " + Quote(sql) + " > /dev/null",
          "psql");
  }

  void Start() {
    // With -w the command returns once the server is ready, or fails after 30 seconds. The text
    // after -o is handed on to the server, so it is quoted as a single word. -k keeps the Unix
    // socket in the test's own folder. With fsync off, data outlives a killed server process but
    // not a crash of the machine.
    Shell(Bin("pg_ctl") + " start -w -t 30 -D " + Quote(Data()) + " -l " + Quote(Log("server")) +
              " -o " +
              Quote("-p " + std::to_string(port_) + " -k " + root_.string() +
                    " -c listen_addresses=127.0.0.1 -c fsync=off -c full_page_writes=off") +
              " > /dev/null",
          "pg_ctl start");
    running_ = true;
  }
  // fast: sessions are ended, nothing committed is lost; immediate: as a crash.
  void Stop(bool immediate = false) {
    if (!running_) return;
    running_ = false;
    // Does not go through Shell, which throws on failure: Stop also runs in the destructor, so the
    // exit status is dropped.
    const std::string cmd = "cd / && " + as_ + Bin("pg_ctl") + " stop -w -t 30 -m " +
                            (immediate ? "immediate" : "fast") + " -D " + Quote(Data()) +
                            " > /dev/null 2>&1";
    (void)std::system(cmd.c_str());
  }

 private:
  std::string Bin(const std::string& name) const { return std::string(kPgBin) + "/" + name; }
  std::string Data() const { return (root_ / "data").string(); }
  std::string Log(const std::string& name) const { return (root_ / (name + ".log")).string(); }
  void Shell(const std::string& cmd, const char* what) {
    // From / : the postgres user may not enter the folder the tests run in.
    const std::string full = "cd / && " + as_ + cmd;
    if (std::system(full.c_str()) != 0)
      throw std::runtime_error(std::string(what) + " failed: " + full);
  }

  std::filesystem::path root_;
  // Prefix that switches to the postgres user; empty unless the tests run as root.
  std::string as_;
  uint16_t port_ = 0;
  int databases_ = 0;
  bool running_ = false;
};

class RedisServer {
 public:
  RedisServer() {
    if (auto why = RedisMissing(); !why.empty()) throw std::runtime_error(why);
    std::string pattern =
        (std::filesystem::temp_directory_path() / "redzone-redis-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    for (int attempt = 1;; ++attempt) {
      port_ = FreePort();
      try {
        Start();
        break;
      } catch (const std::runtime_error&) {
        if (attempt == 5) {
          std::error_code ec;
          std::filesystem::remove_all(root_, ec);
          throw;
        }
      }
    }
  }
  ~RedisServer() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  uint16_t Port() const { return port_; }
  std::string Url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  void Start() {
    // Calling it on a running server does nothing; after Stop() it starts a new one on the same
    // port.
    if (pid_ > 0) return;
    const std::string port = std::to_string(port_);
    const std::string log = (root_ / "redis.log").string();
    // Built before the fork: the child only calls exec.
    std::vector<const char*> argv = {
        "redis-server", "--port", port.c_str(), "--bind",      "127.0.0.1",   "--save", "",
        "--appendonly", "no",     "--dir",      root_.c_str(), "--daemonize", "no",     "--logfile",
        log.c_str(),    nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // A test that dies takes its server along (the forking thread must live
      // as long as the server).
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Returns only on failure. The child then exits with 127, which the waiting parent picks up
      // below.
      execv("/usr/bin/redis-server", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("fork failed");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Accepts(port_)) {
      int status = 0;
      // Notices a server that exited at once, for example because its port was taken, without
      // waiting out the 20 seconds. The call also reaps the child, so pid_ is cleared to keep
      // Stop() from signalling a number that may be reused.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("redis-server exited at start; see " + log);
      }
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("redis-server did not start");
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Stop() {
    if (pid_ <= 0) return;
    // Saving is switched off on the command line, so a gentler stop would keep nothing more, and a
    // restarted server comes up empty.
    kill(pid_, SIGKILL);
    int status = 0;
    // Waits until the process is really gone, so that it leaves no zombie and no longer holds the
    // port when Start() follows.
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  std::filesystem::path root_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace TestServices
