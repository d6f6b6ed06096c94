#pragma once
// The row and popup templates of the screens, drawn for a terminal, and the
// small views built from them.
#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/Resources.h"

namespace Platform {
class Notification;
}

namespace UI {

class ScrollCtrl;

// "Prefabs/UI/Scroll/Text", "... Text Left Chat", "... Text Right Chat",
// "... Progress" and "Prefabs/UI/Popup".
void RegisterTemplates(engine::ResourceStore& store);

// Blank cells in the image's colour: what lies below does not show through.
std::shared_ptr<const engine::Sprite> BlankSprite();

// A log view filling `parent`: a scroll view, its content with the log, and
// the new-rows arrow in the bottom-right corner.
ScrollCtrl* CreateLogView(engine::Node* parent, const std::string& name);

// The one-line notice line along the bottom of `parent`.
Platform::Notification* CreateNoticeLine(engine::Node* parent);

}  // namespace UI
