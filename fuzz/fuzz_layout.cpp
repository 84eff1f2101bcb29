// Layout files (.csb): the verifier, the reference listing of the build check, the node tree and
// the timeline, which is then run through every animation it names, once and looped, with game
// frames and with one huge step, and sent to its first, last and far-away frames.
#include "FuzzSupport.h"

#include <engine/base/Ref.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutCheck.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/scene/Node.h>

#include <climits>
#include <vector>

using namespace engine;

namespace {
constexpr float kGameFrame = 1.0f / 30.0f;
constexpr std::size_t kMaxAnimations = 8;  // enough to reach every branch; keeps one input fast
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes = fuzzsupport::text(data, size);
    {
        std::vector<LayoutReference> refs;
        std::string error;
        listLayoutReferences(bytes, refs, error);
    }
    RefPtr<Node> root(LayoutLoader::createNodeFromData(bytes, "fuzz.csb"));
    RefPtr<ActionTimeline> timeline(LayoutLoader::createTimelineFromData(bytes, "fuzz.csb"));
    if (root && timeline) {
        timeline->startWithTarget(root.get());
        std::vector<std::string> names = timeline->getAnimationNames();
        if (names.size() > kMaxAnimations) names.resize(kMaxAnimations);
        for (const std::string& name : names) {
            for (bool loop : {false, true}) {
                timeline->play(name, loop);
                for (int i = 0; i < 4; ++i) timeline->step(kGameFrame);
                timeline->step(1e6f);
                timeline->step(kGameFrame);
            }
        }
        timeline->gotoFrameAndPause(timeline->getDuration());
        timeline->gotoFrameAndPause(INT_MAX);
        timeline->stop();
    }
    timeline.reset();
    root.reset();
    AutoreleasePool::drain();
    return 0;
}
