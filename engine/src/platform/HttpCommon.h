// What the HTTP client and the downloader do alike in every build (curl on the desktop, the page's
// fetch in a browser): which addresses are refused, how a response and a download are traced and
// delivered on the main thread, the shared client, the front of a download task and the list of
// live downloaders. Each build's file keeps only its transfers. Private to the engine.
#pragma once

#include <engine/platform/Downloader.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace engine {
struct HttpResponse;
}

namespace engine::detail {

// The limits every build keeps alike (the page's fetch must behave as the desktop's curl does).
/// A feed request: seconds to connect, seconds in all (a feed is small: a server that drips bytes
/// would otherwise hold one of the connections for minutes), bytes of body at most.
constexpr int kHttpConnectTimeout = 10;
constexpr int kHttpTimeLimit = 20;
constexpr std::size_t kHttpMaxBody = 4u << 20;
/// A download: seconds to connect, seconds in all (16 MiB at about 1.1 Mbit/s; longer means the
/// server is dripping), bytes at most.
constexpr int kDownloadConnectTimeout = 10;
constexpr int kDownloadTimeLimit = 120;
constexpr std::size_t kDownloadMaxBytes = 32u << 20;
/// Transfers running at once to one server; the rest wait their turn.
constexpr int kMaxPerServer = 4;
/// A transfer that moves under 1 byte a second for this long ends before its time limit.
constexpr int kStallSeconds = 30;

/// Why `url` is not fetched at all ("" when it is an http or https address): "refused: no URL",
/// "refused: not http(s)". Checked before a transfer is made, so such a request fails without the
/// network and on a fixed frame.
std::string refusedUrl(const std::string& url);

/// The `http` `response` line (with `error` when it failed) and, for a failure of an address
/// that was given, a warning naming it and the reason. Main thread, before the call-back.
void traceResponse(const HttpResponse& response);

/// Held by every queued delivery of a client; the client clears it (main thread) when it goes,
/// so a delivery that runs later does nothing.
using Alive = std::shared_ptr<std::atomic<bool>>;

/// Posts `response` to the main thread: traced, then handed to `done`, unless `alive` is down by
/// then. Any thread.
void deliverResponse(Alive alive, HttpResponse response, std::function<void(const HttpResponse&)> done);

/// What a downloader's deliveries share with it; `owner` is valid while `alive` is set.
struct DownloadDelivery {
    std::atomic<bool> alive{true};
    Downloader* owner = nullptr;
};

/// The path as the trace shows it: relative to the writable directory when inside it.
std::string tracePath(const std::string& path);

/// Posts a task's end to the main thread ("" is success): traced, then the owner's onSuccess or
/// onError, unless the downloader was abandoned by then. Any thread.
void deliverDownload(const std::shared_ptr<DownloadDelivery>& d, DownloadTask task, std::string error);

/// The front of a new task: the `download` `start` line, then why it cannot start (no storage
/// path, a refused address; "" when it can), and the target's folder made when it can.
std::string startDownload(const DownloadTask& task);

/// The downloaders alive, for Downloader::shutdownAll: each build's constructor adds its Impl and
/// its destructor removes it; stopDownload (defined beside each build's transfers) abandons one.
void addLiveDownloader(Downloader::Impl* d);
void removeLiveDownloader(Downloader::Impl* d);
void stopDownload(Downloader::Impl* d);

}  // namespace engine::detail
