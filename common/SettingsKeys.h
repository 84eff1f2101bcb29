// Every key the game keeps in the settings store, letter for letter, with its type.
// The host side of the app shares the store, so keys the game writes but never reads are kept too.
#pragma once

#include <string>

namespace keys {

// Sound and the global touch gate (bool).
inline constexpr const char* soundState = "soundState";    // default true
inline constexpr const char* effectState = "effectState";  // default true; read, not used
inline constexpr const char* touchState = "touchState";    // default true: the touch gate

// Reset to false at every launch (bool).
inline constexpr const char* downloadBigBanner = "downloadBigBanner";
inline constexpr const char* downloadmoreapps = "downloadmoreapps";
inline constexpr const char* dDone = "dDone";
inline constexpr const char* exitVisible = "exitVisible";

// Reset when the splash is built.
inline constexpr const char* rulesMetaResponce = "rulesMetaResponce";                    // string
inline constexpr const char* rulesExitMetaResponce = "rulesExitMetaResponce";            // string
inline constexpr const char* exitImagePath = "exitImagePath";                            // string, default "NULL"
inline constexpr const char* adImagePath = "adImagePath";                                // string
inline constexpr const char* newImagePath = "newImagePath";                              // string
inline constexpr const char* laodingImages = "laodingImages";                            // bool
inline constexpr const char* downloadAdImageComplete = "downloadAdImageComplete";        // bool
inline constexpr const char* downloadExitImageComplete = "downloadExitImageComplete";    // bool, default false
inline constexpr const char* downloadThumbImageComplete = "downloadThumbImageComplete";  // bool

// Main menu (bool).
inline constexpr const char* bannerAllowed = "bannerAllowed";

// Promotion client.
inline constexpr const char* rulesloadBiggerBannerResponce = "rulesloadBiggerBannerResponce";  // string
inline constexpr const char* rulesloadMoreAppResponce = "rulesloadMoreAppResponce";            // string
inline constexpr const char* internetoff = "internetoff";                                      // bool
/// string: "BiggBannerlinkget" + n
inline std::string biggBannerLink(int n) { return "BiggBannerlinkget" + std::to_string(n); }
/// string: "moregameName" + n
inline std::string moreGameName(int n) { return "moregameName" + std::to_string(n); }
/// string: "moregamelinkget" + n
inline std::string moreGameLink(int n) { return "moregamelinkget" + std::to_string(n); }
/// bool: "downloadComplete1" + "gameName" + n
inline std::string bigBannerDownloadComplete(int n) { return "downloadComplete1gameName" + std::to_string(n); }
/// string: "ImagePath" + "gameName" + n + ".png"
inline std::string bigBannerImagePath(int n) { return "ImagePathgameName" + std::to_string(n) + ".png"; }
/// bool: "downloadComplete" + "moregameName" + n
inline std::string moreGameDownloadComplete(int n) { return "downloadCompletemoregameName" + std::to_string(n); }
/// string: "ImagePath" + "moregameName" + n + ".jpg"
inline std::string moreGameImagePath(int n) { return "ImagePathmoregameName" + std::to_string(n) + ".jpg"; }

// Ad loading screen.
inline constexpr const char* isOnLoading = "isOnLoading";      // bool, default false
inline constexpr const char* BigBannerload = "BigBannerload";  // bool
inline constexpr const char* useCase = "useCase";              // int, default 2
inline constexpr const char* load = "load";                    // int, default 5
inline constexpr const char* show = "show";                    // int, default 1
inline constexpr const char* isOnMain = "isOnMain";            // bool, default false

}  // namespace keys
