/*
 * Guides the player through numbered steps in an overlay on the game screen. BuildTutorialOverlay
 * creates a hidden node per step in each language group; ShowTutorial queues a step, and Update
 * shows it once the log has finished typing. A step ends either by its button, which calls
 * sendProgress, or by the player's own action through PlayerDid, which calls reportProgress.
 * SetTouches switches between holding the screen and leaving it to the player, and both endings
 * use it to hold the screen again unless free play has begun.
 */
#include "ui/tutorial/Tutorial.h"

#include <algorithm>
#include <string>

#include "engine/Layout.h"
#include "engine/Painter.h"
#include "engine/Stage.h"
#include "engine/Unicode.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameText.h"
#include "ui/game/GameWidgets.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/Theme.h"

namespace UI {

namespace {

using engine::Node;

// What each step explains, and the part of the game screen it points at
// (a path under the screen, with the name the speech box gives it).
struct StepInfo {
  int32_t step;
  // Null keeps the explanation already in the speech box.
  const char* key;
  // Null points at nothing, so the whole screen is dimmed.
  const char* target;
  const char* lookKey;
  bool acts = false;  // waits for the player's own action
};

constexpr const char* STATUS = "Left/Status";
constexpr const char* LOG = "Log Area";
constexpr const char* MINIMAP = "Right/Minimap";
constexpr const char* PAD = "Right/Pad";
constexpr const char* ACTIONS = "Actions";
constexpr const char* SKILL = "Left/Skill";
constexpr const char* INVENTORY = "Inventory Buttons";

constexpr const char* AT_STATUS = "UI_TUTORIAL_AT_STATUS";
constexpr const char* AT_LOG = "UI_TUTORIAL_AT_LOG";
constexpr const char* AT_MINIMAP = "UI_TUTORIAL_AT_MINIMAP";
constexpr const char* AT_PAD = "UI_TUTORIAL_AT_PAD";
constexpr const char* AT_ACTIONS = "UI_TUTORIAL_AT_ACTIONS";
constexpr const char* AT_SKILL = "UI_TUTORIAL_AT_SKILL";
constexpr const char* AT_INVENTORY = "UI_TUTORIAL_AT_INVENTORY";

// The order here is the order TutorialSteps() returns, and it is not numeric: 901 stands between 7
// and 8. Step numbers must be unique, since Info stops at the first match and the number also
// names the step's node.
constexpr StepInfo kSteps[] = {
    {1000, "TUTORIAL_MSG_START", nullptr, nullptr},
    {1001, "TUTORIAL_UI_1", STATUS, AT_STATUS},
    {1002, "TUTORIAL_UI_2", LOG, AT_LOG},
    {1003, "TUTORIAL_UI_3", MINIMAP, AT_MINIMAP},
    {1004, "TUTORIAL_UI_4", PAD, AT_PAD},
    {1005, "TUTORIAL_UI_5", ACTIONS, AT_ACTIONS},
    {1006, "TUTORIAL_UI_6", SKILL, AT_SKILL},
    {1, "TUTORIAL_MSG_GET1", LOG, AT_LOG, true},
    {2, "TUTORIAL_MSG_MV1", PAD, AT_PAD, true},
    {3, "TUTORIAL_MSG_NPC1", LOG, AT_LOG, true},
    {4, "TUTORIAL_MSG_NPC2", LOG, AT_LOG, true},
    {5, "TUTORIAL_MSG_IT1", LOG, AT_LOG, true},
    {6, "TUTORIAL_MSG_CUS1", SKILL, AT_SKILL, true},
    {7, "TUTORIAL_MSG_IT1", LOG, AT_LOG},
    {901, nullptr, LOG, AT_LOG, true},
    {8, "TUTORIAL_MSG_GET2", LOG, AT_LOG, true},
    {9, "TUTORIAL_MSG_GET3", LOG, AT_LOG, true},
    {10, "TUTORIAL_MSG_MV2", PAD, AT_PAD, true},
    {11, "TUTORIAL_MSG_IT1", LOG, AT_LOG},
    {101, nullptr, LOG, AT_LOG, true},
    {12, "TUTORIAL_MSG_LARGE_VEHICLE", LOG, AT_LOG, true},
    {13, "TUTORIAL_MSG_GET4", LOG, AT_LOG, true},
    {14, "TUTORIAL_MSG_MV2", PAD, AT_PAD, true},
    {15, "TUTORIAL_MSG_EG2", STATUS, AT_STATUS},
    {16, nullptr, STATUS, AT_STATUS},
    {17, "TUTORIAL_MSG_IV1", INVENTORY, AT_INVENTORY, true},
    {18, "TUTORIAL_MSG_IV2", LOG, AT_LOG, true},
    {19, "TUTORIAL_MSG_MV2", PAD, AT_PAD, true},
    {20, "TUTORIAL_MSG_EG1", ACTIONS, AT_ACTIONS},
    {21, "TUTORIAL_MSG_IT1", LOG, AT_LOG, true},
    {22, "TUTORIAL_MSG_IV1", INVENTORY, AT_INVENTORY, true},
    {23, "TUTORIAL_MSG_IV3", LOG, AT_LOG, true},
    {24, "TUTORIAL_MSG_MV2", PAD, AT_PAD, true},
    {25, "TUTORIAL_MSG_BT1", ACTIONS, AT_ACTIONS},
    {26, "TUTORIAL_MSG_CUS2", SKILL, AT_SKILL, true},
    {27, "TUTORIAL_MSG_CLS", SKILL, AT_SKILL, true},
    {28, "TUTORIAL_MSG_END", nullptr, nullptr},
};

const StepInfo* Info(int32_t step) {
  for (const StepInfo& s : kSteps)
    if (s.step == step) return &s;
  return nullptr;
}

constexpr const char* PANEL = "Panel";
constexpr const char* SPEECH = "Speech";
// Rows of the speech box besides the text: borders, a gap, the look line
// and the button.
constexpr int BOX_ROWS = 5;

engine::Text* AddText(Node& parent, const char* name) {
  Node* n = parent.AddChild(name);
  auto* t = n->AddComponent<engine::Text>();
  // Labels take no taps, so a tap on a button's text reaches the button.
  t->raycastTarget = false;
  return t;
}

// The texts are localized here, while building; only the explanation is looked up later, in Show.
void BuildStep(Node& group, const StepInfo& info) {
  Node* step = group.AddChild(std::to_string(info.step));
  step->SetActive(false);
  engine::Text* look = AddText(*step, "Look");
  // Width 0 with the right anchor at 1 spans the step's full width, which FitSpeechBox sets.
  look->node().rectTransform().SetRect(0, 0, 0, 1);
  look->node().rectTransform().anchorMax = {1, 0};
  look->wrap = false;
  look->bold = true;
  if (info.lookKey) look->SetText("▶ " + GameText::Value("UI_TUTORIAL_LOOK", {Localize(info.lookKey)}));
  Node* buttonNode = step->AddChild("Button");
  buttonNode->rectTransform().SetRect(0, 1, 0, 1);
  buttonNode->rectTransform().anchorMax = {1, 0};
  auto* button = buttonNode->AddComponent<engine::Button>();
  button->shortcuts = {engine::Key::Enter, U' '};
  engine::Text* label = AddText(*buttonNode, "Label");
  label->wrap = false;
  label->SetText("[Enter] " + Localize("UI_TUTORIAL_CONTINUE"));
}

}  // namespace

const char* TutorialTextKey(int32_t step) {
  const StepInfo* info = Info(step);
  return info ? info->key : nullptr;
}

bool TutorialStepActs(int32_t step) {
  const StepInfo* info = Info(step);
  return info && info->acts;
}

const std::vector<int32_t>& TutorialSteps() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<int32_t> steps = [] {
    std::vector<int32_t> out;
    for (const StepInfo& s : kSteps) out.push_back(s.step);
    return out;
  }();
  return steps;
}

