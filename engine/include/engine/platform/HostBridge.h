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
    /// The process's bridge (default: the desktop recording host).
    static HostBridge* getInstance();
    static void setInstance(std::unique_ptr<HostBridge> bridge);

    /// static String method() ; nullopt when the method is missing.
    virtual std::optional<std::string> callStaticString(const std::string& className, const std::string& method,
                                                        const std::string& signature) = 0;
    /// static void method(int) ; false when the method is missing.
    virtual bool callStaticVoidInt(const std::string& className, const std::string& method,
                                   const std::string& signature, int arg) = 0;
};

/// The desktop host: records every call (and answers getUniqueID when `uniqueId` is set).
class DesktopHostBridge : public HostBridge {
public:
    struct Call {
        std::string className, method, signature;
        std::optional<int> arg;
    };
    std::optional<std::string> uniqueId;
    std::vector<Call> calls;
    std::optional<std::string> callStaticString(const std::string&, const std::string&, const std::string&) override;
    bool callStaticVoidInt(const std::string&, const std::string&, const std::string&, int) override;
};

/// JNI implementation over a JavaVM (FindClass and GetStaticMethodID on the calling thread; local
/// references released; pending Java exceptions cleared).
class JniHostBridge : public HostBridge {
public:
    /// `javaVm` is a JavaVM*; threads not attached are attached.
    explicit JniHostBridge(void* javaVm);
    std::optional<std::string> callStaticString(const std::string&, const std::string&, const std::string&) override;
    bool callStaticVoidInt(const std::string&, const std::string&, const std::string&, int) override;

private:
    void* vm_;
};

}  // namespace engine
