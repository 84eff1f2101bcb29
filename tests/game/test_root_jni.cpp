// The game's host bridge Root against a real JVM and the fixture host activity class: the four
// host methods by name and signature, and the loading overlay's load and show requests.
#include "GameHarness.h"

#include "promo/Root.h"
#include "promo/loadAd.h"

#include <jni.h>

using namespace engine;

namespace {

JavaVM* gVm = nullptr;

class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string classPath = std::string("-Djava.class.path=") + TUFTWICK_BINARY_DIR + "/tests/java/classes";
        JavaVMOption options[] = {{classPath.data(), nullptr}, {const_cast<char*>("-Xcheck:jni"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = jint(std::size(options));
        args.options = options;
        JNIEnv* env = nullptr;
        ASSERT_EQ(JNI_CreateJavaVM(&gVm, reinterpret_cast<void**>(&env), &args), JNI_OK);
    }
    void TearDown() override {
        if (gVm) gVm->DestroyJavaVM();
    }
};
[[maybe_unused]] ::testing::Environment* const kJvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

/// The fixture's record of calls ("method(arg)@thread;..."), emptied after reading.
std::string takeCalls() {
    JNIEnv* env = nullptr;
    gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
    jclass cls = env->FindClass("org/velmora/cpp/AppActivity");
    jfieldID f = env->GetStaticFieldID(cls, "calls", "Ljava/lang/String;");
    auto s = static_cast<jstring>(env->GetStaticObjectField(cls, f));
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string out = chars;
    env->ReleaseStringUTFChars(s, chars);
    env->DeleteLocalRef(s);
    jstring empty = env->NewStringUTF("");
    env->SetStaticObjectField(cls, f, empty);
    env->DeleteLocalRef(empty);
    env->DeleteLocalRef(cls);
    return out;
}

class TestScreen : public Layer, public loadAd {
public:
    bool init() { return Layer::init(); }
};

struct RootJniTest : harness::GameWorld {
    void SetUp() override {
        harness::GameWorld::SetUp();
        HostBridge::setInstance(std::make_unique<JniHostBridge>(gVm));
        Root::RootObject = nullptr;
        takeCalls();
    }
    void TearDown() override {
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