void TutorialDim::OnPaint(engine::PaintContext& ctx) {
  const engine::CellRect screen = ctx.surface.bounds();
  // Without a visible highlight the kept area is empty and every cell is dimmed.
  const engine::CellRect keep =
      highlight && highlight->activeInHierarchy() ? engine::CellRect::From(highlight->rect()) : engine::CellRect{};
  const std::uint32_t fg = engine::PaintContext::Rgb(color);
  for (int y = screen.y; y < screen.bottom(); ++y)
    for (int x = screen.x; x < screen.right(); ++x) {
      if (keep.Contains(x, y)) continue;
      // The glyph and background already drawn stay; only the dim attribute is added and the
      // foreground replaced. The other attributes survive the OR.
      engine::Cell& cell = ctx.surface.at(x, y);
      cell.attrs = static_cast<std::uint8_t>(cell.attrs | engine::kDim);
      cell.fg = fg;
    }
}

void Tutorial::ShowTutorial(int32_t index) {
  // Only queues the step: a second call before Update shows it replaces the first.
  tutorialIndex = index;
  wait = true;
}

// The name lookup serves the time before explainText is set, when Awake and OnEnable may already
// have run.
Node* Tutorial::SpeechBox() const { return explainText ? explainText->node().parent() : node().Find(SPEECH); }

