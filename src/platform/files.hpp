#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.hpp"

// Writing files so that nothing is lost: the one writer behind saving a document and writing a
// project file, new files that must not replace anything, and the user's directories for state.
namespace tavrin::platform {

// The file exists and the process may not write it, or its permission bits let nobody write it
// (the owner marked it read-only; root would otherwise replace it without a word). WriteFile
// replaces such a file only with WriteOptions::Force.
inline constexpr Sentinel ErrReadOnly{"read-only file"};

// Streams a file's new content into `fd` with write(2) from the file's start; returns 0, or the
// errno of the write that failed. Called once per write.
using ContentWriter = std::function<int(int fd)>;

struct WriteOptions {
    // Replace a file that is read-only (ErrReadOnly) after all: the user was asked. A file the
    // process owns but may not write is made writable for the moment of the write when it has
    // to be written in place.
    bool Force = false;
    // The permission bits of a file that does not exist yet, less the umask.
    mode_t NewFileMode = 0644;
    // NewFileMode exactly, whatever the umask (files meant to be shared, such as project files).
    bool ExactNewFileMode = false;
    // A directory of the user's own for the backup copy of a file written in place when the
    // file's own directory cannot hold one; empty: $TMPDIR, else /tmp. Made when missing.
    std::string BackupDir;
};

// A write that succeeded, with what the user should still hear about it.
struct Written {
    // Empty, or why the write may not survive a crash of the machine although it is complete:
    // the directory could not be flushed after the new file took the old one's name.
    std::string Warning;
    bool operator==(const Written&) const = default;
};

// Writes a file so that, whatever fails, the old content stays whole and nothing is left behind,
// and so that the file stays what it was:
//
//   - A symbolic link at `path` is followed (a chain of them too) and the file it names is
//     written; the link stays a link. A link to nothing creates the file it names.
//   - Normally a temporary file in the target's directory receives the content, is flushed to
//     disk, takes the target's name by a rename, and then the directory is flushed. It gets the
//     old file's permission bits (set-id and sticky bits are not carried over), owner and group,
//     as far as the process may set them; a group that cannot be kept gets no more access than
//     others had. A new file gets NewFileMode.
//   - A file with several hard links, or one in a directory where no file can be created, is
//     written in place, so that every name keeps seeing it: its old content is first copied to a
//     backup beside it (or in BackupDir) and flushed; should the write fail, the old content is
//     put back; the backup is removed afterwards (it is kept, and named in the error, only when
//     the old content could not be put back).
//   - A read-only file (ErrReadOnly) is replaced only with Force. A directory or any other kind
//     of file that is not a regular file is refused.
//
// The one durability rule: the data is flushed (fsync) before it is given the file's name, and
// the directory after a rename. A file system that cannot flush (EINVAL) is taken as flushed.
// Only a failure to flush the directory after a successful rename is a Warning: the file is
// complete and in place by then. Errors carry only the step that failed and its cause; callers
// add the action and the path.
//
// A file-size limit must fail a write with EFBIG rather than end the process: SIGXFSZ has to be
// ignored (the terminal screen does so when it starts).
[[nodiscard]] Expected<Written> WriteFile(const std::string& path, const ContentWriter& content,
                                          const WriteOptions& options = {});
[[nodiscard]] Expected<Written> WriteFile(const std::string& path, std::string_view data,
                                          const WriteOptions& options = {});

// Creates `path`, which must not exist (EEXIST: "file exists"), with the permission bits `mode`
// less the umask, writes `content` and flushes the file and its directory (a failure of the last
// is a Warning, as for WriteFile). On any failure no file is left at `path`.
[[nodiscard]] Expected<Written> CreateNewFile(const std::string& path, const ContentWriter& content,
                                              mode_t mode);

// Creates `dir` and its missing parents with `mode` less the umask; an existing directory is
// fine. Fails with "mkdir <dir>: <cause>".
[[nodiscard]] Status MakeDirs(const std::string& dir, mode_t mode);

// The user's directory for `name`'s state: $XDG_STATE_HOME/<name> when that variable is set and
// absolute, else $HOME/.local/state/<name>; empty when neither can be determined. Not created.
std::string UserStateDir(std::string_view name);

// Writes all of `data` to `fd`, retrying interrupted and short writes; returns 0 or the errno.
int WriteAll(int fd, std::string_view data);

}  // namespace tavrin::platform
