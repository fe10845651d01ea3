#include "platform/terminfo.hpp"

#include <curses.h>
#include <term.h>

namespace tavrin::platform {

int TerminfoColors(int fd) {
    int err = 0;
    // setupterm reads TERM itself; with an error pointer it reports failure instead of exiting.
    if (setupterm(nullptr, fd, &err) != OK) {
        return -1;
    }
    int colors = tigetnum(const_cast<char*>("colors"));
    del_curterm(cur_term);
    return colors < 0 ? 0 : colors;  // a known terminal without the capability has no colours
}

}  // namespace tavrin::platform
