// Settings store cost on the calling thread: one durable write (autocommit upsert into the WAL)
// and one read, on a real file in a temporary directory. Each write and read is timed on its
// own so the median and the tail (a checkpoint would show there) are reported as counters.
#include <engine/platform/SettingsStore.h>

#include <benchmark/benchmark.h>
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

void BM_SettingsWriteInt(benchmark::State& state) {
    TempStore t;
    std::vector<double> us;
    int i = 0;
    for (auto _ : state) {
        std::string key = "level" + std::to_string(i % 64);
        us.push_back(timeUs([&] { t.store.setInt(key, i); }));
        ++i;
    }
    report(state, us);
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

}  // namespace

BENCHMARK_MAIN();
