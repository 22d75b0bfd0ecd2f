// The mail home's list against a bare QListView painting the same subjects
// as one line of text, measured in the same run: a silent reload of 400 rows
// regrouped into threads and applied to the keyed model (against setting the
// subjects on a QStringListModel), and scrolling the list a step per frame
// (the 99th-percentile frame, against the bare list's); and a frame of the
// wide home with a message in the reader pane against the narrow home, both
// over the same loaded inbox of the fake mail service. Each benchmark
// reports `x_floor`; the ratios are printed again at the end.

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/screens/home_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include "testing/fake_mail_service.h"
#include "testing/fixtures.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/thread_list.h"

#include "bench/bench_floor.h"
#include "bench/bench_main.h"
#include "bench/bench_mail_kit.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using ormail_kit::MailRow;
using ormail_kit::MailThread;
using ormail_kit::ThreadItem;

// Builds `n` rows whose uids fall from 90000. `variant` changes nothing but the unread flag: row 0
// is unread for variant 0 and row 2 for variant 1, while uids, subjects and thread keys stay
// equal. Two variants therefore stand for the same page after some messages were read.
std::vector<MailRow> rows(int n, int variant) {
    std::vector<MailRow> out;
    for (int i = 0; i < n; ++i) {
        MailRow r;
        r.uid = 90000 - i;
        r.subject = QStringLiteral("Re: quarterly numbers for the north office %1").arg(i / 4);
        r.snippet = QStringLiteral("Thanks, I have added the figures of March and the notes from the call.");
        // Every fifth row has no key; the others share one per block of four. Rows 1 to 3 get t0,
        // row 5 gets none, and rows 4, 6 and 7 get t1.
        r.threadKey = i % 5 == 0 ? QString() : QStringLiteral("t%1").arg(i / 4);
        r.fromName = QStringLiteral("Ana Souza");
        r.fromAddr = QStringLiteral("ana.souza@mail.test");
        // The remainder keeps the minute within 0 to 59, since QTime is invalid beyond that.
        r.date = QDateTime(QDate(2026, 3, 3), QTime(9, i % 60));
        r.unread = (i + variant) % 3 == 0;
        r.flagged = i % 7 == 0;
        r.hasAttachments = i % 4 == 0;
        out.push_back(std::move(r));
    }
    return out;
}

// As the home does it: the page's rows, shared by its threads, grouped and shown.
QList<ThreadItem> itemsOf(const ormail_kit::SharedRows &rows) {
    std::vector<MailThread> threads = MailThread::groupShared(rows);
    QList<ThreadItem> items;
    items.reserve(qsizetype(threads.size()) + 1);
    for (MailThread &t : threads) {
        ThreadItem item;
        // `threads` is local and not read again, so each thread can be moved out of it.
        item.thread = std::move(t);
        item.folder = QStringLiteral("INBOX");
        items.push_back(std::move(item));
    }
    // The footer goes last and carries no thread, so the model gets one item more than there are
    // threads, and an empty page still gives one item.
    ThreadItem footer;
    footer.footer = true;
    items.push_back(footer);
    return items;
}

QStringList subjectsOf(const std::vector<MailRow> &rows) {
    QStringList out;
    for (const MailRow &r : rows) out << r.subject;
    return out;
}

using bench_mail_kit::Env;

void report(benchmark::State &state, const std::string &name, double subject, double floor) {
    bench_mail_kit::report(state, name, subject, floor, "home", "us");
}

// Both pages are built before any timing, so the reload covers grouping, making the items and
// handing them to the model, but not making the rows. The reported ratio comes from the two
// `nsPerCall` runs, not from the benchmark loop.
void BM_SilentReload(benchmark::State &state) {
    Env env;
    const auto a = std::make_shared<const std::vector<MailRow>>(rows(400, 0));
    const auto b = std::make_shared<const std::vector<MailRow>>(rows(400, 1));
    ormail_kit::ThreadListView view;
    view.resize(420, 780);
    QListView bare;
    QStringListModel bareModel;
    bare.setModel(&bareModel);
    bare.resize(420, 780);
    // Shared by both lambdas and raised before the parity test, so the first call takes `a`, the
    // next `b`. Successive reloads thus always bring rows whose unread flags differ from those
    // shown.
    int flip = 0;
    auto reload = [&] { view.model().setItems(itemsOf(++flip % 2 ? a : b)); };
    auto floorReload = [&] { bareModel.setStringList(subjectsOf(*(++flip % 2 ? a : b))); };
    for (auto _ : state) reload();
    const double subject = bench_floor::nsPerCall(reload, 20);
    const double floor = bench_floor::nsPerCall(floorReload, 20);
    report(state, "silent reload of 400 rows", subject, floor);
}

// Each frame: one scroll step, then the viewport painted.
std::vector<double> frames(QAbstractItemView &view, int count) {
    // Allocated once, outside the timed part, so a frame's time holds the scroll step and the
    // painting alone.
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> ms;
    view.verticalScrollBar()->setValue(0);
    for (int i = 0; i < count; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        QScrollBar *bar = view.verticalScrollBar();
        // Moves 24 further and jumps back to the top once the end is reached, so any `count` works
        // however short the list is.
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 24);
        QPainter p(&target);
        view.viewport()->render(&p);
        p.end();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    // Ascending order lets the caller read a percentile by index; the order in which the frames
    // were drawn is lost.
    std::sort(ms.begin(), ms.end());
    return ms;
}

