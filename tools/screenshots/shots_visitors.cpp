// The visitor flows against the demo server: the visitor menu of an open
// website chat and of a tagged client, the profile with its lead (to create,
// then linked with its status chips), the lead-only sheet, the hand-off to a
// person and to a department, the group, the task and the transcript sheets.

#include "tools/screenshots/shots.h"
#include "zelto/core/api.h"
#include "zelto/screens/visitor_flow_dialogs.h"
#include "zelto/screens/visitor_sheets.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace shots {

namespace {

// Walks through the visitor menu and sheets at each size in kSizes and photographs every step. It
// signs in if nobody is, fills the contact list, and then opens each sheet from a room page
// without awaiting it, finds it by object name, drives it through its own methods, takes the shot
// and closes everything before the next one. The contacts, the delete permission and the date
// picker are shared state, set for the run and reset afterwards.
template <typename T = QWidget>
T *findShown(const QString &name) {
    // Searches all top-level widgets, because a popup menu is a window of its own and not part of
    // the room's window.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        // The top-level widget is tested separately, since findChildren returns only its
        // descendants.
        if (top->objectName() == name && qobject_cast<T *>(top)) return qobject_cast<T *>(top);
        for (T *w : top->findChildren<T *>(name))
            if (w->isVisible()) return w;
    }
    return nullptr;
}

// Polls findShown for up to five seconds. The predicate stores its last result in w, so the caller
// gets the widget, or null on timeout; the sheet steps then skip their shots.
template <typename T = QWidget>
T *waitShown(const QString &name) {
    T *w = nullptr;
    pumpUntil([&] { return (w = findShown<T>(name)) != nullptr; }, std::chrono::seconds(5));
    pumpEvents();
    return w;
}

// The name is read as Latin-1, so letters beyond that set would come out wrong.
zelto::ChatUser colleague(qint64 id, const char *name) {
    zelto::ChatUser u;
    u.id = id;
    u.name = QString::fromLatin1(name);
    return u;
}

} // namespace

