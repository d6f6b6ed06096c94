/*
 * Hands out nodes by template path and takes them back for reuse. GetPool tries the idle queue of
 * the path first and instantiates only when that runs dry; AddPool leads to Return, at once or
 * through a coroutine, which parks the node hidden under a holder and queues it again. Both rely
 * on made_, which ties a node to its path.
 */
#include "ui/toolkit/ObjectPool.h"

#include <stdexcept>

#include "engine/Resources.h"

namespace UI {

const ObjectPool::Made* ObjectPool::Lookup(engine::Node* obj) {
  auto it = made_.find(obj);
  if (it == made_.end()) return nullptr;
  // A destroyed row's address may be reused by a new object.
  if (it->second.node.get() != obj) {
    made_.erase(it);
    return nullptr;
  }
  return &it->second;
}

engine::Node* ObjectPool::GetPool(const std::string& path, engine::Node* parent) {
  auto& queue = poolQueue[path];
  while (!queue.empty()) {
    engine::Handle<engine::Node> h = queue.front();
    queue.pop_front();
    engine::Node* n = h.get();
    // Idle nodes can be destroyed while they wait; their handles are dropped here and the search
    // goes on.
    if (!n || n->pendingDestroy()) continue;
    n->SetParent(parent);
    if (auto it = placement_.find(path); it != placement_.end()) n->rectTransform() = it->second;
    n->SetActive(true);
    return n;
  }
  engine::Node* n = engine::Resources::Instantiate(path, parent);
  if (!n) return nullptr;
  n->name = path;
  // Taken before the caller can move or resize the node; try_emplace keeps the first placement
  // recorded for the path.
  placement_.try_emplace(path, n->rectTransform());
  made_[n] = Made{n, path};
  ++createdCount_[path];
  return n;
}

int ObjectPool::CreatedCount(const std::string& path) const {
  auto it = createdCount_.find(path);
  return it == createdCount_.end() ? 0 : it->second;
}

void ObjectPool::Return(engine::Node* obj) {
  if (!obj || obj->pendingDestroy()) return;
  obj->SetActive(false);
  const Made* m = Lookup(obj);
  if (!m) {
    engine::Destroy(obj);
    return;
  }
  std::string path = m->path;
  obj->name = path;
  engine::Handle<engine::Node>& holder = poolRoot[path];
  if (!holder) holder = node().AddChild(path);
  obj->SetParent(holder.get());
  auto& queue = poolQueue[path];
  // A node queued twice would be handed to two callers at once.
  for (const auto& h : queue)
    if (h.get() == obj) return;  // already idle
  queue.emplace_back(obj);
}

engine::Routine ObjectPool::ReturnLater(engine::Handle<engine::Node> obj, float time) {
  co_await engine::WaitForSeconds{time};
  // The handle is empty if the node was destroyed during the wait.
  if (obj) Return(obj.get());
}

void ObjectPool::AddPool(engine::Node* obj, float time) {
  if (!obj) return;
  if (time > 0)
    StartCoroutine(ReturnLater(engine::Handle<engine::Node>(obj), time));
  else
    Return(obj);
}

}  // namespace UI
