// The Media tab of a conversation's details with 2,000 items: the first
// frame of the grid and scrolling it a step per frame, against a list view
// in the same icon mode showing as many plain coloured squares (the floor).

#include "bench/bench_floor.h"
#include "bench/bench_rows.h"
#include "zelto/screens/details/shared_media.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <chrono>
#include <cstdio>

namespace {

// The floor's cells: a square of one colour.
class SquareDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // The inset of 2 pixels on each side leaves a 4-pixel gap between neighbouring cells. The
        // remainder keeps the hue in the 0 to 359 that fromHsv accepts: row 52 gives 364, which
        // becomes 4.
        p->fillRect(option.rect.adjusted(2, 2, -2, -2), QColor::fromHsv((index.row() * 7) % 360, 60, 230));
    }
};

// Returns the shortest of five rounds in milliseconds, so a round slowed by other load does not
// count. `make` must return a new heap-allocated view on each call, because this function deletes
// it. Building the view and its model is part of the measured time.
template <typename Make>
double firstFrameMs(Make make) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = std::chrono::steady_clock::now();
        QListView *view = make();
        view->resize(392, 800);
        view->show();
        // The viewport's size is read after resize and show, and render() then paints at once,
        // without waiting for a paint event from the event loop.
        QPixmap target(view->viewport()->size());
        view->viewport()->render(&target);
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        // Teardown and the events left over from it come after the clock was read, so they neither
        // count in this round nor run into the next.
        delete view;
        QApplication::processEvents();
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    // This has to come before the QApplication, which picks its platform plugin when constructed.
    // A platform already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kItems = 2000;
    QList<zelto::Json> items;
    for (int i = 0; i < kItems; ++i)
        items << zelto::Json{{"attachment_kind", i % 5 == 0 ? "video/mp4" : "image/jpeg"}, {"attachment_url", ""},
                             {"attachment_name", "p" + std::to_string(i) + ".jpg"}};
    auto makeGrid = [&] { return new zelto::SharedMediaGrid(items, {}); };
    auto makeFloor = [&] {
        auto *model = new QStandardItemModel;
        for (int i = 0; i < kItems; ++i) model->appendRow(new QStandardItem);
        auto *view = new QListView;
        // setModel does not take ownership, so the view is made the model's parent and deleting
        // the view frees both. The delegate gets the view as its parent for the same reason.
        model->setParent(view);
        view->setViewMode(QListView::IconMode);
        view->setMovement(QListView::Static);
        view->setResizeMode(QListView::Adjust);
        view->setUniformItemSizes(true);
        view->setGridSize(QSize(128, 128));
        view->setItemDelegate(new SquareDelegate(view));
        view->setModel(model);
        return view;
    };
    const double first = firstFrameMs(makeGrid), firstFloor = firstFrameMs(makeFloor);
    std::printf("first frame of 2000 media cells: %.2f ms, plain squares %.2f ms\n", first, firstFloor);
    // The lower bound of 1e-6 ms keeps the division defined if the floor measures as zero.
    bench_floor::ratios()["media first frame vs plain squares"] = first / std::max(1e-6, firstFloor);

    QListView *grid = makeGrid();
    QListView *floor = makeFloor();
    for (QListView *v : {grid, floor}) {
        v->resize(392, 800);
        v->show();
    }
    QApplication::processEvents();
    bench_rows::scrollFrames(*grid, 30);  // warm up: every failed picture is known
    // The floor gets the same warm-up, so both views enter the measured run in the same state.
    bench_rows::scrollFrames(*floor, 30);
    QApplication::processEvents();
    const std::vector<double> frames = bench_rows::scrollFrames(*grid, 600);
    const std::vector<double> bare = bench_rows::scrollFrames(*floor, 600);
    // Of 600 frames, about six are slower than the 99th percentile.
    const double p99 = bench_rows::percentile(frames, 0.99), p99Floor = bench_rows::percentile(bare, 0.99);
    std::printf("scrolling the media grid: p50 %.2f ms, p99 %.2f ms (goal under 16.7); squares p50 %.2f ms, p99 %.2f ms\n",
                bench_rows::percentile(frames, 0.5), p99, bench_rows::percentile(bare, 0.5), p99Floor);
    bench_floor::ratios()["media scroll p99 vs plain squares"] = p99 / std::max(1e-6, p99Floor);
    bench_floor::printRatios();
    // Widgets must be gone before the QApplication is destroyed at the end of main.
    delete grid;
    delete floor;
    return 0;
}
