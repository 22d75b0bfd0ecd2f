// The home conversation list: building and filtering the chats list of 2,000
// conversations for a typed query (against a bare loop that lower-cases and
// searches the names, the floor), and scrolling a 10,000-row list offscreen
// frame by frame (against painting the same viewport of an empty list).

#include "bench/bench_floor.h"
#include "platform/preferences.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/screens/home/home_shell.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

QList<zelto::Conversation> benchConversations(int n) {
    const char *const first[] = {"Ana", "Bruno", "Chika", "Daiki", "Emi", "Felipe", "Gen", "Hana", "Ivo", "Jun"};
    const char *const last[] = {"Tanaka", "Costa", "Ono", "Mori", "Sato", "Lima", "Ito", "Aoki", "Souza", "Kato"};
    QList<zelto::Conversation> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        zelto::Json m{{"id", i + 1},
                      {"name", std::string(first[i % 10]) + " " + last[(i / 10) % 10] + " " + std::to_string(i)},
                      {"last_message_preview", "About the **order** " + std::to_string(i * 7)},
                      {"last_message_at", "2026-12-" + std::to_string(10 + i % 5) + " 09:00:00"},
                      {"unread_count", i % 4}};
        if (i % 9 == 0) m["type"] = "group";
        out << zelto::Conversation::fromJson(std::move(m));
    }
    return out;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

// Frame times in ms of scrolling `view` one 40-pixel step a frame, painting its viewport each time.
std::vector<double> scrollFrames(zelto::ConversationListView &view, int frames) {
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

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));

    // ---- building and filtering
    const QList<zelto::Conversation> all = benchConversations(2000);
    const QSet<qint64> pinned{3, 30, 300};
    const QString query = QStringLiteral("chika");
    zelto::RowKeyCache keys;
    zelto::ConversationListModel model;
    const zelto::RowMarks marks;
    int kept = 0;
    auto build = [&] {
        const QList<const zelto::Conversation *> rows = zelto::chatsTabRowRefs(all, pinned, query, keys);
        QList<zelto::ConversationTileData> tiles;
        tiles.reserve(rows.size());
        for (const zelto::Conversation *c : rows)
            tiles << zelto::tileFor(*c, keys.of(*c), marks, pinned.contains(c->id), false, {}, false);
        kept = int(tiles.size());
        model.setItems(std::move(tiles));
    };
    build();  // the search keys of every row are cached from then on
    const double ours = bench_floor::nsPerCall(build, 20);
    int floorKept = 0;
    const double floor = bench_floor::nsPerCall(
        [&] {
            floorKept = 0;
            for (const zelto::Conversation &c : all)
                if (c.name.toLower().contains(query)) ++floorKept;
        },
        20);
    std::printf("chats list of 2000 for \"%s\": %.3f ms (%d rows), floor %.3f ms (%d names)\n", qPrintable(query), ours / 1e6,
                kept, floor / 1e6, floorKept);
    bench_floor::ratios()["chats list build vs lower-casing names"] = ours / floor;

    // ---- scrolling
    QList<zelto::ConversationTileData> tiles;
    const QList<zelto::Conversation> many = benchConversations(10000);
    for (const zelto::Conversation &c : many) tiles << zelto::tileFor(c, marks, false, false, {}, false);
    zelto::ConversationListView full(nullptr);
    zelto::ConversationListModel fullModel;
    fullModel.setItems(tiles);
    full.setModel(&fullModel);
    full.setItemDelegate(new zelto::ConversationTileDelegate(zelto::conversationRowHeight(false, 1.0), &full));
    full.resize(420, 800);
    full.show();
    zelto::ConversationListView empty(nullptr);
    zelto::ConversationListModel emptyModel;
    empty.setModel(&emptyModel);
    empty.setItemDelegate(new zelto::ConversationTileDelegate(zelto::conversationRowHeight(false, 1.0), &empty));
    empty.resize(420, 800);
    empty.show();
    QApplication::processEvents();
    scrollFrames(full, 20);  // warm up
    scrollFrames(empty, 20);
    const std::vector<double> frames = scrollFrames(full, 600);
    const std::vector<double> bare = scrollFrames(empty, 600);
    const double p99 = percentile(frames, 0.99), p99Floor = percentile(bare, 0.99);
    std::printf("scrolling 10000 rows: p50 %.2f ms, p99 %.2f ms; empty list p50 %.2f ms, p99 %.2f ms\n",
                percentile(frames, 0.5), p99, percentile(bare, 0.5), p99Floor);
    bench_floor::ratios()["scroll p99 vs an empty list"] = p99 / std::max(1e-6, p99Floor);
    bench_floor::printRatios();
    return kept > 0 ? 0 : 1;
}
