#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include <fmt/format.h>

#include "base/strings.hpp"
#include "configrepo/configrepo.hpp"
#include "configrepo/refs.hpp"
#include "platform/process.hpp"
#include "projectfile/projectfile.hpp"

namespace tavrin::configrepo {

namespace {

namespace fs = std::filesystem;

std::string joinPath(const std::string& a, const std::string& b) {
    return (fs::path(a) / b).lexically_normal().string();
}

// A directory of our own that goes, with everything in it, when the load ends however it ends.
class TempDir {
public:
    TempDir() = default;
    ~TempDir() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] Status Make() {
        const char* env = std::getenv("TMPDIR");
        std::string base = env != nullptr && *env != '\0' ? env : "/tmp";
        std::string name = joinPath(base, "configrepo-XXXXXX");
        if (::mkdtemp(name.data()) == nullptr) {
            return Fail(ErrnoError("creating a temporary directory in " + base, errno));
        }
        path_ = name;
        return {};
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Runs the git program at `path`. Arguments go to git as they are, never through a shell.
class GitRunner {
public:
    explicit GitRunner(std::string path) : path_(std::move(path)) {}

    struct Fetched {
        std::string remote;
        std::string ref;
        std::string path;
    };

    // Finds the remote that answers, settles the reference and clones it into `into`.
    [[nodiscard]] Expected<Fetched> fetch(const Source& src, const std::string& into) const {
        auto answered = firstAnswering(src.CloneURLs());
        if (!answered) {
            return Fail(answered.error());
        }
        auto [remote, listing] = *answered;
        Resolved r = resolveRef(parseRefs(listing), src.Ref, src.Path);
        if (auto s = clone(remote, r.Ref, into); !s) {
            return Fail(s.error());
        }
        return Fetched{remote, r.Ref, r.Path};
    }

private:
    // The first URL whose references can be listed, with its listing.
    [[nodiscard]] Expected<std::pair<std::string, std::string>> firstAnswering(
        const std::vector<std::string>& urls) const {
        std::string errors;
        for (const std::string& url : urls) {
            auto listing = lsRemote(url);
            if (listing) {
                return std::pair{url, *listing};
            }
            if (!errors.empty()) {
                errors += '\n';
            }
            errors += listing.error().text;
        }
        return Fail(MakeError("configrepo: no repository answered: " + errors));
    }

    [[nodiscard]] Expected<std::string> lsRemote(const std::string& url) const {
        return run({"ls-remote", "--heads", "--tags", "--", url});
    }

    [[nodiscard]] Status clone(const std::string& remote, const std::string& ref,
                               const std::string& dir) const {
        // "--branch" takes the next argument as its value whatever it looks like, and "--" ends
        // the options before the URL and directory.
        std::vector<std::string> args = {"clone", "--quiet", "--depth", "1"};
        if (!ref.empty()) {
            args.insert(args.end(), {"--branch", ref});
        }
        args.insert(args.end(), {"--", remote, dir});
        auto out = run(args);
        if (!out) {
            return Fail(out.error());
        }
        return {};
    }

    // git's standard output, or an error naming the subcommand with git's own complaint.
    [[nodiscard]] Expected<std::string> run(const std::vector<std::string>& args) const {
        platform::Command cmd{path_, args, {"GIT_TERMINAL_PROMPT=0"}, {}};
        auto got = platform::RunCaptured(cmd);
        const std::string prefix = "configrepo: git " + args.front();
        if (!got) {
            return Fail(Wrap(prefix, got.error()));
        }
        if (!got->Status.Success()) {
            std::string complaint(Trim(got->Stderr));
            if (got->Status.Signal == 0 && !complaint.empty()) {
                return Fail(MakeError(fmt::format("{}: {}", prefix, complaint)));
            }
            return Fail(MakeError(fmt::format("{}: {}", prefix, got->Status.String())));
        }
        return std::move(got->Stdout);
    }

    std::string path_;
};

std::optional<std::string> realPath(const std::string& path) {
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) {
        return std::nullopt;
    }
    return std::string(buf);
}

// The configuration directory in the checkout: the path itself when it is named like the
// configuration directory, else that directory inside it. It must be a directory that lies
// inside the checkout: a path with ".." or a symbolic link leading elsewhere would copy files
// from outside the repository into the project.
Expected<std::string> locate(const std::string& checkout, const std::string& path,
                             const std::string& projectDir, const std::string& remote) {
    auto notFound = [&] {
        return Fail(MakeError(ErrNotFound, fmt::format("{} at {} of {}", projectDir,
                                                       path.empty() ? "the root" : path, remote)));
    };
    std::string rel;
    std::string last;
    size_t from = 0;
    while (from <= path.size()) {
        size_t slash = path.find('/', from);
        std::string seg =
            path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        from = slash == std::string::npos ? path.size() + 1 : slash + 1;
        if (seg.empty() || seg == ".") {
            continue;
        }
        if (seg == "..") {
            return notFound();
        }
        rel += (rel.empty() ? "" : "/") + seg;
        last = seg;
    }
    std::string candidate = rel.empty() ? checkout : checkout + "/" + rel;
    if (last != projectDir) {
        candidate += "/" + projectDir;
    }
    auto real = realPath(candidate);
    auto root = realPath(checkout);
    struct stat st {};
    if (!real || !root || !real->starts_with(*root + "/") || ::stat(real->c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        return notFound();
    }
    return *real;
}

// The entries of a directory, sorted by name.
Expected<std::vector<std::string>> readDir(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
        return Fail(ErrnoError("reading " + dir, errno));
    }
    std::vector<std::string> names;
    errno = 0;
    while (dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    int err = errno;
    ::closedir(d);
    if (err != 0) {
        return Fail(ErrnoError("reading " + dir, err));
    }
    std::sort(names.begin(), names.end());
    return names;
}

Status copyFile(const std::string& from, const std::string& to, const std::string& rel) {
    const std::string src = from + "/" + rel;
    auto data = projectfile::ReadFile(src);
    if (!data) {
        return Fail(Wrap("reading " + src, data.error()));
    }
    return projectfile::Write(to + "/" + rel, *data);
}

// Copies the regular files under `from` into `to`, descending into directories in lexical order.
// Symbolic links and special files are skipped: the files written are named only by entries
// read from real directories, so nothing lands outside `to`.
Status copyTree(const std::string& from, const std::string& to, const std::string& rel,
                std::vector<std::string>& copied) {
    const std::string dir = rel.empty() ? from : from + "/" + rel;
    auto names = readDir(dir);
    if (!names) {
        return Fail(names.error());
    }
    for (const std::string& name : *names) {
        const std::string child = rel.empty() ? name : rel + "/" + name;
        struct stat st {};
        if (::lstat((from + "/" + child).c_str(), &st) != 0) {
            return Fail(ErrnoError("reading " + from + "/" + child, errno));
        }
        if (S_ISDIR(st.st_mode)) {
            if (auto s = copyTree(from, to, child, copied); !s) {
                return s;
            }
        } else if (S_ISREG(st.st_mode)) {
            if (auto s = copyFile(from, to, child); !s) {
                return s;
            }
            copied.push_back(child);
        }
    }
    return {};
}

// Creates the target directory, which must not exist yet, and fills it. On failure the target
// goes again: half a configuration is worse than none, since the next attempt would be refused.
Expected<std::vector<std::string>> install(const std::string& from, const std::string& target) {
    std::error_code ec;
    if (fs::path parent = fs::path(target).parent_path(); !parent.empty()) {
        fs::create_directories(parent, ec);
    }
    if (::mkdir(target.c_str(), 0755) != 0) {
        if (errno == EEXIST) {
            return Fail(MakeError(ErrExists, target));
        }
        return Fail(
            Wrap("configrepo: copying into " + target, ErrnoError("mkdir " + target, errno)));
    }
    std::vector<std::string> copied;
    if (auto s = copyTree(from, target, "", copied); !s) {
        fs::remove_all(target, ec);
        return Fail(Wrap("configrepo: copying into " + target, s.error()));
    }
    return copied;
}

// Refuses a project that has anything at the target already (a dangling link included), then
// finds git.
Expected<std::string> ready(const std::string& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        return Fail(MakeError(ErrExists, target));
    }
    auto found = platform::LookPath("git");
    if (!found) {
        return Fail(MakeError(ErrNoGit));
    }
    return *found;
}

Expected<Result> loadFrom(const Source& src, const std::string& dest,
                          const profile::Profile& profile) {
    const std::string target = joinPath(dest, profile.ProjectDir());
    auto gitPath = ready(target);
    if (!gitPath) {
        return Fail(gitPath.error());
    }
    TempDir tmp;
    if (auto s = tmp.Make(); !s) {
        return Fail(Wrap("configrepo", s.error()));
    }
    auto fetched = GitRunner(*gitPath).fetch(src, tmp.Path());
    if (!fetched) {
        return Fail(fetched.error());
    }
    auto from = locate(tmp.Path(), fetched->path, profile.ProjectDir(), fetched->remote);
    if (!from) {
        return Fail(from.error());
    }
    auto files = install(*from, target);
    if (!files) {
        return Fail(files.error());
    }
    return Result{fetched->remote, fetched->ref, target, std::move(*files)};
}

}  // namespace

Expected<Result> Load(std::string_view rawURL, const std::string& dest,
                      const profile::Profile& profile) {
    auto src = Parse(rawURL);
    if (!src) {
        return Fail(src.error());
    }
    return loadFrom(*src, dest, profile);
}

std::string DescribeLoad(const Result& result) {
    std::string out = fmt::format("Copied {} from {}", result.Dir, result.Remote);
    if (!result.Ref.empty()) {
        out += fmt::format(" ({})", result.Ref);
    }
    out += ":\n";
    for (const std::string& f : result.Files) {
        out += fmt::format("  {}\n", f);
    }
    return out;
}

}  // namespace tavrin::configrepo
