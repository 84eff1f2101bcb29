// Promotion against a real HTTP server on 127.0.0.1: both feeds parsed, stored and their images
// downloaded; the 11-image cap; the shared error handling; feeds missing a tag; getData and
// stripTags; network faults at the feed and at the images; a shut-down HTTP client; launch with
// and without feed addresses; and the binary run against a local server (also killed mid-download).
#include "GameHarness.h"
#include "TestFiles.h"

#include "LocalHttpServer.h"
#include "app/LaunchDelegate.h"
#include "app/ScreenRegistry.h"
#include "promo/Promotion.h"
#include "promo/PromotionFeeds.h"

#include <engine/platform/Application.h>
#include <engine/platform/Downloader.h>
#include <engine/platform/HttpClient.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;
using testfiles::pumpFor;
using testfiles::pumpUntil;

namespace {

// The item is inserted as it is, without escaping, so markup inside it becomes part of the feed:
// element("link", "x") gives "<link>x</link>".
std::string element(const std::string& tag, const std::string& item) {
    return "<" + tag + ">" + item + "</" + tag + ">";
}

// A port on 127.0.0.1 where nothing listens: connecting is refused.
int refusedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves sin_port at 0, which makes bind choose a free port; without that
    // the test would need a fixed number that might be in use.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // Only the kernel knows which port it chose, so the address is read back before the socket is
    // closed. As listen is not called and the socket is then closed, a connection to that port
    // finds no listener.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// The Promotion instance, the HTTP client and the feed addresses belong to the whole process, so
// the fixture resets all three before and after each test. The server is a member, so it outlives
// TearDown and is still up while the client is shut down.
struct PromotionTest : harness::GameWorld {
    testsupport::LocalHttpServer server;

    void SetUp() override {
        // The harness world is set up first and torn down last, so the resets in between run while
        // it exists.
        harness::GameWorld::SetUp();
        dropPromotion();
        // An answer still on its way would belong to the instance just deleted; shutting the
        // client down drops it, which AShutDownClientDeliversNothingAndTheNextRequestWorks checks.
        HttpClient::shutdown();
        promotionFeeds() = {};
    }
    void TearDown() override {
        dropPromotion();
        HttpClient::shutdown();
        promotionFeeds() = {};
        harness::GameWorld::TearDown();
    }
    // The singleton is never destroyed in the game; each test starts with a new one.
    static void dropPromotion() {
        // Deleting a null pointer does nothing, so this also works when no test has asked for the
        // instance yet. The pointer must then be cleared, or the next user would get the deleted
        // object. A new instance also starts finishedTasks at zero, which tests that wait for an
        // exact count rely on.
        delete Promotion::s_instance;
        Promotion::s_instance = nullptr;
    }
    Promotion* promo() { return Promotion::getInstance(); }
    // Files given to server.put are fetched below "/f/": put("p.jpg", ...) is reached as
    // url("p.jpg"). Paths such as /trickle or /drop are behaviours of the server and go through
    // server.url directly.
    std::string url(const std::string& name) { return server.url("/f/" + name); }
    std::string writable() { return FileUtils::getInstance()->getWritablePath(); }

    /// Serves a big-banner feed whose two images are served too, and points the client at it.
    std::string serveBigBanner(const std::string& portraitUrl, const std::string& landscapeUrl) {
        // Only the feed text is put on the server here. A caller that wants the images to load
        // puts them there itself, and the failure tests pass addresses that yield no image.
        std::string feed = element("portrait", portraitUrl) + "\n" + element("landscape", landscapeUrl) + "\n" +
                           element("link", "https://example.org/banner") + element("showAd", "1");
        server.put("big.txt", feed);
        promotionFeeds().bigBanner = url("big.txt");
        return feed;
    }
    /// Serves a more-games feed of `n` entries with images at `imageUrl(i)`.
    template <class ImageUrl>
    std::string serveMoreGames(int n, ImageUrl imageUrl) {
        // Each entry takes one line, and its index runs through name, image and link, so entry 2
        // is "Game 2", imageUrl(2) and ".../g2". The tests use this to see that the three lists
        // stay aligned.
        std::string feed;
        for (int i = 0; i < n; ++i)
            feed += element("name", "Game " + std::to_string(i)) + element("image", imageUrl(i)) +
                    element("link", "https://example.org/g" + std::to_string(i)) + element("showAd", "0") + "\n";
        server.put("more.txt", feed);
        promotionFeeds().moreGames = url("more.txt");
        return feed;
    }

