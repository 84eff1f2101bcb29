// What the HTTP client and the downloader do alike in every build (curl on the desktop, the page's
// fetch in a browser): which addresses are refused, and how a response is traced. Private to the
// engine.
#pragma once

#include <string>

namespace engine {
struct HttpResponse;
}

namespace engine::detail {

/// Why `url` is not fetched at all ("" when it is an http or https address): "refused: no URL",
/// "refused: not http(s)". Checked before a transfer is made, so such a request fails without the
/// network and on a fixed frame.
std::string refusedUrl(const std::string& url);

/// The `http` `response` line (with `error` when it failed) and, for a failure of an address
/// that was given, a warning naming it and the reason. Main thread, before the call-back.
void traceResponse(const HttpResponse& response);

}  // namespace engine::detail
