// ToolHost: what the shared tools (SpaTools) see of the mini-game that holds them, and no more: the
// nodes they play or move, the sounds, and the four steps of the frame they call. MiniGameFrame
// implements it; the tools know this interface, never the frame, so the frame can hold tools
// without the two including each other.
#pragma once

namespace engine {
class ActionTimeline;
class Node;
class ParticleSystem;
class Touch;
}  // namespace engine

struct DraggedStep;

class ToolHost {
public:
    // --- what the tools work on (non-owning; valid while the screen is) ----------------------------
    /// The screen's layer: the tools' chains and delays run on it; touch points are in its space.
    virtual engine::Node& toolLayer() = 0;
    /// The scene layout's timeline.
    virtual engine::ActionTimeline& sceneAnim() = 0;
    /// The pointing hand's timeline (only screens with a hand hold tools).
    virtual engine::ActionTimeline& pointerAnim() = 0;
    /// The character's reactions ("excite").
    virtual engine::ActionTimeline& characterAnim() = 0;
    virtual engine::ParticleSystem& rewardBurst() = 0;
    virtual engine::ParticleSystem& showerSpray() = 0;
    /// The layout child over the work (only screens with a work zone hold tools).
    virtual engine::Node& workArea() = 0;
    virtual engine::Node& toolButton(int i) = 0;
    virtual void setToolReady(int i, bool ready) = 0;
    virtual unsigned playSound(const char* file, bool loop) = 0;
    virtual void stopSounds() = 0;

    // --- the frame's steps -------------------------------------------------------------------------
    /// Offers tool i: it may be picked up, and its hint shows.
    virtual void offerTool(int i) = 0;
    /// The reward of a finished step (burst, cheers, "excite").
    virtual void rewardStep() = 0;
    /// The last step is done: the popup, the board, and on to the next mini-game.
    virtual void finishSequence() = 0;
    /// The finger of `touch` takes `step`.
    virtual void takeStep(DraggedStep& step, const engine::Touch* touch) = 0;

protected:
    ~ToolHost() = default;
};
