#include "ui/log/ScrollCtrl.h"

#include <algorithm>
#include <cmath>

#include "data/DataPlay.h"
#include "engine/Layout.h"
#include "engine/Resources.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using GameStruct::PlayerState;

namespace {

// Destroyed this frame or already gone: absent.
template <class T>
T* Live(const engine::Handle<T>& h) {
  T* t = h.get();
  if (!t || t->pendingDestroy() || t->node().pendingDestroy()) return nullptr;
  return t;
}

engine::Node* LiveNode(const engine::Handle<engine::Node>& h) {
  engine::Node* n = h.get();
  return n && !n->pendingDestroy() ? n : nullptr;
}

PlayerState CurrentState() {
  if (!Data::DataPlay::HasInstance()) return PlayerState::INTRO;
  const auto& player = Data::DataPlay::Instance().player;
  return player ? player->State : PlayerState::INTRO;
}

bool IsChat(ScrollType t) { return t == ScrollType::TEXT_LEFT_CHAT || t == ScrollType::TEXT_RIGHT_CHAT; }

}  // namespace

// --- queueing ------------------------------------------------------------------

void ScrollCtrl::AddText(const std::string& text, int space, ScrollTag tag, std::optional<engine::Color> color) {
  if (text.empty()) return;
  ScrollData d;
  d.type = ScrollType::TEXT;
  d.text = text;
  d.space = space;
  d.tag = tag;
  d.color = color;
  remainList.push_back(std::move(d));
}

void ScrollCtrl::AddTextLChat(const std::string& text, const std::string& name, int space, ScrollTag tag,
                              std::optional<engine::Color> color) {
  if (text.empty()) return;
  ScrollData d;
  d.type = ScrollType::TEXT_LEFT_CHAT;
  d.text = text;
  d.name = name;
  d.space = space;
  d.tag = tag;
  d.color = color;
  remainList.push_back(std::move(d));
}

void ScrollCtrl::AddTextRChat(const std::string& text, int space, ScrollTag tag, std::optional<engine::Color> color) {
  if (text.empty()) return;
  ScrollData d;
  d.type = ScrollType::TEXT_RIGHT_CHAT;
  d.text = text;
  d.space = space;
  d.tag = tag;
  d.color = color;
  remainList.push_back(std::move(d));
}

void ScrollCtrl::Enqueue(ScrollData entry) {
  if ((entry.type == ScrollType::TEXT || IsChat(entry.type)) && entry.text.empty()) return;
  remainList.push_back(std::move(entry));
}

// --- immediate operations --------------------------------------------------------

void ScrollCtrl::AddProgress(const std::string& text, float duration) {
  engine::Node* row = engine::Resources::Instantiate(PROGRESS_ROW, &node());
  if (!row) return;
  if (auto* label = row->GetComponentInChildren<TypingText>(true)) label->AddText(text, 1, std::nullopt);
  if (auto* bar = row->GetComponentInChildren<UIProgress>(true)) {
    bar->Init(duration, EMPTY_SYMBOL, FILL_SYMBOL);
    progressText = bar;
  }
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&node());
}

void ScrollCtrl::StopProgress(const std::string& name) {
  for (UIProgress* bar : node().GetComponentsInChildren<UIProgress>(true)) {
    if (bar->pendingDestroy() || !bar->nameText) continue;
    // The label may still be typing: match what it will show, not what it shows.
    std::string label = bar->nameText->text();
    if (auto* typing = bar->nameText->GetComponent<TypingText>()) label = typing->resultText + typing->remainingText;
    if (label.find(name) != std::string::npos) bar->Stop();
  }
}

int ScrollCtrl::Remaining() const {
  return static_cast<int>(remainList.size()) + (TypingDone() ? 0 : 1);
}

void ScrollCtrl::ForceAuto() {
  if (autoScroll) return;
  autoScroll = true;
  forceAuto = true;
}

void ScrollCtrl::Clear() {
  for (engine::Node* row : node().children()) engine::Destroy(row);
  remainList.clear();
  currentText.reset();
  progressText.reset();
  HideArrow();
}

void ScrollCtrl::ClearButton() {
  for (engine::Node* row : node().children())
    if (row->GetComponentInChildren<engine::Button>(true)) engine::Destroy(row);
}

void ScrollCtrl::ClearContain(const std::string& contain) {
  for (engine::Node* row : node().children())
    if (row->name.find(contain) != std::string::npos) engine::Destroy(row);
}

void ScrollCtrl::OnBeginDrag() {
  if (!forceAuto) autoScroll = false;
  pressed = true;
}

