// The emoji picker with the whole catalogue: creating it and painting its
// first frame, and one search keystroke with its repaint, against the floor
// of painting an empty grid of the same size in the same run.
#include "bench/bench_floor.h"
#include "zelto/core/emoji_catalog.h"
#include "zelto/screens/chat_room/emoji_picker.h"
#include "zelto/widgets/icon_font.h"

#include "platform/preferences.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kWidth = 440;
constexpr int kHeight = 460;

} // namespace

int main(int argc, char **argv) {
    // Has to be set before QApplication is constructed, because the platform plugin is chosen
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto::loadIconFonts();
    QTemporaryDir dir;
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    // Waited for before any timing, so loading the catalogue is not charged to the picker's first
    // frame.
    testing_support::await(zelto::EmojiCatalog::I().load());
    int total = 0;
    for (const zelto::EmojiCategory &c : zelto::EmojiCatalog::I().categories()) total += int(c.emoji.size());

    // Shown before anything is timed: the views below are built as its children, so creating a
    // top-level window is not part of their figures.
    QWidget window;
    window.resize(kWidth, kHeight);
    window.show();
    QCoreApplication::processEvents();

    const double floorNs = bench_floor::nsPerCall(
        [&] {
            // The grid is given no emoji here. grab() lays out and paints synchronously, so each
            // call covers building, one full frame and destruction without waiting for the event
            // loop.
            auto *grid = new zelto::EmojiGridView(true, &window);
            grid->setGeometry(0, 0, kWidth, kHeight);
            grid->show();
            (void)grid->grab();
            delete grid;
        },
        20);
    const double openNs = bench_floor::nsPerCall(
        [&] {
            auto *picker = new zelto::EmojiPickerView({}, &window);
            picker->setGeometry(0, 0, kWidth, kHeight);
            picker->show();
            (void)picker->grab();
            delete picker;
        },
        20);

    // This picker stays alive for both keystroke timings, and its first layout and paint happen
    // here, outside them.
    auto *picker = new zelto::EmojiPickerView({}, &window);
    picker->setGeometry(0, 0, kWidth, kHeight);
    picker->show();
    (void)picker->grab();
    const QString words[] = {QStringLiteral("ca"), QStringLiteral("cat"), QStringLiteral("h"), QStringLiteral("ha")};
    // Shared by both timings, so the second carries on in the cycle where the first stopped.
    // Neighbouring words differ, also from "ha" back to "ca"; setting the same text again would
    // emit no textChanged.
    int next = 0;
    // Covers only the work done inside setText; painting is added in the next measurement.
    const double keyNs = bench_floor::nsPerCall([&] { picker->searchEdit()->setText(words[next++ % 4]); }, 20);
    const double keyPaintNs = bench_floor::nsPerCall(
        [&] {
            picker->searchEdit()->setText(words[next++ % 4]);
            (void)picker->grab();
        },
        20);

    bench_floor::ratios()["emoji picker first frame / empty grid"] = openNs / floorNs;
    std::printf("catalogue: %d emoji\n", total);
    std::printf("empty grid, first frame:      %8.2f ms\n", floorNs / 1e6);
    std::printf("emoji picker, first frame:    %8.2f ms\n", openNs / 1e6);
    std::printf("one search keystroke:         %8.2f ms\n", keyNs / 1e6);
    std::printf("one search keystroke, repaint:%8.2f ms\n", keyPaintNs / 1e6);
    bench_floor::printRatios();
    // Deleting the child first also takes it off the window's child list, so the window does not
    // delete it again.
    delete picker;
    platform::Preferences::useFile(QString());
    return 0;
}
