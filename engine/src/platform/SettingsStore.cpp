// SettingsStore on SQLite: one table settings(key TEXT PRIMARY KEY, type TEXT, value), one
// autocommit statement per write, prepared statements with bound parameters only.
//
// Durability: journal_mode=WAL with synchronous=NORMAL. A commit is in the WAL (the OS page cache)
// when the write returns, so a killed process loses nothing it was told was written; only a power
// cut can lose the last commits, which is the trade the game makes for a ~15 µs write.
//
// Checkpoints: SQLite's own autocheckpoint would copy the WAL back into the database inside
// whichever write crosses the threshold (an ~11 ms stall on the frame). It is switched off; a WAL
// hook tells a background thread with its own connection when the WAL has grown, and that thread
// runs a PASSIVE checkpoint, which never blocks the writer. Closing the store checkpoints the rest.
// The WAL starts over from its beginning at the first write after a complete checkpoint, so a
// store written a few times a second stays small. Only a writer that never pauses pushes the WAL
// past 16 MiB; then a RESTART checkpoint holds writers back for a moment to start it over.
//
// Another program holding the write lock: a write waits at most kFrameBusyMs for it. Past that the
// value is kept in memory (reads see it at once) and the background thread writes it, waiting as
// long as it must, off the frame; later writes join it there, in order. Closing writes what is
// left (waiting up to kBusyTimeoutMs) and names what could not be written. (Such a value is not
// durable until the lock is free: a kill before then loses it. Without another program's lock,
// which the game's own runs never take, every write is durable when it returns, as above; the
// store's own RESTART checkpoint is waited out, not queued behind.)
//
// Checks at open: the file must not be a symbolic link (SQLITE_OPEN_NOFOLLOW on the folder's real
// path, so a folder reached through a link is fine) and must pass PRAGMA integrity_check; a store
// that fails either is moved aside like any store that will not open.
//
// Sections: values and the background writer (Pending, Backlog, Background) - the store
// (SettingsStore::Impl) - opening (checks, recovery, in memory) - reads - writes.
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/SettingsStore.h>

#include "platform/Threads.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace engine {

namespace {
// How long a write on the frame waits for another program's write lock before it hands the value
// to the background thread; and how long that thread (and closing) waits at a time.
constexpr int kFrameBusyMs = 5;
constexpr int kBusyTimeoutMs = 2000;
// Between two tries of the background thread at a store still locked.
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// WAL pages (4 KiB each) after which the background checkpoint runs.
constexpr int kCheckpointPages = 256;
constexpr int kRestartPages = 4096;
// The WAL file is cut back to this size when it starts over after a checkpoint.
const char* kWalSizeLimit = "PRAGMA journal_size_limit=1048576";

const char* kSchema =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value) WITHOUT ROWID";
const char* kSelect = "SELECT type, value FROM settings WHERE key = ?1";
const char* kUpsert =
    "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value";

std::unique_ptr<SettingsStore>& sharedStore() {
    static std::unique_ptr<SettingsStore> s;
    return s;
}

bool busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

/// One typed value as it is bound into the upsert.
// --- values and the background writer -----------------------------------------------------------

