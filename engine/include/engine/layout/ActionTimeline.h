// ActionTimeline: the keyframe animation of a layout file, run as an action on a node.
//
// Tracks are bound by a path of names from the node the timeline runs on ("" is that node). The
// timeline stands paused at frame 0 until played (frame 0, or the frame chosen before it was run,
// is applied when it starts); play() runs a named animation once or looped, advancing with game
// time at the file's frame rate. Values are evaluated at the current frame, so frames skipped by
// a large step never leave a track behind. A played animation applies only the tracks it keys
// (a keyframe inside its frames, or keyframes on both sides of them), so several instances of one
// file on one node each move their own parts; standing at frame 0 before any play, and
// gotoFrameAndPause, apply every track. The action never finishes by itself.
#pragma once

#include <engine/actions/Action.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

namespace layout {
struct TimelineData;
}

class ActionTimeline : public ActionInterval {
public:
    /// An instance over parsed timeline data (use LayoutLoader::createTimeline); autoreleased.
    static ActionTimeline* create(std::shared_ptr<const layout::TimelineData> data, const std::string& file);
    bool init(std::shared_ptr<const layout::TimelineData> data, const std::string& file);
    ~ActionTimeline() override;

    /// Plays the named animation from its first frame: once (then stands on its last frame) or
    /// looped, applying only the tracks that have keyframes within or around its frames. An
    /// unknown name warns once for this call and changes nothing.
    void play(const std::string& name, bool loop);
    /// Applies `frame` to every track and stops playing.
    void gotoFrameAndPause(int frame);
    /// Stops where it stands.
    void pause();
    int getCurrentFrame() const { return frame_; }
    bool isPlaying() const { return playing_; }
    /// The animation last played ("" before any).
    const std::string& getCurrentAnimation() const { return animName_; }
    bool isLooping() const { return loop_; }
    bool hasAnimation(const std::string& name) const;
    std::vector<std::string> getAnimationNames() const;
    /// First and last frame of the named animation; false when there is none.
    bool getAnimationRange(const std::string& name, int& first, int& last) const;
    /// Timeline frames per second (60 unless the file says otherwise).
    float getFrameRate() const;
    /// Length in frames.
    int getDuration() const;
    /// The layout file the timeline came from.
    const std::string& getFile() const { return file_; }
    /// Runs when an animation played once reaches its last frame (not for looped ones).
    void setLastFrameCallback(std::function<void()> fn) { lastFrameCallback_ = std::move(fn); }

    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    void step(float dt) override;
    /// A fresh instance of the same timeline, paused at frame 0.
    ActionTimeline* clone() const override;

    ActionTimeline() = default;

private:
    void apply();
    Node* resolve(std::size_t track);
    void trace(const char* op, int frame);

    std::shared_ptr<const layout::TimelineData> data_;
    std::string file_;
    int frame_ = 0;
    bool playing_ = false;
    bool loop_ = false;
    std::string animName_;
    int first_ = 0, last_ = 0;
    double played_ = 0;  // timeline frames advanced since play
    std::vector<bool> warned_;
    std::vector<bool> keyed_;  // the tracks apply() sets: all, or those the played animation keys
    std::function<void()> lastFrameCallback_;
};

}  // namespace engine
