// HostBridge: the desktop recording host, and the JNI bridge against a real JVM (created once for
// the process) calling the fixture class org.velmora.cpp.AppActivity, which records every call in
// a static field that the test reads back through JNI.
#include "Jvm.h"

#include <engine/base/Trace.h>
#include <engine/platform/HostBridge.h>
#include <gtest/gtest.h>

#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Checks calls to static Java methods, named by class, method and signature, through two bridges:
// JniHostBridge on a live JVM, and DesktopHostBridge, which keeps its calls in a list. A string
// call answers an optional and a void call a bool, so a failure shows as nullopt or false. The JNI
// tests share one JVM and the call record read by fixtureCalls, so their exact comparisons rely on
// SetUp starting them with an empty record. Most of them also check that no Java exception stays
// pending on the calling thread.
constexpr const char* kActivity = "org/velmora/cpp/AppActivity";
constexpr const char* kStringSig = "()Ljava/lang/String;";
constexpr const char* kIntSig = "(I)V";
// What the fixture's getUniqueID answers: e-acute, a CJK letter and an emoji (a surrogate pair).
const std::string kUniqueId = "device-\u00e9\u4e2d\U0001F600";

}  // namespace

// The JVM keeps its own allocations past DestroyJavaVM; in sanitizer builds they are not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjvm.so\n"; }

namespace {

using testjvm::fixtureCalls;
using testjvm::gVm;
using testjvm::mainEnv;

// Captures what is written to stdout (where the JVM's -Xcheck:jni warnings go) while `fn` runs.
template <class Fn>
std::string captureStdout(Fn&& fn) {
    // Text already waiting in the C buffer has to go out first, or it would end up in the captured
    // file.
    std::fflush(stdout);
    char path[] = "/tmp/tuftwick-jvm-out-XXXXXX";
    int fd = mkstemp(path);
    // Descriptor 1 itself is swapped, so output is caught whichever library writes it. The
    // duplicate keeps the real stdout open until it is put back.
    int saved = dup(1);
    dup2(fd, 1);
    fn();
    // Flushed while descriptor 1 still points at the file; after the next dup2 the buffered text
    // would go to the real stdout and be missing from the result.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fd);
    std::ifstream in(path);
    std::ostringstream ss;
    ss << in.rdbuf();
    std::remove(path);
    return ss.str();
}

// The fatal check in SetUp keeps a test body from running without a JVM. The call record is static
// on the Java side and outlives a test, hence the reset here.
struct JniBridgeTest : ::testing::Test {
    void SetUp() override {
        ASSERT_NE(gVm, nullptr);
        fixtureCalls(true);
    }
};

}  // namespace

TEST_F(JniBridgeTest, TheFourHostMethods) {
    JniHostBridge bridge(gVm);
    EXPECT_EQ(bridge.callStaticString(kActivity, "getUniqueID", kStringSig), kUniqueId);
    EXPECT_TRUE(bridge.callStaticVoidInt(kActivity, "loadAd", kIntSig, 1));
    EXPECT_TRUE(bridge.callStaticVoidInt(kActivity, "showAd", kIntSig, 2));
    EXPECT_TRUE(bridge.callStaticVoidInt(kActivity, "hideAd", kIntSig, -3));
    // An entry is the method, its argument in brackets if it takes one, and the calling thread, in
    // call order. Comparing the whole string also rules out extra calls.
    EXPECT_EQ(fixtureCalls(), "getUniqueID@main;loadAd(1)@main;showAd(2)@main;hideAd(-3)@main;");
    EXPECT_FALSE(mainEnv()->ExceptionCheck());
}

TEST_F(JniBridgeTest, MissingClassOrMethodIsSkippedAndLeavesNoException) {
    struct Case {
        const char* what;
        const char* cls;
        const char* method;
        bool stringCall;
    };
    // Java methods are found by name and signature together. That is why loadAd, which exists,
    // still fails when asked for as a string method, and getUniqueID when asked for as void(int).
    const Case cases[] = {
        {"missing void method", kActivity, "noSuchMethod", false},
        {"missing string method", kActivity, "noSuchString", true},
        {"void method asked for as a string", kActivity, "loadAd", true},
        {"string method asked for as void(int)", kActivity, "getUniqueID", false},
        {"missing class", "org/velmora/cpp/NoSuchActivity", "loadAd", false},
        {"missing class, string", "org/velmora/cpp/NoSuchActivity", "getUniqueID", true},
        {"malformed class name", "", "loadAd", false},
    };
    JniHostBridge bridge(gVm);
    for (const Case& c : cases) {
        if (c.stringCall)
            EXPECT_EQ(bridge.callStaticString(c.cls, c.method, kStringSig), std::nullopt) << c.what;
        else
            EXPECT_FALSE(bridge.callStaticVoidInt(c.cls, c.method, kIntSig, 4)) << c.what;
        // Few JNI functions may be called while an exception is pending, so a failed lookup that
        // left one behind would spoil the next call on this thread.
        EXPECT_FALSE(mainEnv()->ExceptionCheck()) << c.what << ": exception left pending";
        // Later calls still work.
        EXPECT_TRUE(bridge.callStaticVoidInt(kActivity, "loadAd", kIntSig, 5)) << c.what;
    }
    // One entry for each of the seven rows, from the good call that ends the loop body. A failing
    // call that reached the fixture would add an entry and break the match.
    std::string expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) expected += "loadAd(5)@main;";
    EXPECT_EQ(fixtureCalls(), expected);
}

