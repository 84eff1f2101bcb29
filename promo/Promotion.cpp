// Promotion: requests, feed parsing, image downloads and their success and error handling. The
// debug log lines are markers the host-side tooling and the trace look for; keep their texts.
// Sections: requests; responses (readFeed and the two feed handlers); feed text; downloads.
#include "promo/Promotion.h"

#include "common/SettingsKeys.h"
#include "promo/PromotionFeeds.h"

#include <engine/base/Log.h>
#include <engine/platform/Downloader.h>
#include <engine/platform/FileUtils.h>
#include <engine/platform/HttpClient.h>
#include <engine/platform/SettingsStore.h>

#include <algorithm>

using namespace engine;

namespace {
constexpr const char* kRequestTag = "Get Response";
constexpr int kConnectTimeoutSeconds = 4;
// Feeds and images come from outside: anything bigger than these is refused as a failure.
constexpr std::size_t kMaxFeedBytes = 1u << 20;
constexpr std::size_t kMaxImageBytes = 16u << 20;
// The more-games images downloaded at most (moregameName0.jpg .. moregameName10.jpg).
constexpr std::size_t kMaxMoreGameImages = 11;
// Index 0 is the portrait image and index 1 the landscape one; the same index picks the image's
// path and completion keys in the store.
constexpr const char* kBannerFileNames[] = {"gameName0.jpg", "gameName1.jpg"};

SettingsStore* store() { return SettingsStore::getInstance(); }

using ResponseHandler = void (Promotion::*)(HttpClient*, const HttpResponse&);

// Queues the GET and only then sets the connect time-out: it applies to this request all the same.
void requestFeed(Promotion* self, const std::string& url, ResponseHandler handler) {
    HttpClient* client = HttpClient::getInstance();
    // The member pointer picks which feed's handler gets the response, so both feeds share this
    // one sending path. The capture holds a bare pointer to the instance, which must therefore
    // outlive the request.
    client->get(
        url, kRequestTag, [self, client, handler](const HttpResponse& r) { (self->*handler)(client, r); },
        kMaxFeedBytes);
    client->setConnectTimeout(kConnectTimeoutSeconds);
}

// The body as the feed text: up to its first NUL byte.
std::string feedText(const HttpResponse& response) { return std::string(response.body.c_str()); }
}  // namespace

Promotion* Promotion::s_instance = nullptr;

Promotion* Promotion::getInstance() {
    if (!s_instance) s_instance = new Promotion();
    return s_instance;
}

Promotion::Promotion() : downloader(std::make_shared<Downloader>()) { downloader->setMaxBytes(kMaxImageBytes); }

// --- requests -------------------------------------------------------------------------------------

void Promotion::callForLinks() {
    // onBigBannerImageDownloaded sets this flag, not the feed response: until an image has
    // arrived, a later call asks for the feed again.
    if (store()->getBool(keys::downloadBigBanner, false)) return;
    requestFeed(this, promotionFeeds().bigBanner, &Promotion::onHttpRequestCompletedBigBanner);
}

void Promotion::callforMoreApps() {
    // The markers run 11.1, 11.3 when the request is skipped and 11.1, 11.2, 11.4, 11.3 when it is
    // sent, so 11.3 closes both paths.
    log("11.1");
    if (store()->getBool(keys::downloadmoreapps, false)) {
        log("11.3");
        return;
    }
    log("11.2");
    requestFeed(this, promotionFeeds().moreGames, &Promotion::onHttpRequestCompletedMoreApps);
    log("11.4");
    log("11.3");
}

// --- responses ------------------------------------------------------------------------------------

bool Promotion::readFeed(const HttpResponse& response, const char* key, const char* answeredLog,
                         std::initializer_list<FeedList> lists) {
    std::string text = feedText(response);
    if (!response.ok || text.empty()) return false;
    if (answeredLog) log("%s", answeredLog);
    store()->setString(key, text);
    std::string feed = store()->getString(key);  // read back as the store keeps it
    for (const FeedList& l : lists) *l.items = getData(feed, l.tag);
    for (const FeedList& l : lists)
        if (l.needed && l.items->empty()) return false;
    return true;
}

