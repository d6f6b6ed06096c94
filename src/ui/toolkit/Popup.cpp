/*
 * Shows message boxes on a layer node and keeps a record of each open one in a shared
 * OverlayState. Popup::Show adds a record and has Build make its node; a button press goes through
 * Close, which removes the record and destroys the node. Because records outlive a layer, Awake
 * can rebuild the open popups from them when a new layer takes over the same state.
 */
#include "ui/toolkit/Popup.h"

#include <algorithm>

#include "engine/Resources.h"
#include "session/Session.h"
#include "ui/toolkit/SoundCtrl.h"
#include "ui/toolkit/Theme.h"

namespace UI {

GlobalLayer* GlobalLayer::Create(engine::Stage& stage, std::shared_ptr<OverlayState> state) {
  engine::Node* n = stage.CreateNode(NODE_NAME);
  // Without a state the layer starts an empty one of its own, so its popups are not carried over
  // to a layer made with another state.
  return n->AddComponent<GlobalLayer>(state ? std::move(state) : std::make_shared<OverlayState>());
}

GlobalLayer* GlobalLayer::Find(engine::Stage& stage) {
  for (engine::Node* n : stage.root().children())
    if (n->name == NODE_NAME && !n->pendingDestroy())
      if (auto* layer = n->GetComponent<GlobalLayer>()) return layer;
  return nullptr;
}

engine::Node* GlobalLayer::FindPopup(const std::string& content) const {
  // Not Find(): the content may hold '/'.
  for (engine::Node* n : node().children())
    if (n->name == content && !n->pendingDestroy()) return n;
  return nullptr;
}

void GlobalLayer::Awake() {
  // A layer made after a scene load shows the popups still open.
  auto open = state_->popups;
  // The loop runs over a copy, so a change to the state's list during a build cannot invalidate
  // it.
  for (const auto& record : open) Popup::Build(*this, record);
}

void GlobalLayer::Update(float) {
  engine::Node* root = node().parent();
  if (root && root->GetChild(root->childCount() - 1) != &node()) node().SetAsLastSibling();
}

namespace {

// Takes the record out of the state; false when it was closed already (two
// presses in one frame call back once).
bool Close(const std::shared_ptr<OverlayState>& state, std::uint64_t id, const engine::Handle<engine::Node>& clone) {
  auto it = std::find_if(state->popups.begin(), state->popups.end(), [id](const auto& r) { return r.id == id; });
  if (it == state->popups.end()) return false;
  state->popups.erase(it);
  engine::Destroy(clone);
  return true;
}

void SetLabel(engine::Node& popup, const char* path, const std::string& text) {
  if (engine::Node* n = popup.Find(path))
    if (auto* t = n->GetComponent<engine::Text>()) t->SetText(text);
}

engine::Button* ButtonAt(engine::Node& popup, const char* path) {
  engine::Node* n = popup.Find(path);
  return n ? n->GetComponent<engine::Button>() : nullptr;
}

}  // namespace

engine::Node* Popup::Build(GlobalLayer& layer, const PopupRecord& record) {
  engine::Node* popup = engine::Resources::Instantiate(TEMPLATE, &layer.node());
  if (!popup) return nullptr;
  // FindPopup compares this name with the full message, which is how Show detects a duplicate.
  popup->name = record.content;
  auto* view = popup->AddComponent<PopupView>();
  view->clickAction = record.clickAction;
  view->cancelAction = record.cancelAction;
  view->clone = popup;
  view->id = record.id;

  SetLabel(*popup, MESSAGE, record.content);
  SetLabel(*popup, OK_LABEL, Localize(record.clickAlias));

  // The button handlers hold the state itself and not the layer, so it stays alive as long as they
  // do.
  std::shared_ptr<OverlayState> state = layer.state_;
  engine::Handle<engine::Node> clone = popup;
  const std::uint64_t id = record.id;
  if (auto* ok = ButtonAt(*popup, OK)) {
    ok->onClick.RemoveAllListeners();
    ok->onClick.AddListener([state, id, clone, action = record.clickAction] {
      if (!Close(state, id, clone)) return;
      // The popup is closed before its action runs, and FindPopup ignores nodes pending
      // destruction, so the action may show the same text again.
      if (action) action();
      if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayButton();
    });
    // Records are built oldest first, so after a reload the newest popup is the last to select its
    // OK button.
    ok->Select();
  }
  if (record.cancelAction) {
    SetLabel(*popup, CANCEL_LABEL, Localize(record.cancelAlias));
    if (engine::Node* cancelNode = popup->Find(CANCEL)) cancelNode->SetActive(true);
    if (auto* cancel = ButtonAt(*popup, CANCEL)) {
      cancel->onClick.RemoveAllListeners();
      cancel->onClick.AddListener([state, id, clone, action = record.cancelAction] {
        if (!Close(state, id, clone)) return;
        // Needs no null test, as this listener is added only when the record has a cancel action.
        action();
        if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayButton();
      });
    }
  }
  if (auto* close = ButtonAt(*popup, CLOSE)) {
    close->onClick.RemoveAllListeners();
    close->onClick.AddListener([state, id, clone] {
      if (!Close(state, id, clone)) return;
      if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayPopup();
    });
  }
  return popup;
}

void Popup::Show(const std::string& content, PopupAction clickAction, PopupAction cancelAction,
                 const std::string& clickAlias, const std::string& cancelAlias) {
  engine::Stage* stage = engine::Stage::Current();
  if (!stage) return;
  GlobalLayer* layer = GlobalLayer::Find(*stage);
  if (!layer) layer = GlobalLayer::Create(*stage, nullptr);
  // A repeated text is dropped along with its actions; the popup already open keeps its own.
  if (layer->FindPopup(content)) return;
  OverlayState& state = layer->state();
  // Ids are not reused within a state: starting from 1, two popups get 1 and 2, and a later one
  // gets 3 even if both are closed. A late press on an old popup therefore cannot close a newer
  // one with the same text.
  PopupRecord record{state.nextId++, content, std::move(clickAction), std::move(cancelAction), clickAlias, cancelAlias};
  state.popups.push_back(record);
  // If the template cannot be instantiated, the record just added is removed, or a later layer
  // would try to build a popup that was not shown.
  if (!Build(*layer, record)) state.popups.pop_back();
}

}  // namespace UI
