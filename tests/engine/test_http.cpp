// HttpClient against a real cpp-httplib server on 127.0.0.1: bodies, HTTP errors, dropped and
// oversize bodies, refused protocols, the connect time-out and the time limit, delivery from the
// frame loop only, and shutdown abandoning call-backs.
#include "TestFiles.h"

#include <engine/base/MainThreadQueue.h>
#include <engine/base/Trace.h>
#include <engine/platform/HttpClient.h>
#include <engine/scene/Director.h>
#include <gtest/gtest.h>

#include "LocalHttpServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

using namespace engine;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using testfiles::pumpFor;
using testfiles::pumpUntil;

// Sends real requests to servers on this machine and checks the responses that come back. A test
// calls get and then runs the frame loop through pumpUntil or pumpFor, because call-backs run only
// while MainThreadQueue is drained; they write into locals of the test. The client is shared and
// keeps its settings, so TearDown shuts it down and the next getInstance starts afresh. Error
// texts are matched in lower case where their spelling may vary, with characters passed to tolower
// as unsigned char because it does not accept other negative values.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// The trace has to be closed before this reads it. A file that cannot be opened gives an empty
// list, which the callers' comparisons then report.
std::vector<std::string> readLines(const fs::path& p) {
    std::ifstream in(p);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

struct HttpTest : ::testing::Test {
    // Made anew for each test and destroyed after TearDown, so the client is shut down while its
    // server is still running.
    testsupport::LocalHttpServer server;
    void TearDown() override {
        HttpClient::shutdown();
        Director::reset();
        Trace::close();
    }
    // One request through the shared client, waited for through the frame loop.
    HttpResponse fetch(const std::string& url, const std::string& tag = "t") {
        std::optional<HttpResponse> got;
        HttpClient::getInstance()->get(url, tag, [&](const HttpResponse& r) { got = r; });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a response. With no answer the caller gets an empty response.
        EXPECT_TRUE(pumpUntil([&] { return got.has_value(); })) << "no answer for " << url;
        return got.value_or(HttpResponse{});
    }
};

}  // namespace

TEST_F(HttpTest, SuccessCarriesBodyStatusUrlAndTag) {
    HttpResponse r = fetch(server.url("/hello"), "feed");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello, world");
    EXPECT_EQ(r.url, server.url("/hello"));
    EXPECT_EQ(r.tag, "feed");
    EXPECT_EQ(r.error, "");

    r = fetch(server.url("/redirect-ok"));
    EXPECT_TRUE(r.ok) << "redirects to http are followed: " << r.error;
    EXPECT_EQ(r.body, "hello, world");
}

TEST_F(HttpTest, FailuresAreReportedNotDelivered) {
    // 4 << 20 is 4194304 bytes, the limit in force when a test sets none. A body of exactly this
    // size passes; one byte more fails.
    const std::size_t cap = 4u << 20;
    struct Case {
        std::string what, url;
        bool ok;
        long status;        // -1: any
        std::string body;   // expected body
        std::string error;  // lower-case part of the error, "" for none
    };
    // A transfer that breaks off keeps the status it had received, 200, but its partial body is
    // not handed over. A chunked body announces no length, so it is found too large only while it
    // arrives. An address refused for its scheme never gets a reply and has status 0.
    const Case cases[] = {
        {"404", server.url("/missing"), false, 404, "no such page", "404"},
        {"dropped mid-body", server.url("/drop"), false, 200, "", ""},
        {"exactly the cap", server.url("/bytes?n=" + std::to_string(cap)), true, 200, std::string(cap, 'x'), ""},
        {"over the cap, with a length", server.url("/bytes?n=" + std::to_string(cap + 1)), false, -1, "",
         "larger than"},
        {"over the cap, chunked", server.url("/chunked?n=" + std::to_string(cap + 100000)), false, 200, "",
         "larger than"},
        {"redirect to file://", server.url("/redirect-file"), false, -1, "", "protocol"},
        {"file:// URL", "file:///etc/passwd", false, 0, "", "refused: not http(s)"},
        {"ftp URL", "ftp://127.0.0.1/x", false, 0, "", "refused: not http(s)"},
    };
    for (const Case& c : cases) {
        HttpResponse r = fetch(c.url);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.error;
        if (c.status >= 0) {
            EXPECT_EQ(r.status, c.status) << c.what;
        }
        // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both bodies on
        // failure, up to 4 MB each.
        EXPECT_TRUE(r.body == c.body) << c.what << ": body of " << r.body.size() << " bytes";
        if (!c.ok) {
            EXPECT_FALSE(r.error.empty()) << c.what;
        }
        if (!c.error.empty()) {
            EXPECT_NE(lower(r.error).find(c.error), std::string::npos) << c.what << ": " << r.error;
        }
    }
}

