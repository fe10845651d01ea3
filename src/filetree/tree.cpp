#include "filetree/tree.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace tavrin::filetree {

namespace {

// The one entry never listed: a repository's internals are no part of the project to browse.
constexpr std::string_view hiddenName = ".git";

// How many entries a read takes between looks at whether it should stop.
constexpr int stopCheckEvery = 1024;

constexpr char32_t controlPictures = U'\u2400';  // ␀; ␁ .. ␟ follow
constexpr char32_t deletePicture = U'\u2421';    // ␡

std::string joinPath(const std::string& dir, std::string_view name) {
    std::string p = dir;
    if (p.empty() || p.back() != '/') {
        p += '/';
    }
    p += name;
    return p;
}

bool byName(const Node& a, const Node& b) { return a.Name() < b.Name(); }

}  // namespace

// Reads directories into nodes. Its functions run on the reader thread as well as on the caller's.
struct reader {
    // The node of the directory `path` (absolute and clean), named after its last element.
    static Node root(const std::string& path) {
        Node n;
        n.name_ = path == "/" ? path : path.substr(path.rfind('/') + 1);
        n.path_ = path;
        n.isDir_ = true;
        return n;
    }

    // The listing of `path`, or the error; an empty error text when `stop` was requested.
    static Expected<std::vector<Node>> read(const std::string& path, std::stop_token stop) {
        DIR* d = ::opendir(path.c_str());
        if (d == nullptr) {
            return Fail(ErrnoError(fmt::format("reading {}", path), errno));
        }
        int fd = ::dirfd(d);
        std::vector<Node> dirs;
        std::vector<Node> files;
        int count = 0;
        for (;;) {
            if (++count % stopCheckEvery == 0 && stop.stop_requested()) {
                ::closedir(d);
                return Fail(MakeError(""));
            }
            errno = 0;
            dirent* e = ::readdir(d);
            if (e == nullptr) {
                break;
            }
            std::string_view name = e->d_name;
            if (name == "." || name == ".." || name == hiddenName) {
                continue;
            }
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir =
                    ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            Node n;
            n.name_ = name;
            n.path_ = joinPath(path, name);
            n.isDir_ = isDir;
            (isDir ? dirs : files).push_back(std::move(n));
        }
        int err = errno;
        ::closedir(d);
        if (err != 0) {
            return Fail(ErrnoError(fmt::format("reading {}", path), err));
        }
        std::sort(dirs.begin(), dirs.end(), byName);
        std::sort(files.begin(), files.end(), byName);
        dirs.reserve(dirs.size() + files.size());
        std::move(files.begin(), files.end(), std::back_inserter(dirs));
        return dirs;
    }
};

Expected<std::vector<Node>> ReadChildren(const std::string& path) { return reader::read(path, {}); }

// The reader thread and what it shares with the UI thread.
class loader {
public:
    struct listing {
        std::string dir;
        Expected<std::vector<Node>> children;
    };
    struct done {
        uint64_t id = 0;
        bool refresh = false;
        std::vector<listing> listings;
    };

    explicit loader(std::function<void()> wake) : wake_(std::move(wake)) {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    }
    ~loader() { Close(); }

    void Ask(uint64_t id, std::vector<std::string> dirs, bool refresh) {
        {
            std::lock_guard lock(mu_);
            jobs_.push_back(job{id, refresh, std::move(dirs)});
        }
        cv_.notify_all();
    }