struct Value {
    const char* type;  // "bool", "int", "string" (static strings)
    sqlite3_int64 number = 0;
    std::string text;
    bool isText = false;
    void bind(sqlite3_stmt* st, int i) const {
        if (isText)
            sqlite3_bind_text(st, i, text.data(), int(text.size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(st, i, number);
    }
};

/// A value not yet in the file (the store was locked), with the number of the write that made it.
struct Pending {
    Value value;
    uint64_t seq = 0;
};
using PendingMap = std::map<std::string, Pending>;

// Upserts every value of `values` in one transaction on `db`; SQLITE_OK or the failing code.
int writeAll(sqlite3* db, const PendingMap& values) {
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_stmt* put = nullptr;
    rc = sqlite3_prepare_v2(db, kUpsert, -1, &put, nullptr);
    for (auto it = values.begin(); rc == SQLITE_OK && it != values.end(); ++it) {
        sqlite3_bind_text(put, 1, it->first.data(), int(it->first.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(put, 2, it->second.value.type, -1, SQLITE_STATIC);
        it->second.value.bind(put, 3);
        rc = sqlite3_step(put) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        sqlite3_reset(put);
    }
    sqlite3_finalize(put);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return rc;
}

// The values written while the store was locked, shared by the writer and the background thread.
struct Backlog {
    std::mutex mutex;  // taken after SettingsStore::Impl::mutex, never before it
    PendingMap values;
    uint64_t seq = 0;
    // Set while the background thread's RESTART checkpoint holds writers back: a wait for the
    // store's own checkpoint is short and ends, so a write waits it out and stays durable.
    std::atomic<bool> restarting{false};
};

// The background thread, on its own connection: PASSIVE checkpoints when the writer says the WAL
// has grown, and the values of the backlog while there are any.
class Background {
public:
    Background(const std::string& path, Backlog& backlog) : path_(path), backlog_(backlog) {
        thread_ = std::thread([this] { run(); });
    }
    ~Background() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
            stopping_ = true;  // ends a wait for the lock at once: closing makes the last try
        }
        cv_.notify_one();
        thread_.join();
    }
    void requestCheckpoint() { wake(checkpoint_); }
    void requestWrite() { wake(write_); }

private:
    void wake(bool& flag) {
        {
            std::lock_guard<std::mutex> lock(m_);
            flag = true;
        }
        cv_.notify_one();
    }

    // Writes the backlog as it stands; what was written again meanwhile stays for the next round.
    // False while the store is still locked.
    bool writeBacklog(sqlite3* db) {
        PendingMap snapshot;
        {
            std::lock_guard<std::mutex> lock(backlog_.mutex);
            snapshot = backlog_.values;
        }
        if (snapshot.empty()) return true;
        if (!db || writeAll(db, snapshot) != SQLITE_OK) return false;
        std::lock_guard<std::mutex> lock(backlog_.mutex);
        for (const auto& [key, p] : snapshot) {
            auto it = backlog_.values.find(key);
            if (it != backlog_.values.end() && it->second.seq == p.seq) backlog_.values.erase(it);
        }
        return backlog_.values.empty();
    }

    void run() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                            nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        } else {
            sqlite3_busy_handler(db, &Background::onBusy, this);
            // A connection learns that the file is in WAL mode only by reading it; until then a
            // checkpoint on it silently does nothing.
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        }
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || checkpoint_ || write_; });
            if (stop_) break;
            bool checkpoint = std::exchange(checkpoint_, false);
            bool write = std::exchange(write_, false);
            lock.unlock();
            if (write && !writeBacklog(db)) {
                // Still locked: try again after a pause (closing takes over what is left).
                lock.lock();
                cv_.wait_for(lock, kRetryPause, [this] { return stop_; });
                write_ = true;
                continue;
            }
            int logPages = 0;
            if (db && checkpoint) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, nullptr);
            // A writer that never pauses never lets the WAL start over; past this size, hold
            // writers back briefly (RESTART) so that the file stays bounded.
            if (db && logPages >= kRestartPages) {
                backlog_.restarting = true;
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
                backlog_.restarting = false;
            }
            lock.lock();
        }
        lock.unlock();
        sqlite3_close(db);
    }

    // Waits up to kBusyTimeoutMs for a lock, less when the store is closing.
    static int onBusy(void* self, int tries) {
        if (tries >= kBusyTimeoutMs || static_cast<Background*>(self)->stopping_) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }

    std::string path_;
    Backlog& backlog_;
    std::atomic<bool> stopping_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false, checkpoint_ = false, write_ = false;
    std::thread thread_;
};
}  // namespace

// --- the store ----------------------------------------------------------------------------------

struct SettingsStore::Impl {
    std::mutex mutex;  // the store may be used from any thread; one statement at a time
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    std::string path;
    bool inMemory = false;
    bool warnedDropped = false, warnedLocked = false;
    Backlog backlog;
    std::unique_ptr<Background> background;

    /// Opens `file` (at its folder's real path `real`) as the store; SQLITE_OK, or the failing
    /// code with the reason in `why`.
    int openFile(const std::string& file, const std::string& real, std::string& why);
    /// A store in memory for this run only (when no file can serve).
    bool openMemory(const std::string& file);

