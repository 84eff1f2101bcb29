// MiniGameFrame: the screen frame (frame/ScreenFrame.h) with what the mini-games add: the
// character and his two timelines, the eyes that follow the finger, the four tool buttons, the
// pointing hand and the work zone (where the screen's row names them), the shower's spray, the
// step state, the tool offer and pick-up, dragged steps, the step reward and the finish sequence
// into the level-complete popup.
//
// A mini-game derives from this class and fills in its tools through the hooks at the bottom; the
// shared tools live in minigames/tools/. The default touch handling composes the frame's steps in
// the usual order (gate, point, busy, eyes, home and next, sparkle, pick-up, the game's own checks,
// claim); a screen whose order differs composes its own from the same steps.
#pragma once

#include "frame/ScreenFrame.h"
#include "minigames/tools/DraggedStep.h"
#include "minigames/tools/ToolHost.h"

#include <functional>

namespace engine {
class FiniteTimeAction;
}

class MiniGameFrame : public ScreenFrame, public ToolHost {
public:
    void onEnterTransitionDidFinish() override;

    /// Offers tool i: it may be picked up, and its hint shows.
    void offerTool(int i) override;
    /// The reward of a finished dragged step; `beforeExcite` (if any) runs just before the
    /// character's "excite" (the trims play their layout's rubbed-in animation there).
    void stepReward(const std::function<void()>& beforeExcite = nullptr);
    /// The last step is done: the popup, the board, and on to the next mini-game.
    void finishSequence() override;
    /// Busy while `tool` runs `wayHome` (the loop sound stops, "whooshOut.mp3" plays), then not
    /// busy and `showHint` shows the tool's hint again.
    void sendToolHome(engine::Node* tool, engine::FiniteTimeAction* wayHome, std::function<void()> showHint);

    // --- dragged steps ----------------------------------------------------------------------------
    /// The finger of `touch` takes `step`.
    void takeStep(DraggedStep& step, const engine::Touch* touch) override;
    /// A move of `touch` at p: the step follows and counts if that finger holds it.
    void workStep(DraggedStep& step, const engine::Touch* touch, engine::Vec2 p);
    /// The end of `touch`: if that finger holds the step, the tool goes home (progress kept).
    /// True when it did.
    bool releaseStep(DraggedStep& step, const engine::Touch* touch);
    /// Adds a dragged step of this screen (non-owning; a member of the screen). A move works the
    /// steps and a release drops them in the order they were added.
    void addDraggedStep(DraggedStep& step);
    /// The tool a finger carries now (null when none): a held tool shows only once it moves.
    const engine::Node* heldTool() const;

    // --- what a player meets (non-owning; layout children) -----------------------------------------
    engine::Node* workZone = nullptr;        // where the row names one, else null
    std::array<engine::Node*, 4> toolBtn{};  // "btn_0".."btn_3"

    // --- step state -------------------------------------------------------------------------------
    int currentTool = 0;              // the tool offered last
    std::array<bool, 4> toolReady{};  // tool i may be picked up
    bool busy = false;                // a tool is on its way home: touches are refused

protected:
    // --- what the mini-games build on (non-owning) --------------------------------------------------
    engine::Node* handPointer = nullptr;  // where the row names a pointer layout, else null
    engine::ActionTimeline* pointerTimeline = nullptr;
    engine::Node* man = nullptr;  // the guest
    engine::ActionTimeline* idleTimeline = nullptr;
    engine::ActionTimeline* reactTimeline = nullptr;
    engine::Node* eyeLens = nullptr;
    engine::Vec2 eyeRest;
    engine::ParticleSystem* showerFx = nullptr;
    bool loopOn = false;  // a tool's loop sound plays

    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;

    // --- touch steps (beside the screen frame's) ---------------------------------------------------
    void eyesFollow(engine::Vec2 p);
    void eyesRest();
    /// The offered tool under p is picked up (its ready flag cleared, the scene timeline stopped,
    /// "pick.mp3"), then its own pick-up runs. True when that pick-up ends the handling.
    bool pickUpOffered(engine::Touch* touch, engine::Vec2 p);

    // --- hooks ------------------------------------------------------------------------------------
    /// Finds the mini-game's own layout children (after the character); false when one is missing.
    virtual bool findGameNodes() { return true; }
    /// Runs the mini-game's own timelines on their nodes (entry, before the character's).
    virtual void runGameTimelines() {}
    /// Called right after the start sound (the face spa opens the touch gate here).
    virtual void afterStartSound() {}
    /// The first offer 1.66 s after the entry transition (the dress-up replaces it).
    virtual void scheduleFirstOffer();
    /// Tool `i` was just picked up at P. True when the handler ends here (the touch is claimed).
    virtual bool pickUpTool(int i, engine::Touch* touch, engine::Vec2 p) { return false; }
    /// The mini-game's own checks after the pick-up in a touch began.
    virtual void afterPickUp(engine::Touch* touch, engine::Vec2 p) {}
    /// A move of a claimed touch: by default every dragged step, in order.
    virtual void workMove(engine::Touch* touch, engine::Vec2 p);
    /// The end of a claimed touch: by default every dragged step, in order.
    virtual void releaseTool(engine::Touch* touch, engine::Vec2 p);
    /// The hint of tool i while it is offered.
    virtual void showToolHint(int i);

private:
    std::vector<DraggedStep*> draggedSteps_;

    // --- what the tools see (ToolHost) ------------------------------------------------------------
    engine::Node& toolLayer() override { return *this; }
    engine::ActionTimeline& sceneAnim() override { return *sceneTimeline; }
    engine::ActionTimeline& pointerAnim() override { return *pointerTimeline; }
    engine::ActionTimeline& characterAnim() override { return *reactTimeline; }
    engine::ParticleSystem& rewardBurst() override { return *burstFx; }
    engine::ParticleSystem& showerSpray() override { return *showerFx; }
    engine::Node& workArea() override { return *workZone; }
    engine::Node& toolButton(int i) override { return *toolBtn[i]; }
    void setToolReady(int i, bool ready) override { toolReady[i] = ready; }
    unsigned playSound(const char* file, bool loop) override { return playEffect(file, loop); }
    void stopSounds() override { stopAllEffect(); }
    void rewardStep() override { stepReward(); }

    void resetState() override;
    bool createOwnEffects() override;
    bool findOwnNodes() override;
    void placeOwnEffects() override;
    void runOwnTimelines() override;
};
