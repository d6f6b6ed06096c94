// Wrapping by display width, rect transforms, layout groups and fitting.
#include <gtest/gtest.h>

#include "engine/Headless.h"
#include "engine/Layout.h"
#include "engine/Unicode.h"
#include "engine/Widgets.h"

using namespace engine;

namespace {

struct WrapCase {
  const char* name;
  std::string text;
  int width;
  std::vector<std::string> lines;
};

class Wrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, BreaksByDisplayWidthWithoutSplittingCharacters) {
  const WrapCase& c = GetParam();
  Text t(c.text);
  auto lines = t.Lines(c.width);
  EXPECT_EQ(lines, c.lines);
  for (const auto& l : lines) {
    if (DisplayWidth(l) > c.width) {
      // only a single character wider than the line may overflow
      EXPECT_EQ(ToU32(l).size(), 1u) << l;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Wrap,
    ::testing::Values(
        WrapCase{"latin", "the quick brown fox", 10, {"the quick", "brown fox"}},
        WrapCase{"long_word", "abcdefghijkl", 5, {"abcde", "fghij", "kl"}},
        // Korean keeps its spaces as break points; each syllable is 2 cells.
        WrapCase{"korean", "빌딩 숲 사이로 바람이 분다.", 12, {"빌딩 숲", "사이로", "바람이 분다."}},
        // Japanese has no spaces: any point between wide characters breaks.
        WrapCase{"japanese", "渋谷駅の交差点で雨が降る", 10, {"渋谷駅の交", "差点で雨が", "降る"}},
        WrapCase{"chinese", "紐約時代廣場", 5, {"紐約", "時代", "廣場"}},
        // A full stop or closing bracket never opens a line, an opening one never ends it.
        WrapCase{"japanese_full_stop", "あいう。えお", 6, {"あい", "う。え", "お"}},
        WrapCase{"japanese_brackets", "あい「うえ」お", 6, {"あい", "「う", "え」お"}},
        WrapCase{"odd_width", "가나다", 5, {"가나", "다"}},
        WrapCase{"mixed", "M4 소총 x30 発見", 8, {"M4 소총", "x30 発見"}},
        WrapCase{"narrower_than_a_glyph", "한글", 1, {"한", "글"}},
        WrapCase{"hard_breaks", "\n\nfoo\n", 20, {"", "", "foo", ""}},
        WrapCase{"tags_take_no_room", "<color=red>red</color> fox", 7, {"red fox"}},
        WrapCase{"combining_mark_stays", "e\u0301e\u0301e\u0301", 2, {"e\u0301e\u0301", "e\u0301"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, RectTransformAnchorsAndPosition) {
  HeadlessStage h(100, 30);
  Node* panel = h.root().AddChild("Panel");
  panel->rectTransform().SetStretch(2, 1, 2, 1);
  Node* box = panel->AddChild("Box");
  box->rectTransform().Anchor({1, 0}, 20, 3);  // top-right corner
  Node* mid = panel->AddChild("Mid");
  mid->rectTransform().Anchor({0.5f, 0.5f}, 10, 4);
  h.Step();
  EXPECT_EQ(panel->rect(), (Rect{2, 1, 96, 28}));
  EXPECT_EQ(box->rect(), (Rect{78, 1, 20, 3}));
  EXPECT_EQ(mid->rect(), (Rect{45, 13, 10, 4}));
  mid->rectTransform().SetPosition({10, 5});  // a flying icon
  EXPECT_EQ(mid->rectTransform().position(), (Vector2{10, 5}));
  h.Step();
  EXPECT_EQ(mid->rect().x, 5);  // pivot is the centre: 10 - 10/2
  h.Resize(60, 20);
  EXPECT_EQ(box->rect(), (Rect{38, 1, 20, 3}));
}

TEST(Layout, VerticalGroupWithFittedWrappedText) {
  HeadlessStage h(40, 20);
  Node* content = h.root().AddChild("Content");
  content->rectTransform().anchorMax = {1, 0};  // top-stretched, height from the fitter
  content->AddComponent<VerticalLayoutGroup>()->spacing = 1;
  content->AddComponent<ContentSizeFitter>();
  auto row = [&](const std::string& s) {
    Node* n = content->AddChild("Text");
    n->AddComponent<Text>(s);
    return n;
  };
  Node* a = row("서울 강남역에 도착했다. 주변이 조용하다.");  // 38 cells, fits 40
  Node* b = row("東京の新宿駅で、遠くから銃声が聞こえる。近くに誰かいる。");  // 56 cells
  LayoutRebuilder::ForceRebuildLayoutImmediate(content);
  EXPECT_EQ(a->rect(), (Rect{0, 0, 40, 1}));
  EXPECT_EQ(b->rect(), (Rect{0, 2, 40, 2}));
  EXPECT_EQ(content->rect().height, 4);
  // Measured in the same frame it was added.
  Node* c = row("one\ntwo");
  LayoutRebuilder::ForceRebuildLayoutImmediate(content);
  EXPECT_EQ(c->rect(), (Rect{0, 5, 40, 2}));
  EXPECT_EQ(content->rect().height, 7);
  b->SetActive(false);  // inactive children take no room
  h.Step();
  EXPECT_EQ(c->rect().y, 2);
}

TEST(Layout, HorizontalGroupSharesRoomByFlexibleWidth) {
  HeadlessStage h(30, 5);
  Node* row = h.root().AddChild("Row");
  row->rectTransform().SetRect(0, 0, 30, 1);
  auto* g = row->AddComponent<HorizontalLayoutGroup>();
  g->spacing = 1;
  Node* name = row->AddChild("Name");
  name->AddComponent<Text>("M4");
  name->AddComponent<LayoutElement>()->flexibleWidth = 1;
  Node* count = row->AddChild("Count");
  count->AddComponent<Text>("x30");
  Node* icon = row->AddChild("Icon");
  icon->AddComponent<LayoutElement>()->preferredWidth = 2;
  h.Step();
  EXPECT_EQ(name->rect(), (Rect{0, 0, 23, 1}));
  EXPECT_EQ(count->rect(), (Rect{24, 0, 3, 1}));
  EXPECT_EQ(icon->rect(), (Rect{28, 0, 2, 1}));
  // Too narrow: children shrink towards their minimum.
  row->rectTransform().SetRect(0, 0, 6, 1);
  h.Step();
  EXPECT_LE(icon->rect().xMax(), 6);
}

TEST(Layout, GridPlacesCellsRowByRow) {
  HeadlessStage h(40, 20);
  Node* grid = h.root().AddChild("Grid");
  grid->rectTransform().SetRect(1, 1, 15, 10);
  auto* g = grid->AddComponent<GridLayoutGroup>();
  g->cellSize = {2, 1};
  g->spacing = {1, 0};
  g->constraintCount = 5;
  std::vector<Node*> cells;
  for (int i = 0; i < 7; ++i) cells.push_back(grid->AddChild("c"));
  h.Step();
  EXPECT_EQ(cells[0]->rect(), (Rect{1, 1, 2, 1}));
  EXPECT_EQ(cells[4]->rect(), (Rect{13, 1, 2, 1}));
  EXPECT_EQ(cells[5]->rect(), (Rect{1, 2, 2, 1}));
  EXPECT_EQ(LayoutEngine::PreferredHeight(*grid, 15), 2);
}

TEST(Layout, ScrollRectPositionsContentAndClips) {
  HeadlessStage h(20, 8);
  Node* view = h.root().AddChild("View");
  view->rectTransform().SetRect(0, 0, 20, 4);
  auto* scroll = view->AddComponent<ScrollRect>();
  Node* content = view->AddChild("Content");
  content->rectTransform().anchorMax = {1, 0};
  content->AddComponent<VerticalLayoutGroup>();
  content->AddComponent<ContentSizeFitter>();
  scroll->content = content;
  for (int i = 0; i < 10; ++i) content->AddChild("r")->AddComponent<Text>("row " + std::to_string(i));
  h.Step();
  EXPECT_EQ(scroll->scrollRange(), 6);
  EXPECT_FLOAT_EQ(scroll->verticalNormalizedPosition(), 1);  // at the top
  scroll->SetVerticalNormalizedPosition(0);
  h.Step();
  EXPECT_EQ(h.Screen(), "row 6\nrow 7\nrow 8\nrow 9\n\n\n\n");  // rows outside the view are clipped
  scroll->MoveContent(2);  // drag down: earlier rows come into view
  h.Step();
  EXPECT_EQ(h.Line(0), "row 4");
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.f / 3.f, 1e-6);
  // The wheel reports a drag and moves the content.
  std::vector<float> drags;
  scroll->onDrag.AddListener([&](Vector2 d) { drags.push_back(d.y); });
  h.Wheel(3, 1, true);
  EXPECT_EQ(drags, (std::vector<float>{3}));
  EXPECT_EQ(h.Line(0), "row 1");
  h.Wheel(3, 1, true);  // clamped at the top
  EXPECT_EQ(h.Line(0), "row 0");
}

}  // namespace
