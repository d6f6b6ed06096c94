/*
 * Runs the engine frame by frame: Step advances the clock, runs deferred work, routes input, calls
 * Start and Update, resumes coroutines that are ready, then applies destruction and scene loads
 * before layout. Callbacks may destroy or rearrange what is being visited, so behaviours are first
 * gathered into lists of handles and each handle is tested again before use. Destroy requests and
 * scene loads are only queued when made; EndOfFrame carries them out. A coroutine writes what it
 * waits for into the context of its entry in routines_, and RoutinePass polls those contexts.
 * Exceptions from callbacks and coroutines end up in Fail.
 */
#include "engine/Stage.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "engine/Resources.h"
#include "engine/Widgets.h"

namespace engine {

namespace {
// Plain (not thread-local) so Application::Wake works from other threads.
std::atomic<Stage*> g_current{nullptr};
// Steps are floats added to a double clock, so a sum can land just short of a due time. One step
// of 0.7f from time 0 gives about 0.69999999, and the tolerance still lets a 0.7 second wait
// finish on that frame.
constexpr double kTimeEpsilon = 1e-6;
}  // namespace

// Kept on the heap behind a unique_ptr, because promises store the address of ctx and that address
// must survive routines_ growing or being reordered.
struct Stage::RoutineEntry {
  std::uint64_t id = 0;
  Handle<Behaviour> owner;
  // Only compared with other addresses in StopCoroutinesOf, not dereferenced.
  const Behaviour* ownerKey = nullptr;
  Routine routine;
  detail::RoutineContext ctx;
  // Marks the entry for SweepRoutines; the coroutine frame lives on until a sweep may destroy it.
  bool stopped = false;
  bool running = false;
};

// --- routine plumbing --------------------------------------------------------

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(handle_type h) noexcept {
  auto& p = h.promise();
  // A nested routine hands control straight back to its parent. The leaf moves first, so that a
  // later Resume enters the parent and not the finished child.
  if (p.continuation) {
    p.ctx->leaf = p.continuation;
    return p.continuation;
  }
  // The outermost routine has ended: Resume sees Done once the no-op handle returns control to it.
  p.ctx->wait = detail::RoutineContext::Wait::Done;
  return std::noop_coroutine();
}

// Awaiting a routine starts it at once, without waiting for a frame. The child shares the parent's
// context, which must be set before it runs because its own awaiters reach the stage through it.
std::coroutine_handle<> Routine::await_suspend(handle_type parent) noexcept {
  auto& child = h_.promise();
  child.ctx = parent.promise().ctx;
  child.continuation = parent;
  child.ctx->leaf = h_;
  return h_;
}

namespace {
// Records which coroutine to resume and the frame the wait began in. RoutinePass skips entries
// stamped with the current frame, so a wait begun in frame 5 is looked at in frame 6 at the
// earliest.
void BeginWait(Routine::handle_type h, detail::RoutineContext::Wait w) {
  auto* ctx = h.promise().ctx;
  ctx->wait = w;
  ctx->leaf = h;
  ctx->frame = ctx->stage->frameCount();
}
}  // namespace

void WaitForSeconds::await_suspend(Routine::handle_type h) const noexcept {
  BeginWait(h, detail::RoutineContext::Wait::Seconds);
  auto* ctx = h.promise().ctx;
  // A negative time counts as zero, which still means waiting for a later frame because of the
  // stamp.
  ctx->due = ctx->stage->time() + std::max(0.0, seconds);
}

void NextFrame::await_suspend(Routine::handle_type h) const noexcept {
  BeginWait(h, detail::RoutineContext::Wait::NextFrame);
}

void WaitUntil::await_suspend(Routine::handle_type h) noexcept {
  BeginWait(h, detail::RoutineContext::Wait::Until);
  // After suspending here, the predicate is first called by RoutinePass in a later frame.
  h.promise().ctx->predicate = predicate;
}

void WaitWhile::await_suspend(Routine::handle_type h) noexcept {
  BeginWait(h, detail::RoutineContext::Wait::While);
  h.promise().ctx->predicate = predicate;
}

// --- stage -----------------------------------------------------------------

Stage::Stage() : resources_(std::make_unique<ResourceStore>()) {
  root_.reset(new Node(*this, ""));
  root_->isRoot_ = true;
  // Remembers the stage that was current, so stages can nest and the destructor can put the
  // earlier one back.
  previous_ = g_current.exchange(this);
}

Stage::~Stage() {
  // The scene gets its OnDisable/OnDestroy as on a scene load; errors at
  // shutdown have nowhere to go.
  onError_ = [](std::exception_ptr) {};
  try {
    for (int i = 0; i < root_->childCount(); ++i) DestroyLater(root_->GetChild(i));
    // Without this, EndOfFrame would build the requested scene inside a stage that is going away.
    pendingScene_.reset();
    EndOfFrame();
  } catch (...) {
  }
  // Routine frames may hold handles into the tree: end them first.
  routines_.clear();
  root_.reset();
  detached_.clear();
  Stage* self = this;
  // Gives the place back only if this stage still holds it; if another stage has become current
  // since, that one stays.
  g_current.compare_exchange_strong(self, previous_);
}

Stage* Stage::Current() { return g_current; }

Node* Stage::CreateNode(std::string name, Node* parent) {
  Node* p = parent ? parent : root_.get();
  // Checked before children_ changes, since growing the vector would invalidate any loop running
  // over it. The parent owns the new node; the returned pointer does not.
  p->CheckNotWalked();
  p->children_.push_back(std::unique_ptr<Node>(new Node(*this, std::move(name))));
  Node* n = p->children_.back().get();
  n->parent_ = p;
  return n;
}

Node* Stage::CreateDetached(std::string name) {
  // The stage owns parentless nodes here, and DestroyNow looks in this list when a node has no
  // parent.
  detached_.push_back(std::unique_ptr<Node>(new Node(*this, std::move(name))));
  return detached_.back().get();
}

void Stage::SetScreenSize(int width, int height) {
  // A size of 0 by -5 is stored as 1 by 1. Nothing is laid out until the next Step or Layout call.
  screenW_ = std::max(1, width);
  screenH_ = std::max(1, height);
}

void Stage::Fail(std::exception_ptr e) {
  // Code after a call to Fail runs only if a handler took the exception; otherwise it propagates
  // to the caller.
  if (onError_)
    onError_(e);
  else
    std::rethrow_exception(e);
}

// Lists a node's own behaviours before those of its children, which sets the order of Start and
// Update. With activeOnly, an inactive or dying node hides its whole subtree, but disabled
// behaviours are still listed, so callers must test for that.
void Stage::CollectBehaviours(Node& n, std::vector<Handle<Behaviour>>& out, bool activeOnly) {
  if (activeOnly && (!n.activeSelf_ || n.dying_)) return;
  for (const auto& c : n.components_)
    if (c->kinds_ & kind::kBehaviour) out.emplace_back(static_cast<Behaviour*>(c.get()));
  for (const auto& child : n.children_) CollectBehaviours(*child, out, activeOnly);
}

void Stage::RefreshSubtree(Node& n) {
  std::vector<Handle<Behaviour>> list;
  // Inactive nodes are included, because behaviours that have just become inactive need their
  // OnDisable.
  CollectBehaviours(n, list, false);
  for (auto& h : list)
    if (Behaviour* b = h.get()) RefreshBehaviour(*b);
  if (focus_ && !focus_->isActiveAndEnabled()) focus_.reset();
}

void Stage::RefreshBehaviour(Behaviour& b) {
  Handle<Behaviour> h(&b);
  bool active = b.node().activeInHierarchy();
  if (active && !b.awake_) {
    // The flags here and below are set before the callback, so a refresh triggered from inside it
    // does not call it a second time.
    b.awake_ = true;
    Guard([&] { b.Awake(); });
    // Awake may have destroyed the behaviour.
    if (!h) return;
  }
  // Activity is read again because Awake may have switched the node off. OnEnable and OnDisable
  // then fire only when the wanted state differs from the one last notified.
  bool want = b.enabled_ && b.node().activeInHierarchy() && !b.pendingDestroy();
  if (want && !b.notifiedEnabled_) {
    b.notifiedEnabled_ = true;
    Guard([&] { b.OnEnable(); });
  } else if (!want && b.notifiedEnabled_) {
    b.notifiedEnabled_ = false;
    Guard([&] { b.OnDisable(); });
  }
  // Disabling a behaviour leaves its coroutines running; they stop when its node is no longer
  // active in the hierarchy.
  if (h && !b.node().activeInHierarchy()) StopCoroutinesOf(b);
}

void Stage::Step(float dt) {
  // Makes the static facades talk to this stage during the frame, even if another one was
  // constructed later.
  Stage* saved = g_current.exchange(this);
  ++frame_;
  time_ += static_cast<double>(dt);
  Time::deltaTime = dt;
  Time::time = time_;
  Time::frameCount = frame_;
  if (!deferred_.empty()) {
    // Work deferred now runs next frame.
    auto work = std::move(deferred_);
    // A moved-from vector has no guaranteed content, so it is emptied before the callbacks add
    // work to it.
    deferred_.clear();
    for (auto& w : work) Guard([&] { w(); });
  }
  RouteInput();
  UpdatePass();
  RoutinePass();
  // Runs before Layout, so a scene built here is laid out in this frame, while its Start calls
  // wait for the next UpdatePass.
  EndOfFrame();
  Layout();
  g_current = saved;
}

void Stage::UpdatePass() {
  scratch_.clear();
  CollectBehaviours(*root_, scratch_, true);
  std::vector<Handle<Behaviour>> list;
  // Working on a local list keeps a nested use of scratch_ from disturbing it; the buffer is
  // handed back at the end to reuse its capacity.
  list.swap(scratch_);
  for (auto& h : list) {
    Behaviour* b = h.get();
    if (b && !b->started_ && b->isActiveAndEnabled() && !b->pendingDestroy()) {
      b->started_ = true;
      Guard([&] { b->Start(); });
    }
  }
  // A second loop, so that the Start calls of this pass precede its Updates. A behaviour enabled
  // after its turn in the first loop has not started, so its Start and Update both wait for the
  // next frame.
  for (auto& h : list) {
    Behaviour* b = h.get();
    if (b && b->started_ && b->hasUpdate_ && b->isActiveAndEnabled()) Guard([&] { b->Update(Time::deltaTime); });
  }
  list.clear();
  scratch_.swap(list);
}

// --- routines --------------------------------------------------------------

Coroutine Stage::StartCoroutine(Behaviour& owner, Routine r) {
  if (!r || r.h_.done()) return {};
  if (!owner.node().activeInHierarchy() || owner.pendingDestroy()) {
    Fail(std::make_exception_ptr(
        std::logic_error("StartCoroutine on '" + owner.node().name + "', which is not active")));
    return {};
  }
  auto e = std::make_unique<RoutineEntry>();
  e->id = nextRoutineId_++;
  e->owner = Handle<Behaviour>(&owner);
  e->ownerKey = &owner;
  e->ctx.stage = this;
  e->ctx.leaf = r.h_;
  // Must be set before the first resume, since the awaiters find the stage and their wait state
  // through it.
  r.h_.promise().ctx = &e->ctx;
  e->routine = std::move(r);
  // Taken now because the routine may finish in its first run, and the sweep below would then free
  // the entry.
  Coroutine id{e->id};
  RoutineEntry& ref = *e;
  routines_.push_back(std::move(e));
  // Runs the routine up to its first wait inside this call. The reference holds even if that code
  // starts more routines, as the vector moves pointers and not entries.
  Resume(ref);
  SweepRoutines();
  return id;
}

void Stage::Resume(RoutineEntry& e) {
  e.running = true;
  // While the depth is above zero no frame is destroyed, so running code may stop its own routine.
  ++routineDepth_;
  e.ctx.wait = detail::RoutineContext::Wait::Running;
  e.ctx.predicate = nullptr;
  // Continues the innermost routine. On return, ctx.wait tells whether it suspended again or
  // finished.
  e.ctx.leaf.resume();
  --routineDepth_;
  e.running = false;
  if (e.ctx.wait == detail::RoutineContext::Wait::Done) {
    // Marked before Fail, which may throw, so a failed routine is not resumed again.
    e.stopped = true;
    routinesDirty_ = true;
    if (auto ex = e.routine.h_.promise().exception) Fail(ex);
  }
}

// An unknown id matches nothing. A routine that stops itself still runs on to its next suspension
// before its frame is destroyed.
void Stage::StopCoroutine(Coroutine c) {
  for (auto& e : routines_)
    if (e->id == c.id) {
      e->stopped = true;
      routinesDirty_ = true;
    }
  SweepRoutines();
}

void Stage::StopCoroutinesOf(const Behaviour& owner) {
  for (auto& e : routines_)
    if (e->ownerKey == &owner) {
      e->stopped = true;
      routinesDirty_ = true;
    }
  SweepRoutines();
}

void Stage::SweepRoutines() {
  // A frame that is running (or up the stack of one) cannot be destroyed yet.
  if (!routinesDirty_ || routineDepth_ > 0) return;
  // Cleared before anything is destroyed, so a stop made by a destructor can request another
  // sweep.
  routinesDirty_ = false;
  std::vector<std::unique_ptr<RoutineEntry>> dead;
  // Keeps the survivors in starting order, which is also the order they resume in. Dead entries
  // leave routines_ before they are destroyed, so nested calls see a complete list.
  auto it = std::stable_partition(routines_.begin(), routines_.end(), [](const auto& e) { return !e->stopped; });
  std::move(it, routines_.end(), std::back_inserter(dead));
  routines_.erase(it, routines_.end());
  dead.clear();  // may run destructors of routine locals, which may stop more
}

void Stage::RoutinePass() {
  using W = detail::RoutineContext::Wait;
  // Routines started during the pass are appended beyond this count and are not visited until the
  // next one.
  std::size_t n = routines_.size();
  // Holds off sweeps, which would shift the indices and free the entry in use.
  ++routineDepth_;
  for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
    RoutineEntry& e = *routines_[i];
    if (e.stopped || e.running || !e.owner) continue;
    if (e.ctx.frame >= frame_) continue;
    bool ready = false;
    switch (e.ctx.wait) {
      case W::NextFrame: ready = true; break;
      case W::Seconds: ready = time_ + kTimeEpsilon >= e.ctx.due; break;
      case W::Until:
      case W::While: {
        bool value = false;
        try {
          value = e.ctx.predicate();
        } catch (...) {
          e.stopped = true;
          routinesDirty_ = true;
          Fail(std::current_exception());
          continue;
        }
        ready = e.ctx.wait == W::Until ? value : !value;
        break;
      }
      default: break;
    }
    if (ready) Resume(e);
  }
  --routineDepth_;
  SweepRoutines();
}

