// The purchase-request board over the demo back office: narrow and wide, a
// request opened beside the list (wide) or on its own screen (narrow), the
// badge notice, and the photo's zoom dialog; then the announcements grid at
// one, two and three columns and the detail sheet in two languages (on a
// narrow window also dragged down to half the height).

#include "tools/screenshots/shots.h"

#include "zelto/screens/announcements/announcements_screen.h"
#include "zelto/screens/announcements/announcements_state.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/purchases/my_purchases_screen.h"
#include "zelto/screens/purchases/purchase_board_state.h"
#include "zelto/screens/purchases/purchase_detail.h"
#include "zelto/core/config.h"
#include "zelto/core/session.h"
#include "zelto/widgets/icon_font.h"

#include <QLabel>
#include <QStackedWidget>

namespace shots {

void shootPurchases(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    const bool signedInHere = signInWithoutEngine(email, password);
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *screen = new zelto::MyPurchasesScreen;
        framework::detach(nav->push(screen, QStringLiteral("screen:my_purchases")));
        window.show();
        auto *board = screen->board();
        if (!pumpUntil([&] { return !board->state()->loading() && !board->state()->items().isEmpty(); }, 30s))
            return shots.fail(QStringLiteral("the purchase board did not load"));
        pumpUntil([] { return false; }, 600ms);  // the row photos
        shots.shoot(&window, size, QStringLiteral("purchases"));

        const zelto::Json first = board->state()->items().first();
        framework::detach(board->state()->open(first));
        auto detailShown = [&]() -> zelto::PurchaseDetail * {
            for (auto *d : window.findChildren<zelto::PurchaseDetail *>())
                if (d->isVisible()) return d;
            return nullptr;
        };
        if (!pumpUntil([&] { return detailShown() != nullptr; }, 30s)) return shots.fail(QStringLiteral("the purchase did not open"));
        pumpUntil([] { return false; }, 600ms);
        shots.shoot(&window, size, QStringLiteral("purchase-detail"));

        if (QLatin1String(size.name) == QLatin1String("wide")) {
            auto *zoom = zelto::PurchaseDetail::openZoom(
                zelto::AppConfig::revave(QStringLiteral("api/mobile/v1/purchase_photo.php?id=1201")), true);
            pumpUntil([&] { return zoom->hasPicture(); }, 10s);
            zoom->zoomTo(2.5, QPointF(zoom->width() / 2.0, zoom->height() / 2.0));
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QStringLiteral("purchase-zoom"));
        }
        nav->popToFirst();
        pumpEvents();
    }
    // The notice of a user who has not identified with the badge.
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *screen = new zelto::MyPurchasesScreen;
        framework::detach(nav->push(screen, QStringLiteral("screen:my_purchases")));
        window.show();
        pumpUntil([&] { return !screen->board()->state()->loading(); }, 30s);
        // The demo never asks for the badge: the notice is shown as the board shows it.
        auto *notice = screen->board()->findChild<QLabel *>(QStringLiteral("purchases-badge-required"));
        if (auto *stack = qobject_cast<QStackedWidget *>(notice->parentWidget())) stack->setCurrentWidget(notice);
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("purchases-badge"));
    }
    // The announcements at one, two and three columns, and the detail sheet.
    const Size annSizes[] = {{"narrow", 420, 780}, {"middle", 900, 780}, {"wide", 1280, 800}};
    for (const Size &size : annSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *screen = new zelto::AnnouncementsScreen(QStringLiteral("Announcements"));
        framework::detach(nav->push(screen, QStringLiteral("screen:announcements")));
        window.show();
        if (!pumpUntil([&] { return !screen->state()->items().isEmpty(); }, 30s))
            return shots.fail(QStringLiteral("the announcements did not load"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("announcements"));
        if (QLatin1String(size.name) != QLatin1String("middle")) {
            screen->open(screen->state()->items().first());
            pumpUntil([&] { return screen->sheet() && screen->sheet()->isVisible(); }, 10s);
            pumpUntil([] { return false; }, 400ms);
            shots.shoot(&window, size, QStringLiteral("announcement-sheet"));
            if (auto *ja = screen->sheet()->findChild<QWidget *>(QStringLiteral("ann-lang-ja")))
                QMetaObject::invokeMethod(ja, "click");
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QStringLiteral("announcement-sheet-ja"));
            if (screen->sheet()->draggable()) {  // dragged down as far as it goes
                screen->sheet()->setExtent(zelto::AnnouncementDetailSheet::kMinExtent);
                pumpUntil([] { return false; }, 200ms);
                shots.shoot(&window, size, QStringLiteral("announcement-sheet-half"));
            }
        }
        nav->popToFirst();
        pumpEvents();
    }
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