void shootVisitorFlows(Shooter &shots, const QString &email, const QString &password) {
    using zelto::Json;
    zelto::loadIconFonts();
    // Remembered so that the logout at the end closes only a session opened here.
    const bool signedInHere = zelto::signedInUserId() <= 0;
    if (signedInHere) {
        // The demo's own token, so that the demo answers the visitor actions.
        const Json reply = testing_support::await(
            zelto::Api::I().chat(QStringLiteral("login"), Json{{"email", email.toStdString()}, {"password", password.toStdString()}}));
        zelto::ChatUser user;
        // The id matches the "Demo User" entry in the contact list forced below.
        user.id = 1;
        user.name = QStringLiteral("Demo User");
        testing_support::await(zelto::Session::I().login(QString::fromStdString(reply.value("token", std::string())), user));
    }
    auto &engine = zelto::ChatController::I();
    // The sheets are driven by these ids: 3 takes the hand-off and the task, 2 and 4 join the
    // group.
    engine.contacts.force({colleague(2, "Aiko Tanaka"), colleague(3, "Bruno Silva"), colleague(4, "Chloe Martin"),
                           colleague(1, "Demo User")});
    // Builds a website conversation through the same fromJson as the portal one, which is written
    // out separately because its source differs and it carries an external object.
    const auto chat = [](qint64 id, const char *name, const char *status, qint64 thread) {
        return zelto::Conversation::fromJson(Json{{"id", id}, {"type", "direct"}, {"source", "site"}, {"name", name},
                                                  {"site_status", status}, {"thread_id", thread}, {"is_participant", true}});
    };
    const zelto::Conversation bulk = chat(7361, "Website: bulk order", "open", 97361);
    const zelto::Conversation delivery = chat(7362, "Website: delivery times", "open", 97362);
    // The demo keeps a created lead: each size creates the lead of its own visitor.
    const zelto::Conversation portal = zelto::Conversation::fromJson(
        Json{{"id", 7365}, {"type", "direct"}, {"source", "portal"}, {"name", "Weber Metals GmbH"}, {"site_status", "open"},
             {"external", {{"kind", "supplier_portal"}}}, {"is_participant", true}});
    // The first size uses bulk and later ones portal. A third size would meet portal again with
    // its lead already created.
    int sizeIndex = 0;
    // Popups are closed first because popToFirst only unwinds the navigator's pages; it leaves the
    // room page as the base for the next sheet.
    const auto closeAll = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        pumpEvents();
    };
    engine.canDeleteConversations = true;
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *room = new QWidget;
        paleGround(room);
        auto *column = new QVBoxLayout(room);
        auto *more = new QPushButton(QStringLiteral("More"));
        column->addWidget(more, 0, Qt::AlignRight | Qt::AlignTop);
        column->addStretch(1);
        framework::detach(nav->push(room, QStringLiteral("room")));
        window.show();
        pumpEvents();

        // The menus: an open chat that may have a task, and a client without it.
        for (const auto &[c, name] : {std::pair{bulk, "visitor-menu"}, std::pair{delivery, "visitor-menu-client"}}) {
            // Opens the menu without awaiting its result, as the code has to carry on while the
            // menu is up. The profile entry becoming visible is the sign that it is.
            framework::detach(zelto::showSiteMoreMenu(room, c, more, {}));
            if (!waitShown(QStringLiteral("menu-entry-profile"))) shots.fail(QStringLiteral("the visitor menu did not open"));
            // withPopups returns an owning pointer, and the temporary lives until the end of this
            // statement, so the shot has to be taken within it.
            shots.shoot(withPopups(&window).get(), size, QString::fromLatin1(name));
            closeAll();
        }

        // The profile, before and after its lead is created; the lead alone.
        framework::detach(zelto::showSiteProfile(room, sizeIndex++ == 0 ? bulk : portal, false, {}));
        if (auto *sheet = waitShown<zelto::SiteProfileSheet>(QStringLiteral("site-profile-sheet"))) {
            // The sheet can be on screen before its data has arrived, so being visible is not
            // enough for the shot.
            pumpUntil([&] { return !sheet->loading(); }, std::chrono::seconds(5));
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-profile"));
            // Awaited, so that the second shot shows the sheet after the lead action has finished.
            testing_support::await(sheet->lead(QStringLiteral("create")));
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-profile-lead-linked"));
        }
        closeAll();
        framework::detach(zelto::showSiteProfile(room, delivery, true, {}));
        if (auto *sheet = waitShown<zelto::SiteProfileSheet>(QStringLiteral("site-profile-sheet"))) {
            pumpUntil([&] { return !sheet->loading(); }, std::chrono::seconds(5));
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-lead-only"));
        }
        closeAll();

        // The hand-off to a person, then to a department.
        framework::detach(zelto::showSiteTransfer(room, bulk));
        if (auto *sheet = waitShown<zelto::SiteTransferSheet>(QStringLiteral("site-transfer-sheet"))) {
            // The departments come in after the sheet opens; waiting here means the list is filled
            // before department 12 is chosen further down.
            pumpUntil([&] { return !sheet->departments().isEmpty(); }, std::chrono::seconds(5));
            sheet->chooseUser(3);
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-transfer"));
            // Switches the same sheet over after the shot with a person, so one sheet yields both
            // pictures.
            sheet->setToDepartment(true);
            sheet->chooseDepartment(12);
            sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-transfer-note"))->setPlainText(QStringLiteral("Asked for a call"));
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-transfer-department"));
        }
        closeAll();

        framework::detach(zelto::showSiteGroup(room, bulk, {}));
        if (auto *sheet = waitShown<zelto::SiteGroupSheet>(QStringLiteral("site-group-sheet"))) {
            sheet->toggleMember(2);
            sheet->toggleMember(4);
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-group"));
        }
        closeAll();

        // Replaces the date picker with one that answers at once, because chooseDue() is awaited
        // below and nobody is there to pick a day. The hook belongs to the class, so it has to be
        // set before that call.
        zelto::SiteTaskSheet::pickDate = [](QWidget *, QDate, QDate, QDate) -> QCoro::Task<std::optional<QDate>> {
            co_return QDate(2026, 12, 18);
        };
        framework::detach(zelto::showSiteTask(room, bulk));
        if (auto *sheet = waitShown<zelto::SiteTaskSheet>(QStringLiteral("site-task-sheet"))) {
            testing_support::await(sheet->chooseDue());
            sheet->setAssignee(3);
            sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-task-details"))->setPlainText(QStringLiteral("Send the volume prices."));
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-task"));
        }
        // Puts the calendar dialog back; otherwise later task sheets would keep getting the fixed
        // date.
        zelto::SiteTaskSheet::pickDate = &zelto::SiteTaskSheet::calendarDialog;
        closeAll();

        framework::detach(zelto::showSiteEmail(room, bulk));
        if (auto *sheet = waitShown<zelto::SiteEmailSheet>(QStringLiteral("site-email-sheet"))) {
            sheet->findChild<QLineEdit *>(QStringLiteral("site-email-address"))->setText(QStringLiteral("haruto@sato-kougyou.example"));
            sheet->setLatestOnly(true);
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("visitor-email"));
        }
        closeAll();
    }
    // Undoes the shared changes. The contact list is left empty, not returned to what it held
    // before.
    engine.canDeleteConversations = false;
    engine.contacts.force({});
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
