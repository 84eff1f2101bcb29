#include <engine/qa/TextFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace engine::qa {

bool readTextFile(const std::string& path, std::string& out, std::string& why) {
    std::error_code ec;
    fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) {
        why = ec ? ec.message() : std::string("no such file");
        return false;
    }
    // A folder opens as a stream that reads as empty: refuse anything that is not a file.
    if (fs::is_directory(st)) {
        why = "it is a folder, not a file";
        return false;
    }
    if (!fs::is_regular_file(st)) {
        why = "not a regular file";
        return false;
    }
    auto tooLarge = [&](std::uintmax_t bytes) {
        why = "it is " + std::to_string(bytes) + " bytes, over the limit of " + std::to_string(kMaxTextFileBytes) +
              " bytes (1 MiB)";
        return false;
    };
    std::uintmax_t size = fs::file_size(path, ec);
    if (!ec && size > kMaxTextFileBytes) return tooLarge(size);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    // At most one byte past the limit, should the file grow while it is read.
    std::string text(std::size_t(ec ? kMaxTextFileBytes : std::min<std::uintmax_t>(size, kMaxTextFileBytes)) + 1, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    if (in.bad()) {
        why = "read error";
        return false;
    }
    text.resize(std::size_t(in.gcount()));
    if (text.size() > kMaxTextFileBytes) return tooLarge(text.size());
    out = std::move(text);
    return true;
}

std::string printable(const std::string& s) {
    constexpr std::size_t kLimit = 80;
    std::string out;
    std::size_t i = 0;
    // The limit is tested before each append, so the text can pass it: 79 bytes plus a
    // four-character escape make 83, and the dots 86.
    while (i < s.size() && out.size() < kLimit) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c < 0x7f) {
            out += char(c);
            ++i;
            continue;
        }
        // The length of a well-formed UTF-8 sequence starting here (0 when it is not one).
        std::size_t n = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
        bool ok = n > 0 && i + n <= s.size();
        for (std::size_t k = 1; ok && k < n; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
        if (ok) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02x", c);
        out += b;
        // Only one byte is consumed, so a bad lead byte does not swallow valid text after it.
        ++i;
    }
    if (i < s.size()) out += "...";
    return out;
}

}  // namespace engine::qa
