// The mail assistant on the demo mailbox (the typing row, found mails, a
// reply draft with a proposed action) and the signature editor in its
// visual and HTML modes.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/assistant_screen.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/signature_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace shots {

namespace {

// Asks `question` and waits for the answer; the typing row is shot on the way when `typing` is named.
bool ask(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::AssistantScreen &page,
         const QString &question, const QString &typing = {}) {
    // The question goes in through the page's own input and send(), so the page builds the message
    // list and busy state that the wait below reads.
    page.input()->setPlainText(question);
    page.send();
    if (!typing.isEmpty()) {
        // The condition never holds, so this runs the event loop for the full 500 ms and the row
        // has time to appear before the picture.
        pumpUntil([] { return false; }, std::chrono::milliseconds(500));
        shots.shoot(&view, size, typing);
    }
    QPointer<ormail_kit::AssistantScreen> alive(&page);
    // Counted after send(), so what the page has listed by now does not pass for the answer. With
    // 3 messages here want is 4, and the wait also needs busy() to be over, so a message still
    // being written does not end it.
    const size_t want = page.messages().size() + 1;
    return pumpUntil([&] { return !alive || (!alive->busy() && alive->messages().size() >= want); });
}

} // namespace

// Runs in two parts, each pushing onto the home's navigator and popping back to the depth found at
// the start: first one conversation of three questions, then the signature editor. A failed
// assistant does not keep the editor from being shot.
void shootMailAssistant(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    const int depth = nav->depth();
    const auto settle = [] { pumpUntil([] { return false; }, std::chrono::milliseconds(600)); };

    auto *page = new ormail_kit::AssistantScreen;
    framework::detach(nav->push(page));
    settle();
    if (!ask(shots, size, view, *page, QStringLiteral("Find the invoices from Kenji"), QStringLiteral("mail-assistant-typing"))) {
        shots.fail(QStringLiteral("the demo assistant did not answer"));
    } else {
        settle();
        shots.shoot(&view, size, QStringLiteral("mail-assistant-results"));
        // The questions go one after the other into the same conversation. If the first gets no
        // answer, && skips the second, and either failure ends in the same message.
        if (ask(shots, size, view, *page, QStringLiteral("Write a reply to the proposal")) &&
            ask(shots, size, view, *page, QStringLiteral("Is the prize mail spam?"))) {
            settle();
            shots.shoot(&view, size, QStringLiteral("mail-assistant-draft"));
        } else {
            shots.fail(QStringLiteral("the demo assistant did not draft"));
        }
    }
    while (nav->depth() > depth) nav->pop();
    pumpEvents();

    // The editor is built from loaded settings, so they are fetched first. Returning on failure
    // leaves nothing behind, as the assistant's pages are already popped.
    auto settings = testing_support::start(ormail_kit::MailApi(ormail_kit::AppState::I()).settings());
    if (!pumpUntil([&] { return settings.done(); }) || settings.error()) {
        shots.fail(QStringLiteral("the demo settings did not load"));
        return;
    }
    auto *editor = new ormail_kit::SignatureScreen(settings.value());
    framework::detach(nav->push(editor));
    settle();
    shots.shoot(&view, size, QStringLiteral("mail-signature"));
    // The box is picked before the mode changes, so the second picture differs from the first in
    // both box and mode.
    editor->pickBox(QStringLiteral("support@zelto.test"));
    editor->setHtmlMode(true);
    settle();
    shots.shoot(&view, size, QStringLiteral("mail-signature-html"));
    while (nav->depth() > depth) nav->pop();
    pumpEvents();
}

} // namespace shots
