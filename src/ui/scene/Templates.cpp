/*
 * Registers the log-row and popup templates with a resource store, and builds the node tree that
 * shows notices.
 */
#include "ui/scene/Templates.h"

#include "engine/Layout.h"
#include "engine/Widgets.h"
#include "platform/Notification.h"
#include "ui/toolkit/Popup.h"

namespace UI {

using engine::Node;

void RegisterTemplates(engine::ResourceStore& store) {
  RegisterLogTemplates(store);
  Popup::RegisterTemplate(store);
}

Platform::Notification* CreateNoticeLine(Node* parent) {
  Node* holder = parent->AddChild("Notice");
  // Both anchors sit at y 1, so the height comes from sizeDelta alone: under an 80-column parent
  // the holder is 80 wide and 1 high.
  holder->rectTransform().anchorMin = {0, 1};
  holder->rectTransform().anchorMax = {1, 1};
  holder->rectTransform().pivot = {0, 1};
  holder->rectTransform().sizeDelta = {0, 1};
  Node* line = holder->AddChild("Line");
  line->AddComponent<engine::Animation>();
  auto* text = line->AddComponent<engine::Text>();
  text->color = DefaultTextColor();
  text->wrap = false;
  text->bold = true;
  auto* notice = holder->AddComponent<Platform::Notification>();
  return notice;
}

}  // namespace UI
