#pragma once

#include <optional>
#include <string>

// The version of the running build.
namespace tavrin::version {

inline constexpr size_t shortCommitLength = 7;
inline constexpr size_t pseudoTailLength = 28;

struct Info {
    std::string Number;  // without a leading "v", or "devel", "devel-dirty", "unknown"
    std::string Commit;  // at most shortCommitLength characters; may be empty
    std::string Built;   // build time as stamped (RFC 3339); may be empty

    // "2.3.4 (1a2b3c4, built 2024-05-06T07:08:09Z)", "devel (1a2b3c4)", "unknown", ...
    std::string String() const;
    // The build time in UTC as "2024-05-06 07:08 UTC"; Built unchanged when it is not RFC 3339;
    // empty when Built is empty.
    std::string BuiltAt() const;

    bool operator==(const Info&) const = default;
};

// The three strings stamped into a release build.
struct Stamp {
    std::string stamp;   // e.g. "v2.3.4"
    std::string commit;  // e.g. "1a2b3c4..."
    std::string built;   // e.g. "2024-05-06T07:08:09Z"
};

// What an unstamped build knows about where it came from.
struct BuildInfo {
    std::string mainVersion;              // "(devel)" for a build from a working tree
    std::optional<std::string> revision;  // the vcs revision, when recorded
    std::optional<std::string> modified;  // "true" when the tree had uncommitted changes
};

Info Current();

Info resolve(const Stamp& stamp, const std::optional<BuildInfo>& info);
std::string trimV(const std::string& v);
std::string shorten(const std::string& commit);
bool isPseudoVersion(const std::string& v);

// Symbols of the generated stamp source, linked into the program.
namespace stamped {
extern const char* const stamp;
extern const char* const commit;
extern const char* const built;
extern const bool hasBuildInfo;
extern const char* const mainVersion;
extern const char* const revision;
extern const char* const modified;
}  // namespace stamped

}  // namespace tavrin::version
