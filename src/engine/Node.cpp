/*
 * Keeps the tree of named nodes and the components on them. A parent owns its children through
 * unique_ptr, and SetParent looks for a parentless node in the stage's detached list, so moving a
 * node means moving that ownership between lists while the plain parent_ pointer follows. Changes
 * that can switch behaviours on or off, such as SetActive, SetParent and SetEnabled, update the
 * state first and then ask the stage to refresh; destruction is handed to the stage as well.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/Report.h"
#include "engine/Stage.h"

namespace engine {

Node::Node(Stage& stage, std::string nodeName) : name(std::move(nodeName)), stage_(&stage) {}

Node::~Node() {
  // Children first, then components, so handles of the whole subtree clear.
  children_.clear();
  components_.clear();
}

Stage& Component::stage() const { return node_->stage(); }

// Editing the vector during a walk could invalidate the walker's iterators, so debug builds abort
// and name the node; with NDEBUG this does nothing.
void Node::CheckNotWalked() const {
#ifndef NDEBUG
  if (walkers_ > 0) {
    std::fprintf(stderr, "engine: child list of node '%s' changed while it was being walked\n",
                 name.c_str());
    std::abort();
  }
#endif
}

Node* Node::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)].get();
}

bool Node::activeInHierarchy() const {
  for (const Node* n = this; n; n = n->parent_) {
    if (!n->activeSelf_ || n->dying_) return false;
    // Only a chain that reaches the root counts, so a detached subtree is inactive even when all
    // its own flags are set.
    if (n->isRoot_) return true;
  }
  return false;  // detached
}

bool Node::IsChildOf(const Node* ancestor) const {
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

void Node::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  stage_->RefreshSubtree(*this);
}

void Node::SetParent(Node* newParent) { SetParent(newParent, -1); }

void Node::SetParent(Node* newParent, int siblingIndex) {
  if (isRoot_) return;
  if (!newParent) newParent = &stage_->root();
  if (newParent == this || newParent->IsChildOf(this)) return;  // would make a cycle
  std::unique_ptr<Node> self;
  if (parent_) {
    parent_->CheckNotWalked();
    auto& list = parent_->children_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == this; });
    self = std::move(*it);
    list.erase(it);
  } else {
    auto& list = stage_->detached_;
    auto it = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == this; });
    if (it == list.end()) return;
    self = std::move(*it);
    list.erase(it);
  }
  newParent->CheckNotWalked();
  auto& list = newParent->children_;
  // The index applies after removal from the old list: moving A to 2 in A, B, C under the same
  // parent leaves B, C and puts A at the end. Negative or too large values append.
  if (siblingIndex < 0 || siblingIndex > static_cast<int>(list.size()))
    list.push_back(std::move(self));
  else
    list.insert(list.begin() + siblingIndex, std::move(self));
  parent_ = newParent;
  stage_->RefreshSubtree(*this);
}

int Node::GetSiblingIndex() const {
  if (!parent_) return 0;
  const auto& list = parent_->children_;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Node::SetSiblingIndex(int index) {
  if (!parent_) return;
  parent_->CheckNotWalked();
  auto& list = parent_->children_;
  int from = GetSiblingIndex();
  // Out-of-range values go to the nearest end. The upper bound is never below 0 because this node
  // is itself in the list.
  index = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == index) return;
  auto self = std::move(list[static_cast<std::size_t>(from)]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + index, std::move(self));
}

void Node::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(parent_->childCount() - 1);
}

void Node::SetAsFirstSibling() { SetSiblingIndex(0); }

Node* Node::Find(std::string_view path) const {
  const Node* n = this;
  while (!path.empty() && n) {
    std::size_t slash = path.find('/');
    std::string_view step = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty steps are skipped, so "/a//b" finds the same node as "a/b"; an empty path returns this
    // node.
    if (step.empty()) continue;
    const Node* next = nullptr;
    for (const auto& c : n->children_)
      if (c->name == step && !c->pendingDestroy()) {
        next = c.get();
        break;
      }
    n = next;
  }
  return const_cast<Node*>(n);
}

Node* Node::Get(std::string_view path) const {
  Node* n = Find(path);
  // A missing node is reported but null is still returned, so callers must check.
  if (!n) ReportMissing("node", name + "/" + std::string(path));
  return n;
}

Node* Node::AddChild(std::string childName) { return stage_->CreateNode(std::move(childName), this); }

void Node::Attach(std::unique_ptr<Component> c) {
  // node_ must be set before the refresh, because a component reaches its stage through it.
  c->node_ = this;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  if (auto* b = dynamic_cast<Behaviour*>(raw)) stage_->RefreshBehaviour(*b);
}

void Behaviour::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  stage().RefreshBehaviour(*this);
}

bool Behaviour::isActiveAndEnabled() const { return enabled_ && node().activeInHierarchy(); }

Coroutine Behaviour::StartCoroutine(Routine routine) { return stage().StartCoroutine(*this, std::move(routine)); }
void Behaviour::StopCoroutine(Coroutine c) { stage().StopCoroutine(c); }
void Behaviour::StopAllCoroutines() { stage().StopCoroutinesOf(*this); }

void Destroy(Node* node) {
  if (node) node->stage().DestroyLater(node);
}

void Destroy(Component* component) {
  if (component) component->stage().DestroyLater(component);
}

}  // namespace engine
