// Opening a desktop menu of 40 entries and the filter panel of four groups of
// five options, offscreen, timed from the call to the first painted frame,
// against showing an empty popup of the same size (the floor).
#include "bench/bench_floor.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "testing/fixtures.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <cstdio>
#include <vector>

namespace {

// Notes when a widget named `name` first paints after arm(`clock`); the time
// is taken in the paint itself, not when the event loop hands control back.
class FirstPaint : public QObject {
public:
    // The clock is borrowed: it has to live until the first paint is noted, after which it isn't
    // read again before the next arm(). Clearing paintedAt_ is what lets a new round record its
    // own paint.
    void arm(const char *name, const QElapsedTimer *clock) {
        name_ = QString::fromLatin1(name);
        clock_ = clock;
        paintedAt_.reset();
    }
    bool painted() const { return paintedAt_.has_value(); }
    // Nanoseconds to milliseconds; 0 when nothing has been painted since arm().
    double paintedAtMs() const { return paintedAt_.value_or(0) / 1e6; }

protected:
    // Installed on the application, so it sees the events of all widgets before they do, and the
    // time noted is the moment the paint event is delivered. Later paints of the same round are
    // ignored because paintedAt_ is already set. It returns false so that the widget still gets
    // its event.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !paintedAt_ && clock_ && watched->objectName() == name_)
            paintedAt_ = double(clock_->nsecsElapsed());
        return false;
    }

private:
    QString name_;
    const QElapsedTimer *clock_ = nullptr;
    std::optional<double> paintedAt_;
};

// Takes a copy, so sorting leaves the caller's samples in order. The list must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Odd, so the median is a real sample: index 41 / 2 = 20, with twenty samples on either side.
constexpr int kRounds = 41;

// Milliseconds from `open` to the first paint of `name`; `close` runs untimed.
double timeToPaint(FirstPaint &paint, const char *name, const std::function<void()> &open,
                   const std::function<void()> &close) {
    std::vector<double> samples;
    for (int i = 0; i < kRounds; ++i) {
        QElapsedTimer t;
        // Armed before the clock starts, which is fine because no event is handled in between. The
        // start then sits directly before open().
        paint.arm(name, &t);
        t.start();
        open();
        testing_support::pumpUntil([&] { return paint.painted(); });
        samples.push_back(paint.paintedAtMs());
        close();
        // Lets the closing finish here, so that its leftover events aren't charged to the next
        // round.
        testing_support::pumpEvents();
    }
    return median(samples);
}