    void close() {
        background.reset();
        // What the background thread could not write yet: one more try, waiting a while.
        std::lock_guard<std::mutex> lock(backlog.mutex);
        if (!backlog.values.empty()) {
            int rc = SQLITE_MISUSE;
            if (db) {
                sqlite3_busy_timeout(db, kBusyTimeoutMs);
                rc = writeAll(db, backlog.values);
            }
            if (rc != SQLITE_OK)
                warn("settings: %zu values could not be written to %s (%s); they are lost", backlog.values.size(),
                     path.c_str(), db ? sqlite3_errstr(rc) : "not open");
            backlog.values.clear();
        }
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        select = upsert = nullptr;
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    // The main connection's busy handler: about kFrameBusyMs for another program's lock, as long
    // as kBusyTimeoutMs for the store's own RESTART checkpoint.
    static int onBusy(void* self, int tries) {
        auto* impl = static_cast<Impl*>(self);
        int limitMs = impl->backlog.restarting ? kBusyTimeoutMs : kFrameBusyMs;
        if (tries >= limitMs) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }

    static int onWalCommit(void* self, sqlite3* db, const char*, int pages) {
        auto* impl = static_cast<Impl*>(self);
        if (pages < kCheckpointPages) return SQLITE_OK;
        if (impl->background)
            impl->background->requestCheckpoint();
        else  // no threads (a browser): the writer checkpoints itself, as SQLite's own would
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return SQLITE_OK;
    }

    // Keeps `v` for the background thread to write.
    void keep(const std::string& key, Value v) {
        backlog.values[key] = Pending{std::move(v), ++backlog.seq};
        if (background) background->requestWrite();
    }

    void write(const std::string& key, Value v) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!upsert) {
            if (!warnedDropped) {
                warnedDropped = true;
                warn("settings: store %s is not open; writes are dropped (first: key \"%s\")",
                     path.empty() ? "(none)" : path.c_str(), key.c_str());
            }
            return;
        }
        std::lock_guard<std::mutex> held(backlog.mutex);
        // While values wait for the lock, later ones wait behind them, so none overtakes another.
        if (!backlog.values.empty()) return keep(key, std::move(v));
        sqlite3_bind_text(upsert, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, v.type, -1, SQLITE_STATIC);
        v.bind(upsert, 3);
        int rc = sqlite3_step(upsert);
        if (rc != SQLITE_DONE) rc = sqlite3_errcode(db);
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
        if (rc == SQLITE_DONE) return;
        if (busy(rc) && background) {
            if (!warnedLocked) {
                warnedLocked = true;
                warn(
                    "settings: %s is locked by another program; writes are kept and written when it is free "
                    "(first: key \"%s\")",
                    path.c_str(), key.c_str());
            }
            return keep(key, std::move(v));
        }
        warn("settings: writing key \"%s\" to %s failed: %s", key.c_str(), path.c_str(), sqlite3_errmsg(db));
    }

    // Runs `readValue(stmt, column)` when the key holds a value of `type`; false otherwise. A value
    // still waiting for the lock is read from memory, through a one-row statement of its own.
    template <class ReadValue>
    bool read(const std::string& key, const char* type, ReadValue readValue) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!select) return false;
        {
            std::lock_guard<std::mutex> held(backlog.mutex);
            auto it = backlog.values.find(key);
            if (it != backlog.values.end()) {
                if (std::string_view(it->second.value.type) != type) return false;
                sqlite3_stmt* st = nullptr;
                bool found = false;
                if (sqlite3_prepare_v2(db, "SELECT ?1", -1, &st, nullptr) == SQLITE_OK) {
                    it->second.value.bind(st, 1);
                    found = sqlite3_step(st) == SQLITE_ROW && readValue(st, 0);
                }
                sqlite3_finalize(st);
                return found;
            }
        }
        sqlite3_bind_text(select, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        bool found = false;
        int rc = sqlite3_step(select);
        if (rc == SQLITE_ROW) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
            if (t && std::string_view(t) == type) found = readValue(select, 1);
        } else if (rc != SQLITE_DONE) {
            warn("settings: reading key \"%s\" from %s failed: %s", key.c_str(), path.c_str(), sqlite3_errmsg(db));
        }
        sqlite3_reset(select);
        sqlite3_clear_bindings(select);
        return found;
    }
};

SettingsStore::SettingsStore() : impl_(std::make_unique<Impl>()) {}
SettingsStore::~SettingsStore() { impl_->close(); }

SettingsStore* SettingsStore::getInstance() {
    auto& s = sharedStore();
    if (!s) {
        s = std::make_unique<SettingsStore>();
        std::string path = FileUtils::getInstance()->getWritablePath() + "settings.db";
        std::string error;
        if (!s->open(path, &error)) {
            // A child still plays: the settings live for this run only.
            s->openInMemory();
            warn("%s; the game goes on with its settings kept in memory for this run (nothing is saved)",
                 error.c_str());
        }
    }
    return s.get();
}

