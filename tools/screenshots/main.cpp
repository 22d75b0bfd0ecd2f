// zelto_screenshots: renders the main screens offscreen against the demo
// servers (in this process, with the demo workspace) into PNG files, each in
// a narrow and a wide window.
//
// Usage: zelto_screenshots [OUTPUT_DIR]   (default: screenshots)
// Prints one line per file; exits non-zero when a screen did not come up.

#include "tools/devserver/demo_servers.h"
#include "tools/devserver/demo_room.h"
#include "framework/image_cache.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/net_image.h"
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>

#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fixtures.h"
#include "zelto/app.h"
#include "zelto/core/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/db.h"
#include "zelto/core/session.h"
#include "framework/navigator.h"
#include "framework/task.h"
#include "zelto/core/menu_store.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/agents/agents_screen.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/site_actions.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/widgets/item_menu.h"
#include "zelto/screens/contacts/contacts_screen.h"
#include "zelto/screens/routes.h"
#include "zelto/screens/signup/signup_screen.h"
#include "zelto/screens/home/external_queue_section.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/home/home_header.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/core/net.h"
#include "zelto/screens/login/login_screen.h"
#include "zelto/screens/mail/ormail_screen.h"
#include "zelto/screens/office/office_screen.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/gen_placeholder.h"
#include "zelto/widgets/notice_dialog.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/core/emoji_catalog.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/screens/chat_room/ai_reply_modes.h"
#include "zelto/screens/chat_room/media_picker_panel.h"
#include "zelto/screens/chat_room/reply_suggestions.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/core/avatar_ring.h"

#include <QBuffer>
#include <QLinearGradient>
#include "zelto/screens/chat_room/voice_recorder.h"
#include "zelto/widgets/voice_player.h"
#include "testing/fake_audio.h"
#include <QFrame>
#include <QGridLayout>

#include <QLabel>
#include <QPainter>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include "tools/devserver/demo_accessories.h"
#include "testing/fake_link_previews.h"
#include "tools/devserver/demo_header.h"
#include "zelto/core/activity_text.h"
#include "zelto/screens/chat_room/chat_room_header.h"
#include "zelto/screens/chat_room/chat_room_header_panel.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/widgets/person_tile.h"
#include "tools/devserver/demo_albums.h"  // albums
#include "zelto/core/media_auto_download.h"  // albums
#include "zelto/screens/album_viewer.h"  // albums
#include "zelto/screens/chat_room/forward_sheet.h"
#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/chat_room/message_actions_room.h"
#include "zelto/screens/chat_room/room_search.h"
#include <QMouseEvent>
#include "zelto/core/translation_prefs.h"
#include "zelto/screens/chat_room/composer.h"
#include "zelto/screens/chat_room/composer_translate.h"
#include <QTextEdit>
#include "zelto/screens/chat_room/attach_menu.h"
#include "zelto/screens/chat_room/attach_preview.h"
#include "zelto/screens/chat_room/attachment_host.h"
#include <QThreadPool>
#include "zelto/core/config.h"

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

// As in the tests: Qt's process-wide caches are not freed at exit.
extern "C" const char *__asan_default_options() { return "detect_leaks=0"; }

namespace {

struct Size {
    const char *name;
    int width, height;
};
constexpr Size kSizes[] = {{"narrow", 420, 780}, {"wide", 1280, 800}};

class Shooter {
public:
    explicit Shooter(QString dir) : dir_(std::move(dir)) {}

    void shoot(QWidget *w, const Size &size, const QString &screen) {
        pumpEvents();
        const QString path = QDir(dir_).filePath(QStringLiteral("%1-%2.png").arg(screen, QLatin1String(size.name)));
        if (w->grab().save(path)) {
            std::printf("%s\n", qPrintable(path));
            std::fflush(stdout);
        } else {
            fail(QStringLiteral("cannot write %1").arg(path));
        }
    }
    void fail(const QString &what) {
        std::fprintf(stderr, "zelto_screenshots: %s\n", qPrintable(what));
        ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    QString dir_;
    bool ok_ = true;
};

template <typename T>
T *child(QWidget *root, const char *name) {
    return root->findChild<T *>(QString::fromLatin1(name));
}

void typeAndSubmit(QWidget *root, const QString &email, const QString &password) {
    child<QLineEdit>(root, "login-email")->setText(email);
    child<QLineEdit>(root, "login-password")->setText(password);
    child<QPushButton>(root, "login-submit")->click();
}

// Sign-out from the drawer asks first; the answer is yes.
void signOutOfHome(QWidget *app) {
    child<QPushButton>(app, "home-sign-out")->click();
    if (pumpUntil([&] { return child<QPushButton>(app, "confirm-dialog-confirm") != nullptr; }, 10s))
        child<QPushButton>(app, "confirm-dialog-confirm")->click();
}

void shootSize(Shooter &shots, const Size &size, const QString &email, const QString &password) {
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(size.width, size.height);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    // The provider row comes with the providers' reply.
    pumpUntil([&] { return app->findChild<QWidget *>(QStringLiteral("orvane-social-separator")) != nullptr; }, 6s);
    shots.shoot(app.get(), size, QStringLiteral("login"));

    // Field errors: nothing typed.
    typeAndSubmit(app.get(), QString(), QString());
    shots.shoot(app.get(), size, QStringLiteral("login-field-errors"));
    // A refused sign-in keeps what was typed.
    typeAndSubmit(app.get(), email, QStringLiteral("not-the-password"));
    if (!pumpUntil([&] { return child<QWidget>(app.get(), "login-error")->isVisible(); }, 20s))
        return shots.fail(QStringLiteral("the refused sign-in showed no error"));
    shots.shoot(app.get(), size, QStringLiteral("login-refused"));

    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && !zelto::ChatController::I().conversations.value().isEmpty(); }, 30s))
        return shots.fail(QStringLiteral("the home shell did not show the demo conversations"));
    shots.shoot(app.get(), size, QStringLiteral("home"));

    auto *list = child<QListView>(app.get(), "home-conversations");
    emit list->activated(list->model()->index(0, 0));
    if (!pumpUntil([&] {
            const auto &id = zelto::ChatController::I().openConversationId;
            return app->findChild<zelto::ChatRoomScreen *>() && id &&
                   !zelto::ChatController::I().messagesFor(*id)->value().isEmpty();
        }, 30s))
        return shots.fail(QStringLiteral("the chat room did not show its messages"));
    shots.shoot(app.get(), size, QStringLiteral("chat-room"));

    // A text goes out and comes back as the server's copy.
    const qint64 room = *zelto::ChatController::I().openConversationId;
    const QString text = QStringLiteral("Sent from the %1 window").arg(QLatin1String(size.name));
    child<QTextEdit>(app.get(), "composer-field")->setPlainText(text);
    child<QAbstractButton>(app.get(), "send-button")->click();
    if (!pumpUntil([&] {
            for (const zelto::Message &m : zelto::ChatController::I().messagesFor(room)->value())
                if (m.body == text && m.id > 0) return true;
            return false;
        }, 30s))
        return shots.fail(QStringLiteral("a sent text did not come back from the server"));
    shots.shoot(app.get(), size, QStringLiteral("chat-room-sent"));

    // The session expires with the room open: the login screen says so.
    zelto::SessionExpiryBus::reportUnauthorized(zelto::Session::I().token());
    if (!pumpUntil([&] { return child<QWidget>(app.get(), "login-expired-notice") != nullptr; }, 30s))
        return shots.fail(QStringLiteral("the expired session did not show its notice"));
    shots.shoot(app.get(), size, QStringLiteral("login-expired"));

    // Signed in again, then out for the next size.
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() != nullptr; }, 30s))
        return shots.fail(QStringLiteral("signing in again did not show the home shell"));
    pumpEvents();
    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();
    signOutOfHome(app.get());
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 30s))
        shots.fail(QStringLiteral("signing out did not return to the login screen"));
    app.reset();
    pumpEvents();
}

// The sign-up steps from the login screen, then the contacts screen of the signed-in demo user.
void shootSignupAndContacts(Shooter &shots, const Size &size, const QString &email, const QString &password) {
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(size.width, size.height);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    child<QPushButton>(app.get(), "login-signup")->click();
    if (!pumpUntil([&] { return app->findChild<zelto::SignupScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the sign-up screen did not show"));
    auto *signup = app->findChild<zelto::SignupScreen *>();
    child<QLineEdit>(signup, "signup-name")->setText(QStringLiteral("Rita Moreira"));
    child<QLineEdit>(signup, "signup-email")->setText(QStringLiteral("rita@demo.test"));
    child<QLineEdit>(signup, "signup-pass")->setText(QStringLiteral("demo-pass-1"));
    child<QLineEdit>(signup, "signup-pass2")->setText(QStringLiteral("demo-pass-1"));
    child<QCheckBox>(signup, "signup-terms")->setChecked(true);
    shots.shoot(app.get(), size, QStringLiteral("signup-form"));
    child<QPushButton>(signup, "signup-submit")->click();
    if (!pumpUntil([&] { return !signup->reference().isEmpty() && !signup->busy(); }, 20s))
        return shots.fail(QStringLiteral("the sign-up form did not reach the code step"));
    shots.shoot(app.get(), size, QStringLiteral("signup-code"));
    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();

    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() != nullptr; }, 30s))
        return shots.fail(QStringLiteral("signing in did not show the home shell"));
    zelto::Routes::openContacts(app->findChild<zelto::HomeShell *>());
    if (!pumpUntil([&] {
            auto *contacts = app->findChild<zelto::ContactsScreen *>();
            return contacts && !contacts->loading() && contacts->isVisible();
        }, 30s))
        return shots.fail(QStringLiteral("the contacts screen did not load"));
    shots.shoot(app.get(), size, QStringLiteral("contacts"));

    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();
    signOutOfHome(app.get());
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 30s))
        shots.fail(QStringLiteral("signing out did not return to the login screen"));
    app.reset();
    pumpEvents();
}

// The window's picture with its open popovers drawn where they stand (a
// popover is a window of its own).
std::unique_ptr<QLabel> withPopups(QWidget *window) {
    QPixmap shot = window->grab();
    QPainter p(&shot);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::Popup && w->parentWidget() == window)
            p.drawPixmap(w->mapToGlobal(QPoint(0, 0)) - window->mapToGlobal(QPoint(0, 0)), w->grab());
    auto *label = new QLabel;
    label->setPixmap(shot);
    label->resize(shot.size() / shot.devicePixelRatio());
    return std::unique_ptr<QLabel>(label);
}

