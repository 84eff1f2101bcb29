// HttpClient and Downloader in a browser: every transfer is the page's fetch(), with the rules the
// desktop's curl transfers keep (docs/engine.md, "Network and the host bridge"): only http and
// https; at most four transfers per server (scheme, host, port), the others wait with their
// clocks not running; a connect time-out (no response headers yet), a time limit and a stall
// limit, all read while transfers run; a body over the cap fails and no partial body is ever
// delivered; call-backs run on the main thread at the start of a frame (MainThreadQueue), never
// after the client's shutdown or the downloader's destruction.
//
// The browser adds its own rules: a feed or image on another origin is fetched only when its
// server allows the page's origin (CORS: Access-Control-Allow-Origin), the User-Agent cannot be
// set by a page, and redirects are followed by the browser (to http and https only).
#include <engine/base/Trace.h>
#include <engine/platform/Downloader.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/HttpClient.h>

#include "platform/HttpCommon.h"
#include "platform/PartialFiles.h"

#include <emscripten.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

// The page's side: one fetch per transfer id; its headers, progress and end come back through the
// exported functions below.
EM_JS(void, tuftwick_fetch_start, (int id, const char* url), {
    var fetches = Module.tuftwickFetches || (Module.tuftwickFetches = {});
    var controller = new AbortController();
    fetches[id] = controller;
    var total = 0;
    var chunks = [];
    var status = 0;
    var finish = function(error) {
        if (!fetches[id]) return;
        delete fetches[id];
        var body = 0;
        var length = 0;
        if (!error) {
            length = total;
            body = _malloc(Math.max(1, length));
            var at = 0;
            for (var i = 0; i < chunks.length; i++) {
                HEAPU8.set(chunks[i], body + at);
                at += chunks[i].length;
            }
        }
        var why = error ? allocateUTF8(String(error)) : 0;
        _tuftwick_fetch_done(id, status, body, length, why);
        if (body) _free(body);
        if (why) _free(why);
    };
    fetch(UTF8ToString(url),
          {signal : controller.signal, credentials : 'omit', cache : 'no-store', redirect : 'follow'})
        .then(function(response) {
            status = response.status;
            if (!fetches[id]) return;
            _tuftwick_fetch_connected(id, status);
            var reader = response.body.getReader();
            var pump = function() {
                return reader.read().then(function(part) {
                    if (!fetches[id]) return;
                    if (part.done) return finish(null);
                    chunks.push(part.value);
                    total += part.value.length;
                    if (!_tuftwick_fetch_progress(id, total)) {
                        controller.abort();
                        return;
                    }
                    return pump();
                });
            };
            return pump();
        })
        .catch(function(e) { finish((e && e.message) || String(e)); });
});

EM_JS(void, tuftwick_fetch_abort, (int id), {
    var fetches = Module.tuftwickFetches || {};
    var controller = fetches[id];
    if (!controller) return;
    delete fetches[id];
    controller.abort();
});

// Calls tuftwick_fetch_tick every 250 ms while `on`, so the limits hold while no frame runs.
EM_JS(void, tuftwick_fetch_ticking, (int on), {
    if (on && !Module.tuftwickFetchTimer) {
        Module.tuftwickFetchTimer = setInterval(
            function() { _tuftwick_fetch_tick(); }, 250);
    } else if (!on && Module.tuftwickFetchTimer) {
        clearInterval(Module.tuftwickFetchTimer);
        Module.tuftwickFetchTimer = 0;
    }
});

namespace engine {

namespace {

/// "scheme://host:port" (lower case, default ports filled in): transfers with the same one share
/// the per-server cap.
std::string serverOf(const std::string& url) {
    std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return url;
    std::string scheme = url.substr(0, schemeEnd);
    std::size_t hostStart = schemeEnd + 3;
    std::size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority =
        url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    for (char& c : scheme) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : authority) c = char(std::tolower(static_cast<unsigned char>(c)));
    bool hasPort = !authority.empty() && authority.back() != ']' && authority.rfind(':') != std::string::npos;
    if (!hasPort) authority += scheme == "https" ? ":443" : ":80";
    return scheme + "://" + authority;
}

using detail::kMaxPerServer;
using detail::kStallSeconds;

/// One transfer as the worker sees it; `done` gets the status, the body and the error ("" when
/// the transfer itself worked; a 404 is a transfer that worked).
struct Transfer {
    std::string url, server;
    std::size_t cap = 0;
    std::function<void(long status, std::string body, std::string error)> done;
    // While running:
    double startedMs = 0, lastByteMs = 0;
    std::size_t bytes = 0;
    bool connected = false;
    long status = 0;      // the response's, once its headers came
    std::string failure;  // why the worker cut it off
};

/// The transfers of one client or downloader: waiting per server, running with their clocks.
class FetchWorker {
public:
    FetchWorker(int connectTimeout, int timeLimit) : connectTimeout_(connectTimeout), timeLimit_(timeLimit) {}
    ~FetchWorker() { stop(); }