// Tells whether the next frame is needed right away. Timed waits do not count, since NextDueTime
// reports when they need one.
bool Stage::IsAnimating() const {
  using W = detail::RoutineContext::Wait;
  if (pendingScene_ || !deferred_.empty() || !pendingDestroy_.empty() || HasPendingInput()) return true;
  for (const auto& e : routines_)
    if (!e->stopped && (e->ctx.wait == W::NextFrame || e->ctx.wait == W::Until || e->ctx.wait == W::While))
      return true;
  std::vector<Handle<Behaviour>> list;
  const_cast<Stage*>(this)->CollectBehaviours(*root_, list, true);
  for (auto& h : list)
    if (Behaviour* b = h.get(); b && b->isActiveAndEnabled() && (!b->started_ || b->NeedsFrames())) return true;
  return false;
}

// Returns a moment on the stage clock, not a delay: at time 10, waits of 2 and 5 seconds give 12.
// Empty when no routine waits on time.
std::optional<double> Stage::NextDueTime() const {
  std::optional<double> best;
  for (const auto& e : routines_)
    if (!e->stopped && e->ctx.wait == detail::RoutineContext::Wait::Seconds)
      if (!best || e->ctx.due < *best) best = e->ctx.due;
  return best;
}

// --- destruction and scenes ----------------------------------------------

