// Downloader against a real cpp-httplib server on 127.0.0.1: success through a temporary name,
// failures that leave no file (and no temporary) behind, the size cap, refused protocols, the time
// limit, partial files left by a killed process, the trace, and destruction abandoning call-backs.
#include "TestFiles.h"

#include <engine/backend/sdl/Renderer.h>
#include <engine/base/Trace.h>
#include <engine/platform/Downloader.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <gtest/gtest.h>

#include "LocalHttpServer.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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
    // The type check follows symlinks, so a link to a regular file is listed like a file, while
    // directories are left out. Paths come out relative to dir, which lets a test spell out the
    // whole expected tree.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(e.path().lexically_relative(dir).string());
    // Directory iteration has no fixed order; sorting makes the result comparable with a literal
    // vector, which must itself be written in sorted order.
    std::sort(out.begin(), out.end());
    return out;
}

// What one call-back reported. A default-constructed one stands for "no answer came": not a
// success, and with an empty message.
struct Outcome {
    bool success = false;
    std::string message;
    DownloadTask task;
};

// Gives each test a new temporary directory and makes it the writable path before the test body
// runs. A Downloader sweeps that path when it is constructed, so tests create theirs in the body,
// after SetUp.
struct DownloaderTest : ::testing::Test {
    testsupport::LocalHttpServer server;
    fs::path dir;
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, hence a named, modifiable string
        // instead of a temporary; afterwards tmpl holds the real directory name.
        std::string tmpl = (fs::temp_directory_path() / "tuftwick-download-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        FileUtils::getInstance()->setWritablePath(dir.string());
    }
    void TearDown() override {
        Director::reset();
        // The trace file may lie inside dir, so it is closed before the directory is deleted.
        Trace::close();
        FileUtils::getInstance()->setWritablePath("./");
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, so clean-up cannot
        // end the test run with an exception.
        fs::remove_all(dir, ec);
    }
    // One download, waited for through the frame loop.
    Outcome download(Downloader& d, const std::string& url, const fs::path& target) {
        // Both call-backs capture this local by reference and stay installed on d after the
        // return. Before starting further tasks on the same downloader, set them again, either
        // through another download() or by hand.
        std::optional<Outcome> got;
        d.onSuccess = [&](const DownloadTask& t) { got = Outcome{true, "", t}; };
        d.onError = [&](const DownloadTask& t, const std::string& m) { got = Outcome{false, m, t}; };
        d.createDownloadFileTask(url, target.string(), "id-1");
        EXPECT_TRUE(pumpUntil([&] { return got.has_value(); })) << "no answer for " << url;
        // When the wait ran out there is no value; the default Outcome then makes the caller's own
        // success check fail as well, instead of reading an empty optional.
        return got.value_or(Outcome{});
    }
};

}  // namespace

TEST_F(DownloaderTest, SuccessWritesTheFinalNameOnly) {
    Downloader d;
    fs::path target = dir / "banners" / "big.png";
    // Nothing here creates "banners" beforehand, so the downloader has to make the missing parent
    // folder itself.
    Outcome o = download(d, server.url("/bytes?n=300000"), target);
    ASSERT_TRUE(o.success) << o.message;
    EXPECT_EQ(o.task.url, server.url("/bytes?n=300000"));
    EXPECT_EQ(o.task.storagePath, target.string());
    EXPECT_EQ(o.task.identifier, "id-1");
    EXPECT_EQ(slurp(target), std::string(300000, 'x'));
    // Comparing the whole tree, not just the target, is what shows that the temporary name is gone
    // after the rename.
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
    // With the cap at 1000 bytes, 2000 announced bytes are too many from the start, whereas a
    // chunked body announces no total, so the cap has to act on the bytes as they arrive.
    // "rotocol" omits its first letter so that either capitalisation matches.
    const Case cases[] = {
        {"404", server.url("/missing"), "404"},
        {"dropped connection", server.url("/drop"), ""},
        {"oversize with a length", server.url("/bytes?n=2000"), "larger than 1000 bytes"},
        {"oversize chunked", server.url("/chunked?n=200000"), "larger than 1000 bytes"},
        {"redirect to file://", server.url("/redirect-file"), "rotocol"},
        {"file:// URL", "file:///etc/passwd", "refused: not http(s)"},
    };
    for (const Case& c : cases) {
        Downloader d;
        d.setMaxBytes(1000);
        // The cases share one target name. Because each must leave the directory empty, the next
        // case also starts without an old file.
        fs::path target = dir / "out.bin";
        Outcome o = download(d, c.url, target);
        EXPECT_FALSE(o.success) << c.what;
        EXPECT_FALSE(o.message.empty()) << c.what;
        // Searching for an empty string succeeds at position 0, so for the dropped connection this
        // check passes with any text and the non-empty check above does the work.
        EXPECT_NE(o.message.find(c.error), std::string::npos) << c.what << ": " << o.message;
        EXPECT_EQ(o.task.url, c.url) << c.what;
        EXPECT_EQ(listing(dir), std::vector<std::string>{}) << c.what << ": a file was left behind";
    }
}

