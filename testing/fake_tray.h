#pragma once
// A tray icon for tests: records the tooltip, the menu and its removal, and
// lets the test click the icon or a menu item. install() makes
// platform::Tray::create() hand out one fake (the last one made stays
// reachable through current()) until the installer goes.

#include "platform/tray.h"

#include <QPointer>

#include <memory>

namespace testing_support {

class FakeTray final : public platform::Tray {
public:
    ~FakeTray() override {
        if (current() == this) current() = nullptr;
    }

    void setToolTip(const QString &text) override { toolTip_ = text; }
    QString toolTip() const override { return toolTip_; }
    void setMenu(const QList<Item> &items) override { menu_ = items; }
    QList<Item> menu() const override { return menu_; }
    void remove() override { removed_ = true; }

    bool removed() const { return removed_; }
    void click() {
        if (onActivated) onActivated();
    }
    void choose(const QString &key) {
        if (onMenuItem) onMenuItem(key);
    }

    // The fake made last by create(), or nullptr when it is gone.
    static FakeTray *&current() {
        static FakeTray *tray = nullptr;
        return tray;
    }

    // While alive: create() gives a fake, or none when `available` is false.
    struct Installer {
        explicit Installer(bool available = true) {
            platform::Tray::setFactoryForTesting([available](const QIcon &) -> std::unique_ptr<platform::Tray> {
                if (!available) return nullptr;
                auto tray = std::make_unique<FakeTray>();
                current() = tray.get();
                return tray;
            });
        }
        ~Installer() { platform::Tray::setFactoryForTesting({}); }
        Installer(const Installer &) = delete;
        Installer &operator=(const Installer &) = delete;
    };

private:
    QString toolTip_;
    QList<Item> menu_;
    bool removed_ = false;
};

} // namespace testing_support
