// The settings screen in both sizes (top tabs when narrow, the side list when
// wide) on each of its tabs, the two notification screens, the own profile
// (status editor, banner picker), the storage tab's kinds dialog, the
// language picker with its menu open, and a gallery of the flags.

#include "tools/screenshots/shots.h"

#include "orvane_lang_picker/flags.h"
#include "orvane_lang_picker/picker.h"
#include "orvane_settings/settings_tabs.h"
#include "zelto/screens/settings/media_auto_download_settings.h"
#include "zelto/screens/settings/settings_screens.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QScrollArea>

#include <tuple>

namespace shots {

namespace {

// Takes one SettingsScreen through six tabs in a single window, so whatever a step opens has to be
// closed again before the loop reaches the next tab. A step that times out is reported through
// shots.fail, and the picture is still taken unless the row to click is missing.
void shootSettingsScreen(Shooter &shots, const Size &size) {
    QWidget window;
    auto *nav = rootNavigator(window, size);
    auto *screen = new zelto::SettingsScreen;
    framework::detach(nav->push(screen, QStringLiteral("settings")));
    window.show();
    for (const char *tab : {"general", "language", "storage", "notifications", "account", "about"}) {
        screen->tabs()->select(QLatin1String(tab));
        // Waits for the content to exist and to be visible, since select() may leave either for a
        // later turn of the event loop.
        if (!pumpUntil([&] { return screen->tabs()->currentContent() && screen->tabs()->currentContent()->isVisible(); }, 5s))
            shots.fail(QStringLiteral("settings-%1: the tab did not show").arg(QLatin1String(tab)));
        // The condition is never true, so this runs the event loop for the whole 150 ms and gives
        // layout and late painting time to settle.
        pumpUntil([] { return false; }, 150ms);
        shots.shoot(&window, size, QStringLiteral("settings-%1").arg(QLatin1String(tab)));
        // strcmp compares the characters; == on two const char pointers would compare addresses.
        if (std::strcmp(tab, "notifications") == 0) {
            // Both notification screens, over the demo's preferences.
            for (const auto &[row, ready, name] :
                 {std::tuple{"settings-notification-types", "rich-general", "settings-notification-types"},
                  std::tuple{"settings-account-notices", "push-device-card", "settings-account-notices"}}) {
                // The row is looked up by object name. If it is missing nothing has been pushed
                // yet, so the loop can go on without a pop.
                auto *open = window.findChild<QAbstractButton *>(QLatin1String(row));
                if (!open) {
                    shots.fail(QStringLiteral("%1: no row").arg(QLatin1String(name)));
                    continue;
                }
                open->click();
                // The second name in the tuple belongs to a widget on the opened screen, and its
                // being visible is taken as the sign that the screen has loaded.
                if (!pumpUntil([&] {
                        auto *w = window.findChild<QWidget *>(QLatin1String(ready));
                        return w && w->isVisible();
                    }, 10s))
                    shots.fail(QStringLiteral("%1: the screen did not load").arg(QLatin1String(name)));
                pumpUntil([] { return false; }, 200ms);
                shots.shoot(&window, size, QLatin1String(name));
                nav->pop();
                // The next row sits on the settings page, so that page has to be current again
                // before another click.
                pumpUntil([&] { return nav->currentPage() == screen; }, 5s);
                pumpEvents();
            }
        }
        if (std::strcmp(tab, "storage") != 0) continue;
        // Detached instead of awaited, because the lines below must run while the dialog is still
        // open.
        framework::detach(zelto::showMediaKindsDialog(screen, QStringLiteral("mobile")));
        if (!pumpUntil([&] { return window.findChild<QWidget *>(QStringLiteral("autodl-ok")); }, 5s))
            shots.fail(QStringLiteral("settings-storage-dialog: the dialog did not open"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("settings-storage-dialog"));
        if (auto *cancel = window.findChild<QAbstractButton *>(QStringLiteral("autodl-cancel"))) cancel->click();
        // Waits until the OK button is gone, or the dialog could still cover the next tab's
        // picture.
        pumpUntil([&] { return !window.findChild<QWidget *>(QStringLiteral("autodl-ok")); }, 5s);
    }
    nav->popToFirst();
    pumpEvents();
}

// The own profile: the card with the status editor at the top, then scrolled
// down to the decoration and banner pickers.
void shootProfileScreen(Shooter &shots, const Size &size) {
    QWidget window;
    auto *nav = rootNavigator(window, size);
    auto *screen = new zelto::ProfileScreen;
    framework::detach(nav->push(screen, QStringLiteral("profile")));
    window.show();
    // Being visible is not enough: the profile is loaded separately, and without it the card would
    // be pictured before its data arrived.
    if (!pumpUntil([&] { return screen->isVisible() && screen->state()->profile(); }, 10s))
        shots.fail(QStringLiteral("profile: the profile did not load"));
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(&window, size, QStringLiteral("profile"));
    if (auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("profile-scroll"))) {
        QWidget *banner = screen->findChild<QWidget *>(QStringLiteral("profile-section-banner"));
        if (!banner) shots.fail(QStringLiteral("profile-banner: no banner section"));
        else scroll->ensureWidgetVisible(banner, 0, 16);
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("profile-banner"));
    }
    nav->popToFirst();
    pumpEvents();
}

// The picker with its menu open, the popup drawn where it stands.
void shootPickerOpen(Shooter &shots) {
    QWidget window;
    window.resize(360, 420);
    window.setStyleSheet(QStringLiteral("background: #F8FAFC;"));
    auto *picker = new orvane_lang_picker::OrvaneLangPicker(
        {QStringLiteral("ja"), {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"), QStringLiteral("tl"),
                                QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")},
         {}, QStringLiteral("Translation preview"), {}, false, 22},
        &window);
    picker->move(16, 16);
    window.show();
    pumpEvents();
    picker->openMenu();
    pumpUntil([&] { return picker->menu() && picker->menu()->isVisible(); }, 2s);
    pumpEvents();
    // The menu is a popup with a window of its own, so grabbing this window leaves it out. It is
    // grabbed separately and painted on top.
    QPixmap shot = window.grab();
    if (QFrame *menu = picker->menu()) {
        QPainter p(&shot);
        // The difference of the two global positions is the menu's place inside the window: a menu
        // at (116, 158) over a window at (100, 100) is drawn at (16, 58).
        p.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)), menu->grab());
    }
    QLabel label;
    label.setPixmap(shot);
    // A pixmap's size is in device pixels and a widget's in logical ones. At a ratio of 2, the 720
    // x 840 pixmap gives a 360 x 420 label.
    label.resize(shot.size() / shot.devicePixelRatio());
    shots.shoot(&label, Size{"open", label.width(), label.height()}, QStringLiteral("lang-picker"));
    picker->menu()->close();
    pumpEvents();
}

