// SettingsStore against a real SQLite file: typed values, defaults, type mismatch, hostile keys,
// persistence, failure to open, the trace, and a writer killed with SIGKILL mid-loop.
#include <engine/base/Trace.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/SettingsStore.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Gives each test a temporary directory of its own, so the store and trace files of one test can't
// be found by another. Tests that need several stores make subdirectories or other file names
// below dir.
struct SettingsTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tuftwick-settings-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX inside the buffer it is given, so it needs writable
        // storage, and tmpl holds the real path only after the call. dir is therefore assigned
        // last and stays empty if the call fails.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        // The shared store and the trace are process-wide, so both are closed here, before their
        // files are deleted. This also covers tests that stop early on a failed ASSERT, since
        // gtest still runs TearDown.
        SettingsStore::shutdown();
        Trace::close();
        std::error_code ec;
        // The error_code overload reports problems through ec instead of throwing out of TearDown.
        fs::remove_all(dir, ec);
    }
    std::string db() const { return (dir / "settings.db").string(); }
};

// A file that can't be opened yields an empty list, so callers notice a missing trace through
// their line counts.
std::vector<std::string> readLines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST_F(SettingsTest, TypedValuesDefaultsAndMismatch) {
    SettingsStore s;
    ASSERT_TRUE(s.open(db()));
    // Missing keys give the default.
    EXPECT_FALSE(s.getBool("missing"));
    // Asking again with the other default shows that the argument is what comes back, not a fixed
    // false.
    EXPECT_TRUE(s.getBool("missing", true));
    EXPECT_EQ(s.getInt("missing", 7), 7);
    EXPECT_EQ(s.getString("missing", "dflt"), "dflt");

    s.setBool("sound", true);
    s.setInt("level", -42);
    // Two-byte and four-byte UTF-8 sequences have to come back byte for byte.
    s.setString("name", "Ünïcødé \xF0\x9F\x90\xB1");
    s.setString("empty", "");
    // The explicit length 3 keeps the NUL and the b. Built from the bare literal, the string would
    // end after the a, and the test would no longer cover embedded NULs.
    s.setString("nul", std::string("a\0b", 3));
    s.setInt("max", INT32_MAX);
    s.setInt("min", INT32_MIN);
    EXPECT_TRUE(s.getBool("sound"));
    EXPECT_EQ(s.getInt("level"), -42);
    EXPECT_EQ(s.getString("name"), "Ünïcødé \xF0\x9F\x90\xB1");
    // The default "x" tells a stored empty string apart from a missing key.
    EXPECT_EQ(s.getString("empty", "x"), "");
    EXPECT_EQ(s.getString("nul"), std::string("a\0b", 3));
    EXPECT_EQ(s.getInt("max"), INT32_MAX);
    EXPECT_EQ(s.getInt("min"), INT32_MIN);

    // A value stored with another type reads as the default, in every direction.
    struct Mismatch {
        const char* key;
        const char* storedAs;
    };
    // Each key is read through the two getters that don't match its type. For example, sound holds
    // the bool true and is read as an int with default 99, so a store that converted it to 1 would
    // fail.
    for (const Mismatch& m : {Mismatch{"sound", "bool"}, Mismatch{"level", "int"}, Mismatch{"name", "string"}}) {
        std::string k = m.key, t = m.storedAs;
        if (t != "bool") {
            EXPECT_TRUE(s.getBool(k, true)) << k << " stored as " << t;
        }
        if (t != "int") {
            EXPECT_EQ(s.getInt(k, 99), 99) << k << " stored as " << t;
        }
        if (t != "string") {
            EXPECT_EQ(s.getString(k, "d"), "d") << k << " stored as " << t;
        }
    }

    // Overwriting with another type takes the new type.
    s.setString("level", "ten");
    // Neither the new text nor the old -42 may show through here. The key holds one value with one
    // type, and the overwrite replaced both.
    EXPECT_EQ(s.getInt("level", 5), 5);
    EXPECT_EQ(s.getString("level"), "ten");
    s.setBool("level", false);
    EXPECT_EQ(s.getString("level", "gone"), "gone");
    // The default is true, so only a false that was really stored passes.
    EXPECT_FALSE(s.getBool("level", true));
}

