#include "configrepo/refs.hpp"

namespace tavrin::configrepo {

std::vector<std::string> parseRefs(std::string_view listing) {
    std::vector<std::string> refs;
    while (!listing.empty()) {
        size_t nl = listing.find('\n');
        std::string_view line = listing.substr(0, nl);
        listing.remove_prefix(nl == std::string_view::npos ? listing.size() : nl + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            continue;
        }
        std::string_view name = line.substr(tab + 1);
        if (name.ends_with("^{}")) {
            continue;
        }
        for (std::string_view prefix : {"refs/heads/", "refs/tags/"}) {
            if (name.starts_with(prefix) && name.size() > prefix.size()) {
                refs.emplace_back(name.substr(prefix.size()));
                break;
            }
        }
    }
    return refs;
}

Resolved resolveRef(const std::vector<std::string>& refs, const std::string& ref,
                    const std::string& path) {
    if (ref.empty()) {
        return {ref, path};
    }
    const std::string want = path.empty() ? ref : ref + "/" + path;
    const std::string* best = nullptr;
    for (const std::string& name : refs) {
        const bool fits = want == name || (want.size() > name.size() && want.starts_with(name) &&
                                           want[name.size()] == '/');
        if (fits && (best == nullptr || name.size() > best->size())) {
            best = &name;
        }
    }
    if (best == nullptr) {
        return {ref, path};
    }
    std::string rest = want.size() > best->size() ? want.substr(best->size() + 1) : std::string();
    return {*best, rest};
}

}  // namespace tavrin::configrepo