    void add(std::unique_ptr<Transfer> t) {
        t->server = serverOf(t->url);
        waiting_.push_back(std::move(t));
        startWaiting();
    }
    void stop() {
        for (auto& [id, t] : running_) {
            tuftwick_fetch_abort(id);
            workers().erase(id);
        }
        running_.clear();
        waiting_.clear();
        updateTicking();
    }
    void setConnectTimeout(int s) { connectTimeout_ = std::max(1, s); }
    void setTimeLimit(int s) { timeLimit_ = std::max(1, s); }

    // From the page.
    static void connected(int id, long status) {
        if (Transfer* t = find(id)) {
            t->connected = true;
            t->status = status;
        }
    }
    static bool progress(int id, std::size_t total) {
        FetchWorker* w = owner(id);
        if (!w) return false;
        Transfer* t = w->running_[id].get();
        t->bytes = total;
        t->lastByteMs = emscripten_get_now();
        if (total > t->cap) {
            t->failure = "over the cap";
            w->end(id, t->status, {}, "over the cap");
            return false;
        }
        return true;
    }
    static void done(int id, long status, std::string body, std::string error) {
        if (FetchWorker* w = owner(id)) w->end(id, status, std::move(body), std::move(error));
    }
    static void tick() {
        // A copy: ending a transfer changes the map.
        std::map<int, FetchWorker*> all = workers();
        std::set<FetchWorker*> seen;
        for (auto& [id, w] : all)
            if (seen.insert(w).second) w->enforceLimits();
    }

private:
    static std::map<int, FetchWorker*>& workers() {
        static std::map<int, FetchWorker*> m;
        return m;
    }
    static FetchWorker* owner(int id) {
        auto it = workers().find(id);
        return it == workers().end() ? nullptr : it->second;
    }
    static Transfer* find(int id) {
        FetchWorker* w = owner(id);
        return w ? w->running_[id].get() : nullptr;
    }
    static void updateTicking() { tuftwick_fetch_ticking(workers().empty() ? 0 : 1); }

    void startWaiting() {
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            int sameServer = 0;
            for (auto& [id, r] : running_) sameServer += r->server == (*it)->server;
            if (sameServer >= kMaxPerServer) {
                ++it;
                continue;
            }
            static int nextId = 1;
            int id = nextId++;
            std::unique_ptr<Transfer> t = std::move(*it);
            it = waiting_.erase(it);
            t->startedMs = t->lastByteMs = emscripten_get_now();
            std::string url = t->url;
            running_[id] = std::move(t);
            workers()[id] = this;
            updateTicking();
            tuftwick_fetch_start(id, url.c_str());
        }
    }

    void enforceLimits() {
        double now = emscripten_get_now();
        std::vector<std::pair<int, std::string>> over;
        for (auto& [id, t] : running_) {
            double seconds = (now - t->startedMs) / 1000.0;
            if (!t->connected && seconds >= connectTimeout_)
                over.push_back({id, "Connection timed out after " + std::to_string(connectTimeout_) + " s"});
            else if (seconds >= timeLimit_)
                over.push_back({id, "Operation timed out after " + std::to_string(timeLimit_) + " s"});
            else if (t->connected && (now - t->lastByteMs) / 1000.0 >= kStallSeconds)
                over.push_back({id, "Operation too slow: no data for " + std::to_string(int(kStallSeconds)) + " s"});
        }
        for (auto& [id, why] : over) {
            tuftwick_fetch_abort(id);
            end(id, running_[id]->status, {}, why);
        }
    }

    void end(int id, long status, std::string body, std::string error) {
        auto it = running_.find(id);
        if (it == running_.end()) return;
        std::unique_ptr<Transfer> t = std::move(it->second);
        running_.erase(it);
        workers().erase(id);
        updateTicking();
        if (!t->failure.empty()) error = t->failure;
        if (t->done) t->done(status, std::move(body), std::move(error));
        startWaiting();
    }

    int connectTimeout_, timeLimit_;
    std::deque<std::unique_ptr<Transfer>> waiting_;
    std::map<int, std::unique_ptr<Transfer>> running_;
};

}  // namespace
}  // namespace engine

