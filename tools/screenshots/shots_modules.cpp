// The business-module screens over the demo company: the quotes module list,
// a quote's record, a ticket with its comments, a report awaiting the user's
// confirmation, and the new-quote form empty, filled, priced, stale and
// created.

#include "tools/screenshots/shots.h"

#include "zelto/core/session.h"
#include "zelto/screens/modules/module_detail_screen.h"
#include "zelto/screens/modules/module_screens.h"
#include "zelto/screens/modules/quote_create_screen.h"
#include "zelto/widgets/icon_font.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>

namespace shots {

namespace {

using namespace zelto;

// Scrolls the area `scroll` so that `target` (or the very end, when none) is in view.
void scrollTo(QWidget *root, const char *scroll, const char *target) {
    // An area that cannot be found leaves the page where it is.
    auto *area = root->findChild<QScrollArea *>(QString::fromLatin1(scroll));
    if (!area) return;
    // Pending layout work has to run first, because the scroll bar's maximum and the target's
    // position depend on it.
    pumpEvents();
    // A target that is named but not found is treated like no target: the area goes to its end.
    if (auto *w = target ? root->findChild<QWidget *>(QString::fromLatin1(target)) : nullptr) area->ensureWidgetVisible(w, 0, 0);
    else area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
}

// The condition never holds, so this is a plain pause of 300 ms with the event loop running, for
// what still moves after the data has arrived.
void settle() { pumpUntil([] { return false; }, 300ms); }

// Opens one record in a window of its own and polls ready for up to 30 seconds. On a timeout it
// reports the failure under the shot's name and returns without a picture, and the caller carries
// on with the next record.
void shootRecord(Shooter &shots, const Size &size, const QString &key, qint64 id, const QString &name,
                 const std::function<bool(ModuleDetailScreen *)> &ready, bool toEnd = false) {
    QWidget window;
    auto *nav = rootNavigator(window, size);
    auto *screen = new ModuleDetailScreen(key, id);
    framework::detach(nav->push(screen, QStringLiteral("module_detail")));
    window.show();
    if (!pumpUntil([&] { return ready(screen); }, 30s)) return shots.fail(name + QStringLiteral(" did not load"));
    settle();
    if (toEnd) scrollTo(screen, "detail-scroll", nullptr);
    shots.shoot(&window, size, name);
}

// The amounts stay text, as a user would type them, so an empty string stands for a field left
// blank.
QuoteDraftItem line(const char *name, const char *qty, const char *unit, const char *price, const char *minutes) {
    QuoteDraftItem i;
    i.name = QString::fromUtf8(name);
    i.quantity = QString::fromUtf8(qty);
    i.unit = QString::fromUtf8(unit);
    i.unitPrice = QString::fromUtf8(price);
    i.minutes = QString::fromUtf8(minutes);
    return i;
}

// setText alone does not emit textEdited, which Qt keeps for edits by the user. It is emitted by
// hand so that code listening for typing hears of the change. A field that is not found is passed
// over.
void type(QWidget *root, const char *name, const QString &text) {
    if (auto *edit = root->findChild<QLineEdit *>(QString::fromLatin1(name))) {
        edit->setText(text);
        emit edit->textEdited(text);
    }
}

} // namespace

// For each size this shoots the module list, three records and then one quote form taken through
// its whole life. The form's stages build on each other in one window: loaded, filled, priced,
// changed after pricing, submitted. Each stage waits for the controller's state, not just for
// time, and a stage that does not arrive ends the run, since the later ones need it.
void shootModules(Shooter &shots, const QString &email, const QString &password) {
    loadIconFonts();
    const bool signedInHere = signInWithoutEngine(email, password);
    for (const Size &size : kSizes) {
        {
            // The inner block destroys the list's window before the records open theirs.
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *list = new ModuleListScreen(QStringLiteral("screen:Quotes"), QStringLiteral("Quotes (module)"));
            framework::detach(nav->push(list, QStringLiteral("screen:Quotes")));
            window.show();
            if (!pumpUntil([&] { return list->controller()->loaded(); }, 30s)) return shots.fail(QStringLiteral("the module list did not load"));
            settle();
            shots.shoot(&window, size, QStringLiteral("module-list"));
        }
        shootRecord(shots, size, QStringLiteral("quotes"), 2001, QStringLiteral("module-quote"),
                    [](ModuleDetailScreen *s) { return s->controller()->detail() && !s->controller()->filesLoading(); });
        // Stricter than the other two records: it is not enough that loading has ended, there must
        // be files. The page is then scrolled to its end.
        shootRecord(shots, size, QStringLiteral("tickets"), 1, QStringLiteral("module-ticket"), [](ModuleDetailScreen *s) {
            return s->controller()->detail() && !s->controller()->files().isEmpty();
        }, true);
        shootRecord(shots, size, QStringLiteral("reports"), 301, QStringLiteral("module-report"),
                    [](ModuleDetailScreen *s) { return s->controller()->detail() && !s->controller()->filesLoading(); });

        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *form = new QuoteCreateScreen;
        framework::detach(nav->push(form, QStringLiteral("quote_create")));
        window.show();
        QuoteCreateController *c = form->controller();
        // The client list must have entries, because the first one is picked below and first()
        // needs a list that is not empty.
        if (!pumpUntil([&] { return !c->loading() && !c->searching() && !c->clients().isEmpty(); }, 30s))
            return shots.fail(QStringLiteral("the quote form did not load"));
        settle();
        shots.shoot(&window, size, QStringLiteral("quote-form"));
        type(form, "quote-title", QStringLiteral("Guard rails for dock 3"));
        type(form, "quote-delivery", QStringLiteral("2027-01-20"));
        c->updateItem(0, line("Steel rail 2 m", "4", "pc", "25000", "90"));
        c->addItem();
        c->updateItem(1, line("Bracket", "8", "pc", "1200", ""));
        c->pickClient(c->clients().first());
        settle();
        scrollTo(form, "quote-scroll", "quote-amounts");
        shots.shoot(&window, size, QStringLiteral("quote-form-filled"));
        framework::detach(c->requestPreview());
        if (!pumpUntil([&] { return c->preview().has_value(); }, 30s)) return shots.fail(QStringLiteral("the preview did not come"));
        settle();
        // Scrolled again before the shot, since the arrived preview can change the height of the
        // page.
        scrollTo(form, "quote-scroll", "quote-amounts");
        shots.shoot(&window, size, QStringLiteral("quote-form-previewed"));
        // The margin is changed only once the preview is there, so the figures on screen belong to
        // the earlier input. This has to go through type, as it stands for an edit by the user.
        type(form, "quote-margin", QStringLiteral("20"));
        settle();
        scrollTo(form, "quote-scroll", "quote-amounts");
        shots.shoot(&window, size, QStringLiteral("quote-form-stale"));
        // Submitted from the stale form without a new preview. The form is rebuilt for each size,
        // so each pass submits a quote of its own.
        framework::detach(c->submit());
        if (!pumpUntil([&] { return c->created().has_value(); }, 30s)) return shots.fail(QStringLiteral("the quote was not created"));
        settle();
        shots.shoot(&window, size, QStringLiteral("quote-created"));
    }
    if (signedInHere) testing_support::await(Session::I().logout());
}

} // namespace shots
