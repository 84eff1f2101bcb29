// assetnames: the build step that fails when the game's code asks for an asset the built assets
// lack, or looks up an animation or a node path that no layout has.
//
//   assetnames --root ASSET_DIR --sources SRC_DIR --names NAMES_FILE [--search DIR]... [--list] DIR...
//
// --list prints every name found, one "FILE:LINE: KIND NAME" a line on stdout, before checking.
// Every .cpp and .h under SRC_DIR/DIR is read with its comments, character literals and
// preprocessor lines left out. What it checks:
//
//   - Names: a string literal ending in .png .jpg .jpeg .mp3 .wav .ogg .csb or .plist is an asset
//     name ("home.png", "sounds/selection.mp3", "levelUpMenu.csb"); it must be found as FileUtils
//     finds it (a bare name in the root or a search directory; a name with a directory part
//     relative to the root, then to each search directory). A .plist must parse and have its
//     texture.
//   - Built names: a name put together at run time ("sounds/ex_" + n + ".mp3", a format string
//     "dressup/%s/btn_%d.png", or a call of a declared helper such as randomSound("sounds/mu_", 4))
//     must match a `built` line of NAMES_FILE, whose every value must be there. A built name no
//     line declares is an error; so is a line no code builds any more.
//   - Animations and node paths: a literal given to play("...") must be an animation of some
//     built layout; a literal path given to need(root, "...") / findByPath("...") /
//     getChildByName("...") must be a chain of child names in some built layout (nested layouts
//     expanded). Which layout a call means is only known at run time, so this catches names no
//     layout has (a misspelling), not a name looked up in the wrong layout.
//
// NAMES_FILE (one entry a line, # starts a comment):
//
//   built   PATTERN               {a..b} is a range of integers, {x,y} a list of words
//   helper  FUNCTION SUFFIX FILE  FUNCTION(... "prefix" ...) builds prefix + value + SUFFIX; FILE
//                                 holds the build from its parameter (prefix + ... + SUFFIX)
//   written PATTERN               a name that is no asset: a file the game writes or downloads into
//                                 the writable directory, or a settings key
//   node    NAME                  a node the code makes and names itself (no layout has it)
//
// Each problem is one line "FILE:LINE: ..." on stderr; exit status 1 when there is any, 2 for a
// bad command line.
#include "app/SearchPaths.h"

#include <engine/base/Ref.h>
#include <engine/fx/ParticleSystem.h>
#include <engine/layout/ActionTimeline.h>
#include <engine/layout/LayoutLoader.h>
#include <engine/platform/FileUtils.h>
#include <engine/scene/Director.h>
#include <engine/scene/Node.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "FILE:LINE" and what is wrong there.
std::vector<std::pair<std::string, std::string>> problems;

