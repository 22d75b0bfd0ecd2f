// Scrolling a room of 500 rich messages (text blocks with markup, action
// blocks with fields, e-mail cards and buttons, picture, file, video and link
// blocks, and blocks that show their fallback text) one 40 px step per frame,
// against the same room with the bodies as plain text in the same run (the
// floor): the 99th percentile frame time of each. Pictures come at once from
// an in-memory source. Goal: within 2 times the floor and under 16.7 ms.

#include "zelto/core/models/message.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/message_bubble.h"

#include "bench/bench_floor.h"

#include <QApplication>
#include <QHash>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using zelto::Json;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Answers each picture request at once, so no frame depends on loading. An image is painted on the
// first request for a URL and size and then served from the cache.
class InstantImages : public zelto::BubbleImages {
public:
    Picture picture(const QString &url, QSize box, zelto::ImageFit, bool) override {
        if (url.isEmpty()) return {State::Failed, {}};
        // The size is part of the key, so one URL asked for at 320x200 and at 64x64 gives two
        // entries.
        const QString key = url + QStringLiteral("@%1x%2").arg(box.width()).arg(box.height());
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            // A box with a zero or negative side is raised to 1 pixel, since QImage would
            // otherwise be null.
            QImage img(box.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            // The red channel stays between 51 and 170, so different URLs mostly get different
            // colours within the valid range.
            img.fill(QColor(0x33 + (qHash(url) % 120), 0x55, 0x88));
            it = cache_.insert(key, img);
        }
        return {State::Shown, *it};
    }

private:
    QHash<QString, QImage> cache_;
};

// The five shapes repeat in turn, 100 messages each in a room of 500. The outer braces of each
// return make an array of blocks, even where there is a single block, as in case 1.
Json blocksOf(int i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
    case 0:
        return {{{"type", "text"}, {"title", "Summary " + n}, {"text", "Orders rose **12%**; see https://example.test/r/" + n + " and `report-" + n + "`."}},
                {{"type", "text"}, {"text", "Two customers asked for a call back."}}};
    case 1:
        return {{{"type", "action"}, {"kind", "email"}, {"state", "draft"}, {"title", "Reply " + n}, {"summary", "A draft answer."},
                 {"fields", {{{"label", "Order"}, {"value", i * 7}}, {{"label", "Amount"}, {"value", "¥1,240,000"}}}},
                 {"email", {{"from", "a@zelto.test"}, {"to", "b@example.test"}, {"subject", "Re: order " + n},
                            {"body", "Line 1\nLine 2\nLine 3\nLine 4\nLine 5\nLine 6\nLine 7\nLine 8"}}},
                 {"link", {{"url", "https://example.test/d/" + n}}}, {"app_link", {{"url", "zelto://tasks/" + n}}}}};
    case 2:
        return {{{"type", "image"}, {"url", "https://example.test/p/" + n + ".png"}, {"caption", "Picture " + n}},
                {{"type", "file"}, {"url", "https://example.test/f/" + n + ".pdf"}, {"size_bytes", 20480 + i}}};
    case 3:
        return {{{"type", "video"}, {"url", "https://example.test/v/" + n}, {"poster_url", "https://example.test/v/" + n + ".jpg"}},
                {{"type", "link"}, {"url", "https://example.test/l/" + n}, {"title", "Link " + n}, {"description", "About it"}}};
    default:
        return {{{"type", "chart"}, {"fallback", "Chart " + n}}, {{"type", "table"}, {"fallback", "Table " + n}},
                {{"type", "stats"}, {"fallback", "Stats " + n}}};
    }
}

// Both rooms have the same ids, sender and bodies; only the "rich" key differs, so a gap between
// their frame times comes from the blocks.
QList<zelto::Message> room(bool plain) {
    QList<zelto::Message> out;
    for (int i = 0; i < 500; ++i) {
        Json m{{"id", i + 1}, {"conversation_id", 1}, {"sender_id", 9}, {"sender_name", "Assistant"}, {"is_mine", false},
               {"created_at", "2026-12-10 09:00:00"},
               {"body", "Orders rose 12 percent over the week before; two customers asked for a call back. Line " + std::to_string(i)}};
        if (!plain) m["rich"] = {{"v", 1}, {"blocks", blocksOf(i)}};
        out << zelto::Message::fromJson(m);
    }
    return out;
}

// Takes a copy because it sorts. The list must not be empty; scroll records at least one frame per
// direction. With 1,000 frames it returns index 990, and with 50 it returns index 49, the slowest.
double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
}

std::vector<double> scroll(const QList<zelto::Message> &messages) {
    const QSize size(800, 700);
    // The view keeps a pointer to this source, so it is declared first and destroyed after the
    // view. Each call starts with an empty cache.
    InstantImages images;
    zelto::ChatListView view;
    zelto::ChatListModel model;
    view.resize(size);
    view.setImages(&images);
    view.setModel(&model);
    model.setMessages(messages, false);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // This first render is untimed, which keeps the initial drawing of the room out of the frames.
    view.render(&img);
    std::vector<double> frames;
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass goes down to the end and then back up from there. Frames of both passes are
        // kept, including those that show a message for the first time.
        for (int dir : {1, -1}) {
            // The cap bounds a direction to 4,000 steps, or 160,000 px; normally the check below
            // ends it sooner.
            for (int step = 0; step < 4000; ++step) {
                const auto t0 = Clock::now();
                view.setOffset(view.offset() + dir * 40);
                view.render(&img);
                frames.push_back(msSince(t0));
                // The check follows the push, so the frame that reaches an edge is counted, and a
                // room that fits the view still gives one frame per direction.
                if ((dir > 0 && view.offset() >= view.maxOffset()) || (dir < 0 && view.offset() <= 0)) break;
            }
        }
    }
    return frames;
}

} // namespace

int main(int argc, char **argv) {
    // Must be set before QApplication is constructed, because the platform plugin is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto floorFrames = scroll(room(true));
    const auto frames = scroll(room(false));
    std::printf("scroll 500 rich messages, p99 frame: %.2f ms; the same room as plain text %.2f ms (goal within 2x, under 16.7 ms)\n",
                p99(frames), p99(floorFrames));
    // For example, 6 ms against 4 ms gives 1.5, within the goal of 2.
    bench_floor::ratios()["rich scroll p99 vs plain text"] = p99(frames) / p99(floorFrames);
    bench_floor::printRatios();
    return 0;
}
