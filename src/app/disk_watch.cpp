#include "app/disk_watch.hpp"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "base/path.hpp"

namespace tavrin::app {

FileStamp StampOf(const std::string& path) {
    // One stat call: this runs for every open file on every turn of the loop.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return {};
    }
    FileStamp s{.exists = true};
    if (S_ISREG(st.st_mode)) {
        s.regular = true;
        s.size = static_cast<std::uintmax_t>(st.st_size);
    }
    s.modSeconds = st.st_mtim.tv_sec;
    s.modNanoseconds = st.st_mtim.tv_nsec;
    return s;
}

void FileWatch::Publish(Stamps stamps) {
    auto next = std::make_shared<const Stamps>(std::move(stamps));
    published_.With([&](std::shared_ptr<const Stamps>& p) { p.swap(next); });
    // The previous map is released here, outside the lock.
}

bool FileWatch::Changed() {
    std::shared_ptr<const Stamps> stamps =
        published_.With([](std::shared_ptr<const Stamps>& p) { return p; });
    if (!stamps) {
        return false;
    }
    for (const auto& [path, stamp] : *stamps) {
        if (StampOf(path) != stamp) {
            return true;
        }
    }
    return false;
}

DiskWatch::DiskWatch(platform::Wake wake, std::chrono::milliseconds interval)
    : wake_(std::move(wake)), interval_(interval) {}

void DiskWatch::Start() {
    if (thread_.joinable()) {
        return;
    }
    thread_ = std::jthread([this](std::stop_token stop) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lock(m);
        // Nothing notifies cv: the wait ends when the interval passes or a stop is requested.
        while (!cv.wait_for(lock, stop, interval_, [] { return false; }) &&
               !stop.stop_requested()) {
            if (watch_.Changed()) {
                wake_();
            }
        }
    });
}

void DiskWatch::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

FileStamp DiskWatch::Stamp(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    FileStamp now = StampOf(path);
    stamps_[CanonicalKey(path)] = now;
    return now;
}

DiskWatch::Seen DiskWatch::Look(const std::string& key, const std::string& path) {
    FileStamp now = StampOf(path);
    auto [it, first] = stamps_.try_emplace(key, now);
    bool changed = !first && it->second != now;
    it->second = now;
    seen_.insert(key);
    return {changed, now};
}

void DiskWatch::EndLook() {
    std::erase_if(stamps_, [&](const auto& kv) { return !seen_.contains(kv.first); });
    // Published only when something moved, so a turn without changes takes no lock and copies
    // nothing.
    if (stamps_ != published_) {
        published_ = stamps_;
        watch_.Publish(stamps_);
    }
}

}  // namespace tavrin::app
