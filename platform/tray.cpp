/*
 * Wraps QSystemTrayIcon behind the Tray interface. Tray::create() asks an installed factory first,
 * then checks that the desktop has a tray, and only then builds the icon. Clicks travel back
 * through the callbacks onActivated and onMenuItem, which are looked up at each click and so may
 * be set after creation.
 */
#include "platform/tray.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace platform {

namespace {

// A function-local static is built on first use, so it is ready whenever create() or the setter
// runs.
std::function<std::unique_ptr<Tray>(const QIcon &)> &factorySlot() {
    static std::function<std::unique_ptr<Tray>(const QIcon &)> factory;
    return factory;
}

QIcon drawnIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1f, 0x6f, 0xeb));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(pixmap.rect(), 7, 7);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(22);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Z"));
    return QIcon(pixmap);
}

class SystemTray final : public Tray {
public:
    explicit SystemTray(const QIcon &icon) {
        icon_.setIcon(icon.isNull() ? drawnIcon() : icon);
        icon_.setContextMenu(&menu_);
        QObject::connect(&icon_, &QSystemTrayIcon::activated, &icon_, [this](QSystemTrayIcon::ActivationReason r) {
            // Only a plain click counts; other reasons, such as a double or middle click, are
            // ignored.
            if (r == QSystemTrayIcon::Trigger && onActivated) onActivated();
        });
        icon_.show();
    }
    // Detaches the menu before the members go. As icon_ is declared after menu_, it is destroyed
    // first.
    ~SystemTray() override { icon_.setContextMenu(nullptr); }

    void setToolTip(const QString &text) override { icon_.setToolTip(text); }
    QString toolTip() const override { return icon_.toolTip(); }
    void setMenu(const QList<Item> &items) override {
        items_ = items;
        // Clearing deletes the old actions and their connections, so old keys no longer fire.
        menu_.clear();
        for (const Item &item : items) {
            if (item.key.isEmpty()) {
                menu_.addSeparator();
                continue;
            }
            const QString key = item.key;
            QObject::connect(menu_.addAction(item.text), &QAction::triggered, &menu_, [this, key] {
                if (onMenuItem) onMenuItem(key);
            });
        }
    }
    QList<Item> menu() const override { return items_; }
    void remove() override { icon_.hide(); }

private:
    QMenu menu_;
    QSystemTrayIcon icon_;
    QList<Item> items_;
};

} // namespace

std::unique_ptr<Tray> Tray::create(const QIcon &icon) {
    // A factory wins even where there is no tray.
    if (const auto &factory = factorySlot()) return factory(icon);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return nullptr;
    return std::make_unique<SystemTray>(icon);
}

void Tray::setFactoryForTesting(std::function<std::unique_ptr<Tray>(const QIcon &)> factory) {
    factorySlot() = std::move(factory);
}

} // namespace platform
