// The release notes against the demo's feed, in English: the dialog with
// several pages (first and a later one), with one page, in a short broad
// window, the picture viewer zoomed in, and the history.

#include "tools/screenshots/shots.h"

#include "orvane_whats_new/orvane_whats_new_screen.h"
#include "orvane_whats_new/whats_new_dialog.h"
#include "orvane_whats_new/whats_new_image.h"
#include "zelto/core/kit_instances.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <QPushButton>

namespace shots {

// Photographs the release notes at the two usual sizes and in a short broad window. The feed is
// loaded once through a local controller set to English, and its filtered releases serve all
// sizes. Each window then goes through the dialog, a later page, the zoomed picture viewer, a
// dialog with a single item and the history, popping pages in between so that the next step starts
// from the expected one.
void shootWhatsNew(Shooter &shots) {
    zelto::loadIconFonts();
    orvane_whats_new::Config config = zelto::whatsNew().config();
    // Only this local config is changed, so the app's own instance keeps its language setting.
    config.language = [] { return std::optional<QString>(QStringLiteral("en")); };
    orvane_whats_new::OrvaneWhatsNew controller(config);
    auto loading = testing_support::start(controller.load());
    // The load is started and polled instead of awaited, which allows a ten second limit. On
    // timeout the function has to return, because the code below reads the loaded value.
    if (!pumpUntil([&] { return loading.done(); }, 10s)) {
        shots.fail(QStringLiteral("whats-new feed"));
        return;
    }
    QList<orvane_whats_new::WhatsNewRelease> releases;
    // Keeps releases that have items and compare at or below 0.1.0; a dialog page without items
    // would have nothing to show.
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
        // Takes at most three releases; mid() simply returns fewer if the list is shorter.
        auto *dialog = new orvane_whats_new::WhatsNewDialog(controller, releases.mid(0, 3), QStringLiteral("en"), area);
        framework::detach(nav->push(dialog, QStringLiteral("whats_new")));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("whats-new-dialog"));
        // Two clicks lead from the first page to the third, as the shot's name says. Without the
        // button this shot is left out.
        if (auto *next = dialog->findChild<QPushButton *>(QStringLiteral("whats-new-next"))) {
            next->click();
            next->click();
            // past the pager's 260 ms slide
            pumpUntil([] { return false; }, 500ms);
            shots.shoot(&window, size, QStringLiteral("whats-new-dialog-page3"));
        }
        // The picture viewer, zoomed twice at its centre, on a picture made here (the feed has none).
        {
            // The folder and its picture are deleted at the end of this block, so the viewer is
            // popped before that.
            QTemporaryDir pictures;
            const QString picture = pictures.filePath(QStringLiteral("release.png"));
            QImage image(800, 500, QImage::Format_RGB32);
            image.fill(QColor(0xE0F2FE));
            {
                // The inner scope ends the painter before the image is saved.
                QPainter p(&image);
                p.setPen(QPen(QColor(0x0369A1), 3));
                // Draws eleven vertical lines, from 0 to 800, and seven horizontal ones, from 0 to
                // 480, since 560 is past the edge. The pattern makes the zoom visible.
                for (int x = 0; x <= 800; x += 80) p.drawLine(x, 0, x, 500);
                for (int y = 0; y <= 500; y += 80) p.drawLine(0, y, 800, y);
                p.setBrush(QColor(0x0D6EFD));
                p.drawEllipse(QPoint(400, 250), 120, 120);
            }
            image.save(picture);
            {
                framework::detach(orvane_whats_new::openWhatsNewImage(dialog, picture, orvane_whats_new::WhatsNewType::Added,
                                                                      QStringLiteral("Close"), QStringLiteral("Image unavailable offline")));
                pumpUntil([] { return false; }, 400ms);
                if (auto *zoom = nav->currentPage()->findChild<QWidget *>(QStringLiteral("whats-new-viewer-zoom"))) {
                    const QPointF centre = QRectF(zoom->rect()).center();
                    // The event carries the same point in local and in screen coordinates.
                    // sendEvent delivers it at once, so it can live on the stack.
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
        // Closes the first dialog, so the single one opens over the home page.
        nav->pop();
        if (!releases.isEmpty()) {
            // Works on a copy, so cutting it to one item leaves the list intact for the next size.
            orvane_whats_new::WhatsNewRelease one = releases.first();
            one.items = one.items.mid(0, 1);
            framework::detach(nav->pushOverlay(
                new orvane_whats_new::WhatsNewDialog(controller, {one}, QStringLiteral("en"), area), QStringLiteral("whats_new")));
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QStringLiteral("whats-new-dialog-single"));
            nav->pop();
        }

        framework::detach(orvane_whats_new::openHistory(controller, home));
        // The cast gives null if another page is on top; the check below then reports a failure
        // without touching it.
        auto *history = qobject_cast<orvane_whats_new::OrvaneWhatsNewScreen *>(nav->currentPage());
        if (!history || !pumpUntil([history] { return history->loaded(); }, 10s)) shots.fail(QStringLiteral("whats-new history"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("whats-new-history"));
        nav->popToFirst();
        pumpEvents();
    }
}

} // namespace shots