// The agents page ("screen:ai") opened from the workspace menu, on both sides
// of its 760 px two-pane width (the page area of a 1600 px window, then a
// narrow window), each time with a conversation chosen.
void shootAgents(Shooter &shots, const QString &email, const QString &password) {
    constexpr Size wide{"wide", 1600, 900}, narrow{"narrow", 420, 780};
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(wide.width, wide.height);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && zelto::MenuStore::I().menu().value() &&
                                !zelto::ChatController::I().agents.value().isEmpty(); }, 30s))
        return shots.fail(QStringLiteral("the home shell did not load the menu and the agents"));
    zelto::MenuItemData item;
    item.key = QStringLiteral("ai");
    item.target = QStringLiteral("screen:ai");
    app->findChild<zelto::HomeShell *>()->openTarget(item);
    // The translator's room, beside the list or pushed on the page.
    auto roomShown = [&] {
        for (auto *room : app->findChildren<zelto::ChatRoomScreen *>()) {
            const auto c = zelto::ChatController::I().conversation(room->conversationId());
            if (room->isVisible() && c && c->otherUser && c->otherUser->id == 9101) return true;
        }
        return false;
    };
    for (const Size &size : {narrow, wide}) {
        app->resize(size.width, size.height);
        pumpEvents();
        if (!pumpUntil([&] { return app->findChild<QAbstractButton *>(QStringLiteral("agent-row-9101")) != nullptr; }, 30s))
            return shots.fail(QStringLiteral("the agents page did not list the demo agents"));
        shots.shoot(app.get(), size, QStringLiteral("agents"));
        app->findChild<QAbstractButton *>(QStringLiteral("agent-row-9101"))->click();
        if (!pumpUntil(roomShown, 30s)) return shots.fail(QStringLiteral("an agent did not open its conversation"));
        shots.shoot(app.get(), size, QStringLiteral("agents-room"));
        if (auto *page = zelto::DesktopPane::I().currentPage()) page->navigator()->popToFirst();
        pumpEvents();
    }
    // The office and the mail entries of the menu, in the wide window.
    for (const char *module : {"office", "ormail"}) {
        zelto::MenuItemData entry;
        entry.key = QString::fromLatin1(module);
        entry.target = QStringLiteral("screen:") + entry.key;
        app->findChild<zelto::HomeShell *>()->openTarget(entry);
        const bool office = entry.key == u"office";
        if (!pumpUntil([&] {
                QWidget *screen = office ? static_cast<QWidget *>(app->findChild<zelto::OfficeScreen *>())
                                         : static_cast<QWidget *>(app->findChild<zelto::OrmailScreen *>());
                return screen && screen->isVisible();
            }, 30s))
            return shots.fail(QStringLiteral("the %1 entry did not open").arg(entry.key));
        pumpUntil([] { return false; }, 1500ms);  // its first reply
        shots.shoot(app.get(), wide, office ? QStringLiteral("office") : QStringLiteral("mail"));
    }
    // The people tab and a conversation's menu (a popover), in the wide window.
    for (const QString &key : QStringList(zelto::DesktopPane::I().pageKeys())) zelto::DesktopPane::I().removePage(key);
    auto *shell = app->findChild<zelto::HomeShell *>();
    for (const Size &size : {wide}) {
        app->resize(size.width, size.height);
        shell->selectTab(zelto::HomeTab::people);
        pumpEvents();
        shots.shoot(app.get(), size, QStringLiteral("people"));
        shell->selectTab(zelto::HomeTab::chats);
        pumpEvents();
        const qint64 id = zelto::ChatController::I().conversations.value().front().id;
        auto menu = testing_support::start(zelto::HomeShell::conversationMenu(shell, id));
        const auto entry = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->findChild<QWidget *>(QStringLiteral("menu-entry-open"))) return true;
            return false;
        };
        if (!pumpUntil(entry, 10s)) return shots.fail(QStringLiteral("the conversation menu did not show"));
        pumpUntil([] { return false; }, 300ms);  // its fade
        shots.shoot(withPopups(app.get()).get(), size, QStringLiteral("conversation-menu"));
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        if (!pumpUntil([&] { return menu.done(); }, 10s)) return shots.fail(QStringLiteral("the conversation menu did not close"));
    }
    signOutOfHome(app.get());
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 30s))
        shots.fail(QStringLiteral("signing out did not return to the login screen"));
    app.reset();
    pumpEvents();
}

// The menus gallery: a menu, a sheet, and a filter bar with two active groups
// (also with its panel open), each in a narrow and a wide window. A popover is
// a window of its own: it is drawn onto the window's picture where it stands.
void shootMenuGallery(Shooter &shots) {
    zelto::loadIconFonts();
    const auto composite = withPopups;
    auto closeAll = [](QWidget *window) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        pumpEvents();
        Q_UNUSED(window);
    };
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, size.height);
        auto *nav = new framework::Navigator(&window);
        nav->resize(size.width, size.height);
        nav->makeRoot();
        auto *screen = new QWidget;
        screen->setStyleSheet(QStringLiteral("background: #F8FAFC;"));
        framework::detach(nav->push(screen, QStringLiteral("gallery")));

        QList<zelto::FilterGroupSpec> groups{
            {QStringLiteral("status"), zelto::fbStatus(),
             {{QStringLiteral("all"), QStringLiteral("All"), 24, false},
              {QStringLiteral("pending"), QStringLiteral("Waiting"), 3, true},
              {QStringLiteral("resolved"), QStringLiteral("Resolved"), 21, false}},
             QStringLiteral("resolved"), QStringLiteral("all"), [](const QString &) {}},
            {QStringLiteral("show"), zelto::fbShow(),
             {{QStringLiteral("all"), QStringLiteral("All"), {}, false},
              {QStringLiteral("company"), QStringLiteral("Company"), {}, false},
              {QStringLiteral("personal"), QStringLiteral("Personal"), {}, false}},
             QStringLiteral("company"), QStringLiteral("all"), [](const QString &) {}}};
        zelto::CompactFilterBar::Fields fields;
        fields.hint = QStringLiteral("Search conversations");
        fields.groups = groups;
        fields.footer = QStringLiteral("Filters are remembered for this tab.");
        fields.inset = QMargins(12, 10, 12, 8);
        fields.keyPrefix = QStringLiteral("gallery-filters");
        auto *bar = new zelto::CompactFilterBar(std::move(fields), screen);
        bar->setGeometry(0, 0, size.width, 84);
        auto *more = new QPushButton(QStringLiteral("⋯"), screen);
        more->setGeometry(size.width - 56, 120, 40, 36);
        window.show();
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("gallery-filter-bar"));

        bar->openPanel();
        pumpEvents();
        shots.shoot(composite(&window).get(), size, QStringLiteral("gallery-filter-panel"));
        closeAll(&window);

        QList<zelto::MenuEntry> entries;
        auto entry = [](const char *value, const char *label, char32_t icon) {
            zelto::MenuEntry e;
            e.value = QString::fromLatin1(value);
            e.label = QString::fromUtf8(label);
            e.icon = icon;
            return e;
        };
        entries << entry("reply", "Reply", zelto::lucide::kArrowLeft) << entry("open", "Open beside", zelto::lucide::kEye);
        entries.last().hint = QStringLiteral("Ctrl+Enter");
        entries << entry("pin", "Pinned", zelto::lucide::kLock);
        entries.last().checked = true;
        entries << entry("mail", "Send by e-mail", zelto::lucide::kMail);
        entries.last().enabled = false;
        entries << entry("delete", "Delete conversation", zelto::lucide::kX);
        entries.last().danger = true;
        entries.last().separator = true;
        entries.last().section = QStringLiteral("Danger zone");
        zelto::MenuOptions options;
        options.anchor = more;
        options.title = QStringLiteral("Sales team");
        options.subtitle = QStringLiteral("12 members · last message 5 min ago");
        framework::detach(zelto::showAdaptiveMenu(screen, entries, options));
        pumpEvents();
        shots.shoot(composite(&window).get(), size, QStringLiteral("gallery-menu"));
        closeAll(&window);

        framework::detach(zelto::showAdaptiveSheet(screen, [] {
            auto *content = new QLabel(QStringLiteral(
                "<b>Report this contact</b><p>Tell us what happened. The conversation stays on your side; "
                "the report goes to the company's administrators.</p>"));
            content->setWordWrap(true);
            content->setMinimumWidth(280);
            content->setContentsMargins(8, 8, 8, 8);
            return content;
        }));
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("gallery-sheet"));
        closeAll(&window);
    }
}

// The visitor waiting queue with one item of each kind, narrow and wide.
void shootQueueSection(Shooter &shots) {
    const zelto::Json items = zelto::Json::array({
        {{"thread_id", 9011}, {"kind", "site"}, {"name", "Mika Sato"}, {"company", "Osaka Trading"}, {"pending", true},
         {"last_message_at", "2026-12-15 09:12:00"}, {"preview", "Hello, do you ship to Osaka?"}},
        {{"thread_id", 9012}, {"kind", "supplier_portal"}, {"name", "Kenji Mori"}, {"context_code", "Q-2041"},
         {"assigned_user_name", "Aiko Tanaka"}, {"last_message_at", "2026-12-15 08:40:00"}, {"preview", "The parts are ready."}},
        {{"thread_id", 9013}, {"kind", "client_portal"}, {"name", ""}, {"last_message_at", "2026-12-14 17:05:00"}},
    });
    const auto queue = zelto::ExternalQueue::fromJson(zelto::Json{{"items", items}});
    for (const Size &size : kSizes) {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(size.width, 420);
        auto *box = new QVBoxLayout(&window);
        box->addWidget(new zelto::ExternalQueueSection(queue ? queue->items : QList<zelto::ExternalQueueItem>{}, {}, {}));
        box->addStretch(1);
        window.show();
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("queue"));
    }
}