void ScrollCtrl::OnDrag(engine::Vector2 delta) { deltaPos = {delta.x, delta.y, 0}; }

void ScrollCtrl::OnEndDrag() { pressed = false; }

void ScrollCtrl::AddPickupIcon(engine::Node* icon) {
  if (icon) pickupIcon.emplace_back(icon);
}

int ScrollCtrl::RowCount() const {
  int n = 0;
  for (engine::Node* row : node().children())
    if (!row->pendingDestroy()) ++n;
  return n;
}

// --- lifecycle ---------------------------------------------------------------------

void ScrollCtrl::Start() {
  if (!scrollRect) scrollRect = node().GetComponentInParent<engine::ScrollRect>();
  if (engine::ScrollRect* s = scrollRect.get(); s && !bound_) {
    bound_ = true;
    engine::Handle<ScrollCtrl> self(this);
    s->onBeginDrag.AddListener([self] {
      if (self) self->OnBeginDrag();
    });
    s->onDrag.AddListener([self](engine::Vector2 d) {
      if (self) self->OnDrag(d);
    });
    s->onEndDrag.AddListener([self] {
      if (self) self->OnEndDrag();
    });
  }
}

void ScrollCtrl::OnEnable() { HideArrow(); }

bool ScrollCtrl::OnKey(const engine::KeyEvent& e) {
  if (fastWriteKey.Matches(e)) {
    FastWrite();
    return true;
  }
  engine::ScrollRect* s = scrollRect.get();
  if (!s || (e.key != engine::Key::PageUp && e.key != engine::Key::PageDown)) return false;
  float page = std::max(1.f, s->node().rect().height - 1);
  s->Scroll(e.key == engine::Key::PageUp ? page : -page);
  return true;
}

float ScrollCtrl::Position() const {
  engine::ScrollRect* s = scrollRect.get();
  return s ? s->verticalNormalizedPosition() : 0.f;
}

void ScrollCtrl::SetPosition(float p) {
  if (engine::ScrollRect* s = scrollRect.get()) s->SetVerticalNormalizedPosition(p);
}

void ScrollCtrl::HideArrow() {
  if (engine::Node* a = scrollArrow.get()) a->SetActive(false);
}

bool ScrollCtrl::TypingDone() const {
  TypingText* t = Live(currentText);
  return !t || t->isDone;
}

bool ScrollCtrl::NeedsFrames() const {
  if (!remainList.empty() || !TypingDone() || Live(progressText) || !pickupIcon.empty()) return true;
  if (deltaPos.y != 0) return true;
  if (autoScroll && Position() > 0) return true;
  return RowCount() > LINE_LIMIT;
}

void ScrollCtrl::Limit() {
  int count = RowCount();
  if (count <= LINE_LIMIT) return;
  int destroy = count - LINE_LIMIT;
  for (engine::Node* row : node().children()) {
    if (destroy == 0) break;
    if (row->pendingDestroy()) continue;
    engine::Destroy(row);
    --destroy;
  }
}

