/*
 * Holds one static pair of addresses, built on first call.
 */
#include "promo/PromotionFeeds.h"

PromotionFeeds& promotionFeeds() {
    static PromotionFeeds feeds;
    return feeds;
}
