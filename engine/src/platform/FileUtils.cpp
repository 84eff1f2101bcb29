/*
 * Finds and reads files for the process-wide instance. Names are resolved against the asset root
 * first, then the search paths in the order they were added, and reading goes through that same
 * lookup. The writable directory is kept apart and plays no part in lookups.
 */
#include <engine/platform/FileUtils.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace engine {

FileUtils* FileUtils::getInstance() {
    static FileUtils f;
    return &f;
}

void FileUtils::setAssetRoot(const std::string& dir) {
    root_ = dir;
    if (!root_.empty() && root_.back() != '/') root_ += '/';
}

void FileUtils::addSearchPath(const std::string& dir) { searchPaths_.push_back(dir); }

// Gives an empty string when nothing matches. Absolute names skip the root and the search paths.
std::string FileUtils::fullPathForFilename(const std::string& name) const {
    if (name.empty()) return {};
    // Passing an error code keeps the check from throwing, so an unreadable path counts as not
    // found.
    std::error_code ec;
    auto isFile = [&](const fs::path& p) { return fs::is_regular_file(p, ec); };
    fs::path n(name);
    if (n.is_absolute()) return isFile(n) ? name : std::string();
    if (isFile(fs::path(root_) / n)) return (fs::path(root_) / n).string();
    for (const std::string& d : searchPaths_) {
        fs::path base = fs::path(d).is_absolute() ? fs::path(d) : fs::path(root_) / d;
        if (isFile(base / n)) return (base / n).string();
    }
    return {};
}

// On failure `out` keeps its old contents.
bool FileUtils::readFile(const std::string& name, std::string& out) const {
    std::string path = fullPathForFilename(name);
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

void FileUtils::setWritablePath(const std::string& dir) {
    writable_ = dir.empty() ? "./" : dir;
    if (writable_.back() != '/') writable_ += '/';
    std::error_code ec;
    fs::create_directories(writable_, ec);
}

}  // namespace engine