void ScrollCtrl::MoveIcons() {
  for (std::size_t i = 0; i < pickupIcon.size();) {
    engine::Node* icon = LiveNode(pickupIcon[i]);
    if (!icon) {
      pickupIcon.erase(pickupIcon.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    engine::Vector2 pos = icon->rectTransform().position();
    engine::Vector2 target = inventoryPos ? inventoryPos() : pos;
    engine::Vector2 d = target - pos;
    if (d.magnitude() > ICON_ARRIVE) {
      icon->rectTransform().SetPosition(pos + d * ICON_RATE);
      ++i;
    } else {
      engine::Destroy(icon);
      pickupIcon.erase(pickupIcon.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void ScrollCtrl::Update(float dt) {
  // 1. Glide to the bottom.
  if (autoScroll) {
    float p = Position();
    p += (0 - p) * AUTO_SCROLL_RATE;
    SetPosition(p < 1e-3f ? 0.f : p);
    if (forceAuto && Position() < BOTTOM_INTERVAL) {
      autoScroll = false;
      forceAuto = false;
    }
  }
  // 2. At the bottom, follow new rows again.
  if (Position() < BOTTOM_INTERVAL) {
    if (!pressed) autoScroll = true;
    HideArrow();
  }
  // 3. Momentum of the last drag: the glide adds up to about one more drag.
  if (deltaPos.y != 0) {
    if (engine::ScrollRect* s = scrollRect.get()) s->MoveContent(deltaPos.y * MOMENTUM_DECAY);
    deltaPos.y += (0 - deltaPos.y) * MOMENTUM_DECAY;
    if (std::fabs(deltaPos.y) < 0.01f) deltaPos.y = 0;
  }
  // 4. Line cap.
  if (elapse > LIMIT_INTERVAL) {
    elapse = 0;
    Limit();
  }
  // 5. Flying pickup icons.
  MoveIcons();
  // 6.
  elapse += dt;
  // 7. A finished bar releases the queue.
  if (progressText && (!Live(progressText) || progressText->IsDone())) progressText.reset();
  // 8, 9. Pop one entry.
  popElapse += dt;
  if ((TypingDone() || forceAdd) && !remainList.empty() && !Live(progressText) && popElapse >= POP_INTERVAL) {
    popElapse -= POP_INTERVAL;
    ScrollData entry = std::move(remainList.front());
    remainList.pop_front();
    Pop(entry);
  }
  // 10. Fast typing until the queue is empty.
  if (remainList.empty()) {
    fastWrite = false;
  } else if (fastWrite) {
    if (TypingText* t = Live(currentText)) t->isFast = true;
  }
}

// --- rows ---------------------------------------------------------------------------

std::string ScrollCtrl::WithTag(const ScrollData& entry) const {
  switch (entry.tag) {
    case ScrollTag::SYSTEM: return Localize("CODE_TAG_SYSTEM") + entry.text;
    case ScrollTag::INFO: return Localize("CODE_TAG_INFO") + entry.text;
    case ScrollTag::NONE: break;
  }
  return entry.text;
}

void ScrollCtrl::Pop(const ScrollData& entry) {
  if (onPop) onPop(entry);
  const PlayerState state = CurrentState();
  switch (entry.type) {
    case ScrollType::TEXT: AddTextRow(entry); break;
    case ScrollType::TEXT_LEFT_CHAT:
    case ScrollType::TEXT_RIGHT_CHAT:
      if (state == PlayerState::LOBBY) AddChatRow(entry, entry.type == ScrollType::TEXT_LEFT_CHAT);
      break;
    case ScrollType::BATTLE: BuildBattleCard(entry); break;
    case ScrollType::BATTLE_ZOMBIE: BuildZombieCard(entry); break;
    // Lists belong to a zone: anywhere else they are consumed without a trace.
    case ScrollType::ITEM:
      if (state == PlayerState::ZONE) BuildItemList(entry.force);
      break;
    case ScrollType::ITEM_SAMPLE:
      if (state == PlayerState::ZONE) BuildItemEntry(entry);
      break;
    case ScrollType::NPC:
      if (state == PlayerState::ZONE) BuildNPCList();
      break;
    case ScrollType::NPC_SAMPLE:
      if (state == PlayerState::ZONE) BuildNPCEntry(entry);
      break;
  }
  if (!autoScroll && Position() > BOTTOM_INTERVAL)
    if (engine::Node* a = scrollArrow.get()) a->SetActive(true);
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&node());
}

void ScrollCtrl::AddTextRow(const ScrollData& entry) {
  engine::Node* row = engine::Resources::Instantiate(TEXT_ROW, &node());
  if (!row) return;
  if (auto* typing = row->GetComponentInChildren<TypingText>(true)) {
    typing->AddText(WithTag(entry), entry.space, entry.color);
    currentText = typing;
  }
}

void ScrollCtrl::AddChatRow(const ScrollData& entry, bool left) {
  engine::Node* row = engine::Resources::Instantiate(left ? LEFT_CHAT_ROW : RIGHT_CHAT_ROW, &node());
  if (!row) return;
  if (engine::Node* textNode = row->Find("Bubble/Text"))
    if (auto* text = textNode->GetComponent<engine::Text>()) {
      // Names and messages are the players' own: a '<' in them is a character.
      text->richText = false;
      text->SetText(WithTag(entry));
      text->color = entry.color ? *entry.color : engine::Color::black;
    }
  if (left)
    if (engine::Node* reportNode = row->Find("Report"))
      if (auto* report = reportNode->GetComponent<engine::Button>()) {
        report->onClick.RemoveAllListeners();
        engine::Handle<ScrollCtrl> self(this);
        report->onClick.AddListener([self, name = entry.name] {
          if (self && self->onReport) self->onReport(name);
        });
      }
  auto fitters = row->GetComponentsInChildren<engine::ContentSizeFitter>(true);
  for (auto it = fitters.rbegin(); it != fitters.rend(); ++it)
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&(*it)->node());
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&node());
}

}  // namespace UI