    int count(std::initializer_list<std::string> parts) { return int(traceWith(parts).size()); }
    // Failed requests count too, so a test can wait for the answer of a feed that is refused or
    // cut off, where finishedTasks would not move.
    int responses() { return count({"\"ev\":\"http\"", "\"op\":\"response\""}); }
    // Counts ended downloads of either outcome since the trace was last cleared, independently of
    // the counter kept by the Promotion instance.
    int downloadsDone() {
        return count({"\"ev\":\"download\"", "\"op\":\"success\""}) +
               count({"\"ev\":\"download\"", "\"op\":\"error\""});
    }
    /// The value last written to `key` in the trace ("" when never).
    std::string written(const std::string& key) {
        auto lines = traceWith({"\"ev\":\"setting\"", "\"key\":\"" + key + "\""});
        if (lines.empty()) return "";
        const std::string& l = lines.back();
        std::size_t v = l.find("\"value\":");
        return l.substr(v + 8, l.size() - v - 9);
    }
    /// Keys written, in order.
    std::vector<std::string> writtenKeys() {
        // Repeated writes stay in the list and nothing is sorted, so a comparison with it checks
        // how often and in which order keys are written.
        std::vector<std::string> out;
        for (const std::string& l : traceWith({"\"ev\":\"setting\""})) {
            // The searched text is 7 characters long, so k is the first character of the key
            // itself, which runs to the next quote: "key":"internetoff" gives internetoff.
            std::size_t k = l.find("\"key\":\"") + 7;
            out.push_back(l.substr(k, l.find('"', k) - k));
        }
        return out;
    }
    std::vector<std::string> logTexts() {
        std::vector<std::string> out;
        for (const std::string& l : traceWith({"\"ev\":\"log\""})) {
            // The searched text is 8 characters long. The end is looked for as a quote followed by
            // a closing brace, not as a quote alone, so a quote inside the message does not cut it
            // short; this needs the text to be the last field of its line.
            std::size_t k = l.find("\"text\":\"") + 8;
            out.push_back(l.substr(k, l.find("\"}", k) - k));
        }
        return out;
    }
    /// The files in the writable directory besides the store and the trace.
    std::vector<std::string> files() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) {
            std::string n = e.path().filename().string();
            // rfind with position 0 tests for a prefix, so files the store may keep beside its
            // database under a longer name are skipped as well.
            if (n.rfind("settings.db", 0) == 0 || n == "trace.jsonl") continue;
            out.push_back(n);
        }
        // A directory listing has no fixed order; sorting lets the tests compare with a literal
        // list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

}  // namespace

TEST_F(PromotionTest, BothFeedsAreStoredAndTheirImagesDownloaded) {
    server.put("p.jpg", "portrait bytes");
    server.put("l.jpg", "landscape bytes");
    for (int i = 0; i < 3; ++i) server.put("g" + std::to_string(i) + ".jpg", "game image " + std::to_string(i));
    std::string big = serveBigBanner(url("p.jpg"), url("l.jpg"));
    std::string more = serveMoreGames(3, [&](int i) { return url("g" + std::to_string(i) + ".jpg"); });
    const std::string dir = writable();

    // One feed after the other: each batch takes over the downloader's call-backs.
    promo()->callForLinks();
    // finishedTasks runs on across the batches of one instance: two banner images bring it to 2
    // here, and three game images bring it to 5 further down.
    ASSERT_TRUE(pumpUntil([&] { return promo()->finishedTasks == 2; }));
    EXPECT_EQ(promo()->bannerPortrait, std::vector<std::string>{url("p.jpg")});
    EXPECT_EQ(promo()->bannerShowAd, std::vector<std::string>{"1"});
    // The whole write sequence is pinned. The state for both images is written before either
    // finishes, and each success then writes the same four keys again, whichever image it was, so
    // the list holds even though the finishing order is open.
    const std::vector<std::string> bannerWrites = {
        "rulesloadBiggerBannerResponce", "BiggBannerlinkget0", "downloadBigBanner", "laodingImages",
        "downloadComplete1gameName0", "ImagePathgameName0.png", "downloadComplete1gameName1", "ImagePathgameName1.png",
        // each of the two successes:
        "downloadComplete1gameName0", "downloadComplete1gameName1", "internetoff", "downloadBigBanner",
        "downloadComplete1gameName0", "downloadComplete1gameName1", "internetoff", "downloadBigBanner"};
    EXPECT_EQ(writtenKeys(), bannerWrites);
    EXPECT_EQ(store()->getString("rulesloadBiggerBannerResponce"), big);
    EXPECT_EQ(store()->getString("BiggBannerlinkget0"), "https://example.org/banner");
    // The key ends in ".png" while the path stored under it ends in ".jpg"; both spellings are
    // pinned here, and code that reads the setting has to use this key. The more-games keys below
    // end in ".jpg".
    EXPECT_EQ(store()->getString("ImagePathgameName0.png"), dir + "gameName0.jpg");
    EXPECT_EQ(store()->getString("ImagePathgameName1.png"), dir + "gameName1.jpg");
    EXPECT_TRUE(store()->getBool("downloadBigBanner"));
    EXPECT_EQ(testfiles::readAll(dir_ / "gameName0.jpg"), "portrait bytes");
    EXPECT_EQ(testfiles::readAll(dir_ / "gameName1.jpg"), "landscape bytes");

    // The log comparison below starts at the first line, so what the banner batch logged must be
    // gone.
    clearTrace();
    promo()->callforMoreApps();
    ASSERT_TRUE(pumpUntil([&] { return promo()->finishedTasks == 5; }));
    EXPECT_EQ(store()->getString("rulesloadMoreAppResponce"), more);
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i);
        EXPECT_EQ(store()->getString("moregameName" + n), "Game " + n);
        EXPECT_EQ(store()->getString("moregamelinkget" + n), "https://example.org/g" + n);
        EXPECT_EQ(store()->getString("ImagePathmoregameName" + n + ".jpg"), dir + "moregameName" + n + ".jpg");
        EXPECT_EQ(testfiles::readAll(dir_ / ("moregameName" + n + ".jpg")), "game image " + n);
    }
    // All eleven slots, 0 to 10, are flagged complete although this feed has only three games: the
    // flags cover the fixed number of slots, not the entries found.
    for (int k = 0; k <= 10; ++k)
        EXPECT_TRUE(store()->getBool("downloadCompletemoregameName" + std::to_string(k))) << k;
    EXPECT_TRUE(store()->getBool("downloadmoreapps"));
    EXPECT_TRUE(store()->getBool("internetoff"));
    EXPECT_TRUE(store()->getBool("laodingImages"));

    std::vector<std::string> logs = logTexts();
    // This is only the beginning of the log, up to the start of the last download. Up to there the
    // order is fixed; the lines after it come as downloads finish, so those are counted instead.
    std::vector<std::string> want = {"11.1", "11.2", "11.4", "11.3", "p 1", "p 2", "p 21", "p 22"};
    for (int i = 0; i < 3; ++i) {
        want.push_back("p 22 " + std::to_string(i));
        want.push_back("p 222 " + std::to_string(i));
    }
    for (const char* s : {"p 23", "Set True False 1", "d 1", "d 2", "d 3"}) want.push_back(s);
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i);
        for (std::string s :
             {"d 4 :: " + n, std::string("d 5 NP::   ||"), std::string("d 55 NP::   ||"), std::string("d 6"),
              "dd :: url : " + url("g" + n + ".jpg") + "  , namne : " + dir + "moregameName" + n + ".jpg",
              std::string("d 7")})
            want.push_back(s);
    }
    // Without this check, begin() + want.size() could run past the end of a shorter log.
    ASSERT_GE(logs.size(), want.size());
    EXPECT_EQ(std::vector<std::string>(logs.begin(), logs.begin() + long(want.size())), want);
    // Then, per success: "d 8", "Set True", "fName : <path>".
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "Set True"), 3);
    EXPECT_EQ(std::count(logs.begin(), logs.end(), "fName : " + dir + "moregameName2.jpg"), 1);
    // The two feeds save under different names, "gameName" and "moregameName" plus an index, so
    // the second batch does not overwrite the images of the first.
    EXPECT_EQ(files(), (std::vector<std::string>{"gameName0.jpg", "gameName1.jpg", "moregameName0.jpg",
                                                 "moregameName1.jpg", "moregameName2.jpg"}));

    // Both flags are true now: later requests of this run are skipped.
    clearTrace();
    promo()->callForLinks();
    promo()->callforMoreApps();
    EXPECT_EQ(count({"\"ev\":\"http\""}), 0);
    EXPECT_EQ(logTexts(), (std::vector<std::string>{"11.1", "11.3"}));
}

