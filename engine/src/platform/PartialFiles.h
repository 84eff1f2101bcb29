// Partial files: a file is written under a temporary name beside its target,
// "<target>.part-<16 hex digits>" (beside it, so the rename over the target stays on one file
// system), and renamed over the target once it is whole and on disk, so the target never shows a
// cut file. The downloads and the screen captures write this way. Private to the engine.
//
// A process that is killed leaves its partial files behind, so each one is held under an
// exclusive flock for as long as its writer has it open (the kernel drops the lock when the
// process dies): a clean-up removes only unlocked ones, and a file being written, in this process
// or another, keeps its name. Writers keep the file open until it has been renamed.
#pragma once

#include <cstddef>
#include <string>

namespace engine::detail {

/// A partial file open for writing and locked (`fd` -1, with errno set, when it could not be made).
struct PartialFile {
    int fd = -1;
    std::string path;
};

/// Removes the stale partial files of `target`, then creates a new one for it (exclusively: never
/// someone else's file), open for writing and locked. Any thread. The caller writes, renames
/// `path` over the target and only then closes `fd`; on failure it removes `path` and closes.
PartialFile createPartialFile(const std::string& target);

/// Writes `size` bytes to a partial file beside `target`, flushes them to disk and renames the file
/// over `target`: a failure leaves whatever stood under `target` before, and no partial file.
/// 0, or the errno of the step that failed. Any thread.
int replaceWhole(const std::string& target, const void* data, std::size_t size);

/// Removes the partial files in `dir` (its top level; of the file name `target` only, when given)
/// that no writer holds locked, with those of the names captures had before ("<target>.part-<pid>-
/// <n>"). Any thread.
void removeStalePartialFiles(const std::string& dir, const std::string& target = "");

}  // namespace engine::detail
