// SpaTools: the tools both spas share, written once: the mask jar that works by itself, the brush
// that paints a mask on (a dragged step living in its jar button's space), the shower that moves
// only sideways and washes masks off, and the hair dryer that finishes the treatment by itself.
// Each spa sets them up with its own nodes, sounds and hints.
#pragma once

#include "minigames/tools/DraggedStep.h"

#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>
#include <engine/layout/ActionTimeline.h>

#include <functional>
#include <vector>

namespace engine {
class FiniteTimeAction;
class Node;
class Sprite;
class Touch;
}  // namespace engine

class ToolHost;

/// The jar: `workAnim` plays on the scene timeline and the hand is parked; "spreading_mask.mp3"
/// loops from 0.5 s; 2.5 s later the burst, "treatment_board.mp3" and the character's "excite",
/// then every effect stops and `armBrush` runs.
void startJar(ToolHost& game, const char* workAnim, std::function<void()> armBrush);

/// The hair dryer drawn in the layout, with its own timeline ("spaDryer.csb", animation "drying").
struct SpaDryer {
    engine::Node* node = nullptr;                     // non-owning; the layout's "dryer"
    engine::RefPtr<engine::ActionTimeline> timeline;  // kept from creation until the layer goes

    /// Loads the dryer's timeline for `dryerNode`; false (with a warning) when either is missing.
    bool setUp(engine::Node* dryerNode);
    /// Entry: the timeline runs on the dryer, paused at frame 0.
    void runTimeline();
    /// The tap: "working_2", the hand parked, the dryer's "drying"; "dryer.mp3" loops from 0.5 s
    /// (`blowing` runs at that moment); 6.16 s later "working_3", the burst, the cheers and
    /// "excite"; 0.5 s after that the finish sequence.
    void start(ToolHost& game, std::function<void()> blowing);
};

/// A brush kept in its jar button, painting one mask: +1 per move with the finger over the work
/// zone, done above 240 (the mask is then set fully opaque).
struct SpaBrush {
    struct Look {
        const char* loopSound;  // while it paints
        const char* doneAnim;   // on the scene timeline when the mask is done
        const char* hint;       // the pointer's hint while the brush waits to be taken
        int nextTool;           // offered 0.5 s after the mask is done
    };
    engine::Node* brush = nullptr;
    engine::Node* button = nullptr;
    engine::Sprite* mask = nullptr;
    engine::Vec2 home;  // where a release sends it, in the button's space; set when it is armed
    bool armed = false;
    DraggedStep step;

    void setUp(ToolHost& game, engine::Node* brushNode, engine::Node* jarButton, engine::Sprite* painted, Look look);
    /// The jar has worked: the brush may be taken, and flies back to `homePoint` when let go.
    void arm(engine::Vec2 homePoint);
    /// Takes the brush when it is armed, not held and under p. True when it did.
    bool tryTake(ToolHost& game, const engine::Touch* touch, engine::Vec2 p);
    /// p (layer space) in the space of the jar button.
    engine::Vec2 inButtonSpace(engine::Vec2 p) const;

private:
    ToolHost* game_ = nullptr;
    Look look_{};
};

/// The shower on tool button `index`: held, it opens its spray and follows the finger sideways
/// (never right of x 480); each move with the button over the work zone, while a lowered sprite
/// still shows, lowers every `lowered` sprite by 1 and raises every `raised` one by 1. The wash is
/// done when every lowered sprite is below 10.
struct SpaShower {
    struct Wash {
        std::function<void()> washed;  // right after the reward and the spray closing
        std::function<void()> home;    // when the button is back in its place
        std::function<void()> next;    // 1 s after that: the next offer
    };
    int index = 1;
    std::vector<engine::Sprite*> lowered;
    std::vector<engine::Sprite*> raised;
    DraggedStep step;

    void setUp(ToolHost& game, int toolIndex, std::vector<engine::Sprite*> lowers, std::vector<engine::Sprite*> raises,
               Wash wash);
    /// The pick-up of the shower (it stays available); always ends the touch handling.
    bool pickUp(const engine::Touch* touch, engine::Vec2 p);
    /// The spray closes and goes back to its place (it keeps emitting, unseen).
    void closeSpray();
    /// The button's way back to its place.
    engine::FiniteTimeAction* flightHome();
    /// The hint while the shower is offered: the scene timeline's "btnReady_2", looped.
    void showHint();
    /// Whether a counted move still raises the `raises` sprites (a later wash may leave them be).
    void setRaising(bool on);

private:
    ToolHost* game_ = nullptr;
    Wash wash_;
    void finishWash();
};
