// SettingsStore: typed bool, int and string values by key, persisted in SQLite in the writable
// directory. Every write is durable on its own (no flush call) and survives the process being
// killed at any moment; while another program holds the file's write lock, writes are kept in
// memory (and read back from there) and written off the frame once it is free. Every write is
// written to the trace.
#pragma once

#include <memory>
#include <string>

namespace engine {

class SettingsStore {
public:
    /// The store in the writable directory (opened on first use). When that file cannot be
    /// opened, a store in memory for this run, with a warning.
    static SettingsStore* getInstance();
    /// Closes the shared store (the next getInstance opens it again, e.g. in another directory).
    static void shutdown();

    /// Opens (creating) a store file. A file that cannot serve as the store (not a database,
    /// damaged inside (PRAGMA integrity_check), read-only, another table shape, a symbolic link)
    /// is renamed to `<path>.broken-<time>` with a warning, and a fresh store takes its place
    /// holding what could still be read of the old one (nothing through a link). False with a
    /// message when even that fails (a missing or locked folder, a full disk).
    bool open(const std::string& path, std::string* error = nullptr);
    /// A store in memory that lives until it is closed: for a run whose file cannot be opened.
    bool openInMemory();
    bool isOpen() const;
    /// Open, but in memory only (openInMemory): nothing written survives the run.
    bool isInMemory() const;

    bool getBool(const std::string& key, bool def = false);
    /// A stored integer beyond int's range (the host side may write 64-bit values) reads as the
    /// nearest limit, INT_MIN or INT_MAX.
    int getInt(const std::string& key, int def = 0);
    std::string getString(const std::string& key, const std::string& def = "");
    void setBool(const std::string& key, bool v);
    void setInt(const std::string& key, int v);
    void setString(const std::string& key, const std::string& v);

    SettingsStore();
    ~SettingsStore();
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