void problem(const std::string& where, int line, const std::string& what) {
    problems.emplace_back(where + ":" + std::to_string(line), what);
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const char* assetKind(const std::string& name) {
    static const std::pair<const char*, const char*> kinds[] = {
        {".png", "image"}, {".jpg", "image"}, {".jpeg", "image"}, {".mp3", "sound"},
        {".wav", "sound"}, {".ogg", "sound"}, {".csb", "layout"}, {".plist", "particle"},
    };
    for (const auto& [ext, kind] : kinds) {
        std::size_t n = std::strlen(ext);
        if (name.size() >= n && name.compare(name.size() - n, n, ext) == 0) return kind;
    }
    return nullptr;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// --- the lexer --------------------------------------------------------------------------------------

enum class Tok { Literal, Word, Punct };

struct Token {
    Tok kind;
    std::string text;  // a literal's contents (escapes kept as written, adjacent literals joined)
    int line;
};

std::vector<Token> lex(const std::string& s) {
    std::vector<Token> out;
    int line = 1;
    bool lineStart = true;  // only blanks since the last newline: a # starts a directive
    std::size_t i = 0, n = s.size();
    auto add = [&](Tok k, std::string text, int at) {
        if (k == Tok::Literal && !out.empty() && out.back().kind == Tok::Literal) {
            out.back().text += text;  // "ab" "cd" is one literal
            return;
        }
        out.push_back({k, std::move(text), at});
    };
    while (i < n) {
        char c = s[i];
        if (c == '\n') {
            ++line;
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {  // a directive, with its continuation lines
            while (i < n && s[i] != '\n') {
                if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            i += 2;
            while (i < n && !(s[i] == '*' && i + 1 < n && s[i + 1] == '/')) line += s[i++] == '\n';
            i += 2;
            continue;
        }
        if (c == 'R' && i + 1 < n && s[i + 1] == '"') {  // R"delim( ... )delim"
            std::size_t open = s.find('(', i + 2);
            if (open == std::string::npos) break;
            std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
            std::size_t end = s.find(close, open + 1);
            if (end == std::string::npos) end = n;
            int at = line;
            std::string body = s.substr(open + 1, end - open - 1);
            line += int(std::count(body.begin(), body.end(), '\n'));
            add(Tok::Literal, body, at);
            i = std::min(n, end + close.size());
            continue;
        }
        if (c == '"' || c == '\'') {
            std::string body;
            std::size_t j = i + 1;
            while (j < n && s[j] != c && s[j] != '\n') {
                if (s[j] == '\\' && j + 1 < n) body += s[j++];
                body += s[j++];
            }
            if (c == '"') add(Tok::Literal, body, line);
            i = j + 1;
            continue;
        }
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            add(Tok::Word, s.substr(i, j - i), line);
            i = j;
            continue;
        }
        static const char* pairs[] = {"::", "->", "<<", ">>", "&&", "||", "==", "!=", "<=", ">=", "+=", "++"};
        std::string p(1, c);
        for (const char* two : pairs)
            if (s.compare(i, 2, two) == 0) p = two;
        add(Tok::Punct, p, line);
        i += p.size();
    }
    return out;
}

bool isPunct(const Token& t, const char* p) { return t.kind == Tok::Punct && t.text == p; }

// --- names built from pieces ------------------------------------------------------------------------

// A name as literal pieces with a value between each two: "sounds/ex_" + n + ".mp3" is
// {"sounds/ex_", ".mp3"}; a name that starts with a value has an empty first piece.
using Pieces = std::vector<std::string>;

std::string shape(const Pieces& p) {
    std::string s;
    for (std::size_t i = 0; i < p.size(); ++i) s += (i ? " + ... + " : "") + inQuotes(p[i]);
    if (!p.empty() && p.front().empty()) s = "... + " + inQuotes(p.back());
    return s;
}

// A printf format's pieces ("dressup/%s/btn_%d.png"), or none when it holds no conversion.
Pieces formatPieces(const std::string& f) {
    Pieces out(1);
    bool any = false;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            out.back() += f[i];
        } else if (i + 1 < f.size() && f[i + 1] == '%') {
            out.back() += '%';
            ++i;
        } else {
            std::size_t j = i + 1;
            while (j < f.size() && std::strchr("0123456789.-+ #lhz", f[j])) ++j;
            i = j;
            out.emplace_back();
            any = true;
        }
    }
    return any ? out : Pieces{};
}

// The token range [from, to] of the operand chain that ends at `end` (an expression joined by + at
// the top level): walks back to the first token at the same depth that cannot be in it.
std::size_t exprStart(const std::vector<Token>& t, std::size_t end) {
    int depth = 0;
    std::size_t i = end;
    while (i > 0) {
        const Token& p = t[i - 1];
        if (p.kind == Tok::Punct) {
            if (p.text == ")" || p.text == "]") {
                ++depth;
            } else if (p.text == "(" || p.text == "[") {
                if (depth == 0) break;
                --depth;
            } else if (depth == 0 && !(p.text == "+" || p.text == "." || p.text == "->" || p.text == "::" ||
                                       p.text == "<" || p.text == ">")) {
                break;
            }
        } else if (p.kind == Tok::Word && depth == 0 && p.text == "return") {
            break;
        }
        --i;
    }
    return i;
}

// The pieces of the + chain from..end: an operand that is one literal (or std::string("...")) adds
// to the current piece, anything else is a value that starts the next piece.
Pieces chainPieces(const std::vector<Token>& t, std::size_t from, std::size_t end) {
    Pieces out(1);
    bool lastWasValue = false;
    auto operand = [&](std::size_t a, std::size_t b) {  // tokens [a, b)
        const Token* lit = nullptr;
        if (b == a + 1 && t[a].kind == Tok::Literal) lit = &t[a];
        if (b == a + 6 && t[a].text == "std" && t[a + 2].text == "string" && isPunct(t[a + 3], "(") &&
            t[a + 4].kind == Tok::Literal && isPunct(t[a + 5], ")"))
            lit = &t[a + 4];
        if (lit) {
            out.back() += lit->text;
        } else if (!lastWasValue) {
            out.emplace_back();
        }
        lastWasValue = !lit;
    };
    int depth = 0;
    std::size_t opStart = from;
    for (std::size_t i = from; i <= end; ++i) {
        if (isPunct(t[i], "(") || isPunct(t[i], "[")) ++depth;
        if (isPunct(t[i], ")") || isPunct(t[i], "]")) --depth;
        if (depth == 0 && isPunct(t[i], "+")) {
            operand(opStart, i);
            opStart = i + 1;
        }
    }
    operand(opStart, end + 1);
    return out;
}

// --- the names file ---------------------------------------------------------------------------------

struct Pattern {
    std::string text;
    Pieces pieces;
    std::vector<std::vector<std::string>> values;  // one list per value between two pieces
    int line = 0;
    bool used = false;

    bool matches(const std::string& name) const {
        for (const std::string& n : expand())
            if (n == name) return true;
        return false;
    }
    std::vector<std::string> expand() const {
        std::vector<std::string> out{pieces[0]};
        for (std::size_t g = 0; g < values.size(); ++g) {
            std::vector<std::string> next;
            for (const std::string& head : out)
                for (const std::string& v : values[g]) next.push_back(head + v + pieces[g + 1]);
            out = std::move(next);
        }
        return out;
    }
};

struct Helper {
    std::string function, suffix, file;
    int line = 0;
    bool built = false;
};

struct Names {
    std::string file;  // as shown in messages
    std::vector<Pattern> built, written;
    std::vector<Helper> helpers;
    std::set<std::string> codeNodes;
};

bool parsePattern(const std::string& text, Pattern& p, std::string& why) {
    p.text = text;
    p.pieces.assign(1, "");
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '{') {
            if (text[i] == '}') return why = "a \"}\" without its \"{\"", false;
            p.pieces.back() += text[i];
            continue;
        }
        std::size_t close = text.find('}', i);
        if (close == std::string::npos) return why = "a \"{\" without its \"}\"", false;
        std::string body = text.substr(i + 1, close - i - 1);
        std::vector<std::string> vals;
        std::size_t dots = body.find("..");
        if (dots != std::string::npos) {
            char* end = nullptr;
            std::string a = body.substr(0, dots), b = body.substr(dots + 2);
            long lo = std::strtol(a.c_str(), &end, 10);
            bool okA = !a.empty() && *end == 0;
            long hi = std::strtol(b.c_str(), &end, 10);
            bool okB = !b.empty() && *end == 0;
            if (!okA || !okB || hi < lo || hi - lo > 1000)
                return why = "\"{" + body + "}\" is not a range of integers {a..b} with a <= b", false;
            for (long v = lo; v <= hi; ++v) vals.push_back(std::to_string(v));
        } else {
            std::stringstream ss(body);
            for (std::string w; std::getline(ss, w, ',');) {
                if (w.empty()) return why = "\"{" + body + "}\" has an empty word", false;
                vals.push_back(w);
            }
            if (vals.empty()) return why = "\"{}\" has no value", false;
        }
        p.values.push_back(vals);
        p.pieces.emplace_back();
        i = close;
    }
    return true;
}

