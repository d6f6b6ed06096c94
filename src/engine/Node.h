#pragma once
// The scene tree: named nodes with an active flag, ordered children, a rect
// transform and components.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Component.h"
#include "engine/RectTransform.h"

namespace engine {

class Stage;

class Node : public Object {
 public:
  std::string name;

  Stage& stage() const { return *stage_; }
  RectTransform& rectTransform() { return rect_; }
  const RectTransform& rectTransform() const { return rect_; }
  const Rect& rect() const { return rect_.rect(); }

  // Hierarchy.
  Node* parent() const { return parent_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Node* GetChild(int index) const;
  // Walks the children; changing this child list while the walk is alive is
  // caught in debug builds.
  class ChildRange;
  ChildRange children() const;
  // nullptr moves the node to the top of the scene. worldPositionStays is not
  // modelled: the node takes its place from its rect transform.
  void SetParent(Node* newParent);
  void SetParent(Node* newParent, int siblingIndex);
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // "Status/Weight/Bar": a path of child names below this node, inactive
  // nodes included. nullptr when a step is missing. Lookups (Find and the
  // GetComponent family) skip objects already destroyed in this frame.
  Node* Find(std::string_view path) const;
  // Find for a path that must be there: a miss is reported (engine/Report.h)
  // with this node's name and the path, and nullptr returned.
  Node* Get(std::string_view path) const;
  Node* AddChild(std::string childName);
  bool IsChildOf(const Node* ancestor) const;

  // Activation.
  void SetActive(bool value);
  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;

  // Components.
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    Attach(std::move(owned));
    return raw;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_) {
      if constexpr (requires { T::kKind; }) {
        if (!(c->kinds() & T::kKind)) continue;
      }
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->pendingDestroy()) return t;
    }
    return nullptr;
  }
  // Searches this node and its descendants, depth first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (const auto& child : children_)
      if (includeInactive || child->activeSelf_)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    if (includeInactive || activeInHierarchy()) Collect(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (T* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  ~Node() override;

 private:
  friend class Stage;
  friend class Painter;
  friend class LayoutEngine;
  Node(Stage& stage, std::string nodeName);
  void Attach(std::unique_ptr<Component> c);
  void CheckNotWalked() const;
  template <class T>
  void Collect(std::vector<T*>& out, bool includeInactive) const {
    for (const auto& c : components_) {
      if constexpr (requires { T::kKind; }) {
        if (!(c->kinds() & T::kKind)) continue;
      }
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->pendingDestroy()) out.push_back(t);
    }
    for (const auto& child : children_)
      if (includeInactive || child->activeSelf_) child->Collect(out, includeInactive);
  }

  Stage* stage_;
  Node* parent_ = nullptr;
  bool activeSelf_ = true;
  bool isRoot_ = false;
  bool dying_ = false;
  mutable int walkers_ = 0;
  RectTransform rect_;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

class Node::ChildRange {
 public:
  class iterator {
   public:
    using It = std::vector<std::unique_ptr<Node>>::const_iterator;
    explicit iterator(It it) : it_(it) {}
    Node* operator*() const { return it_->get(); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return it_ != o.it_; }

   private:
    It it_;
  };
  explicit ChildRange(const Node& n) : node_(&n) { ++node_->walkers_; }
  ChildRange(const ChildRange& o) : node_(o.node_) { ++node_->walkers_; }
  ChildRange& operator=(const ChildRange&) = delete;
  ~ChildRange() { --node_->walkers_; }
  iterator begin() const { return iterator(node_->children_.begin()); }
  iterator end() const { return iterator(node_->children_.end()); }
  std::size_t size() const { return node_->children_.size(); }

 private:
  const Node* node_;
};

inline Node::ChildRange Node::children() const { return ChildRange(*this); }

template <class T>
T* Component::GetComponent() const {
  return node_->GetComponent<T>();
}

// Destruction takes effect at the end of the frame; until then the object is
// still in the tree (and pendingDestroy() is true).
void Destroy(Node* node);
void Destroy(Component* component);
template <class T>
void Destroy(const Handle<T>& h) {
  if (T* t = h.get()) Destroy(t);
}

}  // namespace engine
