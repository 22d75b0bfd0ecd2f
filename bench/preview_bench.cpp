// The work of one search keystroke in the conversation list: the preview of
// 2,000 conversations whose last messages are markdown-heavy, against copying
// the same texts (the floor).

#include "bench/bench_floor.h"
#include "zelto/core/previews.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

// Fills 2,000 conversations from eight text shapes, then times two loops over them: one builds
// each preview, the other only copies each text. The ratio of the two times is stored in
// bench_floor::ratios() before printRatios runs.
int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList shapes = {
        QStringLiteral("# Weekly report\n\n| Item | Qty |\n|---|---|\n| Bolt | 3 |"),
        QStringLiteral("> **Maria** wrote:\n> see [the plan](https://example.com/p/1) and _this_ one"),
        QStringLiteral("```sql\nselect * from orders where id = 4;\n```"),
        QStringLiteral("- [x] ~~ship the order~~ done &amp; billed <b>today</b>"),
        QStringLiteral("👍"),
        QStringLiteral("Plain text with nothing to strip, just a normal sentence from a colleague."),
        QStringLiteral("***\n\n1. **First** step: call `make` in the ![shot](a.png) folder"),
        QStringLiteral("見積書を送付しました。ご確認ください。"),
    };
    std::vector<zelto::Conversation> conversations(2000);
    for (size_t i = 0; i < conversations.size(); ++i) {
        conversations[i].id = qint64(i) + 1;
        // The shapes repeat every eight rows, 250 rows each, and the index makes each text
        // distinct: row 9 gets shape 1 followed by "9".
        conversations[i].lastMessagePreview = shapes[int(i % shapes.size())] + QString::number(i);
    }
    QString sink;
    const double ours = bench_floor::nsPerCall(
        [&] {
            for (const auto &c : conversations) sink = zelto::conversationPreview(c);
        },
        5);
    const double floor = bench_floor::nsPerCall(
        [&] {
            for (const auto &c : conversations) {
                sink = c.lastMessagePreview;
                // The assignment alone only shares the string's buffer; detach forces a real copy,
                // without which the floor would be little more than reference counting.
                sink.detach();
            }
        },
        5);
    // Both times are in nanoseconds: 4,000,000 would print as 4.00 ms and 2.00 us a row.
    std::printf("previews of 2000 conversations: %.2f ms (%.2f us a row), floor %.3f ms\n", ours / 1e6,
                ours / 1e3 / double(conversations.size()), floor / 1e6);
    bench_floor::ratios()["previews vs copying the texts"] = ours / floor;
    bench_floor::printRatios();
    return sink.isEmpty() ? 1 : 0;
}