Names readNames(const fs::path& path, const std::string& shown) {
    Names names;
    names.file = shown;
    std::ifstream in(path);
    if (!in) {
        problem(shown, 0, "cannot read the names file");
        return names;
    }
    int line = 0;
    for (std::string text; std::getline(in, text);) {
        ++line;
        text = text.substr(0, text.find('#'));
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        std::string why;
        if ((w[0] == "built" || w[0] == "written") && w.size() == 2) {
            Pattern p;
            p.line = line;
            if (!parsePattern(w[1], p, why)) {
                problem(shown, line, why);
            } else if (w[0] == "built" && !assetKind(w[1])) {
                problem(shown, line, "the built name " + inQuotes(w[1]) + " has no asset extension");
            } else {
                (w[0] == "built" ? names.built : names.written).push_back(p);
            }
        } else if (w[0] == "helper" && w.size() == 4) {
            names.helpers.push_back({w[1], w[2], w[3], line});
        } else if (w[0] == "node" && w.size() == 2) {
            names.codeNodes.insert(w[1]);
        } else {
            problem(shown, line,
                    "expected \"built PATTERN\", \"helper FUNCTION SUFFIX FILE\", \"written PATTERN\" or \"node "
                    "NAME\"");
        }
    }
    return names;
}

// --- what the code asks for -------------------------------------------------------------------------