void shootFlagGallery(Shooter &shots) {
    QWidget gallery;
    gallery.setStyleSheet(QStringLiteral("background: white;"));
    // The layout makes the labels and flags children of the gallery, which deletes them when it
    // goes out of scope.
    auto *grid = new QGridLayout(&gallery);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    // "xx" is not an assigned country code, so the last row shows what the flag widget draws for a
    // code without a country.
    const char *codes[] = {"jp", "br", "us", "gb", "ph", "cn", "vn", "es", "mm", "bd", "xx"};
    int row = 0;
    for (const char *code : codes) {
        grid->addWidget(new QLabel(QString::fromLatin1(code)), row, 0);
        // Column 0 holds the code as text; the three widths fill columns 1 to 3.
        int column = 1;
        for (double width : {22.0, 26.0, 60.0})
            grid->addWidget(new orvane_lang_picker::OrvaneFlag(QString::fromLatin1(code), width), row, column++,
                            Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    // Fits the gallery to its layout first, because its measured width and height are passed on as
    // the size of the shot.
    gallery.adjustSize();
    gallery.show();
    pumpEvents();
    shots.shoot(&gallery, Size{"gallery", gallery.width(), gallery.height()}, QStringLiteral("lang-flags"));
}

} // namespace

void shootSettings(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    const bool signedInHere = signInWithoutEngine(email, password);
    for (const Size &size : kSizes) shootSettingsScreen(shots, size);
    for (const Size &size : kSizes) shootProfileScreen(shots, size);
    shootPickerOpen(shots);
    shootFlagGallery(shots);
    // Logs out only if the sign-in above was done by this call, so a session that was already
    // there stays open for later shots.
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
