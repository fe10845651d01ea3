#pragma once

// Lookups in the terminfo database, kept apart because <term.h> defines hundreds of macros.
namespace tavrin::platform {

// The number of colours terminfo gives the terminal type in TERM (its `colors` capability; 0 when
// the entry has none), or -1 when TERM is unset or terminfo does not know it.
int TerminfoColors(int fd);

}  // namespace tavrin::platform
