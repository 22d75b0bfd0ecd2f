// The PDF document view on a generated multi-page document, and the same
// view once it is zoomed in and has scrolled to a later page.

#include "tools/screenshots/shots.h"

#include "testing/pdf_fixtures.h"
#include "zelto/widgets/pdf_document_view.h"

#include <QScrollBar>

namespace shots {

void shootPdfView(Shooter &shots) {
    zelto::loadIconFonts();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("manual.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(testing_support::makePdf(12, QSizeF(595, 842), true)) < 0) {
        shots.fail(QStringLiteral("cannot write %1").arg(path));
        return;
    }
    file.close();
    for (const Size &size : kSizes) {
        zelto::PdfDocumentView view(path, [&](const QString &f) { shots.fail(QStringLiteral("pdf view: ") + f); },
                                    QColor(0xFFE2E8F0));
        view.resize(size.width, size.height);
        view.show();
        const auto rendered = [&] { return view.ready() && view.cachedImages() > 0 && view.rendersPending() == 0; };
        if (!pumpUntil(rendered, 10s)) shots.fail(QStringLiteral("the PDF view did not render"));
        shots.shoot(&view, size, QStringLiteral("pdf-view"));
        view.zoomTo(view.fitZoom() * 1.6);
        view.goToPage(3);
        pumpUntil(rendered, 10s);
        shots.shoot(&view, size, QStringLiteral("pdf-view-zoomed"));
    }
}

} // namespace shots
