/*
 * Builds the game screen's node tree once and then keeps it fitted to the terminal.
 * BuildGameScreen creates the nodes under a hidden root, stores the view parts in CanvasGame, and
 * gives handles to the same nodes to GameScreenLayout, which places them again when the screen
 * size changes. Draw and key order follow the order in which children are added, so the sequence
 * of build calls matters. AttachGameLog runs afterwards, because it reads the key labels from the
 * router that BuildGameScreen adds last.
 */
#include "ui/game/GameScreen.h"

#include <algorithm>
#include <cmath>

#include "engine/Layout.h"
#include "engine/Stage.h"
#include "ui/game/GameKeys.h"
#include "ui/game/GameViewParts.h"
#include "ui/game/GameViews.h"
#include "ui/game/GameWidgets.h"
#include "ui/log/LogLists.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Presentation.h"

namespace UI {

using engine::Color;
using engine::Image;
using engine::Node;
using engine::Text;
using SpriteRef = std::shared_ptr<const engine::Sprite>;
using namespace GameView;

namespace {

// The builder names the nodes with these and the finders below look them up with them, so both
// sides must keep using the same constants.
constexpr const char* kLogArea = "Log Area";
constexpr const char* kNoticeArea = "Notice Area";

// --- layout for the terminal size ------------------------------------------------

class GameScreenLayout : public engine::Behaviour {
 public:
  engine::Handle<Node> top, left, rule1, logArea, panels, rule2, right, bottomRule, actions, invenRow, notice;
  engine::Handle<Node> nameLine, zoneLine, counterLine;
  engine::Handle<Node> minimap, pad, center, vaccineFront, mapGrid, status;
  engine::Handle<Node> weaponRow, help;
  engine::Handle<CanvasGame> canvas;

