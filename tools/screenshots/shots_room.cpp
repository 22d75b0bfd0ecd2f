// The chat room: message kinds, people, voice, accessories, header, albums and actions.

#include "tools/screenshots/shots.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"
#include "zelto/api/stories_store.h"
#include "testing/fake_stories.h"

#include <QFile>

namespace shots {

// The website-chat hand-off bar in each state (stacked, as in a room), its
// visitor menu at More, the hand-off sheet, the item menu (popover wide,
// sheet with its heading narrow) and the confirmation dialog, plain and red.
void shootSiteActions(Shooter &shots) {
    using zelto::Json;
    zelto::loadIconFonts();
    // Clears what the last shot opened in either of its forms: popups with a window of their own
    // are closed, and pages pushed on the navigator are popped. The page holding room has to
    // survive popToFirst, because later shots in the same window go on using room and bars.
    const auto closeAll = [] {
        // Both tests matter: the window being shot is itself a visible top-level widget, and the
        // popup test is what keeps it open.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        if (auto *nav = framework::Navigator::root()) nav->popToFirst();
        pumpEvents();
    };
    // True when nobody was signed in on entry. The function then signs in a demo user of its own
    // and logs out again at the end; a session that was already there is left as it was found.
    const bool signedInHere = zelto::signedInUserId() <= 0;
    if (signedInHere) {
        zelto::ChatUser user;
        user.id = 1;
        user.name = QStringLiteral("Demo User");
        // Login is a coroutine, so it is awaited here. The user id read next would otherwise still
        // be that of a signed-out session.
        testing_support::await(zelto::Session::I().login(QStringLiteral("shots"), user));
    }
    // Read after the login because "Open, mine" compares against it: a bar counts as the user's
    // own when assigned_user_id equals this id.
    const qint64 me = zelto::signedInUserId();
    const Json portal{{"kind", "supplier_portal"}};
    // Each entry differs from its neighbours in the fields that choose the bar's state: open
    // without and with an assignee, resolved with a thread_id, archived without one, and a portal
    // conversation that has an external kind in place of a site_status.
    const Json states[] = {
        {{"id", 7361}, {"source", "site"}, {"site_status", "open"}, {"name", "Open, nobody's"}},
        {{"id", 7362}, {"source", "site"}, {"site_status", "open"}, {"assigned_user_id", me}, {"name", "Open, mine"}},
        {{"id", 7363}, {"source", "site"}, {"site_status", "resolved"}, {"thread_id", 97363}, {"name", "Resolved"}},
        {{"id", 7364}, {"source", "site"}, {"site_status", "archived"}, {"name", "Archived, no thread"}},
        {{"id", 7365}, {"source", "portal"}, {"external", portal}, {"name", "Weber Metals GmbH"}},
    };
    // Window, navigator, room and bars are built anew for each size, so a menu or page opened at
    // one width can't show up at the next.
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *room = new QWidget;
        paleGround(room);
        auto *column = new QVBoxLayout(room);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        QList<zelto::SiteActionsBar *> bars;
        for (const Json &state : states) {
            // Works on a copy because states is constant; the type common to all five is added
            // here instead of being repeated in the table.
            Json m = state;
            m["type"] = "direct";
            auto *caption = new QLabel(QString::fromStdString(m["name"].get<std::string>()));
            caption->setContentsMargins(12, 0, 0, 0);
            column->addWidget(caption);
            bars << new zelto::SiteActionsBar(zelto::Conversation::fromJson(m));
            column->addWidget(bars.last());
        }
        // Takes up the spare height, so the bars keep their natural height at the top instead of
        // being spread over the window.
        column->addStretch(1);
        // The push is started and not waited for. Its work goes on while pumpEvents runs after
        // show, so the shot must not come before that call.
        framework::detach(nav->push(room, QStringLiteral("room")));
        window.show();
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("site-actions"));

