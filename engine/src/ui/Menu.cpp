// MenuItem, MenuItemImage and Menu.
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/Sprite.h>
#include <engine/ui/Menu.h>

#include "ui/UiSupport.h"

namespace engine {

// --- MenuItem -----------------------------------------------------------------------------------

MenuItem::MenuItem() { setAnchorPoint(Vec2(0.5f, 0.5f)); }

MenuItem* MenuItem::create(Callback callback) { return makeRef<MenuItem>(std::move(callback)); }

bool MenuItem::init(Callback callback) {
    callback_ = std::move(callback);
    return true;
}

void MenuItem::activate() {
    if (!enabled_ || !callback_) return;
    // The call-back may replace itself or remove the item from its menu.
    RefPtr<MenuItem> self(this);
    // The copy keeps the function alive while it runs, even if the item is given another one
    // meanwhile.
    Callback cb = callback_;
    cb(this);
}

void MenuItem::selected() { selected_ = true; }
void MenuItem::unselected() { selected_ = false; }
void MenuItem::setEnabled(bool enabled) { enabled_ = enabled; }

// --- MenuItemImage ------------------------------------------------------------------------------

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     Callback callback) {
    return makeRef<MenuItemImage>(normalFile, selectedFile, std::string(), std::move(callback));
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, Callback callback) {
    return makeRef<MenuItemImage>(normalFile, selectedFile, disabledFile, std::move(callback));
}

bool MenuItemImage::init(const std::string& normalFile, const std::string& selectedFile,
                         const std::string& disabledFile, Callback callback) {
    MenuItem::init(std::move(callback));
    setNormalImage(Sprite::create(normalFile));
    // An empty name leaves the role unfilled, and showState then falls back to the normal image.
    if (!selectedFile.empty()) setSelectedImage(Sprite::create(selectedFile));
    if (!disabledFile.empty()) setDisabledImage(Sprite::create(disabledFile));
    return true;
}

// Puts an image into one of the three roles, where slot refers to the member itself. The item owns
// its images as children, and one sprite may serve several roles, so it is added once and removed
// when its last role is gone.
void MenuItemImage::replaceImage(Sprite*& slot, Sprite* image) {
    if (slot == image) return;
    Sprite* old = slot;
    // Assigned before the test below, which then sees the new roles. If A is both normal and
    // selected and B becomes selected, A is still normal_ and stays a child.
    slot = image;
    if (old && old != normal_ && old != selectedImage_ && old != disabled_) removeChild(old);
    if (image && image->getParent() != this) {
        if (image->getParent()) {
            // Leaving the old parent could drop the last reference. The extra one is given back
            // later through autorelease, after addChild has taken its own.
            image->retain();
            image->removeFromParent();
            image->autorelease();
        }
        // The image's corner is set on the item's origin, so that it fills the item's box.
        image->setAnchorPoint(Vec2(0, 0));
        image->setPosition(0, 0);
        addChild(image);
    }
    showState();
}

void MenuItemImage::setNormalImage(Sprite* image) {
    replaceImage(normal_, image);
    // The size follows the normal image, so the hit area does not change when a selected or
    // disabled image of another size is shown.
    setContentSize(normal_ ? normal_->getContentSize() : Size());
}

void MenuItemImage::setSelectedImage(Sprite* image) { replaceImage(selectedImage_, image); }
void MenuItemImage::setDisabledImage(Sprite* image) { replaceImage(disabled_, image); }

void MenuItemImage::showState() {
    // Disabled comes before selected: a disabled item shows its disabled image, or the normal one
    // if it has none, whether or not it is selected.
    Sprite* shown = normal_;
    if (!isEnabled() && disabled_)
        shown = disabled_;
    else if (isEnabled() && isSelected() && selectedImage_)
        shown = selectedImage_;
    // One sprite may fill several roles: hide all, then show the one for this state.
    for (Sprite* s : {normal_, selectedImage_, disabled_})
        if (s) s->setVisible(false);
    if (shown) shown->setVisible(true);
}

void MenuItemImage::selected() {
    // The base call comes first, because showState reads the flag that it sets.
    MenuItem::selected();
    showState();
}

void MenuItemImage::unselected() {
    MenuItem::unselected();
    showState();
}

