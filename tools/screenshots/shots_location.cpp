// Location sharing: the share-location sheet and the three questions of
// location access (why location, location off, location not allowed).

#include "tools/screenshots/shots.h"

#include "zelto/core/precise_location.h"
#include "zelto/screens/chat_room/attach_location.h"
#include "zelto/widgets/location_dialogs.h"

namespace shots {

// Builds the three questions once, then opens the sheet and each question in a new window for
// every size in kSizes, so nothing left open by one shot can show up in the next.
void shootLocationSharing(Shooter &shots) {
    zelto::loadIconFonts();
    using Question = zelto::LocationAccess::Question;
    const std::pair<const char *, Question> questions[] = {
        {"location-why", zelto::LocationAccess::whyQuestion(zelto::LocationPurpose::Live)},
        {"location-off", zelto::LocationAccess::offQuestion()},
        {"location-not-allowed", zelto::LocationAccess::refusedQuestion()},
    };
    // Shows what `open` opens over a plain page of a window of `size` and shoots it.
    const auto shootOver = [&shots](const Size &size, const QString &name, const char *expected,
                                    const std::function<void(QWidget *page)> &open) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        page->setStyleSheet(QStringLiteral("background: #F8FAFC;"));
        framework::detach(nav->push(page, QStringLiteral("room")));
        window.show();
        pumpEvents();
        open(page);
        // The condition never holds, so this is a plain wait of 500 ms with events running, time
        // for what `open` started to appear.
        pumpUntil([&] { return false; }, std::chrono::milliseconds(500));
        // A missing widget is reported, but the shot is still taken, so the picture shows what
        // stood there instead.
        if (!window.findChild<QWidget *>(QString::fromLatin1(expected)))
            shots.fail(name + QStringLiteral(": did not open"));
        shots.shoot(&window, size, name);
        // Pops while the window still lives: `window` is a local and is destroyed when this call
        // returns.
        nav->popToFirst();
        pumpEvents();
    };
    for (const Size &size : kSizes) {
        shootOver(size, QStringLiteral("location-share-sheet"), "loc-live-480", [](QWidget *page) {
            framework::detach(zelto::showAdaptiveSheet(page, [] { return zelto::buildLocationShareSheet(); }));
        });
        for (const auto &[name, question] : questions) {
            // A named copy that the lambda captures by value; a structured binding itself can be
            // captured only from C++20 on.
            const Question q = question;
            shootOver(size, QString::fromLatin1(name), "loc-ask-confirm",
                      [q](QWidget *page) { framework::detach(zelto::askLocationChoice(page, q)); });
        }
    }
}

} // namespace shots