struct Use {
    std::string file;
    int line;
    std::string name;  // a whole name, an animation or a node path
    Pieces pieces;     // a built name
};

struct Uses {
    std::vector<Use> names, built, anims, nodes;
    // Builds from a value the check cannot see (a helper's parameter): file and line.
    std::vector<Use> opaque;
};

// The first string literal among the arguments of the call whose "(" is at `open`, or npos.
std::size_t firstLiteralArg(const std::vector<Token>& t, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (isPunct(t[i], "(")) ++depth;
        if (isPunct(t[i], ")") && --depth == 0) return std::string::npos;
        if (depth == 1 && t[i].kind == Tok::Literal) return i;
    }
    return std::string::npos;
}

// The argument `index` (0-based) of the call at `open` when it is exactly one literal, or npos.
std::size_t literalArg(const std::vector<Token>& t, std::size_t open, int index) {
    int depth = 0, arg = 0;
    std::size_t start = open + 1;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (isPunct(t[i], "(") || isPunct(t[i], "[") || isPunct(t[i], "{")) ++depth;
        bool close = isPunct(t[i], ")") || isPunct(t[i], "]") || isPunct(t[i], "}");
        if (close) --depth;
        if ((depth == 1 && isPunct(t[i], ",")) || (close && depth == 0)) {
            if (arg == index) return (i == start + 1 && t[start].kind == Tok::Literal) ? start : std::string::npos;
            ++arg;
            start = i + 1;
        }
        if (depth == 0) return std::string::npos;
    }
    return std::string::npos;
}

void scanFile(const std::string& shown, const std::string& text, const Names& names, Uses& uses) {
    std::vector<Token> t = lex(text);
    for (std::size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        bool prevPlus = i > 0 && isPunct(t[i - 1], "+");
        bool nextPlus = i + 1 < t.size() && isPunct(t[i + 1], "+");
        if (k.kind == Tok::Literal) {
            Pieces fmt = formatPieces(k.text);
            if (!fmt.empty() && assetKind(fmt.back())) {
                (fmt.front().empty() ? uses.opaque : uses.built).push_back({shown, k.line, k.text, fmt});
            } else if (assetKind(k.text) && prevPlus) {
                std::size_t from = exprStart(t, i);
                Pieces p = chainPieces(t, from, i);
                (p.front().empty() ? uses.opaque : uses.built).push_back({shown, k.line, "", p});
            } else if (assetKind(k.text) && !nextPlus && k.text.front() != '.') {
                uses.names.push_back({shown, k.line, k.text, {}});
            }
            continue;
        }
        if (k.kind != Tok::Word || i + 1 >= t.size() || !isPunct(t[i + 1], "(")) continue;
        bool member = i > 0 && (isPunct(t[i - 1], ".") || isPunct(t[i - 1], "->"));
        for (const Helper& h : names.helpers) {
            if (k.text != h.function) continue;
            std::size_t lit = firstLiteralArg(t, i + 1);
            if (lit != std::string::npos) uses.built.push_back({shown, t[lit].line, "", {t[lit].text, h.suffix}});
        }
        std::size_t lit = std::string::npos;
        if (k.text == "play" && member) {
            if ((lit = literalArg(t, i + 1, 0)) != std::string::npos)
                uses.anims.push_back({shown, t[lit].line, t[lit].text, {}});
        } else if (k.text == "need") {
            lit = literalArg(t, i + 1, 1);
        } else if ((k.text == "findByPath" || k.text == "getChildByName") && member) {
            lit = literalArg(t, i + 1, 0);
        } else {
            continue;
        }
        if (lit != std::string::npos && k.text != "play") uses.nodes.push_back({shown, t[lit].line, t[lit].text, {}});
    }
}