        // The bar in a room of its own, above the pinned banner, before and after Take over.
        {
            auto &engine = zelto::ChatController::I();
            // Replaces the engine's sync with a coroutine that ends at once. Opening the room then
            // leaves the lists forced below as they are, with no server to answer.
            engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
            // Takes the JSON by value, so the fields added here don't end up in visitor, which is
            // changed and converted a second time for the shot after Take over.
            const auto chat = [](Json m) {
                m["type"] = "direct";
                m["is_participant"] = true;
                return zelto::Conversation::fromJson(std::move(m));
            };
            // The other_user id 7466 is also the sender_id of the message below, which makes the
            // visitor the author of the pinned question.
            Json visitor{{"id", 7366}, {"source", "site"}, {"site_status", "open"}, {"name", "Visitor from the website"},
                         {"department_name", "Sales"}, {"other_user", {{"id", 7466}, {"name", "Mika Sato"}}}};
            // Conversation and messages go in before the screen is built, so the room has its
            // header, bar and banner content from the start.
            engine.conversations.force({chat(visitor)});
            engine.messagesFor(7366)->force({zelto::Message::fromJson(
                Json{{"id", 1}, {"conversation_id", 7366}, {"sender_id", 7466}, {"sender_name", "Mika Sato"},
                     {"body", "Can I order 200 units at once?"}, {"is_pinned", true}, {"created_at", "2026-12-15 09:00:00"}},
                7366)});
            auto *siteRoom = new zelto::ChatRoomScreen(7366);
            framework::detach(nav->push(siteRoom, QStringLiteral("chat_room/7366")));
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("site-room"));
            // Take over is shown by its result, not by a click: the same conversation is forced
            // again with the user as assignee. The room stays open, so this shot also depends on
            // the bar following a change in the engine's list.
            visitor["assigned_user_id"] = me;
            engine.conversations.force({chat(visitor)});
            pumpEvents();
            shots.shoot(&window, size, QStringLiteral("site-room-taken-over"));
            // The room is popped before its data goes away. The lists and the sync seam belong to
            // the one shared engine, so they are emptied and reset here, or the next size would
            // start with this conversation already present.
            nav->pop();
            pumpEvents();
            engine.messagesFor(7366)->force({});
            engine.conversations.force({});
            engine.seams.syncConversation = nullptr;
        }

        // Switched on before the click so that the menu can offer deletion, and off again after
        // it, whether or not the button was found. The flag sits on the shared controller and
        // would otherwise reach later shots.
        zelto::ChatController::I().canDeleteConversations = true;
        // The first bar is the open conversation with nobody assigned. Buttons are looked up by
        // object name; if a name changes, the lookup gives null and this shot is skipped without
        // an error.
        if (auto *more = bars.first()->findChild<QPushButton *>(QStringLiteral("site-action-more"))) {
            more->click();
            // The menu opens once the server said what the user may do.
            pumpUntil([] {
                // Searching below every visible top-level widget finds the archive entry in both
                // forms: in a popup of its own when wide, or in a sheet inside the window when
                // narrow. If five seconds pass without it, the shot is taken anyway.
                for (QWidget *top : QApplication::topLevelWidgets())
                    if (top->isVisible() && top->findChild<QWidget *>(QStringLiteral("menu-entry-archive"))) return true;
                return false;
            }, std::chrono::seconds(5));
            pumpEvents();
            // A popup is a separate top-level widget and would be absent from a picture of the
            // window alone, so withPopups supplies a combined widget. The temporary it returns
            // lives until the end of this statement, which covers the whole shoot call.
            shots.shoot(withPopups(&window).get(), size, QStringLiteral("site-more-menu"));
            closeAll();
        }
        zelto::ChatController::I().canDeleteConversations = false;
        if (auto *transfer = bars.first()->findChild<QPushButton *>(QStringLiteral("site-action-transfer"))) {
            transfer->click();
            pumpEvents();
            // The transfer sheet is a part of the window, so the window is shot directly, without
            // withPopups.
            shots.shoot(&window, size, QStringLiteral("site-transfer"));
            closeAll();
        }

        QList<zelto::SheetAction> actions{
            {QStringLiteral("open"), QStringLiteral("Open"), zelto::lucide::kMessageCircle, false, {}},
            {QStringLiteral("open_beside"), QStringLiteral("Open beside"), zelto::lucide::kPanelRight, false,
             QStringLiteral("Ctrl+Enter")},
            {QStringLiteral("pin"), QStringLiteral("Pin"), zelto::lucide::kPin, false, {}},
            {QStringLiteral("delete"), QStringLiteral("Delete conversation"), zelto::lucide::kTrash, true, {}}};
        // The call ends with the user's choice, and nobody makes one here. Waiting for it would
        // block for good, so it is detached and closeAll ends the menu after the shot.
        framework::detach(zelto::showItemMenu(room, actions, QStringLiteral("Can I order 200 units at once?"),
                                              QStringLiteral("Website: bulk order")));
        pumpEvents();
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("item-menu"));
        closeAll();

        // The plain question comes first and the red one second. Text, button label, colour and
        // file name all follow this one flag, so they can't get out of step.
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
    // The second conversation is there for the self-memo shot at the end of each round. No
    // messages are set for 9303, which is what makes that room empty.
    engine.conversations.force({zelto::Conversation::fromJson(DemoRoom::conversations(7)[0]),
                                zelto::Conversation::fromJson(zelto::Json{{"id", 9303}, {"type", "self"}, {"name", "Me (notes)"}})});
    QList<zelto::Message> messages;
    for (const zelto::Json &m : DemoRoom::kindsMessages(7, QString())) messages << zelto::Message::fromJson(m, DemoRoom::kKindsId);
    // Puts each attachment in the image cache under the key that NetImage works out from its
    // address, so the bubble finds it there. The demo file is chosen by the last part of the path:
    // an address ending in /files/photo.jpg asks for photo.jpg. Names the demo doesn't know are
    // passed over.
    for (const zelto::Message &m : messages)
        if (!m.attachmentUrl.isEmpty())
            if (const auto bytes = DemoRoom::file(m.attachmentUrl.section(u'/', -1)))
                framework::ImageCache::I().store(zelto::NetImage::cacheKey(m.attachmentUrl), *bytes);
    engine.messagesFor(DemoRoom::kKindsId)->force(messages);
    for (const Size &size : kSizes) {
        zelto::ChatRoomScreen room(DemoRoom::kKindsId, true);
        room.resize(size.width, size.height);
        room.show();
        // The condition is never true, so this is a plain wait of 1.5 seconds with events running.
        // It gives layout, pictures and animations time to settle; pumpEvents alone would not wait
        // for timers.
        pumpUntil([&] { return false; }, 1500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds"));
        // The offset grows towards older messages. A step of 0.8 of the height keeps a fifth of
        // the last view in the next one: at a height of 800 the list moves 640 and 160 stay
        // visible, so no row falls between two shots.
        room.list()->setOffset(room.list()->offset() + size.height * 0.8);
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds-up"));
        room.list()->setOffset(room.list()->offset() + size.height * 0.8);
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds-more"));
        // The largest offset is the oldest end of the list, whatever the steps before it have
        // reached.
        room.list()->setOffset(room.list()->maxOffset());
        pumpUntil([&] { return false; }, 500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-kinds-top"));
        QMimeData mime;
        // The file has to be a local one to look like a drag from a file manager; the demo
        // workspace is used because its path is known at build time.
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral(ZELTO_DEVSERVER_WORKSPACE))});
        // The event keeps a pointer to mime and does not copy it, so mime must live until the
        // event has been delivered. No real drag is running: the event is made by hand, with its
        // position in the middle of the room.
        QDragEnterEvent enter(QPoint(size.width / 2, size.height / 2), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&room, &enter);
        pumpEvents();
        shots.shoot(&room, size, QStringLiteral("chat-room-drop"));
        QDragLeaveEvent leave;
        // Ends the drag that the enter event began, so the room isn't left waiting for a drop
        // while the next one is shown.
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
        // The app's own decorations come first and six further ring names after them, so a
        // decoration added to the app appears in the gallery without a change here.
        QStringList rings = zelto::avatarDecorations();
        rings << QStringLiteral("ocean") << QStringLiteral("mint") << QStringLiteral("amber") << QStringLiteral("violet")
              << QStringLiteral("coral") << QStringLiteral("slate");
        // One row per size. Name, seed and ring depend on the column alone, so a column shows one
        // and the same avatar growing from 20 to 84, and a difference down the column comes from
        // size.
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
        // Three sizes times four presences gives twelve dots, grouped by size.
        for (const int size : {10, 16, 26})
            for (const char *presence : {"online", "away", "busy", "offline"})
                dots->addWidget(new zelto::PresenceDot(QString::fromLatin1(presence), size), 0, Qt::AlignCenter);
        dots->addSpacing(24);
        // The story counts go from a single ring segment to many. The author ids 9401, 9403, 9408
        // and 9414 are distinct, so one author's state can't be taken for another's.
        for (int n : {1, 3, 8, 14}) {
            zelto::StoryAuthor author;
            author.userId = 9400 + n;
            // The flag is true for the first story and every third one after it: with eight
            // stories these are ids 1, 4 and 7. Each ring of more than one story therefore mixes
            // both kinds.
            for (int i = 0; i < n; ++i) author.stories << zelto::StoryItem::make(i + 1, i % 3 == 0);
            // The story ring decides how large the avatar inside may be and passes that size in.
            // The avatar's own ring is left empty, so the two don't compete. n is captured by
            // value because the function outlives this turn of the loop.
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

    // The cards below are given a user id but no ring or status; those come from this shared
    // store, so it is filled first. 9302 gets no entry, which makes its card the one without
    // decoration.
    auto &store = zelto::AvatarRings::I();
    store.note(9301, QStringLiteral("gold"));
    store.noteStatus(9301, zelto::CustomStatus{QStringLiteral("☕"), QStringLiteral("Coffee break, back soon"), std::nullopt});
    // This banner is a plain colour with no picture. The card of 9303 shows the other kind, a
    // picture handed over as bytes.
    store.noteBanner(9301, zelto::ProfileBanner{QStringLiteral("#0D6EFD"), QString()});
    store.note(9303, QStringLiteral("mint"));
    store.noteStatus(9303, zelto::CustomStatus{QStringLiteral("🌸"),
                                               QStringLiteral("Cherry blossoms in Ueno today, anyone joining for lunch by the pond?"),
                                               std::nullopt});
    QImage art(720, 208, QImage::Format_RGB32);
    {
        // The painter lives in a block of its own, so it has finished with the image before the
        // image is saved.
        QPainter p(&art);
        QLinearGradient g(0, 0, 720, 208);
        g.setColorAt(0, QColor(0x2DD4BF));
        g.setColorAt(1, QColor(0x6366F1));
        p.fillRect(art.rect(), g);
    }
    QByteArray artBytes;
    // The buffer writes straight into artBytes, so the array must stay in place while the buffer
    // is in use. It has to be open for writing before save is called.
    QBuffer artBuffer(&artBytes);
    artBuffer.open(QIODevice::WriteOnly);
    art.save(&artBuffer, "PNG");
    for (const Size &size : kSizes) {
        QWidget window;
        window.setAutoFillBackground(true);
        window.resize(size.width, 560);
        // Below a width of 600 the box stacks downwards; from 600 on the cards stand side by side.
        // The test further down uses the same limit to leave out the second and third card, which
        // keeps the narrow picture to a single card.
        auto *box = new QBoxLayout(size.width < 600 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, &window);
        box->setContentsMargins(16, 16, 16, 16);
        box->setSpacing(16);
        // Made inside the loop, since a widget can have one parent only and each size builds its
        // own card.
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
    // Declared outside the inner block so that it outlives the audio, the controllers and the
    // widgets, which may still ask for the time while they are being destroyed.
    framework::FakeClock clock(QDateTime(QDate(2026, 1, 15), QTime(10, 0, 0, 200)));
    framework::Clock::install(&clock);
    {
        testing_support::FakeAudio audio;
        // Set before any controller exists, because the recorders are made later, when a recording
        // starts. The fixed list of levels, from loud to near silence, gives the same waveform in
        // every run.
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
        // The bars and buttons get plain pointers to their controllers. Keeping the owners here
        // lets a controller live on after the function that built its row has returned.
        std::vector<std::unique_ptr<zelto::VoiceRecorderController>> controllers;
        // Brings a controller to the wanted stage through the same calls the app makes, waiting
        // for each to end, and then builds the row around it. The fake clock is shared: once all
        // four rows exist, 7 + 7 + 7 + 14 = 35 seconds have passed since "holding" began and 28
        // since "locked".
        auto recordingRow = [&](const char *stage) {
            auto c = std::make_unique<zelto::VoiceRecorderController>([](bool) {}, [](zelto::VoiceSend) -> QCoro::Task<void> { co_return; });
            const QString s = QString::fromLatin1(stage);
            // Only "holding" starts with false, as a recording that lasts while the button is
            // held; the other three stages all start from a locked one.
            auto started = testing_support::start(c->start(s != QLatin1String("holding")));
            pumpUntil([&] { return started.done(); }, 5s);
            // Fake time doesn't pass by itself, so a recording gets its length from this step: 14
            // seconds for the preview and 7 for the others. It must come before the pause or the
            // stop, which would otherwise end a recording of no length.
            clock.advance(s == QLatin1String("preview") ? 14000ms : 7000ms);
            // Moves the finger 60 left and 45 up from where it went down, so the bar is shown in
            // the middle of a gesture and not at rest.
            if (s == QLatin1String("holding")) c->moveHold(QPointF(-60, -45));
            if (s == QLatin1String("paused")) {
                auto paused = testing_support::start(c->togglePause());
                pumpUntil([&] { return paused.done(); }, 5s);
            }
            if (s == QLatin1String("preview")) {
                // Stop has to be complete before the seek: it is the step that turns the recording
                // into something that can be played and moved about in.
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
            // Moving the owner into the list leaves the controller at the same address, so the
            // pointers given to the bar and the button stay valid. Nothing may use c after this.
            controllers.push_back(std::move(c));
        };
        {
            // This controller is never started, so both buttons show the resting state. They can
            // share it, as the difference between them, microphone off or on, is set on the
            // button.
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

        // The key has to equal the uploadKey of the bubble made below; that is how the bubble
        // finds its 43 percent.
        zelto::ChatController::I().uploadProgress.set({{QStringLiteral("c-voice"), 0.43}});
        // Wraps a bubble in a coloured frame like that of a message: blue for the user's own, pale
        // grey for others. The styles select by object name, so the colour stays on the frame and
        // isn't painted on the labels inside. The bubble is returned for the one case that goes on
        // to play.
        auto bubbleOn = [&](zelto::AudioBubbleParams p, QGridLayout *grid, int r, int col) {
            auto *frame = new QFrame;
            frame->setObjectName(QStringLiteral("voice-bubble-frame"));
            frame->setStyleSheet(p.mine ? QStringLiteral("#voice-bubble-frame { background: #0D6EFD; border-radius: 14px; }")
                                        : QStringLiteral("#voice-bubble-frame { background: #F1F5F9; border-radius: 14px; }"));
            auto *in = new QHBoxLayout(frame);
            in->setContentsMargins(12, 10, 12, 10);
            // The parameters are moved away here, so p.mine had to be read for the frame's colour
            // before this point.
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
            // Makes a waveform that looks irregular but is the same in each run, with values from
            // 8 to 99. For id 9101 the first three are 23, 60 and 97, and the fourth wraps round
            // to 42. The id shifts the pattern, so the notes don't all look alike.
            for (int i = 0; i < 64; ++i) p.waveform << 8 + (i * 37 + id * 11) % 92;
            return p;
        };
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(16);
        grid->setVerticalSpacing(10);
        bubbleOn(note(9101, false, 14000), grid, 0, 0);  // unheard
        auto *playing = bubbleOn(note(9102, false, 95000), grid, 0, 1);
        zelto::AudioBubbleParams uploading = note(0, true, 8000);
        // Ties this bubble to the progress entry set above. It has message id 0, as a note still
        // being sent has none from the server yet.
        uploading.uploadKey = QStringLiteral("c-voice");
        bubbleOn(uploading, grid, 1, 0);
        bubbleOn(note(9103, true, 21000), grid, 1, 1);
        // Stands for a note that may not be fetched by itself: with autoAllowed off the bubble has
        // to offer the download, and the size, 262144 bytes or 256 KiB, gives it something to
        // show.
        zelto::AudioBubbleParams gated = note(9104, false, 32000);
        gated.autoAllowed = false;
        gated.sizeBytes = 262144;
        bubbleOn(gated, grid, 2, 0);
        // The ordinary file name replaces the recorded-note title that note() gives, so the player
        // is also seen with a sound file somebody attached.
        zelto::AudioBubbleParams file = note(9105, false, 185000);
        file.title = QStringLiteral("meeting-summary.mp3");
        bubbleOn(file, grid, 2, 1);
        column->addLayout(grid);
        column->addStretch(1);
        window.show();
        pumpEvents();
        // The speed is changed before playing starts, so the bubble shows a speed other than its
        // first one.
        playing->cycleSpeed();
        auto play = testing_support::start(playing->toggle());
        pumpUntil([&] { return play.done(); }, 5s);
        // Earlier rows may have made players too, so the newest one is taken as that of the bubble
        // just started. Position 38 of 95 seconds puts the progress at 40 percent.
        if (auto *p = audio.player(audio.playerCount() - 1)) p->reportPosition(38000ms);
        clock.advance(250ms);
        pumpEvents();
        shots.shoot(&window, Size{"wide", 760, 700}, QStringLiteral("voice"));
        // Ends every recording while the window and the fake audio still exist. Each cancel is
        // waited for, so no coroutine is left running on a controller about to be destroyed.
        for (auto &c : controllers) {
            auto cancelled = testing_support::start(c->cancel());
            pumpUntil([&] { return cancelled.done(); }, 5s);
        }
        zelto::ChatController::I().uploadProgress.set({});
    }
    // Lets events left over from the destroyed widgets run while the fake clock is still
    // installed.
    pumpEvents();
    // The clock is a local object and its address is held globally, so it must be taken out before
    // the function returns.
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
    // Builds each preview the way the app would get it: a form request goes to the fake server's
    // handler, and the JSON it answers is parsed. The address serves as the map's key and as the
    // preview's own link, so a message containing that address finds its preview.
    for (const char *kind : {"plain", "image-only", "audio", "moved"}) {
        testing_support::RecordedRequest request;
        request.form = {{QStringLiteral("url"), testing_support::fakeLinkAddress(QString::fromLatin1(kind))}};
        const auto body = zelto::Json::parse(testing_support::fakeLinkPreview(request).body.toStdString());
        previews.insert(request.form[0].second, zelto::LinkPreview::fromJson(body["preview"], request.form[0].second));
    }
    engine.linkPreviews.force(previews);
    // The demo photo is stored under the address of another picture. The cache is asked by
    // address, so the preview shows it without a request.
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
            // Calls the accessories' click handler directly with a made-up hit instead of a mouse
            // event, so a note or tool panel scrolled out of view is opened as well. The part is
            // chosen for every message, but messages that are neither a note nor tool activity are
            // not clicked.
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
    // The previews sit in the shared engine, so they are taken out again for the functions that
    // run after this one.
    engine.linkPreviews.force({});
}

// The room header of every kind (alone, beside another panel, with live
// activity), the conversation tiles in their states, and the activity
// bubble's three forms.
void shootHeaderTilesAndActivity(Shooter &shots) {
    using devserver::DemoHeader;
    auto &engine = zelto::ChatController::I();
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    // An empty workspace with just the path down to the conversation list. DemoHeader adds its
    // rooms at that path, and the loop below reads them back from there.
    zelto::Json ws{{"chat", {{"actions", {{"bootstrap", {{"conversations", zelto::Json::array()}}}}}}}};
    DemoHeader::addTo(ws);
    QList<zelto::Conversation> list;
    for (const zelto::Json &c : ws["chat"]["actions"]["bootstrap"]["conversations"]) list << zelto::Conversation::fromJson(c);
    // Added for the last tile case, which looks the conversation up in the engine by id 9120.
    list << zelto::Conversation::fromJson(zelto::Json{{"id", 9120}, {"type", "self"}, {"name", "Notes"}});
    // And the demo workspace's own rooms, as its bootstrap gives them.
    if (QFile file(QStringLiteral(ZELTO_DEVSERVER_WORKSPACE)); file.open(QIODevice::ReadOnly)) {
        const zelto::Json demo = zelto::Json::parse(file.readAll().toStdString(), nullptr, false);
        const zelto::Json *rooms = &demo;
        for (const char *key : {"chat", "actions", "bootstrap", "conversations"})
            rooms = rooms->is_object() && rooms->contains(key) ? &(*rooms)[key] : nullptr;
        if (rooms && rooms->is_array())
            for (const zelto::Json &c : *rooms) list << zelto::Conversation::fromJson(c);
    }
    engine.conversations.force(list);
    zelto::AvatarRings::I().noteStatus(2, zelto::CustomStatus{QStringLiteral("🌴"), QStringLiteral("Back on Monday"), std::nullopt});

    // Headers: one under the other in a 760-wide column.
    auto headers = [&](const QString &name, const std::function<void()> &before) {
        QWidget column;
        paleGround(&column);
        auto *col = new QVBoxLayout(&column);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        if (before) before();
        for (const zelto::Conversation &c : list) col->addWidget(new zelto::ChatRoomHeader(c.id, false, &column));
        col->addWidget(new zelto::ChatRoomHeader(424242, false, &column));  // unknown to the engine
        // The width is set first because the height the layout asks for can depend on it. The 10
        // is a placeholder; the real height is read from the size hint and set two steps later.
        column.resize(760, 10);
        column.adjustSize();
        column.resize(760, column.sizeHint().height());
        column.show();
        pumpUntil([] { return false; }, 400ms);
        shots.shoot(&column, Size{"wide", 760, 0}, name);
    };
    // The direct conversation's person has a story: the story ring takes the decoration's place.
    zelto::StoriesStore::I().applyFeedForTesting(zelto::Json{
        {"enabled", true},
        {"authors", zelto::Json::array({testing_support::FakeStories::author(
                        2, "Aiko Tanaka", zelto::Json::array({testing_support::FakeStories::story(1, "text", "2026-01-15 09:00:00")}))})}});
    headers(QStringLiteral("room-headers"), {});
    // Switches the stories off again, so the headers in the next picture have no story ring.
    zelto::StoriesStore::I().applyFeedForTesting(zelto::Json{{"enabled", false}, {"authors", zelto::Json::array()}});
    zelto::Activity a;
    a.userId = 2;
    a.userName = QStringLiteral("Aiko Tanaka");
    a.phase = QStringLiteral("typing");
    // Copies a and changes the person, which gives two people typing in the same room.
    zelto::Activity b = a;
    b.userId = 3;
    b.userName = QStringLiteral("Bruno Silva");
    zelto::Activity agent;
    agent.userId = DemoHeader::kAgentUserId;
    agent.userName = QStringLiteral("Orion");
    agent.phase = QStringLiteral("thinking");
    agent.isAgent = true;
    // An expected end 150000 ms ahead, which is two and a half minutes; the label's {n} is where
    // the remaining minutes go.
    agent.etaAt = zelto::activityNowMs() + 150000;
    agent.etaLabels = {{QStringLiteral("en"), QStringLiteral("about {n} min left")}};
    zelto::Activity recording = a;
    recording.phase = QStringLiteral("recording");
    headers(QStringLiteral("room-headers-activity"), [&] {
        // The group has two people at once, the bot conversation has the agent, and the direct one
        // has a recording, so each kind of header shows a different activity.
        engine.activities.set({{DemoHeader::kGroupId, {a, b}}, {DemoHeader::kBotId, {agent}}, {DemoHeader::kDirectId, {recording}}});
    });
    engine.activities.set({});

    // A panel beside another: small buttons, maximise and close, the "new" badge.
    {
        // The pane is shared by the whole app. It is told that there is width for several panels
        // before the two conversations are opened, and is cleared at the end of the block.
        zelto::DesktopPane &pane = zelto::DesktopPane::I();
        pane.setLayout(true, 1400);
        pane.setCapacity(6);
        pane.open(DemoHeader::kDirectId);
        (void)pane.openBeside(DemoHeader::kGroupId);
        // Gives the group a count of 3 and every other conversation 0, so the badge can be
        // compared with a header that has none.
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
        // Takes a picture of the header alone. The rooms are needed for the header to be built as
        // in a panel, but the rest of them would only fill the shot.
        shotOne->setPixmap(one->header()->grab());
        auto *shotTwo = new QLabel(&strip);
        shotTwo->setPixmap(two->header()->grab());
        col->addWidget(shotOne);
        col->addWidget(shotTwo);
        strip.adjustSize();
        shots.shoot(&strip, Size{"wide", 450, 0}, QStringLiteral("room-headers-panels"));
        // Removes the count function set above along with the rest of the panel state, so later
        // headers don't carry the badge.
        zelto::PanelControls::I().resetForTesting();
        pane.clear();
    }

    // Tiles in their states, painted as the lists paint them.
    {
        // One tile to paint: which conversation, the marks this case is about, and who is active
        // in it. The same conversation can appear in several cases with different marks.
        struct TileCase {
            qint64 id;
            std::function<void(zelto::ConversationTileData &)> marks;
            QList<zelto::Activity> activities;
        };
        // Each case sets just the marks it is meant to show. An unread count of 150 is there to
        // see how a three-digit number fits beside the pin and the mute sign.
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
            // A conversation the engine doesn't know is left out, and adds no height either.
            const auto c = engine.conversation(tc.id);
            if (!c) continue;
            zelto::ConversationTileData t;
            t.id = c->id;
            t.name = c->displayName();
            t.avatarName = c->avatarName().isEmpty() ? t.name : c->avatarName();
            t.avatarSeed = c->avatarSeed() ? c->avatarSeed() : c->id;
            // The marks go in before the rest is filled from the conversation, so
            // fillConversationTile can take them into account.
            tc.marks(t);
            zelto::fillConversationTile(t, *c, tc.activities);
            tiles << t;
            // Adds up the image's height by the same rule the painting loop uses: 84 for a tile
            // with a site line, 64 for others. Nine plain tiles and one with a site line make 660.
            // If one of the two places is changed alone, tiles overlap or the last is cut off.
            height += t.siteLine ? 84 : 64;
        }
        QImage image(380, height, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so the background has to be filled before the tiles
        // are painted.
        image.fill(Qt::white);
        {
            QPainter p(&image);
            int y = 0;
            for (const auto &t : tiles) {
                const int h = t.siteLine ? 84 : 64;
                zelto::ConversationTile::paintTile(&p, QRect(0, y, 380, h), t, false);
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
        // Four kinds of person: one simply online, one online but set to invisible by hand, a bot
        // with a role label, and a personal contact with a company and a handle.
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
        // Zero takes away the time estimate copied from agent, leaving the draft text as what the
        // bubble has to show.
        draft.etaAt = 0;
        draft.text = QStringLiteral("Here is the summary you asked for: three open quotes, one waiting for approval, and the delivery");
        zelto::Activity image = agent;
        image.phase = QStringLiteral("image");
        image.etaAt = 0;
        // Started 12 seconds ago with 40 expected, so the generation stands at 30 percent by time.
        // The width and height in meta give the picture's shape, 4 to 3.
        image.startedAt = zelto::activityNowMs() - 12000;
        image.meta = zelto::Json{{"title", "A steel bridge at dawn"}, {"eta_seconds", 40}, {"width", 1024}, {"height", 768}};
        const QList<std::pair<QString, QList<zelto::Activity>>> forms = {
            {QStringLiteral("activity-bubble-typing"), {a, b}},
            {QStringLiteral("activity-bubble-agent"), {agent}},
            {QStringLiteral("activity-bubble-draft"), {draft}},
            {QStringLiteral("activity-bubble-image"), {image}},
        };
        for (const auto &[name, activities] : forms) {
            // Replaces the whole map, so the previous form is gone, and does so before the room is
            // built, so the bubble is there from the first layout.
            engine.activities.set({{DemoHeader::kBotId, activities}});
            zelto::ChatRoomScreen room(DemoHeader::kBotId, true);
            room.resize(720, 520);
            room.show();
            pumpUntil([] { return false; }, 500ms);
            shots.shoot(&room, Size{"wide", 720, 520}, name);
        }
        engine.activities.set({});
    }
    // Drops the custom status noted for user 2 at the start, as the store outlives this function.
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
        // An album tile may show the thumbnail while the viewer wants the full picture, so both
        // addresses of a message are put in the cache.
        for (const QString &url : {m.attachmentUrl, m.attachmentThumbnailUrl}) {
            // Only the demo's own addresses can be served here; empty ones are dropped by the same
            // test.
            if (!url.startsWith(QLatin1String("/demo/albums/"))) continue;
            get.path = url;
            if (const auto r = DemoAlbums::serve(get, 7, false)) framework::ImageCache::I().store(zelto::NetImage::cacheKey(url), r->body);
        }
    }
    // The loop above reaches only a message's own attachment and thumbnail addresses, so this
    // picture is added by its path. The small function sets the path on the reused request and
    // returns a copy of it.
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
        // The policy is shared, so it is put back before the next size, whose first pictures must
        // show the albums loaded.
        zelto::MediaAutoDownload::I().resetForTesting();
    }
    QList<zelto::Message> seven;
    // Picks the seven-photo album by file name: from "photo-12.jpg" the first six characters are
    // dropped, the part before the dot is read, and 12 lies within 10 to 16. A name without a
    // number there gives 0 and falls outside; the prefix test rejects other files that happen to
    // have a fitting number.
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
    // The first conversation is the room on show. The other three, a memo, a direct one and a
    // group, give the forward sheet something to list.
    engine.conversations.force({zelto::Conversation::fromJson(Json{{"id", id}, {"type", "group"}, {"name", "Design review"}}),
                                zelto::Conversation::fromJson(Json{{"id", 9402}, {"type", "self"}, {"name", "Me (notes)"}}),
                                zelto::Conversation::fromJson(Json{{"id", 9403}, {"type", "direct"}, {"name", "Aiko Tanaka"}}),
                                zelto::Conversation::fromJson(Json{{"id", 9404}, {"type", "group"}, {"name", "Shop floor"}})});
    // Four of the seven bodies contain "drawing" (the first, fifth, sixth and seventh), which are
    // the hits for the search shot further down. A change of wording here changes that count.
    const char *bodies[] = {"Morning! The new bracket drawings are up.", "Great, I'll check the tolerances today.",
                            "Pinned: the review is on Thursday at 10:00.", "Can we move the hole pattern 2 mm left?",
                            "Yes, the drawing is updated.", "The drawing for the bracket looks right to me.",
                            "Then let's freeze the drawing."};
    QList<zelto::Message> messages;
    // Ids run from 9500 to 9506 and times from 09:10 to 09:16. Odd places are the user's own
    // messages and even ones the colleague's; the third is pinned. The minute is made by adding
    // one digit to "09:1", so this works for up to ten messages.
    for (int i = 0; i < 7; ++i)
        messages << zelto::Message::fromJson(Json{{"id", 9500 + i}, {"conversation_id", id}, {"sender_id", i % 2 ? 7 : 3},
                                                  {"is_mine", i % 2 == 1}, {"sender_name", i % 2 ? "Demo User" : "Rui Costa"},
                                                  {"body", bodies[i]}, {"created_at", "2026-03-04 09:1" + std::to_string(i) + ":00"},
                                                  {"is_pinned", i == 2}},
                                             id);
    engine.messagesFor(id)->force(messages);
    // Closes popups only. The forms that are pages in the window are taken away by popToFirst
    // after each shot.
    const auto closeAll = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        pumpEvents();
    };
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *room = new zelto::ChatRoomScreen(id, true);
        framework::detach(nav->push(room, QStringLiteral("room")));
        window.show();
        pumpUntil([] { return false; }, 500ms);
        // A reference into the room, so it is good only as long as this room is open; each size
        // takes a new one.
        zelto::MessageActions &actions = *room->roomActions()->actions();

        zelto::MessageActionState state;
        state.canPin = state.canForward = state.confirmed = true;
        // The key is "m:" and the message id, so this is the row of messages[3], the same message
        // the menu is opened for.
        const QRect row = room->list()->rowRect(room->list()->model()->rowOf(QStringLiteral("m:9503")));
        // The menu places itself by the last press, and no press has happened here, so one is
        // recorded by hand. The row's centre is in viewport coordinates and has to be mapped to
        // the window first.
        zelto::setLastPointerDown(room->list()->viewport()->mapTo(&window, row.center()));
        framework::detach(zelto::showMessageMenu(room, messages[3], state, 1, true, false));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("message-menu"));
        closeAll();
        nav->popToFirst();  // the narrow form is a sheet page
        pumpEvents();

        zelto::AttachmentScan scan;
        scan.status = QStringLiteral("danger");
        scan.engine = QStringLiteral("clamav+rules");
        // The two reasons fill different fields: the first names a file ending, the second a file
        // inside the archive. The dialog is thus shown with both forms of explanation.
        scan.reasons = {{QStringLiteral("double_ext"), QStringLiteral(".pdf.exe"), QString()},
                        {QStringLiteral("archive_exec"), QString(), QStringLiteral("tools/setup.bat")}};
        scan.entries = {{QStringLiteral("readme.txt"), false}, {QStringLiteral("tools/setup.bat"), false},
                        {QStringLiteral("secret.zip"), true}};
        framework::detach(zelto::showScanDialog(room, QStringLiteral("invoice.pdf.exe"), scan));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("scan-dialog"));
        nav->popToFirst();
        pumpEvents();

        // Selects one message of the colleague's and one of the user's own, so the header has to
        // deal with a mixed selection.
        actions.toggleSelect(messages[4]);
        actions.toggleSelect(messages[5]);
        pumpUntil([] { return false; }, 300ms);  // the dots fill in as they are ticked
        shots.shoot(&window, size, QStringLiteral("message-selection"));
        // Ends the selection mode, or its header would also be on the shots that follow.
        actions.clearSelection();

        framework::detach(zelto::showForwardSheet(room));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("forward-sheet"));
        nav->popToFirst();
        pumpEvents();

        room->showSearch();
        // The text goes in before up(), which needs the hits in order to step to one.
        room->roomActions()->searchBar()->field()->setText(QStringLiteral("drawing"));
        room->roomActions()->searchBar()->up();
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("room-search"));
        room->showSearch();

        QWidget *viewport = room->list()->viewport();
        const QRect swipeRow = room->list()->rowRect(room->list()->model()->rowOf(QStringLiteral("m:9504")));
        // Starts well inside the row, 200 from its left edge, at half its height, so the press
        // lands on the row of message 9504.
        const QPointF start(swipeRow.left() + 200, swipeRow.center().y());
        // Delivers a mouse event straight to the viewport, where the list handles its input. held
        // is the set of buttons down after the event, so it is empty for the release.
        const auto send = [viewport](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
            QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(viewport, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton);
        // The drag is made in two steps, to 20 and then to 48 from the start, with the button
        // still held. The shot is taken before the release and so catches the row out of its
        // place.
        send(QEvent::MouseMove, start + QPointF(20, 0), Qt::LeftButton);
        send(QEvent::MouseMove, start + QPointF(48, 0), Qt::LeftButton);
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("swipe-reply"));
        // Let go back at the starting point and not at 48, so the gesture ends with no distance.
        // The reply targets are then cleared as well, since they are kept in the engine and would
        // be there for the next size.
        send(QEvent::MouseButtonRelease, start, Qt::NoButton);
        engine.replyTargets.clear();
        pumpEvents();
    }
    engine.seams.syncConversation = nullptr;
}

} // namespace shots
