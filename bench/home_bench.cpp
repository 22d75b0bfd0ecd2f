// The home window's first frame with a cached workspace of 2,000
// conversations, narrow (600) and wide (1280), against the first frame of an
// empty window of the same size (the floor), both measured in this run; and
// the tab strip's recount over the 2,000 conversations after one message.

#include "bench/bench_floor.h"
#include "bench/bench_session.h"

#include "zelto/core/chat_controller.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/home/home_tab_strip.h"
#include "zelto/widgets/icon_font.h"

#include "testing/fake_server.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include <cstdio>

using zelto::Conversation;
using zelto::Json;

namespace {

// Measures how long the home window takes to show its first frame, and how long the tab counts
// take to compute, each against a minimal floor. main sets up a loopback server, fonts, a
// signed-in session and this list of conversations before any timing, because the shells are built
// on that shared state. Both window sizes then go through firstFrameMs, once with a plain widget
// and once with a HomeShell. The recount runs last, on a copy of the controller's list.
QList<Conversation> workspace() {
    QList<Conversation> out;
    for (int i = 0; i < 2000; ++i)
        out << Conversation::fromJson(Json{{"id", 1000 + i},
                                           {"type", i % 5 ? "direct" : "group"},
                                           {"name", "Colleague " + std::to_string(i)},
                                           {"last_message_preview", "Please check the figures before Thursday."},
                                           {"last_message_at", "2026-01-02 10:00:00"},
                                           {"unread_count", i % 7 == 0 ? 3 : 0}});
    return out;
}

// Milliseconds from construction to the first painted frame, best of five.
double firstFrameMs(const std::function<QWidget *()> &make, QSize size) {
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        QWidget *w = make();
        w->resize(size);
        w->show();
        QCoreApplication::processEvents();
        // grab() renders the widget into a pixmap at once, so the time includes painting and does
        // not depend on when the platform would repaint.
        const QPixmap frame = w->grab();
        // The clock is read before the widget is deleted, which keeps teardown out of the figure.
        best = std::min(best, t.nsecsElapsed() / 1e6);
        delete w;
        // The pane is a shared singleton that outlives the widget, so it is cleared between
        // rounds, and pending events are drained before the next timer starts.
        zelto::DesktopPane::I().clear();
        QCoreApplication::processEvents();
        (void)frame;
    }
    return best;
}

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Every server is a loopback fake that knows nothing.
    testing_support::FakeServer server;
    if (!bench_session::serveNothing(server)) {
        std::fprintf(stderr, "home_bench: no loopback port\n");
        return 1;
    }
    zelto::loadIconFonts();
    QTemporaryDir dir;
    bench_session::signIn(dir);
    zelto::ChatController::I().conversations.force(workspace());

    for (const auto &[name, size] : {std::pair{"narrow", QSize(600, 800)}, std::pair{"wide", QSize(1280, 800)}}) {
        const double floor = firstFrameMs([] { return new QWidget; }, size);
        const double home = firstFrameMs([] { return new zelto::HomeShell(QStringLiteral("bench")); }, size);
        // The difference shows the shell's own cost: 20 ms over a floor of 5 ms is 15 ms above it
        // and a ratio of 4.
        std::printf("home first frame %-6s %8.1f ms   floor %6.1f ms   above floor %6.1f ms   ratio %.2fx\n", name, home,
                    floor, home - floor, home / floor);
        bench_floor::ratios()[std::string("home first frame ") + name] = home / floor;
    }

    const QList<Conversation> list = zelto::ChatController::I().conversations.value();
    const double recount = bench_floor::nsPerCall(
        [&] {
            const auto counts = zelto::homeTabCounts(list, {}, std::nullopt);
            // Testing the result keeps it in use, so the optimizer has less room to drop the call.
            if (counts.chats < 0) std::printf("?");
        },
        200);
    const double copy = bench_floor::nsPerCall(
        [&] {
            qint64 sum = 0;
            // In the data from workspace(), every seventh of the 2,000 rows has three unread
            // messages: 286 rows, a sum of 858.
            for (const Conversation &c : list) sum += c.unreadCount;
            if (sum < 0) std::printf("?");
        },
        200);
    std::printf("tab recount over 2000 conversations %8.1f us   bare sum %6.1f us   ratio %.2fx\n", recount / 1000,
                copy / 1000, recount / copy);
    bench_floor::ratios()["tab recount"] = recount / copy;
    bench_floor::printRatios();
    return 0;
}
