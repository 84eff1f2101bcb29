// FileUtils: where assets and writable files live.
//
// A bare name ("soundOn.png") is looked up in the asset root and then in each search directory,
// in the order they were appended; a name with a directory part ("sounds/bg.mp3") is relative to
// the asset root (and, failing that, to each search directory). Absolute paths are used as given.
#pragma once

#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils* getInstance();

    void setAssetRoot(const std::string& dir);
    const std::string& getAssetRoot() const { return root_; }
    /// Appends a directory (relative to the asset root, or absolute) to the search paths.
    void addSearchPath(const std::string& dir);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }
    void clearSearchPaths() { searchPaths_.clear(); }

    /// The full path of an asset, or "" when no directory holds it.
    std::string fullPathForFilename(const std::string& name) const;
    bool isFileExist(const std::string& name) const { return !fullPathForFilename(name).empty(); }
    /// Whole file as bytes; false when missing or unreadable.
    bool readFile(const std::string& name, std::string& out) const;

    /// The writable directory, always ending with '/'; created when set.
    void setWritablePath(const std::string& dir);
    const std::string& getWritablePath() const { return writable_; }

private:
    std::string root_;
    std::vector<std::string> searchPaths_;
    std::string writable_ = "./";
};

}  // namespace engine
