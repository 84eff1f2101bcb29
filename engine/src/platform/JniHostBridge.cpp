// JniHostBridge: static methods of the host activity class through JNI.
//
// Per call: the thread's JNIEnv (attaching a thread that is not attached yet; it is detached when
// the thread ends), FindClass on the calling thread, GetStaticMethodID, the call, and the local
// references (class, returned string) deleted again, since a native thread that never returns to
// Java would otherwise keep them all. A missing class or method leaves a pending
// ClassNotFound/NoSuchMethod error, which is cleared: the call is skipped without a word. An
// exception thrown by the method itself is cleared and reported as a warning.
//
// Threads attached from native code may only see the system class loader (on Android, not the
// application's classes), so a class found once is also kept as a global reference and used when
// FindClass fails on such a thread.
#include <engine/base/Log.h>
#include <engine/platform/HostBridge.h>

#include <jni.h>

#include <map>
#include <mutex>

namespace engine {

namespace {

// Detaches the thread at its end if this bridge attached it.
struct Attachment {
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm) vm->DetachCurrentThread();
    }
};
thread_local Attachment attachment;

JNIEnv* envOf(JavaVM* vm) {
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) return nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
    attachment.vm = vm;
    return env;
}

std::mutex cacheMutex;
std::map<std::string, jclass>& classCache() {
    static std::map<std::string, jclass> c;  // global references, kept for the process
    return c;
}

// A local reference to the class, or null (no exception left pending).
jclass findClass(JNIEnv* env, std::string name) {
    for (char& c : name)
        if (c == '.') c = '/';
    jclass cls = env->FindClass(name.c_str());
    std::lock_guard<std::mutex> lock(cacheMutex);
    auto& cache = classCache();
    if (cls) {
        if (!cache.count(name)) cache[name] = static_cast<jclass>(env->NewGlobalRef(cls));
        return cls;
    }
    env->ExceptionClear();
    auto it = cache.find(name);
    return it == cache.end() ? nullptr : static_cast<jclass>(env->NewLocalRef(it->second));
}

// UTF-16 from Java to UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string toUtf8(const jchar* s, jsize n) {
    std::string out;
    out.reserve(std::size_t(n));
    for (jsize i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// True (and cleared, with a warning) when the called method threw.
bool threw(JNIEnv* env, const std::string& className, const std::string& method) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    warn("host: %s.%s threw an exception", className.c_str(), method.c_str());
    return true;
}

}  // namespace

JniHostBridge::JniHostBridge(void* javaVm) : vm_(javaVm) {}

std::optional<std::string> JniHostBridge::doCallStaticString(const std::string& className, const std::string& method,
                                                             const std::string& signature) {
    JNIEnv* env = envOf(static_cast<JavaVM*>(vm_));
    if (!env) return std::nullopt;
    jclass cls = findClass(env, className);
    if (!cls) return std::nullopt;
    std::optional<std::string> result;
    jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
    if (!id) {
        env->ExceptionClear();
    } else {
        auto str = static_cast<jstring>(env->CallStaticObjectMethod(cls, id));
        if (!threw(env, className, method) && str) {
            jsize n = env->GetStringLength(str);
            const jchar* chars = env->GetStringChars(str, nullptr);
            if (chars) {
                result = toUtf8(chars, n);
                env->ReleaseStringChars(str, chars);
            } else {
                env->ExceptionClear();  // out of memory
            }
        }
        if (str) env->DeleteLocalRef(str);
    }
    env->DeleteLocalRef(cls);
    return result;
}

bool JniHostBridge::doCallStaticVoidInt(const std::string& className, const std::string& method,
                                        const std::string& signature, int arg) {
    JNIEnv* env = envOf(static_cast<JavaVM*>(vm_));
    if (!env) return false;
    jclass cls = findClass(env, className);
    if (!cls) return false;
    bool called = false;
    jmethodID id = env->GetStaticMethodID(cls, method.c_str(), signature.c_str());
    if (!id) {
        env->ExceptionClear();
    } else {
        env->CallStaticVoidMethod(cls, id, jint(arg));
        called = !threw(env, className, method);
    }
    env->DeleteLocalRef(cls);
    return called;
}

}  // namespace engine