TEST_F(SettingsTest, IntegersBeyondIntWrittenByTheHostSaturate) {
    // The host side shares the file and may store 64-bit integers; the game's int reads the
    // nearest limit, never a wrapped value or the default.
    {
        // The store itself creates the file and its settings table, so the raw INSERT below has a
        // table to write to. The block ends this store's life before the second connection opens
        // the file.
        SettingsStore s;
        ASSERT_TRUE(s.open(db()));
        s.setInt("seed", 0);
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(db().c_str(), &raw), SQLITE_OK);
    // The numbers are chosen so that plain truncation to 32 bits gives something clearly wrong:
    // 4294967297 is 2^32 + 1 and would wrap to 1, -4294967297 would wrap to -1, and 2147483648,
    // one past INT_MAX, would wrap to INT_MIN.
    const char* sql =
        "INSERT OR REPLACE INTO settings(key, type, value) VALUES"
        "('big', 'int', 4294967297), ('huge', 'int', 9223372036854775807), ('small', 'int', -4294967297),"
        "('tiny', 'int', -9223372036854775808), ('edge', 'int', 2147483648), ('real', 'int', 1.5)";
    ASSERT_EQ(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close(raw);
    SettingsStore s;
    ASSERT_TRUE(s.open(db()));
    struct Case {
        const char* key;
        int want;
    } cases[] = {{"big", INT_MAX},   {"huge", INT_MAX}, {"edge", INT_MAX},
                 {"small", INT_MIN}, {"tiny", INT_MIN}, {"real", 7}};  // not an integer at all: the default
    // The default 7 differs from both limits, so the result shows whether a value was clamped or
    // rejected.
    for (const Case& c : cases) EXPECT_EQ(s.getInt(c.key, 7), c.want) << c.key;
}

TEST_F(SettingsTest, HostileKeysAreJustKeys) {
    // The keys cover SQL quoting, LIKE wildcards, the empty string, a newline, an embedded NUL and
    // a very long key. The explicit length 10 keeps the part after the NUL.
    const std::vector<std::string> keys = {
        "it's", "\"quoted\"",        "a'; DROP TABLE settings; --",  "x' OR '1'='1",         "%_*",
        "",     "key with\nnewline", std::string("nul\0inside", 10), std::string(5000, 'k'),
    };
    SettingsStore s;
    ASSERT_TRUE(s.open(db()));
    // All keys are written before the first is read, each with its own value of index + 100. If
    // two keys shared a row, the later write would replace the earlier value and the second loop
    // would catch it.
    for (std::size_t i = 0; i < keys.size(); ++i) s.setInt(keys[i], int(i) + 100);
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(s.getInt(keys[i], -1), int(i) + 100) << "key #" << i << ": " << keys[i].substr(0, 40);
    // Keys that differ only after an embedded NUL are different keys.
    EXPECT_EQ(s.getInt("nul", -1), -1);
    // The LIKE-looking key did not match anything else, and the table is still there.
    EXPECT_EQ(s.getInt("%", -1), -1);
    s.setBool("after", true);
    EXPECT_TRUE(s.getBool("after"));
}

TEST_F(SettingsTest, ValuesSurviveReopen) {
    {
        // The block destroys this store before the next one opens, so the values read below have
        // to come from the file and not from memory.
        SettingsStore s;
        ASSERT_TRUE(s.open(db()));
        s.setBool("b", true);
        s.setInt("i", 123456);
        s.setString("s", "kept");
    }
    SettingsStore s;
    ASSERT_TRUE(s.open(db()));
    EXPECT_TRUE(s.getBool("b"));
    EXPECT_EQ(s.getInt("i"), 123456);
    EXPECT_EQ(s.getString("s"), "kept");
}

TEST_F(SettingsTest, SharedInstanceLivesInTheWritableDirectory) {
    // The shared store takes its location from the writable path, so the path has to be set before
    // the instance is first used.
    FileUtils::getInstance()->setWritablePath(dir.string());
    SettingsStore::getInstance()->setInt("coins", 3);
    EXPECT_TRUE(fs::exists(dir / "settings.db"));
    // Dropping the instance makes the next getInstance() build a new one, so the 3 read after it
    // has come from disk.
    SettingsStore::shutdown();
    EXPECT_EQ(SettingsStore::getInstance()->getInt("coins"), 3);
    SettingsStore::shutdown();

    // Another writable directory, another store.
    fs::path other = dir / "other";
    // The test doesn't create this directory. It has to exist, with a store in it, after nothing
    // more than setting the path and reading one key.
    FileUtils::getInstance()->setWritablePath(other.string());
    EXPECT_EQ(SettingsStore::getInstance()->getInt("coins", -1), -1);
    EXPECT_TRUE(fs::exists(other / "settings.db"));
}

TEST_F(SettingsTest, EveryWriteIsTraced) {
    fs::path trace = dir / "trace.jsonl";
    ASSERT_TRUE(Trace::open(trace.string()));
    SettingsStore s;
    ASSERT_TRUE(s.open(db()));
    s.setBool("music", false);
    s.setInt("stars", 12);
    s.setString("who", "a \"kid\"");
    s.getInt("stars");  // reads are not traced
    // The trace is closed before it is read back, so the lines compared are the finished contents
    // of the file.
    Trace::close();
    std::vector<std::string> lines = readLines(trace);
    const char* want[] = {
        R"("ev":"setting","key":"music","type":"bool","value":false})",
        R"("ev":"setting","key":"stars","type":"int","value":12})",
        R"("ev":"setting","key":"who","type":"string","value":"a \"kid\""})",
    };
    // The exact count matters as much as the text: opening the store and reading a key must add no
    // line of their own. It also keeps want[i] within bounds in the loop below.
    ASSERT_EQ(lines.size(), std::size(want));
    // Each expected text is searched for within the line, so other fields may stand before "ev".
    // The closing brace in it pins value as the last field.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(want[i]), std::string::npos) << lines[i];
}

