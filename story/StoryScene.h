// StoryScene: what the two story scenes share, built on the screen frame. A baby character with its
// intro animation, speech panels that come in on the scene layout's timeline while a voice plays,
// and a sparkle (`textFx`) that runs along each line of a panel as if reading it. The whole scene
// timeline is one action sequence carried by `textFx`, built from the scene's script (its panels
// and lines, as data); stopping `textFx`'s actions cancels what is still to come. Every claimed
// touch sparkles under the finger; home and next leave.
//
// A story scene gives its script and its ending; everything else is here.
#pragma once

#include "frame/ScreenFrame.h"

#include <engine/base/Geometry.h>

#include <vector>

namespace engine {
class ActionTimeline;
class FiniteTimeAction;
class ParticleSystem;
}  // namespace engine

/// One speech panel: it comes in, is voiced and read line by line by the sparkle, then goes out.
struct SpeechPanel {
    const char* inAnim;                    // played once on the scene timeline as the panel comes in
    float speakAfter;                      // seconds from its coming in to its speaking
    const char* speakAnim;                 // played looped while it is read
    const char* voice;                     // the voice line played as the reading starts
    engine::Vec2 start;                    // where the sparkle starts reading
    std::vector<engine::Vec2> lineEnds;    // the end of each line, read in 2 s
    std::vector<engine::Vec2> lineStarts;  // the start of each line after the first, reached in 0.2 s
    float flourish;                        // after the last line: a move by (100, 0) in this many seconds...
    float fade;                            // ...together with a fade out over this many
    const char* outAnim;                   // played once as the panel goes out
};

struct StoryScript {
    const char* startSound;  // played as the scene starts; null: none
    std::vector<SpeechPanel> panels;
    float endAfter;  // seconds from the last panel going out to the ending
};

class StoryScene : public ScreenFrame {
public:
    void onEnterTransitionDidFinish() override;

protected:
    engine::Node* babyNode = nullptr;  // "baby" in the layout
    engine::ActionTimeline* babyTimeline = nullptr;
    engine::ParticleSystem* textFx = nullptr;  // the sparkle that reads the lines; carries the script

    virtual const StoryScript& script() const = 0;
    /// What happens when the script has run to its end.
    virtual void endStory() = 0;

    bool touchBegan(engine::Touch* touch) override;
    void touchMoved(engine::Touch* touch) override;
    void touchEnded(engine::Touch* touch) override;

private:
    bool createOwnEffects() override;
    bool findOwnNodes() override;
    void placeOwnEffects() override;
    void runOwnTimelines() override;
    /// The actions of one panel, from its coming in (after the first) to its going out.
    void appendPanel(std::vector<engine::FiniteTimeAction*>& steps, const SpeechPanel& panel, bool first);
};