TEST_F(DownloaderTest, FailedDownloadKeepsTheOldFile) {
    fs::path target = dir / "feed.json";
    // The unnamed stream is destroyed at the end of this statement, so "old" is flushed and closed
    // before the download starts.
    std::ofstream(target) << "old";
    Downloader d;
    Outcome o = download(d, server.url("/drop"), target);
    EXPECT_FALSE(o.success);
    EXPECT_EQ(slurp(target), "old");
    EXPECT_EQ(listing(dir), std::vector<std::string>{"feed.json"});
}

TEST_F(DownloaderTest, UnwritableTargetIsAnError) {
    // A regular file stands where the target's parent directory would have to be, so the target
    // can be neither created nor opened. The error has to name the full target path.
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
        // Waits until the held request has reached the server, so the downloader is destroyed with
        // one transfer really in progress.
        ASSERT_TRUE(server.waitForGated(1));
        d.createDownloadFileTask(server.url("/hello"), quick.string());
        // The quick one finishes now; its delivery waits for a frame that comes too late.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Opening the gate and then pumping frames gives a late answer every chance to arrive; calls
    // staying 0 shows that neither task outlived the downloader as a call-back.
    server.open();
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fs::exists(held));
    // Whether quick.txt itself exists is left open, since its transfer could finish before the
    // destruction; what counts is that no partial file remains.
    for (const std::string& f : listing(dir)) EXPECT_EQ(f.find(".part-"), std::string::npos) << f;
}

// The end of a run: every downloader alive abandons its tasks and removes their partial files
// (the game keeps its downloader for the whole process, so no destructor does it); a download
// that finished keeps its file. A downloader made afterwards works as ever.
TEST_F(DownloaderTest, ShutdownAllAbandonsEveryRunningTaskAndRemovesItsPartialFile) {
    int calls = 0;
    // Installs call-backs that count any answer, success or error, so one number tells whether an
    // abandoned task still reported.
    auto count = [&](Downloader& d) {
        d.onSuccess = [&](const DownloadTask&) { ++calls; };
        d.onError = [&](const DownloadTask&, const std::string&) { ++calls; };
    };
    auto partials = [&] {
        int n = 0;
        for (const std::string& f : listing(dir)) n += f.find(".part-") != std::string::npos;
        return n;
    };
    Downloader first, second;
    count(first);
    count(second);
    ASSERT_TRUE(download(first, server.url("/hello"), dir / "done.txt").success);
    // download() replaced the call-backs of first with its own, which refer to locals that no
    // longer exist. The counting ones must be back before first gets another task.
    count(first);
    calls = 0;
    first.createDownloadFileTask(server.url("/trickle?n=100000&ms=20"), (dir / "a.bin").string());
    second.createDownloadFileTask(server.url("/trickle?n=100000&ms=20"), (dir / "b.bin").string());
    second.createDownloadFileTask(server.url("/gate"), (dir / "c.bin").string());
    ASSERT_TRUE(server.waitForGated(1));
    // One partial file each for a.bin, b.bin and c.bin: the request held at the gate has its file
    // too. Without this check the empty listing below would prove nothing.
    ASSERT_EQ(partials(), 3);

    Downloader::shutdownAll();
    // Checked before any frame is pumped, so the removal must be complete when shutdownAll
    // returns. The finished done.txt stays.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"done.txt"});
    server.open();
    // A task given to a downloader that was shut down is dropped and leaves nothing.
    second.createDownloadFileTask(server.url("/hello"), (dir / "late.txt").string());
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(listing(dir), std::vector<std::string>{"done.txt"});

    Downloader next;
    ASSERT_TRUE(download(next, server.url("/hello"), dir / "next.txt").success);
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"done.txt", "next.txt"}));
}