extern "C" {
EMSCRIPTEN_KEEPALIVE void tuftwick_fetch_connected(int id, int status) { engine::FetchWorker::connected(id, status); }
EMSCRIPTEN_KEEPALIVE int tuftwick_fetch_progress(int id, double total) {
    return engine::FetchWorker::progress(id, std::size_t(total)) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE void tuftwick_fetch_done(int id, int status, const char* body, int length, const char* error) {
    engine::FetchWorker::done(id, status, body ? std::string(body, std::size_t(length)) : std::string(),
                              error ? std::string(error) : std::string());
}
EMSCRIPTEN_KEEPALIVE void tuftwick_fetch_tick() { engine::FetchWorker::tick(); }
}

namespace engine {

// --- HttpClient ---------------------------------------------------------------------------------

namespace {
using detail::kHttpConnectTimeout;
using detail::kHttpTimeLimit;

using detail::Alive;
using detail::deliverResponse;
}  // namespace

struct HttpClient::Impl {
    Alive alive = std::make_shared<std::atomic<bool>>(true);
    std::size_t maxBody = detail::kHttpMaxBody;
    FetchWorker worker{kHttpConnectTimeout, kHttpTimeLimit};
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
    impl_->alive->store(false);
    impl_->worker.stop();
}

// A page cannot choose its User-Agent: the browser sends its own.
void HttpClient::setUserAgent(const std::string&) {}
void HttpClient::setConnectTimeout(int seconds) { impl_->worker.setConnectTimeout(seconds); }
void HttpClient::setTimeLimit(int seconds) { impl_->worker.setTimeLimit(seconds); }
void HttpClient::setMaxBodyBytes(std::size_t bytes) { impl_->maxBody = bytes; }

void HttpClient::get(const std::string& url, const std::string& tag, std::function<void(const HttpResponse&)> done,
                     std::size_t maxBodyBytes) {
    Trace::event("http").str("op", "request").str("url", url).str("tag", tag);
    HttpResponse r;
    r.url = url;
    r.tag = tag;
    std::size_t cap = maxBodyBytes ? maxBodyBytes : impl_->maxBody;
    r.error = detail::refusedUrl(url);
    if (!r.error.empty()) {
        deliverResponse(impl_->alive, std::move(r), std::move(done));
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->url = url;
    t->cap = cap;
    t->done = [alive = impl_->alive, r, cap, done = std::move(done)](long status, std::string body,
                                                                     std::string error) mutable {
        r.status = status;
        if (error == "over the cap")
            r.error = "response body larger than " + std::to_string(cap) + " bytes";
        else if (!error.empty())
            r.error = error;
        else if (status < 200 || status > 299)
            r.error = "HTTP status " + std::to_string(status);
        // A partial body is not a body; a failed status keeps what the server said.
        if (error.empty()) r.body = std::move(body);
        r.ok = r.error.empty();
        deliverResponse(alive, std::move(r), std::move(done));
    };
    impl_->worker.add(std::move(t));
}

// --- Downloader ---------------------------------------------------------------------------------

namespace {
using detail::kDownloadConnectTimeout;
using detail::kDownloadTimeLimit;
using Delivery = detail::DownloadDelivery;
using detail::deliverDownload;

/// Writes `body` to a partial file beside `target` (platform/PartialFiles, which also removes the
/// ones a page closed mid-write left) and renames it over the target; "" or why not.
std::string commit(const std::string& body, const std::string& target) {
    if (int err = detail::replaceWhole(target, body.data(), body.size()))
        return "cannot write " + target + ": " + std::strerror(err);
    return {};
}
}  // namespace

struct Downloader::Impl {
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    std::size_t maxBytes = detail::kDownloadMaxBytes;
    FetchWorker worker{kDownloadConnectTimeout, kDownloadTimeLimit};

    void stop() {
        delivery->alive.store(false);
        worker.stop();
    }
};

Downloader::Downloader() : impl_(std::make_shared<Impl>()) {
    impl_->delivery->owner = this;
    detail::removeStalePartialFiles(FileUtils::getInstance()->getWritablePath());
    detail::addLiveDownloader(impl_.get());
}

Downloader::~Downloader() {
    detail::removeLiveDownloader(impl_.get());
    impl_->stop();
}

// A page's task writes its file only once the whole body is in: abandoning is all there is to do.
void detail::stopDownload(Downloader::Impl* d) { d->stop(); }

void Downloader::setMaxBytes(std::size_t bytes) { impl_->maxBytes = bytes; }
void Downloader::setConnectTimeout(int seconds) { impl_->worker.setConnectTimeout(seconds); }
void Downloader::setTimeLimit(int seconds) { impl_->worker.setTimeLimit(seconds); }

void Downloader::createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                        const std::string& identifier) {
    DownloadTask task{url, storagePath, identifier};
    if (std::string why = detail::startDownload(task); !why.empty()) {
        deliverDownload(impl_->delivery, std::move(task), why);
        return;
    }
    auto t = std::make_unique<Transfer>();
    t->url = url;
    std::size_t cap = impl_->maxBytes;
    t->cap = cap;
    t->done = [delivery = impl_->delivery, task, cap](long status, std::string body, std::string error) {
        if (error == "over the cap")
            error = "download larger than " + std::to_string(cap) + " bytes";
        else if (error.empty() && (status < 200 || status > 299))
            error = "HTTP status " + std::to_string(status);
        if (error.empty()) error = commit(body, task.storagePath);
        deliverDownload(delivery, task, std::move(error));
    };
    impl_->worker.add(std::move(t));
}

}  // namespace engine
