// The composer's recipient chips with the suggestion list open, the composer
// in each mode (new, reply, reply all, forward, a formatted draft with the
// bold button active), its link dialog, its read-only page in the demo's
// shared archive, and the remote-images settings page before and after a
// trusted sender is added, on the demo mailbox.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "ormail_kit/src/screens/mail_images_screen.h"
#include "ormail_kit/src/core/rich_body.h"
#include "ormail_kit/src/widgets/recipient_field.h"
#include "ormail_kit/src/widgets/rich_body_editor.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QApplication>
#include <QKeyEvent>

namespace shots {

namespace {

// The view with the field's suggestion popup drawn where it stands.
void shootWithPopup(Shooter &shots, QWidget &view, QWidget *popup, const Size &size, const QString &name) {
    // The popup is a window of its own and does not appear in a grab of the view, so its picture
    // is painted over the view's. Pending events run first so that both are up to date.
    pumpEvents();
    QPixmap pm = view.grab();
    if (popup && popup->isVisible()) {
        QPainter p(&pm);
        // The popup's top left corner goes through screen coordinates into the view's. With the
        // view at (100, 100) and the popup at (140, 300) on the screen, it is drawn at (40, 200).
        p.drawPixmap(view.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))), popup->grab());
    }
    // The painter ended with the block above, so the pixmap is no longer being painted on when it
    // is saved.
    shots.save(pm, size, name);
}

// A key press and release as the keyboard sends them.
void press(QWidget *target, Qt::Key key, const QString &text = {}) {
    // sendEvent delivers before it returns and does not take ownership, so the events can live on
    // the stack. The text is what a line edit inserts; keys such as Down or Escape pass none.
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

} // namespace

