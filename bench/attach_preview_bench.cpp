// Opening the attach preview with 20 dropped 12-megapixel JPEGs: the time to
// its first frame, and the longest stall of the UI thread until every
// thumbnail and the first large picture are shown, against the floor of
// decoding the same files in full on the UI thread in the same run (which is
// one stall as long as itself). Goal: first frame under 100 ms, no stall over
// 50 ms.
#include "bench/bench_floor.h"
#include "zelto/core/pending_attachment.h"
#include "zelto/core/photo_edit_pool.h"
#include "zelto/screens/chat_room/attach_preview.h"
#include "zelto/screens/chat_room/attachment_host.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 20;
constexpr QSize kPhoto{4000, 3000};  // 12 megapixels
constexpr int kTick = 2;             // ms between the stall meter's ticks

// A photo-like picture: gradients with some fine detail, so that the JPEG is of a usual size.
QImage photo() {
    QImage img(kPhoto, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = (x * 7 + y * 13 + (x * y) % 17) & 31;
            line[x] = qRgb((x * 255 / img.width() + n) & 255, (y * 255 / img.height() + n) & 255, ((x + y) / 28 + n) & 255);
        }
    }
    return img;
}

// The longest gap between two ticks of a fast timer, beyond the tick itself.
class StallMeter : public QObject {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(kTick);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, now - last_ - qint64(kTick) * 1000000);
            last_ = now;
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longestMs() const { return double(longest_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
};

// Notes when the card has painted.
class PaintSeen : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == u"attach-preview") painted = true;
        return false;
    }
};

struct Opening {
    double firstFrameMs = 0;
    double longestStallMs = 0;
    double settledMs = 0;
};

// Every thumbnail decoded and the first large picture shown.
bool settled(QWidget *host) {
    if (!zelto::pictureDecodePool()->waitForDone(0)) return false;
    const QList<QLabel *> pictures = host->findChildren<QLabel *>(QStringLiteral("attach-big-picture"));
    return std::any_of(pictures.begin(), pictures.end(), [](QLabel *l) { return !l->pixmap().isNull(); });
}

Opening openOnce(const QList<zelto::PendingAttachment> &files) {
    zelto::AttachmentHost host(new QWidget);
    host.resize(800, 640);
    host.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();

    PaintSeen seen;
    qApp->installEventFilter(&seen);
    StallMeter meter;
    Opening out;
    QElapsedTimer clock;
    meter.start();
    clock.start();
    auto running = testing_support::start(zelto::showAttachPreview(host.child(), QString(), files));
    while (!seen.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    out.firstFrameMs = double(clock.nsecsElapsed()) / 1e6;
    while (!settled(&host) && clock.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    out.settledMs = double(clock.nsecsElapsed()) / 1e6;
    meter.stop();
    out.longestStallMs = meter.longestMs();
    qApp->removeEventFilter(&seen);
    if (auto *panel = host.findChild<zelto::AttachPreviewPanel *>()) panel->cancel();
    testing_support::pumpUntil([&] { return running.done(); });
    return out;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto::loadIconFonts();
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("photo-00.jpg"));
    if (!photo().save(first, "JPEG", 90)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(first));
        return 1;
    }
    QList<zelto::PendingAttachment> files;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir.filePath(QStringLiteral("photo-%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (i > 0) QFile::copy(first, path);
        files << *zelto::PendingAttachment::fromPath(path);
    }
    std::printf("%d JPEGs of %dx%d, %.1f MB each\n", kFiles, kPhoto.width(), kPhoto.height(),
                double(QFile(first).size()) / 1e6);

    // The floor: every file decoded in full on the UI thread, the window frozen meanwhile.
    double floorMs = 1e300;
    for (int round = 0; round < 1; ++round) {
        QElapsedTimer clock;
        clock.start();
        qint64 sink = 0;
        for (const zelto::PendingAttachment &f : files) {
            QImageReader reader(f.path);
            reader.setAllocationLimit(0);
            sink += reader.read().width();
        }
        floorMs = std::min(floorMs, double(clock.nsecsElapsed()) / 1e6);
        if (sink == 0) std::printf("nothing decoded\n");
    }

    Opening best{1e300, 1e300, 1e300};
    double worstStall = 0;
    for (int round = 0; round < 3; ++round) {
        const Opening o = openOnce(files);
        best.firstFrameMs = std::min(best.firstFrameMs, o.firstFrameMs);
        best.settledMs = std::min(best.settledMs, o.settledMs);
        best.longestStallMs = std::min(best.longestStallMs, o.longestStallMs);
        worstStall = std::max(worstStall, o.longestStallMs);
    }

    std::printf("floor: decoding all in full on the UI thread  %8.1f ms (one stall)\n", floorMs);
    std::printf("preview: first frame                          %8.1f ms  (goal < 100)\n", best.firstFrameMs);
    std::printf("preview: longest UI stall, best / worst run   %8.1f / %.1f ms  (goal < 50)\n", best.longestStallMs,
                worstStall);
    std::printf("preview: all thumbnails and first picture     %8.1f ms\n", best.settledMs);
    bench_floor::ratios()["preview first frame / full decode on the UI thread"] = best.firstFrameMs / floorMs;
    bench_floor::ratios()["preview longest stall (worst run) / full decode on the UI thread"] = worstStall / floorMs;
    bench_floor::printRatios(66);
    return 0;
}