// The notice in both window sizes, and each kind of generation placeholder
// running and failed, side by side.
void shootNoticeAndPlaceholders(Shooter &shots) {
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, size.height);
        auto *nav = new framework::Navigator(&window);
        nav->resize(window.size());
        nav->makeRoot();
        auto *home = new QWidget;
        framework::detach(nav->push(home, QStringLiteral("home")));
        window.show();
        pumpEvents();
        auto notice = testing_support::start(zelto::showNoticeDialog(
            home, QStringLiteral("While you are signed in, the place of your connection is recorded from its network address."),
            QStringLiteral("Got it"),
            {{QStringLiteral("lock"), QStringLiteral("Only your company's administrators can see it.")},
             {QStringLiteral("schedule"), QStringLiteral("Records are kept for 90 days.")},
             {QStringLiteral("gps_off"), QStringLiteral("No GPS position is read.")}},
            QStringLiteral("Connection location")));
        if (!pumpUntil([&] { return child<QPushButton>(&window, "loc-notice-ok") != nullptr; }, 10s))
            return shots.fail(QStringLiteral("the notice did not show"));
        shots.shoot(&window, size, QStringLiteral("notice"));
        child<QPushButton>(&window, "loc-notice-ok")->click();
        if (!pumpUntil([&] { return notice.done(); }, 10s)) return shots.fail(QStringLiteral("the notice did not close"));
    }
    const qint64 now = framework::Clock::I().wallMicros() / 1000;
    const Size card{"card", 820, 420};
    for (const char *phase : {"image", "dxf", "model3d"}) {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(card.width, card.height);
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(20);
        const zelto::Json size{{"width", 1024}, {"height", 768}};
        zelto::Json failed{{"state", "error"}, {"width", 1024}, {"height", 768}};
        row->addWidget(new zelto::GenPlaceholder({QString::fromLatin1(phase), size, now - 12000, 360}), 0, Qt::AlignTop);
        row->addWidget(new zelto::GenPlaceholder({QString::fromLatin1(phase), failed, now - 60000, 360}), 0, Qt::AlignTop);
        row->addStretch(1);
        window.show();
        pumpEvents();
        shots.shoot(&window, card, QStringLiteral("placeholder-%1").arg(QLatin1String(phase)));
    }
}

// The website-chat hand-off bar in each state (stacked, as in a room), its
// visitor menu at More, the hand-off sheet, the item menu (popover wide,
// sheet with its heading narrow) and the confirmation dialog, plain and red.
void shootSiteActions(Shooter &shots) {
    using zelto::Json;
    zelto::loadIconFonts();
    const auto closeAll = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        pumpEvents();
    };
    const bool signedInHere = zelto::signedInUserId() <= 0;
    if (signedInHere) {
        zelto::ChatUser user;
        user.id = 1;
        user.name = QStringLiteral("Demo User");
        testing_support::await(zelto::Session::I().login(QStringLiteral("shots"), user));
    }
    const qint64 me = zelto::signedInUserId();
    const Json portal{{"kind", "supplier_portal"}};
    const Json states[] = {
        {{"id", 7361}, {"source", "site"}, {"site_status", "open"}, {"name", "Open, nobody's"}},
        {{"id", 7362}, {"source", "site"}, {"site_status", "open"}, {"assigned_user_id", me}, {"name", "Open, mine"}},
        {{"id", 7363}, {"source", "site"}, {"site_status", "resolved"}, {"thread_id", 97363}, {"name", "Resolved"}},
        {{"id", 7364}, {"source", "site"}, {"site_status", "archived"}, {"name", "Archived, no thread"}},
        {{"id", 7365}, {"source", "portal"}, {"external", portal}, {"name", "Weber Metals GmbH"}},
    };
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, size.height);
        auto *nav = new framework::Navigator(&window);
        nav->resize(size.width, size.height);
        nav->makeRoot();
        auto *room = new QWidget;
        room->setStyleSheet(QStringLiteral("background: #F1F5F9;"));
        auto *column = new QVBoxLayout(room);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        QList<zelto::SiteActionsBar *> bars;
        for (const Json &state : states) {
            Json m = state;
            m["type"] = "direct";
            auto *caption = new QLabel(QString::fromStdString(m["name"].get<std::string>()));
            caption->setContentsMargins(12, 0, 0, 0);
            column->addWidget(caption);
            bars << new zelto::SiteActionsBar(zelto::Conversation::fromJson(m));
            column->addWidget(bars.last());
        }
        column->addStretch(1);
        framework::detach(nav->push(room, QStringLiteral("room")));
        window.show();
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("site-actions"));

        zelto::ChatController::I().canDeleteConversations = true;
        if (auto *more = bars.first()->findChild<QPushButton *>(QStringLiteral("site-action-more"))) {
            more->click();
            pumpEvents();
            shots.shoot(withPopups(&window).get(), size, QStringLiteral("site-more-menu"));
            closeAll();
        }
        zelto::ChatController::I().canDeleteConversations = false;
        if (auto *transfer = bars.first()->findChild<QPushButton *>(QStringLiteral("site-action-transfer"))) {
            transfer->click();
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("site-transfer"));
            closeAll();
        }

        QList<zelto::SheetAction> actions{
            {QStringLiteral("open"), QStringLiteral("Open"), zelto::lucide::kMessageCircle, false, {}},
            {QStringLiteral("open_beside"), QStringLiteral("Open beside"), zelto::lucide::kPanelRight, false,
             QStringLiteral("Ctrl+Enter")},
            {QStringLiteral("pin"), QStringLiteral("Pin"), zelto::lucide::kPin, false, {}},
            {QStringLiteral("delete"), QStringLiteral("Delete conversation"), zelto::lucide::kTrash, true, {}}};
        framework::detach(zelto::showItemMenu(room, actions, QStringLiteral("Can I order 200 units at once?"),
                                              QStringLiteral("Website: bulk order")));
        pumpEvents();
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("item-menu"));
        closeAll();

        for (const bool danger : {false, true}) {
            framework::detach(zelto::confirmDialog(
                room,
                danger ? QStringLiteral("The conversation with \"Website: bulk order\" and all its messages will be "
                                        "deleted for everyone.")
                       : QStringLiteral("Open a conversation with Aiko Tanaka?"),
                danger ? QStringLiteral("Delete") : QStringLiteral("Open"), danger));
            pumpEvents();
            shots.shoot(&window, size, danger ? QStringLiteral("confirm-danger") : QStringLiteral("confirm"));
            closeAll();
        }
    }
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

// The chat room with a message of every kind, at its newest end and scrolled
// up, a file dragged over it, and the empty self-memo room; no server: the
// engine's lists are set directly and the pictures are put in the image cache.
void shootRoomKinds(Shooter &shots) {
    using devserver::DemoRoom;
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    engine.conversations.force({zelto::Conversation::fromJson(DemoRoom::conversations(7)[0]),
                                zelto::Conversation::fromJson(zelto::Json{{"id", 9303}, {"type", "self"}, {"name", "Me (notes)"}})});
    QList<zelto::Message> messages;
    for (const zelto::Json &m : DemoRoom::kindsMessages(7, QString())) messages << zelto::Message::fromJson(m, DemoRoom::kKindsId);
    for (const zelto::Message &m : messages)
        if (!m.attachmentUrl.isEmpty())
            if (const auto bytes = DemoRoom::file(m.attachmentUrl.section(u'/', -1)))
                framework::ImageCache::I().store(zelto::NetImage::cacheKey(m.attachmentUrl), *bytes);
    engine.messagesFor(DemoRoom::kKindsId)->force(messages);
    for (const Size &size : kSizes) {
        zelto::ChatRoomScreen room(DemoRoom::kKindsId, true);
        room.resize(size.width, size.height);
        room.show();
        pumpUntil([&] { return false; }, 1500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds"));
        room.list()->setOffset(room.list()->offset() + size.height * 0.8);
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds-up"));
        room.list()->setOffset(room.list()->offset() + size.height * 0.8);
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds-more"));
        room.list()->setOffset(room.list()->maxOffset());
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds-top"));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral(ZELTO_DEVSERVER_WORKSPACE))});
        QDragEnterEvent enter(QPoint(size.width / 2, size.height / 2), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&room, &enter);
        pumpEvents();
        shots.shoot(&room, size, QStringLiteral("chat-room-drop"));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&room, &leave);
        zelto::ChatRoomScreen self(9303, true);
        self.resize(size.width, size.height);
        self.show();
        pumpEvents();
        shots.shoot(&self, size, QStringLiteral("chat-room-self-memo"));
    }
    engine.seams.syncConversation = nullptr;
}