TEST_F(SettingsTest, OpenFailureNamesThePathAndDegradesToDefaults) {
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"missing directory", (dir / "no" / "such" / "dir" / "settings.db").string()},
        {"a directory", dir.string()},
    };
    for (const Case& c : cases) {
        // Both cases use the same trace path, so finding exactly one warning in the second round
        // relies on Trace::open starting the file afresh.
        fs::path trace = dir / "trace.jsonl";
        ASSERT_TRUE(Trace::open(trace.string()));
        SettingsStore s;
        std::string error;
        EXPECT_FALSE(s.open(c.path, &error)) << c.what;
        EXPECT_FALSE(s.isOpen()) << c.what;
        EXPECT_NE(error.find(c.path), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(s.getInt("x", 5), 5) << c.what;
        EXPECT_EQ(s.getString("x", "d"), "d") << c.what;
        // Writes to a store that isn't open are dropped without failing the caller. The read after
        // them still gives 5, so the dropped value isn't held in memory either. Two writes are
        // made so that the count below can show a single warning for both.
        s.setInt("x", 1);
        s.setBool("y", true);
        EXPECT_EQ(s.getInt("x", 5), 5) << c.what;
        Trace::close();
        int warnings = 0;
        for (const std::string& l : readLines(trace))
            if (l.find("\"ev\":\"log\"") != std::string::npos && l.find("warning: settings") != std::string::npos)
                ++warnings;
        EXPECT_EQ(warnings, 1) << c.what << ": dropped writes warn once";
    }
}

