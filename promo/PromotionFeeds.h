// promo/PromotionFeeds.h
// The two promotion feed addresses, empty by default; the desktop entry sets them from
// --feed-bigbanner and --feed-moregames.
#pragma once
#include <string>
struct PromotionFeeds {
    std::string bigBanner;
    std::string moreGames;
};
/// The process-wide feed addresses (the promotion client reads them when it sends).
PromotionFeeds& promotionFeeds();
