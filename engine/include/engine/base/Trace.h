// The trace: one JSON object per line for everything the game does (scenes, sound, settings,
// host calls, timelines, particles, touches, keys, network, files, logs, lifecycle).
//
// Every line carries `t` (game seconds, three decimals), `f` (frame number) and `ev`. Lines are
// written as they happen and flushed line by line, so nothing is lost at any exit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Trace {
public:
    /// Starts writing to `path` ("-" is stdout). Returns false (and stays off) when it cannot open it.
    static bool open(const std::string& path);
    static void close();
    static bool enabled();
    /// Why lines were lost since the last open ("cannot write PATH: reason"; "" when every line
    /// was written). Writing stops at the first failure; the reason is kept after close.
    static std::string writeError();
    /// Closes the trace at the end of a run. A trace that could not be written fails the run: the
    /// reason goes to stderr and an exit `code` of 0 becomes 1 (another failure keeps its own code).
    /// Returns the status to exit with.
    static int closeForExit(int code);
    /// Holds back the lines written from here on until endHold, which first calls `writeFirst`
    /// (to write the line that caused them, such as a touch whose claim is known only after its
    /// handlers ran) and then writes the held lines in order. Holds nest. close() inside a hold
    /// (the process ending in a handler) calls `writeFirst` then and writes what was held.
    static void beginHold(std::function<void()> writeFirst);
    static void endHold();
    /// Where `t` and `f` come from (the Director sets this).
    static void setClock(std::function<double()> seconds, std::function<uint64_t()> frame);

    /// Builder for one line: `Trace::event("music").str("op", "play").end();` (also ends on destruction).
    class Line {
    public:
        explicit Line(const char* ev);
        Line(const Line&) = delete;
        ~Line();
        Line& str(const char* key, std::string_view value);
        Line& num(const char* key, double value);
        Line& integer(const char* key, int64_t value);
        Line& boolean(const char* key, bool value);
        void end();

    private:
        std::string buf_;
        bool done_ = false;
    };
    static Line event(const char* ev) { return Line(ev); }

    /// JSON string escaping (quotes included).
    static std::string quote(std::string_view s);
};

}  // namespace engine
