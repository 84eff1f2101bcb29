// Downloader: each task streams into "<storagePath>.part-<random>" (created exclusively, beside the
// target so the rename stays on one file system), flushed to disk and renamed over the target on
// success; on any failure the temporary file is removed. Results reach the main thread through
// the scheduler's queue. Abandoning works as in the HTTP client: deliveries hold a shared flag
// that the destructor clears (main thread), then the worker is joined and unfinished tasks remove
// their temporary files.
#include <engine/platform/Downloader.h>
#include <engine/platform/FileUtils.h>
#include <engine/qa/Trace.h>
#include <engine/scene/Director.h>
#include <engine/scene/Scheduler.h>

#include "platform/CurlWorker.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace fs = std::filesystem;

namespace engine {

namespace {
constexpr int kDefaultConnectTimeout = 10;
constexpr std::size_t kDefaultMaxBytes = 32u << 20;

// What deliveries share with the downloader; `owner` is valid while `alive` is set.
struct Delivery {
    std::atomic<bool> alive{true};
    Downloader* owner = nullptr;
};

// The path as the trace shows it: relative to the writable directory when inside it.
std::string tracePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    fs::path base = fs::weakly_canonical(fs::absolute(FileUtils::getInstance()->getWritablePath(), ec), ec);
    if (ec) return path;
    fs::path rel = p.lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..") return path;
    return rel.string();
}

std::string randomSuffix() {
    static std::mutex m;
    static std::mt19937_64 rng(std::random_device{}());
    std::lock_guard<std::mutex> lock(m);
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", (unsigned long long)rng());
    return b;
}

void deliver(const std::shared_ptr<Delivery>& d, DownloadTask task, std::string error) {
    Director::getInstance()->getScheduler()->performInMainThread([d, task = std::move(task), error = std::move(error)] {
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

class DownloadTransfer : public detail::CurlWorker::Transfer {
public:
    DownloadTransfer(std::shared_ptr<Delivery> d, DownloadTask task, std::string temp, std::FILE* file, std::size_t cap)
        : delivery_(std::move(d)), task_(std::move(task)), temp_(std::move(temp)), file_(file), cap_(cap) {}

    ~DownloadTransfer() override { discard(); }

    /// Closes and removes the temporary file unless it became the target (idempotent).
    void discard() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (!renamed_ && !temp_.empty()) std::remove(temp_.c_str());
        temp_.clear();
    }

    static size_t onData(char* data, size_t size, size_t count, void* self) {
        auto* t = static_cast<DownloadTransfer*>(self);
        std::size_t n = size * count;
        if (t->written_ + n > t->cap_) {
            t->oversize_ = true;
            return 0;
        }
        if (std::fwrite(data, 1, n, t->file_) != n) {
            t->writeErrno_ = errno;
            return 0;
        }
        t->written_ += n;
        return n;
    }

    void finished(int code) override {
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        std::string error;
        if (oversize_ || code == CURLE_FILESIZE_EXCEEDED)
            error = "download larger than " + std::to_string(cap_) + " bytes";
        else if (writeErrno_)
            error = "cannot write " + temp_ + ": " + std::strerror(writeErrno_);
        else if (code != CURLE_OK)
            error = detail::curlErrorText(code, errorBuffer);
        else if (status < 200 || status > 299)
            error = "HTTP status " + std::to_string(status);
        if (error.empty()) error = commit();
        if (!error.empty()) discard();  // gone before the error call-back can look for it
        deliver(delivery_, std::move(task_), std::move(error));
    }

private:
    // Data on disk first, then the rename: the final name never shows a partial file.
    std::string commit() {
        bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
        int err = errno;
        ok = std::fclose(file_) == 0 && ok;
        file_ = nullptr;
        if (!ok) return "cannot write " + temp_ + ": " + std::strerror(err ? err : errno);
        if (std::rename(temp_.c_str(), task_.storagePath.c_str()) != 0)
            return "cannot rename " + temp_ + " to " + task_.storagePath + ": " + std::strerror(errno);
        renamed_ = true;
        return {};
    }

    std::shared_ptr<Delivery> delivery_;
    DownloadTask task_;
    std::string temp_;
    std::FILE* file_;
    std::size_t cap_, written_ = 0;
    bool oversize_ = false, renamed_ = false;
    int writeErrno_ = 0;
};
}  // namespace

struct Downloader::Impl {
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    std::atomic<int> connectTimeout{kDefaultConnectTimeout};
    std::atomic<std::size_t> maxBytes{kDefaultMaxBytes};
    detail::CurlWorker worker;
};

Downloader::Downloader() : impl_(std::make_shared<Impl>()) { impl_->delivery->owner = this; }

Downloader::~Downloader() {
    impl_->delivery->alive.store(false);
    impl_->worker.stop();
}

void Downloader::setMaxBytes(std::size_t bytes) { impl_->maxBytes = bytes; }
void Downloader::setConnectTimeout(int seconds) { impl_->connectTimeout = seconds; }

void Downloader::createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                        const std::string& identifier) {
    DownloadTask task{url, storagePath, identifier};
    Trace::event("download").str("op", "start").str("url", url).str("path", tracePath(storagePath));
    if (storagePath.empty()) {
        deliver(impl_->delivery, std::move(task), "no storage path for " + url);
        return;
    }
    if (std::string why = detail::refusedUrl(url); !why.empty()) {
        deliver(impl_->delivery, std::move(task), why);
        return;
    }
    std::error_code ec;
    fs::path parent = fs::path(storagePath).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::string temp = storagePath + ".part-" + randomSuffix();
    std::FILE* file = std::fopen(temp.c_str(), "wbx");  // exclusive: never reuse someone's file
    if (!file) {
        deliver(impl_->delivery, std::move(task), "cannot create " + temp + ": " + std::strerror(errno));
        return;
    }
    CURL* easy = detail::newEasyHandle(url, impl_->connectTimeout);
    std::size_t cap = impl_->maxBytes;
    auto t = std::make_unique<DownloadTransfer>(impl_->delivery, task, temp, file, cap);
    if (!easy) {
        t.reset();
        deliver(impl_->delivery, std::move(task), "cannot start a transfer for " + url);
        return;
    }
    t->easy = easy;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(cap));
    impl_->worker.add(std::move(t));
}

}  // namespace engine
