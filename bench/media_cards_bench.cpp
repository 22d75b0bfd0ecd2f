// Scrolling a room of 300 video and file cards one 40 px step per frame,
// against the same rows painted as photos in the same run (the floor): the
// 99th percentile frame time of each. Both rooms get their pictures at once
// from the same in-memory source, so the figure is the cards' own layout and
// painting. Goal: within 1.5 times the floor.

#include "zelto/core/models/message.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/message_bubble.h"

#include "bench/bench_floor.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using zelto::Json;

namespace {

using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Every picture at once, scaled to its box once per address and size.
class InstantImages : public zelto::BubbleImages {
public:
    Picture picture(const QString &url, QSize box, zelto::ImageFit, bool) override {
        if (url.isEmpty()) return {State::Failed, {}};
        const QString key = url + QStringLiteral("@%1x%2").arg(box.width()).arg(box.height());
        auto it = cache_.find(key);
        if (it == cache_.end()) {
            QImage img(box.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(0x33 + (qHash(url) % 120), 0x55, 0x88));
            it = cache_.insert(key, img);
        }
        return {State::Shown, *it};
    }

private:
    QHash<QString, QImage> cache_;
};

// 300 messages: videos (ready with a poster and length, some still
// processing) and files of every kind with scan verdicts; or, for the
// floor, the same rows as photos.
QList<zelto::Message> room(bool asPhotos) {
    static const char *const files[] = {"report.pdf", "budget.xlsx", "letter.docx", "deck.pptx",
                                        "backup.zip", "clip.mov",    "song.flac",   "data.bin"};
    static const char *const mimes[] = {"application/pdf", "", "", "", "application/zip", "video/quicktime", "audio/flac", ""};
    QList<zelto::Message> out;
    for (int i = 0; i < 300; ++i) {
        Json m{{"id", i + 1},
               {"conversation_id", 1},
               {"sender_id", i % 3 ? 7 : 1},
               {"sender_name", "Hana"},
               {"is_mine", i % 3 == 0},
               {"created_at", "2026-12-10 09:" + std::string(i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + ":00"},
               {"body", ""}};
        if (asPhotos) {
            m["attachment_url"] = "/f/p" + std::to_string(i) + ".jpg";
            m["attachment_name"] = "p" + std::to_string(i) + ".jpg";
            m["attachment_mime"] = "image/jpeg";
        } else if (i % 2 == 0) {
            m["attachment_url"] = "/f/v" + std::to_string(i) + ".mp4";
            m["attachment_name"] = "v" + std::to_string(i) + ".mp4";
            m["attachment_mime"] = "video/mp4";
            m["attachment_media"] = i % 6 == 0 ? Json{{"status", "processing"}, {"progress", 40}, {"poster_url", "/f/v.jpg"}}
                                               : Json{{"status", "ready"}, {"poster_url", "/f/v" + std::to_string(i) + ".jpg"},
                                                      {"duration_ms", 1000 * (i + 5)}, {"width", 1280}, {"height", 720}};
        } else {
            const int k = (i / 2) % 8;
            m["attachment_url"] = "/f/" + std::to_string(i) + "/" + files[k];
            m["attachment_name"] = files[k];
            m["attachment_mime"] = mimes[k];
            m["attachment_size"] = 1000 * (i + 1);
            m["attachment_scan"] = Json{{"status", i % 4 == 1 ? "warn" : "safe"}};
        }
        out << zelto::Message::fromJson(m);
    }
    return out;
}

double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
}

std::vector<double> scroll(const QList<zelto::Message> &messages) {
    const QSize size(800, 700);
    InstantImages images;
    zelto::ChatListView view;
    zelto::ChatListModel model;
    view.resize(size);
    view.setImages(&images);
    view.setModel(&model);
    model.setMessages(messages, false);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    view.render(&img);
    std::vector<double> frames;
    // Up through the whole room and back down, three times.
    for (int pass = 0; pass < 3; ++pass) {
        for (int dir : {1, -1}) {
            for (int step = 0; step < 1200; ++step) {
                const auto t0 = Clock::now();
                view.setOffset(view.offset() + dir * 40);
                view.render(&img);
                frames.push_back(msSince(t0));
                if ((dir > 0 && view.offset() >= view.maxOffset()) || (dir < 0 && view.offset() <= 0)) break;
            }
        }
    }
    return frames;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto floorFrames = scroll(room(true));
    const auto frames = scroll(room(false));
    std::printf("scroll 300 video and file cards, p99 frame: %.2f ms; the same rows as photos %.2f ms (goal within 1.5x)\n",
                p99(frames), p99(floorFrames));
    bench_floor::ratios()["cards scroll p99 vs photos"] = p99(frames) / p99(floorFrames);
    bench_floor::printRatios();
    return 0;
}
