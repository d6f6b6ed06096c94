// Typing the log and painting it: one frame of a busy log, and a full
// screen of typed rows painted at 120 x 40.
#include <benchmark/benchmark.h>

#include "data/DataText.h"
#include "engine/Headless.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/scene/Templates.h"

namespace {

const char* kLines[] = {
    "A wind blows between the towers of Gangnam. Somewhere to the east an engine starts.",
    "<color=#e2000b>빌딩 숲 사이로 바람이 분다.</color> 동쪽에서 누군가 들어왔다.",
    "東京タワーの下で誰かが待っている。足音が近づいてくる。",
};

struct Log {
  engine::HeadlessStage h{120, 40, 1.f / 60.f};
  UI::ScrollCtrl* log;
  Log() {
    UI::RegisterTemplates(h.stage().resources());
    log = UI::CreateLogView(&h.root(), "Log");
    h.Step();
  }
};

// Frames of a log that keeps typing: queue, pop, type, lay out.
void BM_LogTypingFrame(benchmark::State& state) {
  Log l;
  int n = 0;
  for (auto _ : state) {
    if (l.log->remainList.size() < 2) l.log->AddText(kLines[n++ % 3], 1);
    l.h.Step();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogTypingFrame);

// Painting a full log of 40 typed rows with Latin, Korean and Japanese text.
void BM_LogPaint(benchmark::State& state) {
  Log l;
  l.log->forceAdd = true;
  for (int i = 0; i < 40; ++i) l.log->AddText(kLines[i % 3], 1);
  l.log->FastWrite();
  while (l.log->Remaining() > 0) l.h.Step();
  l.h.StepSeconds(1);
  for (auto _ : state) benchmark::DoNotOptimize(l.h.Paint());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogPaint);

}  // namespace
