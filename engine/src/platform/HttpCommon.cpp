#include "platform/HttpCommon.h"

#include <engine/base/Log.h>
#include <engine/base/Trace.h>
#include <engine/platform/HttpClient.h>

#include <cctype>
#include <cstring>

namespace engine::detail {

std::string refusedUrl(const std::string& url) {
    if (url.empty()) return "refused: no URL";
    auto startsWith = [&url](const char* prefix) {
        std::size_t n = std::strlen(prefix);
        if (url.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (startsWith("http://") || startsWith("https://")) return {};
    return "refused: not http(s)";
}

void traceResponse(const HttpResponse& response) {
    {
        Trace::Line line = Trace::event("http");
        line.str("op", "response")
            .str("url", response.url)
            .boolean("ok", response.ok)
            .integer("status", response.status);
        if (!response.ok) line.str("error", response.error);
    }
    // No address is how a feed is switched off: the trace says so, a warning would be noise.
    if (!response.ok && !response.url.empty())
        warn("HTTP request to %s failed: %s", response.url.c_str(), response.error.c_str());
}

}  // namespace engine::detail
