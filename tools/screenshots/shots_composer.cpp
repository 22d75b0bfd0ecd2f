// The composer, its panels, the attach intake and the message text spans.

#include "framework/workers.h"
#include "tools/screenshots/shots.h"

#include "zelto/core/models/conversation.h"
#include "zelto/core/photo_edit_pool.h"
#include "zelto/widgets/mention_edit.h"

namespace shots {

// The composer in its states (empty, a long text with its counter, the
// mention list, the reply chip, the translation strip, the recording bar,
// the emoji popover), signed in to the demo servers.
void shootComposer(Shooter &shots, const QString &email, const QString &password) {
    auto app = signedInApp(shots, 1280, 800, email, password, "for the composer");
    if (!app) return;
    // The signed-in window is kept for its session only. The states below are drawn in windows of
    // their own.
    app->hide();
    constexpr qint64 kGroup = 201;
    zelto::ChatController &engine = zelto::ChatController::I();
    // Not named again, but it lives until the function ends, which covers the recording state and
    // its call to start.
    testing_support::FakeAudio audio;
    const Size size{"wide", 900, 700};
    // Builds a new window and composer for each state. The window is shown and its events handled
    // before setup runs, so setup works on a composer that is already laid out. The name becomes
    // part of the shot's name: "counter" gives composer-counter.
    const auto shootState = [&](const char *name, const std::function<void(zelto::Composer *)> &setup) {
        QWidget window;
        window.setObjectName(QStringLiteral("composer-shots"));
        // The selector names this one window, so the background does not cascade into the
        // composer's own widgets.
        window.setStyleSheet(QStringLiteral("#composer-shots { background: #F8FAFC; }"));
        window.resize(size.width, size.height);
        auto *col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        // The stretch takes the free height and keeps the composer at the bottom edge, as in a
        // chat.
        col->addStretch(1);
        auto *composer = new zelto::Composer(kGroup, true, false, &window);
        col->addWidget(composer);
        window.show();
        pumpEvents();
        setup(composer);
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("composer-%1").arg(QLatin1String(name)));
        // The states share one conversation id, so the text and the stored draft are both removed
        // here. Otherwise one state's text could turn up in the next composer.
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
        // The text ends in a bare @, which is what brings up the list. The result of the wait is
        // not checked, so after 10 s the state is shot as it stands.
        pumpUntil([&] { return !c->candidates().isEmpty(); }, 10s);
    });
    shootState("reply", [&](zelto::Composer *c) {
        zelto::Message target = zelto::Message::fromJson(
            zelto::Json{{"id", 88002}, {"conversation_id", kGroup}, {"sender_id", 2}, {"body", "New lead from the fair:\nthe booth by the entrance"}},
            kGroup);
        // The JSON above carries only the sender's id, so the name is set by hand before the
        // message becomes the reply target.
        target.senderName = QStringLiteral("Aiko Tanaka");
        engine.replyTargets.insert(kGroup, target);
        c->state().focus();
        c->controller().restore(QStringLiteral("I will call them"), {});
    });
    // shootState clears only the text and the draft. The reply target is stored per conversation
    // and would still be there for the states that follow.
    engine.replyTargets.remove(kGroup);
    // JSON object keys are strings, so kGroup is written here as "201". The two must change
    // together, or the setting will belong to another conversation.
    zelto::TranslationPrefs::I().apply(zelto::Json{{"conversations", {{"201", {{"send_auto", true}, {"send_lang", "ja"}}}}}});
    shootState("translation", [](zelto::Composer *c) {
        c->controller().restore(QStringLiteral("Good morning, the samples arrived today."), {});
        pumpUntil([&] { return c->autoSend()->value().phase == u"done"; }, 10s);
    });
    // The automatic translation is meant for one state only, so it is taken back before the
    // recording composer is built.
    zelto::TranslationPrefs::I().apply(std::nullopt);
    shootState("recording", [](zelto::Composer *c) {
        // Starting to record is asynchronous. The first wait is for the start itself, and the next
        // 1200 ms give the recording bar some elapsed time to show.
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
    // The logout has been awaited by now, so it ran while the app still existed. The events are
    // handled after the app is gone, to finish what its closing left queued.
    app.reset();
    pumpEvents();
}

// The attach menu (popover and sheet), the attach preview with several files and the crop editor.
void shootAttachIntake(Shooter &shots) {
    // This function does not go through signedInApp, so it loads the icon fonts itself.
    zelto::loadIconFonts();
    // The attachments refer to files by path and the directory is deleted with this object, so it
    // has to outlive the windows below.
    QTemporaryDir files;
    // Waits in short slices because waitForDone blocks this thread, while finished jobs may need
    // its event loop to deliver results and start further work. With both pools busy the limit is
    // 40 rounds of 2 x 25 ms, about 2 s; with idle pools it is just 40 rounds of events.
    const auto waitWorkers = [] {
        for (int i = 0; i < 40; ++i) {
            framework::workers()->waitForDone(25);
            zelto::pictureDecodePool()->waitForDone(25);  // the preview's pictures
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
        // The ellipse scales with the picture: 1600 x 1000 gives a box at 533, 250 that is 533
        // wide and 500 high.
        p.drawEllipse(QRect(size.width() / 3, size.height() / 4, size.width() / 3, size.height() / 2));
        p.end();
        const QString path = files.filePath(QString::fromLatin1(name));
        // QImage picks the format from the file's suffix, so the names passed in below decide
        // which type each picture is written as.
        img.save(path);
        return *zelto::PendingAttachment::fromPath(path);
    };
    const QList<zelto::PendingAttachment> list = {
        picture("harbour.jpg", {1600, 1000}, QColor(0x0E, 0x74, 0x90), QColor(0xF5, 0x9E, 0x0B)),
        picture("team-photo.png", {900, 1200}, QColor(0x7C, 0x3A, 0xED), QColor(0xEC, 0x48, 0x99)),
        picture("whiteboard.webp", {1200, 800}, QColor(0x16, 0xA3, 0x4A), QColor(0xE2, 0xE8, 0xF0)),
    };
    {
        // The inner block closes the file when it ends, so its 48213 bytes are written out before
        // fromPath looks at it.
        QFile pdf(files.filePath(QStringLiteral("Quote 2026-114.pdf")));
        pdf.open(QIODevice::WriteOnly);
        pdf.write(QByteArray(48213, 'x'));
    }
    QList<zelto::PendingAttachment> all = list;
    all << *zelto::PendingAttachment::fromPath(files.filePath(QStringLiteral("Quote 2026-114.pdf")));
    // A real room of its own (no server): its attach button opens the menu, and
    // files dropped on it meet in the preview inside the room's host.
    constexpr qint64 kRoom = 9320;
    auto &engine = zelto::ChatController::I();
    // Replaces the conversation sync with a coroutine that returns at once, so opening the room
    // leaves the forced messages alone. It is set on the shared engine and must be taken out again
    // at the end.
    engine.seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
    engine.conversations.force({zelto::Conversation::fromJson(
        zelto::Json{{"id", kRoom}, {"type", "group"}, {"name", "Site visit"}, {"is_group", true}, {"is_participant", true}})});
    engine.messagesFor(kRoom)->force({zelto::Message::fromJson(
        zelto::Json{{"id", 1}, {"conversation_id", kRoom}, {"sender_id", 2}, {"sender_name", "Aiko Tanaka"},
                    {"body", "Could you send the photos from this morning?"}, {"created_at", "2026-01-15 09:02:00"}},
        kRoom)});
    // Plays a file drop as Qt delivers it, the enter event before the drop. sendEvent returns only
    // after the event is handled, so the mime data may live on the stack. In a room of 900 x 700
    // the drop lands at 450, 233. The parameter hides the outer variable files.
    const auto dropOn = [](QWidget *room, const QList<zelto::PendingAttachment> &files) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const zelto::PendingAttachment &f : files) urls << QUrl::fromLocalFile(f.path);
        mime.setUrls(urls);
        const QPoint at(room->width() / 2, room->height() / 3);
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(room, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(room, &drop);
    };
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *room = new zelto::ChatRoomScreen(kRoom);
        framework::detach(nav->push(room, QStringLiteral("chat/9320")));
        window.show();
        pumpEvents();

        auto *attach = room->findChild<QAbstractButton *>(QStringLiteral("attach-button"));
        // A missing button is reported and only this size is skipped, so the loop still reaches
        // the cleanup after it.
        if (!attach) {
            shots.fail(QStringLiteral("no attach button"));
            continue;
        }
        attach->click();
        pumpEvents();
        // The menu can be a popup window of its own, which a picture of the main window alone
        // would miss. The object returned by withPopups lives until the end of this statement,
        // long enough for the shot.
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("attach-menu"));
        // Closes both forms of the menu, since the size decides which one is open: popup windows
        // here, and the widget inside the window in the next loop.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        for (QWidget *w : window.findChildren<QWidget *>(QStringLiteral("adaptive-menu")))
            if (w->isVisible()) w->close();
        // The room is the first screen on the stack, so it survives this and can take the drop
        // below.
        nav->popToFirst();
        pumpEvents();

        room->composerWidget()->field()->setPlainText(QStringLiteral("Site visit, north side"));
        dropOn(room, all);
        pumpEvents();
        auto *panel = room->findChild<zelto::AttachPreviewPanel *>();
        if (!panel) {
            shots.fail(QStringLiteral("no attach preview"));
            continue;
        }
        waitWorkers();
        // Index 1 is team-photo.png. Its large picture is decoded by a worker, hence the second
        // wait before the shot.
        panel->select(1);
        waitWorkers();
        shots.shoot(&window, size, QStringLiteral("attach-preview"));

        panel->select(0);
        // startCrop is a task that is not awaited here, so the workers get time to finish before a
        // crop is set. The crop is given in fractions and so does not depend on the picture's
        // pixels.
        framework::detach(panel->startCrop());
        waitWorkers();
        panel->setCrop(zelto::CropFractions{0.12, 0.1, 0.8, 0.86});
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("attach-crop"));
        panel->cancel();
        // Lets running jobs finish before the window and its panel are destroyed at the end of the
        // pass.
        waitWorkers();
    }
    // The engine is shared with the other shots, so the made-up room, its message and the sync
    // replacement are all removed.
    engine.messagesFor(kRoom)->force({});
    engine.conversations.force({});
    engine.seams.syncConversation = nullptr;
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
    // Puts the picture into the image cache under the key made from its address, so the inline
    // image can be drawn without a request. If the demo file is absent, nothing is stored.
    if (const auto bytes = devserver::DemoRoom::file(QStringLiteral("photo.png")))
        framework::ImageCache::I().store(zelto::NetImage::cacheKey(picture), *bytes);
    const std::string drawing = "https://" + zelto::AppConfig::revaveHost().toStdString() +
                                "/api/ai/drawing_bom.php?id=0123456789abcdef0123456789abcdef&action=plandra";
    // Raised by 2 for each message. A braced list is evaluated from left to right, so messages 1
    // to 6 get the times 09:02 to 09:12 in order.
    int minute = 0;
    // Builds a message from common fields and the given extras. Sender 7 is the user, which also
    // sets is_mine, 4 is the assistant, and other ids get the name Aiko Tanaka.
    auto msg = [&](qint64 id, qint64 sender, zelto::Json extra) {
        zelto::Json m = {{"id", id}, {"conversation_id", kRoom}, {"sender_id", sender}, {"is_mine", sender == 7},
                         {"sender_name", sender == 7 ? "Me" : sender == 4 ? "Assistant" : "Aiko Tanaka"},
                         {"created_at", QStringLiteral("2026-01-15 09:%1:00").arg(minute += 2, 2, 10, QLatin1Char('0')).toStdString()}};
        // The extras are copied last, so a key given there replaces the common one.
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
        // A plain wait of 1.5 s with no condition, which gives the message layout and the cached
        // picture time to appear.
        pumpUntil([&] { return false; }, 1500ms);
        shots.shoot(&room, size, QStringLiteral("chat-room-spans"));
    }
    // Empties the room and restores the real sync on the shared engine for the functions that run
    // after this one.
    engine.messagesFor(kRoom)->force({});
    engine.seams.syncConversation = nullptr;
}