// Every avatar ring at four sizes, the presence dots and story rings, then
// profile cards with and without ring, status, banner and handle.
void shootPeopleDecorations(Shooter &shots) {
    const Size gallery{"gallery", 1180, 560};
    {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(gallery.width, gallery.height);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        QStringList rings = zelto::avatarDecorations();
        rings << QStringLiteral("ocean") << QStringLiteral("mint") << QStringLiteral("amber") << QStringLiteral("violet")
              << QStringLiteral("coral") << QStringLiteral("slate");
        for (const double size : {20.0, 36.0, 56.0, 84.0}) {
            auto *row = new QHBoxLayout;
            row->setSpacing(8);
            for (int i = 0; i < rings.size(); ++i)
                row->addWidget(new zelto::Avatar({.name = rings[i], .seed = zelto::Json(i), .dimension = size, .ring = rings[i]}),
                               0, Qt::AlignCenter);
            row->addStretch(1);
            column->addLayout(row);
        }
        auto *dots = new QHBoxLayout;
        dots->setSpacing(12);
        for (const int size : {10, 16, 26})
            for (const char *presence : {"online", "away", "busy", "offline"})
                dots->addWidget(new zelto::PresenceDot(QString::fromLatin1(presence), size), 0, Qt::AlignCenter);
        dots->addSpacing(24);
        for (int n : {1, 3, 8, 14}) {
            zelto::StoryAuthor author{.userId = 9400 + n, .stories = {}};
            for (int i = 0; i < n; ++i) author.stories << zelto::Story{i + 1, i % 3 == 0};
            dots->addWidget(new zelto::StoryAvatarRing(author, 64, [n](double size) -> QWidget * {
                return new zelto::Avatar({.name = QStringLiteral("Story %1").arg(n), .seed = zelto::Json(n), .dimension = size, .ring = QString()});
            }), 0, Qt::AlignCenter);
        }
        dots->addStretch(1);
        column->addLayout(dots);
        column->addStretch(1);
        window.show();
        pumpEvents();
        shots.shoot(&window, gallery, QStringLiteral("avatar-rings"));
    }

    auto &store = zelto::AvatarRings::I();
    store.note(9301, QStringLiteral("gold"));
    store.noteStatus(9301, zelto::CustomStatus{QStringLiteral("☕"), QStringLiteral("Coffee break, back soon"), std::nullopt});
    store.noteBanner(9301, zelto::ProfileBanner{QStringLiteral("#0D6EFD"), QString()});
    store.note(9303, QStringLiteral("mint"));
    store.noteStatus(9303, zelto::CustomStatus{QStringLiteral("🌸"),
                                               QStringLiteral("Cherry blossoms in Ueno today, anyone joining for lunch by the pond?"),
                                               std::nullopt});
    QImage art(720, 208, QImage::Format_RGB32);
    {
        QPainter p(&art);
        QLinearGradient g(0, 0, 720, 208);
        g.setColorAt(0, QColor(0x2DD4BF));
        g.setColorAt(1, QColor(0x6366F1));
        p.fillRect(art.rect(), g);
    }
    QByteArray artBytes;
    QBuffer artBuffer(&artBytes);
    artBuffer.open(QIODevice::WriteOnly);
    art.save(&artBuffer, "PNG");
    for (const Size &size : kSizes) {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(size.width, 560);
        auto *box = new QBoxLayout(size.width < 600 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, &window);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(16);
        auto *badge = new QLabel(QStringLiteral("Admin"));
        badge->setStyleSheet(QStringLiteral("background: #EFF6FF; color: #0A58CA; border-radius: 8px; padding: 2px 8px; font-size: 12px;"));
        box->addWidget(new zelto::ProfileCard({.userId = 9301, .name = QStringLiteral("Aiko Tanaka"),
                                               .handle = QStringLiteral("@aiko"), .subtitle = QStringLiteral("Sales · Tokyo office"),
                                               .presence = QStringLiteral("online"), .badges = {badge}}),
                       1, Qt::AlignTop);
        if (size.width >= 600) {
            box->addWidget(new zelto::ProfileCard({.userId = 9302, .name = QStringLiteral("Bruno Silva"),
                                                   .handle = QString(), .subtitle = QStringLiteral("Support"),
                                                   .presence = QStringLiteral("away"),
                                                   .statusHint = QStringLiteral("What are you up to?")}),
                           1, Qt::AlignTop);
            box->addWidget(new zelto::ProfileCard({.userId = 9303, .name = QStringLiteral("Fernanda Reis"),
                                                   .handle = QStringLiteral("fernanda@zelto.test"),
                                                   .presence = QStringLiteral("busy"), .bannerBytes = artBytes}),
                           1, Qt::AlignTop);
        }
        box->addStretch(1);
        window.show();
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("profile-card"));
    }
}
// The voice-note controls (the microphone button, the recording bar held,
// locked, paused and in the preview) and the voice message player in its
// states, on fake audio and a fake clock standing at fixed times.
void shootVoice(Shooter &shots) {
    framework::FakeClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 200)));
    framework::Clock::install(&clock);
    {
        testing_support::FakeAudio audio;
        audio.configureRecorder = [](testing_support::FakeAudioRecorder &r) {
            r.levelScript = {-30, -18, -8, -3, -12, -25, -40, -15, -6, -20, -33, -10};
        };
        QWidget window;
        // White behind the window only: a bare style sheet would paint every label inside.
        window.setObjectName(QStringLiteral("voice-shots"));
        window.setStyleSheet(QStringLiteral("#voice-shots { background: white; }"));
        window.resize(760, 700);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        std::vector<std::unique_ptr<zelto::VoiceRecorderController>> controllers;
        auto recordingRow = [&](const char *stage) {
            auto c = std::make_unique<zelto::VoiceRecorderController>([](bool) {}, [](zelto::VoiceSend) -> QCoro::Task<void> { co_return; });
            const QString s = QString::fromLatin1(stage);
            auto started = testing_support::start(c->start(s != QLatin1String("holding")));
            pumpUntil([&] { return started.done(); }, 5s);
            clock.advance(s == QLatin1String("preview") ? 14000ms : 7000ms);
            if (s == QLatin1String("holding")) c->moveHold(QPointF(-60, -45));
            if (s == QLatin1String("paused")) {
                auto paused = testing_support::start(c->togglePause());
                pumpUntil([&] { return paused.done(); }, 5s);
            }
            if (s == QLatin1String("preview")) {
                auto stopped = testing_support::start(c->stopToPreview());
                pumpUntil([&] { return stopped.done(); }, 5s);
                auto seek = testing_support::start(c->seekPreview(0.35));
                pumpUntil([&] { return seek.done(); }, 5s);
            }
            auto *row = new QHBoxLayout;
            row->setSpacing(10);
            auto *label = new QLabel(s);
            label->setFixedWidth(70);
            row->addWidget(label);
            row->addWidget(new zelto::VoiceRecordingBar(c.get()), 1);
            if (s == QLatin1String("holding")) row->addWidget(new zelto::MicHoldButton(c.get()));
            column->addLayout(row);
            controllers.push_back(std::move(c));
        };
        {
            auto idle = std::make_unique<zelto::VoiceRecorderController>([](bool) {}, [](zelto::VoiceSend) -> QCoro::Task<void> { co_return; });
            auto *row = new QHBoxLayout;
            row->addWidget(new QLabel(QStringLiteral("idle")));
            row->addStretch(1);
            auto *off = new zelto::MicHoldButton(idle.get());
            off->setMicEnabled(false);
            row->addWidget(off);
            row->addWidget(new zelto::MicHoldButton(idle.get()));
            column->addLayout(row);
            controllers.push_back(std::move(idle));
        }
        for (const char *stage : {"holding", "locked", "paused", "preview"}) recordingRow(stage);

        zelto::ChatController::I().uploadProgress.set({{QStringLiteral("c-voice"), 0.43}});
        auto bubbleOn = [&](zelto::AudioBubbleParams p, QGridLayout *grid, int r, int col) {
            auto *frame = new QFrame;
            frame->setObjectName(QStringLiteral("voice-bubble-frame"));
            frame->setStyleSheet(p.mine ? QStringLiteral("#voice-bubble-frame { background: #0D6EFD; border-radius: 14px; }")
                                        : QStringLiteral("#voice-bubble-frame { background: #F1F5F9; border-radius: 14px; }"));
            auto *in = new QHBoxLayout(frame);
            in->setContentsMargins(12, 10, 12, 10);
            auto *b = new zelto::AudioBubble(std::move(p));
            b->setStyleSheet(QString());
            in->addWidget(b);
            grid->addWidget(frame, r, col, Qt::AlignLeft);
            return b;
        };
        auto note = [](qint64 id, bool mine, qint64 ms) {
            zelto::AudioBubbleParams p;
            p.url = QStringLiteral("/tmp/zelto-demo-%1.m4a").arg(id);
            p.mine = mine;
            p.title = QStringLiteral("audio-20260115-095512.m4a");
            p.durationMs = ms;
            p.messageId = id;
            for (int i = 0; i < 64; ++i) p.waveform << 8 + (i * 37 + id * 11) % 92;
            return p;
        };
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(10);
        bubbleOn(note(9101, false, 14000), grid, 0, 0);  // unheard
        auto *playing = bubbleOn(note(9102, false, 95000), grid, 0, 1);
        zelto::AudioBubbleParams uploading = note(0, true, 8000);
        uploading.uploadKey = QStringLiteral("c-voice");
        bubbleOn(uploading, grid, 1, 0);
        bubbleOn(note(9103, true, 21000), grid, 1, 1);
        zelto::AudioBubbleParams gated = note(9104, false, 32000);
        gated.autoAllowed = false;
        gated.sizeBytes = 262144;
        bubbleOn(gated, grid, 2, 0);
        zelto::AudioBubbleParams file = note(9105, false, 185000);
        file.title = QStringLiteral("meeting-summary.mp3");
        bubbleOn(file, grid, 2, 1);
        column->addLayout(grid);
        column->addStretch(1);
        window.show();
        pumpEvents();
        playing->cycleSpeed();
        auto play = testing_support::start(playing->toggle());
        pumpUntil([&] { return play.done(); }, 5s);
        if (auto *p = audio.player(audio.playerCount() - 1)) p->reportPosition(38000ms);
        clock.advance(250ms);
        pumpEvents();
        shots.shoot(&window, Size{"wide", 760, 700}, QStringLiteral("voice"));
        for (auto &c : controllers) {
            auto cancelled = testing_support::start(c->cancel());
            pumpUntil([&] { return cancelled.done(); }, 5s);
        }
        zelto::ChatController::I().uploadProgress.set({});
    }
    pumpEvents();
    framework::Clock::install(nullptr);
}

// Around the bubbles: replies, link previews of every kind, read strips,
// internal notes and automatic lines, the tool panel; collapsed, then with the
// note and the tool panel opened. No server: the previews are put in the
// engine's map and their pictures in the image cache.
void shootBubbleAccessories(Shooter &shots) {
    using devserver::DemoAccessories;
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    engine.conversations.force({zelto::Conversation::fromJson(DemoAccessories::conversation())});
    QList<zelto::Message> messages;
    for (const zelto::Json &m : DemoAccessories::messages(7)) messages << zelto::Message::fromJson(m, DemoAccessories::kConversationId);
    engine.messagesFor(DemoAccessories::kConversationId)->force(messages);
    QMap<QString, zelto::LinkPreview> previews;
    for (const char *kind : {"plain", "image-only", "audio", "moved"}) {
        testing_support::RecordedRequest request;
        request.form = {{QStringLiteral("url"), testing_support::fakeLinkAddress(QString::fromLatin1(kind))}};
        const auto body = zelto::Json::parse(testing_support::fakeLinkPreview(request).body.toStdString());
        previews.insert(request.form[0].second, zelto::LinkPreview::fromJson(body["preview"], request.form[0].second));
    }
    engine.linkPreviews.force(previews);
    if (const auto bytes = devserver::DemoRoom::file(QStringLiteral("photo.jpg")))
        framework::ImageCache::I().store(zelto::NetImage::cacheKey(QStringLiteral("https://images.zelto.test/orchard.png")), *bytes);
    for (const Size &size : kSizes) {
        zelto::ChatRoomScreen room(DemoAccessories::kConversationId, true);
        room.resize(size.width, size.height);
        room.show();
        pumpUntil([&] { return false; }, 1500ms);
        shots.shoot(&room, size, QStringLiteral("bubble-accessories"));
        // Open the note and the tool panel, then look at the older half.
        for (const zelto::Message &m : messages) {
            zelto::BubbleHit hit;
            hit.part = m.isInternalNote() ? zelto::BubbleHit::Part::NoteToggle : zelto::BubbleHit::Part::ToolsToggle;
            if (m.isInternalNote() || m.toolActivity()) room.list()->accessories().click(hit, m.key(), m);
        }
        pumpUntil([&] { return false; }, 300ms);
        shots.shoot(&room, size, QStringLiteral("bubble-accessories-open"));
        room.list()->setOffset(room.list()->maxOffset());
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("bubble-accessories-top"));
    }
    engine.seams.syncConversation = nullptr;
    engine.linkPreviews.force({});
}