TEST_F(JniBridgeTest, SignatureThatDoesNotFitTheCallIsRefusedBeforeJni) {
    JniHostBridge bridge(gVm);
    EXPECT_FALSE(bridge.callStaticVoidInt(kActivity, "loadAd", "(J)V", 1));
    EXPECT_EQ(bridge.callStaticString(kActivity, "getUniqueID", "()I"), std::nullopt);
    EXPECT_EQ(fixtureCalls(), "");
    EXPECT_FALSE(mainEnv()->ExceptionCheck());
}

TEST_F(JniBridgeTest, ThrowingMethodAndNullString) {
    JniHostBridge bridge(gVm);
    // The fixture records the call before it throws, so crash(6) is in the list below although the
    // answer is false.
    EXPECT_FALSE(bridge.callStaticVoidInt(kActivity, "crash", kIntSig, 6));
    EXPECT_FALSE(mainEnv()->ExceptionCheck());
    // A Java null gives nullopt, the same answer as a missing method; only the record shows that
    // the method did run.
    EXPECT_EQ(bridge.callStaticString(kActivity, "nothing", kStringSig), std::nullopt);
    EXPECT_TRUE(bridge.callStaticVoidInt(kActivity, "hideAd", kIntSig, 7));
    EXPECT_EQ(fixtureCalls(), "crash(6)@main;nothing@main;hideAd(7)@main;");
}

TEST_F(JniBridgeTest, CallsFromOtherThreads) {
    JniHostBridge bridge(gVm);
    // The second round uses a new thread, so it also shows that the first thread's end left the
    // bridge usable.
    for (int round = 0; round < 2; ++round) {
        std::optional<std::string> id;
        bool shown = false;
        std::thread worker([&] {
            id = bridge.callStaticString(kActivity, "getUniqueID", kStringSig);
            shown = bridge.callStaticVoidInt(kActivity, "showAd", kIntSig, 8);
            bridge.callStaticVoidInt(kActivity, "noSuchMethod", kIntSig, 0);  // skipped there too
            shown = shown && bridge.callStaticVoidInt(kActivity, "hideAd", kIntSig, 8);
        });
        // The worker writes id and shown without a lock; join makes it correct to read them here.
        worker.join();
        EXPECT_EQ(id, kUniqueId) << "round " << round;
        EXPECT_TRUE(shown) << "round " << round;
    }
    std::string calls = fixtureCalls();
    EXPECT_EQ(calls.find("@main"), std::string::npos) << calls;
    int entries = 0;
    // Each entry ends in a semicolon. A round records getUniqueID, showAd and hideAd but nothing
    // for noSuchMethod, so two rounds give 6.
    for (char c : calls) entries += c == ';';
    EXPECT_EQ(entries, 6) << calls;
    EXPECT_NE(calls.find("showAd(8)@Thread-"), std::string::npos) << calls;
    // The main thread still works after the others were attached and detached.
    EXPECT_TRUE(bridge.callStaticVoidInt(kActivity, "loadAd", kIntSig, 9));
}

