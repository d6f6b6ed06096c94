#pragma once
// Timed routines: C++20 coroutines run by the stage on the main thread.
//
//   Routine Countdown() {
//     for (int i = 3; i > 0; --i) { label->SetText(...); co_await WaitForSeconds{1}; }
//   }
//   Coroutine c = StartCoroutine(Countdown());   // inside a Behaviour
//
// StartCoroutine runs the body at once up to its first co_await. After that
// the stage resumes it after the Update pass of the first frame whose time has
// reached the wait's end (never in the frame that started the wait). A routine
// is owned by the behaviour that started it: StopCoroutine, StopAllCoroutines,
// deactivating the behaviour's node or destroying the behaviour ends it (its
// frame and locals are destroyed). Awaitables: WaitForSeconds{s}, NextFrame{},
// WaitUntil{pred}, WaitWhile{pred}, and another Routine (runs it to its end).
// Prefer member functions: a lambda coroutine must not capture by reference
// anything that dies before the routine does.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

class Stage;

namespace detail {
struct RoutineContext {
  enum class Wait : std::uint8_t { Running, NextFrame, Seconds, Until, While, Done };
  Wait wait = Wait::Running;
  double due = 0;
  long frame = 0;  // frame in which the current wait began
  std::function<bool()> predicate;
  std::coroutine_handle<> leaf;
  Stage* stage = nullptr;
};
}  // namespace detail

class Routine {
 public:
  struct promise_type;
  using handle_type = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(handle_type h) noexcept;
    void await_resume() const noexcept {}
  };

  struct promise_type {
    Routine get_return_object() { return Routine(handle_type::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }

    detail::RoutineContext* ctx = nullptr;
    std::coroutine_handle<> continuation;
    std::exception_ptr exception;
  };

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  explicit operator bool() const { return static_cast<bool>(h_); }

  // Awaiting a routine runs it inside the awaiting one.
  bool await_ready() const noexcept { return !h_ || h_.done(); }
  std::coroutine_handle<> await_suspend(handle_type parent) noexcept;
  void await_resume() const {
    if (h_ && h_.promise().exception) std::rethrow_exception(h_.promise().exception);
  }

 private:
  friend class Stage;
  explicit Routine(handle_type h) : h_(h) {}
  handle_type h_;
};

struct WaitForSeconds {
  double seconds = 0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::handle_type h) const noexcept;
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::handle_type h) const noexcept;
  void await_resume() const noexcept {}
};

// Checked once per frame; keeps the frame loop running while it waits.
struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Routine::handle_type h) noexcept;
  void await_resume() const noexcept {}
};

struct WaitWhile {
  std::function<bool()> predicate;
  bool await_ready() const { return !predicate(); }
  void await_suspend(Routine::handle_type h) noexcept;
  void await_resume() const noexcept {}
};

// Names one started routine, for StopCoroutine. Empty when nothing started.
struct Coroutine {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(Coroutine a, Coroutine b) { return a.id == b.id; }
};

}  // namespace engine
