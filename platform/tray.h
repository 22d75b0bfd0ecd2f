#pragma once
// The system tray icon: an icon, a tooltip and a small menu of keyed items.
// create() gives none where the desktop has no tray (the offscreen platform,
// some Linux desktops); tests install a factory that gives a fake.

#include <QIcon>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace platform {

class Tray {
public:
    // An item of the menu; an empty key is a separator.
    struct Item {
        QString key;
        QString text;
        bool operator==(const Item &) const = default;
    };

    virtual ~Tray() = default;

    // The system's tray icon, shown at once; none without a system tray.
    // A null icon gets a plain drawn one.
    static std::unique_ptr<Tray> create(const QIcon &icon);
    // Tests: what create() returns instead; an empty function restores the system's.
    static void setFactoryForTesting(std::function<std::unique_ptr<Tray>(const QIcon &)> factory);

    virtual void setToolTip(const QString &text) = 0;
    virtual QString toolTip() const = 0;
    // Replaces the menu (right button).
    virtual void setMenu(const QList<Item> &items) = 0;
    virtual QList<Item> menu() const = 0;
    // Removes the icon from the tray.
    virtual void remove() = 0;

    // A press of the left button on the icon.
    std::function<void()> onActivated;
    // A click on the menu item with this key.
    std::function<void(const QString &key)> onMenuItem;
};

} // namespace platform
