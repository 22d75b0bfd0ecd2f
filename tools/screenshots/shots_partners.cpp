// The card book from the demo business-card service: the partners screen as
// a grid of card tiles and as the compact list (two-line when narrow, the
// table with its column header when wide). The front images of the first
// page are put in the image cache first, as the engine's prefetch would.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_partners.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partner_slim_row.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/core/remembered_filters.h"

#include <algorithm>

namespace shots {

namespace {

void partnersSignIn(const QString &email, const QString &password) {
    using zelto::Json;
    if (zelto::signedInUserId() > 0) return;
    const Json reply = testing_support::await(zelto::Api::I().chat(
        QStringLiteral("login"), Json{{"email", email.toStdString()}, {"password", password.toStdString()}}));
    zelto::ChatUser user;
    user.id = 1;
    user.name = QStringLiteral("Demo User");
    testing_support::await(zelto::Session::I().login(QString::fromStdString(reply.value("token", std::string())), user));
}

} // namespace

void shootPartnerRows(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    partnersSignIn(email, password);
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
            pumpUntil([&] {
                const auto faces = screen->findChildren<zelto::PartnerCardFace *>();
                return std::any_of(faces.begin(), faces.end(), [](auto *f) { return f->showsImage(); });
            }, 5s);
            pumpUntil([] { return false; }, 300ms);
            const bool grid = QLatin1String(mode) == QLatin1String("cards");
            const bool built = grid ? !screen->findChildren<zelto::PartnerGridCard *>().isEmpty()
                                    : !screen->findChildren<zelto::PartnerSlimRow *>().isEmpty();
            if (!built) shots.fail(QStringLiteral("partner book %1 at %2").arg(QLatin1String(mode), QLatin1String(size.name)));
            shots.shoot(&window, size, grid ? QStringLiteral("partner-book") : QStringLiteral("partner-rows"));
        }
    }
    zelto::PartnersBook::rememberView(QStringLiteral("cards"));
}

} // namespace shots
