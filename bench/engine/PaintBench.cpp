// Painting a full 120 x 40 screen of mixed Latin and CJK text, and the cost of
// one frame of a static scene.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/Headless.h"
#include "engine/Layout.h"
#include "engine/Widgets.h"

using namespace engine;

namespace {

// Shared by the screen and the wrapping benchmark, which both index with % 5, so the divisor has
// to follow the number of entries: with fewer, the index would run past the end. The second entry
// also carries a colour tag.
const char* kLines[] = {
    "강남역에 도착했다. 빌딩 숲 사이로 바람이 분다.",
    "<color=#e2000b>Bravo</color> entered from the east with an M4 [5.56mm].",
    "渋谷駅の交差点で雨が降り始めた。遠くで銃声が聞こえる。",
    "紐約時代廣場的霓虹燈下，有人在移動。",
    "You found: bandage x3, 5.56mm x30, tactical vest (20%).",
};

// 40 rows of wrapped text in a bordered panel, plus a status column.
void BuildScreen(Node& root) {
  Node* panel = root.AddChild("Panel");
  panel->AddComponent<Outline>();
  Node* log = panel->AddChild("Log");
  log->rectTransform().SetStretch(28, 1, 1, 1);
  log->AddComponent<VerticalLayoutGroup>();
  for (int i = 0; i < 38; ++i) {
    Node* row = log->AddChild("Text");
    auto* t = row->AddComponent<Text>(kLines[i % 5]);
    t->color = Color::Grey(0.8f);
  }
  Node* side = panel->AddChild("Status");
  side->rectTransform().SetRect(1, 1, 26, 38);
  side->AddComponent<VerticalLayoutGroup>();
  for (int i = 0; i < 38; ++i) {
    Node* row = side->AddChild("Line");
    row->AddComponent<HorizontalLayoutGroup>()->spacing = 1;
    row->AddChild("Label")->AddComponent<Text>(i % 2 ? "체력" : "Weight");
    Node* bar = row->AddChild("Bar");
    bar->AddComponent<LayoutElement>()->flexibleWidth = 1;
    auto* img = bar->AddComponent<Image>();
    img->type = ImageType::Filled;
    // Each bar gets its own fill, from 0.37 in the first row to 0.74 in the last (0.37 + 0.01 x
    // 37), so none is empty or full.
    img->fillAmount = 0.37f + 0.01f * static_cast<float>(i);
  }
}

void BM_PaintFullScreenMixedText(benchmark::State& state) {
  HeadlessStage h(120, 40);
  BuildScreen(h.root());
  // One frame before the loop keeps the scene's first Start and Update out of the measured time.
  h.Step();
  for (auto _ : state) {
    const Surface& s = h.Paint();  // layout + paint
    benchmark::DoNotOptimize(s.cells().data());
  }
  // 4800 cells an iteration, so the reported rate is cells per second.
  state.SetItemsProcessed(state.iterations() * 120 * 40);
}
BENCHMARK(BM_PaintFullScreenMixedText)->Unit(benchmark::kMicrosecond);

void BM_IdleFrame(benchmark::State& state) {
  HeadlessStage h(120, 40);
  BuildScreen(h.root());
  h.Step(2);
  for (auto _ : state) {
    h.Step();  // input, Start/Update, routines, end of frame, layout
    benchmark::DoNotOptimize(h.stage().IsAnimating());
  }
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

// Same scene as BM_IdleFrame with a paint after each step; the difference between the two results
// is what layout and painting for display add to a frame.
void BM_IdleFramePainted(benchmark::State& state) {
  HeadlessStage h(120, 40);
  BuildScreen(h.root());
  h.Step(2);
  for (auto _ : state) {
    h.Step();
    benchmark::DoNotOptimize(h.Paint().cells().data());
  }
}
BENCHMARK(BM_IdleFramePainted)->Unit(benchmark::kMicrosecond);

void BM_WrapCjkParagraph(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += kLines[i % 5];
  Text t(text);
  int width = 40;
  for (auto _ : state) {
    // Goes 41, 40, 41 and so on, so no call asks for the width of the one before.
    width = width == 40 ? 41 : 40;  // defeat the wrap cache
    benchmark::DoNotOptimize(t.LineCount(width));
  }
}
BENCHMARK(BM_WrapCjkParagraph)->Unit(benchmark::kMicrosecond);

}  // namespace