void Stage::DestroyLater(Object* obj) {
  if (!obj || obj->pendingDestroy_ || obj == root_.get()) return;
  obj->pendingDestroy_ = true;
  // The shared life record outlives the object. If a parent and its child are both queued,
  // destroying the parent ends the child too, and the record shows this without touching the freed
  // pointer.
  pendingDestroy_.emplace_back(obj, obj->life_);
}

void Stage::DestroyNow(Object* obj) {
  if (auto* node = dynamic_cast<Node*>(obj)) {
    std::vector<Handle<Behaviour>> list;
    CollectBehaviours(*node, list, false);
    // Mark the subtree first so OnDisable/OnDestroy see it as leaving.
    node->dying_ = true;
    // Separate loops give the whole subtree its OnDisable before the first OnDestroy. Handles are
    // tested each time because a callback may remove a later behaviour.
    for (auto& h : list)
      if (Behaviour* b = h.get()) RefreshBehaviour(*b);
    for (auto& h : list)
      if (Behaviour* b = h.get(); b && b->awake_) Guard([&] { b->OnDestroy(); });
    for (auto& h : list)
      if (Behaviour* b = h.get()) StopCoroutinesOf(*b);
    std::unique_ptr<Node> owned;
    auto take = [&](std::vector<std::unique_ptr<Node>>& v) {
      auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == node; });
      if (it != v.end()) {
        owned = std::move(*it);
        v.erase(it);
      }
    };
    if (node->parent_) {
      node->parent_->CheckNotWalked();
      take(node->parent_->children_);
    } else {
      take(detached_);
    }
    owned.reset();
  } else if (auto* comp = dynamic_cast<Component*>(obj)) {
    Node& n = comp->node();
    if (auto* b = dynamic_cast<Behaviour*>(comp)) {
      Handle<Behaviour> h(b);
      // The pending-destroy mark set by DestroyLater makes the wanted state false here, so an
      // enabled behaviour gets OnDisable before OnDestroy.
      RefreshBehaviour(*b);
      if (h && b->awake_) Guard([&] { b->OnDestroy(); });
      if (h) StopCoroutinesOf(*b);
    }
    auto& v = n.components_;
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == comp; });
    if (it != v.end()) {
      auto owned = std::move(*it);
      v.erase(it);
    }
  }
}

