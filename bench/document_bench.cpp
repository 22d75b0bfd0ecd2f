// Opening a 6000x4000 JPEG in the document viewer's picture view until its
// first painted frame, against a floor that decodes the same file with
// QImageReader at the same scaled size and paints it once. The longest gap
// of a 1 ms probe on the event loop shows whether the UI thread was blocked.
// The view opens inside a window that is already shown, as in the app, so
// the platform's first window is not counted.

#include "bench/bench_floor.h"
#include "bench/bench_photo.h"

#include "zelto/screens/modules/document_viewer_views.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Counts the view's paints that drew a picture.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(zelto::ZoomableImage *view) : view_(view) { view->installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Paint && view_->state() == zelto::ZoomableImage::State::Shown) painted = true;
        return false;
    }

private:
    zelto::ZoomableImage *view_;
};

constexpr int kViewWidth = 1280, kViewHeight = 800;

// One open of the picture view, in a window already on screen as the app's
// is, to its first painted frame; the longest probe gap in ms in `gapMs`.
double openOnce(QWidget *window, const QString &path, double *gapMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, gap = 0;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        gap = std::max(gap, now - last);
        last = now;
    });
    probe.start();
    last = clock.nsecsElapsed();
    auto *view = new zelto::ZoomableImage(path, zelto::docDecodeWidth(kViewWidth, 1.0), window);
    view->setGeometry(0, 0, kViewWidth, kViewHeight);
    PaintWatch watch(view);
    view->show();
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = clock.nsecsElapsed() / 1e6;
    probe.stop();
    delete view;
    QCoreApplication::processEvents();
    *gapMs = gap / 1e6;
    return ms;
}

double floorOnce(const QString &path) {
    QElapsedTimer clock;
    clock.start();
    QImageReader reader(path);
    reader.setScaledSize(zelto::docDecodeSize(reader.size(), zelto::docDecodeWidth(kViewWidth, 1.0)));
    const QImage image = reader.read();
    QImage frame(kViewWidth, kViewHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, kViewWidth, kViewWidth * image.height() / double(image.width())), image);
    painter.end();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    bench_photo::cameraPhoto().scaled(6000, 4000).save(path, "JPG", 88);

    QWidget window;
    window.resize(kViewWidth, kViewHeight);
    window.show();
    while (!window.isVisible()) QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    double viewBest = 1e300, floorBest = 1e300, maxGap = 0, leastGap = 1e300;
    for (int round = 0; round < 5; ++round) {
        floorBest = std::min(floorBest, floorOnce(path));
        double gap = 0;
        viewBest = std::min(viewBest, openOnce(&window, path, &gap));
        maxGap = std::max(maxGap, gap);
        leastGap = std::min(leastGap, gap);
    }
    std::printf("picture view, 6000x4000 JPEG to first frame   %8.1f ms\n", viewBest);
    std::printf("floor: QImageReader scaled decode + one paint  %8.1f ms\n", floorBest);
    std::printf("ratio                                          %8.2fx (goal 1.5x)\n", viewBest / floorBest);
    std::printf("longest UI-thread gap while opening            %8.1f ms (goal 16 ms)\n", maxGap);
    // A paint or other work that blocks shows in every round; a busy machine's
    // scheduling only in some.
    std::printf("  the same in the round with the shortest one    %8.1f ms\n", leastGap);
    return 0;
}
