#pragma once

// Lookups in the terminfo database, kept apart because <term.h> defines hundreds of macros.
namespace tavrin::platform {

// The number of colours terminfo gives the terminal type in TERM (its `colors` capability), or
// -1 when TERM is unset, unknown or has no such capability.
int TerminfoColors(int fd);

}  // namespace tavrin::platform
