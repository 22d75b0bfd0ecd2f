// The PDF view: a generated 200-page document scrolled a step per frame
// through PdfDocumentView, against QPdfView on the same file in the same run
// (the floor). Each frame moves the scroll bar one step and paints the view
// at once; the figures are the median and the 99th percentile frame of a
// second pass, once the pages of the first pass are rendered and cached.
#include "bench/bench_floor.h"
#include "zelto/widgets/pdf_document_view.h"

#include "testing/fixtures.h"
#include "testing/pdf_fixtures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kPages = 200;
constexpr int kStepPx = 60;

struct Frames {
    double medianMs = 0, p99Ms = 0;
};

// Scrolls `area` from top to bottom a step per frame, twice; the second pass is timed.
Frames scrollThrough(QAbstractScrollArea &area) {
    std::vector<double> ms;
    for (int pass = 0; pass < 2; ++pass) {
        QScrollBar *bar = area.verticalScrollBar();
        bar->setValue(0);
        for (int y = 0; y <= bar->maximum(); y += kStepPx) {
            QElapsedTimer t;
            t.start();
            bar->setValue(y);
            area.viewport()->repaint();
            if (pass == 1) ms.push_back(double(t.nsecsElapsed()) / 1e6);
            // Rendered pages arrive between frames, as they would on screen.
            QCoreApplication::processEvents();
        }
        // Let the renders of the pass finish before the timed one.
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    }
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return {};
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))]};
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.pdf"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(testing_support::makePdf(kPages));
    }

    zelto::PdfDocumentView ours(path, {}, QColor(0xFFE2E8F0));
    ours.resize(800, 1000);
    ours.show();
    testing_support::pumpUntil([&] { return ours.ready(); });
    const Frames own = scrollThrough(ours);

    QPdfDocument doc;
    doc.load(path);
    QPdfView floor;
    floor.setDocument(&doc);
    floor.setPageMode(QPdfView::PageMode::MultiPage);
    floor.setZoomMode(QPdfView::ZoomMode::FitToWidth);
    floor.resize(800, 1000);
    floor.show();
    testing_support::pumpEvents();
    const Frames qt = scrollThrough(floor);

    std::printf("200 pages, a %d px step per frame: PdfDocumentView median %.2f ms, p99 %.2f ms; QPdfView median %.2f ms, p99 %.2f ms\n",
                kStepPx, own.medianMs, own.p99Ms, qt.medianMs, qt.p99Ms);
    bench_floor::ratios()["p99 frame vs QPdfView"] = qt.p99Ms > 0 ? own.p99Ms / qt.p99Ms : 0;
    bench_floor::printRatios();
    return 0;
}
