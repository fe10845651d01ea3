#pragma once

#include <termios.h>

#include <string_view>

#include "base/error.hpp"

// The process-wide guard that gives the terminal back however the process ends. Internal to the
// terminal screen.
namespace tavrin::platform::terminal_guard {

// The bytes that leave every mode the screen may have entered: SGR reset, mouse and paste modes
// off, cursor shape and colour reset, cursor shown, alternate screen left.
inline constexpr std::string_view RestoreBytes =
    "\x1b[m"
    "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l"
    "\x1b[?2004l"
    "\x1b[0 q\x1b]112\x07"
    "\x1b[?25h"
    "\x1b[?1049l";

// Arms the guard for the terminal `fd` whose settings before raw mode were `saved`: installs the
// handlers of the terminating and crash signals and of SIGWINCH (which writes one byte to
// `winchFd`), and an exit hook; ignores SIGXFSZ for the rest of the process's life, so that a
// write past the file-size limit fails with EFBIG. Fails if another screen holds the guard.
[[nodiscard]] Status Arm(int fd, const termios& saved, int winchFd);

// While armed, SIGHUP and SIGTERM stop ending the process: the first one is noted (EndRequest)
// and `wakeFd`, an eventfd, is woken instead, so that the screen's reader can hand the end to
// the program's loop. A second one before Release ends the process as any ending signal does.
// Release stops this.
void RouteEndRequests(int wakeFd);
// The signal noted by the routing, or 0 when none arrived.
int EndRequest();

// Gives the terminal back now and disarms: writes RestoreBytes, restores the saved settings
// (discarding unread input, such as mouse reports still on their way), and puts the previous
// signal handlers back. Does nothing when not armed.
void Release();

}  // namespace tavrin::platform::terminal_guard
