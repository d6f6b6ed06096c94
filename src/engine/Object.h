#pragma once
// Base of everything that lives in a stage (nodes and components) and the
// weak reference that outlives it.
#include <memory>
#include <type_traits>

namespace engine {

namespace detail {
struct Life {
  bool alive = true;
};
}  // namespace detail

class Object {
 public:
  Object() : life_(std::make_shared<detail::Life>()) {}
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { life_->alive = false; }

  // True once Destroy was called; the object still exists until the end of
  // the frame.
  bool pendingDestroy() const { return pendingDestroy_; }

 private:
  template <class T>
  friend class Handle;
  friend class Stage;
  std::shared_ptr<detail::Life> life_;
  bool pendingDestroy_ = false;
};

// A weak reference to a node or component: reads as empty once its target
// has been destroyed (at the end of the frame that destroyed it).
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* target) {  // NOLINT: implicit on purpose, like a pointer
    if (target) {
      life_ = static_cast<const Object*>(target)->life_;
      ptr_ = target;
    }
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Handle(const Handle<U>& other) : Handle(other.get()) {}

  T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    life_.reset();
    ptr_ = nullptr;
  }
  friend bool operator==(const Handle& a, const Handle& b) { return a.get() == b.get(); }
  friend bool operator==(const Handle& a, std::nullptr_t) { return a.get() == nullptr; }

 private:
  std::shared_ptr<detail::Life> life_;
  T* ptr_ = nullptr;
};

}  // namespace engine
