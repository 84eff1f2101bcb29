// TrimGame: what the moustache trim and the beard trim share. Four tools in a fixed order: the water
// spray, a cutter (the scissors or the electric trimmer), the shaving cream with its brush, the
// razor. The spray, the cutter and the razor work by themselves: one tap plays the layout's
// "working_<i>" and runs a timed chain on the layer, written row by row as the game's tables read
// (delay, then what happens). The cream arms a brush 1 s after its tap; the child rubs the brush over
// the work zone until its lather is used up: each counted move lowers the brush's lather by 1 and
// raises the three lather pieces on the face by 1, and below 10 the rubbing is done. The razor's
// chain takes the pieces off pair by pair and ends in the finish sequence.
//
// A trim fills in its cutter (layout and chain), the pairs the razor removes and what the done
// rubbing makes opaque or hides.
#pragma once

#include "minigames/MiniGameFrame.h"
#include "minigames/tools/TimedChain.h"

#include <array>
#include <vector>

namespace engine {
class ActionTimeline;
class Sprite;
}  // namespace engine

class TrimGame : public MiniGameFrame {
public:
    static constexpr int kSpray = 0, kCutter = 1, kCream = 2, kRazor = 3;

protected:
    std::array<engine::ActionTimeline*, 4> toolTimeline{};  // run on toolBtn 0..3
    std::array<engine::Sprite*, 3> foamPiece{};             // the lather pieces that rise while rubbing

    // --- what a trim fills in ---------------------------------------------------------------------
    /// The cutter's tool layout ("scissor.csb", "machine.csb").
    virtual const char* cutterLayout() const = 0;
    /// Finds the trim's own nodes under "man" / "center" / "head"; false when one is missing. Fills
    /// foamPiece, razorPairs, opaqueWhenRubbed and hiddenWhenRubbed.
    virtual bool findTrimNodes(engine::Node* head) = 0;
    /// The cutter's chain, run on the layer when it is tapped.
    virtual Chain cutterRows() = 0;

    std::array<std::array<engine::Node*, 2>, 3> razorPairs{};  // hidden by the razor, pair by pair
    std::vector<engine::Sprite*> opaqueWhenRubbed;             // fully opaque when the rubbing is done
    std::vector<engine::Node*> hiddenWhenRubbed;               // hidden then

    // --- what the chains' rows do -----------------------------------------------------------------
    /// Every effect stops, the burst, "treatment_board.mp3": a tool has done its work.
    void workDone();
    void muSound();
    void successSound();
    void whenBDSound();
    void excite();
    void hint(const char* anim);
    /// Tool i may be picked up now.
    void ready(int i);
    /// The hand points at the cream, which may be tapped and waits with its "indication".
    void offerCream();

private:
    bool findGameNodes() override;
    void runGameTimelines() override;
    bool pickUpTool(int i, engine::Touch* touch, engine::Vec2 p) override;
    void afterPickUp(engine::Touch* touch, engine::Vec2 p) override;

    Chain chainOf(int tool);
    Chain sprayRows();
    Chain creamRows();
    Chain razorRows();
    Chain rubbedRows();
    void setUpRub();
    void rubbedIn();
    /// p (layer space) in the brush's parent's space.
    engine::Vec2 inBrushSpace(engine::Vec2 p) const;

    engine::Sprite* brush = nullptr;      // layout child "brush"
    engine::Sprite* brushFoam = nullptr;  // "brush" / "fulform": the rubbing's progress
    DraggedStep rub;                      // the brush over the work zone
    bool brushArmed = false;
    engine::Vec2 brushHome;           // where a let-go brush flies; set when the cutter is tapped
    engine::Sprite* zone_ = nullptr;  // workZone as a sprite, for the collision test
};
