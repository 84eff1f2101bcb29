/*
 * Holds the shared HTTP client and carries the results of requests and downloads over to the main
 * thread. A result is moved into a closure on MainThreadQueue; when the closure runs it checks the
 * alive flag first, then traces, then calls back. URL checks and folder creation come before a
 * transfer, in the caller's thread. Live downloaders sit in one mutex-guarded list, which
 * shutdownAll walks to stop them.
 */
#include "platform/HttpCommon.h"

#include <engine/base/Log.h>
#include <engine/base/MainThreadQueue.h>
#include <engine/base/Trace.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/HttpClient.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace fs = std::filesystem;

namespace engine {

namespace {
std::unique_ptr<HttpClient>& sharedClient() {
    static std::unique_ptr<HttpClient> c;
    return c;
}
}  // namespace

// Created on first use, and again on the first call after shutdown, so a pointer kept from before
// shutdown must not be used.
HttpClient* HttpClient::getInstance() {
    auto& c = sharedClient();
    if (!c) c = std::make_unique<HttpClient>();
    return c.get();
}

void HttpClient::shutdown() {
    auto& c = sharedClient();
    if (!c) return;
    Trace::event("http").str("op", "shutdown");
    c.reset();
}

}  // namespace engine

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

void deliverResponse(Alive alive, HttpResponse response, std::function<void(const HttpResponse&)> done) {
    MainThreadQueue::post([alive = std::move(alive), response = std::move(response), done = std::move(done)] {
        // Read when the closure runs, not when it is posted: the client may go while its response
        // waits in the queue.
        if (!alive->load()) return;
        traceResponse(response);
        if (done) done(response);
    });
}

std::string tracePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    fs::path base = fs::weakly_canonical(fs::absolute(FileUtils::getInstance()->getWritablePath(), ec), ec);
    if (ec) return path;
    // With a base of /data/app, /data/app/dl/a.bin gives dl/a.bin, while /data/app2/a.bin gives
    // ../app2/a.bin and is shown whole. Comparing path parts, not characters, keeps app2 from
    // passing as inside app.
    fs::path rel = p.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return path;
    return rel.string();
}

void deliverDownload(const std::shared_ptr<DownloadDelivery>& d, DownloadTask task, std::string error) {
    MainThreadQueue::post([d, task = std::move(task), error = std::move(error)] {
        // The owner may be reached only after this check; the closure's own share of d keeps the
        // flag readable once the downloader has gone.
        if (!d->alive.load()) return;
        if (error.empty()) {
            Trace::event("download").str("op", "success").str("path", tracePath(task.storagePath));
            auto fn = d->owner->onSuccess;  // a copy: the call-back may destroy the downloader
            if (fn) fn(task);
        } else {
            Trace::event("download").str("op", "error").str("url", task.url).str("message", error);
            auto fn = d->owner->onError;
            if (fn) fn(task, error);
        }
    });
}

std::string startDownload(const DownloadTask& task) {
    Trace::event("download").str("op", "start").str("url", task.url).str("path", tracePath(task.storagePath));
    if (task.storagePath.empty()) return "no storage path for " + task.url;
    if (std::string why = refusedUrl(task.url); !why.empty()) return why;
    std::error_code ec;
    fs::path parent = fs::path(task.storagePath).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    return {};
}

namespace {
// Every downloader alive (a game may keep one for the whole process).
std::mutex& liveMutex() {
    static std::mutex m;
    return m;
}
std::vector<Downloader::Impl*>& live() {
    static std::vector<Downloader::Impl*> v;
    return v;
}
}  // namespace

void addLiveDownloader(Downloader::Impl* d) {
    std::lock_guard<std::mutex> lock(liveMutex());
    live().push_back(d);
}

void removeLiveDownloader(Downloader::Impl* d) {
    std::lock_guard<std::mutex> lock(liveMutex());
    std::erase(live(), d);
}

}  // namespace engine::detail

namespace engine {

void Downloader::shutdownAll() {
    // The lock stays held through each stopDownload, so no Impl can leave the list mid-loop.
    // stopDownload must therefore not add or remove a downloader itself, as the mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(detail::liveMutex());
    for (Impl* d : detail::live()) detail::stopDownload(d);
}

}  // namespace engine
