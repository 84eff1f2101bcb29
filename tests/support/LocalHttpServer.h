// A real HTTP server on 127.0.0.1 (cpp-httplib, random port) for the HTTP client and downloader
// tests, plus a listener whose accept queue is full so that connecting to it times out.
//
// Routes: /hello (text), /missing (404 with a body), /bytes?n=N (N bytes with a length),
// /chunked?n=N (N bytes, chunked, no length), /drop (announces 100000 bytes, sends 1000 and
// closes), /redirect-file (302 to file:///etc/passwd), /redirect-ok (302 to /hello), /gate (holds
// the answer until open() is called), /trickle?n=N&ms=M (N bytes with a length, one every M ms),
// /f/NAME (what put() gave for NAME, else 404).
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LocalHttpServer {
public:
    LocalHttpServer() {
        svr_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("hello, world", "text/plain");
        });
        svr_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        svr_.Get("/bytes", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "application/octet-stream");
        });
        svr_.Get("/chunked", [](const httplib::Request& req, httplib::Response& res) {
            std::size_t total = std::stoul(req.get_param_value("n"));
            res.set_chunked_content_provider("application/octet-stream",
                                             [total](std::size_t offset, httplib::DataSink& sink) {
                                                 if (offset >= total) {
                                                     sink.done();
                                                     return true;
                                                 }
                                                 std::string block(std::min<std::size_t>(65536, total - offset), 'c');
                                                 return sink.write(block.data(), block.size());
                                             });
        });
        svr_.Get("/drop", [](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(100000, "application/octet-stream",
                                     [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         if (offset > 0) return false;  // cut the connection mid-body
                                         std::string part(1000, 'd');
                                         return sink.write(part.data(), part.size());
                                     });
        });
        svr_.Get("/redirect-file",
                 [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/passwd"); });
        svr_.Get("/redirect-ok", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
        svr_.Get("/gate", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock<std::mutex> lock(m_);
            ++waiting_;
            cv_.notify_all();
            cv_.wait(lock, [this] { return open_; });
            res.set_content("late", "text/plain");
        });
        svr_.Get("/trickle", [this](const httplib::Request& req, httplib::Response& res) {
            std::size_t total = std::stoul(req.get_param_value("n"));
            int ms = std::stoi(req.get_param_value("ms"));
            res.set_content_provider(
                total, "application/octet-stream", [this, ms](std::size_t, std::size_t, httplib::DataSink& sink) {
                    std::unique_lock<std::mutex> lock(m_);
                    if (cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; })) return false;
                    lock.unlock();
                    return sink.write("t", 1);
                });
        });
        svr_.Get("/f/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard<std::mutex> lock(m_);
            auto it = files_.find(req.matches[1].str());
            if (it == files_.end()) {
                res.status = 404;
                return;
            }
            res.status = it->second.second;
            res.set_content(it->second.first, "application/octet-stream");
        });
        port_ = svr_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { svr_.listen_after_bind(); });
        // The socket listens from bind on, so requests made now queue up until the loop runs. But
        // stop() does nothing before the loop runs (and the join would then wait for ever): a
        // server that is destroyed at once must have started first.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!svr_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LocalHttpServer() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
        }
        open();
        svr_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    /// Serves `body` at /f/NAME with `status` (a later call replaces it).
    void put(const std::string& name, std::string body, int status = 200) {
        std::lock_guard<std::mutex> lock(m_);
        files_[name] = {std::move(body), status};
    }

    /// Lets every /gate request answer.
    void open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    /// Blocks until `n` /gate requests are being held (true) or about 20 s pass (false).
    bool waitForGated(int n) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return waiting_ >= n; });
    }

private:
    httplib::Server svr_;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false, stopping_ = false;
    int waiting_ = 0;
    std::map<std::string, std::pair<std::string, int>> files_;
};

/// A listening socket that never accepts, its accept queue filled by a few pending connections:
/// a further connection attempt gets no answer and runs into the client's connect timeout.
class UnansweredListener {
public:
    UnansweredListener() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 0);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        for (int i = 0; i < 4; ++i) {
            int s = socket(AF_INET, SOCK_STREAM, 0);
            fcntl(s, F_SETFL, O_NONBLOCK);
            connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
            fillers_.push_back(s);
        }
    }
    ~UnansweredListener() {
        for (int s : fillers_) close(s);
        close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    int fd_ = -1, port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace testsupport
