// The data folder under kill -9: the real binary is killed at random moments while it writes
// settings (the launch's promotion keys, then the sound button tapped over and over), captures
// frames (a script's captures, encoded on workers) and downloads the promotion images from a local
// server (one of them too slow to ever finish), restarted on the same data folder, and checked
// after every kill: the SQLite file passes PRAGMA integrity_check, and every key holds the last
// value the trace says was written, except the one write under way at the kill, which may still
// hold the value before it; every capture under its own name is a PNG that decodes and every
// downloaded image is the server's whole file; and the partial files the kill left are gone once
// the next run has started.
#include "JsonReader.h"
#include "LocalHttpServer.h"

#include <engine/backend/sdl/Renderer.h>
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
#include <set>
#include <sstream>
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
        // From the launch to the main menu, then the sound button tapped on and off, a frame
        // captured after every other tap under one of three names.
        std::ofstream script(dir_ / "taps.qa");
        script << "wait-scene MainMenu 20\n";
        for (int i = 0; i < 20000; ++i) {
            script << "tap 580,60\n";
            if (i % 2) script << "capture shot" << i % 3 << ".png\n";
        }
        serveFeeds();
    }

    // The promotion feeds and their images: each image a few hundred KB of bytes that tell where
    // they were cut, one of the more-games images a trickle that never ends.
    void serveFeeds() {
        auto element = [](const std::string& tag, const std::string& item) {
            return "<" + tag + ">" + item + "</" + tag + ">";
        };
        auto image = [&](const std::string& name, std::size_t bytes) {
            std::string body(bytes, '\0');
            for (std::size_t i = 0; i < bytes; ++i) body[i] = char((i * 7 + name.size() * 13 + i / 251) & 0xff);
            server_.put(name, body);
            bodies_[name] = body;
            return server_.url("/f/" + name);
        };
        std::string big = element("portrait", image("p.jpg", 300000)) + element("landscape", image("l.jpg", 200000)) +
                          element("link", "https://example.org/banner") + element("showAd", "1");
        server_.put("big.txt", big);
        std::string more;
        for (int i = 0; i < 3; ++i) {
            std::string url = i == 1 ? server_.url("/trickle?n=1000000&ms=20")
                                     : image("g" + std::to_string(i) + ".jpg", 250000 + 50000 * std::size_t(i));
            more += element("name", "Game " + std::to_string(i)) + element("image", url) +
                    element("link", "https://example.org/g" + std::to_string(i)) + element("showAd", "0") + "\n";
        }
        server_.put("more.txt", more);
        // What each downloaded file must hold, whole.
        served_ = {{"gameName0.jpg", "p.jpg"},
                   {"gameName1.jpg", "l.jpg"},
                   {"moregameName0.jpg", "g0.jpg"},
                   {"moregameName2.jpg", "g2.jpg"}};
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Starts the binary on the shared data folder; its trace goes to trace-<round>.jsonl.
    pid_t start(int round) {
        std::string trace = (dir_ / ("trace-" + std::to_string(round) + ".jsonl")).string();
        std::vector<std::string> args = {TUFTWICK_BIN,       "--headless",
                                         "--data-dir",       (dir_ / "data").string(),
                                         "--assets",         TUFTWICK_ASSETS_DIR,
                                         "--trace",          trace,
                                         "--script",         (dir_ / "taps.qa").string(),
                                         "--feed-bigbanner", server_.url("/f/big.txt"),
                                         "--feed-moregames", server_.url("/f/more.txt")};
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

    // The partial files in the data folder (downloads and captures being written).
    std::set<std::string> partialFiles() {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "data", ec))
            if (e.path().filename().string().find(".part-") != std::string::npos) out.insert(e.path().filename());
        return out;
    }

    // Every file under its final name is whole: each capture decodes as a frame, each download is
    // the server's file byte for byte. How many of each there are.
    std::pair<int, int> checkFinalFiles() {
        int shots = 0, images = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir_ / "data", ec)) {
            std::string name = e.path().filename().string();
            if (name.find(".part-") != std::string::npos) continue;
            if (name.rfind("shot", 0) == 0) {
                ++shots;
                engine::Image img;
                std::string why;
                EXPECT_TRUE(engine::loadPng(e.path().string(), img, &why)) << name << ": " << why;
                EXPECT_EQ(img.width, 640) << name;
                EXPECT_EQ(img.height, 960) << name;
            } else if (auto it = served_.find(name); it != served_.end()) {
                ++images;
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream got;
                got << in.rdbuf();
                EXPECT_TRUE(got.str() == bodies_[it->second]) << name << ": " << got.str().size() << " bytes";
            } else if (name.find(".jpg") != std::string::npos) {
                ADD_FAILURE() << name << ": a download that was never whole";
            }
        }
        return {shots, images};
    }
    fs::path dir_;
    testsupport::LocalHttpServer server_;
    std::map<std::string, std::string> served_;  // downloaded file -> the server's file it copies
    std::map<std::string, std::string> bodies_;  // the server's files
};

}  // namespace

TEST_F(StoreKillTest, KilledWhileWritingTheDataFolderKeepsItWholeAndTheNextStartClearsWhatWasCut) {
    std::mt19937 rng(std::random_device{}());
    std::map<std::string, std::vector<Write>> history;  // every traced write, over all rounds
    int killedWhileWriting = 0, killedWithPartialFiles = 0;
    std::set<std::string> leftByTheKill;  // the partial files the last kill left
    const int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t pid = start(round);
        ASSERT_GT(pid, 0);
        // Killed once the trace shows a random number of writes (from the launch's first ones to
        // deep into the taps), a random few microseconds later: at any moment of a write.
        waitForWrites(round, std::uniform_int_distribution<int>(1, 400)(rng));
        // The run has started (it writes settings only after its data folder is ready): what the
        // last kill cut off is gone.
        for (const std::string& f : partialFiles())
            EXPECT_EQ(leftByTheKill.count(f), 0u) << f << ", left by the last kill, survived this start";
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 2000)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (WIFSIGNALED(status)) ++killedWhileWriting;
        leftByTheKill = partialFiles();
        if (!leftByTheKill.empty()) ++killedWithPartialFiles;
        checkFinalFiles();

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
    // The slow image is under way from early in each run on.
    EXPECT_GE(killedWithPartialFiles, kRounds / 2) << "most kills should cut a download or a capture";

    // A last start on the same folder runs normally and keeps the store sound.
    std::string cmd = std::string("SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '") + TUFTWICK_BIN +
                      "' --headless --frames 5 --data-dir '" + (dir_ / "data").string() + "' --assets '" +
                      TUFTWICK_ASSETS_DIR + "' >/dev/null 2>&1";
    int raw = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
    storeRows();
    EXPECT_EQ(partialFiles(), std::set<std::string>{});
    auto [shots, images] = checkFinalFiles();
    EXPECT_GT(shots, 0) << "no capture was ever finished";
    EXPECT_GT(images, 0) << "no download was ever finished";
}
