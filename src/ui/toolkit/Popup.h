#pragma once
// The modal message box, on the global overlay layer above every screen.
//
// The layer's open popups live in an OverlayState that the scene keeps
// across scene loads (the scene builder holds it and hands it to every new
// layer), so a popup shown just before a reload is still open after it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/Stage.h"
#include "engine/Widgets.h"

namespace UI {

using PopupAction = std::function<void()>;

struct PopupRecord {
  std::uint64_t id = 0;
  std::string content;
  PopupAction clickAction;
  PopupAction cancelAction;
  std::string clickAlias;
  std::string cancelAlias;
};

struct OverlayState {
  std::vector<PopupRecord> popups;  // oldest first
  std::uint64_t nextId = 1;
};

// The overlay layer: a node under the stage root, kept the last (topmost) child.
class GlobalLayer : public engine::Behaviour {
 public:
  static constexpr const char* NODE_NAME = "Global";

  explicit GlobalLayer(std::shared_ptr<OverlayState> state) : state_(std::move(state)) {}
  // A new layer node under the stage root, showing the popups of `state`.
  static GlobalLayer* Create(engine::Stage& stage, std::shared_ptr<OverlayState> state);
  // The stage's layer, or nullptr.
  static GlobalLayer* Find(engine::Stage& stage);

  OverlayState& state() { return *state_; }
  // The open popup named `content`, or nullptr.
  engine::Node* FindPopup(const std::string& content) const;

 protected:
  void Awake() override;
  void Update(float) override;
  bool NeedsFrames() const override { return false; }

 private:
  friend struct Popup;
  std::shared_ptr<OverlayState> state_;
};

// On each popup object: what its buttons call back.
class PopupView : public engine::Behaviour {
 public:
  PopupAction clickAction;
  PopupAction cancelAction;
  engine::Handle<engine::Node> clone;
  std::uint64_t id = 0;
};

struct Popup {
  static constexpr const char* TEMPLATE = "Prefabs/UI/Popup";
  // Child paths the template must have.
  static constexpr const char* MESSAGE = "Message";
  static constexpr const char* OK = "Buttons/OK";
  static constexpr const char* OK_LABEL = "Buttons/OK/Label";
  static constexpr const char* CANCEL = "Buttons/Cancel";
  static constexpr const char* CANCEL_LABEL = "Buttons/Cancel/Label";
  static constexpr const char* CLOSE = "Close";

  // Shows `content` (a finished text) unless a popup with the same text is
  // open. OK and Cancel close the popup, then call their action, then play
  // the button sound; Close only closes it (popup sound). Without a cancel
  // action the Cancel button stays hidden. Labels are localization keys.
  static void Show(const std::string& content, PopupAction clickAction = nullptr,
                   PopupAction cancelAction = nullptr, const std::string& clickAlias = "CODE_POPUP_OK",
                   const std::string& cancelAlias = "CODE_POPUP_CANCEL");

  // Registers TEMPLATE: a boxed message with OK, Cancel and the close mark.
  static void RegisterTemplate(engine::ResourceStore& store);

 private:
  friend class GlobalLayer;
  static engine::Node* Build(GlobalLayer& layer, const PopupRecord& record);
};

}  // namespace UI