// Works through the recipient field, five composer modes, the image settings and the shared
// archive in that order. The archive comes last because it switches the account in the shared
// AppState, and the account is switched back before returning.
void shootMailRecipients(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    ormail_kit::ComposeArgs args;
    // The quotes keep the comma inside the first name, so the line holds two recipients and not
    // three.
    args.to = QStringLiteral("\"Costa, Mariana\" <mariana.costa@cliente.com.br>, daniel.park@zelto.test");
    args.subject = QStringLiteral("Quarterly review");
    auto *compose = new ormail_kit::ComposeScreen(std::move(args));
    framework::detach(nav->push(compose));
    QPointer<ormail_kit::ComposeScreen> alive(compose);
    pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
    auto *to = alive ? alive->findChild<ormail_kit::RecipientField *>(QStringLiteral("ormail-compose-to")) : nullptr;
    if (!to) {
        shots.fail(QStringLiteral("the composer has no recipient field"));
        return;
    }
    // Keyboard focus takes effect only in an active window, so the window is activated before the
    // field asks for focus.
    view.window()->activateWindow();
    to->input()->setFocus();
    press(to->input(), Qt::Key_A, QStringLiteral("a"));
    // A missing menu is reported but does not end the run: shootWithPopup leaves out a popup that
    // is null or hidden, and the view is still shot.
    if (!pumpUntil([&] { return to->menuShown(); }))
        shots.fail(QStringLiteral("the recipient field showed no suggestions"));
    press(to->input(), Qt::Key_Down);
    pumpUntil([&] { return false; }, std::chrono::milliseconds(400));  // avatars
    shootWithPopup(shots, view, to->menu(), size, QStringLiteral("mail-compose-recipients"));
    press(to->input(), Qt::Key_Escape);
    nav->pop();
    pumpEvents();

    // The composer in each mode: a new message, a reply, a reply to all and a
    // forward of one message (defaults, quote preview) and a draft with
    // styles, lists and a link, its cursor in bold text.
    ormail_kit::MailMessage source;
    // One message serves reply, reply to all and forward, so their pictures differ by mode alone.
    // Its recipients include the demo account's own address beside two others.
    source.fromName = QStringLiteral("Mariana Costa");
    source.fromAddr = QStringLiteral("mariana.costa@cliente.com.br");
    source.subject = QStringLiteral("RE: Quarterly review");
    source.allRecipients = {QStringLiteral("demo@zelto.test"), QStringLiteral("daniel.park@zelto.test"),
                            QStringLiteral("sofia.reyes@zelto.test")};
    // A fixed date keeps the quoted header the same from one run to the next.
    source.date = QDateTime(QDate(2026, 3, 4), QTime(9, 30));
    source.text = QStringLiteral("Hello,\nthe figures are attached.\nCould we meet on Thursday?\nRegards,\nMariana");
    struct Mode {
        ormail_kit::ComposeMode mode;
        const char *shot;
    };
    // The first and last entries share the newMail mode. Only the picture's name tells the filled
    // draft from the empty form, so renaming the last one here means changing the comparison below
    // too.
    for (const Mode m : {Mode{ormail_kit::ComposeMode::newMail, "mail-compose-new"},
                         Mode{ormail_kit::ComposeMode::reply, "mail-compose-reply"},
                         Mode{ormail_kit::ComposeMode::replyAll, "mail-compose-replyall"},
                         Mode{ormail_kit::ComposeMode::forward, "mail-compose-forward"},
                         Mode{ormail_kit::ComposeMode::newMail, "mail-compose-draft"}}) {
        const bool draft = QLatin1String(m.shot) == QLatin1String("mail-compose-draft");
        ormail_kit::ComposeArgs a;
        a.mode = m.mode;
        if (m.mode == ormail_kit::ComposeMode::newMail && !draft) {
            // nothing given: the empty form
        } else if (draft) {
            a.to = QStringLiteral("daniel.park@zelto.test");
            a.subject = QStringLiteral("Launch plan");
            a.bodyHtml = QStringLiteral("Hi Daniel,<br>the <b>launch plan</b> is <i>ready</i>; see "
                                        "<a href=\"https://zelto.test/plan\">the plan</a>.<ul><li>budget</li><li>dates</li></ul>"
                                        "<ol><li>review</li><li>sign-off</li></ol>Thanks");
        } else {
            a.replied = source;
            // Replies also get the quoted text as HTML, while a forward is given only the message
            // itself.
            if (m.mode != ormail_kit::ComposeMode::forward)
                a.quotedHtml = QStringLiteral("Hello,<br>the figures are attached.<br>Could we meet on Thursday?<br>Regards,<br>Mariana");
        }
        auto *screen = new ormail_kit::ComposeScreen(std::move(a));
        framework::detach(nav->push(screen));
        QPointer<ormail_kit::ComposeScreen> shown(screen);
        pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
        // Positions count the visible text, with the line break as one. "Hi Daniel," takes 0 to 9,
        // the break 10 and "the " 11 to 14, so "launch plan" starts at 15 and position 17 lies
        // after its "la".
        if (draft && shown) {
            // The cursor inside "launch plan": the bold button shows active.
            shown->richBody()->setSelection(ormail_kit::RichSelection::collapsed(17));
            pumpEvents();
        }
        shots.shoot(&view, size, QString::fromLatin1(m.shot));
        if (draft && shown) {
            // The link dialog over the draft, a word selected.
            shown->richBody()->setSelection({3, 9});
            // The selection from 3 to 9 is "Daniel", as "Hi " takes positions 0 to 2. The call is
            // detached because it goes on while the dialog is open, and the dialog has to be
            // filled and closed from here.
            framework::detach(shown->_insertLink(), QStringLiteral("shots link dialog"));
            QDialog *dialog = nullptr;
            // The dialog is not handed back by the call, so it is looked for among the
            // application's top-level windows by name. Hidden ones are passed over.
            pumpUntil([&] {
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("ormail-link-dialog") && w->isVisible()) dialog = qobject_cast<QDialog *>(w);
                return dialog != nullptr;
            });
            if (!dialog) {
                shots.fail(QStringLiteral("the link dialog did not open"));
            } else {
                if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("ormail-link-dialog-field")))
                    field->setText(QStringLiteral("https://zelto.test/launch"));
                dialog->adjustSize();
                pumpEvents();
                // The dialog is a separate window, so the picture is put together by hand: the
                // view, a dark veil over it, then the dialog's own grab. The veil is painted
                // before the card, which therefore keeps its full brightness.
                QPixmap pm = view.grab();
                QPainter p(&pm);
                const QPixmap card = dialog->grab();
                p.fillRect(pm.rect(), QColor(0, 0, 0, 80));
                // Centred across, with a third of the spare height above. A 300 by 240 card on a
                // 360 by 720 picture lands at x = 30 and y = 160.
                p.drawPixmap((pm.width() - card.width()) / 2, (pm.height() - card.height()) / 3, card);
                // Ends the painting explicitly, since the painter would otherwise still be active
                // on the pixmap while it is saved.
                p.end();
                shots.save(pm, size, QStringLiteral("mail-compose-link"));
                // Closes the dialog before its composer is popped below, without putting the link
                // into the draft.
                dialog->reject();
                pumpEvents();
            }
        }
        nav->pop();
        pumpEvents();
    }

    // The image settings page takes loaded settings in its constructor, so they have to arrive
    // before it is pushed.
    auto read = testing_support::start(ormail_kit::MailApi(ormail_kit::AppState::I()).settings());
    if (!pumpUntil([&] { return read.done(); }) || read.error()) {
        shots.fail(QStringLiteral("the demo settings did not load"));
        return;
    }
    auto *images = new ormail_kit::MailImagesScreen(read.value(), ormail_kit::MailApi(ormail_kit::AppState::I()));
    framework::detach(nav->push(images));
    QPointer<ormail_kit::MailImagesScreen> page(images);
    pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
    shots.shoot(&view, size, QStringLiteral("mail-images"));
    if (auto *field = page ? page->findChild<QLineEdit *>(QStringLiteral("q5-img-add-field")) : nullptr) {
        field->setText(QStringLiteral("nope"));
        // Return submits the text as a user would. The word has neither an @ nor a dot, and the
        // picture after it shows how the page answers such an entry.
        press(field, Qt::Key_Return);
        pumpEvents();
        shots.shoot(&view, size, QStringLiteral("mail-images-error"));
    }
    nav->pop();
    pumpEvents();

    // Writing in the demo's shared archive: only the read-only page.
    ormail_kit::MailApi api(ormail_kit::AppState::I());
    auto toArchive = testing_support::start(api.switchAccount(QStringLiteral("archive@zelto.test")));
    // The tests run from left to right: the call is done, it has no error, an account is present,
    // and that account is read-only. me() is tested before it is dereferenced.
    if (!pumpUntil([&] { return toArchive.done(); }) || toArchive.error() || !ormail_kit::AppState::I().me() ||
        !ormail_kit::AppState::I().me()->isReadOnly()) {
        shots.fail(QStringLiteral("the demo's shared archive did not open read-only"));
    } else {
        pumpUntil([&] { return false; }, std::chrono::milliseconds(800));  // the home takes the other mailbox
        // The home and its navigator are looked up again from the view after the switch, and this
        // part goes on with those instead of the ones from the start.
        auto *navNow = framework::Navigator::of(view.findChild<ormail_kit::HomeScreen *>());
        if (navNow) {
            auto *page = new ormail_kit::ComposeScreen({});
            framework::detach(navNow->push(page));
            // The page is only compared by address here, so the test holds even if the navigator
            // has already dropped it.
            if (!pumpUntil([&] { return navNow->currentPage() == page; })) shots.fail(QStringLiteral("the read-only composer did not open"));
            pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
            shots.shoot(&view, size, QStringLiteral("mail-compose-readonly"));
            navNow->pop();
            pumpEvents();
        }
    }
    // Runs after a failed switch as well, since the account may have changed by then and whatever
    // follows expects the demo mailbox.
    auto back = testing_support::start(api.switchAccount(QStringLiteral("demo@zelto.test")));
    if (!pumpUntil([&] { return back.done(); }) || back.error()) shots.fail(QStringLiteral("the demo mailbox did not come back"));
    // Gives the view time to take the demo mailbox again before the caller goes on.
    pumpUntil([&] { return false; }, std::chrono::milliseconds(300));
}

} // namespace shots