TEST_F(DownloaderTest, DestroyedFromItsOwnCallBack) {
    // Allocated on the heap because its own call-back deletes it; a local object would be
    // destroyed a second time at the end of the scope.
    auto* d = new Downloader();
    int calls = 0;
    d->onSuccess = [&](const DownloadTask&) {
        // The count goes up before the delete: this lambda is stored in the downloader being
        // destroyed, so nothing it captured may be used afterwards.
        ++calls;
        delete d;
    };
    d->onError = [&](const DownloadTask&, const std::string&) { ++calls; };
    d->createDownloadFileTask(server.url("/hello"), (dir / "a.txt").string());
    // The second task gives the downloader another answer to deliver. The final count of 1 shows
    // that this answer is dropped once the first call-back has deleted the downloader.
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
    // Closing comes before reading, so that the events written so far are complete in the file.
    Trace::close();
    std::vector<std::string> events;
    std::ifstream in(trace);
    for (std::string l; std::getline(in, l);)
        if (l.find("\"ev\":\"download\"") != std::string::npos) events.push_back(l);
    // Two events per download, in the order they happen: start then success, start then error.
    // They are matched as substrings, so a line may carry other fields around them, and paths are
    // relative to the writable directory ("img/a.png").
    const std::string want[] = {
        R"("op":"start","url":")" + server.url("/hello") + R"(","path":"img/a.png"})",
        R"("op":"success","path":"img/a.png"})",
        R"("op":"start","url":")" + server.url("/missing") + R"(","path":"b.png"})",
        R"("op":"error","url":")" + server.url("/missing") + R"(","message":"HTTP status 404"})",
    };
    // The sizes must agree before the loop, which uses the index of events to read want.
    ASSERT_EQ(events.size(), std::size(want));
    for (std::size_t i = 0; i < events.size(); ++i) EXPECT_NE(events[i].find(want[i]), std::string::npos) << events[i];
}

TEST_F(DownloaderTest, SlowDownloadsEndAtTheTimeLimitAndLeaveNothing) {
    Downloader d;
    std::vector<std::string> errors;
    std::vector<std::string> done;
    d.onSuccess = [&](const DownloadTask& t) { done.push_back(t.storagePath); };
    d.onError = [&](const DownloadTask&, const std::string& m) { errors.push_back(m); };
    // Four slow transfers take up the slots, so the task created after them has to wait until one
    // ends.
    for (int i = 0; i < 4; ++i)
        d.createDownloadFileTask(server.url("/trickle?n=100000&ms=200"), (dir / ("slow" + std::to_string(i))).string());
    d.createDownloadFileTask(server.url("/hello"), (dir / "fifth.txt").string());  // waits for a slot
    d.setTimeLimit(1);                                                             // also for the tasks already running
    // Counts both lists, so a wrong mix of results still ends the wait and is then reported by the
    // checks below.
    ASSERT_TRUE(pumpUntil([&] { return errors.size() + done.size() == 5; }));
    ASSERT_EQ(errors.size(), 4u);
    for (const std::string& m : errors)
        EXPECT_NE(m.find("timeout: not finished within its limit of 1 s"), std::string::npos) << m;
    // The fifth task succeeds although it waited while the slow ones used up their second: the
    // time spent waiting must not count against its own limit.
    EXPECT_EQ(done, std::vector<std::string>{(dir / "fifth.txt").string()});
    EXPECT_EQ(listing(dir), std::vector<std::string>{"fifth.txt"});
}

namespace {
// Holds a file open under the lock a running download holds on its partial file.
struct HeldPartial {
    explicit HeldPartial(const fs::path& p) {
        testfiles::writeAll(p, "in progress");
        fd = ::open(p.c_str(), O_RDONLY);
        EXPECT_EQ(flock(fd, LOCK_EX), 0);
    }
    // Closing the only descriptor also releases the lock.
    ~HeldPartial() { ::close(fd); }
    int fd = -1;
};
}  // namespace

