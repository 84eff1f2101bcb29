// exitMenu: the back key's popup (see exitMenu.h). Sections: creation (the popup over a screen, its
// listeners, the panel and the dim); opening and closing (the writes a close leaves for later, and
// opening cancelling them); the back key and the panel's yes and no.
#include "promo/exitMenu.h"

#include "common/SettingsKeys.h"

#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/platform/Application.h>
#include <engine/platform/SettingsStore.h>
#include <engine/scene/Director.h>
#include <engine/ui/Menu.h>

using namespace engine;

namespace {
constexpr int kKeyPriority = 3;
constexpr int kOverScreenZ = 30;
constexpr float kOverScreenGlobalZ = 10;
constexpr float kTouchUnblockDelay = 1.0f;
constexpr float kGateReopenDelay = 1.5f;
constexpr float kExitVisibleDelay = 0.1f;
constexpr float kPopupGlobalZ = 2.0f;
// Every write a close leaves for later (the gate's reopening, "exitVisible" = false) carries this
// tag, so that opening the popup again cancels all of them.
constexpr int kCloseSideTag = 0x6a7e;

SettingsStore* store() { return SettingsStore::getInstance(); }
}  // namespace

// --- creation --------------------------------------------------------------------------------------

exitMenu* exitMenu::createExitMenu(Menu* menu, Layer* layer) { return makeRef<exitMenu>(menu, layer); }
exitMenu* exitMenu::create(Menu* menu, Layer* layer) { return makeRef<exitMenu>(menu, layer); }

exitMenu* exitMenu::addOver(Layer* screen) {
    exitMenu* popup = createExitMenu(nullptr, screen);
    if (!popup) return nullptr;
    popup->setGlobalZOrder(kOverScreenGlobalZ);
    screen->addChild(popup, kOverScreenZ);
    return popup;
}

exitMenu::~exitMenu() {
    // The key listener has a fixed priority, so it is not tied to this node: drop it with the popup.
    if (keyListener) Director::getInstance()->getEventDispatcher()->removeListener(keyListener);
}

bool exitMenu::init(Menu* menu, Layer* layer) {
    if (!Layer::init()) return false;
    log("EM 1");
    hostMenu = menu;
    hostLayer = layer;
    log("EM 2");
    log("EM 3");
    onMain = store()->getBool(keys::isOnMain, false);
    bool onLoading = store()->getBool(keys::isOnLoading, false);
    log("EM 4");
    feedReady = store()->getBool(keys::downloadExitImageComplete, false);
    log("EM 5");

    touchListener = EventListenerTouchOneByOne::create();
    touchListener->setSwallowTouches(true);
    touchListener->onTouchBegan = [this](Touch* t) { return onTouchBegan(t); };
    // Tied to this node, so the destructor does not remove it as it does the key listener.
    Director::getInstance()->getEventDispatcher()->addListener(touchListener, this);
    log("EM 6");
    if (onMain || onLoading) log("EM 7");
    log("EM 8");

    touchBlocked = true;
    log("EM 9");
    // Holds touches off for one second when init returns early below. On the other path
    // loadDefault clears the flag at once, and this step only repeats that.
    runAction(sequence({delayTime(kTouchUnblockDelay), callFunc([this] { touchBlocked = false; })}));
    log("EM 10");
    store()->getString(keys::rulesExitMetaResponce);
    log("EM 11");
    // With the flag set, init ends without a panel or key listener: the node pointers stay null,
    // and onTouchBegan turns down each touch unless loadDefault is called later.
    if (feedReady) {
        log("EM 12");
        return true;
    }
    log("EM 13");
    loadDefault();
    log("EM 14");
    return true;
}

void exitMenu::loadDefault() {
    if (!onMain) store()->setBool(keys::touchState, true);
    log("EM 50");
    touchBlocked = false;
    isOpen = false;

    keyListener = EventListenerKeyboard::create();
    keyListenerHold_.reset(keyListener);
    keyListener->onKeyReleased = [this](KeyCode code, const std::string&) { onKeyReleased(code); };
    Director::getInstance()->getEventDispatcher()->addListener(keyListener, kKeyPriority);
    log("EM 51");

    // Added before the panel with the same z values, so the order of adding puts the panel on top
    // of it.
    dimNode = addCentred("Armatures/black.csb");
    if (dimNode) dimNode->setVisible(false);
    log("EM 52");

    panelNode = addCentred("exitMenu.csb");
    log("EM 53");

    panelTimeline = LayoutLoader::createTimeline("exitMenu.csb");
    if (panelNode && panelTimeline) {
        panelNode->runAction(panelTimeline);
        // The timeline has to run on the panel before it can play; it rests on frame 0 until the
        // back key plays "exitIn".
        panelTimeline->gotoFrameAndPause(0);
    }
    log("EM 54");

    if (panelNode) {
        textNode = panelNode->getChildByName("text");
        yesBtn = panelNode->findByPath("text/yes");
        noBtn = panelNode->findByPath("text/no");
    }
    log("EM 55");
}

Node* exitMenu::addCentred(const char* layout) {
    Node* n = LayoutLoader::createNode(layout);
    if (!n) return nullptr;
    n->setPosition(Vec2(320, 480));
    n->setAnchorPoint(Vec2(0.5f, 0.5f));
    n->setGlobalZOrder(kPopupGlobalZ);
    addChild(n, 0);
    return n;
}

// --- opening and closing ---------------------------------------------------------------------------

void exitMenu::setLater(float delay, const char* key, bool value) {
    runAction(sequence({delayTime(delay), callFunc([key, value] { store()->setBool(key, value); })}))
        ->setTag(kCloseSideTag);
}

void exitMenu::close(bool clearVisibleNow) {
    isOpen = false;
    setLater(kGateReopenDelay, keys::touchState, true);
    if (panelTimeline) panelTimeline->play("exitOut", false);
    if (dimNode) dimNode->setVisible(false);
    if (clearVisibleNow) store()->setBool(keys::exitVisible, false);
    setLater(kExitVisibleDelay, keys::exitVisible, false);
    if (hostMenu) hostMenu->setEnabled(true);
}

void exitMenu::open() {
    isOpen = true;
    stopActionByTag(kCloseSideTag);  // a close just before must not write under the open popup
    if (hostLayer) hostLayer->setScaleY(1.0f);
    store()->setBool(keys::touchState, false);
    if (panelTimeline) panelTimeline->play("exitIn", false);
    if (dimNode) dimNode->setVisible(true);
    store()->setBool(keys::exitVisible, true);
    if (hostMenu) hostMenu->setEnabled(false);
}

// --- the back key, yes and no ----------------------------------------------------------------------

void exitMenu::onKeyReleased(KeyCode code) {
    if (code != KeyCode::Back && code != KeyCode::Backspace) return;
    if (isOpen)
        close(true);
    else
        open();
}

bool exitMenu::onTouchBegan(Touch* touch) {
    if (touchBlocked || !textNode || !yesBtn || !noBtn) return false;
    Vec2 p;
    if (!textNode->tryConvertToNodeSpace(touch->getLocation(), p)) return false;  // a panel with no inside
    // The panel slides out during "exitOut" and still lies under the finger: only an open popup closes.
    if (isOpen && noBtn->getBoundingBox().containsPoint(p)) {
        store()->getBool(keys::isOnLoading, false);  // read again, as the popup always has
        close(false);                                // "exitVisible" follows 0.1 s later only
    }
    if (yesBtn->getBoundingBox().containsPoint(p)) {
        store()->setBool(keys::exitVisible, false);
        Director::getInstance()->end();
        exitProcess(0);
    }
    return false;
}
