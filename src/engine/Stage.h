#pragma once
// The stage owns the scene tree and runs frames: input, Start/Update,
// routines, end-of-frame destruction, scene loads and layout. One stage per
// process in the client (tests make one per case). Everything here runs on
// the main thread except Wake().
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "engine/Input.h"
#include "engine/Node.h"
#include "engine/Routine.h"

namespace engine {

class Selectable;
class ResourceStore;
class LayoutEngine;

class Stage {
 public:
  Stage();
  ~Stage();
  Stage(const Stage&) = delete;
  Stage& operator=(const Stage&) = delete;

  // The stage the static facades (SceneManager, Resources, Input, Time,
  // Application) talk to: the most recently constructed live stage. It and
  // Time are the engine's only globals; what the game keeps per scene is
  // handed out by the stage's service slot (Provide/Service).
  static Stage* Current();

  // Scene tree. The root is the stage's own node; scenes hang below it.
  Node& root() { return *root_; }
  Node* CreateNode(std::string name, Node* parent = nullptr);
  // A node outside the scene (not active in the hierarchy) until SetParent;
  // Resources builds templates this way so Awake sees the finished object.
  Node* CreateDetached(std::string name);

  void Step(float dt);
  double time() const { return time_; }
  long frameCount() const { return frame_; }

  void SetScreenSize(int width, int height);
  int screenWidth() const { return screenW_; }
  int screenHeight() const { return screenH_; }
  // Lays out the whole tree for the screen size (also run at the end of Step).
  void Layout();

  // Input is queued and routed at the start of the next Step.
  void PushKey(const KeyEvent& e) { pendingKeys_.push_back(e); }
  void PushPointer(const PointerEvent& e) { pendingPointers_.push_back(e); }
  bool HasPendingInput() const { return !pendingKeys_.empty() || !pendingPointers_.empty(); }
  const std::vector<KeyEvent>& keysThisFrame() const { return keysDown_; }
  Selectable* focused() const;
  void SetFocus(Selectable* s);
  // The topmost node under a cell that takes pointer input, or nullptr.
  Node* HitTest(int x, int y) const;

  // For the frame loop.
  bool IsAnimating() const;
  std::optional<double> NextDueTime() const;
  // Thread-safe once the frontend has installed its handler (before any
  // other thread starts): asks the frame loop to run a frame soon.
  void SetWakeHandler(std::function<void()> handler) { wake_ = std::move(handler); }
  void Wake() const {
    if (wake_) wake_();
  }
  void Quit() { quit_ = true; }
  bool quitRequested() const { return quit_; }
  void SetVibrateHandler(std::function<void()> handler) { vibrate_ = std::move(handler); }
  void Vibrate() const {
    if (vibrate_) vibrate_();
  }

  // Work for the start of the next frame, before its input: what a scene
  // builds after its first paint. The frame loop does not sleep while work
  // waits, and loading a scene drops what the scene before it left.
  void Defer(std::function<void()> work) { deferred_.push_back(std::move(work)); }

  // Scenes: LoadScene runs at the end of the frame: every node is destroyed,
  // then the registered builder fills the root again.
  void RegisterScene(const std::string& name, std::function<void(Stage&)> builder);
  bool LoadScene(const std::string& name);
  const std::string& sceneName() const { return sceneName_; }

  ResourceStore& resources() { return *resources_; }

  // One service per type for the code above the engine (the client keeps its
  // session here, as a scene tree hands out its services); the engine never
  // reads it. A service is a component, so the slot reads as empty once the
  // component is destroyed with its scene.
  template <class T>
  void Provide(T* service) {
    services_[std::type_index(typeid(T))] = Handle<Object>(static_cast<Object*>(service));
  }
  template <class T>
  T* Service() const {
    const auto it = services_.find(std::type_index(typeid(T)));
    return it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Exceptions thrown by behaviour callbacks and routines reach this handler
  // (the routine that threw has ended). The default rethrows.
  void SetErrorHandler(std::function<void(std::exception_ptr)> handler) { onError_ = std::move(handler); }

  // Used by nodes and behaviours.
  void DestroyLater(Object* obj);
  void RefreshSubtree(Node& n);
  void RefreshBehaviour(Behaviour& b);
  Coroutine StartCoroutine(Behaviour& owner, Routine r);
  void StopCoroutine(Coroutine c);
  void StopCoroutinesOf(const Behaviour& owner);

 private:
  friend class Painter;
  struct RoutineEntry;

  friend class Node;
  void Fail(std::exception_ptr e);
  template <class F>
  void Guard(F&& f) {
    try {
      f();
    } catch (...) {
      Fail(std::current_exception());
    }
  }
  void RouteInput();
  void RouteKey(const KeyEvent& e);
  void RoutePointer(const PointerEvent& e);
  void UpdatePass();
  void RoutinePass();
  void Resume(RoutineEntry& e);
  void SweepRoutines();
  void EndOfFrame();
  void DestroyNow(Object* obj);
  void CollectBehaviours(Node& n, std::vector<Handle<Behaviour>>& out, bool activeOnly);

  std::unique_ptr<Node> root_;
  std::vector<std::unique_ptr<Node>> detached_;
  Stage* previous_ = nullptr;
  double time_ = 0;
  long frame_ = 0;
  int screenW_ = 80;
  int screenH_ = 24;
  bool quit_ = false;

  std::vector<KeyEvent> pendingKeys_;
  std::vector<PointerEvent> pendingPointers_;
  std::vector<KeyEvent> keysDown_;
  Handle<Selectable> focus_;

  std::vector<std::pair<Object*, std::shared_ptr<detail::Life>>> pendingDestroy_;
  std::vector<std::unique_ptr<RoutineEntry>> routines_;
  std::uint64_t nextRoutineId_ = 1;
  int routineDepth_ = 0;
  bool routinesDirty_ = false;

  std::map<std::string, std::function<void(Stage&)>> scenes_;
  std::string sceneName_;
  std::optional<std::string> pendingScene_;
  std::vector<std::function<void()>> deferred_;
  std::unique_ptr<ResourceStore> resources_;
  std::map<std::type_index, Handle<Object>> services_;

  std::function<void()> wake_;
  std::function<void()> vibrate_;
  std::function<void(std::exception_ptr)> onError_;
  std::vector<Handle<Behaviour>> scratch_;
};

// Frame time of the current frame and the stage clock.
struct Time {
  static inline float deltaTime = 0;
  static inline double time = 0;
  static inline long frameCount = 0;
};

struct SceneManager {
  // Takes effect at the end of the frame; false if no such scene is registered.
  static bool LoadScene(const std::string& name);
};

struct Application {
  static void Quit();
  static void Wake();
};

// Vibration: the terminal frontend flashes the screen or rings the bell.
struct Handheld {
  static void Vibrate();
};

}  // namespace engine
