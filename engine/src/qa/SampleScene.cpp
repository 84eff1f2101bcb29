// The engine's sample screens, so that every command-line option and script command can be tried
// before the game exists (and in the engine's own tests).
//
// "Sample": a background, a panel with three squares (red, green, blue), a "next" button and a
// marker that follows a dragged touch. A began on a square or on "next" is claimed, elsewhere not;
// a tap (ended inside the square it began on) logs "Sample: tapped NAME"; "next" fades to
// "SampleNext". The back key logs "Sample: back". "SampleNext": a tap on "back" or the back key
// fades back to "Sample". "SampleLayout": the sample layout file (a room with a nested customer and
// a sparkle) with its timeline: "enter" once, then "nod" looped, and the nested customer's own
// timeline blinking; a tap restarts the sparkle.
#include <engine/actions/Actions.h>
#include <engine/base/Log.h>
#include <engine/events/EventDispatcher.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/qa/SceneRegistry.h>
#include <engine/scene/Director.h>
#include <engine/scene/Layer.h>

#include <memory>
#include <string>

namespace engine::qa {

namespace {

constexpr float kFade = 0.5f;

LayerColor* square(Node* parent, const std::string& name, Color4B color, Vec2 at, Size size) {
    LayerColor* l = LayerColor::create(color);
    l->setContentSize(size);
    l->setPosition(at);
    parent->addChild(l, 0, name);
    return l;
}

bool inside(Node* n, Vec2 world) { return n->getWorldBoundingBox().containsPoint(world); }

Scene* createSampleNext();

Scene* createSample() {
    Scene* scene = Scene::create();
    scene->setScreenName("Sample");
    Layer* root = LayerColor::create({200, 230, 250, 255});
    scene->addChild(root, 0, "background");

    Node* panel = Node::create();
    panel->setContentSize(Size(480, 160));
    panel->setAnchorPoint(Vec2(0.5f, 0.5f));
    panel->setPosition(Vec2(320, 600));
    root->addChild(panel, 1, "panel");
    std::vector<Node*> squares = {
        square(panel, "red", {230, 60, 60, 255}, Vec2(20, 20), Size(120, 120)),
        square(panel, "green", {60, 200, 90, 255}, Vec2(180, 20), Size(120, 120)),
        square(panel, "blue", {60, 110, 230, 255}, Vec2(340, 20), Size(120, 120)),
    };
    Node* next = square(root, "next", {250, 210, 60, 255}, Vec2(220, 200), Size(200, 100));
    Node* marker = square(root, "marker", {120, 60, 160, 255}, Vec2(300, 380), Size(40, 40));
    marker->setAnchorPoint(Vec2(0.5f, 0.5f));

    // The square (or "next") the claimed touch began on; the listener outlives no node it names.
    auto pressed = std::make_shared<Node*>(nullptr);
    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [squares, next, pressed](Touch* t) {
        *pressed = nullptr;
        for (Node* s : squares)
            if (inside(s, t->getLocation())) *pressed = s;
        if (inside(next, t->getLocation())) *pressed = next;
        return *pressed != nullptr;
    };
    touch->onTouchMoved = [marker](Touch* t) { marker->setPosition(t->getLocation()); };
    touch->onTouchEnded = [next, pressed](Touch* t) {
        Node* p = *pressed;
        *pressed = nullptr;
        if (!p || !inside(p, t->getLocation())) return;
        log("Sample: tapped %s", p->getName().c_str());
        if (p == next)
            Director::getInstance()->replaceSceneWithFade(createSampleNext(), kFade);
        else
            p->setOpacity(p->getOpacity() == 255 ? 160 : 255);
    };
    touch->onTouchCancelled = [pressed](Touch*) { *pressed = nullptr; };
    Director::getInstance()->getEventDispatcher()->addListener(touch, root);

    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [](KeyCode code, const std::string& name) {
        if (code == KeyCode::Back)
            log("Sample: back");
        else
            log("Sample: key %s", name.c_str());
    };
    Director::getInstance()->getEventDispatcher()->addListener(keys, root);
    return scene;
}

Scene* createSampleNext() {
    Scene* scene = Scene::create();
    scene->setScreenName("SampleNext");
    Layer* root = LayerColor::create({250, 220, 200, 255});
    scene->addChild(root, 0, "background");
    Node* back = square(root, "back", {90, 90, 90, 255}, Vec2(40, 840), Size(160, 80));

    auto* touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [back](Touch* t) { return inside(back, t->getLocation()); };
    touch->onTouchEnded = [back](Touch* t) {
        if (!inside(back, t->getLocation())) return;
        log("SampleNext: tapped back");
        Director::getInstance()->replaceSceneWithFade(createSample(), kFade);
    };
    Director::getInstance()->getEventDispatcher()->addListener(touch, root);
    auto* keys = EventListenerKeyboard::create();
    keys->onKeyReleased = [](KeyCode code, const std::string&) {
        if (code != KeyCode::Back) return;
        log("SampleNext: back");
        Director::getInstance()->replaceSceneWithFade(createSample(), kFade);
    };
    Director::getInstance()->getEventDispatcher()->addListener(keys, root);
    return scene;
}

Scene* createSampleLayout() {
    constexpr const char* kRoom = "sample/sampleRoom.csb";
    constexpr const char* kMan = "sample/sampleMan.csb";
    Scene* scene = Scene::create();
    scene->setScreenName("SampleLayout");
    Layer* root = Layer::create();
    scene->addChild(root);
    Node* room = LayoutLoader::createNode(kRoom);
    ActionTimeline* roomTimeline = LayoutLoader::createTimeline(kRoom);
    if (!room || !roomTimeline) return scene;  // the loader has said which file
    root->addChild(room);
    room->runAction(roomTimeline);
    roomTimeline->play("enter", false);
    // "nod" follows "enter" (60 frames at 60 per second: 1 s).
    root->runAction(sequence({delayTime(1.0f), callFunc([roomTimeline] { roomTimeline->play("nod", true); })}));
    if (Node* man = room->getChildByName("man")) {
        if (ActionTimeline* blink = LayoutLoader::createTimeline(kMan)) {
            man->runAction(blink);
            blink->play("blink", true);
        }
    }
    auto* touch = EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [room](Touch*) {
        if (auto* sparkle = dynamic_cast<ParticleSystem*>(room->getChildByName("sparkle"))) sparkle->resetSystem();
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addListener(touch, root);
    return scene;
}

}  // namespace

void registerSampleScenes() {
    SceneRegistry::registerScene("Sample", createSample);
    SceneRegistry::registerScene("SampleNext", createSampleNext);
    SceneRegistry::registerScene("SampleLayout", createSampleLayout);
}

}  // namespace engine::qa
