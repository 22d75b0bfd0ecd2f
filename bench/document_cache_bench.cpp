// The document cache: a 200 MB download over loopback through
// DocumentCache::fetch (streamed into its partial file, progress every
// 128 KiB, then moved into the cache), against QNetworkAccessManager writing
// the same bytes to a file (the floor). Best of three each.
#include "bench/bench_floor.h"
#include "zelto/api/document_cache.h"

#include "platform/app_paths.h"
#include "testing/fixtures.h"
#include "testing/ranged_file_server.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr qint64 kDocumentBytes = 200LL * 1024 * 1024;

// Times one plain download in milliseconds. The clock starts after the output file is open and
// stops after it is closed, so the request, the transfer and the last flush count, but opening the
// file does not.
double floorDownloadMs(const QUrl &url, const QString &path) {
    QNetworkAccessManager nam;
    QFile out(path);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QElapsedTimer t;
    t.start();
    QNetworkReply *reply = nam.get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { out.write(reply->readAll()); });
    testing_support::pumpUntil([&] { return reply->isFinished(); }, std::chrono::minutes(5));
    // Takes whatever is still buffered in the reply once it has finished; without it, the end of
    // the file could be missing.
    out.write(reply->readAll());
    out.close();
    reply->deleteLater();
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_LOGGING_RULES", "zelto-documents.debug=false");
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    platform::AppPaths::setRoot(dir.path());

    QByteArray doc(kDocumentBytes, Qt::Uninitialized);
    // The product needs 64 bits, since the last index times 131 is about 27 billion. Bytes mostly
    // step by one and wrap at 256: index 1 gives 131 >> 7 = 1, index 2 gives 262 >> 7 = 2.
    for (qint64 i = 0; i < doc.size(); ++i) doc[i] = static_cast<char>((i * 131) >> 7);
    testing_support::RangedFileServer server;
    server.setDocument(doc);
    if (!server.start()) return 1;
    const QString address = QString::fromUtf8(server.url("/big.pdf"));

    double cacheMs = 1e300, floorMs = 1e300;
    for (int round = 0; round < 3; ++round) {
        // Dropped before the clock starts, using the same address and name as the fetch below, so
        // that a later round cannot find the copy left by the one before.
        QFile::remove(zelto::DocumentCache::cacheFile(address, QStringLiteral("big.pdf")));
        QElapsedTimer t;
        t.start();
        int reports = 0;
        // The progress callback holds a reference to `reports`, so the wait has to end before the
        // round's locals go away.
        const QString path = testing_support::await(
            zelto::DocumentCache::fetch(address, QStringLiteral("big.pdf"), 0, [&](zelto::DocProgress) { ++reports; }),
            std::chrono::minutes(5));
        cacheMs = std::min(cacheMs, double(t.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(path);
        benchmark::DoNotOptimize(reports);
        floorMs = std::min(floorMs, floorDownloadMs(QUrl(address), dir.filePath(QStringLiteral("floor.bin"))));
    }
    std::printf("200 MB through the document cache: %.0f ms, QNetworkAccessManager into a file %.0f ms\n", cacheMs, floorMs);
    // Both sides are best times, possibly from different rounds: 300 ms against 200 ms gives 1.5.
    bench_floor::ratios()["200 MB document vs a plain download"] = cacheMs / floorMs;
    bench_floor::printRatios();
    platform::AppPaths::setRoot(QString());
    return 0;
}