  void Apply(int w, int h) {
    // Update calls this again and again, so an unchanged size leaves at once. A change to
    // labelWidth alone therefore moves nothing until the size changes or the screen is enabled
    // again.
    if (w == lastW_ && h == lastH_) return;
    lastW_ = w;
    lastH_ = h;
    // Both limits must hold: a 120 x 30 terminal still gets the narrow layout.
    const bool wide = w >= 100 && h >= 32;
    const int cellW = wide ? 2 : 1;
    const int leftW = wide ? 30 : 23;
    // The two extra columns when wide leave one blank on each side of the minimap, which is then
    // placed at x = 1.
    const int rightW = CanvasGame::MINIMAP_SIZE * cellW + (wide ? 2 : 0);
    // Five rows lie outside the middle: the top line, then the rule, actions, inventory row and
    // notice at h - 4 to h - 1. With h = 24 the middle is 19 rows, 1 to 19, and the rule sits on
    // row 20.
    const int midTop = 1, midH = std::max(1, h - 5);
    // The 2 taken off is one column for each vertical rule. The log then ends exactly at rightX -
    // 1, where the right rule stands. The minimum of 1 keeps the width positive on a very small
    // terminal.
    const int logX = leftW + 1, logW = std::max(1, w - leftW - rightW - 2);
    const int rightX = w - rightW;

    if (top) top->rectTransform().SetRect(0, 0, static_cast<float>(w), 1);
    if (nameLine) {
      auto* e = nameLine->GetComponent<engine::LayoutElement>();
      if (!e) e = nameLine->AddComponent<engine::LayoutElement>();
      // Minimum and preferred width are both set to the left column plus its rule, so the name
      // line spans the same columns as what lies below it.
      e->preferredWidth = e->minWidth = static_cast<float>(logX);
    }
    if (left) left->rectTransform().SetRect(0, midTop, static_cast<float>(leftW), static_cast<float>(midH));
    if (rule1) rule1->rectTransform().SetRect(static_cast<float>(leftW), midTop, 1, static_cast<float>(midH));
    for (Node* n : {logArea.get(), panels.get()})
      if (n) n->rectTransform().SetRect(static_cast<float>(logX), midTop, static_cast<float>(logW), static_cast<float>(midH));
    if (rule2) rule2->rectTransform().SetRect(static_cast<float>(rightX - 1), midTop, 1, static_cast<float>(midH));
    if (right) right->rectTransform().SetRect(static_cast<float>(rightX), midTop, static_cast<float>(rightW), static_cast<float>(midH));
    if (bottomRule) bottomRule->rectTransform().SetRect(0, static_cast<float>(h - 4), static_cast<float>(w), 1);
    if (actions) actions->rectTransform().SetRect(1, static_cast<float>(h - 3), static_cast<float>(w - 1), 1);
    if (invenRow) invenRow->rectTransform().SetRect(1, static_cast<float>(h - 2), static_cast<float>(w - 1), 1);
    if (notice) notice->rectTransform().SetRect(0, static_cast<float>(h - 1), static_cast<float>(w), 1);

    const float size = CanvasGame::MINIMAP_SIZE;
    if (minimap) {
      minimap->rectTransform().SetRect(wide ? 1.f : 0.f, wide ? 1.f : 0.f, size * static_cast<float>(cellW), size);
      if (auto* grid = minimap->GetComponent<engine::GridLayoutGroup>()) grid->cellSize = {static_cast<float>(cellW), 1};
    }
    if (pad) {
      const float padW = 9;
      // The floor keeps the pad on a whole column when the spare width is odd. The y leaves two
      // blank rows under the minimap when wide, where the minimap itself starts one row down, and
      // one blank row when narrow.
      pad->rectTransform().SetRect(std::floor((static_cast<float>(rightW) - padW) / 2), size + (wide ? 3.f : 1.f), padW, 3);
    }
    // The vaccine row and its front layer share one place on screen.
    const float vaccineY = static_cast<float>(midTop) + 18.f;
    // The two y values differ because the first is relative to the left column, which begins at
    // midTop, and the second is not: 18 and 19 name the same row.
    if (center) center->rectTransform().SetRect(0, vaccineY - static_cast<float>(midTop), static_cast<float>(leftW), 1);
    if (vaccineFront) vaccineFront->rectTransform().SetRect(0, vaccineY, static_cast<float>(leftW), 1);
    if (mapGrid) {
      // The map is divided into five columns and five rows of whole cells. A log area 40 wide and
      // 19 high gives cells of floor(38 / 5) = 7 by floor(16 / 5) = 3; the height never drops
      // below 1.
      if (auto* grid = mapGrid->GetComponent<engine::GridLayoutGroup>())
        grid->cellSize = {std::floor(static_cast<float>(logW - 2) / 5), std::max(1.f, std::floor(static_cast<float>(midH - 3) / 5))};
    }
    if (weaponRow) Height(*weaponRow, wide ? 1 : 2);
    // Texts are refitted only when a width they depend on has changed. A hidden screen just stores
    // the new widths and skips the update.
    if (canvas && (canvas->panelWidth != leftW || canvas->panelWide != wide || canvas->panelLabelWidth != LabelWidth())) {
      canvas->panelWidth = leftW;
      canvas->panelWide = wide;
      canvas->panelLabelWidth = LabelWidth();
      // The panels' texts are fitted to these widths.
      if (canvas->node().activeInHierarchy()) canvas->UIUpdate();
    }
    if (status) {
      // Narrow: the vest line drops its label to keep its value on screen.
      const float labelW = static_cast<float>(LabelWidth());
      if (Node* v = status->Find("Health/VestLabel")) v->SetActive(wide);
      // With the label hidden the value starts at column 0; otherwise it is inset by the label's
      // width.
      if (Node* e = status->Find("Health/Equip")) e->rectTransform().SetStretch(wide ? labelW : 0, 1, 0, 0);
    }
    if (status) {
      // Glyph bars before the value where there is room; else the bar tints the row behind it.
      for (const char* row : {"Weight", "Health", "Vehicle", "Armor"}) {
        Node* bar = status->Find(std::string(row) + "/Bar");
        if (!bar) continue;
        Node* track = bar->Find("Track");
        Node* fill = bar->Find("Image");
        auto* img = fill ? fill->GetComponent<Image>() : nullptr;
        const float labelW = static_cast<float>(LabelWidth());
        bar->rectTransform().SetRect(labelW, 0, static_cast<float>(leftW) - labelW, 1);
        if (Node* value = status->Find(std::string(row) + "/Value"))
          value->rectTransform().SetRect(labelW, 0, static_cast<float>(leftW) - labelW, 1);
        // Room for the widest value ("2.0 / 150.0") and a blank; a bar narrower
        // than three cells tints the row instead.
        const float barW = static_cast<float>(leftW) - labelW - 12;
        // With a label of 8 columns, the narrow column gives 23 - 8 - 12 = 3, just enough for a
        // bar, and the wide one gives 10. A label of 9 leaves 2 in the narrow column and so
        // switches to the tint.
        if (barW >= 3) {
          if (track) {
            track->SetActive(true);
            track->rectTransform().SetRect(0, 0, barW, 1);
          }
          if (fill) fill->rectTransform().SetRect(0, 0, barW, 1);
          // Clears the tint sprite that an earlier, narrower pass may have set.
          if (img) img->sprite = nullptr;
        } else {
          if (track) track->SetActive(false);
          // The fill now covers the whole bar node, which has the same rectangle as the value, so
          // the tint lies behind the figure.
          if (fill) fill->rectTransform().SetStretch(0, 0, 0, 0);
          // The tint is made from the colour the image has at this moment.
          if (img) img->sprite = TintSprite(img->color);
        }
      }
    }
  }

