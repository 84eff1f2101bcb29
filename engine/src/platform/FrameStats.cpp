/*
 * Turns recorded frame samples into a text report. Each phase gets a row of percentiles, the
 * slowest frames are listed with a guessed cause, and memory figures close the text. The
 * statistics sort copies, so the samples stay in their recorded order.
 */
#include <engine/platform/FrameStats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace engine {

namespace {
double phaseOf(const FrameSample& s, FrameStats::Phase p) {
    switch (p) {
        case FrameStats::Phase::Update:
            return s.updateMs;
        case FrameStats::Phase::DrawList:
            return s.drawListMs;
        case FrameStats::Phase::Render:
            return s.renderMs;
    }
    return 0;
}

std::string format(const char* f, double a) {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

std::string megabytes(double bytes) { return format("%.1f MB", bytes / (1024.0 * 1024.0)); }
}  // namespace

// Sorts one phase's times and picks an actual sample, without interpolating. With 5 samples, q =
// 0.5 gives ceil(2.5) = rank 3, index 2, and q = 0.9 gives ceil(4.5) = rank 5, the maximum. No
// samples gives 0.
double FrameStats::percentile(Phase phase, double q) const {
    if (samples_.empty()) return 0;
    std::vector<double> v;
    v.reserve(samples_.size());
    for (const FrameSample& s : samples_) v.push_back(phaseOf(s, phase));
    std::sort(v.begin(), v.end());
    // Nearest rank: the smallest value with at least q of the frames at or below it.
    std::size_t rank = std::size_t(std::ceil(std::clamp(q, 0.0, 1.0) * double(v.size())));
    // Rank counts from 1; the lower clamp keeps q = 0 from indexing before the first element.
    return v[std::clamp<std::size_t>(rank, 1, v.size()) - 1];
}

std::vector<FrameSample> FrameStats::worst(std::size_t n) const {
    std::vector<FrameSample> v = samples_;
    // A stable sort on total time leaves equally slow frames in recorded order, so the report is
    // repeatable.
    std::stable_sort(v.begin(), v.end(),
                     [](const FrameSample& a, const FrameSample& b) { return a.totalMs() > b.totalMs(); });
    if (v.size() > n) v.resize(n);
    return v;
}

// Blames the largest of the three phases. Ties go to render, then update: 4, 4 and 4 ms reads as
// "render". Uploads, decode waits and captures are mentioned only when render is blamed.
std::string FrameStats::cause(const FrameSample& s) {
    std::string why;
    if (s.renderMs >= s.updateMs && s.renderMs >= s.drawListMs) {
        why = s.drawn ? "render" : "render (not drawn)";
        if (s.uploads) why += ", " + std::to_string(s.uploads) + " texture" + (s.uploads == 1 ? "" : "s") + " uploaded";
        // Below 0.05 ms the one-decimal format would print 0.0, so the wait is left out.
        if (s.decodeWaitMs >= 0.05) why += format(", %.1f ms waiting for decoded pixels", s.decodeWaitMs);
        if (s.captures) why += ", " + std::to_string(s.captures) + " capture" + (s.captures == 1 ? "" : "s");
    } else if (s.updateMs >= s.drawListMs) {
        why = "update";
    } else {
        why = "draw-list build";
    }
    // Added whichever phase was blamed.
    if (s.sceneChanged) why += ", scene change";
    return why;
}

std::string FrameStats::report(long peakRssKiB, std::size_t textureBytes, std::size_t peakTextureBytes) const {
    std::string out = "stats: " + std::to_string(samples_.size()) + " frames (times in ms)\n";
    struct Row {
        const char* name;
        Phase phase;
    } rows[] = {{"update", Phase::Update}, {"draw list", Phase::DrawList}, {"render", Phase::Render}};
    for (const Row& r : rows) {
        char b[160];
        std::snprintf(b, sizeof b, "stats: %-10s p50 %8.3f  p90 %8.3f  p99 %8.3f  max %8.3f\n", r.name,
                      percentile(r.phase, 0.5), percentile(r.phase, 0.9), percentile(r.phase, 0.99),
                      percentile(r.phase, 1.0));
        out += b;
    }
    out += "stats: worst frames:\n";
    for (const FrameSample& s : worst(5)) {
        char b[96];
        // The buffer holds just the time and frame number; scene and cause are joined as strings,
        // so long names are not cut off.
        std::snprintf(b, sizeof b, "stats:   %8.3f ms  frame %llu  ", s.totalMs(),
                      static_cast<unsigned long long>(s.frame));
        out += b + s.scene + "  " + cause(s) + "\n";
    }
    // The peak arrives in KiB and is scaled to bytes first: 204800 KiB prints as 200.0 MB.
    out += "stats: peak RSS " + megabytes(double(peakRssKiB) * 1024.0) + "\n";
    out += "stats: decoded texture bytes " + std::to_string(textureBytes) + " (" + megabytes(double(textureBytes)) +
           "), at most " + std::to_string(peakTextureBytes) + " (" + megabytes(double(peakTextureBytes)) + ")\n";
    return out;
}

}  // namespace engine
