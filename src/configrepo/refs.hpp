#pragma once

#include <string>
#include <string_view>
#include <vector>

// Reading a remote's reference listing and settling which listed name a URL's reference is.
namespace tavrin::configrepo {

// The branch and tag names of a `git ls-remote --heads --tags` listing, without their
// "refs/heads/" or "refs/tags/" prefix, in listing order. Peeled tags ("^{}") and lines that are
// not "<object>\t<name>" are skipped.
std::vector<std::string> parseRefs(std::string_view listing);

struct Resolved {
    std::string Ref;
    std::string Path;
    bool operator==(const Resolved&) const = default;
};

// A URL splits "<ref>/<path>" at the first "/", which is wrong for a branch such as
// "feature/x". Puts the split right: the longest listed name that is all of "<ref>/<path>" or a
// leading run of its elements becomes the reference and the rest the path (the first listed
// wins among equals). When nothing listed fits (a commit, an unlisted name), or the URL named no
// reference, `ref` and `path` stay as they are.
Resolved resolveRef(const std::vector<std::string>& refs, const std::string& ref,
                    const std::string& path);

}  // namespace tavrin::configrepo
