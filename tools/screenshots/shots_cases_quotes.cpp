// The cases list and the quotes list over the demo company, narrow and
// wide, and the case screen in case and in quote mode.

#include "tools/screenshots/shots.h"

#include "zelto/screens/ziziza/ziziza_screens.h"

#include <QTabBar>

namespace shots {

// Each pass shoots one size in two windows, the cases list first and then the quotes list. A
// window shows its list, waits for rows, is shot, opens the first row and is shot again. A load
// that times out ends the function through shots.fail, so the remaining shots and sizes are not
// taken.
void shootCasesAndQuotes(Shooter &shots, const QString &email, const QString &password) {
    auto app = signedInApp(shots, 1280, 800, email, password, "the work pages",
                           [] { return zelto::MenuStore::I().menu().value().has_value(); });
    if (!app) return;
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *cases = new zelto::ZizizaCasesScreen(QString());
        framework::detach(nav->push(cases, QStringLiteral("screen:tickets")));
        window.show();
        // Not loading is not enough on its own, as it also holds for an empty list. At least one
        // case is needed, because row(0) is opened below.
        if (!pumpUntil([&] { return !cases->state()->loading() && cases->model()->caseCount() > 0; }, 30s))
            return shots.fail(QStringLiteral("the cases list did not load"));
        // The condition is never true, so this handles events for the full 200 ms and lets the
        // painting settle before the shot.
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("cases"));
        cases->open(cases->model()->row(0));
        // Looks the screen up afresh on each call and returns null until it is visible and has its
        // data. Product files are required too, since the first tab shot shows them.
        auto caseShown = [&]() -> zelto::ZizizaCaseScreen * {
            for (auto *c : window.findChildren<zelto::ZizizaCaseScreen *>())
                if (c->isVisible() && c->state()->caseData() && !c->state()->productFiles().isEmpty()) return c;
            return nullptr;
        };
        if (!pumpUntil([&] { return caseShown() != nullptr; }, 30s)) return shots.fail(QStringLiteral("the case did not open"));
        caseShown()->tabBar()->setCurrentIndex(3);  // the products with their files
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("case"));
        caseShown()->tabBar()->setCurrentIndex(1);  // a web-only tab
        shots.shoot(&window, size, QStringLiteral("case-web-tab"));
        nav->popToFirst();
        pumpEvents();

        QWidget quotesWindow;
        auto *quotesNav = rootNavigator(quotesWindow, size);
        auto *quotes = new zelto::ZizizaQuotesScreen(QString());
        framework::detach(quotesNav->push(quotes, QStringLiteral("screen:quotes")));
        quotesWindow.show();
        if (!pumpUntil([&] { return !quotes->state()->loading() && quotes->model()->rowCount() > 0; }, 30s))
            return shots.fail(QStringLiteral("the quotes list did not load"));
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&quotesWindow, size, QStringLiteral("quotes"));
        quotes->open(quotes->state()->shownRows().first());
        // A quote opens in the same screen class as a case. Product files are not asked for here,
        // because this shot shows the amounts.
        auto quoteShown = [&]() -> zelto::ZizizaCaseScreen * {
            for (auto *c : quotesWindow.findChildren<zelto::ZizizaCaseScreen *>())
                if (c->isVisible() && c->state()->caseData()) return c;
            return nullptr;
        };
        if (!pumpUntil([&] { return quoteShown() != nullptr; }, 30s)) return shots.fail(QStringLiteral("the quote did not open"));
        quoteShown()->tabBar()->setCurrentIndex(2);  // the quote's amounts
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&quotesWindow, size, QStringLiteral("case-quote"));
        quotesNav->popToFirst();
        pumpEvents();
    }
    signOutAndClose(shots, app);
}

} // namespace shots
