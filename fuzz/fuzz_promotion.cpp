// The promotion feeds: the game's tag reader (getData) and tag stripper (stripTags) over any text
// a server may answer with. The first line of the input is also used as a tag of its own.
#include "FuzzSupport.h"

#include "promo/Promotion.h"

#include <cstdlib>
#include <string>

namespace {

Promotion& promotion() {
    static Promotion* p = new Promotion();  // lives for the process, as the game's does
    return *p;
}

void checkItems(std::string text, const std::string& tag) {
    const std::string before = text;
    std::vector<std::string> items = promotion().getData(text, tag);
    if (text != before) std::abort();  // reading leaves the feed as it was
    std::size_t from = 0;
    for (const std::string& item : items) {
        // Each item is the text between a "<tag...>" and the next "</tag", in order.
        std::size_t at = text.find(item, from);
        if (at == std::string::npos) std::abort();
        if (item.find("</" + tag) != std::string::npos) std::abort();
        from = at + item.size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::text(data, size);
    for (const char* tag : {"portrait", "landscape", "link", "showAd", "name", "image"}) checkItems(text, tag);
    std::size_t nl = text.find('\n');
    if (nl != std::string::npos && nl <= 32) checkItems(text.substr(nl + 1), text.substr(0, nl));

    std::string stripped = text;
    promotion().stripTags(stripped);
    if (stripped.find('<') != std::string::npos || stripped.size() > text.size()) std::abort();
    std::string again = stripped;
    promotion().stripTags(again);
    if (again != stripped) std::abort();
    return 0;
}
