#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"

// The project tree: a directory tree loaded lazily, one directory at a time, by a reader thread.
namespace tavrin::filetree {

// How long an action waits for the directories it asked for before it lets the UI go on and
// shows them when they arrive: long enough that an ordinary directory appears at once, short
// enough that a huge or slow one costs the UI no more than a frame.
inline constexpr std::chrono::milliseconds DefaultPatience{10};

// One entry of the tree. A symbolic link is not followed: a link to a directory is a file here.
// Children are directories first, then the other entries, each sorted by name in byte order.
class Node {
public:
    const std::string& Name() const { return name_; }  // as on disk: any bytes but '/' and NUL
    const std::string& Path() const { return path_; }  // the parent's path joined with the name
    bool IsDir() const { return isDir_; }
    bool Expanded() const { return expanded_; }
    bool Loaded() const { return loaded_; }
    // Whether its children have been asked for and not yet arrived.
    bool Reading() const { return pending_ != 0; }
    const std::vector<Node>& Children() const { return children_; }

    // Hides the children; they stay loaded.
    void Collapse() { expanded_ = false; }

private:
    friend class Tree;
    friend struct reader;  // builds the nodes of a directory listing

    std::string name_;
    std::string path_;
    bool isDir_ = false;
    bool expanded_ = false;
    bool loaded_ = false;
    uint64_t pending_ = 0;  // the read on its way for the children; 0 for none
    std::vector<Node> children_;
};

// One row of the flattened tree: a node and its depth (0 for the root's children).
struct Row {
    Node* Item = nullptr;
    int Depth = 0;
};

struct TreeOptions {
    // Called on the reader thread whenever a read has finished, so the UI thread comes round to
    // Poll. Must be safe to call from any thread; may be empty.
    std::function<void()> Wake;
    std::chrono::milliseconds Patience = DefaultPatience;
};

class loader;

// A directory tree rooted at a project directory. Only the UI thread calls it; directories are
// read on a thread of its own, and their children join the tree in Poll (Expand and Refresh
// poll too, after waiting up to the patience for what they asked for).
//
// References to nodes and rows hold until the next Expand, Toggle, Refresh or Poll, which may
// rebuild any level of the tree.
class Tree {
public:
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ~Tree();

    Node& Root() { return root_; }
    const Node& Root() const { return root_; }

    // Every visible node depth first: each child of the root, and after an expanded directory its
    // own rows one level deeper. The root is not a row. Built anew on each call.
    std::vector<Row> Rows();

    // Shows a directory's children, asking for them first when they are not loaded; nothing for
    // a file. Whether the rows changed.
    bool Expand(Node& n);
    // Collapses an expanded directory and expands another. Whether the rows changed.
    bool Toggle(Node& n);
    // Reads every loaded directory again: new entries appear, removed ones go, and directories
    // that stay keep whether they were open, at every level. A directory that cannot be read
    // any more has no children. Whether the rows changed by the time it returns.
    bool Refresh();
    // Takes in the reads that have finished. Whether the rows changed.
    bool Poll();

    // Whether a read asked for has not been taken in yet.
    bool Busy() const;
    // Waits up to `timeout` for every read asked for to finish, without taking them in; whether
    // they all did.
    bool Wait(std::chrono::milliseconds timeout);

    // Stops the reader thread; safe to call twice. Reads still on their way are dropped.
    void Close();

    // Called on the UI thread, from Poll, when a directory the user opened cannot be read. It
    // shows as empty either way.
    std::function<void(const Error&)> OnReadError;

private:
    friend Expected<std::unique_ptr<Tree>> New(std::string_view root, TreeOptions options);
    Tree(Node root, TreeOptions options);

    uint64_t ask(std::vector<std::string> dirs, bool refresh);
    bool settle(uint64_t id);
    Node* find(std::string_view path);

    Node root_;
    std::chrono::milliseconds patience_;
    uint64_t asked_ = 0;  // id of the last read asked for
    uint64_t taken_ = 0;  // id of the last read taken in
    std::unique_ptr<loader> loader_;
};

// A tree of the directory `root`, made absolute (failure: "resolving %s: %w"), which must be a
// directory ("reading %s: %w" when it cannot be inspected, "%s is not a directory" otherwise).
// The root is named after the last element of its path and expanded at once.
[[nodiscard]] Expected<std::unique_ptr<Tree>> New(std::string_view root, TreeOptions options = {});

// The children of the directory `path` as they are on disk: every entry except ".git",
// directories first, each part sorted by name in byte order. Fails with "reading %s: %w".
[[nodiscard]] Expected<std::vector<Node>> ReadChildren(const std::string& path);

// A file name as it may be shown: control characters become their visible control pictures
// (ESC shows as "␛") and bytes that are not UTF-8 become "\uFFFD", so no name can act on the
// terminal. The name itself, and the path the tree opens, stay as they are on disk.
std::string DisplayName(std::string_view name);

}  // namespace tavrin::filetree