void Stage::EndOfFrame() {
  // Repeats because a scene builder may destroy objects or load another scene. The limit stops
  // scenes that keep loading each other from hanging the frame; a load left over waits for the
  // next EndOfFrame.
  for (int guard = 0; guard < 64; ++guard) {
    while (!pendingDestroy_.empty()) {
      // Callbacks may queue more objects, so each batch is moved out and the additions form the
      // next one.
      auto batch = std::move(pendingDestroy_);
      pendingDestroy_.clear();
      for (auto& [obj, life] : batch)
        if (life->alive) DestroyNow(obj);
    }
    if (!pendingScene_) break;
    std::string name = *pendingScene_;
    // Cleared before teardown and building, so a LoadScene made by either is kept for the next
    // round.
    pendingScene_.reset();
    for (int i = 0; i < root_->childCount(); ++i) DestroyLater(root_->GetChild(i));
    while (!pendingDestroy_.empty()) {
      auto batch = std::move(pendingDestroy_);
      pendingDestroy_.clear();
      for (auto& [obj, life] : batch)
        if (life->alive) DestroyNow(obj);
    }
    focus_.reset();
    // Dropped before the builder runs, so that work the new scene defers is kept.
    deferred_.clear();
    sceneName_ = name;
    auto it = scenes_.find(name);
    if (it != scenes_.end()) Guard([&] { it->second(*this); });
  }
}

