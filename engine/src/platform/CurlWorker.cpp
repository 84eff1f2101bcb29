/*
 * Runs HTTP transfers on one background thread through a curl multi handle, with helpers that
 * prepare easy handles and turn curl errors into text. A transfer moves from incoming_, the only
 * queue other threads touch (under mutex_), to waiting_ and then active_, both of which belong to
 * the running thread. Each pass of the loop takes in new transfers, starts those whose server has
 * a free slot, lets curl work, reports the ended ones, applies the time limits and sleeps until
 * something is due. Stopping joins the thread before the multi handle is freed.
 */
#include "platform/CurlWorker.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

namespace engine::detail {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {
std::mutex g_agentMutex;
std::string g_agent;
}  // namespace

void setUserAgent(const std::string& agent) {
    std::lock_guard<std::mutex> lock(g_agentMutex);
    g_agent = agent;
}

CURL* newEasyHandle(const std::string& url) {
    initCurl();
    CURL* e = curl_easy_init();
    if (!e) return nullptr;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Without this, curl may use SIGALRM to time out name lookups, which is unsafe in a program
    // with several threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 8L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // A transfer that stalls (under 1 byte/s for kStallSeconds) ends before its time limit.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long{kStallSeconds});
    // Decoded bytes reach the write call-back, so size caps apply after decompression.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    {
        std::lock_guard<std::mutex> lock(g_agentMutex);
        // curl copies the text; with none set no User-Agent header is sent.
        if (!g_agent.empty()) curl_easy_setopt(e, CURLOPT_USERAGENT, g_agent.c_str());
    }
    return e;
}

std::string curlErrorText(int code, const char* errorBuffer) {
    // enforceLimits writes its own message into this buffer, so a time-out reads as the limit that
    // was hit rather than curl's general text.
    if (errorBuffer && errorBuffer[0]) return errorBuffer;
    return curl_easy_strerror(CURLcode(code));
}

