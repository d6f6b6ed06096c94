#pragma once
// The templates of the modules below the scene, registered in one call, and
// the notice line on the overlay layer.
#include "engine/Node.h"
#include "engine/Resources.h"
#include "ui/log/LogView.h"
#include "ui/toolkit/Theme.h"

namespace Platform {
class Notification;
}

namespace UI {

// The popup's (Popup::RegisterTemplate) and the log's rows
// (RegisterLogTemplates); the screens register their own when built.
void RegisterTemplates(engine::ResourceStore& store);

// The one-line notice line along the bottom of `parent`.
Platform::Notification* CreateNoticeLine(engine::Node* parent);

}  // namespace UI
