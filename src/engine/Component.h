#pragma once
// Components and behaviours.
//
// Callback order (deterministic; "pre-order" = a node, its components in the
// order they were added, then its children in order, depth first):
//  - AddComponent on a node that is active in the hierarchy calls Awake and
//    then OnEnable (if enabled) before it returns. On an inactive node both
//    wait until the node first becomes active in the hierarchy.
//  - SetActive / SetParent / enabling: every behaviour whose active-and-enabled
//    state changed gets Awake (the first time) + OnEnable, or OnDisable, in
//    pre-order of the affected subtree. A behaviour is awake once its node has
//    been active; Awake runs once even if the behaviour is disabled.
//  - Deactivating a node stops the routines of every behaviour inside it.
//  - Each frame (Stage::Step): input routing (button listeners run here),
//    Start for every active-and-enabled behaviour not started yet (pre-order),
//    Update(dt) in pre-order, then due routines in the order they were started,
//    then end of frame: destroyed objects get OnDisable (if enabled) then
//    OnDestroy (if awake), pre-order per destroyed subtree, and are freed;
//    a requested scene load runs; finally the layout pass.
//  - Behaviours added during the Update pass get their Start and first Update
//    in the next frame.
#include <cstdint>
#include <string>

#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class Node;
class Stage;
class PaintContext;

// Cheap type tags so hot lookups skip components that cannot match before
// paying for a dynamic_cast.
namespace kind {
enum : std::uint32_t {
  kBehaviour = 1u << 0,
  kGraphic = 1u << 1,
  kSelectable = 1u << 2,
  kLayoutElement = 1u << 3,
  kLayoutGroup = 1u << 4,
  kContentSizeFitter = 1u << 5,
  kScrollRect = 1u << 6,
  kModal = 1u << 7,
  kDropdown = 1u << 8,
};
}  // namespace kind

class Component : public Object {
 public:
  std::uint32_t kinds() const { return kinds_; }
  Node& node() const { return *node_; }
  Stage& stage() const;
  template <class T>
  T* GetComponent() const;

 protected:
  friend class Painter;
  friend class LayoutEngine;
  // Drawing, in the painter's walk: before the node's children, and after.
  virtual void OnPaint(PaintContext&) {}
  virtual void OnPaintAfterChildren(PaintContext&) {}
  // Layout input; a negative value means "no opinion".
  virtual float LayoutPreferredWidth() const { return -1; }
  virtual float LayoutPreferredHeight(float /*width*/) const { return -1; }
  std::uint32_t kinds_ = 0;

 private:
  friend class Node;
  friend class Stage;
  Node* node_ = nullptr;
};

class Behaviour : public Component {
 public:
  static constexpr std::uint32_t kKind = kind::kBehaviour;
  Behaviour() { kinds_ |= kKind; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const;

  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(Coroutine c);
  void StopAllCoroutines();

 protected:
  friend class Stage;
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  virtual void Start() {}
  virtual void Update(float /*dt*/) { hasUpdate_ = false; }
  virtual void OnDestroy() {}
  // A key no text field or open drop-down took; return true to keep it from
  // the buttons' shortcuts and focus navigation. Offered topmost first.
  virtual bool OnKey(const KeyEvent&) { return false; }
  // While any active behaviour says true, the frame loop runs at full rate;
  // otherwise it sleeps until input, a wake-up or the next due routine. The
  // default is true for behaviours that override Update: override this to
  // return false while your Update has nothing to do.
  virtual bool NeedsFrames() const { return hasUpdate_; }

 private:
  bool enabled_ = true;
  bool awake_ = false;
  bool started_ = false;
  bool notifiedEnabled_ = false;
  bool hasUpdate_ = true;
};

}  // namespace engine