void SettingsStore::shutdown() { sharedStore().reset(); }

// --- opening ------------------------------------------------------------------------------------

namespace {

// A store file that SQLite opens but cannot use as the store: not a database, corrupt, read-only,
// or some other table shape. Not a lock held by another connection, a full disk or a missing
// folder: moving those aside would lose a store that is fine.
bool unusableFile(int rc) {
    switch (rc & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_READONLY:
        case SQLITE_ERROR:
        case SQLITE_PERM:
            return true;
        default:
            return false;
    }
}

// Copies the rows that can still be read from `from` (a store moved aside) into `db`.
int copyReadableRows(const std::string& from, sqlite3* db) {
    sqlite3* old = nullptr;
    int copied = 0;
    if (sqlite3_open_v2(from.c_str(), &old, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
        sqlite3_stmt* rows = nullptr;
        sqlite3_stmt* put = nullptr;
        if (sqlite3_prepare_v2(old, "SELECT key, type, value FROM settings", -1, &rows, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, kUpsert, -1, &put, nullptr) == SQLITE_OK) {
            while (sqlite3_step(rows) == SQLITE_ROW) {
                for (int c = 0; c < 3; ++c) sqlite3_bind_value(put, c + 1, sqlite3_column_value(rows, c));
                if (sqlite3_step(put) == SQLITE_DONE) ++copied;
                sqlite3_reset(put);
            }
        }
        sqlite3_finalize(rows);
        sqlite3_finalize(put);
    }
    sqlite3_close(old);
    return copied;
}

// `path` with its folder resolved to its real path: SQLITE_OPEN_NOFOLLOW refuses a link anywhere
// in the name, and only the file itself must not be one. As given when the folder cannot be
// resolved (the open then fails and says why).
std::string realFolder(const std::string& path) {
    std::error_code ec;
    fs::path p(path);
    fs::path folder = fs::canonical(p.has_parent_path() ? p.parent_path() : fs::path("."), ec);
    return ec ? path : (folder / p.filename()).string();
}

}  // namespace

int SettingsStore::Impl::openFile(const std::string& file, const std::string& real, std::string& why) {
    close();
    path = file;
    inMemory = false;
    warnedDropped = warnedLocked = false;
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(real.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    auto exec = [&](const char* sql) {
        if (rc != SQLITE_OK) return;
        char* msg = nullptr;
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) why = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
    };
    if (rc != SQLITE_OK) why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (rc != SQLITE_OK && db && sqlite3_extended_errcode(db) == SQLITE_CANTOPEN_SYMLINK)
        why = "it is a symbolic link (the store is never written through one)";
    // SQLite opens a file it may not write read-only, and every write would then fail.
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        rc = SQLITE_READONLY;
        why = "the file is read-only";
    }
    // Opening waits as long as a write may wait off the frame: another program may be writing.
    if (rc == SQLITE_OK) sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // journal_mode answers with a row; check that WAL was really taken (not, say, "memory").
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW) {
                auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                rc = mode && std::string_view(mode) == "wal" ? SQLITE_OK : SQLITE_ERROR;
                if (rc != SQLITE_OK)
                    why = std::string("cannot use a write-ahead log (journal mode ") + (mode ? mode : "?") + ")";
            } else {
                why = sqlite3_errmsg(db);
            }
        } else {
            why = sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
    }
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA wal_autocheckpoint=0");
    exec(kWalSizeLimit);
    exec(kSchema);
    // A file damaged inside still opens, and then reads and writes the wrong rows. quick_check
    // does not see rows out of key order (what a few zeroed bytes in a cell do, and what makes a
    // write land on another key); integrity_check does, and costs about as little on a store
    // this size (bench_settings).
    if (rc == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            auto* verdict = rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) : nullptr;
            if (verdict && std::string_view(verdict) == "ok") {
                rc = SQLITE_OK;
            } else {
                why = std::string("damaged inside: ") + (verdict ? verdict : sqlite3_errmsg(db));
                rc = SQLITE_CORRUPT;
            }
        } else {
            why = std::string("damaged inside: ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
    }
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(db, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr);
    if (rc != SQLITE_OK) {
        if (why.empty()) why = sqlite3_errmsg(db);
        if (db && (rc & 0xff) == SQLITE_ERROR) rc = sqlite3_extended_errcode(db);
        this->db = db;
        close();
        return rc;
    }
    this->db = db;
    // A write on the frame waits only a moment for another program's lock (see write()).
    sqlite3_busy_handler(db, &Impl::onBusy, this);
    // Replaces SQLite's autocheckpoint (which is itself a WAL hook) with the background one.
    sqlite3_wal_hook(db, &Impl::onWalCommit, this);
    if (platformHasThreads()) background = std::make_unique<Background>(real, backlog);
    return SQLITE_OK;
}

