#pragma once

#include "filetree/view.hpp"

namespace tavrin::app {

// The content of the project tree window: its view, owned by the window. There is at most one.
struct TreeWindow {
    filetree::View* view = nullptr;
};

}  // namespace tavrin::app