namespace {
// "scheme://host:port" of an address: transfers with the same one share the per-server cap.
std::string serverOf(const std::string& url) {
    CURLU* u = curl_url();
    // An address curl cannot parse keeps its whole text as the key, so it shares a cap only with
    // identical addresses.
    std::string server = url;
    if (u && curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        curl_url_get(u, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(u, CURLUPART_HOST, &host, 0);
        // The flag fills in the scheme's port when the address names none, so https with and
        // without :443 gives the same key.
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        if (scheme && host) server = std::string(scheme) + "://" + host + ":" + (port ? port : "");
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return server;
}
}  // namespace

CurlWorker::Transfer::~Transfer() {
    if (easy) curl_easy_cleanup(easy);
}

// Limits are raised to at least 1 because with 0 the test elapsed >= limit would fail a transfer
// on its first check.
CurlWorker::CurlWorker(int connectTimeout, int timeLimit)
    : connectTimeout_(std::max(1, connectTimeout)), timeLimit_(std::max(1, timeLimit)) {
    initCurl();
    multi_ = curl_multi_init();
}

CurlWorker::~CurlWorker() {
    stop();
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

void CurlWorker::setConnectTimeout(int seconds) {
    connectTimeout_ = std::max(1, seconds);
    curl_multi_wakeup(static_cast<CURLM*>(multi_));  // the next limit may now fall due sooner
}

void CurlWorker::setTimeLimit(int seconds) {
    timeLimit_ = std::max(1, seconds);
    curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// Called by curl once the transfer has its connection (new or reused, TLS done), before the request.
int CurlWorker::onConnected(void* transfer, char*, char*, int, int) {
    // Runs inside curl_multi_perform on the worker thread, so the flag needs no lock. It is not
    // reset for a redirect, so the connect limit covers the first connection only.
    static_cast<Transfer*>(transfer)->connected = true;
    return CURL_PREREQFUNC_OK;
}

void CurlWorker::add(std::unique_ptr<Transfer> transfer, const std::string& url) {
    if (!transfer || !transfer->easy) return;
    transfer->server = serverOf(url);
    // Lets run find the transfer from curl's message. The pointer stays valid because the queues
    // move the unique_ptr, not the object.
    curl_easy_setopt(transfer->easy, CURLOPT_PRIVATE, transfer.get());
    curl_easy_setopt(transfer->easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(transfer->easy, CURLOPT_PREREQFUNCTION, &CurlWorker::onConnected);
    curl_easy_setopt(transfer->easy, CURLOPT_PREREQDATA, transfer.get());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // After stop the transfer is destroyed on return, without a call to finished.
        if (stopping_) return;
        incoming_.push_back(std::move(transfer));
        // Started under the mutex, so two simultaneous calls cannot both create a thread.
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
    // Joined without the mutex, which run needs in order to see the flag. A call from finished
    // would make the thread join itself.
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    incoming_.clear();
}

void CurlWorker::startWaiting() {
    std::map<std::string, int> running;
    for (const auto& t : active_) ++running[t->server];
    // A full server is skipped without holding up the others. With a cap of 4 and three running on
    // A, a queue of A, A, B starts the first A and B, and the second A keeps its place.
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        int& n = running[(*it)->server];
        if (n >= kMaxPerHost) {
            ++it;
            continue;
        }
        ++n;
        (*it)->started = Clock::now();
        curl_multi_add_handle(static_cast<CURLM*>(multi_), (*it)->easy);
        active_.push_back(std::move(*it));
        it = waiting_.erase(it);
    }
}

void CurlWorker::finish(Transfer* transfer, int code) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), transfer->easy);
    auto it = std::find_if(active_.begin(), active_.end(), [transfer](const auto& t) { return t.get() == transfer; });
    if (it == active_.end()) return;
    std::unique_ptr<Transfer> done = std::move(*it);
    active_.erase(it);
    // The transfer has already left curl and active_, and mutex_ is not held, so finished may call
    // add. The object is destroyed when this returns.
    done->finished(code);
}

milliseconds CurlWorker::enforceLimits() {
    const auto connectLimit = std::chrono::seconds(connectTimeout_.load());
    const auto timeLimit = std::chrono::seconds(timeLimit_.load());
    const auto now = Clock::now();
    auto next = Clock::duration(std::chrono::seconds(1));
    // finish erases from active_, so the loop walks a copy of the pointers.
    std::vector<Transfer*> snapshot;
    for (const auto& t : active_) snapshot.push_back(t.get());
    for (Transfer* t : snapshot) {
        const auto elapsed = now - t->started;
        if (!t->connected && elapsed >= connectLimit) {
            std::snprintf(t->errorBuffer, sizeof t->errorBuffer, "connect timeout: no connection within %lld s",
                          static_cast<long long>(connectLimit.count()));
            finish(t, CURLE_OPERATION_TIMEDOUT);
            continue;
        }
        if (elapsed >= timeLimit) {
            std::snprintf(t->errorBuffer, sizeof t->errorBuffer, "timeout: not finished within its limit of %lld s",
                          static_cast<long long>(timeLimit.count()));
            finish(t, CURLE_OPERATION_TIMEDOUT);
            continue;
        }
        next = std::min(next, timeLimit - elapsed);
        if (!t->connected) next = std::min(next, connectLimit - elapsed);
    }
    // The cast rounds down, so the extra millisecond keeps the poll from waking just before a
    // limit. With limits of 10 s and 60 s, a transfer unconnected after 9.4 s gives 600 ms, hence
    // 601.
    return std::chrono::duration_cast<milliseconds>(next) + milliseconds(1);
}

void CurlWorker::run() {
    auto* multi = static_cast<CURLM*>(multi_);
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) break;
            for (auto& t : incoming_) waiting_.push_back(std::move(t));
            incoming_.clear();
        }
        startWaiting();
        int running = 0;
        curl_multi_perform(multi, &running);
        // Starting a transfer leaves this sum unchanged and only finish lowers it: 4 active and 2
        // waiting make 6, and one ending gives 5.
        std::size_t before = active_.size() + waiting_.size();
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            // Read before finish, since removing the handle from the multi handle invalidates the
            // message.
            int code = int(msg->data.result);
            void* owner = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
            finish(static_cast<Transfer*>(owner), code);
        }
        milliseconds wait = enforceLimits();
        // A transfer that ended frees its slot for one that waits: start it at once.
        if (active_.size() + waiting_.size() != before && !waiting_.empty()) continue;
        // Returns early on socket activity or a wakeup; a wakeup sent before the call is not lost.
        curl_multi_poll(multi, nullptr, 0, int(wait.count()), nullptr);
    }
    // Handles leave the multi handle before their transfers' destructors clean them up; those in
    // waiting_ were never added.
    for (auto& t : active_) curl_multi_remove_handle(multi, t->easy);
    active_.clear();
    waiting_.clear();
}

}  // namespace engine::detail
