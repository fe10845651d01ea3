#pragma once

#include <string>

#include "profile/profile.hpp"

namespace tavrin::golang {

// The Go edition's product profile, built afresh on each call (it reads the environment for
// BinDir).
profile::Profile Profile();

// Where the Go toolchain installs programs: $GOBIN; else $GOPATH/bin (a GOPATH list is used as
// one path, unsplit); else $HOME/go/bin; empty when the home directory is unknown.
std::string BinDir();

}  // namespace tavrin::golang
