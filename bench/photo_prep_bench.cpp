// Reducing a 12-megapixel JPEG before upload, against the bare work it cannot
// avoid (one decode, one smooth scale to 1600 px, one encode at 88); and the
// download policy's decision over 10,000 received messages, against a loop
// that reads the same fields of each message.
#include "bench/bench_floor.h"
#include "bench/bench_photo.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/message.h"
#include "zelto/core/photo_prep.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>

#include <cstdio>

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QByteArray jpeg;
    {
        const QImage photo = bench_photo::cameraPhoto();
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        photo.save(&buf, "JPG", 95);
    }
    const double ours = bench_floor::nsPerCall([&] { benchmark::DoNotOptimize(zelto::reducePortableJpeg(jpeg)); }, 3);
    const double floor = bench_floor::nsPerCall(
        [&] {
            QBuffer in;
            in.setData(jpeg);
            in.open(QIODevice::ReadOnly);
            QImageReader reader(&in, "jpeg");
            const QImage image = reader.read().scaled(1600, 1200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QByteArray out;
            QBuffer buf(&out);
            buf.open(QIODevice::WriteOnly);
            QImageWriter writer(&buf, "jpeg");
            writer.setQuality(88);
            writer.write(image);
            benchmark::DoNotOptimize(out);
        },
        3);
    std::printf("reduce 4000x3000 (%lld bytes): %.1f ms, floor %.1f ms\n", static_cast<long long>(jpeg.size()), ours / 1e6,
                floor / 1e6);
    bench_floor::ratios()["photo reduction vs decode+scale+encode"] = ours / floor;

    // 10,000 received messages of every kind, in 50 conversations, some fetched by hand.
    QList<zelto::Message> messages;
    const char *names[] = {"p.jpg", "clip.mp4", "voz-20260101.m4a", "song.mp3", "a.pdf"};
    const char *mimes[] = {"image/jpeg", "video/mp4", "audio/mp4", "audio/mpeg", "application/pdf"};
    for (int i = 0; i < 10000; ++i) {
        zelto::Message m;
        m.id = i + 1;
        m.conversationId = i % 50;
        m.attachmentUrl = QStringLiteral("https://files.example/%1").arg(i);
        m.attachmentName = QLatin1String(names[i % 5]);
        m.attachmentMime = QLatin1String(mimes[i % 5]);
        messages << m;
    }
    auto &policy = zelto::MediaAutoDownload::I();
    policy.apply(zelto::Json{{"conversations", {{"3", "on"}, {"4", "off"}}}});
    for (int i = 0; i < 10000; i += 97) policy.markDownloaded(messages[i]);
    const auto decideAll = [&] {
        int n = 0;
        for (const zelto::Message &m : messages) n += policy.allows(m) ? 1 : 0;
        benchmark::DoNotOptimize(n);
    };
    const double decide = bench_floor::nsPerCall(decideAll, 20);
    const double read = bench_floor::nsPerCall(
        [&] {
            qsizetype n = 0;
            for (const zelto::Message &m : messages)
                n += m.attachmentUrl.size() + m.attachmentName.size() + m.attachmentMime.size() + (m.isMine ? 1 : 0) +
                     m.localAttachmentPath.size() + static_cast<qsizetype>(m.id + m.conversationId);
            benchmark::DoNotOptimize(n);
        },
        20);
    std::printf("allows over 10,000 messages: %.3f ms, field reads %.3f ms\n", decide / 1e6, read / 1e6);
    bench_floor::ratios()["allows vs reading the same fields"] = decide / read;
    // The same on "mobile", where the default holds videos, voice and documents back,
    // so that most decisions read the message's kind.
    policy.network().set(QStringLiteral("mobile"));
    const double decideMobile = bench_floor::nsPerCall(decideAll, 20);
    std::printf("allows over 10,000 messages on mobile: %.3f ms\n", decideMobile / 1e6);
    bench_floor::ratios()["allows on mobile vs reading the same fields"] = decideMobile / read;
    bench_floor::printRatios();
    return 0;
}
