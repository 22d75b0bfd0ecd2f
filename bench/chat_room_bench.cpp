// The chat room's message list against a floor measured in the same run: a
// bare QListView painting the same bodies as one line of text each.
//
// - opening a 250-message mixed conversation to its first painted frame;
// - scrolling 10,000 messages one step per frame: the 99th percentile frame time;
// - a new message into a 10,000-message room: what the room does with the
//   engine's replaced list (ChatListModel::setMessages) and the view's
//   update of its rows and scroll range.

#include "bench/bench_floor.h"

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/core/chat_controller.h"  // link previews

#include "testing/fixtures.h"

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// Measures the message list of the chat room in four situations: opening, scrolling, receiving a
// message and receiving a link preview. benchMessages makes the messages; the first three parts
// give them to a ChatListModel with its ChatListView and, through bodies, to a bare QListView. The
// 10,000-message model and view of the scrolling part are reused by the new-message part, so their
// order matters. The preview part builds its own view but works on the map held by the
// ChatController singleton and empties it again at the end. Figures are printed and their ratios
// recorded last.
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// i % 7 picks the shape: long text, image without text, file, text with a reaction, and plain
// short text for the remaining three. i % 3 decides whose message it is, so message 7 is a long
// one from user 3 and message 9 a file from user 7. The day moves on every 400 messages: message
// 10,000 falls on March 26, which keeps the dates valid for the messages added later.
zelto::Message benchMessage(int i) {
    using zelto::Json;
    Json m = {{"id", i}, {"conversation_id", 1}, {"sender_id", i % 3 == 0 ? 7 : 3}, {"is_mine", i % 3 == 0},
              {"sender_name", "Aiko"}, {"created_at", QStringLiteral("2026-03-%1 10:%2:00").arg(1 + i / 400, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()}};
    switch (i % 7) {
    case 0: m["body"] = "A longer message that wraps over a few lines so that the layout has some real work to do, " + std::to_string(i); break;
    case 1: m["body"] = ""; m["attachment_url"] = "https://chat.test/p" + std::to_string(i) + ".jpg"; m["attachment_name"] = "p.jpg"; m["attachment_mime"] = "image/jpeg"; break;
    case 2: m["body"] = "report"; m["attachment_url"] = "https://chat.test/r.pdf"; m["attachment_name"] = "report.pdf"; m["attachment_size_bytes"] = 20480; break;
    case 3: m["reactions"] = Json::array({Json{{"emoji", "👍"}, {"count", 2}}}); m["body"] = "ok " + std::to_string(i); break;
    default: m["body"] = "short " + std::to_string(i); break;
    }
    return zelto::Message::fromJson(m);
}

QList<zelto::Message> benchMessages(int n) {
    QList<zelto::Message> out;
    out.reserve(n);
    for (int i = 1; i <= n; ++i) out << benchMessage(i);
    return out;
}

// A message without text, such as the images, is shown by its attachment name, so the floor has no
// blank rows.
QStringList bodies(const QList<zelto::Message> &ms) {
    QStringList out;
    for (const auto &m : ms) out << (m.body.isEmpty() ? m.attachmentName : m.body);
    return out;
}

QImage frame(QSize size) { return QImage(size, QImage::Format_ARGB32_Premultiplied); }

// Takes a copy, so sorting leaves the caller's frames in order. For 1,500 frames the index is
// 1,485, which leaves 14 slower ones above it. Needs at least one value.
double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QSize size(800, 700);

    // 1. Open 250 messages to the first frame (best of five).
    const auto m250 = benchMessages(250);
    // Larger than any expected time, so the first round replaces it. Keeping the minimum drops
    // rounds that were disturbed by other load.
    double openMs = 1e9, openFloor = 1e9;
    for (int round = 0; round < 5; ++round) {
        QImage img = frame(size);
        // The clock starts before the view and model exist, so constructing them counts as part of
        // opening. It is read inside the block, before their destructors run.
        auto t0 = Clock::now();
        {
            zelto::ChatListView view;
            zelto::ChatListModel model;
            view.resize(size);
            view.setModel(&model);
            // Turning messages into items is timed as well, just as the floor is timed while it
            // builds its strings.
            model.setItems(zelto::buildChatItems(m250, false));
            view.render(&img);
            openMs = std::min(openMs, msSince(t0));
        }
        t0 = Clock::now();
        {
            QListView list;
            QStringListModel model;
            list.resize(size);
            model.setStringList(bodies(m250));
            list.setModel(&model);
            // Shows the newest rows, the end at which the chat view stands at offset 0.
            list.scrollToBottom();
            list.render(&img);
            openFloor = std::min(openFloor, msSince(t0));
        }
    }

    // 2. Scroll 10,000 messages one 40 px step per frame.
    const auto m10k = benchMessages(10000);
    zelto::ChatListView view;
    zelto::ChatListModel model;
    view.resize(size);
    view.setModel(&model);
    model.setMessages(m10k, false);
    QImage img = frame(size);
    // A first render outside the loop, so that the initial layout does not count as a scrolling
    // frame.
    view.render(&img);
    std::vector<double> frames;
    for (int step = 0; step < 1500; ++step) {
        const auto t0 = Clock::now();
        // The offset grows from the newest end towards older messages. The bare list goes the same
        // way by starting at its bottom and subtracting 40.
        view.setOffset(view.offset() + 40);
        view.render(&img);
        frames.push_back(msSince(t0));
    }
    QListView list;
    QStringListModel strings;
    list.resize(size);
    strings.setStringList(bodies(m10k));
    list.setModel(&strings);
    // Makes one unit of the scroll bar a pixel; with per-item scrolling each step below would jump
    // 40 messages.
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.scrollToBottom();
    list.render(&img);
    std::vector<double> floorFrames;
    for (int step = 0; step < 1500; ++step) {
        const auto t0 = Clock::now();
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() - 40);
        list.render(&img);
        floorFrames.push_back(msSince(t0));
    }

    // 3. A new message into the 10,000-message room, at its newest end.
    view.setOffset(0);
    view.render(&img);
    // Shares its data with m10k until the first append, which then copies the list and leaves m10k
    // as it was for the preview part.
    QList<zelto::Message> grown = m10k;
    double insertMs = 1e9, insertFloor = 1e9, unreportedMs = 1e9;
    for (int round = 0; round < 5; ++round) {
        // The engine's new list with its report, as its merge of a newer message makes them.
        zelto::MessageListChange change;
        change.kind = zelto::MessageListChange::Kind::Appended;
        // Pointer and size must be taken before the append below, which can move the list to
        // another buffer. constData() does not detach, so this is the address of the data as it
        // stands.
        change.before = grown.constData();
        change.beforeSize = grown.size();
        // Each round adds two messages, numbered from 10001 here and from 10101 below, so no id
        // occurs twice. In the first round the report goes from 10,000 messages to 10,001.
        grown << benchMessage(10001 + round);
        change.after = grown;
        auto t0 = Clock::now();
        model.setMessages(grown, false, {}, &change);
        insertMs = std::min(insertMs, msSince(t0));
        // The same without a report: the earlier messages are compared.
        grown << benchMessage(10101 + round);
        t0 = Clock::now();
        model.setMessages(grown, false);
        unreportedMs = std::min(unreportedMs, msSince(t0));
        QStringList s = strings.stringList();
        t0 = Clock::now();
        strings.insertRows(strings.rowCount(), 1);
        strings.setData(strings.index(strings.rowCount() - 1), grown.back().body);
        // Lays the rows out at once. Left to the view, the layout could come after the clock has
        // been read.
        list.doItemsLayout();
        insertFloor = std::min(insertFloor, msSince(t0));
    }
    view.render(&img);
    // For comparison: the same list rebuilt and diffed row by row.
    grown << benchMessage(10201);
    auto t0 = Clock::now();
    // Measured once, not as the best of five, on the 10,011 messages that the rounds and the one
    // above have left.
    model.setItems(zelto::buildChatItems(grown, false));
    const double rebuildMs = msSince(t0);

    // 4. link previews: one preview arriving in a 10,000-message room (the
    // engine's map changes, the rows showing that link are laid out again and
    // painted) against a single row's own layout and paint, in the same run.
    double arrivalUs = 0, rowUs = 0;
    {
        // A reference into the controller, so force and set below change the state that the chat
        // view itself reads.
        auto &previews = zelto::ChatController::I().linkPreviews;
        const auto linkUrl = [](int k) { return QStringLiteral("https://bench.test/page/%1").arg(k); };
        const auto preview = [&](int k, int round) {
            zelto::LinkPreview p;
            p.url = linkUrl(k);
            p.title = QStringLiteral("Page %1, version %2").arg(k).arg(round);
            p.description = QStringLiteral("A description long enough to be cut on two lines of the card in the bubble.");
            p.siteName = QStringLiteral("bench.test");
            return p;
        };
        QList<zelto::Message> linked = m10k;
        constexpr int kLinked = 6;
        // The six newest messages get one link each, k = 0 being the very last, which places them
        // at the end the view shows when opened.
        for (int k = 0; k < kLinked; ++k) linked[linked.size() - 1 - k].body = QStringLiteral("see ") + linkUrl(k) + QStringLiteral(" today");
        QMap<QString, zelto::LinkPreview> known;
        for (int k = 0; k < kLinked; ++k) known.insert(linkUrl(k), preview(k, 0));
        // Filled before the rows are first laid out, so each linked row starts with a card and the
        // loop measures a changed preview, not a first one.
        previews.force(known);
        zelto::ChatListView linkView;
        zelto::ChatListModel linkModel;
        linkView.resize(size);
        linkView.setModel(&linkModel);
        linkModel.setItems(zelto::buildChatItems(linked, false));
        linkView.render(&img);
        std::vector<double> arrivals, rows;
        QImage rowImage(QSize(size.width(), 200), QImage::Format_ARGB32_Premultiplied);
        // The links take turns: round 7 updates k = 1, the second newest message, and each link is
        // updated 50 times in 300 rounds.
        for (int round = 1; round <= 300; ++round) {
            const int k = round % kLinked;
            // Looked up before the clock starts, so finding the row is not counted.
            const int row = linkModel.rowOf(linked[linked.size() - 1 - k].key());
            // The round number is part of the title, so the value for this link differs from the
            // one before and set is given a real change.
            known.insert(linkUrl(k), preview(k, round));
            auto t0 = Clock::now();
            previews.set(known);
            {
                // The layout is fetched after set, so the time covers the update of the map, the
                // new layout of the row and its painting. The painter ends with the block, before
                // the clock is read.
                QPainter p(&rowImage);
                zelto::MessageBubble::paint(p, *linkView.layoutOf(row), nullptr);
            }
            arrivals.push_back(msSince(t0) * 1000);
            zelto::BubbleParams params;
            params.message = linked[linked.size() - 1 - k];
            // Points at the map in the controller, which now holds this round's preview, so both
            // sides show the same card.
            params.accessories.linkPreviews = &previews.value();
            t0 = Clock::now();
            {
                // The comparison lays out the same message directly, without model or view, at 776
                // of the 800 pixels.
                const zelto::BubbleLayout l = zelto::MessageBubble::layout(params, size.width() - 24, size.width());
                QPainter p(&rowImage);
                zelto::MessageBubble::paint(p, l, nullptr);
            }
            rows.push_back(msSince(t0) * 1000);
        }
        std::sort(arrivals.begin(), arrivals.end());
        std::sort(rows.begin(), rows.end());
        // The median of 300 rounds, index 150, so that a few slow rounds do not shift the result.
        arrivalUs = arrivals[arrivals.size() / 2];
        rowUs = rows[rows.size() / 2];
        // The controller outlives this block, so its previews are cleared instead of being left to
        // later users.
        previews.force({});
    }
    std::printf("link preview arriving in 10,000: %.1f us, one row laid out and painted %.1f us (goal within 2x)\n", arrivalUs, rowUs);
    bench_floor::ratios()["link preview arrival vs one row"] = arrivalUs / rowUs;

    std::printf("open 250 messages to first frame: %.2f ms, floor %.2f ms\n", openMs, openFloor);
    // 16.7 ms is the time of one frame at 60 frames a second.
    std::printf("scroll 10,000 messages, p99 frame: %.2f ms, floor %.2f ms (goal under 16.7 ms)\n", p99(frames), p99(floorFrames));
    std::printf("new message into 10,000: %.3f ms, floor %.3f ms (goal under 1 ms); without the engine's report %.3f ms; full rebuild %.3f ms\n",
                insertMs, insertFloor, unreportedMs, rebuildMs);
    bench_floor::ratios()["open 250 vs bare list"] = openMs / openFloor;
    bench_floor::ratios()["scroll p99 vs bare list"] = p99(frames) / p99(floorFrames);
    bench_floor::ratios()["new message vs bare list"] = insertMs / insertFloor;
    bench_floor::printRatios();
    return 0;
}
