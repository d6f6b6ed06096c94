// Painted looks of the widgets, rich text and input routing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Headless.h"
#include "engine/Layout.h"
#include "engine/Report.h"
#include "engine/Resources.h"
#include "engine/Widgets.h"
#include "support/MissingReports.h"

using namespace engine;

namespace {

// Builds small node trees on a stage without a terminal, feeds them clicks and keys, and compares
// the painted cells, the widgets' state and counters raised by listeners. Box places a child by a
// rect relative to its parent, and MakeButton puts a labelled button on top of it. A Step lets new
// nodes be laid out before they are clicked or painted, after which Line and Screen give the text
// and Paint gives the cells with their colours and attributes. Missing resources are kept in a
// report list shared between tests, so a test that causes misses has to drain it.
Node* Box(Node* parent, const std::string& name, float x, float y, float w, float h) {
  Node* n = parent->AddChild(name);
  n->rectTransform().SetRect(x, y, w, h);
  return n;
}

// The width is the label's length in bytes, which equals its cells for ASCII but is more for
// Korean: "[E] 시동" is 10 bytes and 8 cells, so the clickable area reaches two cells past the text.
// presses may be null; otherwise the listener keeps the pointer, and the counter must outlive the
// button.
Button* MakeButton(Node* parent, const std::string& label, float x, float y, int* presses, KeyCode key = {}) {
  Node* n = Box(parent, label, x, y, static_cast<float>(label.size()), 1);
  auto* b = n->AddComponent<Button>();
  // A default KeyCode has Key::None and means the button gets no shortcut.
  if (key.key != Key::None) b->SetShortcut(key);
  n->AddComponent<Text>(label)->wrap = false;
  if (presses) b->onClick.AddListener([presses] { ++*presses; });
  return b;
}

TEST(Paint, GoldenPanelWithTextBarAndButtons) {
  HeadlessStage h(30, 7);
  Node* panel = Box(&h.root(), "Panel", 0, 0, 30, 7);
  panel->AddComponent<Outline>();
  // Row 0 is the panel's top border. The title is added as a child and so is painted over it, and
  // the spaces around its text clear a gap in the line.
  Node* title = Box(panel, "Title", 2, 0, 10, 1);
  title->AddComponent<Text>(" 강남역 ");
  Node* hp = Box(panel, "Health", 2, 2, 26, 1);
  hp->AddComponent<Text>("체력");
  // The rect is relative to Health, so x = 5 lands in stage column 2 + 5 = 7, one cell after the
  // four cells of "체력".
  Node* bar = Box(hp, "Bar", 5, 0, 10, 1);
  auto* img = bar->AddComponent<Image>();
  img->type = ImageType::Filled;
  // 0.55 of 10 cells is 5.5, painted as five full blocks and a half block.
  img->fillAmount = 0.55f;
  Node* hpText = Box(hp, "Value", 16, 0, 10, 1);
  hpText->AddComponent<Text>("55/100");
  MakeButton(panel, "[E] 시동", 2, 4, nullptr);
  MakeButton(panel, "[H] Hide", 14, 4, nullptr)->interactable = false;
  h.Step();
  EXPECT_EQ(h.Screen(),
            "┌─ 강남역 ───────────────────┐\n"
            "│                            │\n"
            "│ 체력 █████▌     55/100     │\n"
            "│                            │\n"
            "│ [E] 시동    [H] Hide       │\n"
            "│                            │\n"
            "└────────────────────────────┘");
  const Surface& s = h.Paint();
  EXPECT_EQ(s.at(2, 2).width, 2);  // 체 takes two cells
  // The second cell of a wide character stays in the grid with width 0, so that columns after it
  // keep their positions.
  EXPECT_EQ(s.at(3, 2).width, 0);
  EXPECT_TRUE(s.at(14, 4).attrs & kDim);  // a disabled button looks disabled
  EXPECT_EQ(s.at(14, 4).fg, 0x808080u);
  EXPECT_FALSE(s.at(2, 4).attrs & kDim);
}

TEST(Paint, RichTextColoursAndPlainMode) {
  HeadlessStage h(40, 3);
  // Nested colours show that a closing tag returns to the enclosing colour: d is red again after
  // c, and e falls back to the text's own colour.
  auto* t = Box(&h.root(), "T", 0, 0, 40, 1)->AddComponent<Text>("a<color=red>b<color=#e2000b>c</color>d</color>e");
  auto* plain = Box(&h.root(), "P", 0, 1, 40, 1)->AddComponent<Text>("<color=red>Kim</color>");
  plain->richText = false;  // a player's name: '<' is just a character
  // Escaping covers the inner string alone, so the outer bold tag still works while the colour tag
  // is shown as typed.
  Box(&h.root(), "E", 0, 2, 40, 1)->AddComponent<Text>("<b>" + EscapeRichText("<color=red>x") + "</b>");
  // 0.8 of 255 is 204, or 0xcc, in all three channels.
  t->color = Color::Grey(0.8f);
  h.Step();
  const Surface& s = h.Paint();
  EXPECT_EQ(s.Line(0), "abcde");
  EXPECT_EQ(s.at(0, 0).fg, 0xccccccu);
  EXPECT_EQ(s.at(1, 0).fg, 0xff0000u);
  EXPECT_EQ(s.at(2, 0).fg, 0xe2000bu);
  EXPECT_EQ(s.at(3, 0).fg, 0xff0000u);
  EXPECT_EQ(s.at(4, 0).fg, 0xccccccu);
  EXPECT_EQ(s.Line(1), "<color=red>Kim</color>");
  EXPECT_EQ(s.Line(2), "<color=red>x");
  EXPECT_TRUE(s.at(0, 2).attrs & kBold);
  // Unknown or broken tags stay as text.
  t->SetText("<colour=red>x <color=nope>y <color=red");
  EXPECT_EQ(h.Line(0), "<colour=red>x <color=nope>y <color=red");
  // Control characters never reach the surface.
  t->SetText("a\x1b[2Jb\x07");
  // The escape and bell characters are dropped, but "[2J" is printable and stays, so it can no
  // longer act as a terminal sequence.
  EXPECT_EQ(h.Line(0), "a[2Jb");
}

// A shortened text shows that it was cut: "…" in the last cell it may use,
// never half of a wide character, on a single row or the last of several.
TEST(Paint, ShortenedTextEndsInAMark) {
  // A text, the box it must fit in, its wrapping and alignment, and the rows that should be
  // painted.
  struct Case {
    const char* text;
    int w, h;
    bool wrap;
    TextAnchor align;
    std::vector<std::string> rows;
  };
  // The mark needs one cell of its own. In 6 cells the Korean name keeps two syllables, 4 + 1 = 5
  // cells, since a third would need 7; in 7 cells it keeps three. In the 9 by 2 box "district" and
  // the mark fill the last row exactly, while a text that fits gets no mark.
  const Case cases[] = {
      {"Dongdaemun", 6, 1, false, TextAnchor::UpperLeft, {"Dongd…"}},
      {"Dongdaemun", 10, 1, false, TextAnchor::UpperLeft, {"Dongdaemun"}},
      {"동대문구청", 6, 1, false, TextAnchor::UpperLeft, {"동대…"}},
      {"동대문구청", 7, 1, false, TextAnchor::UpperRight, {"동대문…"}},
      {"Seongbuk district office", 9, 2, true, TextAnchor::UpperLeft, {"Seongbuk", "district…"}},
      {"Seongbuk office", 9, 2, true, TextAnchor::UpperLeft, {"Seongbuk", "office"}},
      {"ab", 1, 1, false, TextAnchor::UpperLeft, {"…"}},
  };
  for (const Case& c : cases) {
    // The stage is wider and taller than the boxes used here, so text spilling out of its box
    // would show up in the row.
    HeadlessStage h(12, 3);
    auto* t = Box(&h.root(), "T", 0, 0, static_cast<float>(c.w), static_cast<float>(c.h))->AddComponent<Text>(c.text);
    t->wrap = c.wrap;
    t->shorten = true;
    t->alignment = c.align;
    h.Step();
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(h.Line(static_cast<int>(r)), c.rows[r]) << c.text << " at " << c.w;
  }
}

TEST(Paint, ImageSpritesAndTransparency) {
  HeadlessStage h(10, 3);
  std::string err;
  ASSERT_TRUE(h.stage().resources().LoadSpriteManifest(REDZONE_SOURCE_DIR "/assets/sprites.json", &err)) << err;
  auto icon = Resources::LoadSprite("Icon/item14");
  ASSERT_TRUE(icon);
  EXPECT_FALSE(Resources::LoadSprite("Icon/no_such_icon"));  // a miss, not a crash
  // The miss above was recorded on purpose. Left in the list, it could turn up in a later test
  // that compares the whole list.
  test_support::TakeMissingReports();
  auto* img = Box(&h.root(), "I", 1, 0, 2, 1)->AddComponent<Image>();
  img->sprite = icon;
  auto* bg = Box(&h.root(), "B", 0, 1, 10, 2)->AddComponent<Image>();
  bg->sprite = Resources::LoadSprite("Background/BlackCity");
  h.Step();
  const Surface& s = h.Paint();
  EXPECT_EQ(s.Line(0), " ▣");
  // One glyph of the background sprite is repeated over the full 10 cells of the box.
  EXPECT_EQ(s.Line(1), "··········");
  EXPECT_EQ(s.at(0, 1).bg, 0x0c0e10u);
  img->color = Color::clear;  // "fully transparent when the slot has no icon"
  // A clear tint hides the sprite's glyph entirely, so the row comes back as empty.
  EXPECT_EQ(h.Line(0), "");
}

TEST(Resources, ManifestErrorsAddNothing) {
  ResourceStore store;
  struct Bad {
    std::string json, message;
  };
  // The last manifest has a valid "ok" before the broken "a". With the sprite count still at 0
  // afterwards, this shows that a manifest is taken whole or not at all.
  for (const Bad& b : {Bad{"{", "not valid JSON"}, Bad{"[]", "expected an object"},
                       Bad{R"({"sprites":{"a":{"glyph":"abc"}}})", "one or two cells"},
                       Bad{R"({"sprites":{"a":{"glyph":"x","fg":"#12"}}})", "bad fg"},
                       Bad{R"({"sprites":{"ok":{"glyph":"x"},"a":{}}})", "needs a glyph or a bg"}}) {
    std::string err;
    EXPECT_FALSE(store.LoadSpriteManifestText(b.json, &err)) << b.json;
    EXPECT_NE(err.find(b.message), std::string::npos) << err;
  }
  EXPECT_EQ(store.spriteCount(), 0u);
  std::string err;
  EXPECT_FALSE(store.LoadSpriteManifest("/nonexistent/sprites.json", &err));
}

// Keeps what value was when Awake ran. -1 means that Awake has not run, and 0 that it ran before
// value was set.
class Probe : public Behaviour {
 public:
  int seenInAwake = -1;
  int value = 0;

 protected:
  void Awake() override { seenInAwake = value; }
};

TEST(Resources, TemplatesAreBuiltBeforeTheyWake) {
  HeadlessStage h;
  h.stage().resources().AddTemplate("Prefabs/UI/Scroll/Text", [](Node& n) {
    // value is assigned after AddComponent has returned. On an active node Awake would already
    // have run and seen 0, so seeing 7 proves that waking is held back until the template function
    // is done.
    n.AddComponent<Probe>()->value = 7;
    n.AddChild("Label")->AddComponent<Text>("hi");
  });
  Node* parent = h.root().AddChild("Log");
  Node* row = Resources::Instantiate("Prefabs/UI/Scroll/Text", parent);
  ASSERT_NE(row, nullptr);
  // The new node is named after the last part of the template path.
  EXPECT_EQ(row->name, "Text");
  EXPECT_EQ(row->parent(), parent);
  EXPECT_EQ(row->GetComponent<Probe>()->seenInAwake, 7);
  EXPECT_NE(row->Find("Label"), nullptr);
  EXPECT_EQ(Resources::Instantiate("Prefabs/Missing", parent), nullptr);
  // The failed Instantiate returned null and also left no half-built child under the parent.
  EXPECT_EQ(parent->childCount(), 1);
  test_support::TakeMissingReports();
}

TEST(Resources, MissesAreLoggedOnceByNameAndReturnNothing) {
  HeadlessStage h;
  Node* row = h.root().AddChild("Row");
  row->AddChild("Label");
  // The second round repeats the same three misses, so a report per call instead of per name would
  // make the list below six entries long.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Resources::Instantiate("Prefabs/Missing", row), nullptr);
    EXPECT_FALSE(Resources::LoadSprite("Icon/missing"));
    EXPECT_EQ(row->Get("Icon"), nullptr);
  }
  // Probing is quiet, and a found path is not a miss.
  EXPECT_FALSE(Resources::HasSprite("Icon/missing"));
  // Find and Get look up the same way but differ on a miss: Find stays quiet, while Get reports
  // the full path of the node it wanted.
  EXPECT_EQ(row->Find("Other"), nullptr);
  EXPECT_NE(row->Get("Label"), nullptr);
  EXPECT_EQ(row->childCount(), 1);
  // The names come in the order of their first miss, and taking the list also empties it.
  EXPECT_EQ(
      test_support::TakeMissingReports(),
      (std::vector<std::string>{R"(missing template "Prefabs/Missing")",
                                R"(missing sprite "Icon/missing")", R"(missing node "Row/Icon")"}));
  // Forgotten, a name is logged again.
  engine::ForgetMissingReports();
  EXPECT_FALSE(Resources::LoadSprite("Icon/missing"));
  // A name already taken from the list stays known, so without the forgetting step this miss would
  // not have been reported.
  EXPECT_EQ(test_support::TakeMissingReports().size(), 1u);
}

// --- input routing -------------------------------------------------------------

TEST(Input, ClicksReachTheTopmostButtonUnderThePointer) {
  HeadlessStage h(40, 10);
  int a = 0, b = 0;
  MakeButton(&h.root(), "[A] Alpha", 0, 0, &a);
  Button* beta = MakeButton(&h.root(), "[B] Beta", 0, 2, &b);
  h.Step();
  h.Click(3, 0);
  h.Click(3, 2);
  h.Click(30, 5);  // nothing there
  // The counters also prove the negative: the click on empty space at (30, 5) raised neither of
  // them.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  beta->interactable = false;
  h.Click(3, 2);
  EXPECT_EQ(b, 1);
  // A panel drawn later covers the button and takes the click.
  Node* cover = Box(&h.root(), "Cover", 0, 0, 40, 1);
  // An image is what makes the cover take clicks here. It lies on row 0 alone, over Alpha, and it
  // was added last, so it is on top.
  cover->AddComponent<Image>()->color = Color::black;
  h.Step();
  h.Click(3, 0);
  EXPECT_EQ(a, 1);
}

// Left and Right share row 0 and Down stands below Left, so the arrow moves have one clear target,
// while Tab goes through the buttons in the order they were added.
TEST(Input, TabArrowsAndEnterMoveFocusAndPress) {
  HeadlessStage h(40, 10);
  int left = 0, right = 0, down = 0;
  Button* l = MakeButton(&h.root(), "Left", 0, 0, &left);
  Button* r = MakeButton(&h.root(), "Right", 20, 0, &right);
  Button* d = MakeButton(&h.root(), "Down", 0, 5, &down);
  h.Step();
  EXPECT_EQ(h.stage().focused(), nullptr);
  h.Press(Key::Tab);
  EXPECT_EQ(h.stage().focused(), l);
  EXPECT_TRUE(h.Paint().at(0, 0).attrs & kReverse);  // a focused button looks focused
  h.Press(Key::Right);
  // An arrow moves the focus by position on the screen, from column 0 to the button at column 20.
  EXPECT_EQ(h.stage().focused(), r);
  h.Press(Key::Enter);
  EXPECT_EQ(right, 1);
  h.Press(Key::Tab);
  EXPECT_EQ(h.stage().focused(), d);
  h.Press(Key::Tab);  // wraps around
  EXPECT_EQ(h.stage().focused(), l);
  h.Press(Key::BackTab);
  EXPECT_EQ(h.stage().focused(), d);
  h.Press(Key::Up);
  EXPECT_EQ(h.stage().focused(), l);
  d->interactable = false;  // skipped by navigation
  h.Press(Key::Down);
  // The one button below is disabled, so the arrow finds no target and the focus stays where it
  // was instead of being lost.
  EXPECT_EQ(h.stage().focused(), l);
  l->node().SetActive(false);  // focus does not stay on a hidden button
  EXPECT_EQ(h.stage().focused(), nullptr);
  // Moving the focus around must not press anything; the one press was Enter on Right.
  EXPECT_EQ(left + down, 0);
}

// Stands for a screen that reacts to the back key. It polls in Update, so it counts an Escape just
// when no widget has used it up first.
class EscapeWatcher : public Behaviour {
 public:
  int backs = 0;