void BM_ScrollFrames(benchmark::State &state) {
    Env env;
    ormail_kit::ThreadListView view;
    view.resize(420, 780);
    view.model().setItems(itemsOf(std::make_shared<const std::vector<MailRow>>(rows(400, 0))));
    QListView bare;
    QStringListModel bareModel(subjectsOf(rows(400, 0)));
    bare.setModel(&bareModel);
    // With per-pixel scrolling a step of 24 means 24 pixels. Per item, the same step would jump 24
    // rows and the two lists would not do comparable work.
    bare.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    bare.resize(420, 780);
    view.show();
    bare.show();
    // Lets the shown views settle their layout before `frames` reads the viewport size and the
    // scroll range.
    QApplication::processEvents();
    for (auto _ : state) benchmark::DoNotOptimize(frames(view, 10).data());
    const std::vector<double> home = frames(view, 400), floor = frames(bare, 400);
    // With 400 sorted frames the index is 396, which leaves three slower frames above it.
    const double p99 = home[size_t(home.size() * 0.99)], floor99 = floor[size_t(floor.size() * 0.99)];
    state.counters["p99_ms"] = p99;
    state.counters["floor_p99_ms"] = floor99;
    // The name includes the first five characters of the figure, 1.234567 giving 1.234, so it
    // differs from run to run.
    report(state, "scroll frame p99 (ms " + std::to_string(p99).substr(0, 5) + ")", p99, floor99);
}

// A home over the fake service's inbox, loaded, at `width`.
struct LoadedHome {
    QWidget root;
    framework::Navigator *nav = nullptr;
    ormail_kit::HomeScreen *home = nullptr;
    explicit LoadedHome(int width, ormail_kit::KitEnvironment &env) {
        env.attach(&root);
        auto *layout = new QVBoxLayout(&root);
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new framework::Navigator(&root);
        layout->addWidget(nav);
        // The width is set before the home is built and pushed, so the home does not start at
        // another size.
        root.resize(width, 800);
        home = new ormail_kit::HomeScreen({}, nav);
        // Nothing awaits the push; the wait at the end of the constructor watches the controller
        // instead.
        framework::detach(nav->push(home));
        root.show();
        // Both tests are needed: a controller that is idle but has no rows yet does not count as
        // loaded. An inbox without rows would never meet the condition.
        testing_support::pumpUntil([&] { return !home->controller().loading() && !home->controller().rows().empty(); });
    }
};

// Paths, preferences and the secure store are redirected to temporary places before the app state
// is touched. The service, its token and its address must then be in place before `refreshMe`, and
// that must finish before the homes load.
void BM_WideHomeFrame(benchmark::State &state) {
    QTemporaryDir dir;
    platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    testing_support::FakeMailService service;
    std::vector<ormail_kit::Json> inbox;
    // Fifty rows numbered 500 down to 451, three to a thread key; the last key, t16, has two.
    for (int i = 0; i < 50; ++i)
        inbox.push_back(testing_support::FakeMailService::row(500 - i, QStringLiteral("Quarterly numbers %1").arg(i),
                                                              QStringLiteral("t%1").arg(i / 3), QStringLiteral("Ana Souza")));
    service.setRows(QStringLiteral("INBOX"), inbox);
    service.addValidToken(QStringLiteral("bench-token"));
    qputenv("ZELTO_MAIL_BASE", service.baseUrl().toUtf8());
    ormail_kit::AppState::resetForTests();
    ormail_kit::AppState::I().setTokenValue(QStringLiteral("bench-token"));
    testing_support::await(ormail_kit::AppState::I().refreshMe());
    ormail_kit::KitEnvironment env(QStringLiteral("en"), ormail_kit::QTokens::forBrand(ormail_kit::kitThemeBrand(), false));
    {
        LoadedHome wide(1280, env);
        LoadedHome narrow(420, env);
        auto &c = wide.home->controller();
        // Only the wide home opens a message; the narrow one stays on its list and serves as the
        // floor.
        c.openInPane(c.threads().front().head(), c.rowsFolder(), false);
        QApplication::processEvents();
        auto frame = [](QWidget &w) {
            w.update();
            // `grab` paints the whole widget tree at once, so a frame needs no turn of the event
            // loop.
            const QPixmap shot = w.grab();
            benchmark::DoNotOptimize(shot.cacheKey());
        };
        for (auto _ : state) frame(wide.root);
        const double subject = bench_floor::nsPerCall([&] { frame(wide.root); }, 10);
        const double floor = bench_floor::nsPerCall([&] { frame(narrow.root); }, 10);
        report(state, "wide home with pane vs narrow", subject, floor);
    }
    // Both homes ended with the block above, while `env` and the service still live. Events they
    // left behind run before the state is reset and the address removed.
    QApplication::processEvents();
    ormail_kit::AppState::resetForTests();
    qunsetenv("ZELTO_MAIL_BASE");
}

// A fixed count keeps the library from calling the function again to find one; each call would
// rebuild the service and both homes.
BENCHMARK(BM_WideHomeFrame)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SilentReload)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv) { return bench_main::offscreen(argc, argv); }
