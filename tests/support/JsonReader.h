// A tiny JSON reader for tests and fuzz targets that check what the engine writes (dumps, trace
// lines): objects, arrays, strings, numbers, booleans and null. Strict where the writer must be:
// control characters inside strings and duplicate keys are refused. A \u escape above U+007F reads
// as '?' (the trace escapes only control characters and U+FFFD).
#pragma once

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace json {

// Parses a JSON text into a tree of variants that tests can query by key or index. Parsing is
// recursive descent over one shared cursor: each step starts at the cursor, moves it past what it
// consumed and returns false on the first error, which ends the whole parse with an empty
// optional. The result owns copies of its strings, so it does not depend on the input text
// afterwards. Lookups by key and the typed getters answer a mismatch with a fallback value, so a
// check on a wrong shape can fail without throwing; indexing by position is stricter.
struct Value;
using Object = std::map<std::string, Value>;
using Array = std::vector<Value>;

struct Value {
    // The variant starts as its first alternative, so a default-built Value is JSON null.
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> v;
    bool isObject() const { return std::holds_alternative<Object>(v); }
    bool isNumber() const { return std::holds_alternative<double>(v); }
    bool isString() const { return std::holds_alternative<std::string>(v); }
    bool isBool() const { return std::holds_alternative<bool>(v); }
    bool isArray() const { return std::holds_alternative<Array>(v); }
    // Tells an absent key from one whose value is null, which operator[] makes look alike.
    bool has(const std::string& k) const { return isObject() && std::get<Object>(v).count(k); }
    const Value& operator[](const std::string& k) const {
        // One shared null stands in for a missing key or a non-object, so a chain such as
        // v["a"]["b"] works even when "a" is absent.
        static const Value none{nullptr};
        if (!isObject()) return none;
        auto& o = std::get<Object>(v);
        auto it = o.find(k);
        return it == o.end() ? none : it->second;
    }
    // Throws for a value that is not an array (std::get) and for an index past the end (at).
    const Value& operator[](std::size_t i) const { return std::get<Array>(v).at(i); }
    // NAN equals nothing, itself included, so an equality check against a non-number fails.
    double num() const { return isNumber() ? std::get<double>(v) : NAN; }
    std::string str() const { return isString() ? std::get<std::string>(v) : std::string("<not a string>"); }
    bool boolean() const { return isBool() && std::get<bool>(v); }
    const Array& arr() const {
        static const Array none;
        return isArray() ? std::get<Array>(v) : none;
    }
};

// Keeps a reference to the text, so the string must outlive the reader. Use a reader for one
// document, since the cursor is never rewound.
class Reader {
public:
    explicit Reader(const std::string& s) : s_(s) {}
    std::optional<Value> document() {
        Value v;
        if (!value(v)) return std::nullopt;
        blanks();
        // Only blanks may follow the top-level value: "{} x" is refused although its object is
        // well formed.
        if (i_ != s_.size()) return std::nullopt;
        return v;
    }

private:
    void blanks() {
        while (i_ < s_.size() && std::isspace((unsigned char)s_[i_])) ++i_;
    }
    bool lit(const char* w) {
        std::size_t n = std::strlen(w);
        // compare() cuts the range at the end of the text, so a truncated "tru" is simply unequal
        // to "true". The cursor moves only on a match, which lets value() try one word after
        // another.
        if (s_.compare(i_, n, w) != 0) return false;
        i_ += n;
        return true;
    }
    bool string(std::string& out) {
        if (s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            char c = s_[i_++];
            // The cast keeps UTF-8 bytes from 0x80 up from looking negative where char is signed;
            // they are copied unchanged.
            if ((unsigned char)c < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            char e = s_[i_++];
            switch (e) {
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
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (i_ + 4 > s_.size()) return false;
                    unsigned cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                    i_ += 4;
                    if (cp < 0x80)
                        out += char(cp);
                    else
                        out += '?';  // the trace only escapes control characters
                    break;
                }
                default:
                    return false;
            }
        }
        // The text ended before the closing quote.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    bool value(Value& out) {
        blanks();
        if (i_ >= s_.size()) return false;
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            Object o;
            blanks();
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                out.v = std::move(o);
                return true;
            }
            while (true) {
                blanks();
                std::string k;
                // After a comma this demands another key, so a trailing comma as in {"a":1,} is
                // refused.
                if (i_ >= s_.size() || !string(k)) return false;
                blanks();
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                Value v;
                if (!value(v)) return false;
                // Tested before the store, because o[k] would silently replace the earlier value.
                if (o.count(k)) return false;  // duplicate keys are a fault of the writer
                o[k] = std::move(v);
                blanks();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (s_[i_] == '}') {
                    ++i_;
                    break;
                }
                return false;
            }
            out.v = std::move(o);
            return true;
        }
        if (c == '[') {
            ++i_;
            Array a;
            blanks();
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                out.v = std::move(a);
                return true;
            }
            while (true) {
                Value v;
                // A trailing comma fails here: in [1,] the nested call meets ']' and finds no
                // value.
                if (!value(v)) return false;
                a.push_back(std::move(v));
                blanks();
                if (i_ >= s_.size()) return false;
                if (s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (s_[i_] == ']') {
                    ++i_;
                    break;
                }
                return false;
            }
            out.v = std::move(a);
            return true;
        }
        if (c == '"') {
            std::string s;
            if (!string(s)) return false;
            out.v = std::move(s);
            return true;
        }
        if (lit("true")) {
            out.v = true;
            return true;
        }
        if (lit("false")) {
            out.v = false;
            return true;
        }
        if (lit("null")) {
            out.v = nullptr;
            return true;
        }
        // Whatever is left must be a number. The scan gathers characters loosely and leaves the
        // grammar to strtod.
        std::size_t b = i_;
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        while (i_ < s_.size() && (std::isdigit((unsigned char)s_[i_]) || std::strchr(".eE+-", s_[i_]))) ++i_;
        // Nothing was gathered, so the text here starts no known value, for example a misspelt
        // word such as "nul".
        if (b == i_) return false;
        char* end = nullptr;
        std::string num = s_.substr(b, i_ - b);
        double d = std::strtod(num.c_str(), &end);
        // strtod must use up the whole run: "1.2.3" stops at ".3" and a lone "-" converts nothing,
        // so both are refused.
        if (*end) return false;
        out.v = d;
        return true;
    }
    const std::string& s_;
    std::size_t i_ = 0;
};

// The temporary reader lives only for this expression, so its reference to s stays valid
// throughout.
inline std::optional<Value> parse(const std::string& s) { return Reader(s).document(); }

}  // namespace json
