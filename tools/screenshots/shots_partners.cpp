// The partner list rows: the partners screen with the demo card book, in the
// two-line layout (narrow) and the wide table layout with its category
// column (wide). The one front image is put in the image cache first, as
// the engine's prefetch would.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_partners.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partner_slim_row.h"

#include <algorithm>

namespace shots {

void shootPartnerRows(Shooter &shots) {
    zelto::loadIconFonts();
    QList<zelto::PartnerRow> rows;
    for (const auto &card : devserver::DemoPartners::cards()) {
        zelto::PartnerRow row = zelto::PartnerRow::fromJson(card);
        if (row.hasCard)
            framework::ImageCache::I().store(zelto::NetImage::cacheKey(row.frontUrl),
                                             devserver::DemoPartners::frontImage(row.id));
        rows << row;
    }
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *screen = new zelto::PartnersScreen({});
        screen->setRows(rows);
        framework::detach(nav->push(screen, QStringLiteral("partners")));
        window.show();
        pumpUntil([&] {
            const auto faces = screen->findChildren<zelto::PartnerCardFace *>();
            return std::any_of(faces.begin(), faces.end(), [](auto *f) { return f->showsImage(); });
        }, 5s);
        pumpUntil([] { return false; }, 300ms);
        const auto shown = screen->findChildren<zelto::PartnerSlimRow *>();
        if (shown.size() != rows.size() || shown.isEmpty() || shown.front()->wide() != (size.width >= 900))
            shots.fail(QStringLiteral("partner rows at %1").arg(QLatin1String(size.name)));
        shots.shoot(&window, size, QStringLiteral("partner-rows"));
    }
}

} // namespace shots