// The composer's panels against the demo server, signed in: the emoji, GIF
// and own-sticker kinds of the media panel, the suggestions bar with the
// agent banner and the reply-mode button, and the reply-mode picker (a
// popover in the wide window, a sheet in the narrow one).
void shootComposerPanels(Shooter &shots, const QString &email, const QString &password) {
    auto app = signedInApp(shots, 1280, 800, email, password, "for the panels");
    if (!app) return;
    app->hide();
    constexpr qint64 kBruno = 102, kAiko = 101;
    zelto::ChatController &engine = zelto::ChatController::I();
    zelto::Message question = zelto::Message::fromJson(
        zelto::Json{{"id", 88001}, {"conversation_id", kBruno}, {"sender_id", 9102}, {"sender_name", "Bruno Silva"},
                    {"body", "Can you send me the revised quote today?"}},
        kBruno);
    // The question is in place before the suggestions bar is built, so the bar has a message to
    // offer replies to.
    engine.messagesFor(kBruno)->set({question});
    // Bruno's conversation in suggestion mode through the demo server; Aiko's
    // agent mode only shown here (the demo's role does not allow it).
    testing_support::await(zelto::ReplyModePrefs::I().setConversation(kBruno, zelto::ReplyMode::suggest));
    for (const Size &size : kSizes) {
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: #F8FAFC;"));
        auto *nav = rootNavigator(window, size);
        auto *screen = new QWidget;
        framework::detach(nav->push(screen, QStringLiteral("panels")));
        // Fits the panel to small windows. At 400 x 800 it is 376 wide and 460 high, with its top
        // at 230 and its bottom at 690, which leaves 6 pixels above the input area that starts at
        // 696.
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
        // The first suggestion's button is the sign that the replies have arrived. A timeout is
        // not reported, and the shot is then taken without them.
        pumpUntil([&] { return !composer->findChildren<QAbstractButton *>(QStringLiteral("reply-suggestion-0")).isEmpty(); }, 10s);
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("composer-emoji-panel"));

        panel->pickKind(QStringLiteral("gif"));
        // Both tests are needed: before the request begins, the catalog can be idle and still
        // empty. The pictures of the listed items load separately, hence the fixed wait that
        // follows.
        pumpUntil([&] { return !engine.mediaCatalog.value().loading && !engine.mediaCatalog.value().items.isEmpty(); }, 10s);
        pumpUntil([] { return false; }, 800ms);  // the pictures
        shots.shoot(&window, size, QStringLiteral("composer-gif-panel"));
        panel->pickKind(QStringLiteral("sticker"));
        panel->pickCategory(QStringLiteral("mine"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, size, QStringLiteral("composer-sticker-mine"));

        card->hide();
        // The keys are conversation ids as text: 101 is kAiko and 102 is kBruno. The banner below
        // belongs to kAiko, while the suggestions bar and the mode button stay with kBruno, so one
        // shot shows both modes.
        zelto::ReplyModePrefs::I().apply(zelto::Json{{"global", {{"mode", "manual"}}},
                                                     {"conversations", {{"101", {{"mode", "agent"}}}, {"102", {{"mode", "suggest"}}}}}});
        auto *banner = new zelto::AgentModeBanner(kAiko, screen);
        // The banner ends at height - 112, 8 pixels above the input area. A child added to a
        // window that is already visible stays hidden until show is called.
        banner->setGeometry(10, size.height - 160, size.width - 20, 48);
        banner->show();
        pumpEvents();
        shots.shoot(&window, size, QStringLiteral("composer-suggestions-banner"));
        banner->hide();

        // The task ends only when the picker is closed, so it is started and kept. Awaiting it
        // here would block before the shot.
        auto picker = testing_support::start(zelto::showReplyModePicker(modeButton, kBruno));
        // Searches the top-level windows because the popover is a window of its own, while the
        // sheet is inside the main one.
        pumpUntil([] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (QWidget *row = top->findChild<QWidget *>(QStringLiteral("reply-mode-suggest")); row && row->isVisible()) return true;
            return false;
        }, 10s);
        pumpUntil([] { return false; }, 400ms);  // the reload and the fade
        shots.shoot(withPopups(&window).get(), size, QStringLiteral("composer-reply-mode-picker"));
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowType() == Qt::Popup) w->close();
        // Closing the popups above ends the popover, and going back to the first screen ends the
        // sheet. The wait then lets the picker's task finish while modeButton still exists.
        nav->popToFirst();
        pumpUntil([&] { return picker.done(); }, 10s);
    }
    // Drops the modes applied in the loop, so that they do not carry over into later shots.
    zelto::ReplyModePrefs::I().apply(std::nullopt);
    // Signed out again, so the next screens start from the login screen.
    testing_support::await(zelto::Session::I().logout());
    app.reset();
    pumpEvents();
}

} // namespace shots
