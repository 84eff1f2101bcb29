/*
 * Forwards advertisement calls to static methods of the host's activity class, passing the
 * placement number through unchanged. The constructor also asks the host once for an identifier
 * and keeps it.
 */
#include "promo/Root.h"

#include <engine/platform/HostBridge.h>

using engine::HostBridge;

Root* Root::RootObject = nullptr;

Root* Root::getInstance() {
    if (!RootObject) RootObject = new Root();
    return RootObject;
}

Root::Root() : uniqueId("1234567890") {
    // An empty result leaves the default from the initialiser list.
    if (auto id =
            HostBridge::getInstance()->callStaticString(kHostActivityClass, "getUniqueID", "()Ljava/lang/String;"))
        uniqueId = *id;
}

void Root::loadAds(int placement) {
    HostBridge::getInstance()->callStaticVoidInt(kHostActivityClass, "loadAd", "(I)V", placement);
}

void Root::showAds(int placement) {
    HostBridge::getInstance()->callStaticVoidInt(kHostActivityClass, "showAd", "(I)V", placement);
}

void Root::hideAds(int placement) {
    HostBridge::getInstance()->callStaticVoidInt(kHostActivityClass, "hideAd", "(I)V", placement);
}
