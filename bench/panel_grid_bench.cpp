// A divider drag across six side-by-side panels, each an embedded chat room
// of 250 messages: the time of each move's frame (the pane's resize, the
// grid's layout and a full paint), against six plain widgets moved to the
// same rectangles and painted in the same run. Goal: the 99th percentile
// within 2x of the floor's and under 16.7 ms. The full paint redraws every
// room; a second figure takes the window's own frame instead, the repaint of
// what the move changed (as a screen's frame does), for both sides alike.

#include "bench/bench_floor.h"
#include "bench/bench_session.h"

#include "zelto/core/chat_controller.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_panel_grid.h"
#include "zelto/widgets/icon_font.h"

#include "testing/fake_server.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

using zelto::Json;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMoves = 300;
const QSize kGrid(2560, 1300);

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double p99(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(v.size() * 0.99))];
}

// The pointer's step at move `i`: 3 px a frame, out 45 px, back across to 45 px
// the other way and so on, ending where it started after the 300 moves.
double stepAt(int i) { return (i + 15) / 30 % 2 == 0 ? 3 : -3; }

// The window's frame now: what is dirty painted into its backing store.
void repaintDirty(QWidget &window) {
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &request);
}

QList<zelto::Message> roomMessages(qint64 conversation) {
    QList<zelto::Message> out;
    for (int i = 1; i <= 250; ++i) {
        Json m = {{"id", conversation * 1000 + i}, {"conversation_id", conversation}, {"sender_id", i % 3 == 0 ? 7 : 3},
                  {"is_mine", i % 3 == 0}, {"sender_name", "Aiko"},
                  {"created_at", QStringLiteral("2026-03-01 10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')).toStdString()},
                  {"body", i % 4 == 0 ? "A longer message that wraps over a few lines in a narrow panel, so that a new width "
                                        "means new line breaks " + std::to_string(i)
                                      : "short " + std::to_string(i)}};
        out << zelto::Message::fromJson(m, conversation);
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::FakeServer server;
    if (!bench_session::serveNothing(server)) {
        std::fprintf(stderr, "panel_grid_bench: no loopback port\n");
        return 1;
    }
    zelto::loadIconFonts();
    QTemporaryDir dir;
    bench_session::signIn(dir);
    zelto::ChatController &engine = zelto::ChatController::I();
    for (qint64 id = 1; id <= 6; ++id) engine.messagesFor(id)->force(roomMessages(id));

    zelto::DesktopPane &pane = zelto::DesktopPane::I();
    pane.setLayout(true, kGrid.width() + 360);
    QWidget window;
    window.resize(kGrid);
    auto *grid = new zelto::DesktopPanelGrid({}, &window);
    grid->setGeometry(QRect(QPoint(0, 0), kGrid));
    window.show();
    QCoreApplication::processEvents();
    pane.open(1);
    for (qint64 id = 2; id <= 6; ++id) pane.openBeside(id);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    QImage frame(kGrid, QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);

    // The rooms' divider drag: the boundary after the second panel.
    std::vector<double> rooms;
    int roomsResized = 0;
    for (int i = 0; i < kMoves; ++i) {
        const std::optional<zelto::PanelArrangement> before = pane.arrangement();
        const auto t0 = Clock::now();
        pane.resizeInner(0, 1, stepAt(i));
        QCoreApplication::processEvents();
        window.render(&frame);
        rooms.push_back(msSince(t0));
        if (pane.arrangement() != before) ++roomsResized;
    }

    // The same drag with the window's own frame after each move.
    std::vector<double> roomsDirty;
    for (int i = 0; i < kMoves; ++i) {
        const auto t0 = Clock::now();
        pane.resizeInner(0, 1, stepAt(i));
        QCoreApplication::processEvents();
        repaintDirty(window);
        roomsDirty.push_back(msSince(t0));
    }

    // The floor: six plain widgets moved to the same rectangles.
    QWidget plainWindow;
    plainWindow.resize(kGrid);
    QList<QWidget *> plain;
    for (int i = 0; i < 6; ++i) {
        auto *w = new QWidget(&plainWindow);
        w->setAutoFillBackground(true);
        plain << w;
    }
    plainWindow.show();
    QCoreApplication::processEvents();
    zelto::PanelArrangement shape = zelto::PanelArrangement::even({6});
    std::vector<double> floor;
    int floorResized = 0;
    for (int i = 0; i < kMoves; ++i) {
        const zelto::PanelArrangement before = shape;
        const auto t0 = Clock::now();
        shape = shape.resizeInner(0, 1, QSizeF(kGrid), stepAt(i));
        const QList<QRectF> rects = shape.rects(QSizeF(kGrid));
        for (int j = 0; j < 6; ++j) plain[j]->setGeometry(rects[j].toAlignedRect());
        QCoreApplication::processEvents();
        plainWindow.render(&frame);
        floor.push_back(msSince(t0));
        if (!(shape == before)) ++floorResized;
    }

    std::vector<double> floorDirty;
    for (int i = 0; i < kMoves; ++i) {
        const auto t0 = Clock::now();
        shape = shape.resizeInner(0, 1, QSizeF(kGrid), stepAt(i));
        const QList<QRectF> rects = shape.rects(QSizeF(kGrid));
        for (int j = 0; j < 6; ++j) plain[j]->setGeometry(rects[j].toAlignedRect());
        QCoreApplication::processEvents();
        repaintDirty(plainWindow);
        floorDirty.push_back(msSince(t0));
    }

    std::printf("moves that resized two panels: %d of %d (rooms), %d of %d (floor)\n", roomsResized, kMoves, floorResized, kMoves);
    const double ours = p99(rooms), base = p99(floor);
    const double oursDirty = p99(roomsDirty), baseDirty = p99(floorDirty);
    std::printf("the window's own frame (what the move changed): p99 %7.2f ms a move   floor %7.2f ms   ratio %.2fx\n",
                oursDirty, baseDirty, oursDirty / baseDirty);
    bench_floor::ratios()["panel grid divider drag p99, own frame"] = oursDirty / baseDirty;
    std::printf("divider drag, six rooms of 250 messages: p99 %7.2f ms a move (goal under 16.7)   floor %7.2f ms   "
                "ratio %.2fx (goal within 2)\n",
                ours, base, ours / base);
    bench_floor::ratios()["panel grid divider drag p99"] = ours / base;
    bench_floor::printRatios();
    delete grid;
    pane.clear();
    return 0;
}
