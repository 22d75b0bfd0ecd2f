// The card book from the demo business-card service: the partners screen as
// a grid of card tiles and as the compact list (two-line when narrow, the
// table with its column header when wide), the customers list, a company
// page with its logo and facts and one with little known, and, against a
// business-card server that refuses or fails, the no-permission block, the
// error block and the banner over cards kept. The front images of the first
// page are put in the image cache first, as the engine's prefetch would.
// Then one card in full: someone else's and the user's own, edit mode with
// a failed save, the create form; and the user's own card, narrow and wide,
// with both faces, its QR dialog and the form drawn when the template fails.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_partners.h"
#include "zelto/screens/partners/my_card_screen.h"
#include "zelto/screens/partners/partner_create_screen.h"
#include "zelto/screens/partners/partner_detail_screen.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partner_slim_row.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/screens/partners/partners_card_view.h"
#include "zelto/core/remembered_filters.h"

#include <algorithm>

namespace shots {

namespace {

// A business-card server (or, with `variable`, another one) that answers every request with `status`.
struct FailingQuenda {
    explicit FailingQuenda(int status, const char *variable = "ZELTO_QUENDA_BASE") : variable(variable) {
        server.setFallback([status](const testing_support::RecordedRequest &) {
            return testing_support::FakeResponse::json(
                zelto::Json{{"ok", false}, {"error", status == 403 ? "forbidden" : "Service unavailable"}}, status);
        });
        started = server.start();
        saved = qgetenv(variable);
    }
    void use() { qputenv(variable, server.baseUrl().toString().toUtf8()); }
    ~FailingQuenda() { qputenv(variable, saved); }
    const char *variable;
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

// `page` pushed in a window of `size`.
struct PageWindow {
    PageWindow(const Size &size, QWidget *shown) : page(shown) {
        auto *nav = rootNavigator(window, size);
        framework::detach(nav->push(page, QStringLiteral("page")));
        window.show();
    }
    QWidget window;
    QWidget *page;
};

void shootPartnerDetail(Shooter &shots) {
    for (const Size &size : kSizes) {
        for (const auto &[id, name] : {std::pair{501LL, "partner-detail"}, std::pair{590LL, "partner-detail-own"}}) {
            auto *detail = new zelto::PartnerDetailScreen(id);
            PageWindow w(size, detail);
            pumpUntil([&] { return detail->state().detail().has_value(); }, 10s);
            pumpUntil([] { return false; }, 600ms);  // the faces' images
            if (!detail->state().detail()) shots.fail(QStringLiteral("%1 at %2").arg(QLatin1String(name), QLatin1String(size.name)));
            shots.shoot(&w.window, size, QString::fromLatin1(name));
        }
        {
            // Edit mode, a change typed, and a save the server refuses.
            auto *detail = new zelto::PartnerDetailScreen(501);
            PageWindow w(size, detail);
            pumpUntil([&] { return detail->state().detail().has_value(); }, 10s);
            detail->state().startEdit();
            detail->state().setEditText(QStringLiteral("phone"), QStringLiteral("022-555-0199"));
            FailingQuenda failing(503);
            failing.use();
            auto done = std::make_shared<bool>(false);
            framework::detach([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
                co_await std::move(t);
                *d = true;
            }(detail->state().save(), done));
            pumpUntil([&] { return *done; }, 10s);
            pumpUntil([] { return false; }, 300ms);
            if (!detail->state().editing() || !detail->state().error())
                shots.fail(QStringLiteral("partner edit error at %1").arg(QLatin1String(size.name)));
            shots.shoot(&w.window, size, QStringLiteral("partner-edit-error"));
        }
        {
            auto *create = new zelto::PartnerCreateScreen;
            PageWindow w(size, create);
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&w.window, size, QStringLiteral("partner-create"));
        }
    }
}

void shootMyCard(Shooter &shots) {
    for (const Size &size : kSizes) {
        {
            auto *card = new zelto::MyCardScreen;
            PageWindow w(size, card);
            pumpUntil([&] { return card->state().card().isUsable() && !card->state().loading(); }, 10s);
            pumpUntil([] { return false; }, 800ms);  // the logo
            if (!card->findChild<QWidget *>(QStringLiteral("business-card-front")))
                shots.fail(QStringLiteral("my card at %1").arg(QLatin1String(size.name)));
            shots.shoot(&w.window, size, QStringLiteral("my-card"));
            QWidget *dialog = card->showQr();
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(dialog, Size{size.name, dialog->width(), dialog->height()}, QStringLiteral("my-card-qr"));
            dialog->close();
        }
        {
            // The back office fails: the card is drawn from the record alone.
            FailingQuenda failing(503, "ZELTO_REVAVE_BASE");
            failing.use();
            auto *card = new zelto::MyCardScreen;
            PageWindow w(size, card);
            pumpUntil([&] { return card->state().card().isUsable() && !card->state().loading(); }, 10s);
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&w.window, size, QStringLiteral("my-card-no-template"));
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
    shootPartnerDetail(shots);
    shootMyCard(shots);
}

} // namespace shots
