#include <engine/base/NumberText.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool equalsNoCase(std::string_view a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

/// "nan" followed by nothing or by "(" letters, digits and '_' ")".
bool isNanText(std::string_view s) {
    if (s.size() < 3 || !equalsNoCase(s.substr(0, 3), "nan")) return false;
    s.remove_prefix(3);
    if (s.empty()) return true;
    if (s.front() != '(' || s.back() != ')') return false;
    for (char c : s.substr(1, s.size() - 2))
        if (!(isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    return true;
}

/// digits [. digits] [e|E [+|-] digits], with at least one digit before the exponent.
bool isDecimalText(std::string_view s) {
    std::size_t i = 0, digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t start = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (i == start) return false;
    }
    return i == s.size();
}

}  // namespace

bool parseDouble(std::string_view text, double& out) {
    std::string_view body = text;
    bool negative = !body.empty() && body.front() == '-';
    if (negative) body.remove_prefix(1);
    if (equalsNoCase(body, "inf") || equalsNoCase(body, "infinity")) {
        out = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (isNanText(body)) {
        out = negative ? -std::nan("") : std::nan("");
        return true;
    }
    if (!isDecimalText(body)) return false;
    // strtod reads the same grammar (and more); the text is checked above, so it reads all of it.
    std::string copy(text);
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    // Out of range: an overflow, or an underflow to zero of a number that is not zero.
    if (errno == ERANGE && (std::isinf(v) || v == 0)) return false;
    out = v;
    return true;
}

std::string shortestText(float v) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    // The fewest significant digits that read back as v: printf rounds correctly, so the first
    // precision that round-trips gives them (at most 9 for a float).
    char sci[32];
    int precision = 1;
    for (; precision <= 9; ++precision) {
        std::snprintf(sci, sizeof sci, "%.*e", precision - 1, double(v));
        if (std::strtof(sci, nullptr) == v) break;
    }
    // sci is [-]d[.ddd]e[+-]XX: its digits and its exponent.
    std::string digits;
    const char* p = sci;
    bool negative = *p == '-';
    if (negative) ++p;
    for (; *p && *p != 'e'; ++p)
        if (isDigit(*p)) digits += *p;
    int exponent = std::atoi(p + 1);
    std::string scientific = sci;

    std::string fixed;
    int n = int(digits.size());
    if (exponent >= 0) {
        if (n <= exponent + 1) {
            // A whole number is written with its exact digits (as many as the padded shortest
            // ones: 119024888, not 119024890).
            char exact[64];
            std::snprintf(exact, sizeof exact, "%.0f", double(v < 0 ? -v : v));
            fixed = exact;
        } else {
            fixed = digits.substr(0, std::size_t(exponent + 1)) + "." + digits.substr(std::size_t(exponent + 1));
        }
    } else {
        fixed = "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    }
    if (negative) fixed.insert(fixed.begin(), '-');
    return fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace engine