Node* Tutorial::StepObject(int32_t index) const {
  // The language's enum value is the index into GROUPS, so the two orders must match. A value
  // beyond the array gives no step.
  const auto lang = static_cast<std::size_t>(CurrentLanguage());
  if (lang >= GROUPS.size()) return nullptr;
  return node().Find(std::string(GROUPS[lang]) + "/" + std::to_string(index));
}

bool Tutorial::TakesTouches() const { return touches_; }

void Tutorial::Awake() {
  if (Node* panel = node().Find(PANEL)) {
    modal_ = node().GetComponent<engine::Modal>();
    dim_ = panel->GetComponent<TutorialDim>();
  }
}

void Tutorial::OnEnable() {
  for (Node* child : node().children())
    if (child->name != PANEL) child->SetActive(false);
  if (Node* speech = SpeechBox()) speech->SetActive(false);
  // Clears what the last match left behind. The wait flag is not touched, so a step queued before
  // the overlay is shown still appears.
  awaited_ = 0;
  free_ = false;
  playerSteps_.clear();
  SetTouches(true);
  const auto lang = static_cast<std::size_t>(CurrentLanguage());
  if (lang < GROUPS.size())
    if (Node* group = node().Find(GROUPS[lang])) group->SetActive(true);
  // Read when shown: the theme may have changed since the last match.
  for (engine::Text* t : node().GetComponentsInChildren<engine::Text>(true)) t->color = DefaultTextColor();
  if (dim_) dim_->color = engine::Color::Grey(IsDarkTheme() ? 0.4f : 0.6f);
}

void Tutorial::OnDisable() {
  if (Node* speech = SpeechBox()) speech->SetActive(false);
}

void Tutorial::Update(float) {
  // Runs before the early returns, because an awaited step must be watched even when no new one is
  // queued.
  WatchPanels();
  if (!wait) return;
  // Tries again next frame while the log is still typing; without a log the step shows at once.
  if (ScrollCtrl* log = GameLog(); log && log->Remaining() > 0) return;
  wait = false;
  Show(tutorialIndex);
}

int32_t Tutorial::AwaitedStep() const { return awaited_; }

void Tutorial::PlayerDid(int32_t step) {
  // 0 means that no step is awaited, so it must be refused before the comparison, where it would
  // match.
  if (step == 0 || step != awaited_) return;
  // Closing first resets awaited_, so reporting the same step again does nothing.
  Close(step);
  playerSteps_.push_back(step);
  if (step == FREE_STEP) free_ = true;
  if (reportProgress) reportProgress(step);
  // Held again until the next step, unless the player now plays freely.
  SetTouches(!free_);
}

void Tutorial::Close(int32_t index) {
  awaited_ = 0;
  if (Node* step = StepObject(index)) {
    step->SetActive(false);
    if (Node* buttonNode = step->Find("Button"))
      if (auto* button = buttonNode->GetComponent<engine::Button>()) button->onClick.RemoveAllListeners();
  }
  if (Node* box = SpeechBox()) box->SetActive(false);
}