  // Has to be set before the screen is first shown, since the first pass already uses it. The
  // builder passes the same number to the left column, so labels and values line up.
  int labelWidth = 8;
  int LabelWidth() const { return labelWidth; }

 protected:
  void Awake() override { Apply(stage().screenWidth(), stage().screenHeight()); }
  void OnEnable() override {
    // Forgetting the last size forces a full pass on each showing, even if the terminal kept its
    // size while the screen was hidden.
    lastW_ = lastH_ = -1;
    Apply(stage().screenWidth(), stage().screenHeight());
  }
  void Update(float) override { Apply(stage().screenWidth(), stage().screenHeight()); }
  bool NeedsFrames() const override { return false; }

 private:
  static SpriteRef TintSprite(Color c) {
    // Multiplying by a 0.75 grey darkens the bar's colour before it becomes the sprite's
    // background.
    return MakeSprite("Game/bar", "", engine::kDefaultColor, (c * Color::Grey(0.75f)).ToRgb24());
  }
  int lastW_ = -1, lastH_ = -1;
};

}  // namespace

engine::Node* GameLogArea(CanvasGame& canvas) { return canvas.node().Find(kLogArea); }
engine::Node* GameNoticeArea(CanvasGame& canvas) { return canvas.node().Find(kNoticeArea); }

// Returns null when the screen has no "Keys" node, so callers must test the result.
GameKeyRouter* KeyRouterOf(CanvasGame& canvas) {
  engine::Node* n = canvas.node().Find("Keys");
  return n ? n->GetComponent<GameKeyRouter>() : nullptr;
}

void AttachGameLog(CanvasGame& canvas, ScrollCtrl* log) {
  if (!log) return;
  if (GameKeyRouter* router = KeyRouterOf(canvas)) {
    auto* labels = log->node().GetComponent<LogEntryKeys>();
    // An existing component is reused, so attaching the same log again refreshes its labels
    // instead of adding a second set.
    if (!labels) labels = log->node().AddComponent<LogEntryKeys>();
    labels->pickUp = router->keys.Label(GameAction::PickUp);
    labels->fight = router->keys.Label(GameAction::Fight);
    labels->look = router->keys.Label(GameAction::Look);
  }
  canvas.scroll = log;
  canvas.scrollContent = &log->node();
  // The callbacks hold a handle rather than a reference, because the log may call them after the
  // screen is destroyed. The position then falls back to a default vector and the entry is
  // ignored.
  engine::Handle<CanvasGame> self(&canvas);
  log->inventoryPos = [self] { return self ? self->GetInventoryPos() : engine::Vector2{}; };
  log->onPop = [self](const ScrollData& entry) {
    if (self) self->NoteLogEntry(entry);
  };
}

CanvasGame* BuildGameScreen(engine::Node& parent, const GameKeyMap& keys) {
  RegisterGameTemplates(parent.stage().resources(), keys);
  Node* screen = Stretch(parent, "Game");
  // Everything below waits for its first showing before it wakes.
  screen->SetActive(false);
  auto* canvas = screen->AddComponent<CanvasGame>();
  // Added while the root is inactive, so its Awake runs only at the first showing, when the
  // handles assigned further down are in place.
  auto* layout = screen->AddComponent<GameScreenLayout>();
  layout->labelWidth = StatusLabelWidth();

  // Background picture of the zone.
  Node* bgNode = Stretch(*screen, "Background");
  auto* bg = bgNode->AddComponent<Image>();
  // The picture fills the screen and must not catch pointer events meant for the controls.
  bg->raycastTarget = false;
  auto* bgSkin = bgNode->AddComponent<UISkinImage>();
  bgSkin->blackSpr = SpriteOr("Background/Black", MakeSprite("Background/Black", "", engine::kDefaultColor, 0x0c0e10));
  bgSkin->whiteSpr = SpriteOr("Background/White", MakeSprite("Background/White", "", engine::kDefaultColor, 0xe8e8e4));
  bg->sprite = bgSkin->whiteSpr;
  canvas->background_ = bg;

  canvas->topLine_ = BuildTopLine(*screen);
  canvas->leftColumn_ = BuildLeftColumn(*screen, keys, layout->labelWidth);
  Node* rule1 = Rule(*screen, "Rule Left", true);
  // Centre: the log (mounted by the scene) under the panels and effects.
  Node* logArea = screen->AddChild(kLogArea);
  Node* rule2 = Rule(*screen, "Rule Right", true);
  canvas->rightColumn_ = BuildRightColumn(*screen, keys);
  canvas->actions_ = BuildActionBar(*screen, keys);
  // The log is mounted after this listener is made, so the click looks up `scroll` each time and
  // does nothing while there is none.
  canvas->actions_.btnFastWrite->onClick.AddListener([h = engine::Handle<CanvasGame>(canvas)] {
    if (h && h->scroll) h->scroll->FastWrite();
  });
  Node* notice = screen->AddChild(kNoticeArea);

  // Panels over the log.
  Node* panels = screen->AddChild("Panels");
  Node* tutorial = Stretch(*panels, "Tutorial Panel");
  tutorial->SetActive(false);
  canvas->tutorialPanel_ = tutorial;
  canvas->inventory_ = BuildInventoryPanel(*panels, keys);
  canvas->map_ = BuildMapPanel(*panels);
  canvas->sniper_ = BuildSniperPanel(*panels);
  BuildNoticePanel(*panels, *notice, keys);
  canvas->result_ = BuildResultPanel(*panels);
  canvas->creature_ = BuildCreaturePanels(*panels, keys);
  Node* help = BuildHelpPanel(*screen, keys);
  canvas->actions_.btnHelp->onClick.AddListener([h = engine::Handle<Node>(help)] {
    // Toggles on the node's own flag, not on whether its parents are active.
    if (h) h->SetActive(!h->activeSelf());
  });
  const GameKeyPrompt prompt = BuildKeyPrompt(*panels);
  canvas->effects_ = BuildEffects(*panels, *screen);

  // From here the layout learns the nodes it places. Apply tests each handle before use, so an
  // empty one is skipped. A new part that must follow the terminal size needs both a handle here
  // and a rectangle there.
  layout->top = canvas->topLine_.line;
  layout->nameLine = canvas->topLine_.nameLine;
  layout->zoneLine = canvas->topLine_.zoneLine;
  layout->counterLine = canvas->topLine_.counterLine;
  layout->left = canvas->leftColumn_.column;
  layout->rule1 = rule1;
  layout->logArea = logArea;
  layout->panels = panels;
  layout->rule2 = rule2;
  layout->right = canvas->rightColumn_.column;
  layout->bottomRule = canvas->actions_.rule;
  layout->actions = canvas->actions_.actions;
  layout->invenRow = canvas->actions_.inventoryRow;
  layout->notice = notice;
  layout->minimap = canvas->rightColumn_.minimapContent;
  layout->pad = canvas->rightColumn_.pad;
  layout->center = canvas->leftColumn_.vaccineCenter;
  layout->vaccineFront = canvas->effects_.vaccineFrontObject;
  layout->mapGrid = canvas->map_.mapGrid;
  layout->status = canvas->leftColumn_.statusForm;
  layout->weaponRow = canvas->leftColumn_.weaponRow;
  layout->help = help;
  layout->canvas = canvas;

  // Last, so its keys come before everyone else's.
  Node* keyNode = screen->AddChild("Keys");
  auto* router = keyNode->AddComponent<GameKeyRouter>();
  router->canvas = canvas;
  router->keys = keys;
  router->promptNode = prompt.prompt;
  router->prompt = prompt.text;
  return canvas;
}

}  // namespace UI
