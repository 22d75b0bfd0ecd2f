// Highlighting and showing a 5 MB log file in CodeView against its floor:
// splitting the same text into lines and showing it in a QPlainTextEdit, in
// the same run. Reported: the time to the first frame (construction, layout
// and one full paint), best of five, for the log (plain colouring) and for a
// 5 MB source file (the generic scanner, which runs on a worker); and the
// longest the UI thread was busy at a stretch while the source file was
// highlighted and coloured, and while it was scrolled through page by page.
// For each open: the UI thread's first turn and its longest turn after that
// until the whole text can be coloured, next to the same for the floor.

#include "zelto/screens/details/code_view.h"

#include "bench/bench_floor.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr qsizetype kTextBytes = 5 * 1024 * 1024;
constexpr QSize kViewSize{900, 1000};

QString makeLog() {
    QString out;
    out.reserve(kTextBytes + 200);
    for (int i = 0; out.size() < kTextBytes; ++i)
        out += QStringLiteral("2026-12-17 08:%1:%2 INFO  station %3 packed order %4 in 41 ms\n")
                   .arg(i / 60 % 60, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')).arg(i % 7).arg(100000 + i);
    return out;
}

QString makeSource() {
    QString out;
    out.reserve(kTextBytes + 200);
    for (int i = 0; out.size() < kTextBytes; ++i)
        out += QStringLiteral("function f%1(a, b) { // step %1\n  const s = \"x%1\"; return a * 0x1F + b / 3.14; /* n */\n}\n").arg(i);
    return out;
}

// Runs the event loop until `done`, and gives the longest single turn of it in ms.
double longestTurnMs(const std::function<bool()> &done, const std::function<void()> &step = {}) {
    double longest = 0;
    QElapsedTimer t;
    for (int i = 0; i < 200000 && !done(); ++i) {
        t.start();
        if (step) step();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        longest = std::max(longest, t.nsecsElapsed() / 1e6);
    }
    return longest;
}

// One open of a widget: the UI thread's first turn (construction, layout and
// one full paint) and the longest turn after it until `ready` holds.
struct OpenTurns {
    double firstMs = 0;
    double longestAfterMs = 0;
};

OpenTurns openTurns(const std::function<QWidget *()> &make, const std::function<bool(QWidget *)> &ready) {
    OpenTurns out;
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QWidget> w(make());
    w->resize(kViewSize);
    w->show();
    QPixmap frame = w->grab();
    out.firstMs = t.nsecsElapsed() / 1e6;
    out.longestAfterMs = longestTurnMs([&] { return ready(w.get()); });
    w.reset();
    QCoreApplication::processEvents();
    return out;
}

// Milliseconds from nothing to the first full frame of the widget `make` builds, best of five.
double firstFrameMs(const std::function<QWidget *()> &make) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round)
        best = std::min(best, openTurns(make, [](QWidget *) { return true; }).firstMs);
    return best;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString log = makeLog();
    const QString source = makeSource();

    const auto makeFloor = [&] {
        auto *edit = new QPlainTextEdit;
        edit->setReadOnly(true);
        const QStringList lines = log.split(u'\n');
        edit->setPlainText(lines.join(u'\n'));
        return edit;
    };
    const double floorMs = firstFrameMs(makeFloor);
    const double logMs = firstFrameMs([&] { return new zelto::CodeView(log, QStringLiteral("log")); });
    const double sourceMs = firstFrameMs([&] { return new zelto::CodeView(source, QStringLiteral("js")); });

    // The UI thread while opening: the first turn and the longest turn after it
    // until the worker has walked the source. Worst of five opens.
    const auto worst = [](const std::function<OpenTurns()> &run) {
        OpenTurns out;
        for (int round = 0; round < 5; ++round) {
            const OpenTurns one = run();
            out.firstMs = std::max(out.firstMs, one.firstMs);
            out.longestAfterMs = std::max(out.longestAfterMs, one.longestAfterMs);
        }
        return out;
    };
    const auto codeReady = [](QWidget *w) {
        auto *view = static_cast<zelto::CodeView *>(w);
        return view->highlighted();
    };
    const OpenTurns floorOpen = worst([&] { return openTurns(makeFloor, [](QWidget *) { return true; }); });
    const OpenTurns logOpen = worst([&] {
        return openTurns([&] { return new zelto::CodeView(log, QStringLiteral("log")); }, codeReady);
    });
    const OpenTurns sourceOpen = worst([&] {
        return openTurns([&] { return new zelto::CodeView(source, QStringLiteral("js")); }, codeReady);
    });

    // The source file: how long the UI thread is held while the worker highlights and the view colours.
    double constructMs = 0;
    zelto::CodeView *view = nullptr;
    {
        QElapsedTimer t;
        t.start();
        view = new zelto::CodeView(source, QStringLiteral("js"));
        view->resize(kViewSize);
        view->show();
        QPixmap frame = view->grab();
        constructMs = t.nsecsElapsed() / 1e6;
    }
    const double highlightTurnMs = longestTurnMs([&] { return view->highlighted(); });
    QScrollBar *bar = view->textArea()->verticalScrollBar();
    int pages = 0;
    const double scrollTurnMs = longestTurnMs([&] { return pages >= 200 || bar->value() >= bar->maximum(); }, [&] {
        bar->setValue(bar->value() + bar->pageStep());
        view->repaint();
        ++pages;
    });
    delete view;

    std::printf("5 MB log, first frame: CodeView %.1f ms, QPlainTextEdit of the split lines %.1f ms\n", logMs, floorMs);
    std::printf("5 MB source (generic scanner), first frame %.1f ms; UI thread: first frame %.1f ms, "
                "longest turn while loading and highlighting %.1f ms, longest turn per page scrolled (%d pages) %.1f ms\n",
                sourceMs, constructMs, highlightTurnMs, pages, scrollTurnMs);
    std::printf("UI thread while opening (worst of 5): first turn / longest turn after it until all is shown\n"
                "  QPlainTextEdit floor %.1f / %.1f ms\n  CodeView, 5 MB log %.1f / %.1f ms\n"
                "  CodeView, 5 MB source %.1f / %.1f ms\n",
                floorOpen.firstMs, floorOpen.longestAfterMs, logOpen.firstMs, logOpen.longestAfterMs,
                sourceOpen.firstMs, sourceOpen.longestAfterMs);
    bench_floor::ratios()["5 MB log first frame vs QPlainTextEdit"] = floorMs > 0 ? logMs / floorMs : 0;
    bench_floor::ratios()["5 MB source first frame vs QPlainTextEdit"] = floorMs > 0 ? sourceMs / floorMs : 0;
    const double floorTurn = std::max(floorOpen.firstMs, floorOpen.longestAfterMs);
    bench_floor::ratios()["5 MB log longest UI turn vs QPlainTextEdit"] =
        floorTurn > 0 ? std::max(logOpen.firstMs, logOpen.longestAfterMs) / floorTurn : 0;
    bench_floor::ratios()["5 MB source longest UI turn vs QPlainTextEdit"] =
        floorTurn > 0 ? std::max(sourceOpen.firstMs, sourceOpen.longestAfterMs) / floorTurn : 0;
    bench_floor::printRatios(48);
    return 0;
}
