// Scrolling 2,000 conversation tiles with previews and live activity lines,
// frame by frame offscreen, against the same list whose rows paint the
// display name alone (the floor), in the same run.

#include "bench/bench_floor.h"
#include "platform/preferences.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/screens/home/home_shell.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The floor's rows: the display name and nothing else.
class NameOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->drawText(option.rect.adjusted(66, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {240, 64}; }
};

QList<zelto::ConversationTileData> benchTiles(int n) {
    const char *const first[] = {"Ana", "Bruno", "Chika", "Daiki", "Emi", "Felipe", "Gen", "Hana", "Ivo", "Jun"};
    QList<zelto::ConversationTileData> out;
    const zelto::RowMarks marks;
    for (int i = 0; i < n; ++i) {
        zelto::Json m{{"id", i + 1},
                      {"name", std::string(first[i % 10]) + " " + std::to_string(i)},
                      {"last_message_preview", "About the order " + std::to_string(i * 7) + ", shipping on Friday"},
                      {"last_message_at", "2026-12-14 09:00:00"},
                      {"unread_count", i % 4}};
        if (i % 9 == 0) m["type"] = "group";
        else m["other_user"] = {{"id", 100 + i}, {"name", first[i % 10]}, {"presence", i % 2 ? "online" : "away"}};
        const zelto::Conversation c = zelto::Conversation::fromJson(std::move(m));
        QList<zelto::Activity> activity;
        if (i % 5 == 0) {
            zelto::Activity a;
            a.userId = 100 + i;
            a.userName = QString::fromLatin1(first[i % 10]);
            a.phase = i % 3 ? QStringLiteral("typing") : QStringLiteral("thinking");
            activity << a;
            if (i % 9 == 0) activity << a;
        }
        out << zelto::tileFor(c, marks, i % 7 == 0, i % 11 == 0, activity, false);
    }
    return out;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * double(v.size())))];
}

std::vector<double> scrollFrames(QListView &view, int frames) {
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

    const QList<zelto::ConversationTileData> tiles = benchTiles(2000);
    zelto::ConversationListModel model, floorModel;
    model.setItems(tiles);
    floorModel.setItems(tiles);
    zelto::ConversationListView full(nullptr), names(nullptr);
    full.setModel(&model);
    full.setItemDelegate(new zelto::ConversationTileDelegate(64, &full));
    names.setModel(&floorModel);
    names.setItemDelegate(new NameOnlyDelegate(&names));
    for (QListView *v : {static_cast<QListView *>(&full), static_cast<QListView *>(&names)}) {
        v->resize(420, 800);
        v->show();
    }
    QApplication::processEvents();
    scrollFrames(full, 20);  // warm up
    scrollFrames(names, 20);
    const std::vector<double> frames = scrollFrames(full, 600);
    const std::vector<double> bare = scrollFrames(names, 600);
    const double p99 = percentile(frames, 0.99), p99Floor = percentile(bare, 0.99);
    std::printf("scrolling 2000 tiles: p50 %.2f ms, p99 %.2f ms (goal under 16.7); names only p50 %.2f ms, p99 %.2f ms\n",
                percentile(frames, 0.5), p99, percentile(bare, 0.5), p99Floor);
    bench_floor::ratios()["tiles scroll p99 vs names only"] = p99 / std::max(1e-6, p99Floor);
    bench_floor::printRatios();
    return 0;
}