// The room header of every kind (alone, beside another panel, with live
// activity), the conversation tiles in their states, and the activity
// bubble's three forms.
void shootHeaderTilesAndActivity(Shooter &shots) {
    using devserver::DemoHeader;
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    zelto::Json ws{{"chat", {{"actions", {{"bootstrap", {{"conversations", zelto::Json::array()}}}}}}}};
    DemoHeader::addTo(ws);
    QList<zelto::Conversation> list;
    for (const zelto::Json &c : ws["chat"]["actions"]["bootstrap"]["conversations"]) list << zelto::Conversation::fromJson(c);
    list << zelto::Conversation::fromJson(zelto::Json{{"id", 9120}, {"type", "self"}, {"name", "Notes"}});
    engine.conversations.force(list);
    zelto::AvatarRings::I().noteStatus(2, zelto::CustomStatus{QStringLiteral("🌴"), QStringLiteral("Back on Monday"), std::nullopt});

    // Headers: one under the other in a 760-wide column.
    auto headers = [&](const QString &name, const std::function<void()> &before) {
        QWidget column;
        column.setStyleSheet(QStringLiteral("background: #F1F5F9;"));
        auto *col = new QVBoxLayout(&column);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        if (before) before();
        for (const zelto::Conversation &c : list) col->addWidget(new zelto::ChatRoomHeader(c.id, false, &column));
        col->addWidget(new zelto::ChatRoomHeader(424242, false, &column));  // unknown to the engine
        column.resize(760, 10);
        column.adjustSize();
        column.resize(760, column.sizeHint().height());
        column.show();
        pumpUntil([] { return false; }, 400ms);
        shots.shoot(&column, Size{"wide", 760, 0}, name);
    };
    headers(QStringLiteral("room-headers"), {});
    zelto::Activity a;
    a.userId = 2;
    a.userName = QStringLiteral("Aiko Tanaka");
    a.phase = QStringLiteral("typing");
    zelto::Activity b = a;
    b.userId = 3;
    b.userName = QStringLiteral("Bruno Silva");
    zelto::Activity agent;
    agent.userId = DemoHeader::kAgentUserId;
    agent.userName = QStringLiteral("Orion");
    agent.phase = QStringLiteral("thinking");
    agent.isAgent = true;
    agent.etaAt = zelto::activityNowMs() + 150000;
    agent.etaLabels = {{QStringLiteral("en"), QStringLiteral("about {n} min left")}};
    zelto::Activity recording = a;
    recording.phase = QStringLiteral("recording");
    headers(QStringLiteral("room-headers-activity"), [&] {
        engine.activities.set({{DemoHeader::kGroupId, {a, b}}, {DemoHeader::kBotId, {agent}}, {DemoHeader::kDirectId, {recording}}});
    });
    engine.activities.set({});

    // A panel beside another: small buttons, maximise and close, the "new" badge.
    {
        zelto::DesktopPane &pane = zelto::DesktopPane::I();
        pane.setLayout(true, 1400);
        pane.setCapacity(6);
        pane.open(DemoHeader::kDirectId);
        (void)pane.openBeside(DemoHeader::kGroupId);
        zelto::PanelControls::I().attentionOf = [](qint64 id) { return id == DemoHeader::kGroupId ? 3 : 0; };
        QWidget window;
        window.resize(900, 80);
        auto *panels = new QWidget(&window);
        panels->setObjectName(QStringLiteral("pane-panels"));
        auto *row = new QHBoxLayout(panels);
        row->setContentsMargins(0, 0, 0, 0);
        auto *one = new zelto::ChatRoomScreen(DemoHeader::kDirectId, true, panels);
        auto *two = new zelto::ChatRoomScreen(DemoHeader::kGroupId, true, panels);
        row->addWidget(one);
        row->addWidget(two);
        panels->resize(900, 80);
        window.show();
        pumpUntil([] { return false; }, 400ms);
        QWidget strip;
        auto *col = new QVBoxLayout(&strip);
        col->setContentsMargins(0, 0, 0, 0);
        auto *shotOne = new QLabel(&strip);
        shotOne->setPixmap(one->header()->grab());
        auto *shotTwo = new QLabel(&strip);
        shotTwo->setPixmap(two->header()->grab());
        col->addWidget(shotOne);
        col->addWidget(shotTwo);
        strip.adjustSize();
        shots.shoot(&strip, Size{"wide", 450, 0}, QStringLiteral("room-headers-panels"));
        zelto::PanelControls::I().resetForTesting();
        pane.clear();
    }

    // Tiles in their states, painted as the lists paint them.
    {
        struct TileCase {
            qint64 id;
            std::function<void(zelto::ConversationTileData &)> marks;
            QList<zelto::Activity> activities;
        };
        const QList<TileCase> cases = {
            {DemoHeader::kDirectId, [](auto &t) { t.unread = 3; t.mention = true; t.time = QStringLiteral("18:02"); }, {}},
            {DemoHeader::kDirectId, [](auto &t) { t.unread = 150; t.pinned = true; t.muted = true; t.time = QStringLiteral("Yesterday"); }, {}},
            {DemoHeader::kGroupId, [](auto &t) { t.selected = true; t.time = QStringLiteral("17:40"); }, {a, b}},
            {DemoHeader::kBotId, [](auto &t) { t.open = true; t.time = QStringLiteral("17:10"); }, {agent}},
            {9105, [](auto &t) { t.attention = 3; t.time = QStringLiteral("16:00"); }, {}},
            {9105, [](auto &t) { t.attention = 2; t.unread = 2; }, {}},
            {9106, [](auto &t) { t.time = QStringLiteral("15:22"); }, {}},
            {9107, [](auto &) {}, {}},
            {9109, [](auto &t) { t.time = QStringLiteral("Mon"); }, {}},
            {9120, [](auto &) {}, {}},
        };
        QList<zelto::ConversationTileData> tiles;
        int height = 0;
        for (const TileCase &tc : cases) {
            const auto c = engine.conversation(tc.id);
            if (!c) continue;
            zelto::ConversationTileData t;
            t.id = c->id;
            t.name = c->displayName();
            t.avatarName = c->avatarName().isEmpty() ? t.name : c->avatarName();
            t.avatarSeed = c->avatarSeed() ? c->avatarSeed() : c->id;
            tc.marks(t);
            zelto::fillConversationTile(t, *c, tc.activities);
            tiles << t;
            height += t.siteLine ? 84 : 64;
        }
        QImage image(380, height, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            int y = 0;
            for (const auto &t : tiles) {
                const int h = t.siteLine ? 84 : 64;
                zelto::ConversationTileDelegate::paintTile(&p, QRect(0, y, 380, h), t, false);
                y += h;
            }
        }
        QLabel label;
        label.setPixmap(QPixmap::fromImage(image));
        label.resize(image.size());
        shots.shoot(&label, Size{"wide", 380, height}, QStringLiteral("conversation-tiles"));
        QWidget people;
        auto *col = new QVBoxLayout(&people);
        col->setContentsMargins(0, 0, 0, 0);
        for (const zelto::Json &u : {zelto::Json{{"id", 2}, {"name", "Aiko Tanaka"}, {"presence", "online"}, {"email", "aiko@zelto.test"}},
                                     zelto::Json{{"id", 4}, {"name", "Chloe Martin"}, {"presence", "online"}, {"manual_presence", "invisible"},
                                                 {"email", "chloe@zelto.test"}},
                                     zelto::Json{{"id", 91}, {"name", "Orion"}, {"is_bot", true}, {"role_labels", {{"en", "Sales assistant"}}}},
                                     zelto::Json{{"id", 8}, {"name", "Ken Ito"}, {"contact_scope", "personal"}, {"company_name", "Kanto Steel"},
                                                 {"contact_handle", "ken"}}})
            col->addWidget(new zelto::PersonTile(zelto::ChatUser::fromJson(u), [] {}, {}, nullptr, &people));
        people.resize(380, people.sizeHint().height());
        people.show();
        pumpEvents();
        shots.shoot(&people, Size{"wide", 380, 0}, QStringLiteral("person-tiles"));
    }

    // The activity bubble: typing, an agent's draft, a generation.
    {
        zelto::Activity draft = agent;
        draft.phase = QStringLiteral("writing");
        draft.etaAt = 0;
        draft.text = QStringLiteral("Here is the summary you asked for: three open quotes, one waiting for approval, and the delivery");
        zelto::Activity image = agent;
        image.phase = QStringLiteral("image");
        image.etaAt = 0;
        image.startedAt = zelto::activityNowMs() - 12000;
        image.meta = zelto::Json{{"title", "A steel bridge at dawn"}, {"eta_seconds", 40}, {"width", 1024}, {"height", 768}};
        const QList<std::pair<QString, QList<zelto::Activity>>> forms = {
            {QStringLiteral("activity-bubble-typing"), {a, b}},
            {QStringLiteral("activity-bubble-agent"), {agent}},
            {QStringLiteral("activity-bubble-draft"), {draft}},
            {QStringLiteral("activity-bubble-image"), {image}},
        };
        for (const auto &[name, activities] : forms) {
            engine.activities.set({{DemoHeader::kBotId, activities}});
            zelto::ChatRoomScreen room(DemoHeader::kBotId, true);
            room.resize(720, 520);
            room.show();
            pumpUntil([] { return false; }, 500ms);
            shots.shoot(&room, Size{"wide", 720, 520}, name);
        }
        engine.activities.set({});
    }
    zelto::AvatarRings::I().resetForTesting();
    engine.seams.syncConversation = nullptr;
}

