/*
 * A button with up to three images that reports one touch at a time to a call-back. The listener
 * made in init is registered in onEnter; it takes a touch that begins on the button and follows it
 * by its id until it ends or is cancelled. The touch state and the bright flag decide which image
 * draw shows.
 */
#include <engine/events/EventDispatcher.h>
#include <engine/scene/Director.h>
#include <engine/scene/DrawList.h>
#include <engine/scene/Texture.h>
#include <engine/ui/Button.h>

#include "ui/UiSupport.h"

namespace engine {

Button::Button() { setAnchorPoint(Vec2(0.5f, 0.5f)); }
Button::~Button() = default;

Button* Button::create(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    return makeRef<Button>(normal, pressed, disabled);
}

bool Button::init(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    loadTextures(normal, pressed, disabled);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    l->onTouchBegan = [this](Touch* t) {
        // touchId_ is negative while no touch is followed, so a second finger is refused until the
        // first is done.
        if (touchId_ >= 0 || !touchEnabled_ || !enabled_ || !ui_detail::visibleUpToRoot(this)) return false;
        if (!contains(t->getLocation())) return false;
        touchId_ = t->getId();
        highlighted_ = true;
        fire(TouchEvent::Began);
        return true;
    };
    l->onTouchMoved = [this](Touch* t) {
        if (t->getId() != touchId_) return;
        // The highlight follows the finger off the button and back, while Moved is reported in
        // both cases.
        highlighted_ = contains(t->getLocation());
        fire(TouchEvent::Moved);
    };
    l->onTouchEnded = [this](Touch* t) {
        if (t->getId() != touchId_) return;
        // The state is cleared before the call-back runs, which may remove the button or start
        // something new. The place of release then decides between Ended and Canceled.
        touchId_ = -1;
        highlighted_ = false;
        fire(contains(t->getLocation()) ? TouchEvent::Ended : TouchEvent::Canceled);
    };
    l->onTouchCancelled = [this](Touch* t) {
        if (t->getId() != touchId_) return;
        touchId_ = -1;
        highlighted_ = false;
        fire(TouchEvent::Canceled);
    };
    listener_.reset(l);
    return true;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled) {
    const std::string* files[3] = {&normal, &pressed, &disabled};
    TextureCache* cache = Director::getInstance()->getTextureCache();
    for (int i = 0; i < 3; ++i) {
        files_[i] = *files[i];
        textures_[i].reset(files_[i].empty() ? nullptr : cache->addImage(files_[i]));
    }
    // The normal image alone sets the size, and with it the touch area.
    setContentSize(textures_[0] ? textures_[0]->size() : Size());
}

// Changes the look along with the input. A touch already being followed still reports its end.
void Button::setEnabled(bool on) {
    enabled_ = on;
    bright_ = on;
}

// A missing image falls back to the normal one, so a dimmed button without a disabled image looks
// normal, even when highlighted.
Texture2D* Button::currentTexture() const {
    Texture2D* shown = textures_[0].get();
    if (!bright_ && textures_[2])
        shown = textures_[2].get();
    else if (bright_ && highlighted_ && textures_[1])
        shown = textures_[1].get();
    return shown;
}

void Button::onEnter() {
    Node::onEnter();
    // Cleanup drops the listener; a button that enters again registers it again.
    if (!listener_->isRegistered()) Director::getInstance()->getEventDispatcher()->addListener(listener_.get(), this);
}

void Button::onExit() {
    // A touch that ends while the button is out of the tree is never heard; forget it, or the
    // button would wait for it and take no touch again.
    touchId_ = -1;
    highlighted_ = false;
    Node::onExit();
}

bool Button::contains(Vec2 worldPoint) const {
    Size s = getContentSize();
    Vec2 local;
    // Testing in the button's own space keeps the hit area right under rotation and scale. A
    // button without area, or one whose transform has no inverse, is not hit.
    if (s.width <= 0 || s.height <= 0 || !tryConvertToNodeSpace(worldPoint, local)) return false;
    return Rect(0, 0, s.width, s.height).containsPoint(local);
}

void Button::fire(TouchEvent event) {
    if (!callback_) return;
    // The call-back may remove the button or replace itself.
    RefPtr<Button> self(this);
    TouchCallback cb = callback_;
    cb(this, event);
}

void Button::draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) {
    Texture2D* tex = currentTexture();
    if (!tex) return;
    // An image of another size than the normal one is drawn centred, at its own size.
    Size s = getContentSize();
    float w = float(tex->width()), h = float(tex->height());
    DrawCommand c;
    c.texture = tex;
    // For a button of 100x40 and an image of 80x30 the offset is (10, 5); a larger image gets a
    // negative offset and sticks out evenly. The offset is applied before the node's own
    // transform.
    c.transform = AffineTransform{1, 0, 0, 1, (s.width - w) / 2, (s.height - h) / 2}.concat(nodeToWorld);
    c.width = w;
    c.height = h;
    c.uv = Rect(0, 0, w, h);
    c.color = {color.r, color.g, color.b, opacity};
    c.node = this;
    list.add(c);
}

}  // namespace engine