// A failed request says why: its `response` line carries the reason as `error`, and a warning
// names the address and the reason. An empty address (a feed switched off) warns about nothing.
TEST_F(HttpTest, AFailedResponseIsTracedAndWarnedWithItsReason) {
    fs::path trace = fs::temp_directory_path() / ("tuftwick-http-why-" + std::to_string(getpid()) + ".jsonl");
    ASSERT_TRUE(Trace::open(trace.string()));
    std::string closed;  // a port on 127.0.0.1 where nothing listens any more: connecting is refused
    {
        // The address is taken while this server is up; the end of the block destroys the server
        // and leaves the address behind.
        testsupport::LocalHttpServer gone;
        closed = gone.url("/feed");
    }
    struct Case {
        std::string url;
        long status;
        std::string error;  // "" for none; curl's own messages are matched in part
        bool curls, warns;
    };
    const Case cases[] = {
        {server.url("/hello"), 200, "", false, false},
        {server.url("/missing"), 404, "HTTP status 404", false, true},
        {"file:///etc/passwd", 0, "refused: not http(s)", false, true},
        {"", 0, "refused: no URL", false, false},
        {closed, 0, "Couldn't connect to server", true, true},
        {server.url("/drop"), 200, "transfer closed", true, true},
    };
    // Lists the expected trace lines in order, each response followed at once by its warning if it
    // has one.
    std::vector<std::string> want;
    for (const Case& c : cases) {
        HttpResponse r = fetch(c.url);
        if (c.curls)
            EXPECT_NE(r.error.find(c.error), std::string::npos) << c.url << ": " << r.error;
        else
            EXPECT_EQ(r.error, c.error) << c.url;
        const std::string& why = r.error;
        // The error key is present only on failure. For /missing the line ends in
        // "ok":false,"status":404,"error":"HTTP status 404". The reason goes through Trace::quote
        // so that its escaping matches the trace.
        want.push_back(R"(,"ev":"http","op":"response","url":")" + c.url + R"(","ok":)" +
                       (why.empty() ? "true" : "false") + R"(,"status":)" + std::to_string(c.status) +
                       (why.empty() ? "" : R"(,"error":)" + Trace::quote(why)) + "}");
        if (c.warns)
            want.push_back(R"(,"ev":"log","text":)" +
                           Trace::quote("warning: HTTP request to " + c.url + " failed: " + why) + "}");
    }
    Trace::close();
    // Only response and log lines are kept, cut from the ev key onwards, so whatever a line has
    // before it does not matter.
    std::vector<std::string> seen;
    for (const std::string& l : readLines(trace))
        if (l.find(R"("op":"response")") != std::string::npos || l.find(R"("ev":"log")") != std::string::npos)
            seen.push_back(l.substr(l.find(R"(,"ev":)")));
    fs::remove(trace);
    EXPECT_EQ(seen, want);
}

