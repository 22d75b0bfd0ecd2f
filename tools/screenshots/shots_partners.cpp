// The card book from the demo business-card service: the partners screen as
// a grid of card tiles and as the compact list (two-line when narrow, the
// table with its column header when wide), the customers list, a company
// page with its logo and facts and one with little known, and, against a
// business-card server that refuses or fails, the no-permission block, the
// error block and the banner over cards kept. The front images of the first
// page are put in the image cache first, as the engine's prefetch would.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_partners.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partner_slim_row.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/screens/partners/partners_card_view.h"
#include "zelto/core/remembered_filters.h"

#include <algorithm>

namespace shots {

namespace {

// A business-card server that answers every request with `status`.
struct FailingQuenda {
    explicit FailingQuenda(int status) {
        server.setFallback([status](const testing_support::RecordedRequest &) {
            return testing_support::FakeResponse::json(
                zelto::Json{{"ok", false}, {"error", status == 403 ? "forbidden" : "Service unavailable"}}, status);
        });
        started = server.start();
        saved = qgetenv("ZELTO_QUENDA_BASE");
    }
    void use() { qputenv("ZELTO_QUENDA_BASE", server.baseUrl().toString().toUtf8()); }
    ~FailingQuenda() { qputenv("ZELTO_QUENDA_BASE", saved); }
    testing_support::FakeServer server;
    bool started = false;
    QByteArray saved;
};

// The partners screen in a window of `size`, shown and pushed; `company`
// opens it on that company's page.
struct PartnersWindow {
    PartnersWindow(const Size &size, const QString &company = {}) {
        auto *nav = rootNavigator(window, size);
        screen = new zelto::PartnersScreen(company);
        framework::detach(nav->push(screen, QStringLiteral("partners")));
        window.show();
    }
    QWidget window;
    zelto::PartnersScreen *screen = nullptr;
};

void shootPartnerStates(Shooter &shots) {
    for (const Size &size : kSizes) {
        {
            PartnersWindow w(size);
            pumpUntil([&] { return !w.screen->book().items().isEmpty(); }, 10s);
            w.screen->book().showCustomers();
            pumpUntil([&] { return !w.screen->book().customers().isEmpty() && !w.screen->book().loading(); }, 10s);
            pumpUntil([] { return false; }, 200ms);
            if (!w.screen->findChild<QWidget *>(QStringLiteral("partners-customers")))
                shots.fail(QStringLiteral("partner customers at %1").arg(QLatin1String(size.name)));
            shots.shoot(&w.window, size, QStringLiteral("partner-customers"));
        }
        for (const auto &[company, name] : {std::pair{"Kitsune Logistics", "partner-company"},
                                            std::pair{"Nagoya Steel", "partner-company-plain"}}) {
            PartnersWindow w(size, QString::fromUtf8(company));
            pumpUntil([&] { return w.screen->book().companyData().has_value(); }, 10s);
            auto *view = w.screen->findChild<zelto::PartnersScreen::CompanyView *>(QStringLiteral("partners-company"));
            if (!view) {
                shots.fail(QStringLiteral("%1 at %2").arg(QLatin1String(name), QLatin1String(size.name)));
                continue;
            }
            if (view->logo()) pumpUntil([&] { return view->logo()->loaded(); }, 5s);
            pumpUntil([] { return false; }, 800ms);  // the logo's fade-in
            shots.shoot(&w.window, size, QString::fromLatin1(name));
        }
        {
            // Cards shown, then a load that fails: the banner over the cards kept.
            PartnersWindow w(size);
            pumpUntil([&] { return !w.screen->book().items().isEmpty(); }, 10s);
            FailingQuenda failing(503);
            failing.use();
            w.screen->book().selectSort(zelto::PartnersSort::newest);
            pumpUntil([&] { return w.screen->book().error().has_value(); }, 10s);
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&w.window, size, QStringLiteral("partner-error-banner"));
        }
        for (const auto &[status, name] : {std::pair{403, "partner-forbidden"}, std::pair{503, "partner-error"}}) {
            FailingQuenda failing(status);
            if (!failing.started) {
                shots.fail(QStringLiteral("no loopback port for %1").arg(QLatin1String(name)));
                continue;
            }
            failing.use();
            PartnersWindow w(size);
            pumpUntil([&] { return w.screen->findChild<QWidget *>(QStringLiteral("partners-status-block")) &&
                                   !w.screen->book().loading(); }, 10s);
            pumpUntil([] { return false; }, 200ms);
            if (w.screen->book().forbidden() != (status == 403))
                shots.fail(QStringLiteral("%1 at %2").arg(QLatin1String(name), QLatin1String(size.name)));
            shots.shoot(&w.window, size, QString::fromLatin1(name));
        }
    }
}

} // namespace

void shootPartnerRows(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    signInWithoutEngine(email, password);
    for (const auto &card : devserver::DemoPartners::cards()) {
        const zelto::PartnerRow row = zelto::PartnerRow::fromJson(card);
        if (row.hasCard)
            framework::ImageCache::I().store(zelto::NetImage::cacheKey(row.frontUrl),
                                             devserver::DemoPartners::frontImage(row.id));
    }
    for (const char *mode : {"cards", "list"}) {
        for (const Size &size : kSizes) {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *screen = new zelto::PartnersScreen({});
            screen->setViewMode(QString::fromLatin1(mode));
            framework::detach(nav->push(screen, QStringLiteral("partners")));
            window.show();
            pumpUntil([&] { return screen->book().items().size() >= 30 && !screen->book().categories().isEmpty(); }, 10s);
            const bool grid = QLatin1String(mode) == QLatin1String("cards");
            auto *view = screen->findChild<zelto::PartnersCardView *>(QStringLiteral("partners-cards"));
            pumpUntil([&] {
                if (grid) return view && view->frontsShown() > 0;
                const auto faces = screen->findChildren<zelto::PartnerCardFace *>();
                return std::any_of(faces.begin(), faces.end(), [](auto *f) { return f->showsImage(); });
            }, 5s);
            pumpUntil([] { return false; }, 300ms);
            const bool built = grid ? view && view->liveCount() > 0
                                    : !screen->findChildren<zelto::PartnerSlimRow *>().isEmpty();
            if (!built) shots.fail(QStringLiteral("partner book %1 at %2").arg(QLatin1String(mode), QLatin1String(size.name)));
            shots.shoot(&window, size, grid ? QStringLiteral("partner-book") : QStringLiteral("partner-rows"));
        }
    }
    zelto::PartnersBook::rememberView(QStringLiteral("cards"));
    shootPartnerStates(shots);
}

} // namespace shots
