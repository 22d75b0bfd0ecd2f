// The mail contacts on the demo mailbox: the list with its chips, sections
// and letter rail, a directory contact's page, and a personal contact's
// edit page.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/screens/contact_pages.h"
#include "ormail_kit/src/screens/contacts_screen.h"
#include "ormail_kit/src/screens/home_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QPointer>

namespace shots {

void shootMailContacts(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    const auto settle = [] { pumpUntil([] { return false; }, std::chrono::milliseconds(600)); };
    // The three pages are stacked without pops in between. The depth kept here lets the loop at
    // the end remove however many were pushed.
    const int depth = nav->depth();

    auto *screen = new ormail_kit::ContactsScreen;
    framework::detach(nav->push(screen));
    QPointer<ormail_kit::ContactsScreen> list(screen);
    // A list that has settled with no visible contact is a failure too. When the wait fails, ||
    // stops before the list is read, which matters if the page is already gone.
    if (!pumpUntil([&] { return list && list->settled(); }) || !list->list().visible().size()) {
        shots.fail(QStringLiteral("the demo contacts did not load"));
    } else {
        settle();
        shots.shoot(&view, size, QStringLiteral("mail-contacts"));
    }

    // Pushed whether or not the list loaded, since the page gets its contact by address and takes
    // nothing from the list.
    auto *detail = new ormail_kit::ContactDetailPage(QStringLiteral("daniel.park@zelto.test"));
    framework::detach(nav->push(detail));
    QPointer<ormail_kit::ContactDetailPage> one(detail);
    // An error ends the wait as well, so a failed lookup is reported at once instead of after the
    // timeout. The second test then tells a record from an error.
    if (pumpUntil([&] { return one && (one->record() || one->error()); }) && one->record()) {
        settle();
        shots.shoot(&view, size, QStringLiteral("mail-contact"));
    } else {
        shots.fail(QStringLiteral("the demo contact did not resolve"));
    }

    // The record is made here, so the edit page does not depend on the demo contacts. The main
    // address stands under email and the further one in the emails array.
    ormail_kit::Json record{{"email", "ana.lima@estudio.com.br"}, {"name", "Ana Lima"}, {"phone", "(11) 98765-4321"},
                            {"company", "Estúdio Lima"}, {"emails", ormail_kit::Json::array({"ana@lima.art"})}};
    framework::detach(nav->push(new ormail_kit::ContactEditPage(record)));
    settle();
    shots.shoot(&view, size, QStringLiteral("mail-contact-edit"));

    while (nav->depth() > depth) nav->pop();
    pumpEvents();
}

} // namespace shots
