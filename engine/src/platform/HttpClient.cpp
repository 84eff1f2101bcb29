// HttpClient: GET requests on a curl worker thread; responses handed to the main thread through
// MainThreadQueue and delivered at the start of the next frame.
//
// Abandoning: every queued delivery holds the client's `alive` flag (shared, not the client), and
// the client clears it on destruction, on the main thread, before the worker is joined. A
// delivery that runs later finds the flag down and does nothing, so no call-back of a shut-down
// client ever runs and nothing touches freed memory.
#include <engine/base/Trace.h>
#include <engine/platform/HttpClient.h>

#include "platform/CurlWorker.h"
#include "platform/HttpCommon.h"

#include <curl/curl.h>

#include <atomic>

namespace engine {

namespace {

using detail::Alive;
using detail::deliverResponse;

class HttpTransfer : public detail::CurlWorker::Transfer {
public:
    HttpTransfer(Alive alive, HttpResponse r, std::size_t cap, std::function<void(const HttpResponse&)> done)
        : alive_(std::move(alive)), response_(std::move(r)), cap_(cap), done_(std::move(done)) {}

    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<HttpTransfer*>(self);
        std::size_t n = size * count;
        if (t->response_.body.size() + n > t->cap_) {
            t->oversize_ = true;
            return 0;  // aborts the transfer
        }
        t->response_.body.append(data, n);
        return n;
    }

    void finished(int code) override {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        response_.status = status;
        if (oversize_ || code == CURLE_FILESIZE_EXCEEDED) {
            response_.error = "response body larger than " + std::to_string(cap_) + " bytes";
            response_.body.clear();
        } else if (code != CURLE_OK) {
            response_.error = detail::curlErrorText(code, errorBuffer);
            response_.body.clear();  // a partial body is not a body
        } else if (status < 200 || status > 299) {
            response_.error = "HTTP status " + std::to_string(status);
        }
        response_.ok = response_.error.empty();
        deliverResponse(alive_, std::move(response_), std::move(done_));
    }

private:
    Alive alive_;
    HttpResponse response_;
    std::size_t cap_;
    bool oversize_ = false;
    std::function<void(const HttpResponse&)> done_;
};
}  // namespace

struct HttpClient::Impl {
    Alive alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<std::size_t> maxBody{detail::kHttpMaxBody};
    detail::CurlWorker worker{detail::kHttpConnectTimeout, detail::kHttpTimeLimit};  // last: joined first
};

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() {
    impl_->alive->store(false);
    impl_->worker.stop();
}

void HttpClient::setUserAgent(const std::string& agent) { detail::setUserAgent(agent); }

void HttpClient::setConnectTimeout(int seconds) { impl_->worker.setConnectTimeout(seconds); }
void HttpClient::setTimeLimit(int seconds) { impl_->worker.setTimeLimit(seconds); }
void HttpClient::setMaxBodyBytes(std::size_t bytes) { impl_->maxBody = bytes; }

void HttpClient::get(const std::string& url, const std::string& tag, std::function<void(const HttpResponse&)> done,
                     std::size_t maxBodyBytes) {
    Trace::event("http").str("op", "request").str("url", url).str("tag", tag);
    HttpResponse r;
    r.url = url;
    r.tag = tag;
    std::size_t cap = maxBodyBytes ? maxBodyBytes : impl_->maxBody.load();
    r.error = detail::refusedUrl(url);
    CURL* easy = r.error.empty() ? detail::newEasyHandle(url) : nullptr;
    if (!easy) {
        if (r.error.empty()) r.error = "cannot start a transfer";
        deliverResponse(impl_->alive, std::move(r), std::move(done));
        return;
    }
    auto t = std::make_unique<HttpTransfer>(impl_->alive, std::move(r), cap, std::move(done));
    t->easy = easy;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(cap));
    impl_->worker.add(std::move(t), url);
}

}  // namespace engine
