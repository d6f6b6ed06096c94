/*
 * Shows the notices the session has kept as one text, oldest first, in a panel that a key toggles.
 * Fill rebuilds the whole text from the session and notes in shown_ how many notices it held;
 * while the panel is open, Update compares that count and fills again when it differs. Enabling
 * the component clears the session's history and closes the panel.
 */
#include "ui/game/NoticeHistory.h"

#include <algorithm>
#include <cstdio>

#include "session/Session.h"
#include "ui/game/GameText.h"

namespace UI {

namespace {
const Platform::Notification* Notices() {
  return Redzone::Find(&Redzone::Session::notices);
}
}  // namespace

std::string NoticeHistory::Line(const Platform::Notification::Notice& notice) {
  // A negative time counts as 0 and fractions are dropped: 187.9 becomes 187, which is 3 minutes
  // and 07 seconds.
  const int total = notice.time > 0 ? static_cast<int>(notice.time) : 0;
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%d:%02d", total / 60, total % 60);
  return std::string(stamp) + "  " + notice.text;
}

bool NoticeHistory::IsOpen() const {
  engine::Node* p = panel.get();
  return p && p->activeSelf();
}

void NoticeHistory::Toggle() {
  engine::Node* p = panel.get();
  if (!p) return;
  const bool open = !p->activeSelf();
  p->SetActive(open);
  if (open) Fill();
}

void NoticeHistory::OnEnable() {
  if (auto* notices = Redzone::Find(&Redzone::Session::notices)) notices->ClearHistory();
  if (engine::Node* p = panel.get()) p->SetActive(false);
  shown_ = 0;
}

void NoticeHistory::Update(float) {
  const auto* notices = Notices();
  if (IsOpen() && notices && notices->History().size() != shown_) Fill();
}

bool NoticeHistory::OnKey(const engine::KeyEvent& e) {
  if (key.Matches(e)) {
    Toggle();
    return true;
  }
  engine::ScrollRect* s = scroll.get();
  // Page keys are taken only while the panel is open; otherwise false leaves them to others.
  if (!IsOpen() || !s || (e.key != engine::Key::PageUp && e.key != engine::Key::PageDown)) return false;
  // One row less than the view, so a line of the old page stays in sight: 10 rows scroll by 9. A
  // view of one row still moves by 1.
  const float page = std::max(1.f, s->node().rect().height - 1);
  s->Scroll(e.key == engine::Key::PageUp ? page : -page);
  return true;
}

void NoticeHistory::Fill() {
  const auto* notices = Notices();
  std::string text;
  if (!notices || notices->History().empty()) {
    text = GameText::Get("UI_NOTICE_EMPTY");
    shown_ = 0;
  } else {
    for (const auto& n : notices->History()) {
      if (!text.empty()) text += '\n';
      text += Line(n);
    }
    shown_ = notices->History().size();
  }
  if (engine::Text* t = body.get()) t->SetText(text);
  // The newest at the bottom, in view.
  if (engine::ScrollRect* s = scroll.get()) s->SetVerticalNormalizedPosition(0);
}

}  // namespace UI
