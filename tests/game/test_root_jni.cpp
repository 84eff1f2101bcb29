// The game's host bridge Root against a real JVM and the fixture host activity class: the four
// host methods by name and signature, and the loading overlay's load and show requests.
#include "GameHarness.h"
#include "Jvm.h"

#include "promo/Root.h"
#include "promo/loadAd.h"

using namespace engine;

namespace {

using testjvm::gVm;

/// The fixture's record of calls, emptied after reading.
std::string takeCalls() { return testjvm::fixtureCalls(true); }

class TestScreen : public Layer, public loadAd {
public:
    bool init() { return Layer::init(); }
};

struct RootJniTest : harness::GameWorld {
    void SetUp() override {
        harness::GameWorld::SetUp();
        HostBridge::setInstance(std::make_unique<JniHostBridge>(gVm));
        delete Root::RootObject;  // a fresh one for the next check
        Root::RootObject = nullptr;
        takeCalls();
    }
    void TearDown() override {
        delete Root::RootObject;  // a fresh one for the next check
        Root::RootObject = nullptr;
        harness::GameWorld::TearDown();
    }
};

}  // namespace

TEST_F(RootJniTest, TheFourHostMethods) {
    Root* root = Root::getInstance();
    EXPECT_EQ(root->uniqueId, "device-\u00e9\u4e2d\U0001F600");
    root->loadAds(2);
    root->showAds(2);
    root->hideAds(1);
    EXPECT_EQ(takeCalls(), "getUniqueID@main;loadAd(2)@main;showAd(2)@main;hideAd(1)@main;");
    EXPECT_EQ(traceWith({"\"ev\":\"host\"", "\"method\":\"hideAd\"", "\"arg\":1"}).size(), 1u);
}

TEST_F(RootJniTest, TheOverlayLoadsAndShowsTheInterstitial) {
    auto* screen = makeRef<TestScreen>();
    Scene* s = Scene::create();
    s->addChild(screen);
    run(s);
    screen->loadInterAd(screen, nullptr);
    seconds(2.5);
    EXPECT_EQ(takeCalls(), "getUniqueID@main;loadAd(2)@main;showAd(2)@main;");
}
