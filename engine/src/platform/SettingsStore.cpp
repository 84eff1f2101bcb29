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
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/SettingsStore.h>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

namespace engine {

namespace {
constexpr int kBusyTimeoutMs = 2000;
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

// Runs PASSIVE checkpoints on its own connection when the writer says the WAL has grown.
class Checkpointer {
public:
    explicit Checkpointer(const std::string& path) : path_(path) {
        thread_ = std::thread([this] { run(); });
    }
    ~Checkpointer() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    void request() {
        {
            std::lock_guard<std::mutex> lock(m_);
            wanted_ = true;
        }
        cv_.notify_one();
    }

private:
    void run() {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        } else {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            // A connection learns that the file is in WAL mode only by reading it; until then a
            // checkpoint on it silently does nothing.
            sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        }
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || wanted_; });
            if (stop_) break;
            wanted_ = false;
            lock.unlock();
            int logPages = 0;
            if (db) sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, nullptr);
            // A writer that never pauses never lets the WAL start over; past this size, hold
            // writers back briefly (RESTART) so that the file stays bounded.
            if (db && logPages >= kRestartPages)
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
            lock.lock();
        }
        lock.unlock();
        sqlite3_close(db);
    }

    std::string path_;
    std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false, wanted_ = false;
    std::thread thread_;
};
}  // namespace

struct SettingsStore::Impl {
    std::mutex mutex;  // the store may be used from any thread; one statement at a time
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    std::string path;
    bool warnedDropped = false;
    std::unique_ptr<Checkpointer> checkpointer;

    /// Opens `file` as the store; SQLITE_OK, or the failing code with the reason in `why`.
    int openFile(const std::string& file, std::string& why);

    void close() {
        checkpointer.reset();
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        select = upsert = nullptr;
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    static int onWalCommit(void* self, sqlite3*, const char*, int pages) {
        auto* impl = static_cast<Impl*>(self);
        if (pages >= kCheckpointPages && impl->checkpointer) impl->checkpointer->request();
        return SQLITE_OK;
    }

    // Binds key, type and value (bound by `bindValue`) and runs the upsert.
    template <class BindValue>
    void write(const std::string& key, const char* type, BindValue bindValue) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!upsert) {
            if (!warnedDropped) {
                warnedDropped = true;
                warn("settings: store %s is not open; writes are dropped (first: key \"%s\")",
                     path.empty() ? "(none)" : path.c_str(), key.c_str());
            }
            return;
        }
        sqlite3_bind_text(upsert, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, type, -1, SQLITE_STATIC);
        bindValue(upsert, 3);
        int rc = sqlite3_step(upsert);
        if (rc != SQLITE_DONE)
            warn("settings: writing key \"%s\" to %s failed: %s", key.c_str(), path.c_str(), sqlite3_errmsg(db));
        sqlite3_reset(upsert);
        sqlite3_clear_bindings(upsert);
    }

    // Runs `readValue(stmt, column)` when the key holds a value of `type`; false otherwise.
    template <class ReadValue>
    bool read(const std::string& key, const char* type, ReadValue readValue) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!select) return false;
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
        if (!s->open(path, &error)) warn("%s", error.c_str());
    }
    return s.get();
}

void SettingsStore::shutdown() { sharedStore().reset(); }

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
    if (sqlite3_open_v2(from.c_str(), &old, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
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

}  // namespace

int SettingsStore::Impl::openFile(const std::string& file, std::string& why) {
    close();
    path = file;
    warnedDropped = false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    auto exec = [&](const char* sql) {
        if (rc != SQLITE_OK) return;
        char* msg = nullptr;
        rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) why = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
    };
    if (rc != SQLITE_OK) why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    if (rc == SQLITE_OK) sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // SQLite opens a file it may not write read-only, and every write would then fail.
    if (rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1) {
        rc = SQLITE_READONLY;
        why = "the file is read-only";
    }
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
    // Replaces SQLite's autocheckpoint (which is itself a WAL hook) with the background one.
    sqlite3_wal_hook(db, &Impl::onWalCommit, this);
    checkpointer = std::make_unique<Checkpointer>(path);
    return SQLITE_OK;
}

bool SettingsStore::open(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    std::string why;
    int rc = impl_->openFile(path, why);
    std::error_code ec;
    if (rc != SQLITE_OK && unusableFile(rc) && std::filesystem::is_regular_file(path, ec)) {
        // A damaged or foreign store would drop every write for good: it is moved aside (kept for
        // a look), a fresh store takes its place, and what can still be read of it is copied over.
        std::string aside = path + ".broken-" + std::to_string(std::time(nullptr));
        for (int n = 2; std::filesystem::exists(aside, ec); ++n)
            aside = path + ".broken-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
        std::filesystem::rename(path, aside, ec);
        if (!ec) {
            for (const char* side : {"-wal", "-shm"}) {
                std::error_code sideEc;
                if (std::filesystem::exists(path + side, sideEc))
                    std::filesystem::rename(path + side, aside + side, sideEc);
            }
            std::string first = why;
            why.clear();
            rc = impl_->openFile(path, why);
            int copied = rc == SQLITE_OK ? copyReadableRows(aside, impl_->db) : 0;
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

bool SettingsStore::isOpen() const {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->db != nullptr;
}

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

void SettingsStore::setBool(const std::string& key, bool v) {
    Trace::event("setting").str("key", key).str("type", "bool").boolean("value", v);
    impl_->write(key, "bool", [v](sqlite3_stmt* st, int i) { sqlite3_bind_int(st, i, v ? 1 : 0); });
}

void SettingsStore::setInt(const std::string& key, int v) {
    Trace::event("setting").str("key", key).str("type", "int").integer("value", v);
    impl_->write(key, "int", [v](sqlite3_stmt* st, int i) { sqlite3_bind_int(st, i, v); });
}

void SettingsStore::setString(const std::string& key, const std::string& v) {
    Trace::event("setting").str("key", key).str("type", "string").str("value", v);
    impl_->write(key, "string", [&v](sqlite3_stmt* st, int i) {
        sqlite3_bind_text(st, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    });
}

}  // namespace engine
