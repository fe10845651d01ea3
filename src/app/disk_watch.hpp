#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "base/guarded.hpp"
#include "platform/wake.hpp"

namespace tavrin::app {

inline constexpr std::chrono::milliseconds defaultFileWatchInterval{1000};

// What the editor last knew of a file on disk; a difference means someone wrote it.
struct FileStamp {
    bool exists = false;
    bool regular = false;  // a file with content someone wrote, not a directory or a device
    std::uintmax_t size = 0;
    int64_t modSeconds = 0;
    int64_t modNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp now, following symbolic links; a file that cannot be queried does not exist.
FileStamp StampOf(const std::string& path);

// Stamps by canonical key.
using Stamps = std::map<std::string, FileStamp>;

// The stamps of the open files as the UI thread last saw them, published for the watcher thread,
// which only compares. The map is replaced whole, never changed in place, so the watcher takes a
// reference under the lock and queries the disk after letting go of it.
class FileWatch {
public:
    void Publish(Stamps stamps);
    // Whether any published file's stamp differs from the disk now.
    bool Changed();

private:
    Guarded<std::shared_ptr<const Stamps>> published_;
};

// Notices files changed by other programs. The UI thread looks at every open file once a turn
// (Look between BeginLook and EndLook) and reacts to what changed; between turns a watcher thread
// compares the published stamps with the disk once an interval and wakes the loop when one
// differs. The thread never changes a stamp: the UI thread re-stamps and re-publishes, after
// which the watcher agrees again.
class DiskWatch {
public:
    explicit DiskWatch(platform::Wake wake,
                       std::chrono::milliseconds interval = defaultFileWatchInterval);
    ~DiskWatch() { Stop(); }
    DiskWatch(const DiskWatch&) = delete;
    DiskWatch& operator=(const DiskWatch&) = delete;

    // Starts the watcher thread, if it is not running.
    void Start();
    // Stops and joins it. Safe to call twice.
    void Stop();

    // Records the file's stamp now as the editor's own doing (after opening, saving or
    // reloading it): no change is reported for it. Returns that stamp, which the document keeps
    // as what its text was read from or written to. An empty path does nothing and gives the
    // stamp of no file.
    FileStamp Stamp(const std::string& path);

    // What one look found of a file.
    struct Seen {
        bool changed = false;  // the stamp differs from the last one recorded
        FileStamp now;
    };

    // One turn's look at the open files: Look for each (its canonical key and path), which
    // answers whether the file changed since it was last stamped; a file seen for the first time
    // is only stamped. EndLook forgets the files not looked at and publishes the rest.
    void BeginLook() { seen_.clear(); }
    Seen Look(const std::string& key, const std::string& path);
    void EndLook();

private:
    platform::Wake wake_;
    std::chrono::milliseconds interval_;
    // Exactly the files shown in editing windows as of the last turn. UI thread only.
    Stamps stamps_;
    std::set<std::string> seen_;
    Stamps published_;  // what watch_ was last given, so an unchanged turn publishes nothing
    // Shared with the thread, which outlives no DiskWatch: Stop joins it.
    FileWatch watch_;
    // Reads watch_ once an interval and calls wake_ when the disk differs; touches nothing else.
    std::jthread thread_;
};

}  // namespace tavrin::app