void MenuItemImage::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    showState();
}

// --- Menu ---------------------------------------------------------------------------------------

Menu::Menu() = default;
Menu::~Menu() = default;

Menu* Menu::create() { return makeRef<Menu>(); }
Menu* Menu::create(std::vector<MenuItem*> items) { return makeRef<Menu>(std::move(items)); }

// The menu has one listener for all its items. It follows one touch and the item that touch began
// on.
bool Menu::init() {
    Layer::init();
    setPosition(0, 0);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [this](Touch* t) {
        // While an item is tracked, a further touch is refused.
        if (tracked_ || !enabled_ || !ui_detail::visibleUpToRoot(this)) return false;
        MenuItem* item = itemAt(t->getLocation());
        if (!item) return false;
        // tracked_ holds a reference, so the item survives being removed from the menu in the
        // middle of a touch.
        tracked_.reset(item);
        trackedTouch_ = t->getId();
        item->selected();
        return true;
    };
    l->onTouchMoved = [this](Touch* t) {
        if (!tracked_ || t->getId() != trackedTouch_) return;
        // Sliding onto another item does not select that one; the tracked item just loses its
        // selection and regains it when the finger returns.
        bool over = itemAt(t->getLocation()) == tracked_.get();
        // Called on a change only, so that an item's handlers do not run for every small movement.
        if (over != tracked_->isSelected()) over ? tracked_->selected() : tracked_->unselected();
    };
    l->onTouchEnded = [this](Touch* t) {
        if (t->getId() == trackedTouch_) finishTouch(t->getLocation(), true);
    };
    l->onTouchCancelled = [this](Touch* t) {
        if (t->getId() == trackedTouch_) finishTouch(t->getLocation(), false);
    };
    listener_.reset(l);
    return true;
}

bool Menu::init(std::vector<MenuItem*> items) {
    if (!init()) return false;
    // Null entries are skipped, and addChild ignores an item that already has a parent.
    for (MenuItem* item : items)
        if (item) addChild(item);
    return true;
}

void Menu::onEnter() {
    Layer::onEnter();
    // Cleanup drops the listener; a menu that enters again registers it again.
    if (!listener_->isRegistered()) Director::getInstance()->getEventDispatcher()->addListener(listener_.get(), this);
}

void Menu::onExit() {
    // A touch that ends while the menu is out of the tree is never heard; forget it, or the menu
    // would wait for it and take no touch again.
    if (tracked_) tracked_->unselected();
    tracked_.reset();
    trackedTouch_ = -1;
    Layer::onExit();
}

// Finds the topmost enabled, visible item at a world point, or null. The point is brought into the
// menu's space because an item's bounding box is given in its parent's space.
MenuItem* Menu::itemAt(Vec2 worldPoint) const {
    Vec2 p;
    if (!tryConvertToNodeSpace(worldPoint, p)) return nullptr;
    std::vector<Node*> kids = sortedChildren();
    // Walks the drawing order backwards, so of two overlapping items the one in front wins.
    // Children that are not menu items are passed over and do not block what lies behind them.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* item = dynamic_cast<MenuItem*>(*it);
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        // An item without area (no image, or scaled to nothing) is not hit on its edge.
        Rect box = item->getBoundingBox();
        if (box.size.width <= 0 || box.size.height <= 0) continue;
        if (box.containsPoint(p)) return item;
    }
    return nullptr;
}

// Ends the followed touch for both release and cancel; activate tells them apart.
void Menu::finishTouch(Vec2 worldPoint, bool activate) {
    // The item is moved to a local reference and the menu's state cleared before any handler runs.
    // If the call-back takes the menu out of the tree, onExit then finds nothing left to unselect.
    RefPtr<MenuItem> item = tracked_;
    tracked_.reset();
    trackedTouch_ = -1;
    if (!item) return;
    // itemAt passes over hidden and disabled items, so one that was disabled during the touch is
    // not activated.
    bool over = itemAt(worldPoint) == item.get();
    // Unselected before the call-back, which therefore sees the item at rest and may change or
    // remove it.
    item->unselected();
    if (activate && over && enabled_) item->activate();
}

}  // namespace engine