TEST_F(HttpTest, ConnectTimeoutAppliesToARequestQueuedBeforeItWasSet) {
    testsupport::UnansweredListener silent;
    HttpClient::shutdown();  // the first request of a fresh client, as at launch
    HttpClient* client = HttpClient::getInstance();
    std::optional<HttpResponse> got;
    client->get(silent.url("/x"), "t", [&](const HttpResponse& r) { got = r; });
    // Set after get on purpose: the request is already queued and must still pick up the new
    // value.
    client->setConnectTimeout(1);
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_FALSE(got->ok);
    // No connection was made, so there is no HTTP status.
    EXPECT_EQ(got->status, 0);
    EXPECT_NE(lower(got->error).find("connect timeout"), std::string::npos) << got->error;
    EXPECT_NE(got->error.find("within 1 s"), std::string::npos) << "the default of 10 s applied: " << got->error;
}

TEST_F(HttpTest, SlowTransfersEndAtTheTimeLimitAndHoldUpNoOne) {
    testsupport::LocalHttpServer other;
    HttpClient* client = HttpClient::getInstance();
    // Ten minutes, so that the slow transfers cannot end by themselves while the first half of the
    // test looks at them.
    client->setTimeLimit(600);
    // Four requests that would drip for minutes take every connection this client opens to `server`.
    std::vector<HttpResponse> slow;
    for (int i = 0; i < 4; ++i)
        client->get(server.url("/trickle?n=100000&ms=200"), "slow", [&](const HttpResponse& r) { slow.push_back(r); });
    std::optional<HttpResponse> fifth, elsewhere;
    client->get(server.url("/hello"), "fifth", [&](const HttpResponse& r) { fifth = r; });
    client->get(other.url("/hello"), "other", [&](const HttpResponse& r) { elsewhere = r; });

    // The wait ends as soon as the other server has answered. At that moment the four slow
    // transfers and the fifth request must all still be open, which shows that the limit on
    // connections counts per server.
    ASSERT_TRUE(pumpUntil([&] { return elsewhere.has_value(); })) << "another server waited for the slow ones";
    EXPECT_TRUE(elsewhere->ok) << elsewhere->error;
    EXPECT_TRUE(slow.empty());
    EXPECT_FALSE(fifth.has_value()) << "a fifth transfer to one server runs only when a slot is free";

    client->setTimeLimit(1);  // also for the transfers already running
    // Both conditions share one wait, because the fifth request can start only after a slow one
    // has ended and freed its connection.
    ASSERT_TRUE(pumpUntil([&] { return slow.size() == 4 && fifth.has_value(); }));
    for (const HttpResponse& r : slow) {
        EXPECT_FALSE(r.ok);
        // What had trickled in by then is dropped, not passed on as a short body.
        EXPECT_EQ(r.body, "");
        EXPECT_NE(r.error.find("timeout: not finished within its limit of 1 s"), std::string::npos) << r.error;
    }
    EXPECT_TRUE(fifth->ok) << "its clock starts when it gets a connection: " << fifth->error;
    EXPECT_EQ(fifth->body, "hello, world");
    HttpClient::shutdown();  // closes the kept-alive connection before `other` goes
}

TEST_F(HttpTest, SmallerBodyCap) {
    // The limit is inclusive: 12 bytes fail and 10 bytes pass.
    HttpClient::getInstance()->setMaxBodyBytes(10);
    HttpResponse r = fetch(server.url("/hello"));  // 12 bytes
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("larger than 10 bytes"), std::string::npos) << r.error;
    r = fetch(server.url("/bytes?n=10"));
    EXPECT_TRUE(r.ok) << r.error;
}

TEST_F(HttpTest, CallBacksRunOnTheMainThreadInsideTheFrameLoopOnly) {
    const auto mainThread = std::this_thread::get_id();
    // draining is true only around the drain call in the loop below, so inDrain tells whether the
    // call-back ran inside it. This is why the test drains by hand and does not use pumpUntil.
    bool draining = false, called = false, onMain = false, inDrain = false;
    HttpClient::getInstance()->get(server.url("/hello"), "t", [&](const HttpResponse&) {
        called = true;
        onMain = std::this_thread::get_id() == mainThread;
        inDrain = draining;
    });
    // The transfer finishes on its own; without a frame nothing is delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(called);
    // Ends the loop after 20 seconds if the call-back never comes; the test then fails and does
    // not hang.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!called && Clock::now() < deadline) {
        draining = true;
        MainThreadQueue::drain();
        draining = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(called);
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(inDrain);
}

