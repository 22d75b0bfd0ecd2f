// Grouping a conversation's history into albums (albumRuns) against a floor
// measured in the same run: parsing every message's createdAt alone. Grouping
// parses each time once and compares neighbours, so it should stay within
// 1.5 times the floor, and linear: 20,000 messages take about twice 10,000.
//
// Then a room opening on an album of 40 large photos (4000 x 3000 JPEGs from
// a local fake server on a thread of its own): the longest stall of the UI
// thread from the room's construction until its tiles are shown, against one
// such photo decoded at full size on the UI thread (what a stall would be
// without the scaled, off-thread decode). Goal: every stall under 50 ms. A
// room on one text message opens first, as in a running program; its figure
// is printed too.

#include "zelto/core/album_runs.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/models/json_read.h"
#include "zelto/screens/chat_room/chat_room_screen.h"

#include "bench/bench_floor.h"
#include "bench/bench_session.h"
#include "testing/fake_server.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

using zelto::Json;
using zelto::Message;

namespace {

// Photos in runs of five, a text between runs, one message a minute.
QList<Message> albumHistory(int n) {
    QList<Message> out;
    out.reserve(n);
    const QDateTime base(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < n; ++i) {
        const bool text = i % 6 == 5;
        Json m = {{"id", i + 1}, {"conversation_id", 1}, {"sender_id", 10 + (i / 6) % 3}, {"is_mine", (i / 6) % 3 == 0},
                  {"created_at", base.addSecs(qint64(i) * 60).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()},
                  {"body", text ? "a caption" : ""}};
        if (!text) {
            m["attachment_url"] = "/f/" + std::to_string(i) + ".jpg";
            m["attachment_name"] = std::to_string(i) + ".jpg";
            m["attachment_mime"] = "image/jpeg";
        }
        out << Message::fromJson(m);
    }
    return out;
}

// A 4000 x 3000 photo-like JPEG: smooth colour fields with fine grain, so
// that it compresses like a photo (a few megabytes), not like a flat fill.
QByteArray largePhoto() {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator rng(11);
    for (int y = 0; y < photo.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            const int grain = int(rng.bounded(24u));
            row[x] = qRgb((x / 16 + grain) & 0xFF, (y / 12 + grain) & 0xFF, ((x + y) / 28 + grain) & 0xFF);
        }
    }
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    photo.save(&out, "JPG", 90);
    return bytes;
}

struct RoomStalls {
    double openMs = 0;     // the room's construction, first layout and paint
    double longestMs = 0;  // the longest gap of the event loop afterwards
    int served = 0;        // pictures the server handed out
};

// Opens and closes a room on one text message, as the program has done long
// before a user opens an album: what the first room of a process pays once
// (fonts, styles, the composer's first build) is not the album's. Returns
// how long that first opening stalled.
double openPlainRoom() {
    QElapsedTimer clock;
    clock.start();
    auto *room = new zelto::ChatRoomScreen(2);
    room->resize(480, 800);
    room->show();
    QApplication::processEvents();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 5);
    delete room;
    QApplication::processEvents();
    return ms;
}

