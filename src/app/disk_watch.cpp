// Files changed by other programs: a watcher thread compares the open files' stamps with the
// disk once a period and wakes the loop; the UI thread then reloads what it can.
#include <sys/stat.h>

#include <condition_variable>
#include <filesystem>
#include <stop_token>
#include <system_error>
#include <thread>

#include "app/app.hpp"

namespace tavrin::app {

namespace fs = std::filesystem;

namespace {

std::string baseName(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    return name.empty() ? path : name;
}

}  // namespace

std::string pathKey(const std::string& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) {
        return path;
    }
    fs::path canon = fs::weakly_canonical(abs, ec);
    return ec ? abs.lexically_normal().string() : canon.string();
}

fileStamp stampOf(const std::string& path) {
    // One stat call: this runs for every open file on every turn of the loop.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    fileStamp s{.exists = true};
    if (S_ISREG(st.st_mode)) {
        s.size = static_cast<std::uintmax_t>(st.st_size);
    }
    s.modSeconds = st.st_mtim.tv_sec;
    s.modNanoseconds = st.st_mtim.tv_nsec;
    return s;
}

void fileWatch::publish(std::map<std::string, fileStamp> stamps) {
    std::lock_guard lock(mu_);
    stamps_ = std::move(stamps);
}

bool fileWatch::changed() {
    std::lock_guard lock(mu_);
    for (const auto& [path, stamp] : stamps_) {
        if (stampOf(path) != stamp) {
            return true;
        }
    }
    return false;
}

std::function<void()> App::watchFiles() {
    // A test clock stands in for the ticker too: the test runs the turns that look at the disk.
    if (!realClock_) {
        return [] {};
    }
    // Reads fileWatch_ (under its mutex) and wakes the loop; touches nothing else. Joined by the
    // returned function, which Run calls before it returns.
    auto watcher = std::make_shared<std::jthread>([this](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        while (!cv.wait_for(lock, stop, fileWatchInterval_, [] { return false; }) &&
               !stop.stop_requested()) {
            if (fileWatch_.changed()) {
                wake();
            }
        }
    });
    return [watcher] {
        watcher->request_stop();
        if (watcher->joinable()) {
            watcher->join();
        }
    };
}

void App::stampFile(const std::string& path) {
    if (!path.empty()) {
        fileStamps_[pathKey(path)] = stampOf(path);
    }
}

void App::reloadChangedFiles() {
    std::map<std::string, fileStamp> seen;
    // A copy: a reload re-titles windows but must not be disturbed by the list changing.
    std::vector<ui::Window*> windows = desktop_.Windows();
    for (ui::Window* w : windows) {
        document* d = documentOf(w);
        if (!d || d->buf->Path().empty()) {
            continue;
        }
        if (d->keyOf != d->buf->Path()) {
            d->keyOf = d->buf->Path();
            d->key = pathKey(d->keyOf);
        }
        const std::string& key = d->key;
        fileStamp now = stampOf(d->buf->Path());
        auto before = fileStamps_.find(key);
        bool changed = before != fileStamps_.end() && before->second != now;
        fileStamps_[key] = now;
        seen[key] = now;
        if (changed) {
            fileChangedOnDisk(w);
        }
    }
    // Closed files are forgotten; a reload above may have re-stamped a file, so take the map's
    // latest value for each open one.
    for (auto& [key, stamp] : seen) {
        stamp = fileStamps_[key];
    }
    // Published only when something moved, so a turn without changes takes no lock and copies
    // nothing.
    fileStamps_ = std::move(seen);
    if (fileStamps_ != publishedStamps_) {
        publishedStamps_ = fileStamps_;
        fileWatch_.publish(fileStamps_);
    }
}

void App::fileChangedOnDisk(ui::Window* window) {
    document* d = documentOf(window);
    std::string name = baseName(d->buf->Path());
    if (d->buf->Modified()) {
        Message(name + " changed on disk; your unsaved changes are kept");
        return;
    }
    if (reloadFromDisk(window)) {
        Message("Reloaded " + name);
    }
}

bool App::reloadFromDisk(ui::Window* window) {
    document* d = documentOf(window);
    auto reloaded = d->buf->Reload();
    stampFile(d->buf->Path());
    if (!reloaded || !*reloaded) {
        return false;
    }
    d->view->RefreshSyntax();
    window->SetTitle(windowTitle(*d->buf));
    return true;
}

}  // namespace tavrin::app
