// The cases list: 20 pages of 50 cases appended one after another to a
// list scrolled to its end, and one repaint of the table, each against a
// bare QListView appending one-line texts of the same rows (the floor).

#include "bench/bench_floor.h"
#include "zelto/screens/ziziza/cases_list.h"
#include "zelto/widgets/icon_font.h"

#include <QApplication>
#include <QListView>
#include <QScrollBar>
#include <QStringListModel>

#include <cstdio>

namespace {

// Measures the cases table in two situations, growing page by page and repainting in place. main
// feeds the rows of casesOf to the real model as JSON and to a QStringListModel as strings, and
// each timed closure has a twin that takes the same steps on the bare list. ourAppend and
// floorAppend build view and model anew on each call, so each run starts empty and pays for
// construction too, while the frame measurement keeps its two lists alive. The ratios are gathered
// in bench_floor::ratios() and printed at the end.
constexpr int kPages = 20;
constexpr int kPerPage = 50;

// Numbering starts at 1, so case i sits at index i - 1. The fields repeat with different periods
// to mix the rows: case 7 is Making (7 % 3 = 1), in Mech and overdue, while case 8 is Done, in
// Elec and not overdue.
QList<zelto::Json> casesOf(int count) {
    const char *stages[][3] = {{"Purchasing", "#2563EB", "fa-cart-shopping"}, {"Making", "#7C3AED", "fa-gear"},
                               {"Done", "#16A34A", "fa-circle-check"}};
    QList<zelto::Json> rows;
    for (int i = 1; i <= count; ++i) {
        const auto &s = stages[i % 3];
        rows << zelto::Json{{"id", i}, {"case_no", "C-" + std::to_string(i)}, {"product_no", "P-" + std::to_string(i % 40)},
                            {"title", "Conveyor frame for line " + std::to_string(i)}, {"client", "Kato Steel"}, {"client_no", "K-01"},
                            {"end_user", "Kato Plant 2"}, {"responsible", "Aiko Tanaka"}, {"state_label", s[0]}, {"state_color", s[1]},
                            {"state_icon", s[2]}, {"section_label", i % 2 ? "Mech" : "Elec"}, {"section_color", "#0891B2"},
                            {"due", "2026-12-20"}, {"overdue", i % 7 == 0}};
    }
    return rows;
}

// Events are processed first because a view may put off laying out new rows, and until then
// maximum() can describe the old length. grab() then paints the viewport at once, which keeps the
// painting inside the timed call instead of leaving it to a later event.
void toEnd(QListView &list) {
    QApplication::processEvents();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    list.viewport()->grab();
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto::loadIconFonts();
    const QList<zelto::Json> rows = casesOf(kPages * kPerPage);
    // Built in the order of rows, so lines[n] and rows[n] are the same case; both have 1,000
    // entries.
    QStringList lines;
    for (const zelto::Json &r : rows)
        lines << QString::fromStdString(r["case_no"].get<std::string>() + "  " + r["title"].get<std::string>());

    auto ourAppend = [&] {
        QListView list;
        zelto::ZizizaCasesModel model;
        zelto::ZizizaCaseRowDelegate delegate;
        delegate.setWide(true);
        list.setModel(&model);
        // Neither setModel nor setItemDelegate takes ownership, which is why model and delegate
        // can live on the stack.
        list.setItemDelegate(&delegate);
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.resize(1280, 800);
        list.show();
        QList<zelto::Json> loaded;
        for (int p = 0; p < kPages; ++p) {
            // The model is given the whole list so far and the index where the new part begins. On
            // the fourth page first is 150, loaded grows to 200, and rows 150 to 199 are new. The
            // first page has nothing before it and goes through setRows.
            const int first = int(loaded.size());
            loaded << rows.mid(first, kPerPage);
            if (p == 0) model.setRows(loaded);
            else model.appendRows(loaded, first);
            toEnd(list);
        }
    };
    auto floorAppend = [&] {
        QListView list;
        QStringListModel model;
        list.setModel(&model);
        list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        list.resize(1280, 800);
        list.show();
        for (int p = 0; p < kPages; ++p) {
            const int first = model.rowCount();
            // insertRows adds blank rows, so each text follows through setData. The index first +
            // i stays below 1,000, the length of lines.
            model.insertRows(first, kPerPage);
            for (int i = 0; i < kPerPage; ++i) model.setData(model.index(first + i), lines[first + i]);
            toEnd(list);
        }
    };
    // One untimed run of each, so that costs paid once per process, such as loading glyphs, do not
    // fall on the side that is timed first.
    ourAppend();
    floorAppend();
    const double ours = bench_floor::nsPerCall(ourAppend, 3);
    const double floor = bench_floor::nsPerCall(floorAppend, 3);
    std::printf("20 pages of 50 cases appended, scrolled to the end: %.2f ms; bare list: %.2f ms\n", ours / 1e6, floor / 1e6);
    bench_floor::ratios()["append 20 pages vs bare list"] = ours / floor;

    // ---- one frame of the full table, scrolled halfway
    QListView list;
    zelto::ZizizaCasesModel model;
    zelto::ZizizaCaseRowDelegate delegate;
    delegate.setWide(true);
    list.setModel(&model);
    list.setItemDelegate(&delegate);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.resize(1280, 800);
    list.show();
    model.setRows(rows);
    // The layout has to be finished before the bar is read, or half of an outdated maximum would
    // be the wrong place.
    QApplication::processEvents();
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum() / 2);
    QListView floorList;
    QStringListModel floorModel(lines);
    floorList.setModel(&floorModel);
    floorList.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    floorList.resize(1280, 800);
    floorList.show();
    QApplication::processEvents();
    floorList.verticalScrollBar()->setValue(floorList.verticalScrollBar()->maximum() / 2);
    // grab() paints the whole viewport into a new pixmap on each call, so a frame is never skipped
    // as already up to date. The cost of the pixmap falls on both sides alike.
    auto frame = [&] { list.viewport()->grab(); };
    auto floorFrame = [&] { floorList.viewport()->grab(); };
    frame();
    floorFrame();
    const double frameOurs = bench_floor::nsPerCall(frame, 30);
    const double frameFloor = bench_floor::nsPerCall(floorFrame, 30);
    std::printf("one frame of the table: %.2f ms; bare list: %.2f ms\n", frameOurs / 1e6, frameFloor / 1e6);
    bench_floor::ratios()["table frame vs bare list"] = frameOurs / frameFloor;
    bench_floor::printRatios();
    return 0;
}
