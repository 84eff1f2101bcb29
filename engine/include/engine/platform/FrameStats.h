// Frame statistics for `--stats`: each frame's update, draw-list build and render times
// with what was notable about it, summed up at the end of a run as percentiles and the slowest
// frames. Plain data; the Runner fills it in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

struct FrameSample {
    uint64_t frame = 0;
    std::string scene;  // the running scene's screen name after the frame
    double updateMs = 0, drawListMs = 0, renderMs = 0;
    bool sceneChanged = false;
    bool drawn = false;
    int uploads = 0;          // textures uploaded
    double decodeWaitMs = 0;  // of renderMs, waiting for texture pixels
    int captures = 0;
    double totalMs() const { return updateMs + drawListMs + renderMs; }
};

class FrameStats {
public:
    void add(FrameSample s) { samples_.push_back(std::move(s)); }
    std::size_t size() const { return samples_.size(); }
    /// The q-th quantile (0..1, nearest rank) of one phase over every frame; 0 when empty.
    enum class Phase { Update, DrawList, Render };
    double percentile(Phase phase, double q) const;
    /// The `n` slowest frames by total time, slowest first (ties: the earlier frame first).
    std::vector<FrameSample> worst(std::size_t n) const;
    /// Why a frame took its time: its largest phase and what happened in it.
    static std::string cause(const FrameSample& s);
    /// The report, one "stats: " line each: frame count; p50, p90, p99, max of each phase; the
    /// five slowest frames; peak RSS (KiB); texture bytes now and at most.
    std::string report(long peakRssKiB, std::size_t textureBytes, std::size_t peakTextureBytes) const;

private:
    std::vector<FrameSample> samples_;
};

}  // namespace engine