TEST_F(SettingsTest, DamagedStoreIsMovedAsideForAFreshOne) {
    // A file that cannot serve as the store is renamed aside (kept as it was), a fresh store takes
    // its place and the log says so; what can still be read of it is kept.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        bool emptied;  // nothing of the old file can be read
    };
    // This is a valid SQLite database that has a settings table with other columns. Opening it
    // raises no file error, so the store has to notice that the table's shape doesn't fit.
    auto foreign = [](const fs::path& p) {
        sqlite3* raw = nullptr;
        sqlite3_open(p.c_str(), &raw);
        sqlite3_exec(raw, "CREATE TABLE settings(name TEXT, data BLOB); INSERT INTO settings VALUES('a', x'00')",
                     nullptr, nullptr, nullptr);
        sqlite3_close(raw);
    };
    // Writes 400 values of 200 bytes, at least 80,000 bytes in all, so that halving the file cuts
    // through stored data. The inner block ends the store's life first, so the size is taken from
    // a finished file.
    auto truncatedStore = [&](const fs::path& p) {
        {
            SettingsStore s;
            ASSERT_TRUE(s.open(p.string()));
            for (int i = 0; i < 400; ++i) s.setString("k" + std::to_string(i), std::string(200, 'v'));
        }
        fs::resize_file(p, fs::file_size(p) / 2);
    };
    const Case cases[] = {
        {"garbage", [](const fs::path& p) { std::ofstream(p) << std::string(8192, 'x'); }, true},
        {"a header and garbage",
         [](const fs::path& p) { std::ofstream(p) << "SQLite format 3" << std::string(4000, '\7'); }, true},
        {"another table shape", foreign, true},
        {"cut in half", truncatedStore, false},  // whatever pages survive may be kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own directory, because the renamed files are counted per directory
        // further down.
        fs::path sub = dir / c.what;
        fs::create_directories(sub);
        fs::path file = sub / "settings.db";
        c.make(file);
        // The size is taken before the store touches the file, to be compared with that of the
        // renamed copy.
        const auto before = fs::file_size(file);
        fs::path trace = sub / "trace.jsonl";
        ASSERT_TRUE(Trace::open(trace.string()));
        {
            SettingsStore s;
            std::string error;
            ASSERT_TRUE(s.open(file.string(), &error)) << error;
            s.setInt("fresh", 5);
            EXPECT_EQ(s.getInt("fresh"), 5);
            // For the store cut in half, k1 may or may not be recovered, so its value is checked
            // only where nothing can be read.
            if (c.emptied) {
                EXPECT_EQ(s.getString("k1", "gone"), "gone");
            }
        }
        Trace::close();
        SettingsStore again;
        // Opening the fresh store a second time must find it sound. If it were moved aside again,
        // the count below would be 2.
        ASSERT_TRUE(again.open(file.string()));
        EXPECT_EQ(again.getInt("fresh"), 5) << "the fresh store persists";
        int asides = 0;
        for (const auto& e : fs::directory_iterator(sub)) {
            std::string name = e.path().filename().string();
            // rfind with position 0 is a prefix test. SQLite's -wal and -shm companions may have
            // been renamed along with the main file, so they are left out of the count and the
            // size check.
            if (name.rfind("settings.db.broken-", 0) == 0 && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos) {
                ++asides;
                EXPECT_EQ(fs::file_size(e.path()), before) << "kept as it was";
            }
        }
        EXPECT_EQ(asides, 1);
        int logged = 0;
        // The message has to name the original path, and it has to appear once only.
        for (const std::string& l : readLines(trace))
            if (l.find("moved aside to") != std::string::npos && l.find(file.string()) != std::string::npos) ++logged;
        EXPECT_EQ(logged, 1);
    }
}

