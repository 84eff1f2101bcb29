// The trace's string quoting: whatever bytes a file name or a server's reply holds, the quoted
// string is one valid JSON string of valid UTF-8, and well-formed UTF-8 comes back unchanged.
#include "FuzzSupport.h"

#include <engine/qa/Trace.h>

#include <cstdlib>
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

// Undoes the JSON escapes of a quoted string (the quotes included); aborts on anything JSON
// does not allow inside a string.
std::string unquote(const std::string& q) {
    if (q.size() < 2 || q.front() != '"' || q.back() != '"') std::abort();
    std::string out;
    for (std::size_t i = 1; i + 1 < q.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(q[i]);
        if (c < 0x20 || c == '"') std::abort();
        if (c != '\\') {
            out += char(c);
            continue;
        }
        if (++i + 1 >= q.size()) std::abort();  // a backslash just before the closing quote
        switch (q[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (i + 5 >= q.size()) std::abort();
                long v = std::strtol(q.substr(i + 1, 4).c_str(), nullptr, 16);
                i += 4;
                if (v < 0x80) {
                    out += char(v);
                } else if (v == 0xFFFD) {
                    out += "\xEF\xBF\xBD";
                } else {
                    std::abort();  // the writer escapes only control characters and U+FFFD
                }
                break;
            }
            default:
                std::abort();
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input = fuzzsupport::text(data, size);
    const std::string quoted = engine::Trace::quote(input);
    if (!wellFormed(quoted)) std::abort();
    const std::string back = unquote(quoted);
    if (!wellFormed(back)) std::abort();
    if (wellFormed(input) && back != input) std::abort();
    return 0;
}
