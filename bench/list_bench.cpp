// The home conversation list: building and filtering the chats list of 2,000
// conversations for a typed query (against a bare loop that lower-cases and
// searches the names, the floor), and scrolling a 10,000-row list offscreen
// frame by frame (against painting the same viewport of an empty list).

#include "bench/bench_floor.h"
#include "bench/bench_rows.h"
#include "platform/preferences.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/screens/home/home_shell.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

// Times two costs of the conversation list in one process: rebuilding the model for a search, and
// painting frames while scrolling. The first part runs the path from conversations through
// matching row pointers and tiles to the model, and compares it with a plain name search. The
// second scrolls two views of equal size and delegate, one filled and one empty, and compares
// their slow frames. Preferences are pointed at a temporary file before either part starts.
int main(int argc, char **argv) {
    // A platform chosen in the environment is kept, so the same program can also run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));

    // ---- building and filtering
    const QList<zelto::Conversation> all = bench_rows::conversations(2000);
    const QSet<qint64> pinned{3, 30, 300};
    const QString query = QStringLiteral("chika");
    zelto::RowKeyCache keys;
    zelto::ConversationListModel model;
    const zelto::RowMarks marks;
    int kept = 0;
    // The rows are pointers into all, so that list must stay alive and unchanged while build is in
    // use.
    auto build = [&] {
        const QList<const zelto::Conversation *> rows = zelto::chatsTabRowRefs(all, pinned, query, keys);
        QList<zelto::ConversationTileData> tiles;
        tiles.reserve(rows.size());
        for (const zelto::Conversation *c : rows)
            tiles << zelto::tileFor(*c, keys.of(*c), marks, pinned.contains(c->id), false, {}, false);
        // The count is taken before the move, after which tiles no longer has a dependable size.
        kept = int(tiles.size());
        model.setItems(std::move(tiles));
    };
    build();  // the search keys of every row are cached from then on
    const double ours = bench_floor::nsPerCall(build, 20);
    int floorKept = 0;
    const double floor = bench_floor::nsPerCall(
        [&] {
            // Reset on each call, or the printed count would add up over the repeated runs.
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
    const QList<zelto::Conversation> many = bench_rows::conversations(10000);
    for (const zelto::Conversation &c : many) tiles << zelto::tileFor(c, marks, false, false, {}, false);
    zelto::ConversationListView full(nullptr);
    zelto::ConversationListModel fullModel;
    fullModel.setItems(tiles);
    full.setModel(&fullModel);
    // A view does not take ownership of its delegate; the parent passed here is what frees it.
    full.setItemDelegate(new zelto::ConversationTile(zelto::conversationRowHeight(false, 1.0), &full));
    full.resize(420, 800);
    full.show();
    zelto::ConversationListView empty(nullptr);
    zelto::ConversationListModel emptyModel;
    empty.setModel(&emptyModel);
    empty.setItemDelegate(new zelto::ConversationTile(zelto::conversationRowHeight(false, 1.0), &empty));
    empty.resize(420, 800);
    empty.show();
    QApplication::processEvents();
    // These frames are discarded, so first-time painting costs stay out of the percentiles.
    bench_rows::scrollFrames(full, 20);  // warm up
    bench_rows::scrollFrames(empty, 20);
    const std::vector<double> frames = bench_rows::scrollFrames(full, 600);
    const std::vector<double> bare = bench_rows::scrollFrames(empty, 600);
    // Of 600 frames, about six are slower than the 99th percentile, so this shows stutter that the
    // median hides.
    const double p99 = bench_rows::percentile(frames, 0.99), p99Floor = bench_rows::percentile(bare, 0.99);
    std::printf("scrolling 10000 rows: p50 %.2f ms, p99 %.2f ms; empty list p50 %.2f ms, p99 %.2f ms\n",
                bench_rows::percentile(frames, 0.5), p99, bench_rows::percentile(bare, 0.5), p99Floor);
    // The lower bound avoids a division by zero if the empty list's frames measure as 0 ms.
    bench_floor::ratios()["scroll p99 vs an empty list"] = p99 / std::max(1e-6, p99Floor);
    bench_floor::printRatios();
    // A search that kept no rows would time no tile building, so the run then counts as failed.
    return kept > 0 ? 0 : 1;
}
