#include <engine/base/GameInfo.h>
#include <engine/base/Trace.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace engine {

namespace {
struct TraceState {
    std::FILE* out = nullptr;
    bool ownsFile = false;
    std::string path;    // as given to open
    int writeErrno = 0;  // the first failed write since open; nothing more is written then
    std::function<double()> seconds;
    std::function<uint64_t()> frame;
    std::mutex mutex;
    struct Hold {
        std::size_t start;                 // where its lines begin in `held`
        std::function<void()> writeFirst;  // writes the line that goes ahead of them
    };
    std::vector<Hold> holds;  // open holds, outermost first
    std::string held;         // lines written while held back, in order
};

void failLocked(TraceState& s) {
    if (!s.writeErrno) s.writeErrno = errno ? errno : EIO;
}

void writeLocked(TraceState& s, const std::string& text) {
    if (!s.out || text.empty() || s.writeErrno) return;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), s.out) != text.size() || std::fflush(s.out) != 0) failLocked(s);
}
TraceState& state() {
    static TraceState s;
    return s;
}
}  // namespace

bool Trace::open(const std::string& path) {
    close();
    TraceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.path = path;
    s.writeErrno = 0;
    if (path == "-") {
        s.out = stdout;
        s.ownsFile = false;
        return true;
    }
    s.out = std::fopen(path.c_str(), "w");
    s.ownsFile = s.out != nullptr;
    return s.out != nullptr;
}

void Trace::close() {
    TraceState& s = state();
    // Holds still open (the process may end inside a handler) are written out as they stand: each
    // hold's first line, then what it held, so nothing is lost.
    std::vector<TraceState::Hold> holds;
    std::string held;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        holds.swap(s.holds);
        held.swap(s.held);
    }
    std::size_t from = 0;
    for (auto& h : holds) {
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            writeLocked(s, held.substr(from, h.start - from));
        }
        if (h.writeFirst) h.writeFirst();
        from = h.start;
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    writeLocked(s, held.substr(from));
    if (!s.out) return;
    errno = 0;
    if (std::fflush(s.out) != 0) failLocked(s);
    // A file system may report a failed write only when the file is closed.
    if (s.ownsFile && std::fclose(s.out) != 0) failLocked(s);
    s.out = nullptr;
}

std::string Trace::writeError() {
    TraceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.writeErrno) return {};
    return "cannot write " + (s.path == "-" ? std::string("standard output") : s.path) + ": " +
           std::strerror(s.writeErrno);
}

int Trace::closeForExit(int code) {
    close();
    std::string why = writeError();
    if (why.empty()) return code;
    std::fprintf(stderr, "%s: --trace: %s (the trace is incomplete)\n", gameInfo().name.c_str(), why.c_str());
    return code == 0 ? 1 : code;
}

bool Trace::enabled() { return state().out != nullptr; }

void Trace::beginHold(std::function<void()> writeFirst) {
    TraceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.holds.push_back({s.held.size(), std::move(writeFirst)});
}

void Trace::endHold() {
    TraceState& s = state();
    std::string inner;
    std::function<void()> writeFirst;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.holds.empty()) return;
        inner = s.held.substr(s.holds.back().start);
        s.held.resize(s.holds.back().start);
        writeFirst = std::move(s.holds.back().writeFirst);
        s.holds.pop_back();
    }
    if (writeFirst) writeFirst();  // written, or held by an outer hold, ahead of the inner lines
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.holds.empty())
        s.held += inner;
    else
        writeLocked(s, inner);
}

void Trace::setClock(std::function<double()> seconds, std::function<uint64_t()> frame) {
    state().seconds = std::move(seconds);
    state().frame = std::move(frame);
}

namespace {
// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t utf8Length(std::string_view s) {
    auto cont = [&](std::size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
    unsigned char c = static_cast<unsigned char>(s[0]);
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        unsigned char c1 = static_cast<unsigned char>(s[1]);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0)) return 0;  // overlong, surrogate
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        unsigned char c1 = static_cast<unsigned char>(s[1]);
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)) return 0;  // overlong, beyond U+10FFFF
        return 4;
    }
    return 0;
}
}  // namespace

std::string Trace::quote(std::string_view s) {
    std::string r = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Bytes that are not UTF-8 (a file name, a server's reply) would make the line
            // unreadable as JSON: each one becomes U+FFFD.
            std::size_t n = utf8Length(s.substr(i));
            if (n == 0) {
                r += "\\ufffd";
            } else {
                r.append(s.substr(i, n));
                i += n - 1;
            }
            continue;
        }
        switch (c) {
            case '"':
                r += "\\\"";
                break;
            case '\\':
                r += "\\\\";
                break;
            case '\n':
                r += "\\n";
                break;
            case '\r':
                r += "\\r";
                break;
            case '\t':
                r += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\u%04x", c);
                    r += b;
                } else {
                    r += char(c);
                }
        }
    }
    return r + "\"";
}

Trace::Line::Line(const char* ev) {
    if (!enabled()) {
        done_ = true;
        return;
    }
    TraceState& s = state();
    double t = s.seconds ? s.seconds() : 0.0;
    uint64_t f = s.frame ? s.frame() : 0;
    char head[96];
    std::snprintf(head, sizeof head, "{\"t\":%.3f,\"f\":%llu,\"ev\":", t, (unsigned long long)f);
    buf_ = head;
    buf_ += quote(ev);
}

Trace::Line::~Line() { end(); }

namespace {
// `,"key":` appended in place (a chain of string + string made gcc 12 warn about overlapping
// copies at -O3, and it built three temporaries for each field).
void appendKey(std::string& buf, const char* key) {
    buf += ',';
    buf += Trace::quote(key);
    buf += ':';
}
}  // namespace

Trace::Line& Trace::Line::str(const char* key, std::string_view value) {
    if (done_) return *this;
    appendKey(buf_, key);
    buf_ += quote(value);
    return *this;
}

Trace::Line& Trace::Line::num(const char* key, double value) {
    if (done_) return *this;
    char b[64];
    if (!std::isfinite(value)) value = 0;
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(b, sizeof b, "%.0f", value);
    else
        std::snprintf(b, sizeof b, "%.6g", value);
    appendKey(buf_, key);
    buf_ += b;
    return *this;
}

Trace::Line& Trace::Line::integer(const char* key, int64_t value) {
    if (done_) return *this;
    appendKey(buf_, key);
    buf_ += std::to_string(value);
    return *this;
}

Trace::Line& Trace::Line::boolean(const char* key, bool value) {
    if (done_) return *this;
    appendKey(buf_, key);
    buf_ += value ? "true" : "false";
    return *this;
}

void Trace::Line::end() {
    if (done_) return;
    done_ = true;
    buf_ += "}\n";
    TraceState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.holds.empty())
        s.held += buf_;
    else
        writeLocked(s, buf_);
}

}  // namespace engine