namespace {

// Whether the step's panel is as the step asks: the bag open on weapons, the
// creature's card shown, or every panel closed.
bool PanelsDone(int32_t step, const CanvasGame& game) {
  auto open = [](const auto& n) { return n && n->activeInHierarchy(); };
  switch (step) {
    case 3:
      return open(game.creature().npcInfoPanel);
    case 17:
    case 22:
      return open(game.inventory().inventoryPanel) &&
             game.invenSelectType == GameStruct::ItemType::WEAPON;
    case 18:
      // Step 18 needs all four panels closed, not just the bag of step 17.
      return !open(game.inventory().inventoryPanel) && !open(game.map().mapPanel) &&
             !open(game.sniper().sniperPanel) && !open(game.creature().npcInfoPanel);
    default: return false;
  }
}

// Must name the same steps as the cases in PanelsDone; a step added only there would never be
// watched.
bool WatchesPanels(int32_t step) { return step == 3 || step == 17 || step == 18 || step == 22; }

}  // namespace

void Tutorial::WatchPanels() {
  if (!WatchesPanels(awaited_)) return;
  auto* canvas = node().GetComponentInParent<CanvasGame>();
  if (!canvas) return;
  // Only a change the player made counts: a panel that was already as asked
  // leaves the step to its button.
  const bool done = PanelsDone(awaited_, *canvas);
  // If step 17 appears with the bag already open on weapons, panelsAtShow_ is true and nothing
  // happens. Closing the bag clears it, and opening it again completes the step.
  if (done && !panelsAtShow_) PlayerDid(awaited_);
  else if (!done) panelsAtShow_ = false;
}

bool Tutorial::OnKey(const engine::KeyEvent& e) {
  // The back key stays away from the match in the tutorial; while the
  // player acts it closes the topmost panel (the bag, the creature's card).
  if (touches_ || e.key != engine::Key::Escape || !node().parent()) return false;
  // The search starts at the parent, because the panels to close lie beside the overlay and not
  // inside it.
  return BackFlag::PressTopmost(*node().parent());
}

// Only a queued step asks for frames; an awaited panel is checked on the frames that come anyway.
bool Tutorial::NeedsFrames() const { return wait; }

ScrollCtrl* Tutorial::GameLog() const {
  auto* canvas = node().GetComponentInParent<CanvasGame>();
  return canvas ? canvas->scroll.get() : nullptr;
}

Node* Tutorial::Target(int32_t index) const {
  const StepInfo* info = Info(index);
  auto* canvas = node().GetComponentInParent<CanvasGame>();
  // Null for an unknown step, a step without a target or an overlay outside a CanvasGame.
  return info && info->target && canvas ? canvas->node().Find(info->target) : nullptr;
}

void Tutorial::Show(int32_t index) {
  Node* step = StepObject(index);
  // A step without a node changes nothing: the step shown before stays as it was.
  if (!step) return;
  // A step that asks the player to act leaves the screen to the player's
  // keys; one that explains holds it.
  const bool acts = TutorialStepActs(index);
  awaited_ = acts ? index : 0;
  SetTouches(!acts);
  // Remembers whether the panels already fit, so that WatchPanels can tell a later change from the
  // starting state.
  if (auto* game = node().GetComponentInParent<CanvasGame>(); game && acts) panelsAtShow_ = PanelsDone(index, *game);
  // A newer step replaces one still waiting for its tap.
  for (Node* other : step->parent()->children())
    if (other != step) other->SetActive(false);
  // Over the panels the steps open (the bag, the creature's card), never
  // over the result.
  auto* canvas = node().GetComponentInParent<CanvasGame>();
  if (!canvas || !canvas->result().resultPanel ||
      !canvas->result().resultPanel->activeInHierarchy())
    node().SetAsLastSibling();
  step->SetActive(true);
  Node* speech = SpeechBox();
  if (speech) speech->SetActive(true);
  if (dim_) dim_->highlight = Target(index);

  Node* buttonNode = step->Find("Button");
  auto* button = buttonNode ? buttonNode->GetComponent<engine::Button>() : nullptr;
  if (button) {
    // A step may be shown more than once; with an old listener left in place one tap would send
    // its progress twice.
    button->onClick.RemoveAllListeners();
    // Handles instead of plain pointers: the listener outlives this call and tests both before
    // using them.
    engine::Handle<Node> stepRef(step);
    engine::Handle<engine::Button> buttonRef(button);
    button->onClick.AddListener([this, index, stepRef, buttonRef] {
      // Acting steps have this button too. Once it is pressed, PlayerDid no longer accepts the
      // step, so it is not reported a second time.
      awaited_ = 0;
      if (stepRef) stepRef->SetActive(false);
      if (Node* box = SpeechBox()) box->SetActive(false);
      // A second tap finds nothing to do.
      if (buttonRef) buttonRef->onClick.RemoveAllListeners();
      // Has to be set before SetTouches below, which reads it.
      if (index == FREE_STEP) free_ = true;
      if (sendProgress) sendProgress(index);
      // Held again until the next step, unless the player now plays freely.
      SetTouches(!free_);
    });
    button->Select();
  }
  if (const char* key = TutorialTextKey(index); key && explainText) explainText->SetText(Localize(key));
  // Comes after the text is set, because the box height depends on its line count.
  FitSpeechBox();
}

