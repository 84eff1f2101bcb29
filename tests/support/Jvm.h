// One real JVM for the whole test process, on the Java fixture classes (the stand-in host
// activity org.velmora.cpp.AppActivity). Include in exactly one file of a test executable.
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <iterator>
#include <string>

namespace testjvm {

inline JavaVM* gVm = nullptr;

class JvmEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string classPath = std::string("-Djava.class.path=") + TUFTWICK_BINARY_DIR + "/tests/java/classes";
        // -Xcheck:jni makes the JVM check every JNI call the bridge makes (and warn about local
        // references piling up).
        JavaVMOption options[] = {{classPath.data(), nullptr}, {const_cast<char*>("-Xcheck:jni"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = jint(std::size(options));
        args.options = options;
        args.ignoreUnrecognized = JNI_FALSE;
        JNIEnv* env = nullptr;
        ASSERT_EQ(JNI_CreateJavaVM(&gVm, reinterpret_cast<void**>(&env), &args), JNI_OK);
    }
    void TearDown() override {
        if (gVm) gVm->DestroyJavaVM();
        gVm = nullptr;
    }
};

inline ::testing::Environment* const kJvm = ::testing::AddGlobalTestEnvironment(new JvmEnvironment);

inline JNIEnv* mainEnv() {
    JNIEnv* env = nullptr;
    gVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_8);
    return env;
}

/// The fixture's record of calls ("method(arg)@thread;..."); with `clear`, emptied after reading.
inline std::string fixtureCalls(bool clear = false) {
    JNIEnv* env = mainEnv();
    jclass cls = env->FindClass("org/velmora/cpp/AppActivity");
    if (!cls) return "<no fixture class>";
    jfieldID f = env->GetStaticFieldID(cls, "calls", "Ljava/lang/String;");
    auto s = static_cast<jstring>(env->GetStaticObjectField(cls, f));
    const char* chars = env->GetStringUTFChars(s, nullptr);
    std::string out = chars;
    env->ReleaseStringUTFChars(s, chars);
    env->DeleteLocalRef(s);
    if (clear) {
        jstring empty = env->NewStringUTF("");
        env->SetStaticObjectField(cls, f, empty);
        env->DeleteLocalRef(empty);
    }
    env->DeleteLocalRef(cls);
    return out;
}

}  // namespace testjvm