// Opens a room on 40 photos and runs the event loop until every picture was
// served and a second has passed after the last, noting the longest stall.
RoomStalls openAlbumRoom(const std::atomic<int> &served) {
    using zelto::Json;
    QList<zelto::Message> album;
    for (int i = 1; i <= 40; ++i)
        album << zelto::Message::fromJson(Json{{"id", i}, {"conversation_id", 1}, {"sender_id", 3}, {"sender_name", "Rui"},
                                               {"body", ""}, {"created_at", "2026-03-04 10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i)},
                                               {"attachment_url", "/f/" + std::to_string(i) + ".jpg"},
                                               {"attachment_name", std::to_string(i) + ".jpg"}, {"attachment_mime", "image/jpeg"},
                                               {"attachment_size_bytes", 4'000'000}}, 1);
    auto &engine = zelto::ChatController::I();
    engine.messagesFor(1)->force(album);
    const int servedBefore = served;

    RoomStalls out;
    QElapsedTimer clock;
    clock.start();
    auto *room = new zelto::ChatRoomScreen(1);
    room->resize(480, 800);
    room->show();
    QApplication::processEvents();
    out.openMs = double(clock.nsecsElapsed()) / 1e6;

    qint64 last = clock.nsecsElapsed(), lastServed = -1;
    double longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
    });
    tick.start();
    QElapsedTimer wall;
    wall.start();
    int seen = servedBefore;
    while (wall.elapsed() < 30000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (served != seen) {
            seen = served;
            lastServed = wall.elapsed();
        }
        if (lastServed >= 0 && wall.elapsed() - lastServed > 1000) break;
    }
    tick.stop();
    out.longestMs = longest;
    out.served = served - servedBefore;
    delete room;
    QApplication::processEvents();
    return out;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    double runsAt[2] = {1, 1};
    for (const int n : {10000, 20000}) {
        const QList<Message> history = albumHistory(n);
        qint64 sink = 0;
        const double floorNs = bench_floor::nsPerCall([&] {
            for (const Message &m : history)
                if (const auto t = zelto::parseTs(Json(m.createdAt.toStdString()))) sink += t->toMSecsSinceEpoch() & 1;
        }, 3);
        const double runsNs = bench_floor::nsPerCall([&] { sink += zelto::albumRuns(history).size(); }, 3);
        std::printf("n=%d  parse createdAt %.2f ms  albumRuns %.2f ms  (sink %lld)\n", n, floorNs / 1e6, runsNs / 1e6,
                    static_cast<long long>(sink));
        bench_floor::ratios()["albumRuns / parse createdAt, n=" + std::to_string(n)] = runsNs / floorNs;
        runsAt[n == 10000 ? 0 : 1] = runsNs;
    }
    bench_floor::ratios()["albumRuns 20,000 / 10,000 (linear: 2)"] = runsAt[1] / runsAt[0];

    // The room on an album of 40 large photos.
    // The chat server answers from a thread of its own: a real one is another
    // machine, and writing its answers out is no work of the UI thread.
    QTemporaryDir dir;
    const QByteArray photo = largePhoto();
    QThread serverThread;
    serverThread.start();
    QObject serverHome;
    serverHome.moveToThread(&serverThread);
    std::unique_ptr<testing_support::FakeServer> server;
    std::atomic<int> served{0};
    int port = 0;
    QMetaObject::invokeMethod(&serverHome, [&] {
        server = std::make_unique<testing_support::FakeServer>();
        if (!server->start()) return;
        port = server->port();
        server->setFallback([photo, &served](const testing_support::RecordedRequest &r) {
            if (!r.path.startsWith(QLatin1String("/f/"))) return testing_support::FakeResponse::json(zelto::Json{{"ok", true}});
            ++served;
            return testing_support::FakeResponse::text(photo, 200, "image/jpeg");
        });
    }, Qt::BlockingQueuedConnection);
    if (port == 0) {
        std::printf("no fake server\n");
        return 1;
    }
    qputenv("ZELTO_CHAT_BASE", QStringLiteral("http://localhost:%1/").arg(port).toUtf8());
    bench_session::signIn(dir);
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    engine.conversations.force(
        {zelto::Conversation::fromJson(zelto::Json{{"id", 1}, {"type", "group"}, {"name", "Obra"}, {"is_participant", true}}),
         zelto::Conversation::fromJson(zelto::Json{{"id", 2}, {"type", "group"}, {"name", "Escritório"}, {"is_participant", true}})});
    engine.messagesFor(2)->force({zelto::Message::fromJson(
        zelto::Json{{"id", 900}, {"conversation_id", 2}, {"sender_id", 3}, {"sender_name", "Rui"}, {"body", "bom dia"},
                    {"created_at", "2026-03-04 09:00:00"}}, 2)});
    const double firstRoomMs = openPlainRoom();
    const RoomStalls stalls = openAlbumRoom(served);
    QMetaObject::invokeMethod(&serverHome, [&] { server.reset(); }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    // The floor: one of those photos decoded at full size on this thread.
    const double decodeNs = bench_floor::nsPerCall([&] {
        QBuffer in(const_cast<QByteArray *>(&photo));
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in, "JPG");
        const QImage img = reader.read();
        if (img.isNull()) std::printf("decode failed\n");
    }, 3);
    std::printf("first room of the process (one text message): open %.1f ms\n", firstRoomMs);
    std::printf("room on 40 photos: open %.1f ms, longest stall after %.1f ms, %d pictures served; "
                "full decode of one photo %.1f ms\n",
                stalls.openMs, stalls.longestMs, stalls.served, decodeNs / 1e6);
    bench_floor::ratios()["room open stall / 50 ms goal"] = stalls.openMs / 50.0;
    bench_floor::ratios()["longest stall while loading / 50 ms goal"] = stalls.longestMs / 50.0;
    bench_floor::ratios()["longest stall / one full photo decode"] = stalls.longestMs / (decodeNs / 1e6);
    bench_floor::printRatios(48);
    return 0;
}
