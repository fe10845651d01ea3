#pragma once

#include "terminal/view.hpp"

namespace tavrin::app {

// The content of a terminal window: its view, owned by the window. The view's threads end when
// the window is closed through closeTerminal, or at the latest when the view goes.
struct TerminalWindow {
    terminal::View* view = nullptr;
};

}  // namespace tavrin::app
