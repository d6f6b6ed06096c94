#pragma once
// The log view and the row templates it instantiates, drawn for a terminal.
#include <string>

#include "engine/Node.h"
#include "engine/Resources.h"

namespace UI {

class ScrollCtrl;

// The log's rows: ScrollCtrl::TEXT_ROW, LEFT_CHAT_ROW, RIGHT_CHAT_ROW and
// PROGRESS_ROW, and the cards and lists (RegisterLogListTemplates).
void RegisterLogTemplates(engine::ResourceStore& store);

// A log view filling `parent`: a scroll view, its content with the log, and
// the new-rows arrow in the bottom-right corner.
ScrollCtrl* CreateLogView(engine::Node* parent, const std::string& name);

}  // namespace UI
