// Music: the mixin every screen inherits beside its layer: background music and effects, the sound
// on/off button, the global touch gate kept in the settings store, the one way out of a screen
// (goTo, with the game's one transition), and small node utilities (shake, pulse, blink, frame
// animation, eyes that follow a point, rectangle tests). It holds no reference to its screen.
#pragma once

#include "common/Screens.h"

#include <engine/base/Geometry.h>
#include <engine/base/Ref.h>

#include <string>
#include <vector>

namespace engine {
class Layer;
class Menu;
class MenuItemImage;
class Node;
class Scene;
class SettingsStore;
class Sprite;
}  // namespace engine

class Music {
public:
    Music();

    // --- audio ----------------------------------------------------------------------------------
    void playbackGroundMusic(const char* file);
    void stopbackGroundMusic();
    void setbackGroundMusicVolume(float v);
    bool isBackGroundMusicPlaying();
    /// Effects always play, whatever the sound button shows.
    unsigned playEffect(const char* file, bool loop);
    void pauseEffect(unsigned id);
    void resumeEffect(unsigned id);
    void stopEffect(unsigned id);
    void stopAllEffect();
    /// A sound name of the form prefix + (the game's next random draw % variants) + ".mp3".
    static std::string randomSound(const char* prefix, int variants);
    /// Plays `file` once after `delay` s, as an action on `layer` (stopping its actions cancels it).
    void playEffectWithDelay(const char* file, float delay, engine::Layer* layer);

    // --- sound button ---------------------------------------------------------------------------
    void addSoundButton(engine::Vec2 position, engine::Layer* layer);
    void addSoundButton(float x, float y, engine::Layer* layer);
    void menuSoundCallback(engine::Ref* sender);
    void toggleSound();
    void showSoundBtn();
    void hideSoundBtn();

    // --- touch gate -----------------------------------------------------------------------------
    void enableSceneTouch();
    void disableSceneTouch();
    bool isSceneTouchEnable();

    // --- leaving the screen (0.5 s fade through black) --------------------------------------------
    /// What a screen does as it leaves, beside what every leave does. goTo runs the steps in the
    /// order of the fields.
    struct Exit {
        bool closeGate = false;          // the touch gate closes
        bool stopActions = false;        // the leaving layer's own actions stop (its children's go on)
        bool stopEffects = false;        // every effect stops
        const char* sound = nullptr;     // played as it leaves; null: none
        float after = 0;                 // seconds from the leave to the next screen's build
        engine::Node* waitOn = nullptr;  // the node that carries that wait; null: the leaving layer
        bool quietAtEnd = false;         // when the wait ends, the leaving layer and its tree stop
    };
    /// The one way out of a screen. `from` (the leaving layer) starts leaving: the steps of `how`
    /// run, every listener is removed, and only then (at once, or `how.after` seconds later) is the
    /// next screen built from its row and faded to; the listeners it registers are its own and stay.
    /// Once a screen has started leaving, a second goTo does nothing: one touch, one scene change.
    void goTo(engine::Node* from, const ScreenRow* to, const Exit& how);
    /// The same for the screen named `to` in the table.
    void goTo(engine::Node* from, const char* to, const Exit& how);
    /// True once goTo has started leaving the screen.
    bool isLeaving() const { return leaving_; }
    /// The game's one transition.
    static void fadeToScene(engine::Scene* next);

    // --- node utilities -------------------------------------------------------------------------
    void shakeNodeEase(engine::Node* n, float dx, float dy, float t);
    void shakeNode(engine::Node* n, float dx, float dy, float t);
    void scaleUpDown(engine::Node* n, float t, float s1, float s2);
    void reSetNode(engine::Node* n);
    void eyeBlink(engine::Node* n, float t);
    void playAnimation(engine::Node* n, int count, const char* prefix, float frameDelay, int repeats, bool reverse);
    void iMover(float reach, engine::Node* eye, engine::Vec2 rest, engine::Vec2 target);
    int getQuardent(engine::Vec2 a, engine::Vec2 b);
    engine::Rect getChildRect(engine::Node* parent, engine::Node* child);
    void changeTexture(engine::Sprite* s, std::string file);
    bool checkCollosion(engine::Sprite* a, engine::Sprite* b);

    /// The image files of a frame animation as playAnimation builds them (for tests).
    static std::vector<std::string> animationFrames(int count, const char* prefix, bool reverse);

    bool isSoundOn = false;
    bool isEffectOn = false;
    engine::MenuItemImage* soundButton = nullptr;    // non-owning; null before addSoundButton
    engine::Menu* soundMenu = nullptr;               // non-owning; the node tree owns it
    engine::SettingsStore* settingsStore = nullptr;  // non-owning

private:
    bool leaving_ = false;
};