    // Waits until the read `id` has finished, at most `timeout`.
    bool WaitFor(uint64_t id, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, timeout, [&] { return finished_ >= id || closed_; }) &&
               finished_ >= id;
    }

    std::vector<done> Take() {
        std::lock_guard lock(mu_);
        return std::exchange(done_, {});
    }

    // Hands nodes the tree no longer holds to the reader thread to free: a refreshed directory
    // of 100,000 entries would otherwise cost the UI thread a frame in frees alone.
    void Discard(std::vector<Node> nodes) {
        if (nodes.empty()) {
            return;
        }
        {
            std::lock_guard lock(mu_);
            if (!closed_) {
                discarded_.push_back(std::move(nodes));
            }
        }
        cv_.notify_all();
    }

    void Close() {
        {
            std::lock_guard lock(mu_);
            if (closed_) {
                return;
            }
            closed_ = true;
        }
        thread_.request_stop();
        cv_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    struct job {
        uint64_t id = 0;
        bool refresh = false;
        std::vector<std::string> dirs;
    };

    // The reader thread: takes jobs from jobs_, reads their directories without holding the
    // lock, puts the listings in done_ and calls wake_ (never under the lock). Frees the nodes
    // in discarded_ when it has nothing else to do.
    void run(std::stop_token stop) {
        for (;;) {
            job j;
            std::vector<std::vector<Node>> dead;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, stop, [&] { return !jobs_.empty() || !discarded_.empty(); });
                if (stop.stop_requested()) {
                    return;
                }
                if (jobs_.empty()) {
                    dead = std::exchange(discarded_, {});
                } else {
                    j = std::move(jobs_.front());
                    jobs_.pop_front();
                }
            }
            if (!dead.empty()) {
                dead.clear();
                continue;
            }
            done d{j.id, j.refresh, {}};
            for (std::string& dir : j.dirs) {
                auto children = reader::read(dir, stop);
                if (stop.stop_requested()) {
                    return;
                }
                d.listings.push_back(listing{std::move(dir), std::move(children)});
            }
            {
                std::lock_guard lock(mu_);
                done_.push_back(std::move(d));
                finished_ = j.id;
            }
            cv_.notify_all();
            if (wake_) {
                wake_();
            }
        }
    }

    const std::function<void()> wake_;
    std::mutex mu_;
    std::condition_variable_any cv_;  // a job was asked for, a job has finished, or closing
    std::deque<job> jobs_;            // guarded by mu_
    std::vector<done> done_;          // guarded by mu_
    std::vector<std::vector<Node>> discarded_;  // guarded by mu_
    uint64_t finished_ = 0;                     // guarded by mu_: id of the last finished job
    bool closed_ = false;                       // guarded by mu_
    std::jthread thread_;                       // last: started after everything it uses
};

Expected<std::unique_ptr<Tree>> New(std::string_view root, TreeOptions options) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path abs = fs::absolute(fs::path(root), ec);
    if (ec) {
        return Fail(ErrnoError(fmt::format("resolving {}", root), ec.value()));
    }
    std::string path = abs.lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return Fail(ErrnoError(fmt::format("reading {}", path), errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return Fail(MakeError(fmt::format("{} is not a directory", path)));
    }
    std::unique_ptr<Tree> t(new Tree(reader::root(path), std::move(options)));
    t->Expand(t->Root());
    return t;
}

Tree::Tree(Node root, TreeOptions options)
    : root_(std::move(root)),
      patience_(options.Patience),
      loader_(std::make_unique<loader>(std::move(options.Wake))) {}

Tree::~Tree() { Close(); }

void Tree::Close() { loader_->Close(); }

std::vector<Row> Tree::Rows() {
    std::vector<Row> rows;
    auto walk = [&](auto& self, Node& dir, int depth) -> void {
        for (Node& c : dir.children_) {
            rows.push_back(Row{&c, depth});
            if (c.expanded_) {
                self(self, c, depth + 1);
            }
        }
    };
    walk(walk, root_, 0);
    return rows;
}

uint64_t Tree::ask(std::vector<std::string> dirs, bool refresh) {
    uint64_t id = ++asked_;
    loader_->Ask(id, std::move(dirs), refresh);
    return id;
}

// Gives the read `id` the patience to finish, then takes in whatever has.
bool Tree::settle(uint64_t id) {
    if (patience_.count() > 0) {
        loader_->WaitFor(id, patience_);
    }
    return Poll();
}

bool Tree::Expand(Node& n) {
    if (!n.isDir_) {
        return false;
    }
    bool changed = !n.expanded_;
    n.expanded_ = true;
    if (n.loaded_ || n.pending_ != 0) {
        return changed;
    }
    n.pending_ = ask({n.path_}, false);
    return settle(n.pending_) || changed;
}

bool Tree::Toggle(Node& n) {
    if (n.isDir_ && n.expanded_) {
        n.Collapse();
        return true;
    }
    return Expand(n);
}

