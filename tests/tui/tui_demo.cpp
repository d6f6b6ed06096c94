// A tiny scene in the real terminal frontend, driven by the tmux test and
// used to measure the idle CPU share: a counter, two buttons and the size.
#include <cstdio>
#include <exception>
#include <string>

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
  int presses = 0;

 protected:
  void Update(float) override {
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

int main() {
  try {
    Stage stage;
    Node* screen = stage.CreateNode("Screen");
    Place(screen, "Title", 2, 0, 40)->AddComponent<Text>("redzone terminal demo");
    auto* demo = screen->AddComponent<DemoScreen>();
    demo->count = Place(screen, "Count", 2, 2, 20)->AddComponent<Text>();
    demo->size = Place(screen, "Size", 2, 6, 20)->AddComponent<Text>();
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
    loop.Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tui_demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