void Stage::RegisterScene(const std::string& name, std::function<void(Stage&)> builder) {
  scenes_[name] = std::move(builder);
}

// The last valid request in a frame wins: loading a and then b builds only b. An unknown name
// leaves an earlier request in place.
bool Stage::LoadScene(const std::string& name) {
  if (!scenes_.count(name)) return false;
  pendingScene_ = name;
  return true;
}

// --- facades -----------------------------------------------------------------

bool SceneManager::LoadScene(const std::string& name) {
  Stage* s = Stage::Current();
  return s && s->LoadScene(name);
}

void Application::Quit() {
  if (Stage* s = Stage::Current()) s->Quit();
}

void Application::Wake() {
  if (Stage* s = Stage::Current()) s->Wake();
}

void Handheld::Vibrate() {
  if (Stage* s = Stage::Current()) s->Vibrate();
}

bool Input::GetKeyDown(KeyCode code) {
  Stage* s = Stage::Current();
  if (!s) return false;
  for (const KeyEvent& e : s->keysThisFrame())
    if (code.Matches(e)) return true;
  return false;
}

bool Input::anyKeyDown() {
  Stage* s = Stage::Current();
  return s && !s->keysThisFrame().empty();
}

const std::vector<KeyEvent>& Input::keysThisFrame() {
  // Static, so the returned reference stays valid when there is no stage.
  static const std::vector<KeyEvent> none;
  Stage* s = Stage::Current();
  return s ? s->keysThisFrame() : none;
}

}  // namespace engine