bool SettingsStore::Impl::openMemory(const std::string& file) {
    close();
    path = file;
    inMemory = true;
    warnedDropped = warnedLocked = false;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db, kSelect, -1, SQLITE_PREPARE_PERSISTENT, &select, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert, nullptr) != SQLITE_OK) {
        close();
        return false;
    }
    return true;
}

bool SettingsStore::open(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::string why;
    const std::string real = realFolder(path);
    int rc = impl_->openFile(path, real, why);
    std::error_code ec;
    bool link = fs::is_symlink(real, ec);
    if (rc != SQLITE_OK && ((unusableFile(rc) && fs::is_regular_file(real, ec)) || link)) {
        // A damaged or foreign store would drop every write for good: it is moved aside (kept for
        // a look), a fresh store takes its place, and what can still be read of it is copied over
        // (nothing through a symbolic link: its target is not the game's).
        std::string aside = real + ".broken-" + std::to_string(std::time(nullptr));
        for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
            aside = real + ".broken-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
        fs::rename(real, aside, ec);
        if (!ec) {
            for (const char* side : {"-wal", "-shm"}) {
                std::error_code sideEc;
                if (fs::exists(fs::symlink_status(real + side, sideEc))) fs::rename(real + side, aside + side, sideEc);
            }
            std::string first = why;
            why.clear();
            rc = impl_->openFile(path, real, why);
            int copied = rc == SQLITE_OK && !link ? copyReadableRows(aside, impl_->db) : 0;
            warn("settings: %s could not be used (%s); moved aside to %s, a fresh store started (%d values kept)",
                 path.c_str(), first.c_str(), aside.c_str(), copied);
        }
    }
    if (rc != SQLITE_OK) {
        if (error) *error = "settings: cannot open " + path + ": " + why;
        return false;
    }
    return true;
}

bool SettingsStore::openInMemory() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::string path = impl_->path;
    return impl_->openMemory(path);
}

bool SettingsStore::isOpen() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->db != nullptr;
}

bool SettingsStore::isInMemory() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->db != nullptr && impl_->inMemory;
}

// --- reads --------------------------------------------------------------------------------------

bool SettingsStore::getBool(const std::string& key, bool def) {
    bool v = def;
    impl_->read(key, "bool", [&](sqlite3_stmt* st, int col) {
        if (sqlite3_column_type(st, col) != SQLITE_INTEGER) return false;
        v = sqlite3_column_int64(st, col) != 0;
        return true;
    });
    return v;
}

int SettingsStore::getInt(const std::string& key, int def) {
    int v = def;
    impl_->read(key, "int", [&](sqlite3_stmt* st, int col) {
        if (sqlite3_column_type(st, col) != SQLITE_INTEGER) return false;
        // A 64-bit value written by the host side saturates at int's limits.
        sqlite3_int64 n = sqlite3_column_int64(st, col);
        v = int(std::clamp<sqlite3_int64>(n, INT_MIN, INT_MAX));
        return true;
    });
    return v;
}

std::string SettingsStore::getString(const std::string& key, const std::string& def) {
    std::string v = def;
    impl_->read(key, "string", [&](sqlite3_stmt* st, int col) {
        if (sqlite3_column_type(st, col) != SQLITE_TEXT) return false;
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
        v.assign(p ? p : "", std::size_t(sqlite3_column_bytes(st, col)));
        return true;
    });
    return v;
}

// --- writes -------------------------------------------------------------------------------------

void SettingsStore::setBool(const std::string& key, bool v) {
    Trace::event("setting").str("key", key).str("type", "bool").boolean("value", v);
    impl_->write(key, Value{"bool", v ? 1 : 0, {}, false});
}

void SettingsStore::setInt(const std::string& key, int v) {
    Trace::event("setting").str("key", key).str("type", "int").integer("value", v);
    impl_->write(key, Value{"int", v, {}, false});
}

void SettingsStore::setString(const std::string& key, const std::string& v) {
    Trace::event("setting").str("key", key).str("type", "string").str("value", v);
    impl_->write(key, Value{"string", 0, v, true});
}

}  // namespace engine
