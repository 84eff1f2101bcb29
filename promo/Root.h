// Root: the process-wide bridge to the host activity's advertisement methods. Placement 1 is the
// banner, 2 the interstitial. Created on first use through RootObject and never destroyed.
#pragma once

#include <string>

class Root {
public:
    /// The one bridge; created on first use.
    static Root* RootObject;
    static Root* getInstance();

    /// Asks the host for its device identifier ("1234567890" when the host has none).
    Root();
    void loadAds(int placement);
    void showAds(int placement);
    void hideAds(int placement);

    std::string uniqueId;
};

inline constexpr const char* kHostActivityClass = "org/velmora/cpp/AppActivity";
