/*
 * Formats printf-style messages and sends them to stderr and to the trace as "log" events. All the
 * variadic functions format through vformat(), which measures first and then writes into a buffer
 * of that size. Plain log output reaches stderr only in builds without NDEBUG, while warnings are
 * printed in every build.
 */
#include <engine/base/Log.h>
#include <engine/base/Trace.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace engine {

namespace {
std::string vformat(const char* format, va_list ap) {
    // The measuring pass uses up its va_list, so it works on a copy and leaves ap for the second
    // pass.
    va_list copy;
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::vector<char> buf(std::size_t(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, ap);
    return std::string(buf.data(), std::size_t(n));
}

#ifdef NDEBUG
constexpr bool kEcho = false;
#else
constexpr bool kEcho = true;
#endif
}  // namespace

std::string formatString(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    return s;
}

void log(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    if (kEcho) std::fprintf(stderr, "%s\n", s.c_str());
    Trace::event("log").str("text", s);
}

void androidLog(LogPriority priority, const char* tag, const char* text) {
    if (kEcho) std::fprintf(stderr, "%d/%s: %s\n", int(priority), tag, text);
    Trace::event("log").str("text", text).str("tag", tag).integer("priority", int(priority));
}

void warn(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::string s = vformat(format, ap);
    va_end(ap);
    std::fprintf(stderr, "warning: %s\n", s.c_str());
    Trace::event("log").str("text", "warning: " + s);
}

}  // namespace engine
