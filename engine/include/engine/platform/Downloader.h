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

    std::function<void(const DownloadTask&)> onSuccess;
    std::function<void(const DownloadTask&, const std::string& message)> onError;

    void createDownloadFileTask(const std::string& url, const std::string& storagePath,
                                const std::string& identifier = "");
    void setMaxBytes(std::size_t bytes);
    void setConnectTimeout(int seconds);
    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine
