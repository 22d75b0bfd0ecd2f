// The card book's grid as the user pages through it: 10 pages of 30 cards
// appended one after another, and after each page the grid scrolled a step
// a frame (a frame: the new state, its layout and a full paint of the
// window). Every fifth card has a front image, already in the image cache
// as the engine's prefetch leaves it. The floor, in the same run: a scroll
// area with the same scroll bar that paints the same tiles in view as plain
// rectangles with one text line, scrolled by the same steps. Goal: within 2x
// of the floor per frame.

#include "bench/bench_floor.h"
#include "bench/bench_session.h"

#include "zelto/api/partners_api.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/screens/partners/partners_card_view.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"

#include "framework/image_cache.h"
#include "testing/fake_server.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPages = 10;
constexpr int kPerPage = zelto::PartnersApi::kPerPage;
// 30 steps of 40 px scroll at most 1,200 px for each appended page, so ten pages give 300 timed
// scroll frames and 10 timed appends on each side.
constexpr int kStepsPerPage = 30;
constexpr int kStep = 40;  // pixels a frame
const QSize kWindow(1280, 800);

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double mean(const std::vector<double> &v) { return std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. With an
// even count it returns the upper of the two middle values: 300 samples give index 150. The list
// must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// For 300 samples the index is 297, the third largest, so two slower frames are left out. The min
// keeps the index inside the list; an empty list is not allowed.
double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
}

QByteArray frontPng(int id) {
    QImage image(474, 300, QImage::Format_RGB32);
    // The hue follows the id, so cards next to each other in the series differ: id 5 gives 185, id
    // 10 gives 370 % 360 = 10.
    image.fill(QColor::fromHsv(id * 37 % 360, 90, 230));
    QPainter p(&image);
    p.fillRect(QRect(28, 100, 240, 26), QColor(0x1E, 0x29, 0x3B));
    p.fillRect(QRect(28, 150, 300, 14), QColor(0x64, 0x74, 0x8B));
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds one page of rows from a zero-based page number. The fields vary by divisibility of the
// id, so the mix is the same on every run: id 15 has a card image and an empty title, id 77 is
// both a favourite and a draft.
QList<zelto::PartnerRow> page(int number) {
    static const char *companies[] = {"Kitsune Logistics", "Aoba Foods", "Costa & Filhos", "Hikari Electric"};
    QList<zelto::PartnerRow> out;
    for (int i = 0; i < kPerPage; ++i) {
        // Ids start at 1 and run on across pages without repeats: with 30 to a page, page 1 starts
        // at 31.
        const int id = number * kPerPage + i + 1;
        const std::string name = "Partner " + std::to_string(id);
        zelto::Json card{{"id", id},
                         {"name", name},
                         {"company", companies[id % 4]},
                         {"title", id % 3 ? "Sales" : ""},
                         {"initial", "P"},
                         {"has_card", id % 5 == 0},
                         {"favorite", id % 7 == 0},
                         {"status", id % 11 == 0 ? "draft" : "published"},
                         {"updated_at", "2026-12-01 10:00:00"}};
        out << zelto::PartnerRow::fromJson(card);
    }
    return out;
}

// The floor: a scrolling view of the same tiles as plain rectangles with one
// text line each, painted for those in view, with the same scroll bar.
class PlainGrid : public QAbstractScrollArea {
public:
    explicit PlainGrid(QWidget *parent) : QAbstractScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Reads the viewport's present size to work out the scroll range, so the widget needs its
    // geometry first. The scroll position is kept, as only the range changes, and growing it
    // leaves the value valid.
    void setCount(int n) {
        count_ = n;
        const int w = viewport()->width(), cols = zelto::PartnersGrid::columns(w);
        // Rounds up so a part-filled last row counts: 31 tiles in 4 columns make 34 / 4 = 8 rows.
        const int rows = (count_ + cols - 1) / cols;
        // The height is rounded up before the gap is added, exactly as in paintEvent; if the two
        // differed, the range would drift from the painted rows by a little more with each row.
        const int step = int(std::ceil(zelto::PartnersGrid::tileHeight(w))) + zelto::PartnersGrid::kGap;
        verticalScrollBar()->setPageStep(viewport()->height());
        // One gap above the first row and one below each row, less the visible height. The max
        // gives an empty range when everything fits, also for a count of zero.
        verticalScrollBar()->setRange(0, std::max(0, zelto::PartnersGrid::kGap + rows * step - viewport()->height()));
        viewport()->update();
    }

protected:
    // The deltas are ignored because paintEvent places the tiles from the scroll bar's value; a
    // scroll only has to request a repaint.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void paintEvent(QPaintEvent *) override {
        // A scroll area's contents are drawn on its viewport, so the painter opens there and not
        // on the widget itself.
        QPainter p(viewport());
        p.fillRect(viewport()->rect(), QColor(0xF8, 0xFA, 0xFC));
        const int w = viewport()->width(), gap = zelto::PartnersGrid::kGap, n = zelto::PartnersGrid::columns(w);
        const qreal tile = zelto::PartnersGrid::tileWidth(w);
        const int h = int(std::ceil(zelto::PartnersGrid::tileHeight(w)));
        const int offset = verticalScrollBar()->value();
        p.setPen(QColor(0x1E, 0x29, 0x3B));
        for (int i = 0; i < count_; ++i) {
            // Row is i / n and column i % n: with 4 columns, tile 7 lands in row 1, column 3.
            const int y = gap + (i / n) * (h + gap) - offset;
            // The loop walks every index, but tiles wholly above or below the viewport cost only
            // this test.
            if (y + h < 0 || y > viewport()->height()) continue;
            const QRect box(int(gap + (i % n) * (tile + gap)), y, int(tile), h);
            p.fillRect(box, Qt::white);
            p.drawText(box.adjusted(10, 0, -10, -20), Qt::AlignLeft | Qt::AlignBottom,
                       QStringLiteral("Partner %1").arg(i + 1));
        }
    }

private:
    int count_ = 0;
};

} // namespace

