// HostBridge: the process's bridge, the traced and checked public calls, and the desktop host.
#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/platform/HostBridge.h>

#include <mutex>

namespace engine {

namespace {
// JNI method descriptors: no arguments returning a String, and one int returning nothing. The
// public calls accept exactly these.
constexpr const char* kStringSignature = "()Ljava/lang/String;";
constexpr const char* kVoidIntSignature = "(I)V";

// Function-local statics are built on first use, so the bridge can be requested during another
// file's static initialisation.
std::mutex& instanceMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<HostBridge>& instance() {
    static std::unique_ptr<HostBridge> b;
    return b;
}
}  // namespace

// Falls back to a desktop bridge when none is installed. The caller gets a non-owning pointer, and
// the lock covers the lookup, not later calls through it.
HostBridge* HostBridge::getInstance() {
    std::lock_guard<std::mutex> lock(instanceMutex());
    auto& b = instance();
    if (!b) b = std::make_unique<DesktopHostBridge>();
    return b.get();
}

// Destroys the previous bridge, so pointers obtained earlier must not be used afterwards. Passing
// null makes the next getInstance create a desktop bridge.
void HostBridge::setInstance(std::unique_ptr<HostBridge> bridge) {
    std::lock_guard<std::mutex> lock(instanceMutex());
    instance() = std::move(bridge);
}

std::optional<std::string> HostBridge::callStaticString(const std::string& className, const std::string& method,
                                                        const std::string& signature) {
    // Traced before the signature check, so refused calls show up too.
    Trace::event("host").str("method", method);
    if (signature != kStringSignature) {
        warn("host: %s.%s: signature %s is not %s", className.c_str(), method.c_str(), signature.c_str(),
             kStringSignature);
        return std::nullopt;
    }
    return doCallStaticString(className, method, signature);
}

// False covers a refused signature as well as a failure reported by the bridge's own
// implementation.
bool HostBridge::callStaticVoidInt(const std::string& className, const std::string& method,
                                   const std::string& signature, int arg) {
    Trace::event("host").str("method", method).integer("arg", arg);
    if (signature != kVoidIntSignature) {
        warn("host: %s.%s: signature %s is not %s", className.c_str(), method.c_str(), signature.c_str(),
             kVoidIntSignature);
        return false;
    }
    return doCallStaticVoidInt(className, method, signature, arg);
}

std::optional<std::string> DesktopHostBridge::doCallStaticString(const std::string& className,
                                                                 const std::string& method,
                                                                 const std::string& signature) {
    // Recorded before the method is looked at, so unanswered calls are kept too. The empty last
    // field marks a call without an int argument.
    calls.push_back({className, method, signature, std::nullopt});
    // Matched by method name alone; the class is not compared.
    if (method == "getUniqueID") return uniqueId;
    return std::nullopt;
}

// Records the call with its argument and reports success for every method name.
bool DesktopHostBridge::doCallStaticVoidInt(const std::string& className, const std::string& method,
                                            const std::string& signature, int arg) {
    calls.push_back({className, method, signature, arg});
    return true;
}

}  // namespace engine
