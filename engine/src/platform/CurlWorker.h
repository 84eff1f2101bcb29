// CurlWorker: one joinable thread driving a curl multi handle, shared by the HTTP client and the
// downloader (each owns its own worker). Private to the engine.
//
// Transfers are handed over with `add` from any thread; when one ends, `finished` runs on the
// worker thread, which is where results are handed to the main thread. `stop` (also the
// destructor) returns promptly: transfers still running are destroyed unfinished.
//
// Limits. At most kMaxPerHost transfers run per server (scheme, host and port); more wait in the
// worker's queue, in order, and their clocks have not started. A running transfer fails when it
// has no connection `connectTimeout` seconds after it started, or when it is still running
// `timeLimit` seconds after it started, so a slow server holds a slot for a bounded time only.
// Both limits are read while the transfer runs: a limit set just after `add` applies to it.
#pragma once

#include "platform/HttpCommon.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef void CURL;

namespace engine::detail {

/// Calls curl_global_init once per process.
void initCurl();

/// The User-Agent of the handles made from now on ("" for none).
void setUserAgent(const std::string& agent);

/// A new easy handle with the options every transfer of the engine uses: only http and https
/// (redirects too), redirects followed, TLS verified, no signals, a low-speed limit.
CURL* newEasyHandle(const std::string& url);

/// The curl error of a finished transfer as text (the error buffer when set).
std::string curlErrorText(int code, const char* errorBuffer);

class CurlWorker {
public:
    /// Transfers running at once per server; the rest wait their turn.
    static constexpr int kMaxPerHost = kMaxPerServer;

    struct Transfer {
        virtual ~Transfer();
        /// Runs on the worker thread once the transfer ends; `code` is the CURLcode.
        virtual void finished(int code) = 0;
        CURL* easy = nullptr;  // owned; cleaned up with the transfer
        char errorBuffer[256] = {};

    private:
        friend class CurlWorker;
        // Worker-thread state.
        std::string server;
        std::chrono::steady_clock::time_point started;
        bool connected = false;
    };

    /// `connectTimeout` and `timeLimit` in seconds (at least 1).
    CurlWorker(int connectTimeout, int timeLimit);
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    /// Takes ownership of a transfer of `url`; the worker thread starts with the first transfer.
    void add(std::unique_ptr<Transfer> transfer, const std::string& url);
    /// Ends the thread; unfinished transfers are destroyed without `finished`.
    void stop();

    void setConnectTimeout(int seconds);
    void setTimeLimit(int seconds);

private:
    void run();
    void startWaiting();
    /// Fails running transfers past a limit; the time until the next limit falls due.
    std::chrono::milliseconds enforceLimits();
    void finish(Transfer* transfer, int code);
    static int onConnected(void* transfer, char*, char*, int, int);

    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    std::atomic<int> connectTimeout_, timeLimit_;
    void* multi_ = nullptr;  // CURLM*, created with the worker
    std::thread thread_;

    // Worker thread only.
    std::deque<std::unique_ptr<Transfer>> waiting_;
    std::vector<std::unique_ptr<Transfer>> active_;
};

}  // namespace engine::detail
