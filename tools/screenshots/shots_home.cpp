// Sign-in, sign-up, the home window and its lists, menus and the agents page.

#include "tools/screenshots/shots.h"
#include "zelto/api/stories_store.h"

namespace shots {

// Walks one app window through a whole session, taking a picture at each stop: login, field
// errors, refusal, home, chat room, a sent text, and an expired session. Each step starts from the
// screen the one before it left, so the order is fixed and a wait that fails ends the walk for
// this size.
void shootSize(Shooter &shots, const Size &size, const QString &email, const QString &password) {
    auto app = std::make_unique<zelto::ZeltoApp>();
    app->resize(size.width, size.height);
    app->show();
    if (!pumpUntil([&] { return app->findChild<zelto::LoginScreen *>() != nullptr; }, 20s))
        return shots.fail(QStringLiteral("the login screen did not show"));
    // The provider row comes with the providers' reply.
    pumpUntil([&] { return app->findChild<QWidget *>(QStringLiteral("orvane-social-separator")) != nullptr; }, 6s);
    // The wait for the provider row above has no failure branch, so after 6 seconds the login
    // screen is taken as it stands.
    shots.shoot(app.get(), size, QStringLiteral("login"));

    // Field errors: nothing typed.
    typeAndSubmit(app.get(), QString(), QString());
    shots.shoot(app.get(), size, QStringLiteral("login-field-errors"));
    // A refused sign-in keeps what was typed.
    typeAndSubmit(app.get(), email, QStringLiteral("not-the-password"));
    // The result of child is used without a null test, so the error widget has to exist while it
    // is still hidden. Its visibility is what tells that the refusal has arrived.
    if (!pumpUntil([&] { return child<QWidget>(app.get(), "login-error")->isVisible(); }, 20s))
        return shots.fail(QStringLiteral("the refused sign-in showed no error"));
    shots.shoot(app.get(), size, QStringLiteral("login-refused"));

    typeAndSubmit(app.get(), email, password);
    // The shell can be there before its data, so the wait also asks for a conversation. The step
    // after the picture opens row 0 and needs that row to exist.
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() && !zelto::ChatController::I().conversations.value().isEmpty(); }, 30s))
        return shots.fail(QStringLiteral("the home shell did not show the demo conversations"));
    shots.shoot(app.get(), size, QStringLiteral("home"));

    auto *list = child<QListView>(app.get(), "home-conversations");
    // Emits the list's own signal for the first row, which takes the same path as a user
    // activating it, without depending on where the row is drawn.
    emit list->activated(list->model()->index(0, 0));
    if (!pumpUntil([&] {
            // The id is tested before it is dereferenced in the last condition, so the order of
            // these tests matters. An open room without messages does not end the wait.
            const auto &id = zelto::ChatController::I().openConversationId;
            return app->findChild<zelto::ChatRoomScreen *>() && id &&
                   !zelto::ChatController::I().messagesFor(*id)->value().isEmpty();
        }, 30s))
        return shots.fail(QStringLiteral("the chat room did not show its messages"));
    shots.shoot(app.get(), size, QStringLiteral("chat-room"));

    // A text goes out and comes back as the server's copy.
    const qint64 room = *zelto::ChatController::I().openConversationId;
    // The size's name is part of the text, so a message sent during the walk for one size cannot
    // be taken for that of another. A size called wide sends "Sent from the wide window".
    const QString text = QStringLiteral("Sent from the %1 window").arg(QLatin1String(size.name));
    child<QTextEdit>(app.get(), "composer-field")->setPlainText(text);
    child<QAbstractButton>(app.get(), "send-button")->click();
    if (!pumpUntil([&] {
            // The text alone is not proof of a reply, because a local copy can carry it too. An id
            // above 0 is asked for as well, so the loop passes over copies that have no such id
            // yet.
            for (const zelto::Message &m : zelto::ChatController::I().messagesFor(room)->value())
                if (m.body == text && m.id > 0) return true;
            return false;
        }, 30s))
        return shots.fail(QStringLiteral("a sent text did not come back from the server"));
    shots.shoot(app.get(), size, QStringLiteral("chat-room-sent"));

    // The session expires with the room open: the login screen says so.
    zelto::SessionExpiryBus::reportUnauthorized(zelto::Session::I().token());
    // The session was reported as refused under its current token, without waiting for a real
    // expiry. The app then has to replace the open room with the login screen by itself, and the
    // notice's presence shows that it did.
    if (!pumpUntil([&] { return child<QWidget>(app.get(), "login-expired-notice") != nullptr; }, 30s))
        return shots.fail(QStringLiteral("the expired session did not show its notice"));
    shots.shoot(app.get(), size, QStringLiteral("login-expired"));

    // Signed in again, then out for the next size.
    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() != nullptr; }, 30s))
        return shots.fail(QStringLiteral("signing in again did not show the home shell"));
    // Events run once before the pop, so that work queued by the sign-in is done first, and once
    // after it, so that the popped pages are gone before the sign-out.
    pumpEvents();
    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();
    // The session belongs to the process and not to this window, so without signing out here the
    // next size would not begin at the login screen.
    signOutAndClose(shots, app);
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
    // Kept as a bare pointer and used to limit the lookups below to the form. It must not be used
    // after popToFirst further down, which takes the sign-up screen off the navigator.
    auto *signup = app->findChild<zelto::SignupScreen *>();
    child<QLineEdit>(signup, "signup-name")->setText(QStringLiteral("Rita Moreira"));
    child<QLineEdit>(signup, "signup-email")->setText(QStringLiteral("rita@demo.test"));
    child<QLineEdit>(signup, "signup-pass")->setText(QStringLiteral("demo-pass-1"));
    child<QLineEdit>(signup, "signup-pass2")->setText(QStringLiteral("demo-pass-1"));
    child<QCheckBox>(signup, "signup-terms")->setChecked(true);
    shots.shoot(app.get(), size, QStringLiteral("signup-form"));
    child<QPushButton>(signup, "signup-submit")->click();
    // Both conditions are needed: the reference shows that the server has answered, and not being
    // busy shows that the form has finished with the reply and is drawn in its new step.
    if (!pumpUntil([&] { return !signup->reference().isEmpty() && !signup->busy(); }, 20s))
        return shots.fail(QStringLiteral("the sign-up form did not reach the code step"));
    shots.shoot(app.get(), size, QStringLiteral("signup-code"));
    // The code step is only pictured, not completed. Going back to the first page returns to the
    // login form, where the demo user signs in instead of the new account.
    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();

    typeAndSubmit(app.get(), email, password);
    if (!pumpUntil([&] { return app->findChild<zelto::HomeShell *>() != nullptr; }, 30s))
        return shots.fail(QStringLiteral("signing in did not show the home shell"));
    zelto::Routes::openContacts(app->findChild<zelto::HomeShell *>());
    // The screen exists before its list has loaded, so the wait asks for three things: the screen
    // is there, loading has ended, and it is visible.
    if (!pumpUntil([&] {
            auto *contacts = app->findChild<zelto::ContactsScreen *>();
            return contacts && !contacts->loading() && contacts->isVisible();
        }, 30s))
        return shots.fail(QStringLiteral("the contacts screen did not load"));
    shots.shoot(app.get(), size, QStringLiteral("contacts"));

    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();
    signOutAndClose(shots, app);
}

