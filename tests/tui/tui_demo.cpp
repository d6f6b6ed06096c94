// A tiny scene in the real terminal frontend, driven by the tmux test and
// used to measure the idle CPU share: a counter, two buttons and the size.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

#include "engine/Stage.h"
#include "engine/Widgets.h"
#include "tui/FrameLoop.h"
#include "tui/Terminal.h"

using namespace engine;

namespace {

class DemoScreen : public Behaviour {
 public:
  Text* count = nullptr;
  Text* size = nullptr;
  Text* timer = nullptr;
  Text* wakes = nullptr;
  std::atomic<int>* wakeCount = nullptr;
  int presses = 0;

  // The loop has no input and nothing animating while this waits: it must
  // wake up by itself when the wait is due.
  Routine Countdown() {
    timer->SetText("Timer: waiting");
    co_await WaitForSeconds{0.3};
    timer->SetText("Timer: done");
  }

 protected:
  void Start() override { StartCoroutine(Countdown()); }
  void Update(float) override {
    if (wakeCount) wakes->SetText("Wakes: " + std::to_string(wakeCount->load()));
    count->SetText("Count: " + std::to_string(presses));
    size->SetText("Size: " + std::to_string(stage().screenWidth()) + "x" + std::to_string(stage().screenHeight()));
    if (Input::GetKeyDown(Key::Escape)) Application::Quit();
  }
  // Static between events: the loop may sleep.
  bool NeedsFrames() const override { return false; }
};

Node* Place(Node* parent, const char* name, float x, float y, float w) {
  Node* n = parent->AddChild(name);
  n->rectTransform().SetRect(x, y, w, 1);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  // --wake-thread: another thread bumps a counter and wakes the loop 5 times.
  bool wakeThread = argc > 1 && std::strcmp(argv[1], "--wake-thread") == 0;
  std::atomic<int> wakeCount{0};
  try {
    Stage stage;
    Node* screen = stage.CreateNode("Screen");
    Place(screen, "Title", 2, 0, 40)->AddComponent<Text>("redzone terminal demo");
    auto* demo = screen->AddComponent<DemoScreen>();
    demo->count = Place(screen, "Count", 2, 2, 20)->AddComponent<Text>();
    demo->size = Place(screen, "Size", 2, 6, 20)->AddComponent<Text>();
    demo->timer = Place(screen, "Timer", 2, 8, 20)->AddComponent<Text>();
    demo->wakes = Place(screen, "Wakes", 2, 10, 20)->AddComponent<Text>();
    if (wakeThread) demo->wakeCount = &wakeCount;
    Node* press = Place(screen, "Press", 2, 4, 9);
    auto* pb = press->AddComponent<Button>();
    pb->SetShortcut('p');
    press->AddComponent<Text>("[P] Press");
    pb->onClick.AddListener([demo] { ++demo->presses; });
    Node* quit = Place(screen, "Quit", 14, 4, 8);
    auto* qb = quit->AddComponent<Button>();
    qb->SetShortcut('q');
    quit->AddComponent<Text>("[Q] Quit");
    qb->onClick.AddListener([] { Application::Quit(); });
    Node* right = screen->AddChild("Corner");
    right->rectTransform().Anchor({1, 1}, 18, 1);
    right->AddComponent<Text>("한국어 日本語 中文");

    tui::InstallSignalHandlers();
    tui::Terminal terminal;
    tui::FrameLoop loop(stage, terminal);
    std::thread waker;
    if (wakeThread)
      waker = std::thread([&] {
        for (int i = 0; i < 5; ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          ++wakeCount;
          loop.Wake();
        }
      });
    loop.Run();
    if (waker.joinable()) waker.join();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tui_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