TEST_F(JniBridgeTest, NamesThatAreNotModifiedUtf8AreRefusedBeforeJni) {
    // Under -Xcheck:jni, FindClass with any of these aborts the whole process.
    struct Case {
        const char* what;
        std::string cls, method;
        bool valid;  // modified UTF-8: reaches JNI (and is then not found)
    };
    // Rows with a NUL pass an explicit length, because a std::string made from a plain literal
    // would stop at the NUL: 27 characters of class name, the NUL and the X make 29.
    const Case cases[] = {
        {"cut-off two-byte sequence", "org/velmora/cpp/App\xC3", "loadAd", false},
        {"four-byte sequence (standard UTF-8 only)", "org/velmora/cpp/\xF0\x9F\x98\x80", "loadAd", false},
        {"continuation byte first", "\x80rg/velmora/cpp/AppActivity", "loadAd", false},
        {"byte 0xFF", "org/velmora/cpp/AppActivity\xFF", "loadAd", false},
        {"cut-off three-byte sequence", "org/velmora/cpp/AppActivity\xE4\xB8", "loadAd", false},
        {"NUL inside the class name", std::string("org/velmora/cpp/AppActivity\0X", 29), "loadAd", false},
        {"bad method name", kActivity, "load\xC3(", false},
        {"NUL inside the method name", kActivity, std::string("loadAd\0", 7), false},
        {"e-acute", "org/velmora/cpp/App\xC3\xA9", "loadAd", true},
        {"NUL as modified UTF-8 writes it", "org/velmora/cpp/App\xC0\x80", "loadAd", true},
        {"surrogate pair as modified UTF-8 writes it", "org/velmora/cpp/\xED\xA0\xBD\xED\xB8\x80", "loadAd", true},
    };
    JniHostBridge bridge(gVm);
    for (const Case& c : cases) {
        // A refused name and a well-formed name that is not found look the same to the caller:
        // false, nullopt and no pending exception.
        EXPECT_FALSE(bridge.callStaticVoidInt(c.cls, c.method, kIntSig, 1)) << c.what;
        EXPECT_EQ(bridge.callStaticString(c.cls, c.method, kStringSig), std::nullopt) << c.what;
        EXPECT_FALSE(mainEnv()->ExceptionCheck()) << c.what;
    }
    // None of the rows reached the fixture, and the good call after them shows that the bridge
    // still works.
    EXPECT_EQ(fixtureCalls(), "");
    EXPECT_TRUE(bridge.callStaticVoidInt(kActivity, "loadAd", kIntSig, 2));
    EXPECT_EQ(fixtureCalls(), "loadAd(2)@main;");
}