// The cap applies to images only: the names and links of all twelve entries are stored, while
// entry 11, the twelfth, gets neither a download nor an image path nor a completion flag.
TEST_F(PromotionTest, TwelveGamesStoreTwelveNamesAndDownloadElevenImages) {
    for (int i = 0; i < 12; ++i) server.put("g" + std::to_string(i) + ".jpg", "img");
    serveMoreGames(12, [&](int i) { return url("g" + std::to_string(i) + ".jpg"); });
    promo()->callforMoreApps();
    ASSERT_TRUE(pumpUntil([&] { return promo()->finishedTasks == 11; }));
    // Gives a twelfth download time to appear; checking at once could pass just because it had not
    // started yet.
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(promo()->gameNames.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(store()->getString("moregameName" + std::to_string(i)), "Game " + std::to_string(i));
        EXPECT_EQ(store()->getString("moregamelinkget" + std::to_string(i)),
                  "https://example.org/g" + std::to_string(i));
    }
    EXPECT_EQ(count({"\"ev\":\"download\"", "\"op\":\"start\""}), 11);
    EXPECT_EQ(count({"\"key\":\"downloadCompletemoregameName11\""}), 0);
    EXPECT_EQ(count({"\"key\":\"ImagePathmoregameName11.jpg\""}), 0);
    EXPECT_EQ(files().size(), 11u);
    EXPECT_FALSE(fs::exists(dir_ / "moregameName11.jpg"));
}

