// The settings store under kill -9: the real binary is killed at random moments while it writes
// settings (the launch's promotion keys, then the sound button tapped over and over), restarted on
// the same data folder, and the SQLite file is checked after every kill: it passes
// PRAGMA integrity_check, and every key holds the last value the trace says was written, except
// the one write under way at the kill, which may still hold the value before it.
#include "JsonReader.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One `setting` line of the trace: the value as the store keeps it ("1"/"0" for a bool).
struct Write {
    std::string key, type, value;
};

std::optional<Write> parseSetting(const std::string& line) {
    std::optional<json::Value> v = json::parse(line);  // a line cut by the kill does not parse
    if (!v || (*v)["ev"].str() != "setting") return std::nullopt;
    const json::Value& value = (*v)["value"];
    Write w{(*v)["key"].str(), (*v)["type"].str(), {}};
    if (value.isString())
        w.value = value.str();
    else if (value.isBool())
        w.value = value.boolean() ? "1" : "0";
    else
        w.value = std::to_string(std::llround(value.num()));
    return w;
}

class StoreKillTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("tuftwick-storekill-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // From the launch to the main menu, then the sound button tapped on and off.
        std::ofstream script(dir_ / "taps.qa");
        script << "wait-scene MainMenu 20\n";
        for (int i = 0; i < 20000; ++i) script << "tap 580,60\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Starts the binary on the shared data folder; its trace goes to trace-<round>.jsonl.
    pid_t start(int round) {
        std::string trace = (dir_ / ("trace-" + std::to_string(round) + ".jsonl")).string();
        std::vector<std::string> args = {
            TUFTWICK_BIN, "--headless", "--data-dir", (dir_ / "data").string(),   "--assets", TUFTWICK_ASSETS_DIR,
            "--trace",    trace,        "--script",   (dir_ / "taps.qa").string()};
        pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            setenv("SDL_VIDEODRIVER", "offscreen", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return pid;
    }

    // Waits until the round's trace holds `count` setting lines (or 20 s pass: a hung binary).
    void waitForWrites(int round, int count) {
        std::ifstream in;
        std::string pending;
        int seen = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            if (!in.is_open()) in.open(dir_ / ("trace-" + std::to_string(round) + ".jsonl"));
            char buf[4096];
            while (in.is_open() && in.read(buf, sizeof buf).gcount() > 0) pending.append(buf, std::size_t(in.gcount()));
            in.clear();
            for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
                if (pending.substr(0, nl).find("\"ev\":\"setting\"") != std::string::npos) ++seen;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    std::vector<Write> writesOf(int round) {
        std::vector<Write> out;
        std::ifstream in(dir_ / ("trace-" + std::to_string(round) + ".jsonl"));
        for (std::string l; std::getline(in, l);)
            if (auto w = parseSetting(l)) out.push_back(*w);
        return out;
    }

    // The store's rows, after checking the file's integrity; opened read-only, as another reader.
    std::map<std::string, std::pair<std::string, std::string>> storeRows() {
        std::map<std::string, std::pair<std::string, std::string>> rows;
        sqlite3* db = nullptr;
        std::string path = (dir_ / "data" / "settings.db").string();
        if (!fs::exists(path)) return rows;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
        sqlite3_finalize(st);
        EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto text = [&](int c) {
                const unsigned char* p = sqlite3_column_text(st, c);
                return std::string(p ? reinterpret_cast<const char*>(p) : "", std::size_t(sqlite3_column_bytes(st, c)));
            };
            rows[text(0)] = {text(1), text(2)};
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(StoreKillTest, KilledWhileWritingTheStoreHoldsTheLastOrThePreviousValue) {
    std::mt19937 rng(std::random_device{}());
    std::map<std::string, std::vector<Write>> history;  // every traced write, over all rounds
    int killedWhileWriting = 0;
    const int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid = start(round);
        ASSERT_GT(pid, 0);
        // Killed once the trace shows a random number of writes (from the launch's first ones to
        // deep into the taps), a random few microseconds later: at any moment of a write.
        waitForWrites(round, std::uniform_int_distribution<int>(1, 400)(rng));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) ++killedWhileWriting;

        std::vector<Write> writes = writesOf(round);
        for (const Write& w : writes) history[w.key].push_back(w);
        auto rows = storeRows();
        // Only the last traced write can have been under way: each write is traced before it is
        // made, one at a time on the main thread.
        const std::string* inFlight = writes.empty() ? nullptr : &writes.back().key;
        for (const auto& [key, values] : history) {
            const Write& last = values.back();
            auto row = rows.find(key);
            bool holdsLast = row != rows.end() && row->second == std::make_pair(last.type, last.value);
            if (holdsLast) continue;
            // A tap's handler runs with its trace lines held back until it returns (the touch line
            // goes first), so the sound button's next toggle may be in the store, untraced, when
            // the kill lands inside that handler.
            bool toggledUntraced = key == "soundState" && row != rows.end() && row->second.first == "bool" &&
                                   row->second.second == (last.value == "1" ? "0" : "1");
            if (toggledUntraced) continue;
            if (inFlight && key == *inFlight) {
                if (values.size() < 2) {
                    EXPECT_EQ(row, rows.end()) << key << ": its first write was under way";
                } else {
                    const Write& before = values[values.size() - 2];
                    EXPECT_TRUE(row != rows.end() && row->second == std::make_pair(before.type, before.value))
                        << key << " holds neither " << last.value << " nor " << before.value;
                }
                continue;
            }
            ADD_FAILURE() << key << " lost its last value " << last.type << " " << last.value
                          << (row == rows.end() ? " (absent)" : " (holds " + row->second.second + ")");
        }
    }
    EXPECT_GE(killedWhileWriting, kRounds / 2) << "most runs should still be writing when killed";
    EXPECT_GE(history["soundState"].size(), 2u) << "the sound button was never toggled before a kill";

    // A last start on the same folder runs normally and keeps the store sound.
    std::string cmd = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '") + TUFTWICK_BIN +
                      "' --headless --frames 5 --data-dir '" + (dir_ / "data").string() + "' --assets '" +
                      TUFTWICK_ASSETS_DIR + "' >/dev/null 2>&1";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    storeRows();
}