// Albums of two, three, four and seven photos, a mixed album, document
// albums, notification tones and the legacy card in a room; the viewer; the
// held-back placeholders.
void shootAlbums(Shooter &shots) {
    using devserver::DemoAlbums;
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    engine.conversations.force({zelto::Conversation::fromJson(DemoAlbums::conversation())});
    QList<zelto::Message> messages;
    const QString revave = qEnvironmentVariable("ZELTO_REVAVE_BASE");
    for (const zelto::Json &m : DemoAlbums::messages(7, revave)) messages << zelto::Message::fromJson(m, DemoAlbums::kAlbumsId);
    testing_support::RecordedRequest get;
    get.method = QStringLiteral("GET");
    for (const zelto::Message &m : messages) {
        for (const QString &url : {m.attachmentUrl, m.attachmentThumbnailUrl}) {
            if (!url.startsWith(QLatin1String("/demo/albums/"))) continue;
            get.path = url;
            if (const auto r = DemoAlbums::serve(get, 7, false)) framework::ImageCache::I().store(zelto::NetImage::cacheKey(url), r->body);
        }
    }
    if (const auto r = DemoAlbums::serve([&] { get.path = QStringLiteral("/demo/albums/photo-40.jpg"); return get; }(), 7, false))
        framework::ImageCache::I().store(zelto::NetImage::cacheKey(QStringLiteral("/demo/albums/photo-40.jpg")), r->body);
    engine.messagesFor(DemoAlbums::kAlbumsId)->force(messages);
    for (const Size &size : kSizes) {
        zelto::ChatRoomScreen room(DemoAlbums::kAlbumsId, true);
        room.resize(size.width, size.height);
        room.show();
        pumpUntil([&] { return false; }, 1500ms);
        shots.shoot(&room, size, QStringLiteral("albums-cards"));
        for (int i = 1; i <= 5; ++i) {
            room.list()->setOffset(room.list()->offset() + size.height * 0.8);
            pumpUntil([&] { return false; }, 600ms);
            shots.shoot(&room, size, QStringLiteral("albums-%1").arg(i));
        }
        // Held back by the policy: every tile a placeholder.
        zelto::MediaAutoDownload::I().apply({{"global", {{"wifi", zelto::Json::array()}, {"mobile", zelto::Json::array()}}}});
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("albums-held-back"));
        zelto::MediaAutoDownload::I().resetForTesting();
    }
    QList<zelto::Message> seven;
    for (const zelto::Message &m : messages)
        if (const int seed = m.attachmentName.mid(6).section(u'.', 0, 0).toInt();
            m.attachmentName.startsWith(QLatin1String("photo-")) && seed >= 10 && seed <= 16)
            seven << m;
    for (const Size &size : kSizes) {
        zelto::AlbumViewerScreen viewer(seven, 3, {}, {}, {});
        viewer.resize(size.width, size.height);
        viewer.show();
        pumpUntil([&] { return false; }, 1500ms);
        shots.shoot(&viewer, size, QStringLiteral("album-viewer"));
    }
    engine.seams.syncConversation = nullptr;
}

// The message actions: the context menu, the selection header, the forward
// sheet, the search bar with hits, the pinned banner and a swipe half-way; no
// server: the engine's lists are set directly.
void shootMessageActions(Shooter &shots) {
    using zelto::Json;
    zelto::loadIconFonts();
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    const qint64 id = 9401;
    engine.conversations.force({zelto::Conversation::fromJson(Json{{"id", id}, {"type", "group"}, {"name", "Design review"}}),
                                zelto::Conversation::fromJson(Json{{"id", 9402}, {"type", "self"}, {"name", "Me (notes)"}}),
                                zelto::Conversation::fromJson(Json{{"id", 9403}, {"type", "direct"}, {"name", "Aiko Tanaka"}}),
                                zelto::Conversation::fromJson(Json{{"id", 9404}, {"type", "group"}, {"name", "Shop floor"}})});
    const char *bodies[] = {"Morning! The new bracket drawings are up.", "Great, I'll check the tolerances today.",
                            "Pinned: the review is on Thursday at 10:00.", "Can we move the hole pattern 2 mm left?",
                            "Yes, the drawing is updated.", "The drawing for the bracket looks right to me.",
                            "Then let's freeze the drawing."};
    QList<zelto::Message> messages;
    for (int i = 0; i < 7; ++i)
        messages << zelto::Message::fromJson(Json{{"id", 9500 + i}, {"conversation_id", id}, {"sender_id", i % 2 ? 7 : 3},
                                                  {"is_mine", i % 2 == 1}, {"sender_name", i % 2 ? "Demo User" : "Rui Costa"},
                                                  {"body", bodies[i]}, {"created_at", "2026-03-04 09:1" + std::to_string(i) + ":00"},
                                                  {"is_pinned", i == 2}},
                                             id);
    engine.messagesFor(id)->force(messages);
    const auto closeAll = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        pumpEvents();
    };
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, size.height);
        auto *nav = new framework::Navigator(&window);
        nav->resize(size.width, size.height);
        nav->makeRoot();
        auto *room = new zelto::ChatRoomScreen(id, true);
        framework::detach(nav->push(room, QStringLiteral("room")));
        window.show();
        pumpUntil([] { return false; }, 500ms);
        zelto::MessageActions &actions = *room->roomActions()->actions();

        zelto::MessageActionState state;
        state.canPin = state.canForward = state.ok = true;
        const QRect row = room->list()->rowRect(room->list()->model()->rowOf(QStringLiteral("m:9503")));
        zelto::setLastPointerDown(room->list()->viewport()->mapTo(&window, row.center()));
        framework::detach(zelto::showMessageMenu(room, messages[3], state, {}));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("message-menu"));
        closeAll();
        nav->popToFirst();  // the narrow form is a sheet page
        pumpEvents();

        actions.toggleSelect(messages[4]);
        actions.toggleSelect(messages[5]);
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("message-selection"));
        actions.clearSelection();

        framework::detach(zelto::showForwardSheet(room));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("forward-sheet"));
        nav->popToFirst();
        pumpEvents();

        room->showSearch();
        room->roomActions()->searchBar()->field()->setText(QStringLiteral("drawing"));
        room->roomActions()->searchBar()->up();
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("room-search"));
        room->showSearch();

        QWidget *viewport = room->list()->viewport();
        const QRect swipeRow = room->list()->rowRect(room->list()->model()->rowOf(QStringLiteral("m:9504")));
        const QPointF start(swipeRow.left() + 200, swipeRow.center().y());
        const auto send = [viewport](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(20, 0), Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(48, 0), Qt::LeftButton);
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("swipe-reply"));
        send(QEvent::MouseButtonRelease, start, Qt::NoButton);
        engine.replyTargets.clear();
        pumpEvents();
    }
    engine.seams.syncConversation = nullptr;
}

// The composer in its states (empty, a long text with its counter, the
// mention list, the reply chip, the translation strip, the recording bar,
// the emoji popover), signed in to the demo servers.
void shootComposer(Shooter &shots, const QString &email, const QString &password) {
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(1280, 800);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && !zelto::ChatController::I().conversations.value().isEmpty(); }, 30s))
        return shots.fail(QStringLiteral("the home shell did not load for the composer"));
    app->hide();
    constexpr qint64 kGroup = 201;
    zelto::ChatController &engine = zelto::ChatController::I();
    testing_support::FakeAudio audio;
    const Size size{"wide", 900, 700};
    const auto shootState = [&](const char *name, const std::function<void(zelto::Composer *)> &setup) {
        QWidget window;
        window.setObjectName(QStringLiteral("composer-shots"));
        window.setStyleSheet(QStringLiteral("#composer-shots { background: #F8FAFC; }"));
        window.resize(size.width, size.height);
        auto *col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        col->addStretch(1);
        auto *composer = new zelto::Composer(kGroup, true, false, &window);
        col->addWidget(composer);
        window.show();
        pumpEvents();
        setup(composer);
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("composer-%1").arg(QLatin1String(name)));
        composer->controller().clear();
        engine.drafts.remove(kGroup);
    };
    shootState("empty", [](zelto::Composer *) {});
    shootState("counter", [](zelto::Composer *c) {
        QString text;
        while (text.size() < 4100) text += QStringLiteral("The quote for the fair stand is in the shared folder. ");
        c->controller().restore(text, {});
    });
    shootState("mentions", [](zelto::Composer *c) {
        c->controller().restore(QStringLiteral("Please check this @"), {});
        pumpUntil([&] { return !c->candidates().isEmpty(); }, 10s);
    });
    shootState("reply", [&](zelto::Composer *c) {
        zelto::Message target = zelto::Message::fromJson(
            zelto::Json{{"id", 88002}, {"conversation_id", kGroup}, {"sender_id", 2}, {"body", "New lead from the fair:\nthe booth by the entrance"}},
            kGroup);
        target.senderName = QStringLiteral("Aiko Tanaka");
        engine.replyTargets.insert(kGroup, target);
        c->state().focus();
        c->controller().restore(QStringLiteral("I will call them"), {});
    });
    engine.replyTargets.remove(kGroup);
    zelto::TranslationPrefs::I().apply(zelto::Json{{"conversations", {{"201", {{"send_auto", true}, {"send_lang", "ja"}}}}}});
    shootState("translation", [](zelto::Composer *c) {
        c->controller().restore(QStringLiteral("Good morning, the samples arrived today."), {});
        pumpUntil([&] { return c->autoSend()->state() == zelto::AutoSendController::State::done; }, 10s);
    });
    zelto::TranslationPrefs::I().apply(std::nullopt);
    shootState("recording", [](zelto::Composer *c) {
        auto started = testing_support::start(c->voice()->start(true));
        pumpUntil([&] { return started.done(); }, 5s);
        pumpUntil([] { return false; }, 1200ms);
    });
    shootState("emoji-popover", [](zelto::Composer *c) {
        c->togglePanel();
        pumpUntil([] { return zelto::EmojiCatalog::I().loaded(); }, 10s);
    });
    // Signed out again, so the next screens start from the login screen.
    testing_support::await(zelto::Session::I().logout());
    app.reset();
    pumpEvents();
}

