#pragma once

#include <functional>
#include <string>

namespace tavrin::app {

// The narrow ways a part reaches the application, given to it at construction instead of the
// application itself. A part takes only the ones it uses; all of them run on the UI thread.

// How a part tells the user something: a status-line message that lasts until the next key, or
// a message box for failures that stop a command and for reports the user asked for.
struct Messages {
    std::function<void(std::string text)> Status;
    std::function<void(const std::string& title, const std::string& text)> Box;
};

// Opens a file in an editing window, or brings forward the window that already shows it.
using OpenPath = std::function<void(const std::string& path)>;

}  // namespace tavrin::app
