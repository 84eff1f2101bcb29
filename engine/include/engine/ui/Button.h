// Button: a widget that draws one of its images (normal, pressed while the finger is on it,
// disabled when not bright) and reports touches through one call-back.
//
// While it runs it holds one swallowing one-by-one touch listener with scene-graph priority. A
// began inside its content rectangle (touch and button enabled, visible up to the root) is
// claimed: Began; each move: Moved (the pressed image shows while the finger is inside); ended
// inside: Ended; ended outside or cancelled: Canceled.
#pragma once

#include <engine/scene/Node.h>

#include <functional>
#include <string>

namespace engine {

class EventListenerTouchOneByOne;
class Texture2D;

class Button : public Node {
public:
    enum class TouchEvent { Began, Moved, Ended, Canceled };
    /// `sender` is the button (non-owning; valid during the call).
    using TouchCallback = std::function<void(Ref* sender, TouchEvent event)>;

    /// Image files as the texture cache finds them; "" means the normal image stands in. A
    /// missing file warns (naming it); a missing normal image leaves a button of size 0.
    static Button* create(const std::string& normal, const std::string& pressed = "", const std::string& disabled = "");
    bool init(const std::string& normal, const std::string& pressed, const std::string& disabled);
    const char* typeName() const override { return "Button"; }

    /// Replaces the images; the content size becomes the normal image's size.
    void loadTextures(const std::string& normal, const std::string& pressed = "", const std::string& disabled = "");
    const std::string& getNormalFile() const { return files_[0]; }
    const std::string& getPressedFile() const { return files_[1]; }
    const std::string& getDisabledFile() const { return files_[2]; }

    /// Replaces the call-back.
    void addTouchEventListener(TouchCallback callback) { callback_ = std::move(callback); }
    /// Off: claims no touches (the look stays).
    void setTouchEnabled(bool on) { touchEnabled_ = on; }
    bool isTouchEnabled() const { return touchEnabled_; }
    /// Off: claims no touches and shows the disabled image (sets bright to the same value).
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    /// Off: shows the disabled image; touches are still taken.
    void setBright(bool on) { bright_ = on; }
    bool isBright() const { return bright_; }
    /// True while a claimed touch is inside the button.
    bool isHighlighted() const { return highlighted_; }
    /// The image drawn in the current state (non-owning; may be null).
    Texture2D* currentTexture() const;

    void onEnter() override;
    /// Forgets a touch in progress (its end will not reach a button out of the tree).
    void onExit() override;
    void draw(DrawList& list, const AffineTransform& nodeToWorld, uint8_t opacity, Color3B color) override;

    Button();
    ~Button() override;

private:
    bool contains(Vec2 worldPoint) const;
    void fire(TouchEvent event);
    RefPtr<Texture2D> textures_[3];  // normal, pressed, disabled
    std::string files_[3];
    TouchCallback callback_;
    RefPtr<EventListenerTouchOneByOne> listener_;
    bool touchEnabled_ = true, enabled_ = true, bright_ = true, highlighted_ = false;
    int touchId_ = -1;
};

}  // namespace engine
