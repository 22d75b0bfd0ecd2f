// Scrolling 2,000 conversation tiles with photos, previews and live activity
// lines, frame by frame offscreen, against the same list whose rows paint the
// display name alone (the floor), in the same run.

#include "bench/bench_floor.h"
#include "bench/bench_rows.h"
#include "framework/image_cache.h"
#include "platform/preferences.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/widgets/net_image.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The floor's rows: the display name and nothing else.
class NameOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Skips the base class, so no background, selection or icon is drawn. The text starts 66
    // pixels from the row's left edge.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        p->drawText(option.rect.adjusted(66, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    }
    // A constant height, equal to the 64 given to ConversationTile in main. At 64 pixels an 800
    // pixel view shows about 12 and a half rows.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {240, 64}; }
};

// Derives each tile from its index alone, so every run scrolls the same list. The two flags
// overlap at multiples of 77: tile 0 has both, tile 7 only the first, tile 11 only the second.
QList<zelto::ConversationTileData> benchTiles(int n) {
    QList<zelto::ConversationTileData> out;
    const zelto::RowMarks marks;
    for (int i = 0; i < n; ++i)
        out << zelto::tileFor(bench_rows::conversation(i, true), marks, i % 7 == 0, i % 11 == 0, bench_rows::activitiesOf(i),
                              false);
    return out;
}

// The photos, already in the image cache (what the engine's prefetch leaves).
void storePhotos() {
    // Each photo gets a hue 7 degrees on from the last, wrapping at 360: photo 51 has 357, photo
    // 52 has 4. They are stored as encoded JPG bytes, so the list still has to decode them, and
    // under the key NetImage derives from the URL.
    for (int k = 0; k < bench_rows::kPhotos; ++k) {
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(k * 7 % 360, 120, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPG");
        framework::ImageCache::I().store(zelto::NetImage::cacheKey(bench_rows::photoUrl(k)), bytes);
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Preferences and cached images go to a directory that is removed when main returns. The cache
    // must be pointed there before storePhotos() writes to it.
    QTemporaryDir dir;
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    framework::ImageCache::I().setDirectory(dir.filePath(QStringLiteral("images")));
    storePhotos();

    const QList<zelto::ConversationTileData> tiles = benchTiles(2000);
    // Two models with equal items, so that neither view shares a model with the other. They are
    // declared before the views and so outlive them.
    zelto::ConversationListModel model, floorModel;
    model.setItems(tiles);
    floorModel.setItems(tiles);
    zelto::ConversationListView full(nullptr), names(nullptr);
    full.setModel(&model);
    auto *delegate = new zelto::ConversationTile(64, &full);
    zelto::TileImages images;
    delegate->setImages(&images);
    full.setItemDelegate(delegate);
    names.setModel(&floorModel);
    // The view does not own its delegate; the parent given here deletes it.
    names.setItemDelegate(new NameOnlyDelegate(&names));
    for (QListView *v : {static_cast<QListView *>(&full), static_cast<QListView *>(&names)}) {
        v->resize(420, 800);
        v->show();
    }
    QApplication::processEvents();
    // Warm up: each photo decoded on a worker once.
    QElapsedTimer warm;
    // The clock also bounds the wait after the scroll: it ends when nothing is loading or 10
    // seconds from here, so a decode that never finishes cannot hang the run. The line printed
    // next shows how many were left.
    warm.start();
    bench_rows::scrollFrames(full, 60);
    while (images.loading() > 0 && warm.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::printf("photos decoded off the UI thread: %d still loading after %lld ms\n", images.loading(),
                static_cast<long long>(warm.elapsed()));
    // The name rows have no photos to wait for, so a shorter warm-up is enough.
    bench_rows::scrollFrames(names, 20);
    const std::vector<double> frames = bench_rows::scrollFrames(full, 600);
    const std::vector<double> bare = bench_rows::scrollFrames(names, 600);
    // With 600 frames, about six are slower than the 99th percentile, so this figure shows the
    // stutters that the median hides.
    const double p99 = bench_rows::percentile(frames, 0.99), p99Floor = bench_rows::percentile(bare, 0.99);
    std::printf("scrolling 2000 tiles with photos, previews and activity lines: p50 %.2f ms, p99 %.2f ms (goal under "
                "16.7); names only p50 %.2f ms, p99 %.2f ms\n",
                bench_rows::percentile(frames, 0.5), p99, bench_rows::percentile(bare, 0.5), p99Floor);
    // The lower bound keeps the division defined if the floor's percentile comes out as zero.
    bench_floor::ratios()["tiles scroll p99 vs names only"] = p99 / std::max(1e-6, p99Floor);
    bench_floor::printRatios();
    return 0;
}
