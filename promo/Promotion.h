// Promotion: the client of the two promotion feeds (the big banner and the list of more games).
// It fetches each feed over HTTP, keeps its text and items in the settings store and downloads the
// promoted images into the writable directory, where the host side of the app picks them up. It
// has no user interface. One instance for the process, created on first use and never destroyed.
//
// Feed text: simple tagged elements, "<tag ...>item</tag", no root, no escaping, no nesting rule.
// All call-backs arrive on the main thread; nothing here locks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Downloader;
class HttpClient;
struct DownloadTask;
struct HttpResponse;
}  // namespace engine

class Promotion {
public:
    /// The one instance (null until first use); never destroyed.
    static Promotion* s_instance;
    /// s_instance, created with new when it is null.
    static Promotion* getInstance();

    Promotion();

    /// Asks for the big-banner feed unless "downloadBigBanner" is already true.
    void callForLinks();
    /// Asks for the more-games feed unless "downloadmoreapps" is already true.
    void callforMoreApps();

    void onHttpRequestCompletedBigBanner(engine::HttpClient* client, const engine::HttpResponse& response);
    void onHttpRequestCompletedMoreApps(engine::HttpClient* client, const engine::HttpResponse& response);

    /// The items of every "<tag ...>item</tag" in `text`, in order (plain text search: "<tag" also
    /// matches a longer name that starts with tag; items are not trimmed).
    std::vector<std::string> getData(std::string& text, std::string tag);
    /// Removes every "<...>" from `text` in place; a "<" without ">" removes the rest.
    void stripTags(std::string& text);

    /// One download per URL into the writable directory under the matching file name; `label` is
    /// not used. Installs the big-banner success handling and the shared error handling.
    void downloadImageFromUrlForNewClient(std::vector<std::string> urls, std::vector<std::string> fileNames,
                                          std::string label);
    /// The same for the more-games images, with the more-games success handling.
    void downloadImageMoreAppFromUrl(std::vector<std::string> urls, std::vector<std::string> fileNames,
                                     std::string label);

    /// Every image download of both feeds; its call-backs are replaced by each batch.
    std::shared_ptr<engine::Downloader> downloader;
    /// Download tasks finished (either way) since the instance was made; never reset.
    int32_t finishedTasks = 0;

    std::vector<std::string> bannerPortrait, bannerLandscape, bannerLinks, bannerShowAd;
    std::vector<std::string> gameNames, gameImages, gameLinks, gameShowAd;

private:
    /// One item list of a feed: its tag, where its items go, and whether the feed needs it.
    struct FeedList {
        const char* tag;
        std::vector<std::string>* items;
        bool needed = true;
    };
    /// A feed's answer read: its text kept under `key` (then read back as the store keeps it), and
    /// each list filled from it; `answeredLog` (if any) is logged once the answer holds text. False
    /// when the answer failed or was empty, or a needed list came back empty.
    bool readFeed(const engine::HttpResponse& response, const char* key, const char* answeredLog,
                  std::initializer_list<FeedList> lists);
    void onBigBannerImageDownloaded(const engine::DownloadTask& task);
    void onMoreAppImageDownloaded(const engine::DownloadTask& task);
    /// `batch` names who installed the handling in the log line of the second failure.
    void onImageDownloadFailed(const char* batch);
    void installHandlers(bool moreApps);
};
