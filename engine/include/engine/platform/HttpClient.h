// HttpClient: GET requests on worker threads (libcurl); response call-backs on the main thread,
// from the frame loop. Only http and https (redirects too); bodies above a size cap fail; TLS is
// verified; a connect time-out and an overall time limit bound every request. A shut-down client abandons its pending
// requests: their call-backs never run.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

struct HttpResponse {
    std::string url, tag;
    bool ok = false;  // transfer finished with a 2xx status
    long status = 0;  // HTTP status, 0 when there was none
    std::string body;
    std::string error;  // why it failed
};

class HttpClient {
public:
    /// The shared client (a fresh one after shutdown).
    static HttpClient* getInstance();
    /// Abandons every pending request of the shared client and destroys it.
    static void shutdown();

    /// Queues a GET; `done` runs on the main thread from the frame loop (never after shutdown).
    /// `maxBodyBytes` caps this response's body (0: the client's cap).
    void get(const std::string& url, const std::string& tag, std::function<void(const HttpResponse&)> done,
             std::size_t maxBodyBytes = 0);
    /// Seconds a request may wait for its connection (default 10). Read while requests run, so it
    /// also applies to those queued before it was set.
    void setConnectTimeout(int seconds);
    /// Seconds a request may take in all, connect included (default 20), counted from when it
    /// starts (at most four run per server; the others wait their turn). Applies like the above.
    void setTimeLimit(int seconds);
    /// The User-Agent every request and download sends from now on ("" for none); the game sets it.
    static void setUserAgent(const std::string& agent);
    void setMaxBodyBytes(std::size_t bytes);

    HttpClient();
    ~HttpClient();
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
