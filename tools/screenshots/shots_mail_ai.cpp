// The reader's AI and share forms on a demo mail: the AI menu, a summary in
// the AI panel, an automatic translation with its strip, and the share-link
// dialog with a link made by the demo service.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/screens/reader_share.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>

namespace shots {

namespace {

// An open menu is a window of its own and is not found among the view's children, so the search
// goes over the top-level widgets. A menu that was hidden but not yet deleted does not count.
QMenu *readerMenu() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible() && m->objectName() == QLatin1String("ormail-reader-menu")) return m;
    return nullptr;
}

// Returns null while no such dialog is visible, which lets the caller poll it.
QDialog *shareDialog() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ormail-share-dialog") && w->isVisible()) return qobject_cast<QDialog *>(w);
    return nullptr;
}

// The view with the open menu drawn where it stands.
std::unique_ptr<QLabel> withMenu(QWidget *view, QMenu *menu) {
    // Grabbing the view leaves out the menu, because that is a separate window. It is painted in
    // afterwards at the difference of the two screen positions: with the view at (100, 80) and the
    // menu at (340, 130) it lands at (240, 50).
    QPixmap shot = view->grab();
    QPainter p(&shot);
    p.drawPixmap(menu->mapToGlobal(QPoint(0, 0)) - view->mapToGlobal(QPoint(0, 0)), menu->grab());
    // Ends the painting before the pixmap is handed to the label.
    p.end();
    auto *label = new QLabel;
    label->setPixmap(shot);
    // The pixmap is counted in device pixels and the widget in logical ones: at a ratio of 2, a
    // shot 1600 pixels wide needs a label 800 wide.
    label->resize(shot.size() / shot.devicePixelRatio());
    return std::unique_ptr<QLabel>(label);
}

} // namespace

// Opens one reader and takes all the AI and share shots on it. A step that fails is reported and
// the next one is still tried, as long as the reader lives.
void shootMailReaderOut(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    auto found = testing_support::start(
        ormail_kit::MailApi(ormail_kit::AppState::I()).search(QStringLiteral("Proposta comercial"), QStringLiteral("INBOX")));
    if (!pumpUntil([&] { return found.done(); }) || found.error() || found.value().empty()) {
        shots.fail(QStringLiteral("no demo mail for the reader's AI"));
        return;
    }
    auto *reader = new ormail_kit::ReaderScreen(found.value().front(), QStringLiteral("INBOX"));
    framework::detach(nav->push(reader));
    QPointer<ormail_kit::ReaderScreen> alive(reader);
    if (!pumpUntil([&] { return alive && alive->message() && alive->openBody() && alive->openBody()->isVisible(); })) {
        shots.fail(QStringLiteral("the reader did not open for the AI"));
        // Pops only if the reader is still there. If it is already gone, the pop would hit
        // whatever page is on top instead.
        if (alive) nav->pop();
        return;
    }
    pumpUntil([] { return false; }, std::chrono::milliseconds(600));

    // The AI menu under its button.
    auto *button = reader->findChild<QWidget *>(QStringLiteral("ormail-reader-ai"));
    if (button) {
        // On a narrow window the bar's actions scroll: bring the button into view, as a user would.
        if (auto *strip = reader->findChild<QScrollArea *>(QStringLiteral("ormail-reader-actions"))) strip->ensureWidgetVisible(button);
        pumpEvents();
        // Calls the menu's method directly instead of clicking the button. The task is detached,
        // because the menu must stay open while it is found and shot below.
        framework::detach(reader->_aiMenu());
        if (pumpUntil([] { return readerMenu() != nullptr; })) {
            pumpUntil([] { return false; }, std::chrono::milliseconds(200));
            // The label is a temporary that lives to the end of this statement, so it is still
            // there while the shot is taken.
            shots.shoot(withMenu(&view, readerMenu()).get(), size, QStringLiteral("mail-reader-ai-menu"));
            readerMenu()->hide();
            pumpEvents();
        } else {
            shots.fail(QStringLiteral("the AI menu did not open"));
        }
    } else {
        shots.fail(QStringLiteral("the reader has no AI button"));
    }

    // A summary, after the demo job's pending polls.
    framework::detach(reader->ai()._ai(QStringLiteral("summarize")));
    // Not being busy is not enough, since that also holds for a run that ended without text. Such
    // a run counts as failed once the wait is over.
    if (pumpUntil([&] { return alive && !alive->ai().aiBusy() && !alive->ai().aiText().isEmpty(); })) {
        pumpEvents();
        shots.shoot(&view, size, QStringLiteral("mail-reader-ai-summary"));
    } else {
        shots.fail(QStringLiteral("the AI summary did not come"));
    }
    // An automatic translation: the strip names it.
    if (alive) {
        // Uses the same panel as the summary, with English named as the target language.
        framework::detach(alive->ai()._ai(QStringLiteral("translate"), true, std::nullopt, QStringLiteral("en")));
        if (pumpUntil([&] { return alive && !alive->ai().aiBusy() && !alive->ai().aiText().isEmpty(); })) {
            pumpEvents();
            shots.shoot(&view, size, QStringLiteral("mail-reader-ai-translation"));
        } else {
            shots.fail(QStringLiteral("the AI translation did not come"));
        }
    }

    // The share-link dialog with a link.
    if (alive) {
        // Detached, as the dialog has to be handled here while it is open: found, given its link,
        // shot and rejected.
        framework::detach(alive->_shareLink());
        if (pumpUntil([] { return shareDialog() != nullptr; })) {
            QDialog *d = shareDialog();
            auto *box = d->findChild<ormail_kit::ShareLinkBox *>();
            if (box) framework::detach(box->generate());
            // The link arrives some time after generate() starts, so it is polled. A dialog
            // without the box skips the wait and is reported like a link that never came.
            if (box && pumpUntil([&] { return !box->link().isEmpty(); })) {
                pumpEvents();
                shots.shoot(d, size, QStringLiteral("mail-reader-share-link"));
            } else {
                shots.fail(QStringLiteral("the share link did not come"));
            }
            // Closes the dialog on both paths, with or without a link, before the reader under it
            // is popped.
            d->reject();
            pumpEvents();
        } else {
            shots.fail(QStringLiteral("the share dialog did not open"));
        }
    }
    // Leaves the view on the page it started from, ready for the next group of shots.
    if (alive) nav->pop();
    pumpEvents();
}

} // namespace shots
