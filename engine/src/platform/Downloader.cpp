// Downloader: each task streams into a partial file beside its target (platform/PartialFiles:
// "<storagePath>.part-<16 hex digits>", locked while the task has it), flushed to disk and renamed
// over the target on success; on any failure the partial file is removed. Partial files of a
// process that was killed stay behind: a new downloader removes the unlocked ones in the writable
// directory, and a new task those of its own target.
//
// Results reach the main thread through MainThreadQueue (platform/HttpCommon, shared with the
// browser build, as are the task's first checks and the list shutdownAll walks). Abandoning works as in the HTTP
// client: deliveries hold a shared flag that the destructor clears (main thread), then the worker is joined and
// unfinished tasks remove their partial files. At the end of a run shutdownAll does the same for every downloader still
// alive (the game keeps one for the whole process), so a normal exit leaves no partial file either.
//
// Sections: the transfer - the downloader.
#include <engine/platform/Downloader.h>
#include <engine/platform/FileUtils.h>

#include "platform/CurlWorker.h"
#include "platform/HttpCommon.h"
#include "platform/PartialFiles.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace engine {

namespace {

using Delivery = detail::DownloadDelivery;
using detail::deliverDownload;

// --- the transfer -------------------------------------------------------------------------------

class DownloadTransfer : public detail::CurlWorker::Transfer {
public:
    DownloadTransfer(std::shared_ptr<Delivery> d, DownloadTask task, std::string temp, std::FILE* file, std::size_t cap)
        : delivery_(std::move(d)), task_(std::move(task)), temp_(std::move(temp)), file_(file), cap_(cap) {}

    ~DownloadTransfer() override { discard(); }

    /// Closes and removes the temporary file unless it became the target (idempotent).
    void discard() {
        // Removed while still open, so the lock keeps a clean-up elsewhere off it until then.
        if (!renamed_ && !temp_.empty()) std::remove(temp_.c_str());
        if (file_) std::fclose(file_);
        file_ = nullptr;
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
        deliverDownload(delivery_, std::move(task_), std::move(error));
    }

private:
    // Data on disk first, then the rename: the final name never shows a partial file. The file
    // stays open (and locked) until it has its final name.
    std::string commit() {
        if (std::fflush(file_) != 0 || fsync(fileno(file_)) != 0)
            return "cannot write " + temp_ + ": " + std::strerror(errno);
        if (std::rename(temp_.c_str(), task_.storagePath.c_str()) != 0)
            return "cannot rename " + temp_ + " to " + task_.storagePath + ": " + std::strerror(errno);
        renamed_ = true;
        std::fclose(file_);  // the data is on disk already
        file_ = nullptr;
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

// --- the downloader -----------------------------------------------------------------------------

struct Downloader::Impl {
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    std::atomic<std::size_t> maxBytes{detail::kDownloadMaxBytes};
    detail::CurlWorker worker{detail::kDownloadConnectTimeout, detail::kDownloadTimeLimit};

    /// Abandons every task: no call-back runs, the worker is joined and unfinished tasks remove
    /// their partial files. Idempotent.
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
    detail::PartialFile partial = detail::createPartialFile(storagePath);
    std::FILE* file = partial.fd >= 0 ? fdopen(partial.fd, "wb") : nullptr;
    if (!file) {
        int err = errno;
        if (partial.fd >= 0) {
            ::unlink(partial.path.c_str());
            ::close(partial.fd);
        }
        deliverDownload(impl_->delivery, std::move(task), "cannot create " + partial.path + ": " + std::strerror(err));
        return;
    }
    const std::string& temp = partial.path;
    CURL* easy = detail::newEasyHandle(url);
    std::size_t cap = impl_->maxBytes;
    auto t = std::make_unique<DownloadTransfer>(impl_->delivery, task, temp, file, cap);
    if (!easy) {
        t.reset();
        deliverDownload(impl_->delivery, std::move(task), "cannot start a transfer for " + url);
        return;
    }
    t->easy = easy;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DownloadTransfer::onData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(cap));
    impl_->worker.add(std::move(t), url);
}

}  // namespace engine