// The attach menu (popover and sheet), the attach preview with several files and the crop editor.
void shootAttachIntake(Shooter &shots) {
    zelto::loadIconFonts();
    QTemporaryDir files;
    const auto waitWorkers = [] {
        for (int i = 0; i < 40; ++i) {
            QThreadPool::globalInstance()->waitForDone(25);
            pumpEvents();
        }
    };
    const auto picture = [&files](const char *name, QSize size, QColor a, QColor b) {
        QImage img(size, QImage::Format_RGB32);
        QLinearGradient g(0, 0, size.width(), size.height());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        QPainter p(&img);
        p.fillRect(img.rect(), g);
        p.setPen(QPen(Qt::white, 6));
        p.drawEllipse(QRect(size.width() / 3, size.height() / 4, size.width() / 3, size.height() / 2));
        p.end();
        const QString path = files.filePath(QString::fromLatin1(name));
        img.save(path);
        return *zelto::PendingAttachment::fromPath(path);
    };
    const QList<zelto::PendingAttachment> list = {
        picture("harbour.jpg", {1600, 1000}, QColor(0x0E, 0x74, 0x90), QColor(0xF5, 0x9E, 0x0B)),
        picture("team-photo.png", {900, 1200}, QColor(0x7C, 0x3A, 0xED), QColor(0xEC, 0x48, 0x99)),
        picture("whiteboard.webp", {1200, 800}, QColor(0x16, 0xA3, 0x4A), QColor(0xE2, 0xE8, 0xF0)),
    };
    {
        QFile pdf(files.filePath(QStringLiteral("Quote 2026-114.pdf")));
        pdf.open(QIODevice::WriteOnly);
        pdf.write(QByteArray(48213, 'x'));
    }
    QList<zelto::PendingAttachment> all = list;
    all << *zelto::PendingAttachment::fromPath(files.filePath(QStringLiteral("Quote 2026-114.pdf")));
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, size.height);
        auto *nav = new framework::Navigator(&window);
        nav->resize(size.width, size.height);
        nav->makeRoot();
        auto *room = new QWidget;
        room->setObjectName(QStringLiteral("attach-shot-room"));
        room->setStyleSheet(QStringLiteral("#attach-shot-room { background: #F8FAFC; }"));
        framework::detach(nav->push(room, QStringLiteral("room")));
        new zelto::AttachmentHost(nullptr, room);
        auto *attach = new QPushButton(QStringLiteral("+"), room);
        attach->setGeometry(12, size.height - 52, 40, 40);
        window.show();
        pumpEvents();

        framework::detach(zelto::showAttachMenu(attach, true));
        pumpEvents();
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("attach-menu"));
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        nav->popToFirst();
        pumpEvents();

        framework::detach(zelto::showAttachPreview(attach, QStringLiteral("Site visit, north side"), all));
        pumpEvents();
        auto *panel = room->findChild<zelto::AttachPreviewPanel *>();
        if (!panel) {
            shots.fail(QStringLiteral("no attach preview"));
            continue;
        }
        waitWorkers();
        panel->select(1);
        waitWorkers();
        shots.shoot(&window, size, QStringLiteral("attach-preview"));

        panel->select(0);
        framework::detach(panel->startCrop());
        waitWorkers();
        panel->setCrop(zelto::CropFractions{0.12, 0.1, 0.8, 0.86});
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("attach-crop"));
        panel->cancel();
        waitWorkers();
    }
}

// Message texts drawn from their spans (links, a mention, code, emphasis, an
// inline image, a drawing button, a heading with bullets) and a voice note
// with its player, in a room of their own; no server.
void shootMessageSpans(Shooter &shots) {
    constexpr qint64 kRoom = 9310;
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    engine.conversations.force({zelto::Conversation::fromJson(zelto::Json{{"id", kRoom}, {"type", "group"}, {"name", "Message texts"}, {"is_group", true}})});
    const QString picture = QStringLiteral("https://pictures.example/chart.png");
    if (const auto bytes = devserver::DemoRoom::file(QStringLiteral("photo.png")))
        framework::ImageCache::I().store(zelto::NetImage::cacheKey(picture), *bytes);
    const std::string drawing = "https://" + zelto::AppConfig::revaveHost().toStdString() +
                                "/api/ai/drawing_bom.php?id=0123456789abcdef0123456789abcdef&action=plandra";
    int minute = 0;
    auto msg = [&](qint64 id, qint64 sender, zelto::Json extra) {
        zelto::Json m = {{"id", id}, {"conversation_id", kRoom}, {"sender_id", sender}, {"is_mine", sender == 7},
                         {"sender_name", sender == 7 ? "Me" : sender == 4 ? "Assistant" : "Aiko Tanaka"},
                         {"created_at", QStringLiteral("2026-01-15 09:%1:00").arg(minute += 2, 2, 10, QLatin1Char('0')).toStdString()}};
        for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
        return zelto::Message::fromJson(m, kRoom);
    };
    QList<zelto::Message> messages{
        msg(1, 2, {{"body", "The guide is at https://docs.example.com/guide, the plan in [this document](https://docs.example.com/plan). "
                            "@Ken Sato can help; @Me please check."},
                   {"mentions", zelto::Json::array({zelto::Json{{"user_id", 3}, {"name", "Ken Sato"}}, zelto::Json{{"user_id", 7}, {"name", "Me"}}})}}),
        msg(2, 4, {{"body", "## Build report\n- **Passed**: 212 checks\n- Run `make test` to repeat *them*\n---\nThe chart:\n" +
                                picture.toStdString()},
                   {"sender_is_agent", true}}),
        msg(3, 4, {{"body", "The drawing list is ready:\n" + drawing}, {"sender_is_agent", true}}),
        msg(4, 7, {{"body", "Thanks @Ken Sato, see **section 3** and `fig-2`: https://docs.example.com/fig"},
                   {"mentions", zelto::Json::array({zelto::Json{{"user_id", 3}, {"name", "Ken Sato"}}})}, {"seen_by_others", true}}),
        msg(5, 2, {{"body", ""}, {"attachment_url", "https://chat.example/v/memo.m4a"}, {"attachment_name", "audio-20260115-0912.m4a"},
                   {"attachment_mime", "audio/mp4"},
                   {"attachment_media", {{"status", "ready"}, {"duration_ms", 75000},
                                         {"waveform", zelto::Json::array({10, 30, 55, 80, 60, 35, 20, 45, 70, 90, 65, 40, 25, 50, 75, 55, 30, 15, 35, 60})}}}}),
        msg(6, 7, {{"body", ""}, {"attachment_url", "https://chat.example/v/notes.mp3"}, {"attachment_name", "meeting notes.mp3"},
                   {"attachment_mime", "audio/mpeg"}, {"attachment_media", {{"status", "ready"}, {"duration_ms", 192000}}}}),
    };
    engine.messagesFor(kRoom)->force(messages);
    for (const Size &size : kSizes) {
        zelto::ChatRoomScreen room(kRoom, true);
        room.resize(size.width, size.height);
        room.show();
        pumpUntil([&] { return false; }, 1500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-spans"));
    }
    engine.messagesFor(kRoom)->force({});
    engine.seams.syncConversation = nullptr;
}

} // namespace

// The composer's panels against the demo server, signed in: the emoji, GIF
// and own-sticker kinds of the media panel, the suggestions bar with the
// agent banner and the reply-mode button, and the reply-mode picker (a
// popover in the wide window, a sheet in the narrow one).
void shootComposerPanels(Shooter &shots, const QString &email, const QString &password) {
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(1280, 800);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && !zelto::ChatController::I().conversations.value().isEmpty(); }, 30s))
        return shots.fail(QStringLiteral("the home shell did not load for the panels"));
    app->hide();
    constexpr qint64 kBruno = 102, kAiko = 101;
    zelto::ChatController &engine = zelto::ChatController::I();
    zelto::Message question = zelto::Message::fromJson(
        zelto::Json{{"id", 88001}, {"conversation_id", kBruno}, {"sender_id", 9102}, {"sender_name", "Bruno Silva"},
                    {"body", "Can you send me the revised quote today?"}},
        kBruno);
    engine.messagesFor(kBruno)->set({question});
    // Bruno's conversation in suggestion mode through the demo server; Aiko's
    // agent mode only shown here (the demo's role does not allow it).
    testing_support::await(zelto::ReplyModePrefs::I().setConversation(kBruno, zelto::ReplyMode::suggest));
    for (const Size &size : kSizes) {
        QWidget window;
        window.resize(size.width, size.height);
        window.setStyleSheet(QStringLiteral("background: #F8FAFC;"));
        auto *nav = new framework::Navigator(&window);
        nav->resize(size.width, size.height);
        nav->makeRoot();
        auto *screen = new QWidget;
        framework::detach(nav->push(screen, QStringLiteral("panels")));
        const int panelWidth = std::min(440, size.width - 24), panelHeight = std::min(460, size.height - 160);
        auto *card = new QWidget(screen);
        card->setStyleSheet(QStringLiteral("background: white; border-radius: 14px;"));
        card->setGeometry(10, size.height - 110 - panelHeight, panelWidth, panelHeight);
        auto *cardBox = new QVBoxLayout(card);
        cardBox->setContentsMargins(0, 0, 0, 0);
        auto *panel = new zelto::MediaPickerPanel(kBruno, {}, {}, card);
        cardBox->addWidget(panel);
        auto *composer = new QWidget(screen);
        composer->setGeometry(0, size.height - 104, size.width, 104);
        composer->setStyleSheet(QStringLiteral("background: white;"));
        auto *rows = new QVBoxLayout(composer);
        rows->setContentsMargins(0, 0, 0, 6);
        rows->addWidget(new zelto::ReplySuggestionsBar(kBruno, {}));
        auto *inputRow = new QHBoxLayout;
        inputRow->setContentsMargins(10, 0, 10, 0);
        auto *modeButton = new zelto::ReplyModeButton(kBruno, 36, false);
        inputRow->addWidget(modeButton);
        auto *field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Write a message"));
        inputRow->addWidget(field, 1);
        rows->addLayout(inputRow);
        window.show();
        pumpEvents();
        pumpUntil([] { return zelto::EmojiCatalog::I().loaded(); }, 10s);
        pumpUntil([&] { return !composer->findChildren<QAbstractButton *>(QStringLiteral("reply-suggestion-0")).isEmpty(); }, 10s);
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("composer-emoji-panel"));

        panel->pickKind(QStringLiteral("gif"));
        pumpUntil([&] { return !engine.mediaCatalog.value().loading && !engine.mediaCatalog.value().items.isEmpty(); }, 10s);
        pumpUntil([] { return false; }, 800ms);  // the pictures
        shots.shoot(&window, size, QStringLiteral("composer-gif-panel"));
        panel->pickKind(QStringLiteral("sticker"));
        panel->pickCategory(QStringLiteral("mine"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("composer-sticker-mine"));

        card->hide();
        zelto::ReplyModePrefs::I().apply(zelto::Json{{"global", {{"mode", "manual"}}},
                                                     {"conversations", {{"101", {{"mode", "agent"}}}, {"102", {{"mode", "suggest"}}}}}});
        auto *banner = new zelto::AgentModeBanner(kAiko, screen);
        banner->setGeometry(10, size.height - 160, size.width - 20, 48);
        banner->show();
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("composer-suggestions-banner"));
        banner->hide();

        auto picker = testing_support::start(zelto::showReplyModePicker(modeButton, kBruno));
        pumpUntil([] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (QWidget *row = top->findChild<QWidget *>(QStringLiteral("reply-mode-suggest")); row && row->isVisible()) return true;
            return false;
        }, 10s);
        pumpUntil([] { return false; }, 400ms);  // the reload and the fade
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("composer-reply-mode-picker"));
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        nav->popToFirst();
        pumpUntil([&] { return picker.done(); }, 10s);
    }
    zelto::ReplyModePrefs::I().apply(std::nullopt);
    // Signed out again, so the next screens start from the login screen.
    testing_support::await(zelto::Session::I().logout());
    app.reset();
    pumpEvents();
}

