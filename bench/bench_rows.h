#pragma once
// What the list benchmarks share: the conversations of a busy workspace
// (direct chats with people who have presence and a photo, every ninth a
// group, previews with markup, times over five days), the live activities of
// some of them, and the frame times of scrolling a list view offscreen.

#include "zelto/core/chat_types.h"
#include "zelto/core/models/conversation.h"

#include <QAbstractItemView>
#include <QList>
#include <QPixmap>
#include <QScrollBar>
#include <QString>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench_rows {

// Conversation `i` of a workspace; its photo (when `photos`) is one of
// kPhotos addresses, "/bench/avatar-<k>.png".
constexpr int kPhotos = 50;
inline QString photoUrl(int k) { return QStringLiteral("/bench/avatar-%1.png").arg(k); }

inline zelto::Conversation conversation(int i, bool photos = false) {
    static const char *const first[] = {"Ana", "Bruno", "Chika", "Daiki", "Emi", "Felipe", "Gen", "Hana", "Ivo", "Jun"};
    static const char *const last[] = {"Tanaka", "Costa", "Ono", "Mori", "Sato", "Lima", "Ito", "Aoki", "Souza", "Kato"};
    zelto::Json m{{"id", i + 1},
                  {"name", std::string(first[i % 10]) + " " + last[(i / 10) % 10] + " " + std::to_string(i)},
                  {"last_message_preview", "About the **order** " + std::to_string(i * 7) + ", shipping on Friday"},
                  {"last_message_at", "2026-12-" + std::to_string(10 + i % 5) + " 09:00:00"},
                  {"unread_count", i % 4}};
    if (i % 9 == 0) {
        m["type"] = "group";
    } else {
        m["other_user"] = {{"id", 100 + i}, {"name", first[i % 10]}, {"presence", i % 2 ? "online" : "away"}};
        if (photos) m["other_user"]["avatar_url"] = photoUrl(i % kPhotos).toStdString();
    }
    return zelto::Conversation::fromJson(std::move(m));
}

inline QList<zelto::Conversation> conversations(int n, bool photos = false) {
    QList<zelto::Conversation> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) out << conversation(i, photos);
    return out;
}

// Every fifth conversation has someone typing or thinking; groups two people.
inline QList<zelto::Activity> activitiesOf(int i) {
    QList<zelto::Activity> out;
    if (i % 5 != 0) return out;
    zelto::Activity a;
    a.userId = 100 + i;
    a.userName = QStringLiteral("Hana");
    a.phase = i % 3 ? QStringLiteral("typing") : QStringLiteral("thinking");
    out << a;
    if (i % 9 == 0) out << a;
    return out;
}

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

// Frame times in ms of scrolling `view` one 40-pixel step a frame, painting its viewport each time.
inline std::vector<double> scrollFrames(QAbstractItemView &view, int frames) {
    std::vector<double> out;
    QPixmap target(view.viewport()->size());
    QScrollBar *bar = view.verticalScrollBar();
    for (int f = 0; f < frames; ++f) {
        const auto t0 = std::chrono::steady_clock::now();
        bar->setValue((f * 40) % std::max(1, bar->maximum() + 1));
        view.viewport()->render(&target);
        out.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return out;
}

} // namespace bench_rows
