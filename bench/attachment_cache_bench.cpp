// The attachment cache: 200 fetches of cached attachments by address, against
// opening the same files directly (the floor); and 40 first-page thumbnails
// of generated PDFs (two renders at a time, off the UI thread), against
// rendering the same pages with QPdfDocument one after the other, with the
// longest stall of the UI thread while the thumbnails render.
#include "bench/bench_floor.h"
#include "zelto/core/attachment_files.h"

#include "framework/task.h"
#include "platform/app_paths.h"
#include "testing/fixtures.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

// Draws one A4 page of 60 overlapping ellipses and a line of text, so that rendering it takes real
// work. The seed shifts the hues and the quote number, which makes each document different: seed 1
// gives ellipse 2 the hue 37 + 22 = 59.
QByteArray benchPdf(int seed) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv((seed * 37 + i * 11) % 360, 160, 220));
        // The remainders wrap the centres back onto the page: ellipse 10 would lie at x = 9770 and
        // lands at 770.
        p.drawEllipse(QPoint((i * 977) % 9000, (i * 613) % 13000), 400 + i * 20, 300 + i * 15);
    }
    p.drawText(QRect(500, 500, 8000, 1000), QStringLiteral("Quote %1").arg(seed));
    // Ending the painter completes the PDF in the buffer; it must happen before the bytes are
    // returned, or the document would lack its end.
    p.end();
    return out;
}

// Puts `bytes` in the cache as the download of `address` would.
QString plant(const QString &address, const QString &name, const QByteArray &bytes) {
    // The file name joins the address's key and the cleaned name, so a later fetch has to pass the
    // same address and the same name to find this file.
    const QString path = QDir(zelto::AttachmentFiles::cacheDir()).filePath(zelto::AttachmentFiles::key(address) + u'_' +
                                                                           zelto::AttachmentFiles::safeName(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Set before the application is constructed, since Qt reads its logging rules at startup;
    // debug lines would otherwise add to the timed loops.
    qputenv("QT_LOGGING_RULES", "zelto-attachment.debug=false");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Comes before the first plant, so that planting and fetching both work under the temporary
    // root.
    platform::AppPaths::setRoot(dir.path());

    // ---- cache hits
    QStringList addresses, paths;
    for (int i = 0; i < 200; ++i) {
        const QString address = QStringLiteral("https://chat.orvane.jp/files/%1/report.pdf?sig=abc&expires=4102444800").arg(i);
        addresses << address;
        paths << plant(address, QStringLiteral("report-%1.pdf").arg(i), QByteArray(4096, 'x'));
    }
    // One call here is a pass over all 200 files, so the figure is for the whole batch: the best
    // of five rounds, each averaging 20 passes. The floor below is measured the same way, so the
    // two divide directly.
    const double hits = bench_floor::nsPerCall(
        [&] {
            // Each fetch is awaited before the next starts, so the batch is sequential like the
            // loop it is compared with.
            for (int i = 0; i < 200; ++i)
                benchmark::DoNotOptimize(testing_support::await(
                    zelto::AttachmentFiles::fetch(addresses[i], QStringLiteral("report-%1.pdf").arg(i))));
        },
        20);
    const double open = bench_floor::nsPerCall(
        [&] {
            for (const QString &p : paths) {
                QFile f(p);
                benchmark::DoNotOptimize(f.open(QIODevice::ReadOnly) && f.size() > 0);
            }
        },
        20);
    std::printf("200 cached fetches: %.2f ms, opening the files %.2f ms\n", hits / 1e6, open / 1e6);
    bench_floor::ratios()["200 cache hits vs opening the files"] = hits / open;

    // ---- thumbnails
    QStringList pdfAddresses, pdfPaths;
    for (int i = 0; i < 40; ++i) {
        const QString address = QStringLiteral("https://chat.orvane.jp/files/q%1.pdf").arg(i);
        pdfAddresses << address;
        pdfPaths << plant(address, QStringLiteral("q%1.pdf").arg(i), benchPdf(i));
    }
    qint64 longestGapMs = 0;
    QElapsedTimer gap;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // restart() returns the time since the previous tick and begins the next gap. While the UI
        // thread is blocked no tick can run, so a block of 30 ms shows up as a gap of about 30; an
        // idle loop still gives about 1.
        longestGapMs = std::max(longestGapMs, gap.restart());
    });
    QElapsedTimer wall;
    wall.start();
    // Has to run before the ticker starts, because restart() needs a timer that is already
    // started.
    gap.start();
    ticker.start();
    // Holds all 40 tasks while they are in flight; they are started without waiting for one
    // another.
    std::vector<testing_support::Running<std::optional<QString>>> runs;
    for (int i = 0; i < 40; ++i)
        runs.push_back(testing_support::start(zelto::AttachmentFiles::pdfThumb(pdfAddresses[i], QStringLiteral("q%1.pdf").arg(i), 1000)));
    // Pumping events lets the ticker fire while the thumbnails are made. The check stops at the
    // first unfinished task, and the wait is capped at five minutes.
    testing_support::pumpUntil([&] {
        for (const auto &r : runs)
            if (!r.done()) return false;
        return true;
    }, std::chrono::minutes(5));
    ticker.stop();
    const double thumbsMs = double(wall.nsecsElapsed()) / 1e6;
    int made = 0;
    // Counts the tasks that came back with a path, so a failed thumbnail shows in the printout as
    // fewer than 40 made.
    for (auto &r : runs) made += r.value().has_value();

    QElapsedTimer direct;
    direct.start();
    for (const QString &p : pdfPaths) {
        QPdfDocument doc;
        doc.load(p);
        const QSizeF page = doc.pagePointSize(0);
        // The height follows the page's proportions: A4 is about 595 x 842 points, so 480 pixels
        // of width give about 679 of height. Loading the document is part of this time.
        benchmark::DoNotOptimize(doc.render(0, QSize(480, int(480 * page.height() / page.width()))));
    }
    const double directMs = double(direct.nsecsElapsed()) / 1e6;
    std::printf("40 thumbnails: %.1f ms (%d made), rendering the pages directly %.1f ms; longest UI-thread stall %lld ms\n",
                thumbsMs, made, directMs, static_cast<long long>(longestGapMs));
    bench_floor::ratios()["40 thumbnails vs rendering the pages"] = thumbsMs / directMs;
    bench_floor::printRatios();
    platform::AppPaths::setRoot(QString());
    return 0;
}