// The chats, website and context tabs of the signed-in demo user in both
// window sizes, and the context creator sheet in the wide window.
void shootHomeLists(Shooter &shots, const QString &email, const QString &password) {
    constexpr Size wide{"wide", 1600, 900}, narrow{"narrow", 420, 780};
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(wide.width, wide.height);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && !zelto::ChatController::I().conversations.value().isEmpty(); }, 30s))
        return shots.fail(QStringLiteral("the home shell did not show the demo conversations"));
    auto *shell = app->findChild<zelto::HomeShell *>();
    for (const Size &size : {wide, narrow}) {
        app->resize(size.width, size.height);
        shell->selectTab(zelto::HomeTab::chats);
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), size, QStringLiteral("tab-chats"));
        shell->selectTab(zelto::HomeTab::site);
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), size, QStringLiteral("tab-website"));
        if (auto *filters = child<QAbstractButton>(app.get(), "site-filters-open")) {
            filters->click();
            pumpUntil([] { return false; }, 400ms);
            shots.shoot(app.get(), size, QStringLiteral("tab-website-filters"));
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
            if (auto *nav = framework::Navigator::root()) nav->popToFirst();
            pumpEvents();
        }
        shell->selectTab(zelto::HomeTab::context);
        if (!pumpUntil([&] { return app->findChild<QWidget *>(QStringLiteral("context-row-861")) != nullptr; }, 30s))
            return shots.fail(QStringLiteral("the context tab did not list the demo contexts"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), size, QStringLiteral("tab-context"));
    }
    app->resize(wide.width, wide.height);
    pumpEvents();
    auto *create = app->findChild<QAbstractButton *>(QStringLiteral("aqui-new"));
    if (!create) return shots.fail(QStringLiteral("the context tab has no creator button"));
    create->click();
    if (!pumpUntil([&] { return app->findChild<QWidget *>(QStringLiteral("context-creator-result-0")) != nullptr; }, 30s))
        return shots.fail(QStringLiteral("the creator sheet did not list the demo demands"));
    app->findChild<QAbstractButton *>(QStringLiteral("context-creator-result-0"))->click();
    pumpUntil([] { return false; }, 400ms);
    shots.shoot(app.get(), wide, QStringLiteral("context-creator"));
    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();
    shell->selectTab(zelto::HomeTab::chats);
    signOutOfHome(app.get());
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 30s))
        shots.fail(QStringLiteral("signing out did not return to the login screen"));
    app.reset();
    pumpEvents();
}

// The home window, narrow (with the drawer, the own-status menu, the banners
// and the language sheet) and wide (the rail collapsed and expanded, the
// status menu as a popover).
void shootHomeWindow(Shooter &shots, const QString &email, const QString &password) {
    constexpr Size narrow{"narrow", 420, 780}, wide{"wide", 1280, 800};
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(narrow.width, narrow.height);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && zelto::MenuStore::I().menu().value() &&
                                !zelto::ChatController::I().conversations.value().isEmpty(); }, 30s))
        return shots.fail(QStringLiteral("the home window did not load the menu and the conversations"));
    auto *shell = app->findChild<zelto::HomeShell *>();
    pumpUntil([] { return false; }, 800ms);  // the counters
    shots.shoot(app.get(), narrow, QStringLiteral("home-window"));
    shell->openDrawer();
    pumpUntil([] { return false; }, 500ms);
    shots.shoot(app.get(), narrow, QStringLiteral("home-drawer"));
    shell->closeDrawer();
    auto closeMenus = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        pumpEvents();
    };
    auto statusMenu = [&](const Size &size) {
        auto menu = testing_support::start(zelto::HomeHeader::presenceMenu(child<QWidget>(app.get(), "home-header")));
        const auto entry = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->findChild<QWidget *>(QStringLiteral("menu-entry-lang"))) return true;
            return false;
        };
        if (!pumpUntil(entry, 10s)) return shots.fail(QStringLiteral("the own-status menu did not show"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(withPopups(app.get()).get(), size, QStringLiteral("home-status-menu"));
        closeMenus();
        pumpUntil([&] { return menu.done(); }, 10s);
    };
    statusMenu(narrow);
    auto sheet = testing_support::start(zelto::HomeHeader::languageSheet(shell));
    if (pumpUntil([&] { return child<QWidget>(app.get(), "lang-sheet") != nullptr; }, 10s)) {
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), narrow, QStringLiteral("home-language"));
    } else {
        shots.fail(QStringLiteral("the language sheet did not show"));
    }
    closeMenus();
    pumpUntil([&] { return sheet.done(); }, 10s);

    // Every banner at once.
    zelto::DesktopUpdater::I().state().set(zelto::Json{{"state", "ready"}, {"version", "2.4.0"}, {"notes", "Faster lists."}});
    zelto::ChatController::I().outboxCount.set(2);
    zelto::Net::I().online().set(false);
    pumpEvents();
    shots.shoot(app.get(), narrow, QStringLiteral("home-banners"));
    zelto::Net::I().online().set(true);
    zelto::ChatController::I().syncStale.set(zelto::SyncStale{0});
    pumpEvents();
    shots.shoot(app.get(), narrow, QStringLiteral("home-banners-sync"));
    zelto::DesktopUpdater::I().state().set(std::nullopt);
    zelto::ChatController::I().outboxCount.set(0);
    zelto::ChatController::I().syncStale.set(std::nullopt);

    app->resize(wide.width, wide.height);
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("home-window"));
    child<QAbstractButton>(app.get(), "rail-toggle")->click();
    pumpUntil([] { return false; }, 500ms);  // the rail's animation
    shots.shoot(app.get(), wide, QStringLiteral("home-rail-expanded"));
    statusMenu(wide);
    child<QAbstractButton>(app.get(), "rail-toggle")->click();
    pumpEvents();
    signOutOfHome(app.get());
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 30s))
        shots.fail(QStringLiteral("signing out did not return to the login screen"));
    app.reset();
    pumpEvents();
}

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setOrganizationName(QStringLiteral("ZELTO-screenshots"));
    QApplication::setApplicationName(QStringLiteral("ZELTO-screenshots"));
    QApplication qapp(argc, argv);

    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "zelto_screenshots: cannot create %s\n", qPrintable(out));
        return 1;
    }
    QTemporaryDir home;
    if (!home.isValid()) return 1;

    const QString password = devserver::DemoServers::randomText(12);
    devserver::DemoServers servers;
    QString error;
    if (!servers.start(QStringLiteral(ZELTO_DEVSERVER_WORKSPACE), password, false, error)) {
        std::fprintf(stderr, "zelto_screenshots: %s\n", qPrintable(error));
        return 1;
    }
    for (const auto &[variable, base] : servers.environment()) qputenv(variable.constData(), base.toUtf8());

    // A private profile: nothing of the user's own client is read or written.
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    platform::Preferences::useFile(home.filePath(QStringLiteral("prefs.ini")));
    zelto::LocalDb::setPathForTesting(home.filePath(QStringLiteral("zelto.db")));
    zelto::AppLang::code().set(QStringLiteral("en"));

    Shooter shots(out);
    for (const Size &size : kSizes) shootSize(shots, size, servers.services().email(), password);
    for (const Size &size : kSizes) shootSignupAndContacts(shots, size, servers.services().email(), password);
    shootMenuGallery(shots);
    shootAgents(shots, servers.services().email(), password);
    shootNoticeAndPlaceholders(shots);
    shootQueueSection(shots);
    shootSiteActions(shots);
    shootComposerPanels(shots, servers.services().email(), password);
    shootHomeLists(shots, servers.services().email(), password);
    shootHomeWindow(shots, servers.services().email(), password);
    shootRoomKinds(shots);
    shootPeopleDecorations(shots);
    shootVoice(shots);
    shootBubbleAccessories(shots);
    shootHeaderTilesAndActivity(shots);
    shootAlbums(shots);
    shootMessageActions(shots);
    shootComposer(shots, servers.services().email(), password);
    shootAttachIntake(shots);
    shootMessageSpans(shots);
    zelto::ChatController::I().resetForTesting();
    zelto::SessionExpiryBus::resetForTesting();  // its re-arm timer
    pumpEvents();
    return shots.ok() ? 0 : 1;
}