void Promotion::onHttpRequestCompletedBigBanner(HttpClient*, const HttpResponse& response) {
    if (!readFeed(response, keys::rulesloadBiggerBannerResponce, nullptr,
                  {{"portrait", &bannerPortrait},
                   {"landscape", &bannerLandscape},
                   {"link", &bannerLinks},
                   {"showAd", &bannerShowAd, false}}))
        return;
    store()->setString(keys::biggBannerLink(0), bannerLinks[0]);
    store()->setBool(keys::downloadBigBanner, false);
    downloadImageFromUrlForNewClient({bannerPortrait[0], bannerLandscape[0]},
                                     {kBannerFileNames[0], kBannerFileNames[1]}, "portrait1");
}

void Promotion::onHttpRequestCompletedMoreApps(HttpClient*, const HttpResponse& response) {
    log("p 1");
    log("p 2");
    if (!readFeed(response, keys::rulesloadMoreAppResponce, "p 21",
                  {{"name", &gameNames}, {"image", &gameImages}, {"link", &gameLinks}, {"showAd", &gameShowAd, false}}))
        return;
    log("p 22");
    for (std::size_t i = 0; i < gameNames.size() && i < gameLinks.size(); ++i) {
        int n = int(i);
        log("p 22 %d", n);
        store()->setString(keys::moreGameName(n), gameNames[i]);
        store()->setString(keys::moreGameLink(n), gameLinks[i]);
        log("p 222 %d", n);
    }

    log("p 23");
    std::vector<std::string> urls, fileNames;
    for (std::size_t i = 0; i < gameImages.size() && i < kMaxMoreGameImages; ++i) {
        urls.push_back(gameImages[i]);
        fileNames.push_back("moregameName" + std::to_string(i) + ".jpg");
    }
    store()->setBool(keys::downloadmoreapps, false);
    log("Set True False 1");
    downloadImageMoreAppFromUrl(urls, fileNames, "moreappsimages");
}

// --- feed text ------------------------------------------------------------------------------------

std::vector<std::string> Promotion::getData(std::string& text, std::string tag) {
    std::vector<std::string> items;
    const std::string open = "<" + tag, close = "</" + tag;
    std::size_t pos = 0;
    // For the tag "link", an opening tag at 0 with its '>' at 5 and a closing tag at 7 give the
    // one character at 6; the next search starts at 7.
    for (;;) {
        std::size_t start = text.find(open, pos);
        if (start == std::string::npos) return items;
        std::size_t gt = text.find('>', start);
        if (gt == std::string::npos) return items;
        std::size_t itemStart = gt + 1;
        std::size_t end = text.find(close, itemStart);
        // An element without a close ends the scan; the items found before it are still returned.
        if (end == std::string::npos) return items;
        items.push_back(text.substr(itemStart, end - itemStart));
        // Resuming at the closing tag is enough: its slash keeps it from matching the opening
        // pattern, and end lies past start, so each round moves on.
        pos = end;
    }
}

void Promotion::stripTags(std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lt = text.find('<', pos);
        if (lt == std::string::npos) return;
        std::size_t gt = text.find('>', lt);
        // In "a<1>c<2" the first pass erases 3 characters from index 1, leaving "ac<2"; the second
        // finds no '>' and erases from index 2 on, leaving "ac". Each pass removes at least the
        // '<', so the loop ends although pos stays 0.
        text.erase(lt, gt == std::string::npos ? std::string::npos : gt - lt + 1);
    }
}

// --- downloads ------------------------------------------------------------------------------------

