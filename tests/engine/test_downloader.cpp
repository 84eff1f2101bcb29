// Downloader against a real cpp-httplib server on 127.0.0.1: success through a temporary name,
// failures that leave no file (and no temporary) behind, the size cap, refused protocols, the
// trace, and destruction abandoning call-backs.
#include "TestFiles.h"

#include <engine/platform/Downloader.h>
#include <engine/platform/FileUtils.h>
#include <engine/qa/Trace.h>
#include <engine/scene/Director.h>
#include <gtest/gtest.h>

#include "LocalHttpServer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using testfiles::pumpFor;
using testfiles::pumpUntil;

std::string slurp(const fs::path& p) { return testfiles::readAll(p); }

// Every entry of the directory tree (to prove no temporary file is left behind).
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

struct Outcome {
    bool success = false;
    std::string message;
    DownloadTask task;
};

struct DownloaderTest : ::testing::Test {
    testsupport::LocalHttpServer server;
    fs::path dir;
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tuftwick-download-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        FileUtils::getInstance()->setWritablePath(dir.string());
    }
    void TearDown() override {
        Director::reset();
        Trace::close();
        FileUtils::getInstance()->setWritablePath("./");
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // One download, waited for through the frame loop.
    Outcome download(Downloader& d, const std::string& url, const fs::path& target) {
        std::optional<Outcome> got;
        d.onSuccess = [&](const DownloadTask& t) { got = Outcome{true, "", t}; };
        d.onError = [&](const DownloadTask& t, const std::string& m) { got = Outcome{false, m, t}; };
        d.createDownloadFileTask(url, target.string(), "id-1");
        EXPECT_TRUE(pumpUntil([&] { return got.has_value(); })) << "no answer for " << url;
        return got.value_or(Outcome{});
    }
};

}  // namespace

TEST_F(DownloaderTest, SuccessWritesTheFinalNameOnly) {
    Downloader d;
    fs::path target = dir / "banners" / "big.png";
    Outcome o = download(d, server.url("/bytes?n=300000"), target);
    ASSERT_TRUE(o.success) << o.message;
    EXPECT_EQ(o.task.url, server.url("/bytes?n=300000"));
    EXPECT_EQ(o.task.storagePath, target.string());
    EXPECT_EQ(o.task.identifier, "id-1");
    EXPECT_EQ(slurp(target), std::string(300000, 'x'));
    EXPECT_EQ(listing(dir), std::vector<std::string>{"banners/big.png"});

    // A second download replaces the file whole.
    o = download(d, server.url("/hello"), target);
    ASSERT_TRUE(o.success) << o.message;
    EXPECT_EQ(slurp(target), "hello, world");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"banners/big.png"});
}

TEST_F(DownloaderTest, FailuresLeaveNoFileBehind) {
    struct Case {
        std::string what, url, error;  // part of the message
    };
    const Case cases[] = {
        {"404", server.url("/missing"), "404"},
        {"dropped connection", server.url("/drop"), ""},
        {"oversize with a length", server.url("/bytes?n=2000"), "larger than 1000 bytes"},
        {"oversize chunked", server.url("/chunked?n=200000"), "larger than 1000 bytes"},
        {"redirect to file://", server.url("/redirect-file"), "rotocol"},
        {"file:// URL", "file:///etc/passwd", "rotocol"},
    };
    for (const Case& c : cases) {
        Downloader d;
        d.setMaxBytes(1000);
        fs::path target = dir / "out.bin";
        Outcome o = download(d, c.url, target);
        EXPECT_FALSE(o.success) << c.what;
        EXPECT_FALSE(o.message.empty()) << c.what;
        EXPECT_NE(o.message.find(c.error), std::string::npos) << c.what << ": " << o.message;
        EXPECT_EQ(o.task.url, c.url) << c.what;
        EXPECT_EQ(listing(dir), std::vector<std::string>{}) << c.what << ": a file was left behind";
    }
}

TEST_F(DownloaderTest, FailedDownloadKeepsTheOldFile) {
    fs::path target = dir / "feed.json";
    std::ofstream(target) << "old";
    Downloader d;
    Outcome o = download(d, server.url("/drop"), target);
    EXPECT_FALSE(o.success);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"feed.json"});
}

TEST_F(DownloaderTest, UnwritableTargetIsAnError) {
    fs::path blocker = dir / "file";
    std::ofstream(blocker) << "x";
    Downloader d;
    Outcome o = download(d, server.url("/hello"), blocker / "inside.txt");  // parent is a file
    EXPECT_FALSE(o.success);
    EXPECT_NE(o.message.find((blocker / "inside.txt").string()), std::string::npos) << o.message;
}

TEST_F(DownloaderTest, DestructionAbandonsCallBacks) {
    int calls = 0;
    fs::path held = dir / "held.txt", quick = dir / "quick.txt";
    {
        Downloader d;
        d.onSuccess = [&](const DownloadTask&) { ++calls; };
        d.onError = [&](const DownloadTask&, const std::string&) { ++calls; };
        d.createDownloadFileTask(server.url("/gate"), held.string());
        ASSERT_TRUE(server.waitForGated(1));
        d.createDownloadFileTask(server.url("/hello"), quick.string());
        // The quick one finishes now; its delivery waits for a frame that comes too late.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    server.open();
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fs::exists(held));
    for (const std::string& f : listing(dir)) EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
}

TEST_F(DownloaderTest, DestroyedFromItsOwnCallBack) {
    auto* d = new Downloader();
    int calls = 0;
    d->onSuccess = [&](const DownloadTask&) {
        ++calls;
        delete d;
    };
    d->onError = [&](const DownloadTask&, const std::string&) { ++calls; };
    d->createDownloadFileTask(server.url("/hello"), (dir / "a.txt").string());
    d->createDownloadFileTask(server.url("/hello"), (dir / "b.txt").string());
    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(calls, 1);
}

TEST_F(DownloaderTest, TraceShowsPathsInsideTheWritableDirectory) {
    fs::path trace = dir / "trace.jsonl";
    ASSERT_TRUE(Trace::open(trace.string()));
    Downloader d;
    ASSERT_TRUE(download(d, server.url("/hello"), dir / "img" / "a.png").success);
    ASSERT_FALSE(download(d, server.url("/missing"), dir / "b.png").success);
    Trace::close();
    std::vector<std::string> events;
    std::ifstream in(trace);
    for (std::string l; std::getline(in, l);)
        if (l.find("\"ev\":\"download\"") != std::string::npos) events.push_back(l);
    const std::string want[] = {
        R"("op":"start","url":")" + server.url("/hello") + R"(","path":"img/a.png"})",
        R"("op":"success","path":"img/a.png"})",
        R"("op":"start","url":")" + server.url("/missing") + R"(","path":"b.png"})",
        R"("op":"error","url":")" + server.url("/missing") + R"(","message":"HTTP status 404"})",
    };
    ASSERT_EQ(events.size(), std::size(want));
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_NE(events[i].find(want[i]), std::string::npos) << events[i];
}