void Tutorial::SetTouches(bool on) {
  // The tap-catching image, the modal and the dimming change together: all on while a step
  // explains, all off while the player acts.
  touches_ = on;
  if (panelImage) panelImage->raycastTarget = on;
  if (modal_) modal_->SetEnabled(on);
  if (dim_) dim_->SetEnabled(on);
}

void Tutorial::FitSpeechBox() {
  Node* speech = SpeechBox();
  if (!speech || !explainText) return;
  int width = static_cast<int>(node().rect().width);
  // The overlay may have no width yet; the screen's width stands in for it.
  if (width <= 0) width = stage().screenWidth();
  // Two columns stay free on each side. With width 80 and 3 lines the text is 76 wide on rows 1 to
  // 3, row 4 is the gap, the look line is on row 5, the button on row 6, and the border closes the
  // box on row 7, 8 rows in all.
  const int inner = std::max(1, width - 4);
  const int lines = std::max(1, explainText->LineCount(inner));
  const int height = lines + BOX_ROWS;
  speech->rectTransform().SetRect(0, 0, static_cast<float>(width), static_cast<float>(height));
  explainText->node().rectTransform().SetRect(2, 1, static_cast<float>(inner), static_cast<float>(lines));
  // The steps lie in the language groups, not in the speech box, so they are placed over it by
  // hand. Hidden ones are moved too, and are in position when their turn comes.
  for (Node* group : node().children()) {
    if (group->name == PANEL || group->name == SPEECH) continue;
    for (Node* step : group->children())
      step->rectTransform().SetRect(2, static_cast<float>(lines + 2), static_cast<float>(inner), 2);
  }
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(speech);
}

Tutorial* BuildTutorialOverlay(Node& panel) {
  // A second call on the same panel returns the overlay it already has instead of adding the nodes
  // twice.
  if (auto* existing = panel.GetComponent<Tutorial>()) return existing;
  Node* back = panel.AddChild(PANEL);
  auto* image = back->AddComponent<engine::Image>();
  // Invisible, but there to catch taps meant for the game; the dimming added next only paints and
  // takes none.
  image->color = engine::Color::clear;
  back->AddComponent<TutorialDim>()->raycastTarget = false;
  panel.AddComponent<engine::Modal>();

  Node* speech = panel.AddChild(SPEECH);
  speech->AddComponent<Backdrop>()->themed = true;
  speech->AddComponent<engine::Outline>()->style = engine::Outline::Style::Rounded;
  engine::Text* text = AddText(*speech, "Text");
  speech->SetActive(false);

  for (const char* name : Tutorial::GROUPS) {
    Node* group = panel.AddChild(name);
    group->SetActive(false);
    // Every language gets all the steps, so StepObject finds the same numbers in each group.
    for (const StepInfo& info : kSteps) BuildStep(*group, info);
  }

  // Added last: on a panel already shown it wakes at once and finds its parts.
  auto* tutorial = panel.AddComponent<Tutorial>();
  tutorial->explainText = text;
  tutorial->panelImage = image;
  return tutorial;
}

}  // namespace UI