 protected:
  void Update(float) override {
    if (Input::GetKeyDown(Key::Escape)) ++backs;
  }
};

// Takes the left arrow for itself by returning true from OnKey, which keeps the key from moving
// the focus. Other keys are passed on with false.
class ArrowClaimer : public Behaviour {
 public:
  int claimed = 0;

 protected:
  bool OnKey(const KeyEvent& e) override {
    if (e.key != Key::Left) return false;
    ++claimed;
    return true;
  }
};

TEST(Input, ShortcutsClaimsAndTheBackKey) {
  HeadlessStage h(40, 10);
  int engine = 0, hide = 0;
  MakeButton(&h.root(), "[E] Engine", 0, 0, &engine, 'e');
  Button* hb = MakeButton(&h.root(), "[H] Hide", 0, 1, &hide, 'h');
  auto* watcher = h.root().AddChild("W")->AddComponent<EscapeWatcher>();
  auto* claimer = h.root().AddChild("C")->AddComponent<ArrowClaimer>();
  h.Step();
  h.PressChar('E');  // letters match either case
  h.PressChar('h');
  EXPECT_EQ(engine, 1);
  EXPECT_EQ(hide, 1);
  hb->interactable = false;
  h.PressChar('h');  // a disabled button holds its key: nothing fires
  // The key is swallowed along with the disabled button, so hide stays at its earlier count.
  EXPECT_EQ(hide, 1);
  h.Press(Key::Escape);
  EXPECT_EQ(watcher->backs, 1);
  h.Press(Key::Left);
  EXPECT_EQ(claimer->claimed, 1);
  EXPECT_EQ(h.stage().focused(), nullptr);  // the screen claimed the arrow
  // A modal popup limits shortcuts and clicks to itself.
  Node* popup = Box(&h.root(), "Popup", 10, 3, 20, 3);
  // While this component is in the tree, buttons outside the popup get neither keys nor clicks,
  // although Engine is still visible and enabled.
  popup->AddComponent<Modal>();
  int ok = 0;
  MakeButton(popup, "[Y] OK", 0, 0, &ok, 'y');
  h.Step();
  h.PressChar('e');
  h.Click(2, 0);
  // Both the shortcut and the direct click on Engine were held back by the popup, so the count is
  // still 1.
  EXPECT_EQ(engine, 1);
  h.PressChar('y');
  EXPECT_EQ(ok, 1);
  Destroy(popup);
  h.Step();
  h.PressChar('e');
  // The restriction ends with the popup and needs no call to undo it.
  EXPECT_EQ(engine, 2);
}

TEST(Input, TypingIntoTheFocusedInputField) {
  HeadlessStage h(20, 4);
  Node* n = Box(&h.root(), "Name", 0, 0, 6, 1);
  auto* field = n->AddComponent<InputField>();
  field->placeholder = "이름";
  // The limit counts characters, not bytes or cells, and happens to equal the box width of 6 cells
  // used for scrolling below.
  field->characterLimit = 6;
  int shortcut = 0;
  MakeButton(&h.root(), "[A] Act", 0, 2, &shortcut, 'a');
  std::string submitted;
  field->onSubmit.AddListener([&](const std::string& s) { submitted = s; });
  auto* watcher = h.root().AddChild("W")->AddComponent<EscapeWatcher>();
  h.Step();
  EXPECT_EQ(h.Line(0), "이름");
  h.ClickOn(*n);
  ASSERT_TRUE(field->isFocused());
  EXPECT_EQ(h.Line(0), " 이름") << "the hint stays beside the caret until the first key";
  h.Type("a한글b");  // 'a' goes into the field, not to the shortcut
  EXPECT_EQ(field->text(), "a한글b");
  EXPECT_EQ(shortcut, 0);
  h.Press(Key::Left);
  h.Press(Key::Backspace);
  // The caret stood after b at 4. Left moves it to 3, and Backspace removes the whole syllable
  // before it and leaves the caret at 2.
  EXPECT_EQ(field->text(), "a한b");
  EXPECT_EQ(field->caretPosition(), 2);
  h.Type("\x1b\x01xyzw");  // control characters are dropped; the limit holds
  // Three characters were present and the limit is 6, so x, y and z go in at the caret and w is
  // refused.
  EXPECT_EQ(field->text(), "a한xyzb");
  h.Press(Key::End);
  // The caret needs one of the 6 cells, which leaves 5 for text. "xyzb" takes 4, and the wide "한"
  // before it would need 6 in all, so it is left out whole.
  EXPECT_EQ(h.Line(0), "xyzb");  // scrolled so the caret at the end stays visible
  h.Press(Key::Enter);
  // Submitting passes on the full text, not the scrolled part that is visible.
  EXPECT_EQ(submitted, "a한xyzb");
  h.Press(Key::Escape);  // ends editing and is still the back key
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(watcher->backs, 1);
  h.PressChar('a');
  // Once the field has lost the focus, the same key reaches the button's shortcut again.
  EXPECT_EQ(shortcut, 1);
  field->contentType = InputField::ContentType::Password;
  field->SetText("pw");
  EXPECT_EQ(h.Line(0), "**");  // a room password is never drawn
}

TEST(Input, ToggleAndDropdown) {
  HeadlessStage h(30, 10);
  Node* tn = Box(&h.root(), "Vibration", 0, 0, 12, 1);
  auto* toggle = tn->AddComponent<Toggle>();
  // The mark "[ ]" takes three cells, so the label starts at 4 to leave a gap. It is a child of
  // the toggle, so a click on it still falls in the toggle's area.
  Box(tn, "Label", 4, 0, 8, 1)->AddComponent<Text>("진동");
  std::vector<bool> changes;
  toggle->onValueChanged.AddListener([&](bool v) { changes.push_back(v); });
  Node* dn = Box(&h.root(), "Lang", 0, 2, 12, 1);
  auto* drop = dn->AddComponent<Dropdown>();
  drop->options = {"한국어", "English", "日本語"};
  std::vector<int> picks;
  drop->onValueChanged.AddListener([&](int v) { picks.push_back(v); });
  h.Step();
  EXPECT_EQ(h.Line(0), "[ ] 진동");
  h.ClickOn(*tn);
  EXPECT_EQ(h.Line(0), "[x] 진동");
  EXPECT_EQ(changes, (std::vector<bool>{true}));
  // The chosen option takes 6 cells and the arrow sits in the last of the 12, with 5 blanks
  // between them.
  EXPECT_EQ(h.Line(2), "한국어     ▾");
  h.ClickOn(*dn);
  ASSERT_TRUE(drop->expanded());
  // The open list shows its first option on row 4, so option i is on row 4 + i.
  EXPECT_EQ(h.Line(4), "│한국어    │");
  EXPECT_EQ(h.Line(6), "│日本語    │");
  h.Press(Key::Down);
  h.Press(Key::Down);
  h.Press(Key::Enter);
  // Two moves down from option 0 reach option 2. The listener was called once, on Enter, and not
  // while the highlight was moving.
  EXPECT_EQ(picks, (std::vector<int>{2}));
  EXPECT_FALSE(drop->expanded());
  h.ClickOn(*dn);
  // Row 5 is 5 - 4 = 1, the second option.
  h.Click(2, 5);  // click an option in the open list
  EXPECT_EQ(picks, (std::vector<int>{2, 1}));
  h.ClickOn(*dn);
  // Added this late so that its count covers just the Escape that follows.
  auto* watcher = h.root().AddChild("W")->AddComponent<EscapeWatcher>();
  h.Press(Key::Escape);  // closes the list, not the screen
  EXPECT_FALSE(drop->expanded());
  // The open list uses the key up, unlike the input field, which ends editing and lets the key
  // through.
  EXPECT_EQ(watcher->backs, 0);
}

TEST(Effects, AnimationBlinksAndParticlesFall) {
  // Frames of 0.125 s are exact in binary, so the blink phases below fall on known sides of their
  // limits.
  HeadlessStage h(10, 5, 0.125f);
  Node* border = Box(&h.root(), "Border", 0, 0, 10, 5);
  border->AddComponent<Outline>();
  auto* anim = border->AddComponent<Animation>();
  // The half-second blink shows the node in the first part of a cycle and hides it in the second;
  // the clip lasts 1 s.
  anim->AddClip("Blink", AnimationClip::Blink(0.5f, 1.0f));
  EXPECT_FALSE(anim->Play("Nope"));
  ASSERT_TRUE(anim->Play("Blink"));
  h.Step();  // t = 0.125: shown
  EXPECT_EQ(h.Line(0), "┌────────┐");
  h.Step(2);  // t = 0.375: hidden
  EXPECT_EQ(h.Line(0), "");
  EXPECT_TRUE(h.stage().IsAnimating());
  // Six more frames bring the time to 1.125 s, past the clip's end. The node must be left visible
  // even though the clip was hiding it part of the time.
  h.Step(6);  // ended: shown again
  EXPECT_FALSE(anim->isPlaying());
  EXPECT_EQ(h.Line(0), "┌────────┐");

  auto* rain = Box(&h.root(), "Rain", 0, 0, 10, 5)->AddComponent<Particles>();
  // 16 drops a second at 0.125 s a frame make 2 new drops a frame, and a speed of 8 moves a drop
  // down one row a frame.
  rain->emissionRate = 16;
  rain->velocity = {0, 8};
  h.Step(2);
  // Adding the component emits nothing by itself; it waits for Play.
  EXPECT_EQ(rain->particleCount(), 0);
  rain->Play();
  h.Step(4);
  EXPECT_GT(rain->particleCount(), 0);
  EXPECT_NE(h.Screen().find('|'), std::string::npos);
  // Stop ends the emission alone, and drops already in the air keep falling. The rect is 5 rows
  // high and they fall one row a frame, so 8 frames are enough to clear it.
  rain->Stop();
  h.Step(8);  // the last drops leave the rect
  EXPECT_EQ(rain->particleCount(), 0);
  h.Step();
  // Once the last drop is gone the effect no longer asks for frames, so the loop can go idle.
  EXPECT_FALSE(h.stage().IsAnimating());
}

}  // namespace