TEST_F(SettingsTest, ZeroLengthAndReadOnlyStores) {
    // A zero-length file is an empty store: used as it is.
    fs::path empty = dir / "empty.db";
    { std::ofstream(empty) << ""; }
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(empty.string()));
        s.setBool("b", true);
    }
    SettingsStore reopened;
    ASSERT_TRUE(reopened.open(empty.string()));
    EXPECT_TRUE(reopened.getBool("b"));
    for (const auto& e : fs::directory_iterator(dir)) EXPECT_EQ(e.path().string().find(".broken-"), std::string::npos);
    reopened.open(db());

    // A store the process may read but not write: moved aside, its values carried into a fresh one.
    auto readOnlyStore = [](const fs::path& dir) -> std::string {
        SettingsStore s;
        std::string why;
        if (!s.open((dir / "ro.db").string(), &why)) return "the read-only store did not open: " + why;
        if (s.getInt("level") != 4 || s.getString("name") != "Ada") return "the store's values were not carried over";
        s.setInt("level", 5);
        if (s.getInt("level") != 5) return "a write to the fresh store was lost";
        bool aside = false;
        for (const auto& e : fs::directory_iterator(dir))
            aside = aside || e.path().filename().string().rfind("ro.db.broken-", 0) == 0;
        return aside ? "" : "the read-only file was not moved aside";
    };
    // Root writes read-only files: as root the case runs in a child that has become another user
    // (nobody), which owns the folder but not the file, as a player whose store was left read-only.
    // Its folder is then in the shared /tmp, which every user may pass through (SQLite opens by the
    // full path, and a private TMPDIR is closed to others).
    const bool root = geteuid() == 0;
    fs::path roDir = dir;
    if (root) {
        std::string tmpl = "/tmp/tuftwick-settings-ro-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr) << std::strerror(errno);
        roDir = tmpl;
    }
    struct Remove {
        fs::path p;
        ~Remove() {
            std::error_code ec;
            if (!p.empty()) fs::remove_all(p, ec);
        }
    } removeRoDir{root ? roDir : fs::path()};
    fs::path ro = roDir / "ro.db";
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(ro.string()));
        s.setInt("level", 4);
        s.setString("name", "Ada");
    }
    fs::permissions(ro, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (!root) {
        EXPECT_EQ(readOnlyStore(roDir), "");
        return;
    }
    ASSERT_EQ(::chown(roDir.c_str(), 65534, 65534), 0) << std::strerror(errno);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(out[0]);
        std::string result = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                                     ::setresuid(65534, 65534, 65534) == 0
                                 ? readOnlyStore(roDir)
                                 : std::string("skip: cannot become another user: ") + std::strerror(errno);
        [[maybe_unused]] ssize_t n = ::write(out[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buf[512];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    if (result.rfind("skip: ", 0) == 0) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
}

TEST_F(SettingsTest, TheBinaryStartsOnAGarbageStore) {
    fs::path data = dir / "data";
    fs::create_directories(data);
    { std::ofstream(data / "settings.db") << std::string(5000, '\x9c'); }
    // The SDL drivers are set for this one command only, so the program needs no screen or sound
    // device. Paths are in single quotes for the shell, and stderr goes to a file so the log can
    // be searched afterwards.
    std::string cmd = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '") + TUFTWICK_BIN +
                      "' --headless --frames 10 --data-dir '" + data.string() + "' >/dev/null 2>'" +
                      (dir / "err.txt").string() + "'";
    int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code, so it has to be taken apart with the
    // wait macros. A crash on a signal fails the first half.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    std::ifstream err(dir / "err.txt");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("moved aside to"), std::string::npos) << text;
    SettingsStore s;
    ASSERT_TRUE(s.open((data / "settings.db").string()));
    // The default is true, so a key that was never written would fail here.
    EXPECT_FALSE(s.getBool("dDone", true)) << "the launch wrote its keys into the fresh store";
}

// The binary on a data folder whose store cannot be opened (a folder stands in its place): it
// plays on with its settings in memory, says so once, and ends with status 0.
TEST_F(SettingsTest, TheBinaryPlaysOnWhenItsStoreCannotBeOpened) {
    fs::path data = dir / "data";
    fs::create_directories(data / "settings.db");
    { std::ofstream(dir / "values.settings") << "bool soundState false\n"; }
    std::string cmd = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '") + TUFTWICK_BIN +
                      "' --headless --frames 30 --data-dir '" + data.string() + "' --settings '" +
                      (dir / "values.settings").string() + "' --trace '" + (dir / "trace.jsonl").string() +
                      "' >/dev/null 2>'" + (dir / "err.txt").string() + "'";
    int raw = std::system(cmd.c_str());
    std::ifstream err(dir / "err.txt");
    std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << "\n" << text;
    EXPECT_NE(text.find("kept in memory"), std::string::npos) << text;
    EXPECT_EQ(text.find("dropped"), std::string::npos) << text;
    int launches = 0, exits = 0;
    for (const std::string& l : readLines(dir / "trace.jsonl")) {
        launches += l.find("\"op\":\"launch\"") != std::string::npos;
        exits += l.find("\"op\":\"exit\",\"code\":0") != std::string::npos;
    }
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(fs::is_directory(data / "settings.db")) << "nothing moved aside that is not a store";
}

// A child process writes in a loop and reports every acknowledged write through a pipe; the parent
// kills it with SIGKILL at a random moment, then checks the file opens and holds every
// acknowledged write.
TEST_F(SettingsTest, KilledWriterLosesNoAcknowledgedWrite) {
    // The seed differs on each run, so repeated runs kill the writer at different points.
    std::mt19937 rng(std::random_device{}());
    // All rounds share one database, so later rounds also open a file that a killed process left
    // behind. The round number in each key keeps old rows from passing for new ones.
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            SettingsStore s;
            // _exit ends the child without running exit handlers or flushing buffers copied from
            // the parent, so the forked copy can't act as a second test run.
            if (!s.open(db())) _exit(3);
            for (int32_t i = 0;; ++i) {
                // Alternate the three types; keep rewriting one key too.
                std::string key = "k" + std::to_string(round) + "_" + std::to_string(i);
                switch (i % 3) {
                    case 0:
                        s.setInt(key, i);
                        break;
                    case 1:
                        s.setString(key, "v" + std::to_string(i));
                        break;
                    default:
                        // Among the numbers that get here, the value alternates: 2 stores true, 5
                        // stores false, 8 stores true.
                        s.setBool(key, i % 2 == 0);
                        break;
                }
                // The counter is written before the acknowledgement, so receiving i vouches for
                // both the key and the counter.
                s.setInt("counter" + std::to_string(round), i);
                if (write(fds[1], &i, sizeof i) != sizeof i) _exit(4);
            }
        }
        // The parent has to give up its copy of the write end. Otherwise the draining read after
        // the kill would never see end of file and would block for good.
        close(fds[1]);
        // Wait for a random number of acknowledgements (at least a few), then a random extra delay.
        int target = std::uniform_int_distribution<int>(5, 3000)(rng);
        int32_t last = -1, v;
        while (last + 1 < target && read(fds[0], &v, sizeof v) == sizeof v) last = v;
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        // Waiting for the child makes sure that it is gone, along with its file locks, before the
        // parent opens the database.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended early: " << status;
        // Acknowledgements still in the pipe count too.
        while (read(fds[0], &v, sizeof v) == sizeof v) last = v;
        close(fds[0]);
        // Five acknowledgements, 0 to 4, are enough to cover all three value types.
        ASSERT_GE(last, 4);

        // This store is local to the round, so it is gone before the next fork. SQLite connections
        // must not be carried across a fork.
        SettingsStore s;
        std::string error;
        ASSERT_TRUE(s.open(db(), &error)) << error;
        int missing = 0;
        for (int32_t i = 0; i <= last; ++i) {
            std::string key = "k" + std::to_string(round) + "_" + std::to_string(i);
            bool ok = false;
            switch (i % 3) {
                case 0:
                    ok = s.getInt(key, -1) == i;
                    break;
                case 1:
                    ok = s.getString(key) == "v" + std::to_string(i);
                    break;
                default:
                    // The default is the opposite of the expected value, so a missing key counts
                    // as lost.
                    ok = s.getBool(key, i % 2 != 0) == (i % 2 == 0);
                    break;
            }
            // The increment sits inside the condition, so every loss is counted but only the first
            // five are reported one by one.
            if (!ok && ++missing <= 5)
                ADD_FAILURE() << "acknowledged write " << key << " lost (last ack " << last << ")";
        }
        EXPECT_EQ(missing, 0);
        // The rewritten key holds the last acknowledged value or the one being written when killed.
        int counter = s.getInt("counter" + std::to_string(round), -1);
        EXPECT_TRUE(counter == last || counter == last + 1) << "counter " << counter << " last ack " << last;
    }
}

