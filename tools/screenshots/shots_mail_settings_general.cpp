// The mail settings pages of the General tab on the demo mailbox: the
// profile, the server guide (a guide opened), the calendar links, the AI
// page with the own-key form, the contacts sync page, and the backup page
// before and during a download.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/settings/general_ai_page.h"
#include "ormail_kit/src/screens/settings/general_backup_page.h"
#include "ormail_kit/src/screens/settings/general_guide_pages.h"
#include "ormail_kit/src/screens/settings/general_profile_page.h"
#include "ormail_kit/src/screens/settings/general_sync_page.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

#include <functional>

namespace shots {

// Photographs the pages that open from the settings hub, each directly above it. The entry point
// passes shootPages to withDemoMail, which supplies the size, the view and the home screen.
// shootPages loads the hub, takes its controller and sends every page through one local helper
// that pushes, waits, runs an optional action, shoots and pops. Most pages share that controller,
// so the hub has to stay on the stack until the last of them is done.
void withDemoMail(Shooter &shots, const std::function<void(const Size &, ormail_kit::OrmailEmbedScreen &, ormail_kit::HomeScreen &)> &shoot);

namespace {

// The condition is never true, so events are processed for the full time. Fixed waits suit the
// helper below, which knows its pages only as plain widgets and has no common sign that one is
// ready.
void settleFor(int ms) { pumpUntil([] { return false; }, std::chrono::milliseconds(ms)); }

void popBackTo(framework::Navigator *nav, int depth) {
    while (nav->depth() > depth) nav->pop();
    pumpEvents();
}

void shootPages(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    const int base = nav->depth();
    framework::ToastHost toasts(&view);
    QPointer<ormail_kit::SettingsScreen> hub = new ormail_kit::SettingsScreen;
    framework::detach(nav->push(hub));
    if (!pumpUntil([&] { return hub && hub->hub(); })) {
        shots.fail(QStringLiteral("the settings hub did not load"));
        popBackTo(nav, base);
        return;
    }
    // Taken only after the hub has loaded, and held in a QPointer so that the check of the
    // settings further down also covers a controller that is gone.
    QPointer<ormail_kit::SettingsCtl> ctl = hub->ctl();
    // The optional action runs after the first wait, when the page has had time to build the
    // widgets it looks up, and gets 250 ms more for its effect to show.
    auto show = [&](QWidget *page, const char *name, int wait, const std::function<void(QWidget *)> &before = {}) {
        QPointer<QWidget> p(page);
        framework::detach(nav->push(page));
        settleFor(wait);
        if (p && before) {
            before(p);
            settleFor(250);
        }
        // Checked again because the action may process events, during which the page can be
        // destroyed.
        if (p) shots.shoot(&view, size, QString::fromLatin1(name));
        else shots.fail(QStringLiteral("%1 closed").arg(QString::fromLatin1(name)));
        // Runs after a failure as well, so the next page always starts directly over the hub.
        popBackTo(nav, base + 1);
    };
    show(new ormail_kit::ProfilePage(ctl), "mail-settings-profile", 600);
    // Without a controller or loaded settings the address is an empty string, and the server guide
    // is still shown.
    const QString email = ctl && ctl->settings() ? ctl->settings()->email : QString();
    show(new ormail_kit::ImapPage(email), "mail-settings-imap", 200);
    // A second instance of the same page, since the first was popped; the closed and the opened
    // guide are separate pictures.
    show(new ormail_kit::ImapPage(email), "mail-settings-imap-guide", 200, [](QWidget *p) {
        // The guides are told apart by the number in their name, while the head's name has none,
        // so the head is looked up inside guide 0.
        auto *guide = p->findChild<QWidget *>(QStringLiteral("imap-guide-0"));
        if (auto *head = guide ? guide->findChild<QPushButton *>(QStringLiteral("imap-guide-head")) : nullptr) head->click();
        // Lets the layout take in the opened steps before the page scrolls to them, with a
        // vertical margin of 80 pixels.
        pumpEvents();
        if (auto *scroll = p->findChild<QScrollArea *>(); scroll && guide) scroll->ensureWidgetVisible(guide->findChild<QWidget *>(QStringLiteral("imap-guide-steps")), 0, 80);
    });
    show(new ormail_kit::AgendaPage(ctl), "mail-settings-calendar", 200);
    show(new ormail_kit::IaPage(ctl), "mail-settings-ai", 200, [](QWidget *p) {
        if (auto *own = p->findChild<QPushButton *>(QStringLiteral("ai-prov-apikey"))) own->click();
    });
    show(new ormail_kit::SyncPage(ctl), "mail-settings-sync", 600);
    show(new ormail_kit::BackupPage(ctl), "mail-settings-backup", 600);
    show(new ormail_kit::BackupPage(ctl), "mail-settings-backup-downloading", 600, [](QWidget *p) {
        auto *page = qobject_cast<ormail_kit::BackupPage *>(p);
        // Detached so that the download advances while the loop below processes events.
        framework::detach(page->download());
        QPointer<ormail_kit::BackupPage> alive(page);
        // Stops once more than 600 * 1024 = 614400 bytes have arrived, or when the page is gone,
        // so the picture catches a download that has visibly begun.
        pumpUntil([&] { return !alive || alive->received() > 600 * 1024; });
    });
    popBackTo(nav, base);
    toasts.hideCurrent();
}

} // namespace

void shootMailSettingsGeneral(Shooter &shots) {
    withDemoMail(shots, [&](const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
        shootPages(shots, size, view, home);
    });
}

} // namespace shots
