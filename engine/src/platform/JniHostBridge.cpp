// JniHostBridge: static methods of the host activity class through JNI.
//
// Per call: the names checked (a checked JVM aborts the process on a name that is not modified
// UTF-8), the thread's JNIEnv (a thread that is not attached is attached for this call only and
// detached after it, so no thread of ours keeps the JVM from shutting down), FindClass on the
// calling thread, GetStaticMethodID, the call, and the local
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

#include <cstdio>
#include <map>
#include <mutex>

namespace engine {

namespace {

// The calling thread's JNIEnv for one call: a thread that was not attached is attached here and
// detached again when the call ends; a thread attached by someone else stays as it was.
class CallEnv {
public:
    explicit CallEnv(JavaVM* vm) : vm_(vm) {
        if (!vm_) return;
        jint rc = vm_->GetEnv(reinterpret_cast<void**>(&env_), JNI_VERSION_1_6);
        if (rc == JNI_OK) return;
        env_ = nullptr;
        if (rc != JNI_EDETACHED) return;
        if (vm_->AttachCurrentThread(reinterpret_cast<void**>(&env_), nullptr) == JNI_OK)
            attached_ = true;
        else
            env_ = nullptr;
    }
    ~CallEnv() {
        if (attached_) vm_->DetachCurrentThread();
    }
    CallEnv(const CallEnv&) = delete;
    CallEnv& operator=(const CallEnv&) = delete;
    JNIEnv* get() const { return env_; }

private:
    JavaVM* vm_;
    JNIEnv* env_ = nullptr;
    bool attached_ = false;
};

// Modified UTF-8 as JNI takes names: no NUL byte, sequences of one to three bytes (a character
// beyond U+FFFF comes as two three-byte surrogates, so a four-byte sequence is not allowed).
bool isModifiedUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        int extra = 0;
        if (b == 0) return false;
        if (b >= 0x80) {
            if ((b & 0xE0) == 0xC0)
                extra = 1;
            else if ((b & 0xF0) == 0xE0)
                extra = 2;
            else
                return false;  // a continuation byte first, or a four-byte lead
        }
        for (; extra > 0; --extra)
            if (++i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
    }
    return true;
}

// A name for a warning: printable ASCII as is, other bytes as \xNN.
std::string printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char b[5];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        }
    }
    return out;
}

// True when every name can go to JNI; otherwise a warning and the call is skipped.
bool namesFitJni(const std::string& className, const std::string& method, const std::string& signature) {
    for (const std::string* name : {&className, &method, &signature}) {
        if (isModifiedUtf8(*name)) continue;
        warn("host: %s.%s: the name %s is not modified UTF-8; call skipped", printable(className).c_str(),
             printable(method).c_str(), printable(*name).c_str());
        return false;
    }
    return true;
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
    if (!namesFitJni(className, method, signature)) return std::nullopt;
    CallEnv callEnv(static_cast<JavaVM*>(vm_));
    JNIEnv* env = callEnv.get();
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
    if (!namesFitJni(className, method, signature)) return false;
    CallEnv callEnv(static_cast<JavaVM*>(vm_));
    JNIEnv* env = callEnv.get();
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
