// Grouping a conversation's history into albums (albumRuns) against a floor
// measured in the same run: parsing every message's createdAt alone. Grouping
// parses each time once and compares neighbours, so it should stay within
// 1.5 times the floor, and linear: 20,000 messages take about twice 10,000.

#include "zelto/core/album_runs.h"
#include "zelto/core/models/json_read.h"

#include "bench/bench_floor.h"

#include <QDateTime>

#include <cstdio>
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

} // namespace

int main() {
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
    }
    bench_floor::printRatios(48);
    return 0;
}