// The error handling goes by the finishing position of a task, not by its feed: the first failure
// clears the banner state, the second the more-games state, and a third is only logged. Both kinds
// of batch must therefore end in the same stored state.
TEST_F(PromotionTest, FailedDownloadsActOnlyAsTheFirstAndSecondFinishedTask) {
    struct Case {
        const char* what;
        bool moreGames;  // which feed starts the failing downloads
        // The log line expected exactly once, from the second failure; its last digit differs
        // between the two feeds.
        const char* secondLog;
    };
    for (const Case c :
         {Case{"more-games images", true, "Set True False 3"}, Case{"big-banner images", false, "Set True False 0"}}) {
        SCOPED_TRACE(c.what);
        // The count has to start at zero for each case, otherwise these failures would not be the
        // first and second finished task.
        dropPromotion();
        // Old values are stored first, so that "NULL" afterwards shows they were overwritten.
        store()->setString("rulesloadBiggerBannerResponce", "old banner feed");
        store()->setString("rulesloadMoreAppResponce", "old games feed");
        // A true flag makes callForLinks skip its request, as the end of the first test shows, and
        // then no download would run.
        store()->setBool("downloadBigBanner", false);
        clearTrace();
        if (c.moreGames) {
            serveMoreGames(3, [&](int i) { return url("missing" + std::to_string(i)); });
            promo()->callforMoreApps();
        } else {
            serveBigBanner(url("missing0"), url("missing1"));
            promo()->callForLinks();
        }
        const int tasks = c.moreGames ? 3 : 2;
        ASSERT_TRUE(pumpUntil([&] { return promo()->finishedTasks == tasks; }));
        // Time for a surplus task to show up, so the exact counts below mean something.
        pumpFor(std::chrono::milliseconds(200));
        EXPECT_EQ(promo()->finishedTasks, tasks);
        // The first failure clears the big-banner state even when it was a more-games image.
        EXPECT_EQ(store()->getString("rulesloadBiggerBannerResponce"), "NULL");
        EXPECT_EQ(store()->getString("rulesloadMoreAppResponce"), "NULL");
        EXPECT_FALSE(store()->getBool("downloadBigBanner"));
        EXPECT_FALSE(store()->getBool("downloadmoreapps"));
        std::vector<std::string> logs = logTexts();
        EXPECT_EQ(std::count(logs.begin(), logs.end(), "Error !!"), tasks);
        EXPECT_EQ(std::count(logs.begin(), logs.end(), c.secondLog), 1);
        // One write in the whole batch: the later failures leave the banner feed alone.
        EXPECT_EQ(count({"\"key\":\"rulesloadBiggerBannerResponce\"", "\"value\":\"NULL\""}), 1);
        EXPECT_EQ(files(), std::vector<std::string>{});
    }
}

TEST_F(PromotionTest, AFirstTaskThatSucceedsLeavesTheFailureOfTheSecondToTheMoreGamesState) {
    server.put("g0.jpg", "img");
    serveMoreGames(2, [&](int i) { return i == 0 ? url("g0.jpg") : url("missing"); });
    store()->setString("rulesloadBiggerBannerResponce", "old banner feed");
    promo()->callforMoreApps();
    ASSERT_TRUE(pumpUntil([&] { return promo()->finishedTasks == 2; }));
    // Which one finishes first is up to the network; the state follows the order they finished in.
    bool successFirst = traceWith({"\"ev\":\"download\""}).at(2).find("\"op\":\"success\"") != std::string::npos;
    // The third download line tells who won, as the first two are the starts. If the success came
    // first, the failure is the second task and clears only the more-games state; if the failure
    // came first, it clears the banner feed, and the success after it leaves downloadmoreapps
    // true.
    EXPECT_EQ(store()->getString("rulesloadBiggerBannerResponce"), successFirst ? "old banner feed" : "NULL");
    if (successFirst) {
        EXPECT_EQ(store()->getString("rulesloadMoreAppResponce"), "NULL");
        EXPECT_FALSE(store()->getBool("downloadmoreapps"));
    } else {
        EXPECT_TRUE(store()->getBool("downloadmoreapps"));
    }
}

