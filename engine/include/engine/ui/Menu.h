// Menu and image menu items.
//
// A Menu is a layer-like node at (0, 0) covering the design area. While it runs it holds one
// swallowing one-by-one touch listener with scene-graph priority. A touch began on an enabled,
// visible item (hit-tested on the item's bounding box in the menu's space, front-most item first)
// is claimed and shows the item pressed; while the finger is off that item it shows normal again;
// ended on the same item calls the item's call-back with the item as sender. A disabled or
// invisible menu (or one under an invisible parent) claims nothing. One touch at a time.
#pragma once

#include <engine/scene/Layer.h>

#include <functional>
#include <string>
#include <vector>

namespace engine {

class Sprite;
class EventListenerTouchOneByOne;

class MenuItem : public Node {
public:
    /// `sender` is the item (non-owning; valid during the call).
    using Callback = std::function<void(Ref* sender)>;
    static MenuItem* create(Callback callback);
    bool init(Callback callback);
    const char* typeName() const override { return "MenuItem"; }

    /// Calls the call-back with this item as sender, when the item is enabled.
    virtual void activate();
    /// The touch is down on the item.
    virtual void selected();
    /// The touch left the item or ended.
    virtual void unselected();
    bool isSelected() const { return selected_; }
    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    void setCallback(Callback callback) { callback_ = std::move(callback); }

    MenuItem();

private:
    Callback callback_;
    bool enabled_ = true;
    bool selected_ = false;
};

/// A menu item showing a normal image, the selected image while pressed, and the disabled image
/// (when it has one) while disabled. The images are its children, at its origin.
class MenuItemImage : public MenuItem {
public:
    /// Image files as the texture cache finds them; "" for the selected or disabled image means
    /// the normal image stands in. A missing file warns (naming it) and leaves that image empty.
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile, Callback callback);
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, Callback callback);
    bool init(const std::string& normalFile, const std::string& selectedFile, const std::string& disabledFile,
              Callback callback);
    const char* typeName() const override { return "MenuItemImage"; }

    /// Replaces the normal image (added as a child; a sprite may serve as several images). The
    /// item's content size becomes this image's size.
    void setNormalImage(Sprite* image);
    void setSelectedImage(Sprite* image);
    void setDisabledImage(Sprite* image);
    /// Non-owning; children of the item (null when not set).
    Sprite* getNormalImage() const { return normal_; }
    Sprite* getSelectedImage() const { return selectedImage_; }
    Sprite* getDisabledImage() const { return disabled_; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

    MenuItemImage() = default;

private:
    void replaceImage(Sprite*& slot, Sprite* image);
    void showState();
    Sprite* normal_ = nullptr;
    Sprite* selectedImage_ = nullptr;
    Sprite* disabled_ = nullptr;
};

class Menu : public Layer {
public:
    static Menu* create();
    /// The items become children of the menu (null entries are skipped).
    static Menu* create(std::vector<MenuItem*> items);
    bool init();
    bool init(std::vector<MenuItem*> items);
    const char* typeName() const override { return "Menu"; }

    /// A disabled menu claims no touches (visible or not).
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    /// The enabled, visible item under a world (design) point, front-most first, or null.
    MenuItem* itemAt(Vec2 worldPoint) const;

    void onEnter() override;
    /// Forgets a touch in progress and shows the item's normal image (its end will not reach a
    /// menu out of the tree).
    void onExit() override;

    Menu();
    ~Menu() override;

private:
    void finishTouch(Vec2 worldPoint, bool activate);
    RefPtr<EventListenerTouchOneByOne> listener_;
    RefPtr<MenuItem> tracked_;  // the item the current touch went down on
    int trackedTouch_ = -1;
    bool enabled_ = true;
};

}  // namespace engine
