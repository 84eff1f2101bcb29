// CurlWorker: one joinable thread driving a curl multi handle, shared by the HTTP client and the
// downloader (each owns its own worker). Private to the engine.
//
// Transfers are handed over with `add` from any thread; when one ends, `finished` runs on the
// worker thread, which is where results are handed to the main thread. `stop` (also the
// destructor) returns promptly: transfers still running are destroyed unfinished.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef void CURL;

namespace engine::detail {

/// Calls curl_global_init once per process.
void initCurl();

/// A new easy handle with the options every transfer of the engine uses: only http and https
/// (redirects too), redirects followed, TLS verified, no signals, the connect timeout.
CURL* newEasyHandle(const std::string& url, int connectTimeoutSeconds);

/// Why `url` is not fetched at all ("" when it is an http or https address). Checked before a
/// transfer is made, so such a request fails without the network and on a fixed frame.
std::string refusedUrl(const std::string& url);

/// The curl error of a finished transfer as text (the error buffer when set).
std::string curlErrorText(int code, const char* errorBuffer);

class CurlWorker {
public:
    struct Transfer {
        virtual ~Transfer();
        /// Runs on the worker thread once the transfer ends; `code` is the CURLcode.
        virtual void finished(int code) = 0;
        CURL* easy = nullptr;  // owned; cleaned up with the transfer
        char errorBuffer[256] = {};
    };

    CurlWorker();
    ~CurlWorker();
    CurlWorker(const CurlWorker&) = delete;
    CurlWorker& operator=(const CurlWorker&) = delete;

    /// Takes ownership; the worker thread starts with the first transfer.
    void add(std::unique_ptr<Transfer> transfer);
    /// Ends the thread; unfinished transfers are destroyed without `finished`.
    void stop();

private:
    void run();

    std::mutex mutex_;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    bool stopping_ = false;
    void* multi_ = nullptr;  // CURLM*, created with the thread
    std::thread thread_;
};

}  // namespace engine::detail