TEST_F(PromotionTest, AFeedWithoutARequiredTagIsStoredButDownloadsNothing) {
    struct Case {
        const char* what;
        bool moreGames;
        std::string feed;
    };
    // The image addresses need no server behind them, because a feed that lacks one of its
    // required tags must not start a download. Each case leaves out one tag.
    const Case cases[] = {
        {"banner without landscape", false, element("portrait", "http://127.0.0.1:1/p") + element("link", "x")},
        {"banner without link", false, element("portrait", "http://127.0.0.1:1/p") + element("landscape", "l")},
        {"games without link", true, element("name", "A") + element("image", "http://127.0.0.1:1/i")},
        {"games without image", true, element("name", "A") + element("link", "x")},
        {"games without name", true, element("image", "http://127.0.0.1:1/i") + element("link", "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearTrace();
        server.put("feed.txt", c.feed);
        // Both feeds point at the same text, so either request gets the feed of the case.
        promotionFeeds() = {url("feed.txt"), url("feed.txt")};
        int before = responses();
        if (c.moreGames)
            promo()->callforMoreApps();
        else
            promo()->callForLinks();
        // Waits for the answer itself: finishedTasks stays where it is when no download starts.
        ASSERT_TRUE(pumpUntil([&] { return responses() == before + 1; }));
        // The raw text is stored before the tags are judged, so its key is the only one written;
        // no name, link or flag follows.
        EXPECT_EQ(writtenKeys(),
                  std::vector<std::string>{c.moreGames ? "rulesloadMoreAppResponce" : "rulesloadBiggerBannerResponce"});
        EXPECT_EQ(count({"\"ev\":\"download\""}), 0);
        // Each games feed fills two of the three lists with one item. The instance is kept across
        // the cases, so a total of 2 also shows that an answer replaces the lists: appending would
        // give 4 at the second games feed.
        if (c.moreGames)
            EXPECT_EQ(promo()->gameNames.size() + promo()->gameImages.size() + promo()->gameLinks.size(), 2u);
        else
            EXPECT_EQ(promo()->bannerPortrait.size(), 1u);
    }
}

TEST_F(PromotionTest, GetDataAndStripTags) {
    struct DataCase {
        std::string text, tag;
        std::vector<std::string> items;
    };
    // The opening tag is matched as "<name" and then skipped up to the next ">", which is why
    // attributes are accepted. "<names>L</names>" yields "L", so the closing text cannot be the
    // full "</name>" either, as that does not occur there. An item is kept with its white space,
    // may be empty, and is dropped if its closing text is absent.
    const DataCase data[] = {
        {"no tags at all", "name", {}},
        {"<image>x</image>", "name", {}},
        {"<name>A</name><name>B</name>", "name", {"A", "B"}},
        {"<name id=\"1\" lang=en>A</name>", "name", {"A"}},
        {"<name> spaced\n</name>", "name", {" spaced\n"}},
        {"<names>L</names>", "name", {"L"}},  // a prefix match: "<name" starts "<names"
        {"<name>A</name><image>I</image><name>B</name>", "name", {"A", "B"}},
        {"<name", "name", {}},    // no ">"
        {"<name>A", "name", {}},  // no closing text
        {"<name>A</name><name>B", "name", {"A"}},
        {"<name></name>", "name", {""}},
    };
    Promotion* p = promo();
    for (const DataCase& c : data) {
        std::string text = c.text;
        EXPECT_EQ(p->getData(text, c.tag), c.items) << c.text;
        EXPECT_EQ(text, c.text) << "getData leaves the text as it was";
    }
    struct StripCase {
        std::string text, stripped;
    };
    // Everything from a "<" to the next ">" goes, whatever stands between: "a<b>c" becomes "ac",
    // and the two empty pairs in "<><>x" leave "x".
    const StripCase strip[] = {
        {"plain", "plain"}, {"<b>bold</b> and <i x=1>it</i>!", "bold and it!"},
        {"a<b>c", "ac"},    {"keep <this", "keep "},  // a "<" without ">" removes the rest
        {"<><>x", "x"},     {"", ""},
    };
    for (const StripCase& c : strip) {
        // stripTags changes its argument in place, so it works on a copy and the original stays
        // available for the failure message.
        std::string text = c.text;
        p->stripTags(text);
        EXPECT_EQ(text, c.stripped) << c.text;
    }
}

TEST_F(PromotionTest, NetworkFaultsLeaveNoFileAndTheFlagsAsTheFailureHandlingLeavesThem) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/feed";
    // The body is a complete feed, so only the status 500 can be the reason that nothing is
    // stored.
    server.put("error500", element("portrait", url("p")) + element("landscape", url("l")) + element("link", "k"), 500);
    const std::string garbageText = "\x01<portrait\xff\xfe<link>";
    // The NUL is appended as a separate string because a literal converted to std::string would
    // end at it. The landscape element behind it must not turn up in the stored text.
    server.put("garbage", garbageText + std::string(1, '\0') + "<landscape>x</landscape>");
    struct Case {
        const char* what;
        std::string url;
        bool asImage;  // also tried as the images of a good big-banner feed
    };
    // The size cases are one byte over their limits: 1048576 + 1 for a feed and 16777216 + 1 for
    // an image. The smaller one is not tried as an image, since it lies well below the image
    // limit, and the garbage is not either, since it would download like any other file.
    const Case cases[] = {
        {"refused connection", refused, true},
        {"time-out", server.url("/trickle?n=100000&ms=200"), true},
        {"500", url("error500"), true},
        {"body cut mid-way", server.url("/drop"), true},
        {"feed over 1 MiB", server.url("/bytes?n=" + std::to_string((1 << 20) + 1)), false},
        {"image over 16 MiB", server.url("/bytes?n=" + std::to_string((16 << 20) + 1)), true},
        {"redirect to file://", server.url("/redirect-file"), true},
        {"garbage feed", url("garbage"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As the feed: nothing is stored (a garbage feed is stored, and parses to nothing).
        dropPromotion();
        clearTrace();
        // A short limit lets the trickling answer run into the time-out quickly.
        HttpClient::getInstance()->setTimeLimit(1);
        promotionFeeds() = {c.url, c.url};
        // Both requests are sent at once and both must be answered before the checks, hence the
        // wait for two more.
        int before = responses();
        promo()->callforMoreApps();
        promo()->callForLinks();
        ASSERT_TRUE(pumpUntil([&] { return responses() == before + 2; }));
        std::vector<std::string> keys = writtenKeys();
        std::sort(keys.begin(), keys.end());  // the two answers come in either order
        if (c.url == url("garbage")) {
            EXPECT_EQ(keys, (std::vector<std::string>{"rulesloadBiggerBannerResponce", "rulesloadMoreAppResponce"}));
            EXPECT_EQ(store()->getString("rulesloadBiggerBannerResponce"), garbageText) << "up to the NUL byte";
        } else {
            EXPECT_EQ(keys, std::vector<std::string>{});
        }
        EXPECT_EQ(count({"\"ev\":\"download\""}), 0);
        EXPECT_EQ(files(), std::vector<std::string>{});

        if (!c.asImage) continue;
        // As the images: both downloads fail; the shared error handling clears both feeds' state.
        dropPromotion();
        clearTrace();
        // The limit belongs to the downloader of the current instance, so it has to be set after
        // dropPromotion, on the new one.
        promo()->downloader->setTimeLimit(1);
        store()->setBool("downloadBigBanner", false);
        // The feed itself is good here; only its two image addresses carry the fault.
        serveBigBanner(c.url, c.url);
        promo()->callForLinks();
        ASSERT_TRUE(pumpUntil([&] { return downloadsDone() == 2; }));
        EXPECT_EQ(count({"\"ev\":\"download\"", "\"op\":\"error\""}), 2);
        EXPECT_EQ(store()->getString("rulesloadBiggerBannerResponce"), "NULL");
        EXPECT_EQ(store()->getString("rulesloadMoreAppResponce"), "NULL");
        EXPECT_FALSE(store()->getBool("downloadBigBanner"));
        EXPECT_FALSE(store()->getBool("downloadmoreapps"));
        // A successful download sets this flag to true, so false shows that none of the two
        // counted as a success.
        EXPECT_FALSE(store()->getBool("internetoff"));
        EXPECT_EQ(files(), std::vector<std::string>{}) << "no image and no partial file";
    }
}

TEST_F(PromotionTest, AShutDownClientDeliversNothingAndTheNextRequestWorks) {
    promotionFeeds().bigBanner = server.url("/gate");
    promo()->callForLinks();
    // The request must have reached the server before the client goes away; otherwise the shutdown
    // might only cancel something that was not yet sent.
    ASSERT_TRUE(server.waitForGated(1));
    HttpClient::shutdown();  // as the splash does after 2 s
    server.open();
    // The gate is open now, so an answer would have time to arrive; the checks after this show
    // that it is dropped.
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(count({"\"ev\":\"http\"", "\"op\":\"response\""}), 0);
    EXPECT_EQ(writtenKeys(), std::vector<std::string>{});

    server.put("p.jpg", "p");
    server.put("l.jpg", "l");
    serveBigBanner(url("p.jpg"), url("l.jpg"));
    // The dropped request has left no flag behind, so this one is not skipped, and it works
    // without any explicit restart of the client.
    promo()->callForLinks();
    ASSERT_TRUE(pumpUntil([&] { return promo()->finishedTasks == 2; }));
    EXPECT_TRUE(store()->getBool("downloadBigBanner"));
    EXPECT_EQ(files(), (std::vector<std::string>{"gameName0.jpg", "gameName1.jpg"}));
}

TEST_F(PromotionTest, LaunchAsksForTheMoreGamesThenTheBigBannerAfterTheRunKeysAreReset) {
    // The launch should begin without the view and the search paths that the harness has put in
    // place.
    Director::getInstance()->setOpenGLView(nullptr);
    FileUtils::getInstance()->clearSearchPaths();
    setFirstScreenName("");  // the launch starts on the splash
    struct Case {
        const char* what;
        PromotionFeeds feeds;
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort());
    // The addresses are given in the order big banner, more games, while the requests are expected
    // the other way round. Two requests are expected even when no addresses are set.
    for (const Case& c : {Case{"no addresses", {}}, Case{"refused", {refused + "/big", refused + "/more"}}}) {
        SCOPED_TRACE(c.what);
        dropPromotion();
        HttpClient::shutdown();
        promotionFeeds() = c.feeds;
        clearTrace();
        tuftwick_app_init(nullptr);
        ASSERT_TRUE(Application::getInstance()->applicationDidFinishLaunching());
        EXPECT_NE(Promotion::s_instance, nullptr);
        // A few frames only: the splash drops the answers still on their way when it shuts the
        // client down (two seconds of game time, which fly by here).
        frames(3);
        // After the last of the four run keys: the more-games request, then the big-banner one.
        std::vector<std::string> lines = traceLines();
        auto reset = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("\"key\":\"exitVisible\"") != std::string::npos;
        });
        // If the reset were absent, the loop below would start at the end and find nothing; this
        // names the real cause.
        ASSERT_NE(reset, lines.end());
        std::vector<std::string> requests;
        // Collecting starts at the reset, so a request sent before it would not be counted and the
        // expected two would not be reached.
        for (auto it = reset; it != lines.end(); ++it)
            if (it->find("\"op\":\"request\"") != std::string::npos) requests.push_back(*it);
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_NE(requests[0].find("\"url\":\"" + c.feeds.moreGames + "\""), std::string::npos) << requests[0];
        EXPECT_NE(requests[1].find("\"url\":\"" + c.feeds.bigBanner + "\""), std::string::npos) << requests[1];
        EXPECT_EQ(count({"\"op\":\"response\"", "\"ok\":true"}), 0);
        // Both fail: nothing of the promotion client is written.
        for (const std::string& k : writtenKeys())
            for (const char* p :
                 {"rulesload", "BiggBanner", "moregame", "ImagePath", "downloadComplete", "internetoff"})
                EXPECT_NE(k.rfind(p, 0), 0u) << k;
        EXPECT_EQ(count({"\"ev\":\"download\""}), 0);
    }
}

// --- the binary ---------------------------------------------------------------------------------

namespace {
// The tuftwick binary started in the background (stdout and stderr into files in `dir`).
struct BinaryRun {
    pid_t pid = -1;
    BinaryRun(const fs::path& dir, std::vector<std::string> args) {
        pid = ::fork();
        if (pid != 0) return;
        // execv keeps the open descriptors, so redirecting the two streams before it also
        // redirects the output of the binary.
        std::FILE* o = std::freopen((dir / "out.txt").c_str(), "w", stdout);
        std::FILE* e = std::freopen((dir / "err.txt").c_str(), "w", stderr);
        // _exit ends the child without running the exit handlers of the test program or flushing
        // its copied buffers. 121 means the redirection failed and 122 that execv did; wait()
        // reports either as the exit status.
        if (!o || !e) ::_exit(121);
        // The array points into bin and args, which live until execv replaces the process, and
        // execv requires the closing null pointer.
        std::vector<char*> argv;
        std::string bin = TUFTWICK_BIN;
        argv.push_back(bin.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(bin.c_str(), argv.data());
        ::_exit(122);
    }
    /// The exit status (128 + N after signal N).
    int wait() {
        // waitpid also collects the ended child, so wait() gives its result once per run; a
        // further call finds no such child and returns -1. SIGTERM, number 15, shows up as 143.
        int st = 0;
        if (::waitpid(pid, &st, 0) != pid) return -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
};
}  // namespace

TEST_F(PromotionTest, TheBinaryDownloadsTheImagesIntoItsDataDirectory) {
    server.put("p.jpg", "portrait");
    server.put("l.jpg", "landscape");
    for (int i = 0; i < 2; ++i) server.put("g" + std::to_string(i) + ".jpg", "game " + std::to_string(i));
    serveBigBanner(url("p.jpg"), url("l.jpg"));
    serveMoreGames(2, [&](int i) { return url("g" + std::to_string(i) + ".jpg"); });
    fs::path data = dir_ / "data";
    // Real time (no --fast): five seconds are plenty for a local server. The face spa comes first,
    // not the splash, which drops feed answers that are not in after two seconds (a loaded machine).
    BinaryRun run(dir_, {"--headless", "--seconds", "5", "--scene", "GamePlaySceneFaceSpa", "--data-dir", data.string(),
                         "--trace", (dir_ / "run.jsonl").string(), "--feed-bigbanner", promotionFeeds().bigBanner,
                         "--feed-moregames", promotionFeeds().moreGames});
    ASSERT_EQ(run.wait(), 0) << testfiles::readAll(dir_ / "err.txt");
    for (const char* f : {"gameName0.jpg", "gameName1.jpg", "moregameName0.jpg", "moregameName1.jpg"})
        EXPECT_TRUE(fs::exists(data / f)) << f;
    EXPECT_EQ(testfiles::readAll(data / "moregameName1.jpg"), "game 1");
    std::string trace = testfiles::readAll(dir_ / "run.jsonl");
    const std::string dataDir = data.string() + "/";
    // Each text spans neighbouring fields, so it also fixes their order in the trace line. The
    // setting holds the full path, while the download line names the file relative to the data
    // directory.
    for (const std::string& want : std::vector<std::string>{
             R"("key":"BiggBannerlinkget0","type":"string","value":"https://example.org/banner")",
             R"("key":"moregameName1","type":"string","value":"Game 1")",
             R"("key":"moregamelinkget0","type":"string","value":"https://example.org/g0")",
             R"("key":"internetoff","type":"bool","value":true)",
             R"("key":"ImagePathmoregameName1.jpg","type":"string","value":")" + dataDir + R"(moregameName1.jpg")",
             R"("ev":"download","op":"success","path":"gameName1.jpg")"})
        EXPECT_NE(trace.find(want), std::string::npos) << want;
}

TEST_F(PromotionTest, APartialImageOfAKilledRunIsRemovedByTheNextRun) {
    // The image comes so slowly that the run is sure to be killed in the middle of it.
    serveMoreGames(1, [&](int) { return server.url("/trickle?n=1000000&ms=20"); });
    fs::path data = dir_ / "data";
    auto partials = [&] {
        std::vector<std::string> out;
        std::error_code ec;
        // The error code form lists nothing, instead of throwing, while the binary has not yet
        // created the directory.
        for (const auto& e : fs::directory_iterator(data, ec))
            if (e.path().filename().string().find(".part-") != std::string::npos) out.push_back(e.path().string());
        return out;
    };
    std::vector<std::string> previous;
    // Round 0 leaves a partial file behind; round 1 must remove that one and make its own, which
    // has a different name.
    for (int round = 0; round < 2; ++round) {
        BinaryRun run(dir_, {"--headless", "--seconds", "60", "--scene", "GamePlaySceneFaceSpa", "--data-dir",
                             data.string(), "--feed-moregames", promotionFeeds().moreGames});
        // When the time is up the loop ends and the checks below fail, so a binary that writes no
        // partial file cannot hang the test.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Killed once its own partial file is there (and the last run's is gone), judged on one
        // listing: two listings could straddle the moment the old file goes.
        for (std::vector<std::string> seen = partials();
             std::chrono::steady_clock::now() < deadline && (seen.size() != 1 || seen == previous); seen = partials())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ::kill(run.pid, SIGKILL);
        // 128 + 9 = 137 shows that the run was still going when it was killed and had not ended by
        // itself.
        EXPECT_EQ(run.wait(), 128 + SIGKILL);
        std::vector<std::string> now = partials();
        ASSERT_EQ(now.size(), 1u) << "round " << round << "\n" << testfiles::readAll(dir_ / "err.txt");
        EXPECT_NE(now, previous) << "round " << round << ": the last run's partial file is still there";
        previous = now;
    }
    // No feed address is given and the run lasts one frame: the clean-up has to happen in even so
    // short a run, without a new download.
    BinaryRun last(dir_, {"--headless", "--frames", "1", "--data-dir", data.string()});
    ASSERT_EQ(last.wait(), 0) << testfiles::readAll(dir_ / "err.txt");
    EXPECT_EQ(partials(), std::vector<std::string>{});
    // The image gets its final name only when complete, so none of the killed runs may have left
    // one.
    EXPECT_FALSE(fs::exists(data / "moregameName0.jpg"));
}

// However a run ends in order (its time is up, the exit popup's "yes", a signal), a download still
// running leaves no partial file in the data folder; one that finished keeps its image.
TEST_F(PromotionTest, ARunThatEndsWithADownloadRunningLeavesNoPartialFile) {
    server.put("g1.jpg", "game 1");
    // Image 0 is too slow to finish within any of the runs, while image 1 is done at once, so each
    // run ends with one download of each kind.
    serveMoreGames(2, [&](int i) { return i == 0 ? server.url("/trickle?n=1000000&ms=20") : url("g1.jpg"); });
    // The temporary stream is closed at the end of the statement, so the script is completely on
    // disk before the binary reads it.
    std::ofstream(dir_ / "yes.qa")
        << "wait-scene GamePlaySceneFaceSpa\nwait 2.5\nkey back\nwait 1.5\ntap @text/yes\nwait 5\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int signal;  // sent once the download runs; 0 for none
        int status;
    };
    const Case cases[] = {
        {"time is up", {"--headless", "--seconds", "3"}, 0, 0},
        // In a window (SDL's offscreen one) the script plays in real time: the downloads start.
        {"the exit popup's yes", {"--script", (dir_ / "yes.qa").string()}, 0, 0},
        {"SIGTERM", {"--headless"}, SIGTERM, 128 + SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path data = dir_ / "data", trace = dir_ / "run.jsonl";
        // The trace of the previous case must go, or quickOneDone would find its old success line
        // and the signal would be sent before this run had downloaded anything.
        fs::remove_all(data);
        fs::remove(trace);
        std::vector<std::string> args = {
            "--scene", "GamePlaySceneFaceSpa", "--data-dir",       data.string(),
            "--trace", trace.string(),         "--feed-moregames", promotionFeeds().moreGames};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BinaryRun run(dir_, args);
        auto started = [&] {
            return testfiles::readAll(trace).find(R"("ev":"download","op":"start")") != std::string::npos;
        };
        auto quickOneDone = [&] {
            return testfiles::readAll(trace).find(R"("op":"success","path":"moregameName1.jpg")") != std::string::npos;
        };
        if (c.signal) {
            // The signal waits for the quick image, because the checks below need that file. After
            // the deadline it is sent all the same, so the run still ends and the checks report
            // the failure.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!quickOneDone() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(run.pid, c.signal);
        }
        ASSERT_EQ(run.wait(), c.status) << testfiles::readAll(dir_ / "err.txt");
        std::string lines = testfiles::readAll(trace);
        EXPECT_TRUE(started()) << lines;
        EXPECT_TRUE(quickOneDone()) << lines;
        // First and last position are equal when the slow image is named no more than once in the
        // trace; a finished download would add a second line to that of its start.
        EXPECT_EQ(lines.find(R"("path":"moregameName0.jpg")"), lines.rfind(R"("path":"moregameName0.jpg")"))
            << "the slow download was still running at the end";
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().filename().string().find(".part-") != std::string::npos) left.push_back(e.path().string());
        EXPECT_EQ(left, std::vector<std::string>{});
        EXPECT_EQ(testfiles::readAll(data / "moregameName1.jpg"), "game 1");
        EXPECT_FALSE(fs::exists(data / "moregameName0.jpg"));
    }
}

TEST_F(PromotionTest, AFeedThatFailsSaysWhyInTheTraceAndOnStderr) {
    // The two feeds fail in different ways, one without any HTTP answer (status 0) and one with
    // status 404, and neither changes the exit status of the run, which stays 0.
    const std::string refused = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/feed";
    BinaryRun run(dir_, {"--headless", "--seconds", "2", "--scene", "GamePlaySceneFaceSpa", "--data-dir",
                         (dir_ / "data").string(), "--trace", (dir_ / "run.jsonl").string(), "--feed-bigbanner",
                         refused, "--feed-moregames", server.url("/missing")});
    ASSERT_EQ(run.wait(), 0) << testfiles::readAll(dir_ / "err.txt");
    std::string trace = testfiles::readAll(dir_ / "run.jsonl"), err = testfiles::readAll(dir_ / "err.txt");
    // The refused connection is matched only up to "Failed to connect to ", leaving the rest of
    // the message open, while the 404 text is matched to its end.
    for (const std::string& want :
         {R"("op":"response","url":")" + refused + R"(","ok":false,"status":0,"error":"Failed to connect to )",
          R"("op":"response","url":")" + server.url("/missing") +
              R"(","ok":false,"status":404,"error":"HTTP status 404"})",
          R"("text":"warning: HTTP request to )" + refused + " failed: Failed to connect to "})
        EXPECT_NE(trace.find(want), std::string::npos) << want << "\n" << trace.substr(0, 3000);
    // The same two messages appear on stderr as plain text. The line break after "HTTP status 404"
    // checks that nothing follows the reason.
    for (const std::string& want :
         {"warning: HTTP request to " + refused + " failed: Failed to connect to ",
          "warning: HTTP request to " + server.url("/missing") + " failed: HTTP status 404\n"})
        EXPECT_NE(err.find(want), std::string::npos) << want << "\n" << err;
}
