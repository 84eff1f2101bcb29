// The trace's string quoting: whatever bytes a file name or a server's reply holds, the quoted
// string is one valid JSON string of valid UTF-8, and well-formed UTF-8 comes back unchanged.
#include "FuzzSupport.h"
#include "JsonReader.h"

#include <engine/base/Trace.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// An independent decoder: the code point at `i` (advancing `i`), or -1 when the bytes there are
// not well-formed UTF-8 (overlong forms, surrogates and values above U+10FFFF included).
long decode(const std::string& s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (n < 0) return -1;
    long cp = n == 0 ? c : n == 1 ? (c & 0x1F) : n == 2 ? (c & 0x0F) : (c & 0x07);
    if (i + std::size_t(n) >= s.size()) return -1;
    for (int k = 1; k <= n; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + std::size_t(k)]);
        if ((d & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (d & 0x3F);
    }
    static const long kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    i += std::size_t(n) + 1;
    return cp;
}

bool wellFormed(const std::string& s) {
    for (std::size_t i = 0; i < s.size();)
        if (decode(s, i) < 0) return false;
    return true;
}

// The writer escapes only control characters and bytes that are not UTF-8 (as U+FFFD).
bool onlyExpectedEscapes(const std::string& q) {
    for (std::size_t at = q.find("\\u"); at != std::string::npos; at = q.find("\\u", at + 2)) {
        std::size_t slashes = 0;  // "\\u" is an escaped backslash and a letter u
        for (std::size_t k = at; k > 0 && q[k - 1] == '\\'; --k) ++slashes;
        if (slashes % 2) continue;
        std::string hex = q.substr(at + 2, 4);
        if (hex != "fffd" &&
            !(hex.size() == 4 && hex.compare(0, 2, "00") == 0 && std::strtol(hex.c_str(), nullptr, 16) < 0x20))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input = fuzzsupport::text(data, size);
    const std::string quoted = engine::Trace::quote(input);
    if (!wellFormed(quoted)) std::abort();
    std::optional<json::Value> back = json::parse(quoted);
    if (!back || !back->isString() || !onlyExpectedEscapes(quoted)) std::abort();
    if (wellFormed(input) && back->str() != input) std::abort();
    return 0;
}
