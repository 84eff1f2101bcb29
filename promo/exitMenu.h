// exitMenu: the leave-the-game popup that the back key opens over a scene. While it is open the
// scene beneath is frozen through the global touch gate; "yes" quits, "no" or back again closes.
#pragma once

#include <engine/events/EventDispatcher.h>
#include <engine/scene/Layer.h>

namespace engine {
class ActionTimeline;
class Menu;
class Touch;
enum class KeyCode;
}  // namespace engine

class exitMenu : public engine::Layer {
public:
    /// The popup over `layer` (menu may be null); autoreleased, null on failure.
    static exitMenu* createExitMenu(engine::Menu* menu, engine::Layer* layer);
    static exitMenu* create(engine::Menu* menu, engine::Layer* layer);
    /// The popup over `screen`, added as its child above everything the screen draws (z 30, global
    /// z 10); null (nothing added) on failure.
    static exitMenu* addOver(engine::Layer* screen);
    bool init(engine::Menu* menu, engine::Layer* layer);
    ~exitMenu() override;
    const char* typeName() const override { return "exitMenu"; }

    void loadDefault();
    bool onTouchBegan(engine::Touch* touch);
    void onKeyReleased(engine::KeyCode code);

    // --- what a player meets (non-owning; children of "exitMenu.csb", null where it lacks them) --
    engine::Node* textNode = nullptr;  // "text", the buttons' parent
    engine::Node* yesBtn = nullptr;
    engine::Node* noBtn = nullptr;
    engine::Node* dimNode = nullptr;  // the shade over the screen while the popup is open
    bool isOpen = false;

private:
    engine::Layer* hostLayer = nullptr;
    engine::Menu* hostMenu = nullptr;
    engine::Node* panelNode = nullptr;
    engine::ActionTimeline* panelTimeline = nullptr;
    engine::EventListenerTouchOneByOne* touchListener = nullptr;
    engine::EventListenerKeyboard* keyListener = nullptr;
    bool onMain = false;
    bool feedReady = false;
    bool touchBlocked = false;

    /// Keeps the key listener alive while the popup holds it, so the destructor never touches a
    /// listener the dispatcher has already let go (the scenes remove every listener on leaving).
    engine::RefPtr<engine::EventListenerKeyboard> keyListenerHold_;
    /// Closes the panel; the back key also clears "exitVisible" at once, "no" only 0.1 s later.
    void close(bool clearVisibleNow);
    /// A layout's root centred on the design area, over the screen (global z 2), at z 0.
    engine::Node* addCentred(const char* layout);
    /// Opens the panel and cancels whatever a close left for later.
    void open();
    /// Writes `value` to the settings key `key` after `delay` s, as a close-side write (one that
    /// opening the popup cancels). `key` must outlive the delay (the keys of common/SettingsKeys.h).
    void setLater(float delay, const char* key, bool value);
};