namespace {
std::string integrityOf(const fs::path& file) {
    sqlite3* raw = nullptr;
    std::string verdict;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            verdict = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        else
            verdict = sqlite3_errmsg(raw);
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);
    return verdict;
}

int asidesIn(const fs::path& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.find(".broken-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            ++n;
    }
    return n;
}
}  // namespace

// A few bytes zeroed anywhere in the page that holds the values: the store is either moved aside
// (it fails the check at open) or every value written reads back as written. Zeroed bytes that
// put rows out of key order pass PRAGMA quick_check and made a write land on another key.
TEST_F(SettingsTest, AStoreDamagedInsideIsNeverUsedSilently) {
    const fs::path made = dir / "made.db";
    std::vector<std::string> keys;
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(made.string()));
        for (int i = 0; i < 15; ++i) {
            keys.push_back("key" + std::to_string(i) + (i % 2 ? "Banner" : "State"));
            s.setString(keys.back(), "value " + std::to_string(i));
        }
    }
    std::string whole;
    {
        std::ifstream in(made, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(whole.size(), 8192u) << "a header page and one page of values";
    int damaged = 0, movedAside = 0;
    for (std::size_t at = 4096; at + 4 <= whole.size(); at += 3) {
        std::string bytes = whole;
        bytes.replace(at, 4, 4, '\0');
        if (bytes == whole) continue;
        SCOPED_TRACE("4 bytes zeroed at " + std::to_string(at));
        ++damaged;
        fs::path sub = dir / "damaged";
        fs::remove_all(sub);
        fs::create_directories(sub);
        fs::path file = sub / "settings.db";
        std::ofstream(file, std::ios::binary) << bytes;
        bool failsCheck = integrityOf(file) != "ok";
        ::testing::internal::CaptureStderr();
        {
            SettingsStore s;
            ASSERT_TRUE(s.open(file.string()));
            for (std::size_t i = 0; i < keys.size(); ++i) s.setString(keys[i], "new " + std::to_string(i));
            for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(s.getString(keys[i]), "new " + std::to_string(i));
        }
        std::string printed = ::testing::internal::GetCapturedStderr();
        int asides = asidesIn(sub);
        movedAside += asides;
        if (failsCheck) {
            EXPECT_EQ(asides, 1) << "a store that fails the check is moved aside";
            EXPECT_NE(printed.find("damaged inside"), std::string::npos) << printed;
        }
        EXPECT_EQ(integrityOf(file), "ok") << "the store in use";
    }
    EXPECT_GT(damaged, 50);
    EXPECT_GT(movedAside, 0);
}

// settings.db as a symbolic link: never written through; the link is moved aside and a fresh
// store of the game's own takes its place. A data folder reached through a link is fine.
TEST_F(SettingsTest, AStoreThatIsASymbolicLinkIsNotWrittenThrough) {
    fs::path outside = dir / "outside.db";
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(outside.string()));
        s.setInt("theirs", 1);
    }
    const std::string before = integrityOf(outside);
    const auto sizeBefore = fs::file_size(outside);
    fs::path data = dir / "data";
    fs::create_directories(data);
    fs::create_symlink(outside, data / "settings.db");
    ::testing::internal::CaptureStderr();
    {
        SettingsStore s;
        ASSERT_TRUE(s.open((data / "settings.db").string()));
        s.setInt("ours", 2);
        EXPECT_EQ(s.getInt("ours"), 2);
        EXPECT_EQ(s.getInt("theirs", -1), -1) << "nothing is read through the link";
    }
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("symbolic link"), std::string::npos) << printed;
    EXPECT_FALSE(fs::is_symlink(data / "settings.db"));
    EXPECT_TRUE(fs::is_regular_file(data / "settings.db"));
    EXPECT_EQ(asidesIn(data), 1);
    EXPECT_EQ(fs::file_size(outside), sizeBefore);
    {
        SettingsStore theirs;
        ASSERT_TRUE(theirs.open(outside.string()));
        EXPECT_EQ(theirs.getInt("ours", -1), -1) << "the link's target was not written";
        EXPECT_EQ(theirs.getInt("theirs"), 1);
    }

    // The folder through a link: the store opens there as usual.
    fs::path linkedFolder = dir / "linked";
    fs::create_symlink(data, linkedFolder);
    ::testing::internal::CaptureStderr();
    {
        SettingsStore s;
        ASSERT_TRUE(s.open((linkedFolder / "settings.db").string()));
        EXPECT_EQ(s.getInt("ours"), 2);
    }
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(asidesIn(data), 1);
}

