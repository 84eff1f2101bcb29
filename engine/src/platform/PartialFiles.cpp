/*
 * Writes files under a random partial name and clears away those whose writer is gone.
 * createPartialFile sweeps the target's stale files, then opens and locks a new one, all under one
 * process-wide mutex; replaceWhole builds on it to write, sync, rename and close. The sweep tells
 * stale from live by trying the file lock without waiting.
 */
#include "platform/PartialFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace fs = std::filesystem;

namespace engine::detail {

namespace {
constexpr const char* kPartMarker = ".part-";
constexpr std::size_t kPartDigits = 16;

// Creating a partial file and taking its lock are one step for the clean-up in this process.
std::mutex& partialFilesMutex() {
    static std::mutex m;
    return m;
}

bool allOf(const std::string& s, int (*is)(int)) {
    if (s.empty()) return false;
    for (char c : s)
        if (!is(static_cast<unsigned char>(c))) return false;
    return true;
}

// True for "<target>.part-<16 hex digits>", or "<target>.part-<digits>-<digits>" as captures were
// named before (any target when `target` is empty).
bool isPartialName(const std::string& name, const std::string& target) {
    // The last marker counts, so a target that itself contains ".part-" is still split in the
    // right place.
    std::size_t marker = name.rfind(kPartMarker);
    if (marker == std::string::npos || marker == 0) return false;
    if (!target.empty() && (marker != target.size() || name.compare(0, target.size(), target) != 0)) return false;
    std::string tail = name.substr(marker + std::strlen(kPartMarker));
    if (tail.size() == kPartDigits && allOf(tail, std::isxdigit)) return true;
    // "shot.png.part-412-3" has the tail "412-3", cut into "412" and "3"; allOf refuses an empty
    // half, so "412-" does not match.
    std::size_t dash = tail.find('-');
    return dash != std::string::npos && allOf(tail.substr(0, dash), std::isdigit) &&
           allOf(tail.substr(dash + 1), std::isdigit);
}

// Call with partialFilesMutex held: the generator is shared and has no lock of its own.
std::string randomSuffix() {
    static std::mt19937_64 rng(std::random_device{}());
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", (unsigned long long)rng());
    return b;
}

void removeStaleLocked(const std::string& dir, const std::string& target) {
    std::error_code ec;
    for (fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path path = it->path();
        if (!isPartialName(path.filename().string(), target)) continue;
        std::error_code sec;
        if (!fs::is_regular_file(it->symlink_status(sec))) continue;
        // O_NOFOLLOW refuses a link swapped in since the check above, and O_NONBLOCK keeps the
        // open from hanging on a FIFO.
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A writer may rename its file between the open and the lock here, and unlink goes by
        // name, so device and inode must match first.
        struct stat held {
        }, named{};
        // Only unlocked, and only if the name still is this file.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlink(path.c_str());
        ::close(fd);
    }
}
}  // namespace

void removeStalePartialFiles(const std::string& dir, const std::string& target) {
    std::lock_guard<std::mutex> lock(partialFilesMutex());
    removeStaleLocked(dir, target);
}

PartialFile createPartialFile(const std::string& target) {
    fs::path t(target);
    std::lock_guard<std::mutex> lock(partialFilesMutex());
    // An empty name would match the partial files of any target, so the sweep is skipped. The
    // mutex is already held, hence removeStaleLocked and not removeStalePartialFiles.
    if (std::string name = t.filename().string(); !name.empty()) removeStaleLocked(t.parent_path().string(), name);
    PartialFile p;
    p.path = target + kPartMarker + randomSuffix();
    p.fd = ::open(p.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (p.fd >= 0 && flock(p.fd, LOCK_EX) != 0) {
        // close and unlink may overwrite errno, which the caller reads.
        int err = errno;
        ::close(p.fd);
        ::unlink(p.path.c_str());
        p.fd = -1;
        errno = err;
    }
    return p;
}

int replaceWhole(const std::string& target, const void* data, std::size_t size) {
    PartialFile partial = createPartialFile(target);
    if (partial.fd < 0) return errno;
    const char* bytes = static_cast<const char*>(data);
    int err = 0;
    // A write may take less than asked: if 6 of 10 bytes go out, the next call offers the last 4.
    // A return of zero becomes EIO, so the loop cannot spin.
    for (std::size_t done = 0; done < size && !err;) {
        ssize_t n = ::write(partial.fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            err = n < 0 ? errno : EIO;
        else
            done += std::size_t(n);
    }
    if (!err && ::fsync(partial.fd) != 0) err = errno;
    // Closed (and unlocked) only once it has its final name or is gone.
    if (!err && std::rename(partial.path.c_str(), target.c_str()) != 0) err = errno;
    if (err) ::unlink(partial.path.c_str());
    ::close(partial.fd);  // the data is on disk already
    return err;
}

}  // namespace engine::detail