bool Tree::Refresh() {
    std::vector<std::string> dirs;
    auto walk = [&](auto& self, const Node& dir) -> void {
        dirs.push_back(dir.path_);
        for (const Node& c : dir.children_) {
            if (c.isDir_ && c.loaded_) {
                self(self, c);
            }
        }
    };
    if (root_.loaded_) {
        walk(walk, root_);
    }
    if (dirs.empty()) {
        return Poll();
    }
    return settle(ask(std::move(dirs), true));
}

bool Tree::Busy() const { return taken_ < asked_; }

bool Tree::Wait(std::chrono::milliseconds timeout) { return loader_->WaitFor(asked_, timeout); }

Node* Tree::find(std::string_view path) {
    if (path == root_.path_) {
        return &root_;
    }
    std::string_view prefix = root_.path_;
    if (!path.starts_with(prefix)) {
        return nullptr;
    }
    path.remove_prefix(prefix.size());
    if (prefix != "/") {
        if (!path.starts_with('/')) {
            return nullptr;
        }
        path.remove_prefix(1);
    }
    Node* n = &root_;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        auto& kids = n->children_;
        auto dirsEnd =
            std::partition_point(kids.begin(), kids.end(), [](const Node& c) { return c.isDir_; });
        auto it = std::lower_bound(kids.begin(), dirsEnd, name,
                                   [](const Node& c, std::string_view v) { return c.name_ < v; });
        if (it == dirsEnd || it->name_ != name) {
            return nullptr;
        }
        n = &*it;
    }
    return n;
}

namespace {

using listings = std::unordered_map<std::string_view, Expected<std::vector<Node>>*>;

}  // namespace

bool Tree::Poll() {
    std::vector<loader::done> finished = loader_->Take();
    bool changed = false;
    for (loader::done& d : finished) {
        taken_ = std::max(taken_, d.id);
        if (!d.refresh) {
            for (loader::listing& l : d.listings) {
                Node* n = find(l.dir);
                if (n == nullptr || n->pending_ != d.id) {
                    continue;  // gone, or refreshed since
                }
                n->pending_ = 0;
                n->loaded_ = true;
                if (l.children) {
                    n->children_ = std::move(*l.children);
                } else {
                    n->children_.clear();
                    if (OnReadError) {
                        OnReadError(l.children.error());
                    }
                }
                changed = true;
            }
            continue;
        }
        listings byDir;
        for (loader::listing& l : d.listings) {
            byDir.emplace(l.dir, &l.children);
        }
        // Directories keep their state under a new listing of their parent; only directories
        // carry any, and both listings have them first, sorted by name.
        auto merge = [&](auto& self, Node& dir) -> void {
            auto it = byDir.find(dir.path_);
            if (it == byDir.end()) {
                return;  // loaded after this refresh was asked for: already current
            }
            if (!*it->second) {
                loader_->Discard(std::exchange(dir.children_, {}));
                return;
            }
            std::vector<Node> old = std::exchange(dir.children_, std::move(*(*it->second)));
            size_t j = 0;
            for (Node& n : dir.children_) {
                if (!n.isDir_) {
                    break;
                }
                while (j < old.size() && old[j].isDir_ && old[j].name_ < n.name_) {
                    ++j;
                }
                if (j == old.size() || !old[j].isDir_ || old[j].name_ != n.name_) {
                    continue;
                }
                Node& was = old[j];
                n.expanded_ = was.expanded_;
                n.loaded_ = was.loaded_;
                n.pending_ = was.pending_;
                n.children_ = std::move(was.children_);
                if (n.loaded_) {
                    self(self, n);
                }
            }
            loader_->Discard(std::move(old));  // what was not taken over
        };
        merge(merge, root_);
        changed = true;
    }
    return changed;
}

std::string DisplayName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        auto [r, size] = utf8::DecodeRune(name);
        if (r < 0x20) {
            r = controlPictures + r;
        } else if (r == 0x7f) {
            r = deletePicture;
        } else if (r >= 0x80 && r < 0xa0) {
            r = utf8::RuneError;
        }
        utf8::AppendRune(out, r);
        name.remove_prefix(size);
    }
    return out;
}

}  // namespace tavrin::filetree