// The shared store when its file cannot be opened (here a folder stands in its place): the run
// goes on with a store in memory, with one warning, and its writes and reads work.
TEST_F(SettingsTest, TheSharedStoreFallsBackToMemoryWhenItsFileCannotBeOpened) {
    fs::create_directories(dir / "settings.db");
    FileUtils::getInstance()->setWritablePath(dir.string());
    ::testing::internal::CaptureStderr();
    SettingsStore* s = SettingsStore::getInstance();
    s->setInt("level", 3);
    s->setString("name", "Ada");
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s->isOpen());
    EXPECT_TRUE(s->isInMemory());
    EXPECT_EQ(s->getInt("level"), 3);
    EXPECT_EQ(s->getString("name"), "Ada");
    EXPECT_NE(printed.find("kept in memory"), std::string::npos) << printed;
    EXPECT_NE(printed.find((dir / "settings.db").string()), std::string::npos) << printed;
    EXPECT_EQ(printed.find("dropped"), std::string::npos) << printed;
}

// Another program holds the write lock (a transaction left open): writes return without waiting
// for it, read back at once, and reach the file in order once the lock is let go; what is still
// locked out when the store closes is named as lost.
TEST_F(SettingsTest, WritesWhileAnotherProgramHoldsTheLockAreKeptAndWrittenLater) {
    {
        SettingsStore s;
        ASSERT_TRUE(s.open(db()));
        s.setInt("x", 0);
    }
    auto holdLock = [&]() {
        sqlite3* other = nullptr;
        EXPECT_EQ(sqlite3_open(db().c_str(), &other), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT OR REPLACE INTO settings VALUES('other', 'int', 9)",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        return other;
    };
    auto fileValue = [&](const char* key) {
        sqlite3* raw = nullptr;
        sqlite3_open_v2(db().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        std::string v = "(none)";
        sqlite3_prepare_v2(raw, "SELECT value FROM settings WHERE key = ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        if (sqlite3_step(st) == SQLITE_ROW) v = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return v;
    };

    SettingsStore s;
    ASSERT_TRUE(s.open(db()));
    sqlite3* other = holdLock();
    ::testing::internal::CaptureStderr();
    s.setInt("x", 1);
    s.setString("name", "Ada");
    s.setInt("x", 2);
    s.setBool("flag", true);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("locked by another program"), std::string::npos) << printed;
    EXPECT_EQ(s.getInt("x"), 2) << "read back from memory while locked";
    EXPECT_EQ(s.getString("name"), "Ada");
    EXPECT_TRUE(s.getBool("flag"));
    EXPECT_EQ(s.getString("x", "wrong type"), "wrong type");
    EXPECT_EQ(fileValue("x"), "0") << "not written yet";
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    // The background thread writes them once the lock is free (the loop only guards a hang).
    for (int i = 0; i < 3000 && fileValue("flag") != "1"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fileValue("x"), "2");
    EXPECT_EQ(fileValue("name"), "Ada");
    EXPECT_EQ(fileValue("flag"), "1");
    EXPECT_EQ(fileValue("other"), "9");
    s.setInt("x", 3);
    EXPECT_EQ(fileValue("x"), "3") << "written at once again";

    // Still locked when the store closes: one more wait, then the loss is named.
    other = holdLock();
    s.setInt("x", 4);
    ::testing::internal::CaptureStderr();
    s.open(db());  // closes the old connection first
    printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("1 values could not be written"), std::string::npos) << printed;
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(s.getInt("x"), 3);
}
