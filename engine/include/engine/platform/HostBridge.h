// HostBridge: calls of static methods of the host activity class by name and JNI signature.
// On Android (and in tests against a real JVM) it is JNI; on desktop a recording host. Every call
// is written to the trace. A missing class or method is skipped silently.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class HostBridge {
public:
    virtual ~HostBridge() = default;
    /// The process's bridge (default: the desktop recording host). Owned by the engine.
    static HostBridge* getInstance();
    /// Replaces the process's bridge (null: back to a fresh desktop host on the next getInstance).
    static void setInstance(std::unique_ptr<HostBridge> bridge);

    /// static String method() ; traced. nullopt when the class or method is missing, the method
    /// threw or returned null, or `signature` is not "()Ljava/lang/String;".
    std::optional<std::string> callStaticString(const std::string& className, const std::string& method,
                                                const std::string& signature);
    /// static void method(int) ; traced. False when the class or method is missing, the method
    /// threw, or `signature` is not "(I)V".
    bool callStaticVoidInt(const std::string& className, const std::string& method, const std::string& signature,
                           int arg);

protected:
    // What an implementation does; the public calls above trace and check the signature first.
    virtual std::optional<std::string> doCallStaticString(const std::string& className, const std::string& method,
                                                          const std::string& signature) = 0;
    virtual bool doCallStaticVoidInt(const std::string& className, const std::string& method,
                                     const std::string& signature, int arg) = 0;
};

/// The desktop host: records every call (and answers getUniqueID when `uniqueId` is set). Use it
/// from one thread at a time.
class DesktopHostBridge : public HostBridge {
public:
    struct Call {
        std::string className, method, signature;
        std::optional<int> arg;
    };
    std::optional<std::string> uniqueId;
    std::vector<Call> calls;

protected:
    std::optional<std::string> doCallStaticString(const std::string&, const std::string&, const std::string&) override;
    bool doCallStaticVoidInt(const std::string&, const std::string&, const std::string&, int) override;
};

/// JNI implementation over a JavaVM (FindClass and GetStaticMethodID on the calling thread; local
/// references released; pending Java exceptions cleared). Callable from any thread.
class JniHostBridge : public HostBridge {
public:
    /// `javaVm` is a JavaVM* that outlives the bridge; a calling thread that is not attached is
    /// attached for the call and detached after it. A class or method name that is not modified
    /// UTF-8 is refused with a warning before any JNI call.
    explicit JniHostBridge(void* javaVm);

protected:
    std::optional<std::string> doCallStaticString(const std::string&, const std::string&, const std::string&) override;
    bool doCallStaticVoidInt(const std::string&, const std::string&, const std::string&, int) override;

private:
    void* vm_;
};

}  // namespace engine