void Promotion::downloadImageFromUrlForNewClient(std::vector<std::string> urls, std::vector<std::string> fileNames,
                                                 std::string) {
    if (!downloader) return;
    store()->setBool(keys::laodingImages, true);
    const std::string dir = FileUtils::getInstance()->getWritablePath();
    for (std::size_t i = 0; i < urls.size() && i < fileNames.size(); ++i) {
        int n = int(i);
        // The flag and path go in before the task is created: the path names a file that may not
        // be there yet, so a reader has to check the flag before using it.
        store()->setBool(keys::bigBannerDownloadComplete(n), false);
        store()->setString(keys::bigBannerImagePath(n), dir + fileNames[i]);
        downloader->createDownloadFileTask(urls[i], dir + fileNames[i], "");
    }
    installHandlers(false);
}

void Promotion::downloadImageMoreAppFromUrl(std::vector<std::string> urls, std::vector<std::string> fileNames,
                                            std::string) {
    if (!downloader) return;
    log("d 1");
    store()->setBool(keys::laodingImages, true);
    log("d 2");
    const std::string dir = FileUtils::getInstance()->getWritablePath();
    log("d 3");
    for (std::size_t i = 0; i < urls.size() && i < fileNames.size(); ++i) {
        int n = int(i);
        log("d 4 :: %d", n);
        log("d 5 NP::   ||");
        store()->setBool(keys::moreGameDownloadComplete(n), false);
        log("d 55 NP::   ||");
        store()->setString(keys::moreGameImagePath(n), dir + fileNames[i]);
        log("d 6");
        log("dd :: url : %s  , namne : %s%s", urls[i].c_str(), dir.c_str(), fileNames[i].c_str());
        downloader->createDownloadFileTask(urls[i], dir + fileNames[i], "");
        log("d 7");
        // Called inside the loop, so a batch without a URL and name pair leaves the earlier
        // handlers in place; the big-banner batch installs its handlers even when it queues
        // nothing.
        installHandlers(true);
    }
}

// The call-backs belong to the one downloader: each batch replaces them for every task still open.
void Promotion::installHandlers(bool moreApps) {
    if (moreApps)
        downloader->onSuccess = [this](const DownloadTask& t) { onMoreAppImageDownloaded(t); };
    else
        downloader->onSuccess = [this](const DownloadTask& t) { onBigBannerImageDownloaded(t); };
    // These string literals last as long as the program, so the error handler may keep the bare
    // pointer.
    const char* batch = moreApps ? "3" : "0";
    downloader->onError = [this, batch](const DownloadTask&, const std::string&) { onImageDownloadFailed(batch); };
}

void Promotion::onBigBannerImageDownloaded(const DownloadTask&) {
    log("d 8");
    ++finishedTasks;
    for (int n = 0; n < 2; ++n) store()->setBool(keys::bigBannerDownloadComplete(n), true);
    store()->setBool(keys::internetoff, true);
    store()->setBool(keys::downloadBigBanner, true);
}

void Promotion::onMoreAppImageDownloaded(const DownloadTask& task) {
    log("d 8");
    ++finishedTasks;
    log("Set True");
    store()->setBool(keys::downloadmoreapps, true);
    log("fName : %s", task.storagePath.c_str());
    // Sets the flags of all 11 possible images, also when the feed listed fewer.
    for (int k = 0; k < int(kMaxMoreGameImages); ++k) store()->setBool(keys::moreGameDownloadComplete(k), true);
    store()->setBool(keys::internetoff, true);
}

// Only the first two finished tasks of the process act: the first clears the big-banner state, the
// second the more-games state, whichever download each of them was.
void Promotion::onImageDownloadFailed(const char* batch) {
    // Successes are counted too, so a failure after two finished downloads makes this 3 and
    // changes no stored value.
    ++finishedTasks;
    log("Error !!");
    if (finishedTasks == 1) {
        // This is the four-letter word, not an empty value; getData finds no items in it.
        store()->setString(keys::rulesloadBiggerBannerResponce, "NULL");
        store()->setBool(keys::downloadBigBanner, false);
    }
    if (finishedTasks == 2) {
        store()->setString(keys::rulesloadMoreAppResponce, "NULL");
        store()->setBool(keys::downloadmoreapps, false);
        log("Set True False %s", batch);
    }
}