// Prepares all the data first, then times the card book and the floor one after the other with the
// same loop, and prints both with their ratios. A missed goal does not change the exit code; only
// a failed server start returns 1.
int main(int argc, char **argv) {
    // Must be set before QApplication is built, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::FakeServer server;
    if (!bench_session::serveNothing(server)) {
        std::fprintf(stderr, "partners_bench: no loopback port\n");
        return 1;
    }
    zelto::loadIconFonts();
    QTemporaryDir dir;
    bench_session::signIn(dir);
    // The image cache works in the temporary folder, so dir has to outlive its use; the reset at
    // the end of main runs while the folder still exists.
    framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    QList<zelto::PartnerRow> pages[kPages];
    // The PNGs are encoded and stored here, ahead of the timed loops, so that work is in none of
    // the figures.
    for (int n = 0; n < kPages; ++n) {
        pages[n] = page(n);
        for (const zelto::PartnerRow &row : pages[n])
            if (row.hasCard)
                framework::ImageCache::I().store(zelto::NetImage::cacheKey(row.frontUrl), frontPng(int(row.id)));
    }
    // Both sides render into this one image, so the target's size and format cannot account for a
    // difference between them.
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);

    // The card book: append a page, then scroll a step a frame.
    QWidget window;
    window.resize(kWindow);
    auto *view = new zelto::PartnersCardView(&window);
    view->setGeometry(QRect(QPoint(0, 0), kWindow));
    window.show();
    // Lets the show and first layout events run now, so they are not charged to the first append.
    QCoreApplication::processEvents();
    std::vector<double> grid, appends;
    QList<zelto::PartnerRow> items;
    int maxLive = 0;
    for (int n = 0; n < kPages; ++n) {
        const auto t0 = Clock::now();
        // The view is handed the whole list so far, not just the new page: 30 rows, then 60, up to
        // 300.
        items += pages[n];
        view->setItems(items, true, false);
        // Events posted by the change are handled first, then render paints the full window
        // synchronously, so both fall inside the measured time.
        QCoreApplication::processEvents();
        window.render(&frame);
        appends.push_back(msSince(t0));
        for (int i = 0; i < kStepsPerPage; ++i) {
            const auto t1 = Clock::now();
            QScrollBar *bar = view->verticalScrollBar();
            // The position carries on from the previous page. At the bottom the value is held at
            // the maximum, and the frame is still rendered in full and counted.
            bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
            QCoreApplication::processEvents();
            window.render(&frame);
            grid.push_back(msSince(t1));
            // Read after the sample is taken, so the count adds nothing to the frame's time.
            maxLive = std::max(maxLive, view->liveCount());
        }
    }

    // The floor: the same tiles as plain rectangles, the same steps.
    QWidget plainWindow;
    plainWindow.resize(kWindow);
    auto *plain = new PlainGrid(&plainWindow);
    plain->setGeometry(QRect(QPoint(0, 0), kWindow));
    plainWindow.show();
    QCoreApplication::processEvents();
    std::vector<double> floor, floorAppends;
    for (int n = 0; n < kPages; ++n) {
        const auto t0 = Clock::now();
        // The total so far, matching the list length the card book had after the same page.
        plain->setCount((n + 1) * kPerPage);
        QCoreApplication::processEvents();
        plainWindow.render(&frame);
        floorAppends.push_back(msSince(t0));
        for (int i = 0; i < kStepsPerPage; ++i) {
            const auto t1 = Clock::now();
            QScrollBar *bar = plain->verticalScrollBar();
            bar->setValue(std::min(bar->maximum(), bar->value() + kStep));
            QCoreApplication::processEvents();
            plainWindow.render(&frame);
            floor.push_back(msSince(t1));
        }
    }

    std::printf("card book grid, %d pages of %d cards, scrolled %d px a frame (at most %d tiles alive)\n", kPages,
                kPerPage, kStep, maxLive);
    std::printf("  scroll frame: mean %6.2f ms  median %6.2f ms  p99 %6.2f ms   floor mean %6.2f ms  median %6.2f ms  "
                "p99 %6.2f ms\n",
                mean(grid), median(grid), p99(grid), mean(floor), median(floor), p99(floor));
    std::printf("  page append:  mean %6.2f ms  max %6.2f ms   floor mean %6.2f ms  max %6.2f ms\n", mean(appends),
                *std::max_element(appends.begin(), appends.end()), mean(floorAppends),
                *std::max_element(floorAppends.begin(), floorAppends.end()));
    // Each ratio is the card book's figure over the floor's, so 2.0 means twice the floor's time.
    bench_floor::ratios()["partners grid scroll frame, mean (goal 2x)"] = mean(grid) / mean(floor);
    bench_floor::ratios()["partners grid scroll frame, median"] = median(grid) / median(floor);
    bench_floor::ratios()["partners grid scroll frame, p99"] = p99(grid) / p99(floor);
    bench_floor::ratios()["partners grid page append, mean"] = mean(appends) / mean(floorAppends);
    bench_floor::printRatios(48);
    framework::ImageCache::I().resetForTesting();
    return 0;
}
