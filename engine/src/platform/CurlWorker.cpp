#include "platform/CurlWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace engine::detail {

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CURL* newEasyHandle(const std::string& url, int connectTimeoutSeconds) {
    initCurl();
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, long(std::max(1, connectTimeoutSeconds)));
    // A transfer that stalls (under 1 byte/s for 30 s) ends instead of hanging forever.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 30L);
    // Decoded bytes reach the write call-back, so size caps apply after decompression.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_USERAGENT, "Tuftwick");
    return e;
}

std::string refusedUrl(const std::string& url) {
    if (url.empty()) return "no URL";
    auto startsWith = [&url](const char* prefix) {
        std::size_t n = std::strlen(prefix);
        if (url.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (startsWith("http://") || startsWith("https://")) return {};
    return "unsupported protocol (only http and https): " + url;
}

std::string curlErrorText(int code, const char* errorBuffer) {
    if (errorBuffer && errorBuffer[0]) return errorBuffer;
    return curl_easy_strerror(CURLcode(code));
}

CurlWorker::Transfer::~Transfer() {
    if (easy) curl_easy_cleanup(easy);
}

CurlWorker::CurlWorker() {
    initCurl();
    multi_ = curl_multi_init();
    // A few connections per server, reused: a burst of requests does not flood the host.
    curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, 4L);
}

CurlWorker::~CurlWorker() {
    stop();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlWorker::add(std::unique_ptr<Transfer> transfer) {
    if (!transfer || !transfer->easy) return;
    curl_easy_setopt(transfer->easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(transfer->easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        incoming_.push_back(std::move(transfer));
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void CurlWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.clear();
}

void CurlWorker::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    std::vector<std::unique_ptr<Transfer>> active;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            for (auto& t : incoming_) {
                curl_multi_add_handle(multi, t->easy);
                active.push_back(std::move(t));
            }
            incoming_.clear();
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            curl_multi_remove_handle(multi, easy);
            auto it = std::find_if(active.begin(), active.end(), [easy](const auto& t) { return t->easy == easy; });
            if (it == active.end()) continue;
            std::unique_ptr<Transfer> done = std::move(*it);
            active.erase(it);
            done->finished(int(code));
        }
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    for (auto& t : active) curl_multi_remove_handle(multi, t->easy);
    active.clear();
}

}  // namespace engine::detail
