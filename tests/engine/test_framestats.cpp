// Frame statistics (`--stats`): percentiles by nearest rank, the slowest frames and their causes,
// and the report's lines.
#include <engine/platform/FrameStats.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;

namespace {
// Feeds hand-made frame samples to FrameStats and checks the percentiles, the ranking of slow
// frames, the text naming their causes and the report. One helper fills in the three phase times
// in milliseconds and marks the frame as drawn; a test then overwrites other fields where it needs
// them. Nothing is timed, so the expected numbers follow from the inputs alone.
FrameSample sample(uint64_t frame, double update, double drawList, double render) {
    FrameSample s;
    s.frame = frame;
    s.scene = "S";
    s.updateMs = update, s.drawListMs = drawList, s.renderMs = render;
    s.drawn = true;
    return s;
}
}  // namespace

TEST(FrameStats, PercentilesAreNearestRankPerPhase) {
    FrameStats stats;
    EXPECT_EQ(stats.percentile(FrameStats::Phase::Update, 0.5), 0);
    // Update gets 1..200, the draw list 999 down to 800, render twenty each of 0..9. Nearest rank
    // at 0.5 is the 100th sorted value: 100, 899, and 4, the last of the fifth group of twenty.
    for (int i = 1; i <= 200; ++i) stats.add(sample(uint64_t(i), i, 1000 - i, i % 10));
    struct Case {
        FrameStats::Phase phase;
        double q, want;
    } cases[] = {{FrameStats::Phase::Update, 0.5, 100},   {FrameStats::Phase::Update, 0.9, 180},
                 {FrameStats::Phase::Update, 0.99, 198},  {FrameStats::Phase::Update, 1.0, 200},
                 {FrameStats::Phase::DrawList, 0.5, 899}, {FrameStats::Phase::DrawList, 1.0, 999},
                 {FrameStats::Phase::Render, 0.5, 4},     {FrameStats::Phase::Render, 0.0, 0}};
    for (const Case& c : cases) EXPECT_EQ(stats.percentile(c.phase, c.q), c.want) << int(c.phase) << " q " << c.q;
}

TEST(FrameStats, WorstFramesAndTheirCauses) {
    FrameStats stats;
    FrameSample load = sample(1, 2, 1, 30);
    load.uploads = 22, load.decodeWaitMs = 12.5, load.sceneChanged = true;
    FrameSample shot = sample(9, 1, 1, 15);
    shot.captures = 1;
    shot.drawn = false;
    // Phase sums decide the order: frame 1 has 33, 3 has 22, 9 has 17, 4 has 11. Frames 5 and 6
    // tie at 4, and the earlier one takes the fifth place.
    stats.add(sample(2, 1, 1, 1));
    stats.add(load);
    stats.add(sample(3, 20, 1, 1));
    stats.add(shot);
    stats.add(sample(4, 1, 9, 1));
    stats.add(sample(5, 1, 1, 2));
    stats.add(sample(6, 1, 1, 2));
    std::vector<FrameSample> worst = stats.worst(5);
    ASSERT_EQ(worst.size(), 5u);
    std::vector<uint64_t> frames;
    for (const FrameSample& s : worst) frames.push_back(s.frame);
    EXPECT_EQ(frames, (std::vector<uint64_t>{1, 3, 9, 4, 5}));
    EXPECT_EQ(FrameStats::cause(worst[0]),
              "render, 22 textures uploaded, 12.5 ms waiting for decoded pixels, scene change");
    EXPECT_EQ(FrameStats::cause(worst[1]), "update");
    EXPECT_EQ(FrameStats::cause(worst[2]), "render (not drawn), 1 capture");
    EXPECT_EQ(FrameStats::cause(worst[3]), "draw-list build");

    // The first argument counts KiB (2048 gives 2.0 MB), the other two count bytes.
    std::string report = stats.report(2048, 3 * 1024 * 1024, 4 * 1024 * 1024);
    for (const char* part : {"stats: 7 frames", "stats: update ", "stats: draw list ", "stats: render ", " p50 ",
                             " p90 ", " p99 ", " max ", "frame 1  S  render, 22 textures", "peak RSS 2.0 MB",
                             "decoded texture bytes 3145728 (3.0 MB), at most 4194304 (4.0 MB)"})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 12) << report;
}
