// A table block of 500 rows and 20 columns: laying it out (reading, numeric
// detection, measuring the first 80 rows, the grid of the rows in view)
// against building a QTableView over the same cells in the same run (the
// floor), then scrolling it to the end 34 px a frame, each frame laid out and
// painted, for the 99th percentile frame. Goals: build within 2x, p99 frame
// under 16.7 ms.

#include "zelto/widgets/rich_blocks/table_block.h"

#include "bench/bench_floor.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using zelto::Json;

namespace {

constexpr int kRows = 500, kColumns = 20;

Json tableBlock() {
    Json columns = Json::array(), rows = Json::array();
    for (int c = 0; c < kColumns; ++c) columns.push_back("Column " + std::to_string(c + 1));
    for (int r = 0; r < kRows; ++r) {
        Json row = Json::array();
        for (int c = 0; c < kColumns; ++c) {
            if (c % 3 == 0) row.push_back("Customer " + std::to_string(r * 7 + c));
            else if (c % 3 == 1) row.push_back(r * 13.5 + c);
            else row.push_back(std::to_string((r + c) % 100) + "%");
        }
        rows.push_back(row);
    }
    return Json{{"type", "table"}, {"title", "Big table"}, {"columns", columns}, {"rows", rows}};
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    const Json block = tableBlock();
    zelto::rich::RichContext ctx;
    ctx.width = 420;
    ctx.states = std::make_shared<zelto::rich::RichBlockStates>();
    ctx.key = QStringLiteral("rich-1-null/rich-block-0");

    // a first layout measures every cell; later ones (scrolling) reuse the measured grid
    const double build = bench_floor::nsPerCall(
        [&] {
            zelto::rich::RichContext fresh = ctx;
            fresh.states = std::make_shared<zelto::rich::RichBlockStates>();
            (void)zelto::rich::RichTableBlock::layout(fresh, block);
        },
        20);
    const auto fill = [&](QStandardItemModel &model) {
        for (int c = 0; c < kColumns; ++c)
            model.setHorizontalHeaderItem(c, new QStandardItem(QString::fromStdString(block["columns"][c].get<std::string>())));
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const Json &v = block["rows"][r][c];
                model.setItem(r, c, new QStandardItem(v.is_string() ? QString::fromStdString(v.get<std::string>())
                                                                    : QString::number(v.get<double>())));
            }
    };
    const double floor = bench_floor::nsPerCall(
        [&] {
            QStandardItemModel model(kRows, kColumns);
            fill(model);
            QTableView view;
            view.setModel(&model);
            view.resize(420, 360);
            view.resizeColumnsToContents();
        },
        3);
    const auto percentile99 = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
    };

    // scrolling to the end, a frame every 34 px: lay out and paint
    std::vector<double> frames;
    QImage canvas(420, 400, QImage::Format_ARGB32_Premultiplied);
    zelto::rich::RichLook look = zelto::rich::RichTableBlock::layout(ctx, block);
    for (int step = 0; step < kRows; ++step) {
        const auto t0 = std::chrono::steady_clock::now();
        if (const zelto::rich::RichScroll *s = look.scroll(QStringLiteral("rich-table-v")))
            if (!s->scroll(QPointF(step % 4 == 0 ? 40 : 0, 34))) break;
        look = zelto::rich::RichTableBlock::layout(ctx, block);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        zelto::rich::paintRichLook(p, look, nullptr);
        p.end();
        frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const size_t frameCount = frames.size();
    const double p99 = percentile99(frames);

    // the floor of a frame: a QTableView over the same cells scrolled by the same steps and rendered
    std::vector<double> floorFrames;
    {
        QStandardItemModel model(kRows, kColumns);
        fill(model);
        QTableView view;
        view.setModel(&model);
        view.resize(420, 400);
        view.resizeColumnsToContents();
        for (size_t step = 0; step < frameCount; ++step) {
            const auto t0 = std::chrono::steady_clock::now();
            if (step % 4 == 0) view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->value() + 40);
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 34);
            canvas.fill(Qt::white);
            view.render(&canvas);
            floorFrames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
    }
    const double floorP99 = percentile99(floorFrames);
    std::printf("table block %dx%d build: %.2f ms; QTableView over the same cells %.2f ms; ratio %.2fx (goal within 2x)\n", kRows,
                kColumns, build / 1e6, floor / 1e6, build / floor);
    std::printf("scrolled to the end in %zu frames, p99 frame %.2f ms (goal under 16.7 ms); QTableView scrolled the same "
                "way %.2f ms; ratio %.2fx\n",
                frameCount, p99, floorP99, floorP99 > 0 ? p99 / floorP99 : 0);
    return 0;
}
