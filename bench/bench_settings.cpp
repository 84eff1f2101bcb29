// Settings store cost on the calling thread: one durable write (autocommit upsert into the WAL)
// and one read, on a real file in a temporary directory. Each write and read is timed on its
// own so the median and the tail (a checkpoint would show there) are reported as counters.
#include <engine/platform/SettingsStore.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct TempStore {
    fs::path dir;
    engine::SettingsStore store;
    TempStore() {
        std::string tmpl = (fs::temp_directory_path() / "tuftwick-bench-settings-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        dir = tmpl;
        if (!store.open((dir / "settings.db").string())) std::abort();
    }
    ~TempStore() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void report(benchmark::State& state, std::vector<double>& us) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, std::size_t(q * double(us.size())))]; };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = us.back();
}

template <class Fn>
double timeUs(Fn&& fn) {
    auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

// Times each iteration's setInt (64 keys in turn).
void timeIntWrites(benchmark::State& state, engine::SettingsStore& store) {
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        std::string key = "level" + std::to_string(i % 64);
        us.push_back(timeUs([&] { store.setInt(key, i); }));
        ++i;
    }
    report(state, us);
}

void BM_SettingsWriteInt(benchmark::State& state) {
    TempStore t;
    timeIntWrites(state, t.store);
}
BENCHMARK(BM_SettingsWriteInt)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SettingsWriteString(benchmark::State& state) {
    TempStore t;
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        // A changed value each time: SQLite skips the page write when a row is rewritten unchanged.
        std::string key = "feed" + std::to_string(i % 64);
        std::string value = std::to_string(i) + std::string(200, 'v');
        us.push_back(timeUs([&] { t.store.setString(key, value); }));
        ++i;
    }
    report(state, us);
}
BENCHMARK(BM_SettingsWriteString)->Iterations(2000)->Unit(benchmark::kMicrosecond);

void BM_SettingsReadInt(benchmark::State& state) {
    TempStore t;
    for (int k = 0; k < 64; ++k) t.store.setInt("level" + std::to_string(k), k);
    std::vector<double> us;
    int i = 0, sum = 0;
    for (auto _ : state) {
        std::string key = "level" + std::to_string(i % 64);
        us.push_back(timeUs([&] { sum += t.store.getInt(key, 0); }));
        ++i;
    }
    benchmark::DoNotOptimize(sum);
    report(state, us);
}
BENCHMARK(BM_SettingsReadInt)->Iterations(20000)->Unit(benchmark::kMicrosecond);

// The check made at every open, on the game's own store (about 50 keys, two feed responses of a
// few KiB: 3 pages) and on one grown to 2,000 values of 200 bytes (about 130 pages). Arg 0:
// PRAGMA quick_check, 1: PRAGMA integrity_check (what the store runs: quick_check misses rows out
// of key order), 2: the whole SettingsStore::open, check included.
void fill(engine::SettingsStore& store, int values) {
    if (values <= 50) {
        for (int k = 0; k < 48; ++k) store.setBool("flag" + std::to_string(k), k % 2 == 0);
        store.setString("rulesloadBiggerBannerResponce", std::string(3000, 'r'));
        store.setString("rulesloadMoreAppResponce", std::string(4000, 'm'));
        return;
    }
    for (int k = 0; k < values; ++k) store.setString("key" + std::to_string(k), std::string(200, 'v'));
}

void BM_SettingsOpenCheck(benchmark::State& state) {
    TempStore t;
    fill(t.store, int(state.range(1)));
    std::string path = (t.dir / "settings.db").string();
    t.store.open((t.dir / "other.db").string());  // the store under test is closed, checkpointed
    std::vector<double> us;
    const char* pragma = state.range(0) == 0 ? "PRAGMA quick_check" : "PRAGMA integrity_check";
    for (auto _ : state) {
        if (state.range(0) == 2) {
            engine::SettingsStore s;
            us.push_back(timeUs([&] {
                if (!s.open(path)) std::abort();
            }));
            continue;
        }
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
        us.push_back(timeUs([&] {
            if (sqlite3_exec(db, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        }));
        sqlite3_close(db);
    }
    report(state, us);
}
BENCHMARK(BM_SettingsOpenCheck)
    ->ArgsProduct({{0, 1, 2}, {50, 2000}})
    ->ArgNames({"check", "values"})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// A write while another connection holds the write lock (a transaction left open): the time the
// caller (the frame) waits.
void BM_SettingsWriteWhileLocked(benchmark::State& state) {
    TempStore t;
    t.store.setInt("level0", 0);
    sqlite3* other = nullptr;
    std::string path = (t.dir / "settings.db").string();
    if (sqlite3_open(path.c_str(), &other) != SQLITE_OK ||
        sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT OR REPLACE INTO settings VALUES('o', 'int', 1)", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
        std::abort();
    timeIntWrites(state, t.store);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
BENCHMARK(BM_SettingsWriteWhileLocked)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
