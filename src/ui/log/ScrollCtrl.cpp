/*
 * Turns queued log entries into rows under its own node, frame by frame. Producers append to
 * remainList; Update picks an entry with NextPop, and Pop builds its row or drops it when the
 * player's state does not fit. A text row becomes currentText and holds back the next entry until
 * it is typed, while its entry waits in typing_ for ReportTyped to pass it to onShown. Progress
 * rows skip the queue and hold it through progressText. Rows can be destroyed at any time by the
 * line cap or a clear, so the handles are read through Live.
 */
#include "ui/log/ScrollCtrl.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/MatchState.h"
#include "data/Profile.h"
#include "engine/Layout.h"
#include "engine/Resources.h"
#include "session/Session.h"
#include "ui/toolkit/Theme.h"

namespace UI {

using GameStruct::PlayerState;

namespace {

// Destroyed this frame or already gone: absent.
template <class T>
T* Live(const engine::Handle<T>& h) {
  // Both the component and its node are checked, because Limit and the Clear functions destroy the
  // row node, not the component.
  T* t = h.get();
  if (!t || t->pendingDestroy() || t->node().pendingDestroy()) return nullptr;
  return t;
}

engine::Node* LiveNode(const engine::Handle<engine::Node>& h) {
  engine::Node* n = h.get();
  return n && !n->pendingDestroy() ? n : nullptr;
}

PlayerState CurrentState() {
  // Without a match or a player the state counts as INTRO, in which Pop drops chat rows and zone
  // lists and FlushAwareness does nothing.
  if (!Redzone::Find(&Redzone::Session::match)) return PlayerState::INTRO;
  const auto& player = Redzone::Session::Current().Match().player;
  return player ? player->State : PlayerState::INTRO;
}

bool IsChat(ScrollType t) { return t == ScrollType::TEXT_LEFT_CHAT || t == ScrollType::TEXT_RIGHT_CHAT; }

// Characters still to type (code points; tags count as text, a small overestimate).
std::size_t CodePoints(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "■" is E2 96 A0, three
  // bytes, and counts as 1.
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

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

void ScrollCtrl::AddTextPastBar(const std::string& text, int space, ScrollTag tag,
                                std::optional<engine::Color> color) {
  if (text.empty()) return;
  ScrollData d;
  d.text = text;
  d.space = space;
  d.tag = tag;
  d.color = color;
  // Lets NextPop take this entry from behind others while a bar runs.
  d.pastBar = true;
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
  // Only text and chat entries are refused for an empty text; cards and lists carry their content
  // in other fields.
  if ((entry.type == ScrollType::TEXT || IsChat(entry.type)) && entry.text.empty()) return;
  if (entry.awareness && awarenessMuted) return;
  remainList.push_back(std::move(entry));
}

// --- immediate operations --------------------------------------------------------

void ScrollCtrl::AddProgress(const std::string& text, float duration) {
  engine::Node* row = engine::Resources::Instantiate(PROGRESS_ROW, &node());
  if (!row) return;
  if (auto* label = row->GetComponentInChildren<TypingText>(true)) label->AddText(text, 1, std::nullopt);
  if (auto* bar = row->GetComponentInChildren<UIProgress>(true)) {
    bar->Init(duration, EMPTY_SYMBOL, FILL_SYMBOL);
    // The newest bar takes over the hold: with two running, the queue waits for the later one
    // alone.
    progressText = bar;
  }
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&node());
}

// Does not release the queue itself; Update drops progressText once the bar reports that it is
// done. An empty name is found in every label and so stops all bars that have one.
void ScrollCtrl::StopProgress(const std::string& name) {
  for (UIProgress* bar : node().GetComponentsInChildren<UIProgress>(true)) {
    if (bar->pendingDestroy() || !bar->nameText) continue;
    // The label may still be typing: match what it will show, not what it shows.
    std::string label = bar->nameText->text();
    if (auto* typing = bar->nameText->GetComponent<TypingText>()) label = typing->resultText + typing->remainingText;
    if (label.find(name) != std::string::npos) bar->Stop();
  }
}

// Three queued entries behind a row still typing give 4. A running bar is not counted.
int ScrollCtrl::Remaining() const {
  return static_cast<int>(remainList.size()) + (TypingDone() ? 0 : 1);
}

// Example at the base pace with no row typing: a battle card, an item list and a creature list
// cost 0.35 each. The first goes to head, the other two give 0.7. While catching up the same queue
// gives 1.05.
float ScrollCtrl::Backlog() const {
  const bool battle = CurrentState() == PlayerState::BATTLE;
  float seconds = 0;
  // With no row typing, the next one is as good as typing: its own length is
  // its pace, not a backlog.
  bool skipNext = TypingDone();
  float head = 0;
  if (TypingText* t = Live(currentText); t && !t->isDone)
    head = static_cast<float>(CodePoints(t->remainingText)) * TypingText::STEP;
  for (const ScrollData& d : remainList) {
    if (battle && d.awareness) continue;  // these go out at once
    // A text row's pop wait overlaps the typing before it; cards and lists
    // take a pop each. Chat rows are the lobby's: a burst of them rides on
    // the saved-up pop time.
    float cost = 0;
    // A negative space is raised to 0 first, since the cast to size_t would turn it into a huge
    // count.
    if (d.type == ScrollType::TEXT)
      cost = static_cast<float>(CodePoints(d.text) + static_cast<std::size_t>(std::max(0, d.space))) *
             TypingText::STEP;
    else if (!IsChat(d.type))
      cost = POP_INTERVAL;
    // The exchange clears the flag as it reads it, so one entry at most goes to head. Awareness
    // entries skipped above do not use it up.
    if (std::exchange(skipNext, false))
      head = cost;
    else
      seconds += cost;
  }
  // While catching up, the rest of the row that types is part of the wait
  // too: a long row that started the catch-up does not fall back to the base
  // pace the moment it pops.
  return pace_ > 1 ? seconds + head : seconds;
}

// The two thresholds keep the pace from flickering: it rises above a backlog of 1.0, falls back
// below 0.5, and in between stays in its mode. A backlog of 3 gives 3 / 0.5 = 6; one of 1.5 would
// give 3 and is raised to 4.
void ScrollCtrl::UpdatePace() {
  const float backlog = Backlog();
  if (pace_ == 1 && backlog > CATCH_UP_START)
    pace_ = CATCH_UP_MIN;
  else if (pace_ > 1 && backlog < CATCH_UP_END)
    pace_ = 1;
  if (pace_ > 1) pace_ = std::max(CATCH_UP_MIN, backlog / CATCH_UP_WINDOW);
  if (TypingText* t = Live(currentText)) t->pace = pace_;
}

void ScrollCtrl::FlushAwareness() {
  if (CurrentState() != PlayerState::BATTLE) return;
  // Only the head of the queue is looked at, so an awareness line behind an ordinary one keeps its
  // place.
  while (!remainList.empty() && remainList.front().awareness && (TypingDone() || forceAdd) && !Live(progressText)) {
    ScrollData entry = std::move(remainList.front());
    remainList.pop_front();
    // Must come before Pop, which points currentText at the new row; the finished entry could then
    // no longer be matched to its own row.
    ReportTyped();
    if (!Pop(entry)) continue;
    // Completing the row at once lets the loop take the next awareness line in the same frame.
    if (TypingText* t = Live(currentText)) t->Finish();
    Shown(entry);
  }
}

// Does nothing when the log already follows. Otherwise the glide to the bottom cannot be
// interrupted by a drag until Update sees it arrive.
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
  // The half-typed entry is forgotten without a call to onShown.
  typing_.reset();
  awarenessMuted = false;
  HideArrow();
}

void ScrollCtrl::ClearButton() {
  for (engine::Node* row : node().children())
    if (row->GetComponentInChildren<engine::Button>(true)) engine::Destroy(row);
}

// Matches the row node's name, not the text it shows; an empty string matches every row. Queued
// entries are untouched.
void ScrollCtrl::ClearContain(const std::string& contain) {
  for (engine::Node* row : node().children())
    if (row->name.find(contain) != std::string::npos) engine::Destroy(row);
}

void ScrollCtrl::ClearAwareness() {
  std::erase_if(remainList, [](const ScrollData& d) { return d.awareness; });
}

void ScrollCtrl::OnBeginDrag() {
  if (!forceAuto) autoScroll = false;
  // While held, Update does not turn following back on, even at the bottom.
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
  if (!view_.scrollRect) view_.scrollRect = node().GetComponentInParent<engine::ScrollRect>();
  // bound_ keeps a second Start from adding the listeners again, which would handle each drag
  // twice.
  if (engine::ScrollRect* s = view_.scrollRect.get(); s && !bound_) {
    bound_ = true;
    // The listeners hold a handle instead of this, so a scroll view that outlives the log calls
    // nothing.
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
  engine::ScrollRect* s = view_.scrollRect.get();
  if (!s || (e.key != engine::Key::PageUp && e.key != engine::Key::PageDown)) return false;
  // A page is the view's height less one row, for overlap: 20 rows scroll by 19. It is at least 1.
  float page = std::max(1.f, s->node().rect().height - 1);
  s->Scroll(e.key == engine::Key::PageUp ? page : -page);
  return true;
}

// 0 is the bottom. Without a scroll view the log counts as being there, so it follows and does not
// show the arrow.
float ScrollCtrl::Position() const {
  engine::ScrollRect* s = view_.scrollRect.get();
  return s ? s->verticalNormalizedPosition() : 0.f;
}

void ScrollCtrl::SetPosition(float p) {
  if (engine::ScrollRect* s = view_.scrollRect.get()) s->SetVerticalNormalizedPosition(p);
}

void ScrollCtrl::HideArrow() {
  if (engine::Node* a = view_.arrow.get()) a->SetActive(false);
}

// No live row counts as done; otherwise a row removed by the line cap would block the queue for
// good.
bool ScrollCtrl::TypingDone() const {
  TypingText* t = Live(currentText);
  return !t || t->isDone;
}

// With a bar running and a queue of plain, pastBar, pastBar this returns 1, so the pastBar entries
// keep their order among themselves.
std::size_t ScrollCtrl::NextPop() const {
  if (remainList.empty()) return std::string::npos;
  if (!Live(progressText)) return 0;
  // Under a running bar only what says nothing of the zone may go; the rest
  // keeps its place for the arrival.
  for (std::size_t i = 0; i < remainList.size(); ++i)
    if (remainList[i].pastBar) return i;
  return std::string::npos;
}

// Each test stands for work Update still has to do. The drag and glide tests can turn false only
// because Update snaps both values to exactly 0 when they get small.
bool ScrollCtrl::NeedsFrames() const {
  if (!remainList.empty() || !TypingDone() || Live(progressText) || !pickupIcon.empty()) return true;
  if (deltaPos.y != 0) return true;
  if (autoScroll && Position() > 0) return true;
  return RowCount() > LINE_LIMIT;
}

// Removes rows from the front of the children: with 43 live rows the first 3 go.
void ScrollCtrl::Limit() {
  int count = RowCount();
  if (count <= LINE_LIMIT) return;
  int destroy = count - LINE_LIMIT;
  for (engine::Node* row : node().children()) {
    if (destroy == 0) break;
    // RowCount left these out, so counting them here would remove too few.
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
    // Without a target the distance is 0, and the icon is removed on its first frame.
    engine::Vector2 target = inventoryPos ? inventoryPos() : pos;
    engine::Vector2 d = target - pos;
    if (d.magnitude() > ICON_ARRIVE) {
      // Covers 7.5% of the remaining way per frame: from 40 cells off it moves 3, then 2.775. The
      // index advances only here, as an erase already brings the next icon to i.
      icon->rectTransform().SetPosition(pos + d * ICON_RATE);
      ++i;
    } else {
      engine::Destroy(icon);
      pickupIcon.erase(pickupIcon.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

void ScrollCtrl::Shown(const ScrollData& entry) {
  if (onShown) onShown(entry);
}

void ScrollCtrl::ReportTyped() {
  if (!typing_ || !TypingDone()) return;
  // Typed to the end, or its row is gone (the line cap): either way off the line.
  if (Live(currentText)) Shown(*typing_);
  typing_.reset();
}

void ScrollCtrl::Update(float dt) {
  // Stamped before the clock advances, so this frame's dt counts as waiting time.
  for (ScrollData& d : remainList)
    if (d.queuedAt < 0) d.queuedAt = clock;
  clock += dt;
  // 1. Glide to the bottom.
  if (autoScroll) {
    float p = Position();
    // A tenth of the way per frame: 0.5, 0.45, 0.405. Below 0.001 it snaps to 0.
    p += (0 - p) * AUTO_SCROLL_RATE;
    SetPosition(p < 1e-3f ? 0.f : p);
    // A forced glide ends here, but the next step turns following on again unless a drag is held.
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
    if (engine::ScrollRect* s = view_.scrollRect.get()) s->MoveContent(deltaPos.y * MOMENTUM_DECAY);
    // A last drag of 4 moves the content 0.3, then 0.2775, and so on.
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
  // 8, 9. Pop one entry. While catching up, time runs faster for the log
  // (but no more than one pop of it is saved up while a row types), and rows
  // short enough for this frame's share of it go out whole, several in one
  // frame.
  FlushAwareness();
  UpdatePace();
  // At the base pace saved-up time is not capped, so after a quiet spell the next entry can pop at
  // once.
  popElapse += dt * pace_;
  // The last term is what the base pace would have saved. With 0.2 saved, dt 0.1 and pace 4, the
  // sum 0.6 is cut to 0.35; with 1.0 saved, 1.4 is cut to 1.1.
  if (pace_ > 1 && !TypingDone()) popElapse = std::min(popElapse, std::max(POP_INTERVAL, popElapse - dt * (pace_ - 1)));
  float budget = dt * pace_;
  for (std::size_t at; (TypingDone() || forceAdd) && popElapse >= POP_INTERVAL && (at = NextPop()) != std::string::npos;) {
    popElapse -= POP_INTERVAL;
    const auto it = remainList.begin() + static_cast<std::ptrdiff_t>(at);
    // Taken out of the queue before Pop runs, because the onPop and onShown hooks may queue more
    // entries and invalidate the iterator.
    ScrollData entry = std::move(*it);
    remainList.erase(it);
    ReportTyped();
    if (Pop(entry)) {
      // Only a text entry makes a new currentText; after a card or list it still points at an
      // earlier row.
      TypingText* t = entry.type == ScrollType::TEXT ? Live(currentText) : nullptr;
      if (t && !t->isDone) {
        const float typing = static_cast<float>(CodePoints(t->remainingText)) * TypingText::STEP;
        // With dt 0.1 and pace 4 the budget is 0.4: a row worth 0.15 goes out whole and leaves
        // 0.25, and a following one worth 0.3 types normally and ends the loop. Each pop also
        // needs its own 0.35 from popElapse.
        if (pace_ == 1 || typing > budget) {
          typing_ = std::move(entry);
          break;
        }
        budget -= typing;
        t->Finish();
      }
      Shown(entry);
    }
    // An entry that Pop dropped uses up this frame's turn too.
    if (pace_ == 1) break;
  }
  // UpdatePace ran before the loop, so a row made in it still needs the pace.
  if (TypingText* t = Live(currentText)) t->pace = pace_;
  ReportTyped();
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

bool ScrollCtrl::Pop(const ScrollData& entry) {
  // Runs before the state checks, so the hook also hears of entries that are then dropped.
  if (onPop) onPop(entry);
  const PlayerState state = CurrentState();
  bool shown = true;
  switch (entry.type) {
    case ScrollType::TEXT: AddTextRow(entry); break;
    case ScrollType::TEXT_LEFT_CHAT:
    case ScrollType::TEXT_RIGHT_CHAT:
      shown = state == PlayerState::LOBBY;
      if (shown) AddChatRow(entry, entry.type == ScrollType::TEXT_LEFT_CHAT);
      break;
    case ScrollType::BATTLE: BuildBattleCard(entry); break;
    case ScrollType::BATTLE_ZOMBIE: BuildZombieCard(entry); break;
    // Lists belong to a zone: anywhere else they are consumed without a trace.
    case ScrollType::ITEM:
      shown = state == PlayerState::ZONE;
      if (shown) BuildItemList(entry.force);
      break;
    case ScrollType::ITEM_SAMPLE:
      shown = state == PlayerState::ZONE;
      if (shown) BuildItemEntry(entry);
      break;
    case ScrollType::NPC:
      shown = state == PlayerState::ZONE;
      if (shown) BuildNPCList();
      break;
    case ScrollType::NPC_SAMPLE:
      shown = state == PlayerState::ZONE;
      if (shown) BuildNPCEntry(entry);
      break;
  }
  // Shown only to a player reading further up; Update hides it again at the bottom.
  if (!autoScroll && Position() > BOTTOM_INTERVAL)
    if (engine::Node* a = view_.arrow.get()) a->SetActive(true);
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(&node());
  return shown;
}

void ScrollCtrl::AddTextRow(const ScrollData& entry) {
  engine::Node* row = engine::Resources::Instantiate(TEXT_ROW, &node());
  if (!row) return;
  if (auto* typing = row->GetComponentInChildren<TypingText>(true)) {
    typing->AddText(WithTag(entry), entry.space, entry.color);
    // This makes later entries wait for the row. If no row was made, the previous one stays
    // current and the queue moves on.
    currentText = typing;
  }
}

void ScrollCtrl::AddChatRow(const ScrollData& entry, bool left) {
  engine::Node* row = engine::Resources::Instantiate(left ? LEFT_CHAT_ROW : RIGHT_CHAT_ROW, &node());
  if (!row) return;
  if (engine::Node* textNode = row->Get("Bubble/Text"))
    if (auto* text = textNode->GetComponent<engine::Text>()) {
      // Names and messages are the players' own: a '<' in them is a character.
      text->richText = false;
      // Set whole, without TypingText, so a chat row does not hold the queue.
      text->SetText(WithTag(entry));
      text->color = entry.color ? *entry.color : engine::Color::black;
    }
  if (left)
    if (engine::Node* reportNode = row->Get("Report"))
      if (auto* report = reportNode->GetComponent<engine::Button>()) {
        report->onClick.RemoveAllListeners();
        engine::Handle<ScrollCtrl> self(this);
        // The name is copied, since the entry is gone by the time the button is pressed.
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