// --- what the built layouts hold --------------------------------------------------------------------

struct LayoutIndex {
    std::set<std::string> anims;
    std::set<std::string> chains;  // every chain of child names ("center/head/mask") in any layout

    void addTree(const engine::Node* n, std::vector<std::string>& path) {
        for (const engine::Node* c : n->getChildren()) {
            path.push_back(c->getName());
            for (std::size_t from = 0; from < path.size(); ++from) {
                std::string chain;
                for (std::size_t j = from; j < path.size(); ++j) chain += (j > from ? "/" : "") + path[j];
                chains.insert(chain);
            }
            addTree(c, path);
            path.pop_back();
        }
    }
};

LayoutIndex indexLayouts(const fs::path& root) {
    LayoutIndex index;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root, ec)) {
        if (!e.is_regular_file() || e.path().extension() != ".csb") continue;
        std::string name = fs::relative(e.path(), root).string();
        if (engine::Node* tree = engine::LayoutLoader::createNode(name)) {
            std::vector<std::string> path;
            index.addTree(tree, path);
        }
        if (engine::ActionTimeline* tl = engine::LayoutLoader::createTimeline(name))
            for (const std::string& a : tl->getAnimationNames()) index.anims.insert(a);
        engine::AutoreleasePool::drain();
    }
    return index;
}

// --- the checks -------------------------------------------------------------------------------------

// Empty when `name` is there as the game finds it, else why not.
std::string findAsset(const std::string& name) {
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    const char* kind = assetKind(name);
    if (fu->fullPathForFilename(name).empty()) return std::string("missing ") + kind + " " + inQuotes(name);
    if (std::string(kind) != "particle") return {};
    std::string text, error;
    engine::ParticleConfig config;
    if (!fu->readFile(name, text) || !engine::ParticleConfig::parse(text, config, error))
        return "particle file " + inQuotes(name) + ": " + error;
    if (!config.textureFileName.empty() && engine::ParticleSystem::findTexture(name, config.textureFileName).empty())
        return "missing texture " + inQuotes(config.textureFileName) + " of particle file " + inQuotes(name);
    return {};
}

bool isWritten(const Names& names, const Use& u) {
    for (const Pattern& w : names.written)
        if (u.pieces.empty() ? w.matches(u.name) : w.pieces == u.pieces) return true;
    return false;
}

