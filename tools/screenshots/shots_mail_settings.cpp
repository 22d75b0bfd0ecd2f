// The mail settings on the demo mailbox: the hub (its General and Mail
// accounts tabs), the accounts page and its add page, the free account with
// both steps of connecting a mailbox, the deletion page, the storage plan and
// the storage banner at each warning level.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/kit_pages.h"
#include "ormail_kit/src/screens/saas_quota_banner.h"
#include "ormail_kit/src/screens/settings/accounts_page.h"
#include "ormail_kit/src/screens/settings/delete_account_screen.h"
#include "ormail_kit/src/screens/settings/free_account_screen.h"
#include "ormail_kit/src/screens/settings/saas_screens.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <utility>

namespace shots {

namespace {

// Walks the mail settings on one navigator and photographs the page on top after each step. A
// scene pushes a page, waits until it reports its data or for a fixed time, shoots the whole embed
// screen and pops back to a known depth. The hub stays on the stack until the plan scene is over,
// because the accounts page borrows its controller. A hub that does not load ends the walk, while
// a later failure is recorded and the walk goes on. Environment variables are set only around the
// scenes that need them.
void settle(int ms) { pumpUntil([] { return false; }, std::chrono::milliseconds(ms)); }

// Pops until the stack is no deeper than asked, so it works the same whether a scene left one page
// or several, and does nothing if the stack is already shallower. The loop relies on pop()
// lowering the depth at once; the pump then gives queued events a turn before the next push.
void popTo(framework::Navigator *nav, int depth) {
    while (nav->depth() > depth) nav->pop();
    pumpEvents();
}

} // namespace

void shootMailSettings(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    // Depth at entry. The hub sits at base + 1, so popping to base + 1 returns to the hub and
    // popping to base also removes the hub.
    const int base = nav->depth();
    framework::ToastHost toasts(&view);

    // The hub, General then Mail accounts.
    QPointer<ormail_kit::SettingsScreen> hub = new ormail_kit::SettingsScreen;
    framework::detach(nav->push(hub));
    // The page and its content are both checked on each poll: the QPointer turns null if the page
    // is destroyed, and hub() stays null until the content is there.
    if (!pumpUntil([&] { return hub && hub->hub(); })) {
        shots.fail(QStringLiteral("the settings hub did not load"));
        popTo(nav, base);
        return;
    }
    settle(400);
    shots.shoot(&view, size, QStringLiteral("mail-settings-general"));
    // The hub is already loaded here, so switching its tab gets a short fixed wait instead of
    // another check for content.
    hub->hub()->select(QStringLiteral("accounts"));
    settle(200);
    shots.shoot(&view, size, QStringLiteral("mail-settings-accounts"));

    // The accounts page and the add page.
    QPointer<ormail_kit::AccountsPage> accounts = new ormail_kit::AccountsPage(hub->ctl());
    framework::detach(nav->push(accounts));
    if (pumpUntil([&] { return accounts && accounts->accounts(); })) {
        settle(300);
        shots.shoot(&view, size, QStringLiteral("mail-accounts"));
    } else {
        // No return here: the add page does not use the accounts page, so it can still be
        // photographed.
        shots.fail(QStringLiteral("the accounts page did not load"));
    }
    // This lands on top of the accounts page at base + 3, so the popTo below takes two pages off.
    framework::detach(nav->push(new ormail_kit::AddAccountPage));
    settle(200);
    // Searching from the current page keeps the lookup away from the pages underneath. A missing
    // button or field is skipped, and the picture is taken without that step.
    if (auto *advanced = nav->currentPage()->findChild<QPushButton *>(QStringLiteral("acc-advanced"))) advanced->click();
    if (auto *email = nav->currentPage()->findChild<QLineEdit *>(QStringLiteral("acc-email")))
        email->setText(QStringLiteral("sales@zelto.test"));
    settle(100);
    shots.shoot(&view, size, QStringLiteral("mail-accounts-add"));
    popTo(nav, base + 1);

    // The free account (the demo account made a free one for the scene).
    qputenv("ZELTO_DEMO_MAIL_FREE", "1");
    QPointer<ormail_kit::FreeAccountScreen> free = new ormail_kit::FreeAccountScreen;
    framework::detach(nav->push(free));
    // The variable above is set before this page is created, so it is in place for whatever the
    // page asks for while loading.
    if (pumpUntil([&] { return free && free->account(); })) {
        settle(200);
        shots.shoot(&view, size, QStringLiteral("mail-free-account"));
        if (auto *add = free->findChild<QPushButton *>(QStringLiteral("free_add_mailbox"))) add->click();
        settle(300);
        // The click is expected to push the next page. The cast gives null if another page is on
        // top, and that is reported as a page that did not open.
        auto *step = qobject_cast<ormail_kit::AddFreeMailboxScreen *>(nav->currentPage());
        if (step) {
            if (auto *email = step->findChild<QLineEdit *>(QStringLiteral("free-email"))) email->setText(QStringLiteral("ana.work@mail.test"));
            settle(100);
            shots.shoot(&view, size, QStringLiteral("mail-free-add-address"));
            framework::detach(step->go());
            // Both conditions count: an answer that is there while the page is still busy keeps
            // the wait going, so the picture shows the finished second step.
            if (pumpUntil([&] { return step->discovery().has_value() && !step->busy(); })) {
                settle(200);
                shots.shoot(&view, size, QStringLiteral("mail-free-add-servers"));
            } else {
                shots.fail(QStringLiteral("the provider lookup did not answer"));
            }
        } else {
            shots.fail(QStringLiteral("the add-mailbox page did not open"));
        }
    } else {
        shots.fail(QStringLiteral("the free account did not load"));
    }
    // Depending on how far the scene got, the stack is at base + 2 or base + 3; both end at the
    // hub.
    popTo(nav, base + 1);
    qunsetenv("ZELTO_DEMO_MAIL_FREE");

    // Deletion and the storage plan.
    framework::detach(nav->push(new ormail_kit::DeleteAccountScreen));
    settle(200);
    shots.shoot(&view, size, QStringLiteral("mail-delete-account"));
    popTo(nav, base + 1);
    QPointer<ormail_kit::MailboxPlanScreen> plan = new ormail_kit::MailboxPlanScreen;
    framework::detach(nav->push(plan));
    if (pumpUntil([&] { return plan && !plan->loading(); })) {
        settle(200);
        shots.shoot(&view, size, QStringLiteral("mail-plan"));
    } else {
        shots.fail(QStringLiteral("the plan page did not load"));
    }
    // The hub goes too, so the banner pages below are pushed straight over the page the walk
    // started from.
    popTo(nav, base);
    toasts.hideCurrent();

    // The storage banner at each warning level, on a page of its own.
    for (const auto &[pct, name] : {std::pair{"85", "warn"}, std::pair{"93", "critical"}, std::pair{"100", "full"}}) {
        // Set before the banner is created, so that its first request already falls under this
        // level. The value 93, for example, belongs to the picture mail-quota-banner-critical.
        qputenv("ZELTO_DEMO_MAIL_PCT", pct);
        auto *page = new ormail_kit::KitPage(QStringLiteral("shots-banner"), QStringLiteral("Inbox"));
        QPointer<ormail_kit::SaasQuotaBanner> banner = new ormail_kit::SaasQuotaBanner;
        page->body()->addWidget(banner);
        // The stretch takes up the remaining height and keeps the banner at the top of the page.
        page->body()->addStretch(1);
        framework::detach(nav->push(page));
        if (pumpUntil([&] { return banner && banner->answered(); })) {
            settle(200);
            shots.shoot(&view, size, QStringLiteral("mail-quota-banner-") + QLatin1String(name));
        } else {
            shots.fail(QStringLiteral("the storage banner did not load"));
        }
        popTo(nav, base);
    }
    // Environment variables last for the whole process, so this one is removed before other scenes
    // run.
    qunsetenv("ZELTO_DEMO_MAIL_PCT");
}

} // namespace shots