// The agents page ("screen:ai") opened from the workspace menu, on both sides
// of its 760 px two-pane width (the page area of a 1600 px window, then a
// narrow window), each time with a conversation chosen.
void shootAgents(Shooter &shots, const QString &email, const QString &password) {
    constexpr Size wide{"wide", 1600, 900}, narrow{"narrow", 420, 780};
    // The condition makes sure that the menu and the agents have arrived, not just the shell. The
    // function gets `shots` and a label for this wait, so a null result simply ends the run here.
    auto app = signedInApp(shots, wide.width, wide.height, email, password, "the menu and the agents",
                           [] { return zelto::MenuStore::I().menu().value().has_value() && !zelto::ChatController::I().agents.value().isEmpty(); });
    if (!app) return;
    // The entry is built by hand with only a key and a target, and goes through openTarget as a
    // chosen menu entry would. No menu has to be opened or searched.
    zelto::MenuItemData item;
    item.key = QStringLiteral("ai");
    item.target = QStringLiteral("screen:ai");
    app->findChild<zelto::HomeShell *>()->openTarget(item);
    // The translator's room, beside the list or pushed on the page.
    auto roomShown = [&] {
        // More than one chat room can exist at a time, so each is checked. A room counts only if
        // it is visible and its conversation's other user is 9101, the agent whose row is clicked
        // below; a hidden room from elsewhere does not match.
        for (auto *room : app->findChildren<zelto::ChatRoomScreen *>()) {
            const auto c = zelto::ChatController::I().conversation(room->conversationId());
            if (room->isVisible() && c && c->otherUser && c->otherUser->id == 9101) return true;
        }
        return false;
    };
    // The app was started wide, so the narrow pass comes first and the wide one resizes the same
    // page back. The page thus crosses its two-pane width in both directions while it is open.
    for (const Size &size : {narrow, wide}) {
        app->resize(size.width, size.height);
        pumpEvents();
        if (!pumpUntil([&] { return app->findChild<QAbstractButton *>(QStringLiteral("agent-row-9101")) != nullptr; }, 30s))
            return shots.fail(QStringLiteral("the agents page did not list the demo agents"));
        shots.shoot(app.get(), size, QStringLiteral("agents"));
        app->findChild<QAbstractButton *>(QStringLiteral("agent-row-9101"))->click();
        if (!pumpUntil(roomShown, 30s)) return shots.fail(QStringLiteral("an agent did not open its conversation"));
        shots.shoot(app.get(), size, QStringLiteral("agents-room"));
        // The room may have been pushed on the page's own navigator, which is not the root one.
        // Popping there brings the agents list back for the next size and keeps the page itself
        // open.
        if (auto *page = zelto::DesktopPane::I().currentPage()) page->navigator()->popToFirst();
        pumpEvents();
    }
    // The office and the mail entries of the menu, in the wide window.
    for (const char *module : {"office", "ormail"}) {
        zelto::MenuItemData entry;
        entry.key = QString::fromLatin1(module);
        // The target is made from the key, so "office" becomes "screen:office" and "ormail"
        // becomes "screen:ormail".
        entry.target = QStringLiteral("screen:") + entry.key;
        app->findChild<zelto::HomeShell *>()->openTarget(entry);
        const bool office = entry.key == u"office";
        if (!pumpUntil([&] {
                // The two screens are different classes, so both branches are cast to QWidget to
                // give the conditional one type. If the screen is not there, the null pointer
                // passes through and fails the test below.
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
        // The menu's task ends only when the menu closes, so it is started and held here, not
        // waited for. It is waited for after the picture, once the popups have been closed.
        auto menu = testing_support::start(zelto::HomeShell::conversationMenu(shell, id));
        // A popover is a window of its own and no child of the app, so the entry is searched for
        // in each top-level widget.
        const auto entry = [] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->findChild<QWidget *>(QStringLiteral("menu-entry-open"))) return true;
            return false;
        };
        if (!pumpUntil(entry, 10s)) return shots.fail(QStringLiteral("the conversation menu did not show"));
        pumpUntil([] { return false; }, 300ms);  // its fade
        // withPopups returns an owning temporary. It lives until the end of this statement, so the
        // pointer taken from it is valid during the shot but must not be stored.
        shots.shoot(withPopups(app.get()).get(), size, QStringLiteral("conversation-menu"));
        // The menu may be a popup window or a page on the navigator, so both are closed: popups
        // here, pages by the pop that follows.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        if (!pumpUntil([&] { return menu.done(); }, 10s)) return shots.fail(QStringLiteral("the conversation menu did not close"));
    }
    signOutAndClose(shots, app);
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
        // Later steps still use the gallery screen and its button, so that page has to survive
        // this pop. It is pushed before any menu or sheet, which are what this removes.
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        pumpEvents();
        Q_UNUSED(window);
    };
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *screen = new QWidget;
        screen->setStyleSheet(QStringLiteral("background: #F8FAFC;"));
        framework::detach(nav->push(screen, QStringLiteral("gallery")));

        // In each group the two ids after the options differ, "resolved" against "all" and
        // "company" against "all", and this is what makes both groups active. The counts agree
        // with each other: 3 waiting and 21 resolved make 24.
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
        // The bar and the button are placed by hand, as the screen has no layout. The bar fills
        // the top 84 px and the button starts at y = 120; in a window 420 px wide it runs from x =
        // 364 to 404, which leaves 16 px at the right.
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
        // last() is the entry appended just before, so each of these settings has to follow its
        // own entry directly. Moved past the next append, it would change the wrong one. Between
        // them the entries show a hint, a check mark, a disabled state, and a dangerous entry with
        // separator and section title.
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
        // Nobody needs the choice, so the task is let go; closeAll ends the menu after the
        // picture.
        framework::detach(zelto::showAdaptiveMenu(screen, entries, options));
        pumpEvents();
        shots.shoot(composite(&window).get(), size, QStringLiteral("gallery-menu"));
        closeAll(&window);

        framework::detach(zelto::showAdaptiveSheet(screen, [] {
            auto *content = new QLabel(QStringLiteral(
                "<b>Report this contact</b><p>Tell us what happened. The conversation stays on your side; "
                "the report goes to the company's administrators.</p>"));
            content->setWordWrap(true);
            // A label with word wrap can shrink to a narrow column, so a minimum width keeps the
            // lines readable.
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
    // The items also differ in what they lack: the first is pending and has a company, the second
    // has a code and an assigned person, and the third has an empty name and no preview, which
    // shows how a row copes without them.
    const zelto::Json items = zelto::Json::array({
        {{"thread_id", 9011}, {"kind", "site"}, {"name", "Mika Sato"}, {"company", "Osaka Trading"}, {"pending", true},
         {"last_message_at", "2026-12-15 09:12:00"}, {"preview", "Hello, do you ship to Osaka?"}},
        {{"thread_id", 9012}, {"kind", "supplier_portal"}, {"name", "Kenji Mori"}, {"context_code", "Q-2041"},
         {"assigned_user_name", "Aiko Tanaka"}, {"last_message_at", "2026-12-15 08:40:00"}, {"preview", "The parts are ready."}},
        {{"thread_id", 9013}, {"kind", "client_portal"}, {"name", ""}, {"last_message_at", "2026-12-14 17:05:00"}},
    });
    // The array is wrapped in an object under "items" so that it passes through the same parser as
    // a reply. The result can be empty, and the section below then gets an empty list.
    const auto queue = zelto::ExternalQueue::fromJson(zelto::Json{{"items", items}});
    for (const Size &size : kSizes) {
        QWidget window;
        window.setAutoFillBackground(true);
        // Only the width follows the size; the height stays at 420 px, and the stretch added below
        // the section keeps it at the top.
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
        auto *nav = rootNavigator(window, size);
        auto *home = new QWidget;
        framework::detach(nav->push(home, QStringLiteral("home")));
        window.show();
        pumpEvents();
        // The dialog's task ends when the notice is answered, so it is held while the picture is
        // taken. The click on the button then ends it, and the wait for done() comes before the
        // window goes out of scope.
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
    // The clock gives microseconds, so dividing by 1000 gives milliseconds. The running
    // placeholder below therefore started 12 seconds ago (12000) and the failed one a minute ago
    // (60000).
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
        // Same dimensions as the running one; only the error state differs, so the two cards can
        // be compared side by side.
        zelto::Json failed{{"state", "error"}, {"width", 1024}, {"height", 768}};
        row->addWidget(new zelto::GenPlaceholder({QString::fromLatin1(phase), size, now - 12000, 360}), 0, Qt::AlignTop);
        row->addWidget(new zelto::GenPlaceholder({QString::fromLatin1(phase), failed, now - 60000, 360}), 0, Qt::AlignTop);
        row->addStretch(1);
        window.show();
        pumpEvents();
        shots.shoot(&window, card, QStringLiteral("placeholder-%1").arg(QLatin1String(phase)));
    }
}

// The chats, website and context tabs of the signed-in demo user in both
// window sizes, and the context creator sheet in the wide window.
void shootHomeLists(Shooter &shots, const QString &email, const QString &password) {
    constexpr Size wide{"wide", 1600, 900}, narrow{"narrow", 420, 780};
    auto app = signedInApp(shots, wide.width, wide.height, email, password, "the demo conversations");
    if (!app) return;
    auto *shell = app->findChild<zelto::HomeShell *>();
    for (const Size &size : {wide, narrow}) {
        app->resize(size.width, size.height);
        shell->selectTab(zelto::HomeTab::chats);
        // No condition is tied to this tab, so a fixed pause lets it draw and take in replies.
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), size, QStringLiteral("tab-chats"));
        shell->selectTab(zelto::HomeTab::site);
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), size, QStringLiteral("tab-website"));
        // The filter button is optional: if it is not there, this picture is left out and no
        // failure is reported.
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
        // Row 861 comes from the demo data, so its presence shows that the reply has been listed
        // and not just that the tab has opened.
        if (!pumpUntil([&] { return app->findChild<QWidget *>(QStringLiteral("context-row-861")) != nullptr; }, 30s))
            return shots.fail(QStringLiteral("the context tab did not list the demo contexts"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), size, QStringLiteral("tab-context"));
    }
    // The loop ended in the narrow size, so the window is made wide again before the creator sheet
    // is opened.
    app->resize(wide.width, wide.height);
    pumpEvents();
    auto *create = app->findChild<QAbstractButton *>(QStringLiteral("aqui-new"));
    if (!create) return shots.fail(QStringLiteral("the context tab has no creator button"));
    create->click();
    if (!pumpUntil([&] { return app->findChild<QWidget *>(QStringLiteral("context-creator-result-0")) != nullptr; }, 30s))
        return shots.fail(QStringLiteral("the creator sheet did not list the demo demands"));
    // Choosing the first result moves the sheet on, so the picture shows it with a demand
    // selected, not just the list of results.
    app->findChild<QAbstractButton *>(QStringLiteral("context-creator-result-0"))->click();
    pumpUntil([] { return false; }, 400ms);
    shots.shoot(app.get(), wide, QStringLiteral("context-creator"));
    if (auto *nav = framework::Navigator::root()) nav->popToFirst();
    pumpEvents();
    shell->selectTab(zelto::HomeTab::chats);
    signOutAndClose(shots, app);
}