void check(Names& names, const Uses& uses, const LayoutIndex& layouts) {
    std::map<std::string, std::string> found;  // name -> problem ("" when there)
    auto lookUp = [&](const std::string& name) -> const std::string& {
        auto it = found.find(name);
        if (it == found.end()) it = found.emplace(name, findAsset(name)).first;
        return it->second;
    };

    for (const Use& u : uses.names) {
        if (isWritten(names, u)) continue;
        if (const std::string& why = lookUp(u.name); !why.empty()) problem(u.file, u.line, why);
    }

    for (const Use& u : uses.built) {
        if (isWritten(names, u)) continue;
        bool declared = false;
        for (Pattern& p : names.built) {
            if (p.pieces != u.pieces) continue;
            declared = p.used = true;
            for (const std::string& name : p.expand())
                if (const std::string& why = lookUp(name); !why.empty())
                    problem(u.file, u.line,
                            why + " (built as " + inQuotes(p.text) + ", " + names.file + ":" + std::to_string(p.line) +
                                ")");
        }
        if (!declared)
            problem(u.file, u.line,
                    "the name " + shape(u.pieces) + " is built at run time: declare its values in " + names.file +
                        " (built " + u.pieces.front() + "{...}" + u.pieces.back() + ")");
    }
    for (const Pattern& p : names.built)
        if (!p.used) problem(names.file, p.line, "no game source builds " + inQuotes(p.text) + " any more");

    for (const Use& u : uses.opaque) {
        bool known = false;
        for (Helper& h : names.helpers)
            if (h.file == u.file && u.pieces.back() == h.suffix) known = h.built = true;
        if (!known)
            problem(u.file, u.line,
                    "a name ending in " + inQuotes(u.pieces.back()) +
                        " is built from a value the check cannot see: start it with a literal, or declare the function "
                        "as a helper in " +
                        names.file);
    }
    for (const Helper& h : names.helpers)
        if (!h.built)
            problem(names.file, h.line,
                    h.file + " builds no name ending in " + inQuotes(h.suffix) + " for " + h.function);

    for (const Use& u : uses.anims)
        if (!layouts.anims.count(u.name)) problem(u.file, u.line, "no layout has an animation " + inQuotes(u.name));
    for (const Use& u : uses.nodes) {
        std::string path;  // findByPath skips empty parts
        std::stringstream ss(u.name);
        for (std::string part; std::getline(ss, part, '/');)
            if (!part.empty()) path += (path.empty() ? "" : "/") + part;
        if (path.empty() || names.codeNodes.count(path)) continue;
        if (!layouts.chains.count(path)) problem(u.file, u.line, "no layout has a node path " + inQuotes(u.name));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, sources, namesFile;
    std::vector<std::string> search, dirs;
    bool searchGiven = false, list = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--list") {
            list = true;
        } else if ((a == "--root" || a == "--sources" || a == "--names" || a == "--search") && i + 1 < argc) {
            std::string v = argv[++i];
            if (a == "--root") root = v;
            if (a == "--sources") sources = v;
            if (a == "--names") namesFile = v;
            if (a == "--search") search.push_back(v), searchGiven = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "assetnames: unknown option %s\n", a.c_str());
            return 2;
        } else {
            dirs.push_back(a);
        }
    }
    if (root.empty() || sources.empty() || namesFile.empty() || dirs.empty()) {
        std::fprintf(
            stderr,
            "usage: assetnames --root ASSET_DIR --sources SRC_DIR --names NAMES_FILE [--search DIR]... [--list] "
            "DIR...\n");
        return 2;
    }
    if (!searchGiven) search.assign(std::begin(kAssetSearchPaths), std::end(kAssetSearchPaths));

    root = fs::absolute(root).string();  // FileUtils reads a full path it found through the root again
    engine::FileUtils* fu = engine::FileUtils::getInstance();
    fu->setAssetRoot(root);
    fu->clearSearchPaths();
    for (const std::string& s : search) fu->addSearchPath(s);

    auto shownPath = [&](const fs::path& p) {
        std::error_code ec;
        fs::path rel = fs::relative(p, sources, ec);
        return (ec || rel.empty() || *rel.begin() == "..") ? p.string() : rel.string();
    };
    Names names = readNames(namesFile, shownPath(namesFile));

    Uses uses;
    std::size_t files = 0;
    for (const std::string& d : dirs) {
        fs::path dir = fs::path(sources) / d;
        if (!fs::is_directory(dir)) {
            problems.emplace_back(dir.string(), "not a directory");
            continue;
        }
        std::vector<fs::path> list;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
                list.push_back(e.path());
        std::sort(list.begin(), list.end());
        for (const fs::path& p : list) {
            scanFile(shownPath(p), readAll(p), names, uses);
            ++files;
        }
    }

    if (list) {
        auto print = [](const std::vector<Use>& v, const char* kind) {
            for (const Use& u : v)
                std::printf("%s:%d: %s %s\n", u.file.c_str(), u.line, kind,
                            u.pieces.empty() ? u.name.c_str() : shape(u.pieces).c_str());
        };
        print(uses.names, "name");
        print(uses.built, "built");
        print(uses.opaque, "opaque");
        print(uses.anims, "animation");
        print(uses.nodes, "node");
    }

    LayoutIndex layouts = indexLayouts(root);
    check(names, uses, layouts);
    engine::Director::reset();

    for (const auto& [where, what] : problems) std::fprintf(stderr, "%s: error: %s\n", where.c_str(), what.c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "assetnames: %zu problem(s) in %zu source file(s) against %s\n", problems.size(), files,
                     root.c_str());
        return 1;
    }
    return 0;
}
