/*
 * Each instance owns a separate tmux server: Start launches the script there, Keys types into it,
 * and WaitFor or WaitGone polls Capture until the pane shows or loses a text. The destructor kills
 * the server and whatever still runs in it. Every command is built on Command(), so they all reach
 * the same server.
 */
#pragma once

// A program run in its own tmux server, driven by keys and read back as the
// text of its pane: the terminal tests of the real binaries.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

class TmuxSession {
 public:
  // The process id keeps test binaries that run at the same time on separate sockets, even with
  // equal names.
  explicit TmuxSession(const std::string& name) : socket_(name + "-" + std::to_string(getpid())) {}
  ~TmuxSession() { Shell(Command() + " kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  static bool Available() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

  static std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }

  const std::string& Name() const { return socket_; }
  std::string Command() const { return "tmux -L " + socket_ + " -f /dev/null"; }

  // Runs a shell script in a detached session of the given size.
  bool Start(const std::string& script, int columns, int rows) {
    // The script sits in single quotes inside double quotes, so it must hold neither kind, and the
    // outer shell expands any $ in it first.
    const std::string cmd = Command() + " new-session -d -s t -x " + std::to_string(columns) + " -y " +
                            std::to_string(rows) + " \"sh -c '" + script + "'\"";
    return std::system(cmd.c_str()) == 0;
  }
  std::string Capture() const { return Shell(Command() + " capture-pane -p -t t"); }
  void Keys(const std::string& args) const { Shell(Command() + " send-keys -t t " + args); }

  bool WaitFor(const std::string& needle, int seconds = 15) const { return Wait(needle, true, seconds); }
  bool WaitGone(const std::string& needle, int seconds = 15) const { return Wait(needle, false, seconds); }

 private:
  bool Wait(const std::string& needle, bool present, int seconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
      // A capture that fails reads as empty text, which also satisfies WaitGone.
      if ((Capture().find(needle) != std::string::npos) == present) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::string socket_;
};