// The home window, narrow (with the drawer, the own-status menu, the banners
// and the language sheet) and wide (the rail collapsed and expanded, the
// status menu as a popover).
void shootHomeWindow(Shooter &shots, const QString &email, const QString &password) {
    constexpr Size narrow{"narrow", 420, 780}, wide{"wide", 1280, 800};
    auto app = signedInApp(shots, narrow.width, narrow.height, email, password, "the menu and the conversations",
                           [] { return zelto::MenuStore::I().menu().value().has_value(); });
    if (!app) return;
    auto *shell = app->findChild<zelto::HomeShell *>();
    // The counters arrive on their own after the menu, and the condition above does not cover
    // them.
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
    // Opens the own-status menu in the window's current size, takes the picture and closes it
    // again. It does not resize anything: `size` only labels the shot, so the caller must have
    // resized the app first.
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
        // `menu` is local to this lambda, so the task gets its chance to finish before the handle
        // goes away.
        pumpUntil([&] { return menu.done(); }, 10s);
    };
    statusMenu(narrow);
    auto sheet = testing_support::start(zelto::HomeHeader::languageSheet(shell));
    // A missing sheet is reported without leaving the function, because the later pictures do not
    // depend on it. The closing and the wait below run in both cases.
    if (pumpUntil([&] { return child<QWidget>(app.get(), "lang-sheet") != nullptr; }, 10s)) {
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(app.get(), narrow, QStringLiteral("home-language"));
    } else {
        shots.fail(QStringLiteral("the language sheet did not show"));
    }
    closeMenus();
    pumpUntil([&] { return sheet.done(); }, 10s);

    // Every banner at once.
    // The update banner comes from a real check against the demo update server.
    auto update = testing_support::start(zelto::DesktopUpdater::I().check(true));
    // The result of this wait is ignored, since the state check that follows reports a check that
    // did not finish as well as one that ended in another state.
    pumpUntil([&] { return update.done(); }, 30s);
    const auto updateState = zelto::DesktopUpdater::I().state().value();
    if (!updateState || zelto::asStr(zelto::json_fields::at(*updateState, "state")) != u"ready")
        shots.fail(QStringLiteral("the demo update did not become ready: ") +
                   QString::fromStdString(updateState ? updateState->dump() : std::string("none")));
    // The banners' sources are set directly, so no message has to fail and no connection has to
    // drop. With two waiting messages and the network off, this picture has the update, outbox and
    // offline states together.
    zelto::ChatController::I().outboxCount.set(2);
    zelto::Net::I().online().set(false);
    pumpEvents();
    shots.shoot(app.get(), narrow, QStringLiteral("home-banners"));
    zelto::Net::I().online().set(true);
    // The stale sync is set only after the network is back on, so this picture shows it without
    // the offline state. The update and the outbox count are still set from before.
    zelto::ChatController::I().syncStale.set(zelto::SyncStale{0});
    pumpEvents();
    shots.shoot(app.get(), narrow, QStringLiteral("home-banners-sync"));
    // These values live in shared stores that outlast this window, so they are put back; otherwise
    // the banners would also appear in the pictures that follow.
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
    // The second click undoes the first, so the status pane is pictured with the rail collapsed
    // again.
    child<QAbstractButton>(app.get(), "rail-toggle")->click();
    pumpEvents();
    // The status tab's pane beside the list, with stories on.
    zelto::StoriesStore::I().enabled().set(true);
    pumpEvents();
    // Stories were switched on and events run before this, so that the shell knows about the
    // status tab by the time it is selected.
    shell->selectTab(zelto::HomeTab::status);
    pumpUntil([] { return false; }, 300ms);
    shots.shoot(app.get(), wide, QStringLiteral("home-status-pane"));
    // The tab is left before stories are switched off, so the shell is not left standing on a tab
    // whose feature has just gone. The switch is in a shared store and is put back for later
    // pictures.
    shell->selectTab(zelto::HomeTab::chats);
    zelto::StoriesStore::I().enabled().set(false);
    pumpEvents();
    signOutAndClose(shots, app);
}

} // namespace shots