TEST_F(HttpTest, ShutdownAbandonsPendingCallBacks) {
    fs::path trace = fs::temp_directory_path() / ("tuftwick-http-trace-" + std::to_string(getpid()) + ".jsonl");
    ASSERT_TRUE(Trace::open(trace.string()));
    int calls = 0;
    HttpClient* first = HttpClient::getInstance();
    first->get(server.url("/gate"), "held", [&](const HttpResponse&) { ++calls; });
    // Waits until the server holds the request, so the shutdown meets a transfer that is really
    // under way, not one still to be sent.
    ASSERT_TRUE(server.waitForGated(1));
    // This one completes before the shutdown; its delivery waits in the queue.
    first->get(server.url("/hello"), "queued", [&](const HttpResponse&) { ++calls; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    HttpClient::shutdown();
    server.open();  // the held transfer could now complete
    // Half a second of frames gives both call-backs their chance to run, so a count of 0 means
    // they were dropped and not merely late.
    pumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(calls, 0);

    // The next getInstance is a fresh, working client.
    HttpResponse r = fetch(server.url("/hello"), "fresh");
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(calls, 0);
    // Closed before TearDown shuts the client down again, which keeps the trace to the one
    // shutdown expected below.
    Trace::close();

    std::vector<std::string> lines = readLines(trace);
    fs::remove(trace);
    std::vector<std::string> http;
    for (const std::string& l : lines)
        if (l.find("\"ev\":\"http\"") != std::string::npos) http.push_back(l);
    const std::string hello = server.url("/hello"), gate = server.url("/gate");
    // The held and the queued request have no response line: a response is traced when it is
    // delivered, not when its transfer ends. Only the fresh request gets one.
    const std::string want[] = {
        R"("op":"request","url":")" + gate + R"(","tag":"held"})",
        R"("op":"request","url":")" + hello + R"(","tag":"queued"})",
        R"("op":"shutdown"})",
        R"("op":"request","url":")" + hello + R"(","tag":"fresh"})",
        R"("op":"response","url":")" + hello + R"(","ok":true,"status":200})",
    };
    ASSERT_EQ(http.size(), std::size(want));
    for (std::size_t i = 0; i < http.size(); ++i) EXPECT_NE(http[i].find(want[i]), std::string::npos) << http[i];
}

TEST_F(HttpTest, ShutdownFromInsideACallBack) {
    int calls = 0;
    // Both requests share this call-back. Whichever is delivered first counts 1 and shuts down the
    // client that is delivering it, which must drop the other one.
    auto cb = [&](const HttpResponse&) {
        ++calls;
        HttpClient::shutdown();
    };
    HttpClient::getInstance()->get(server.url("/hello"), "a", cb);
    HttpClient::getInstance()->get(server.url("/missing"), "b", cb);
    // Both transfers end quickly and may sit in the same frame's queue; only the first runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(pumpUntil([&] { return calls > 0; }));
    // Further frames, so that a second call-back still in the queue would show up in the count.
    pumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpTest, ManyRequestsAllAnswered) {
    const int n = 40;
    int answered = 0, good = 0;
    for (int i = 0; i < n; ++i) {
        std::string path = i % 2 ? "/hello" : "/missing";
        // path and i are captured by value because they are gone or changed by the time the answer
        // comes; the counters outlive the wait and are captured by reference.
        HttpClient::getInstance()->get(server.url(path), std::to_string(i), [&, path, i](const HttpResponse& r) {
            ++answered;
            // Even numbers ask for /missing and odd ones for /hello, 20 of each. An answer counts
            // as good only if its tag and its outcome both belong to its own request, so mixed-up
            // answers are noticed in whatever order they arrive.
            if (r.tag == std::to_string(i) && r.ok == (path == "/hello")) ++good;
        });
    }
    ASSERT_TRUE(pumpUntil([&] { return answered == n; }));
    EXPECT_EQ(good, n);
}
