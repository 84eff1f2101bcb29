// Downloader: file downloads on worker threads with success and error call-backs on the main
// thread. Data goes to a temporary name beside the target and is renamed on success, so no
// partial file ever stands under the final name. Only http and https; size cap.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

struct DownloadTask {
    std::string url, storagePath, identifier;
};

class Downloader {
public:
    Downloader();
    ~Downloader();  // abandons pending tasks (no call-backs)

    /// The end of the run: abandons the pending tasks of every downloader alive (no call-backs)
    /// and removes their partial files. A downloader shut down this way starts no task again
    /// (a new task is dropped, without a call-back). Main thread.
    static void shutdownAll();

    std::function<void(const DownloadTask&)> onSuccess;
    std::function<void(const DownloadTask&, const std::string& message)> onError;

    void createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                const std::string& identifier = "");
    void setMaxBytes(std::size_t bytes);
    /// Seconds a task may wait for its connection (default 10); applies to tasks already started.
    void setConnectTimeout(int seconds);
    /// Seconds a task may take in all (default 120), counted from when it starts (at most four run
    /// per server); applies to tasks already started.
    void setTimeLimit(int seconds);
    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine
