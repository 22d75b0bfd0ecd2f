// The release notes against the demo's feed, in English: the dialog with
// several pages (first and a later one), with one page, in a short broad
// window, the picture viewer zoomed in, and the history.

#include "tools/screenshots/shots.h"

#include "orvane_whats_new/orvane_whats_new_screen.h"
#include "orvane_whats_new/whats_new_dialog.h"
#include "orvane_whats_new/whats_new_image.h"
#include "zelto/core/kit_instances.h"

#include <QApplication>
#include <QWheelEvent>

#include <QPushButton>

namespace shots {

void shootWhatsNew(Shooter &shots) {
    zelto::loadIconFonts();
    orvane_whats_new::Config config = zelto::whatsNew().config();
    config.language = [] { return std::optional<QString>(QStringLiteral("en")); };
    orvane_whats_new::OrvaneWhatsNew controller(config);
    auto loading = testing_support::start(controller.load());
    if (!pumpUntil([&] { return loading.done(); }, 10s)) {
        shots.fail(QStringLiteral("whats-new feed"));
        return;
    }
    QList<orvane_whats_new::WhatsNewRelease> releases;
    for (const auto &r : loading.value().releases)
        if (!r.items.isEmpty() && orvane_whats_new::compareVersions(r.version, QStringLiteral("0.1.0")) <= 0) releases << r;
    const Size shortWide{"short", 1000, 500};
    const std::vector<Size> sizes = {kSizes[0], kSizes[1], shortWide};
    for (const Size &size : sizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *home = new QWidget;
        framework::detach(nav->push(home, QStringLiteral("home")));
        window.show();
        const QSize area(size.width, size.height);
        auto *dialog = new orvane_whats_new::WhatsNewDialog(controller, releases.mid(0, 3), QStringLiteral("en"), QPixmap(), area);
        framework::detach(nav->push(dialog, QStringLiteral("whats_new")));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("whats-new-dialog"));
        if (auto *next = dialog->findChild<QPushButton *>(QStringLiteral("whats-new-next"))) {
            next->click();
            next->click();
            // past the pager's 260 ms slide
            pumpUntil([] { return false; }, 500ms);
            shots.shoot(&window, size, QStringLiteral("whats-new-dialog-page3"));
        }
        // The picture viewer, zoomed twice at its centre.
        std::optional<orvane_whats_new::WhatsNewItem> pictured;
        for (const auto &r : releases)
            for (const auto &item : r.items)
                if (!pictured && controller.imageRef(item)) pictured = item;
        if (!pictured) shots.fail(QStringLiteral("whats-new: no item with a picture"));
        if (pictured) {
            if (const auto ref = controller.imageRef(*pictured)) {
                framework::detach(orvane_whats_new::openWhatsNewImage(dialog, *ref, pictured->type, QStringLiteral("Close"),
                                                                      QStringLiteral("Image unavailable offline")));
                pumpUntil([] { return false; }, 400ms);
                if (auto *zoom = nav->currentPage()->findChild<QWidget *>(QStringLiteral("whats-new-viewer-zoom"))) {
                    const QPointF centre = QRectF(zoom->rect()).center();
                    QWheelEvent wheel(centre, zoom->mapToGlobal(centre), {}, QPoint(0, 462), Qt::NoButton, Qt::NoModifier,
                                      Qt::NoScrollPhase, false);
                    QApplication::sendEvent(zoom, &wheel);
                    pumpUntil([] { return false; }, 200ms);
                    shots.shoot(&window, size, QStringLiteral("whats-new-viewer-zoomed"));
                } else {
                    shots.fail(QStringLiteral("whats-new viewer"));
                }
                nav->pop();
                pumpEvents();
            }
        }
        nav->pop();
        if (!releases.isEmpty()) {
            orvane_whats_new::WhatsNewRelease one = releases.first();
            one.items = one.items.mid(0, 1);
            framework::detach(nav->push(
                new orvane_whats_new::WhatsNewDialog(controller, {one}, QStringLiteral("en"), QPixmap(), area), QStringLiteral("whats_new")));
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QStringLiteral("whats-new-dialog-single"));
            nav->pop();
        }

        framework::detach(orvane_whats_new::openHistory(controller, home));
        auto *history = qobject_cast<orvane_whats_new::OrvaneWhatsNewScreen *>(nav->currentPage());
        if (!history || !pumpUntil([history] { return history->loaded(); }, 10s)) shots.fail(QStringLiteral("whats-new history"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("whats-new-history"));
        nav->popToFirst();
        pumpEvents();
    }
}

} // namespace shots
