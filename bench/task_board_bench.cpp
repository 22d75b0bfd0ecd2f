// The task board's table of 600 tasks: its first painted frame (the board
// read from its JSON, the rows handed to the list, the window painted) and a
// filter change to its repaint, each against a bare QListView painting the
// 600 titles in the same window (the floor).

#include "bench/bench_floor.h"
#include "zelto/api/work_records.h"
#include "zelto/screens/tasks/task_board_list.h"
#include "zelto/screens/tasks/task_board_state.h"
#include "zelto/widgets/icon_font.h"

#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QStringListModel>

#include <cstdio>
#include <memory>

namespace {

// Builds a reply whose tasks differ only by their number, so each run measures the same data.
// buckets[i % 6] and the status test agree: task 5 falls in "done" and has status done, task 6
// wraps round to "overdue". Of 600 tasks 100 are done, which leaves 500 for the open filter in
// main.
zelto::Json boardJson(int count) {
    const char *buckets[] = {"overdue", "today", "next7", "later", "unscheduled", "done"};
    zelto::Json tasks = zelto::Json::array();
    for (int i = 1; i <= count; ++i)
        tasks.push_back({{"id", i},
                         {"title", "Prepare the monthly report for client " + std::to_string(i)},
                         {"description", "Collect the figures\nand send them"},
                         {"bucket", buckets[i % 6]},
                         {"status", i % 6 == 5 ? "done" : "todo"},
                         {"status_label", i % 6 == 5 ? "Done" : "To do"},
                         {"status_accent", "#475569"},
                         {"status_surface", "rgba(71, 85, 105, 0.10)"},
                         {"priority_label", "High"},
                         {"priority_accent", "#DC2626"},
                         {"priority_surface", "rgba(220, 38, 38, 0.10)"},
                         {"due_label", "12 Jan 2026"},
                         {"created_label", "03 Jan"},
                         {"created_by_name", "Aiko Tanaka"},
                         {"assigned_name", i % 7 ? "Bruno Costa" : ""},
                         {"scope", i % 4 ? "official" : "personal"}});
    return {{"tasks", tasks}};
}

// A window as the board page: a scroll area 1280 x 800 around the content.
struct Page {
    QScrollArea area;
    // setWidget hands the content to the scroll area, which deletes it when the Page goes out of
    // scope. Callers must therefore pass a widget made with new, and not delete it themselves.
    explicit Page(QWidget *content) {
        area.setWidgetResizable(true);
        area.setWidget(content);
        area.resize(1280, 800);
        area.show();
        // Delivers the pending show and layout events now, so that the content has its final size
        // before it is filled or painted.
        QApplication::processEvents();
    }
    // grab() renders the area and its children at once, without waiting for a paint event, so the
    // whole paint falls inside the timed call. The picture itself is dropped.
    void paint() { area.grab(); }
};

} // namespace

int main(int argc, char **argv) {
    // The platform plugin is chosen when QApplication is constructed, so this must come first. A
    // value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto::loadIconFonts();
    const zelto::Json reply = boardJson(600);

    // ---- first frame
    auto firstFrame = [&] {
        // Parsing the board is part of the timed frame; only the JSON itself is built beforehand.
        auto board = std::make_shared<const zelto::TasksBoard>(reply);
        auto *card = new zelto::TaskListCard({});
        Page page(card);
        card->setTasks(board, board->tasks(), zelto::statusFilterText(board.get(), QStringLiteral("open")), true);
        page.paint();
    };
    auto floorFirst = [&] {
        QStringList titles;
        for (const zelto::Json &t : reply["tasks"]) titles << QString::fromStdString(t["title"].get<std::string>());
        auto *list = new QListView;
        // setModel takes no ownership, so the list is the model's parent and both go when the Page
        // deletes the list.
        auto *model = new QStringListModel(titles, list);
        list->setModel(model);
        // Lets the view measure one row and use that size for the rest, which keeps the floor low.
        list->setUniformItemSizes(true);
        Page page(list);
        page.paint();
    };
    // One untimed run of each, so that costs paid only once stay out of the averages below.
    firstFrame();
    floorFirst();
    const double ours = bench_floor::nsPerCall(firstFrame, 10);
    const double floor = bench_floor::nsPerCall(floorFirst, 10);
    std::printf("first frame of a 600-task table: %.2f ms; bare list of 600 titles: %.2f ms\n", ours / 1e6, floor / 1e6);
    bench_floor::ratios()["table first frame vs bare list"] = ours / floor;

    // ---- a filter change: the done tasks leave, the rest repaint
    auto board = std::make_shared<const zelto::TasksBoard>(reply);
    auto *card = new zelto::TaskListCard({});
    Page page(card);
    bool all = true;
    auto change = [&] {
        // Each call flips the filter, so calls alternate between 500 and 600 tasks and never
        // repeat the list already shown.
        all = !all;
        zelto::TaskVisibility rule{all ? QStringLiteral("all") : QStringLiteral("open"), {}};
        QList<zelto::WorkTask> shown;
        for (const zelto::WorkTask &t : board->tasks())
            if (all || t.status() != u"done") shown << t;
        card->setTasks(board, rule.visible(shown), zelto::statusFilterText(board.get(), rule.status), true);
        page.paint();
    };
    QStringList titles;
    for (const zelto::WorkTask &t : board->tasks()) titles << t.title();
    auto *list = new QListView;
    auto *model = new QStringListModel(titles, list);
    list->setModel(model);
    list->setUniformItemSizes(true);
    Page floorPage(list);
    bool floorAll = true;
    auto floorChange = [&] {
        floorAll = !floorAll;
        QStringList shown;
        for (const zelto::WorkTask &t : board->tasks())
            if (floorAll || t.status() != u"done") shown << t.title();
        // Replaces all strings and resets the model, so the bare list also lays itself out again
        // before it paints.
        model->setStringList(shown);
        floorPage.paint();
    };
    // The flags start at true, so these untimed calls switch to the open tasks and the timed runs
    // begin with the change back to all.
    change();
    floorChange();
    const double changeOurs = bench_floor::nsPerCall(change, 20);
    const double changeFloor = bench_floor::nsPerCall(floorChange, 20);
    std::printf("filter change to repaint: %.2f ms; bare list: %.2f ms\n", changeOurs / 1e6, changeFloor / 1e6);
    bench_floor::ratios()["filter change repaint vs bare list"] = changeOurs / changeFloor;
    bench_floor::printRatios();
    return 0;
}