// Sends the key straight to the window, so it works without keyboard focus. Hidden windows are
// skipped, since a popup closed earlier may still be in the list under the same name.
void pressEscape(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible()) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(w, &esc);
        }
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto::loadIconFonts();
    FirstPaint paint;
    app.installEventFilter(&paint);

    QWidget window;
    window.setGeometry(0, 0, 1200, 800);
    auto *nav = new framework::Navigator(&window);
    nav->setGeometry(0, 0, 1200, 800);
    nav->makeRoot();
    auto *screen = new QWidget;
    framework::detach(nav->push(screen, QStringLiteral("screen")));
    window.show();
    // The window's own first show and paint are done with before any timing begins.
    testing_support::pumpEvents();

    // The menu: 40 entries, a few with sections, hints and checks.
    QList<zelto::MenuEntry> entries;
    // Over the 40 entries this gives 8 hints, 6 checks and 4 section titles.
    for (int i = 0; i < 40; ++i) {
        zelto::MenuEntry e;
        e.value = QString::number(i);
        e.label = QStringLiteral("Entry number %1").arg(i);
        e.icon = zelto::lucide::kMail;
        e.hint = i % 5 == 0 ? QStringLiteral("Ctrl+%1").arg(i % 10) : QString();
        e.checked = i % 7 == 0;
        e.section = i % 10 == 0 ? QStringLiteral("Group %1").arg(i / 10) : QString();
        entries << e;
    }
    zelto::MenuOptions at;
    at.at = QPoint(300, 40);
    // Lives outside the lambdas so that the running menu outlasts open() and is still there when
    // Escape closes it. The next emplace() destroys the finished one of the round before.
    std::optional<testing_support::Running<std::optional<QString>>> menu;
    const double menuMs = timeToPaint(
        paint, "adaptive-menu", [&] { menu.emplace(testing_support::start(zelto::showAdaptiveMenu(screen, entries, at))); },
        [&] { pressEscape("adaptive-menu"); });
    // Filled by a separate, untimed opening, as the floor popup has to match the real menu's size.
    // The probe is pumped until done, so the menu has ended before its handle goes out of scope.
    QSize menuSize;
    {
        auto probe = testing_support::start(zelto::showAdaptiveMenu(screen, entries, at));
        testing_support::pumpEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("adaptive-menu") && w->isVisible()) menuSize = w->size();
        pressEscape("adaptive-menu");
        testing_support::pumpUntil([&] { return probe.done(); });
    }

    // The filter bar with four groups of five options, two of them active.
    QList<zelto::FilterGroupSpec> groups;
    for (int g = 0; g < 4; ++g) {
        zelto::FilterGroupSpec group;
        group.id = QStringLiteral("g%1").arg(g);
        group.title = QStringLiteral("Group %1").arg(g);
        for (int o = 0; o < 5; ++o)
            group.options << zelto::FilterOpt{QStringLiteral("o%1").arg(o), QStringLiteral("Option %1").arg(o),
                                             o == 0 ? std::nullopt : std::optional<int>(o * 3), o == 2};
        group.defaultValue = QStringLiteral("o0");
        // The first two groups hold o1 while their default is o0, which makes them the active
        // ones.
        group.value = g < 2 ? QStringLiteral("o1") : QStringLiteral("o0");
        group.onChange = [](const QString &) {};
        groups << group;
    }
    zelto::CompactFilterBar::Fields fields;
    fields.groups = groups;
    fields.keyPrefix = QStringLiteral("bench-filters");
    // The fields are moved into the bar and mustn't be read afterwards.
    auto *bar = new zelto::CompactFilterBar(std::move(fields), screen);
    bar->setGeometry(0, 0, 1200, 80);
    bar->show();
    testing_support::pumpEvents();
    const double panelMs = timeToPaint(paint, "filter-popover", [&] { bar->openPanel(); },
                                       [&] { pressEscape("filter-popover"); });
    // Opened once more outside the timer, just to read the size for the panel's floor.
    QSize panelSize;
    bar->openPanel();
    testing_support::pumpEvents();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("filter-popover") && w->isVisible()) panelSize = w->size();
    pressEscape("filter-popover");
    testing_support::pumpEvents();

    // The floor: an empty popup of the same size; for reference also one that
    // holds as many plain labels as the menu has rows.
    auto floorFor = [&](QSize size, int labels = 0) {
        // Shared by the two lambdas below: open() stores the popup and close() deletes it. Both
        // capture it by reference, which holds because timeToPaint() runs them before this
        // function returns.
        QWidget *popup = nullptr;
        return timeToPaint(
            paint, "floor-popup",
            [&] {
                popup = new QWidget(&window, Qt::Popup | Qt::FramelessWindowHint);
                popup->setObjectName(QStringLiteral("floor-popup"));
                // With no labels the popup gets no layout at all, so the plain floor is just the
                // cost of creating, showing and painting a window.
                if (labels > 0) {
                    auto *column = new QVBoxLayout(popup);
                    for (int k = 0; k < labels; ++k) column->addWidget(new QLabel(QStringLiteral("Entry number %1").arg(k)));
                }
                popup->setGeometry(QRect(window.mapToGlobal(QPoint(300, 40)), size));
                popup->show();
            },
            [&] {
                delete popup;
                popup = nullptr;
            });
    };
    // These runs need the sizes measured above, so they have to come after both probes.
    const double menuFloor = floorFor(menuSize);
    const double panelFloor = floorFor(panelSize);
    // As many labels as the menu has entries, at the menu's size, to show how much of the time
    // goes into having 40 child widgets.
    const double labelsRef = floorFor(menuSize, 40);

    std::printf("menu of 40 entries to first frame: %.2f ms, floor %.2f ms (empty popup %dx%d)\n", menuMs, menuFloor,
                menuSize.width(), menuSize.height());
    std::printf("filter panel 4x5 to first frame:   %.2f ms, floor %.2f ms (empty popup %dx%d)\n", panelMs, panelFloor,
                panelSize.width(), panelSize.height());
    std::printf("reference: popup of 40 plain labels: %.2f ms\n", labelsRef);
    bench_floor::ratios()["menu popover vs empty popup"] = menuMs / menuFloor;
    bench_floor::ratios()["menu popover vs popup of 40 labels"] = menuMs / labelsRef;
    bench_floor::ratios()["filter panel vs empty popup"] = panelMs / panelFloor;
    bench_floor::printRatios();
    // Deleting the bar also takes it off its parent screen, so the screen won't delete it a second
    // time.
    delete bar;
    return 0;
}
