// The composer's attachment chips with the draft status, the undo bar after
// Send, the failure bar of a refused send and the schedule dialog, on the
// demo mailbox.

#include "tools/screenshots/shots.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/screens/compose_attachments.h"
#include "ormail_kit/src/screens/compose_draft.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/compose_send.h"
#include "ormail_kit/src/screens/home_screen.h"
#include "tools/devserver/demo_mailbox.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QMouseEvent>

namespace shots {

namespace {

// Makes a file of exactly the wanted length without writing any content, as resize() fills the new
// bytes with zeros. The path is returned even if the file could not be opened, and it is valid
// only as long as dir lives.
QString sizedFile(const QTemporaryDir &dir, const QString &name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.resize(size);
    return path;
}

// Pushes a filled composer and pumps for 300 ms before returning, so that callers can look up its
// child objects and shoot it.
ormail_kit::ComposeScreen *openComposer(framework::Navigator *nav, const QString &subject) {
    ormail_kit::ComposeArgs args;
    args.to = QStringLiteral("Mariana Costa <mariana.costa@cliente.com.br>");
    args.subject = subject;
    args.bodyHtml = QStringLiteral("Hi Mariana,<br>the <b>figures</b> for the quarter are attached.<br>Regards");
    auto *page = new ormail_kit::ComposeScreen(std::move(args));
    framework::detach(nav->push(page));
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    return page;
}

} // namespace

// One message goes through the whole run: files and draft, schedule dialog, send, undo, and a
// second send that is refused. Each step needs the page the one before left, so missing
// attachments or a missing draft saver end the run early.
void shootMailSend(Shooter &shots, const Size &size, ormail_kit::OrmailEmbedScreen &view, ormail_kit::HomeScreen &home) {
    auto *nav = framework::Navigator::of(&home);
    if (!nav) return;
    // Deletes its files when the function returns, so it is declared here and not in a smaller
    // block: the attachments point into it until the last send.
    QTemporaryDir dir;
    // The app's window holds the message bars; the bare view here needs its own.
    framework::ToastHost toasts(&view);

    // The chips under the form and the status at the footer's end.
    QPointer<ormail_kit::ComposeScreen> page = openComposer(nav, QStringLiteral("Quarterly figures"));
    auto *files = page ? page->findChild<ormail_kit::ComposeAttachments *>() : nullptr;
    auto *draft = page ? page->findChild<ormail_kit::ComposeDraft *>() : nullptr;
    if (!files || !draft) {
        shots.fail(QStringLiteral("the composer has no attachments or draft saver"));
        return;
    }
    // The size is passed apart from the path, so both are given the same number to keep the chip
    // and the file on disk in agreement.
    files->_addAttachment(QStringLiteral("figures-q1.xlsx"), 48'213, sizedFile(dir, QStringLiteral("figures-q1.xlsx"), 48'213));
    // The long name is for the chip alone; the file on disk has a short one.
    files->_addAttachment(QStringLiteral("presentation for the board meeting.pdf"), 3'481'920,
                          sizedFile(dir, QStringLiteral("board.pdf"), 3'481'920));
    files->_addAttachment(QStringLiteral("photo.jpg"), 912'004, sizedFile(dir, QStringLiteral("photo.jpg"), 912'004));
    framework::detach(draft->_saveDraftNow());
    // The status is compared with the text's key and not its translation, so the wait works in any
    // language. The picture comes after it, when the footer shows the saved state.
    if (!pumpUntil([&] { return draft->status() == QLatin1String("app_cp_draft_saved"); }))
        shots.fail(QStringLiteral("the draft was not saved"));
    shots.shoot(&view, size, QStringLiteral("mail-compose-attachments"));

    // The schedule dialog, with the warning about the files.
    if (auto *button = page->findChild<QWidget *>(QStringLiteral("ormail-compose-schedule"))) {
        const QPointF at(button->width() / 2.0, button->height() / 2.0);
        // The button is looked up as a plain widget, which has no click(), so a real press and
        // release are sent to its centre: (50, 20) on a 100 by 40 button. The held buttons are
        // left for the press and none for the release.
        QMouseEvent down(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(button, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &up);
        QDialog *dialog = nullptr;
        pumpUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String("ormail-schedule-dialog") && w->isVisible()) dialog = qobject_cast<QDialog *>(w);
            return dialog != nullptr;
        });
        if (dialog) {
            dialog->adjustSize();
            shots.shoot(dialog, size, QStringLiteral("mail-schedule-dialog"));
            // Closes without scheduling, so the message is still in the composer for the send
            // below.
            dialog->reject();
            pumpEvents();
        } else {
            shots.fail(QStringLiteral("the schedule dialog did not open"));
        }
    }

    // Send: the page goes and the undo bar counts down; Undo brings it back.
    if (auto *send = page->findChild<QPushButton *>(QStringLiteral("ormail-compose-send"))) send->click();
    pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    shots.shoot(&view, size, QStringLiteral("mail-send-undo"));
    // The bar belongs to the local toast host and not to the view's pages, so its button is
    // searched for there.
    if (auto *undo = toasts.findChild<QPushButton *>(QStringLiteral("ormail-send-undo-action"))) undo->click();
    pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    // Undo may open a new page, so the composer is taken from the navigator again and the earlier
    // pointer is not used.
    if (auto *again = qobject_cast<ormail_kit::ComposeScreen *>(nav->currentPage())) {
        // A refused send: delivered at once, the failure bar offers to open the message again.
        devserver::setFlakyMailSends(1);
        // The refusal is switched on before this click, so that it meets this very delivery.
        if (auto *send = again->findChild<QPushButton *>(QStringLiteral("ormail-compose-send"))) send->click();
        // Carries out the waiting send now instead of after the undo countdown. It has to come
        // before the refusals are set back to 0, or the delivery would go through and no failure
        // bar would appear.
        ormail_kit::drainSendJobsForShutdown();
        devserver::setFlakyMailSends(0);
        pumpUntil([] { return false; }, std::chrono::milliseconds(200));
        shots.shoot(&view, size, QStringLiteral("mail-send-failed"));
        toasts.hideCurrent();
    } else {
        shots.fail(QStringLiteral("Undo did not reopen the message"));
    }
    while (nav->depth() > 1 && qobject_cast<ormail_kit::ComposeScreen *>(nav->currentPage())) nav->pop();
    // Lets the popped pages finish while the toast host and the temporary folder still exist, as
    // both go when the function returns.
    pumpEvents();
}

} // namespace shots