TEST_F(DownloaderTest, StalePartialFilesAreRemovedAndLockedOnesKept) {
    // Names count as partial files when ".part-" is followed by sixteen hex digits or, in the
    // earlier naming, by two numbers joined by a dash. The entries here cover both forms, near
    // misses of each, a symlink, locked files and a subfolder.
    testfiles::writeAll(dir / "a.png.part-0123456789abcdef", "stale");
    testfiles::writeAll(dir / "c.png.part-notours", "someone else's");
    testfiles::writeAll(dir / "c.png.part-0123", "too short for ours");
    testfiles::writeAll(dir / "sub/e.png.part-1111111111111111", "stale, of the next target");
    testfiles::writeAll(dir / "sub/f.png.part-3333333333333333", "stale, of another target in a subfolder");
    // The name has the right form but the entry is a link. Both the link and the file it points to
    // must survive the sweep.
    fs::create_symlink(dir / "c.png.part-notours", dir / "d.png.part-4444444444444444");
    testfiles::writeAll(dir / "g.png.part-4242-7", "stale, a capture as they were named before");
    testfiles::writeAll(dir / "h.png.part-42-x7", "not ours");
    HeldPartial running(dir / "b.png.part-00000000000000ff");
    HeldPartial runningToo(dir / "sub/e.png.part-2222222222222222");

    // A new downloader clears the writable directory (only its top level) of unlocked partial files.
    Downloader d;
    // Of the ten entries two are gone: a.png's sixteen-digit one and g.png's "4242-7". Those under
    // sub/ stay because the sweep at construction does not descend.
    const std::vector<std::string> afterStart = {"b.png.part-00000000000000ff",
                                                 "c.png.part-0123",
                                                 "c.png.part-notours",
                                                 "d.png.part-4444444444444444",
                                                 "h.png.part-42-x7",
                                                 "sub/e.png.part-1111111111111111",
                                                 "sub/e.png.part-2222222222222222",
                                                 "sub/f.png.part-3333333333333333"};
    EXPECT_EQ(listing(dir), afterStart);

    // A task clears the unlocked partial files of its own target.
    ASSERT_TRUE(download(d, server.url("/hello"), dir / "sub" / "e.png").success);
    // Against the list above, e.png's unlocked "1111111111111111" is gone and e.png itself is new.
    // Its locked partial file stays, and so does the one of f.png, which is another target.
    const std::vector<std::string> afterTask = {"b.png.part-00000000000000ff",
                                                "c.png.part-0123",
                                                "c.png.part-notours",
                                                "d.png.part-4444444444444444",
                                                "h.png.part-42-x7",
                                                "sub/e.png",
                                                "sub/e.png.part-2222222222222222",
                                                "sub/f.png.part-3333333333333333"};
    EXPECT_EQ(listing(dir), afterTask);
    EXPECT_EQ(slurp(dir / "sub" / "e.png"), "hello, world");
}

// A capture writes through the same partial files: it clears the unlocked ones of its own name
// (a killed run's, either naming), keeps a locked one and those of other names, and leaves none of
// its own.
TEST_F(DownloaderTest, ACaptureWritesThroughAPartialFileAndClearsTheStaleOnesOfItsName) {
    testfiles::writeAll(dir / "shot.png.part-0123456789abcdef", "stale");
    testfiles::writeAll(dir / "shot.png.part-977-12", "stale, named as captures were before");
    testfiles::writeAll(dir / "other.png.part-1111111111111111", "stale, of another name");
    HeldPartial running(dir / "shot.png.part-00000000000000ff");
    testfiles::writePng((dir / "shot.png").string(), 8, 4);
    // Both stale files of shot.png are gone, one of each naming; the locked one and the one of
    // other.png remain.
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"other.png.part-1111111111111111", "shot.png",
                                                      "shot.png.part-00000000000000ff"}));
    Image img;
    // Decoding the result shows that the final name holds a readable image, not merely that the
    // file exists.
    ASSERT_TRUE(loadPng((dir / "shot.png").string(), img));
    EXPECT_EQ(img.width, 8);
}

TEST_F(DownloaderTest, APartialFileOfAKilledProcessIsRemovedByTheNextDownloader) {
    fs::path target = dir / "big.bin";
    // The server's threads exist only in the parent, which goes on answering while the child
    // connects as an ordinary client.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child only downloads, slowly, until it is killed; it never returns to the test.
        auto* d = new Downloader();
        d->createDownloadFileTask(server.url("/trickle?n=1000000&ms=20"), target.string());
        // pause() returns after a handled signal, so the loop keeps the child from running on into
        // the parent's part of the test.
        for (;;) pause();
    }
    auto partials = [&] {
        std::vector<std::string> out;
        for (const std::string& f : listing(dir))
            if (f.find(".part-") != std::string::npos) out.push_back(f);
        return out;
    };
    // The time limit lets the test go on to kill the child even if no partial file ever appears.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (partials().empty() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // SIGKILL cannot be caught, so no destructor or exit handler runs in the child and its partial
    // file stays on disk.
    kill(child, SIGKILL);
    int status = 0;
    // Besides reaping the child, this waits until it is really gone and its descriptors are
    // closed. Before that, its lock could still make the file look in use to the next downloader.
    waitpid(child, &status, 0);
    ASSERT_EQ(partials().size(), 1u) << "the child made no partial file";

    // No task is started: the construction alone has to remove the file.
    Downloader next;
    EXPECT_EQ(listing(dir), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(target));
}