TEST_F(JniBridgeTest, AThreadAttachedForACallIsDetachedAfterIt) {
    JniHostBridge bridge(gVm);
    // Each variable starts with the opposite of what is expected, so a value that was never
    // written fails the test.
    jint afterCall = JNI_OK, afterMissing = JNI_OK, ownAfterCall = JNI_EDETACHED;
    std::thread plain([&] {
        JNIEnv* env = nullptr;
        bridge.callStaticVoidInt(kActivity, "loadAd", kIntSig, 3);
        // GetEnv only asks and does not attach: it answers JNI_EDETACHED on a thread the JVM does
        // not know.
        afterCall = gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
        // The failed lookup is checked separately, since leaving a call early must not skip the
        // detach.
        bridge.callStaticString(kActivity, "noSuchString", kStringSig);
        afterMissing = gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    });
    plain.join();
    EXPECT_EQ(afterCall, JNI_EDETACHED);
    EXPECT_EQ(afterMissing, JNI_EDETACHED);

    // A thread that attached itself stays attached.
    std::thread own([&] {
        JNIEnv* env = nullptr;
        // A failed ASSERT leaves only this lambda, not the test. ownAfterCall then keeps
        // JNI_EDETACHED and the check after join fails as well.
        ASSERT_EQ(gVm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
        bridge.callStaticVoidInt(kActivity, "loadAd", kIntSig, 4);
        ownAfterCall = gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
        // A native thread that attached itself has to detach before it ends; the bridge leaves
        // that to the thread.
        gVm->DetachCurrentThread();
    });
    own.join();
    EXPECT_EQ(ownAfterCall, JNI_OK);
    std::string calls = fixtureCalls();
    EXPECT_NE(calls.find("loadAd(3)@Thread-"), std::string::npos) << calls;
    EXPECT_NE(calls.find("loadAd(4)@Thread-"), std::string::npos) << calls;
}

TEST_F(JniBridgeTest, LocalReferencesAreReleased) {
    JNIEnv* env = mainEnv();
    JniHostBridge bridge(gVm);
    // The check itself: leaking references in a small frame makes the JVM complain.
    std::string leaky = captureStdout([&] {
        // The frame reserves room for 16 local references and the loop takes 64. Popping it frees
        // them all, so the main thread carries nothing into the second capture.
        env->PushLocalFrame(16);
        for (int i = 0; i < 64; ++i) env->FindClass(kActivity);
        env->PopLocalFrame(nullptr);
    });
    // Without this check the test could pass simply because the JVM was not reporting leaks at
    // all.
    ASSERT_NE(leaky.find("local refs"), std::string::npos) << "-Xcheck:jni did not report a leak: " << leaky;

    // The loop goes through four outcomes: a string answer, a void call, a failed lookup and, at i
    // = 0, 50, 100 and 150, a thrown exception. One reference left per round would put 200 into a
    // frame reserved for 16.
    std::string out = captureStdout([&] {
        env->PushLocalFrame(16);
        for (int i = 0; i < 200; ++i) {
            bridge.callStaticString(kActivity, "getUniqueID", kStringSig);
            bridge.callStaticVoidInt(kActivity, "loadAd", kIntSig, i);
            bridge.callStaticVoidInt(kActivity, "noSuchMethod", kIntSig, i);
            if (i % 50 == 0) bridge.callStaticVoidInt(kActivity, "crash", kIntSig, i);
        }
        env->PopLocalFrame(nullptr);
    });
    EXPECT_EQ(out.find("local refs"), std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

TEST_F(JniBridgeTest, EveryCallIsTraced) {
    // The process id keeps test processes running side by side from writing to the same file.
    fs::path trace = fs::temp_directory_path() / ("tuftwick-host-trace-" + std::to_string(getpid()) + ".jsonl");
    ASSERT_TRUE(Trace::open(trace.string()));
    JniHostBridge jni(gVm);
    DesktopHostBridge desktop;
    // The casts give both list elements one type, which the braced list needs.
    for (HostBridge* b : {static_cast<HostBridge*>(&jni), static_cast<HostBridge*>(&desktop)}) {
        b->callStaticString(kActivity, "getUniqueID", kStringSig);
        b->callStaticVoidInt(kActivity, "loadAd", kIntSig, 1);
        b->callStaticVoidInt(kActivity, "showAd", kIntSig, 2);
        b->callStaticVoidInt(kActivity, "hideAd", kIntSig, 3);
        b->callStaticVoidInt(kActivity, "noSuchMethod", kIntSig, 4);  // skipped, still traced
    }
    // Closed before reading, so that the file is complete.
    Trace::close();
    std::vector<std::string> host;
    std::ifstream in(trace);
    for (std::string l; std::getline(in, l);)
        if (l.find("\"ev\":\"host\"") != std::string::npos) host.push_back(l);
    fs::remove(trace);
    const char* want[] = {
        R"("method":"getUniqueID"})",    R"("method":"loadAd","arg":1})",       R"("method":"showAd","arg":2})",
        R"("method":"hideAd","arg":3})", R"("method":"noSuchMethod","arg":4})",
    };
    // Two bridges with five calls each give ten lines, the JNI ones first, so i % 5 picks the
    // pattern for either half. The closing brace in a pattern shows that nothing follows:
    // getUniqueID has no arg.
    ASSERT_EQ(host.size(), 2 * std::size(want));
    for (std::size_t i = 0; i < host.size(); ++i)
        EXPECT_NE(host[i].find(want[i % std::size(want)]), std::string::npos) << host[i];
}

TEST(DesktopHostBridgeTest, RecordsCallsAndAnswersTheUniqueId) {
    DesktopHostBridge d;
    EXPECT_EQ(d.callStaticString(kActivity, "getUniqueID", kStringSig), std::nullopt);
    d.uniqueId = "desk-1";
    EXPECT_EQ(d.callStaticString(kActivity, "getUniqueID", kStringSig), "desk-1");
    EXPECT_EQ(d.callStaticString(kActivity, "somethingElse", kStringSig), std::nullopt);
    EXPECT_TRUE(d.callStaticVoidInt(kActivity, "showAd", kIntSig, 2));
    EXPECT_FALSE(d.callStaticVoidInt(kActivity, "showAd", "(Z)V", 2));  // refused, not recorded
    // Unanswered string calls are recorded too: getUniqueID twice, somethingElse, then showAd at
    // index 3. The call with the wrong signature is not among them.
    ASSERT_EQ(d.calls.size(), 4u);
    EXPECT_EQ(d.calls[0].method, "getUniqueID");
    EXPECT_EQ(d.calls[0].arg, std::nullopt);
    EXPECT_EQ(d.calls[3].className, kActivity);
    EXPECT_EQ(d.calls[3].method, "showAd");
    EXPECT_EQ(d.calls[3].signature, kIntSig);
    EXPECT_EQ(d.calls[3].arg, 2);
}

TEST(DesktopHostBridgeTest, ProcessBridgeDefaultsToDesktop) {
    // Passing null drops the installed bridge, and getInstance then supplies a desktop one and
    // keeps returning that same object.
    HostBridge::setInstance(nullptr);
    HostBridge* b = HostBridge::getInstance();
    ASSERT_NE(dynamic_cast<DesktopHostBridge*>(b), nullptr);
    EXPECT_EQ(HostBridge::getInstance(), b);
    auto own = std::make_unique<DesktopHostBridge>();
    // Noted before ownership moves into setInstance. The pointer is good only for comparing while
    // that bridge is installed.
    DesktopHostBridge* raw = own.get();
    HostBridge::setInstance(std::move(own));
    EXPECT_EQ(HostBridge::getInstance(), raw);
    // Puts the default back, so a later test does not inherit this bridge.
    HostBridge::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<DesktopHostBridge*>(HostBridge::getInstance()), nullptr);
}
