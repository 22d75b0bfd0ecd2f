/*
 * Builds chat room headers from hand-written conversation JSON and checks their texts, buttons,
 * colours, taps and rebuilds. The fixture swaps the static ChatRoomHeader::actions for recorders
 * that append to a list of strings, so a test clicks a button and compares that list.
 * Conversations, activities, statuses, panels and text scale live in singletons: a test changes
 * one of them and then looks at the live header for the effect. The fixture resets the singletons
 * it uses around each test and saves and restores the language and the actions. Build counters and
 * a paint recorder show how little of the header is redone on a change.
 */
#include "zelto/screens/chat_room/chat_room_header.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/core/text_scale.h"
#include "zelto/core/theme.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/chat_room/chat_room_header_panel.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/widgets/activity_ticker.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/message_bubble.h"
#include "zelto/api/stories_store.h"
#include "testing/fake_stories.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "testing/build_paths.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QPainter>
#include <QLabel>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QTest>

namespace zelto::test {
namespace {

// A person who is online by default. Extra fields are written last and so win over the defaults:
// {"presence", "away"} gives an away person, not two presence entries.
Json hdrPersonJson(qint64 id, const char *name, Json extra = Json::object()) {
    Json u{{"id", id}, {"name", name}, {"presence", "online"}};
    for (auto &[k, v] : extra.items()) u[k] = v;
    return u;
}

// The room takes the other person's name as its own, so the title comes out the same whichever of
// the two the header reads.
Json hdrDirect(qint64 id, Json other) { return Json{{"id", id}, {"type", "direct"}, {"name", other.value("name", "")}, {"other_user", other}}; }

const QStringList kHdrAllButtons = {"call-audio", "call-video", "conv-translation-btn", "group-settings",
                                 "text-smaller", "text-bigger", "room-search-btn"};

// Holds the window that owns the headers, and the log of recorded operations. gtest makes a new
// object for each test, so the log starts empty, while the singletons behind the header live on
// and need the resets in SetUp and TearDown.
class ChatRoomHeaderTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        AvatarRings::I().resetForTesting();
        PanelControls::I().resetForTesting();
        // Read before the language is changed, or TearDown would have nothing but English to put
        // back. The tests compare English texts.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        saved = ChatRoomHeader::actions;
        HeaderActions &a = ChatRoomHeader::actions;
        a.openChatInfo = [this](QWidget *, qint64 id) { calls << QStringLiteral("chatInfo:%1").arg(id); };
        a.openUser = [this](QWidget *, qint64 id) { calls << QStringLiteral("user:%1").arg(id); };
        // Runs the info callback at once, so one tap on an avatar can log two entries: first the
        // story with its user id and title, then whatever the callback opens.
        a.storyAvatarTap = [this](QWidget *, qint64 id, const QString &title, std::function<void()> info) {
            calls << QStringLiteral("story:%1:%2").arg(id).arg(title);
            info();
        };
        a.openGroupSettings = [this](QWidget *, qint64 id) { calls << QStringLiteral("group:%1").arg(id); };
        // The flag prints as 0 or 1, so an audio call in room 5 logs "call:5:0" and a video call
        // "call:5:1".
        a.startCall = [this](qint64 id, bool video) { calls << QStringLiteral("call:%1:%2").arg(id).arg(video); };
        a.openExternal = [this](const QString &url) { calls << QStringLiteral("open:") + url; };
        a.showTranslation = [this](QWidget *, qint64 id, const QString &lang) { calls << QStringLiteral("translation:%1:%2").arg(id).arg(lang); };
        a.textSmaller = [this] { calls << QStringLiteral("smaller"); };
        a.textBigger = [this] { calls << QStringLiteral("bigger"); };
        a.toggleMaximize = [this](qint64 id) { calls << QStringLiteral("max:%1").arg(id); };
        a.closePanel = [this](qint64 id) { calls << QStringLiteral("close:%1").arg(id); };
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
    }
    void TearDown() override {
        // The window goes first and takes its headers with it, so none of them is left to react
        // while the singletons below are reset.
        window.reset();
        testing_support::pumpEvents();
        // The recorders capture this fixture, and the actions are static and outlive it. Left in
        // place, they would point to a destroyed object in the next test.
        ChatRoomHeader::actions = saved;
        DesktopPane::I().clear();
        PanelControls::I().resetForTesting();
        TextScale::value().set(1.0);
        TranslationPrefs::I().apply(std::nullopt);
        AppLang::code().set(savedLang);
        AvatarRings::I().resetForTesting();
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }

    // The window owns the header. A test may still delete it early, since a deleted child takes
    // itself off its parent's list; tests that build several do so, which leaves just one header
    // at a time to react.
    ChatRoomHeader *header(qint64 id, bool embedded = false) {
        auto *h = new ChatRoomHeader(id, embedded, window.get());
        // No layout manages the header here, so its size is set by hand, with the height its model
        // asks for at this moment.
        h->setGeometry(0, 0, window->width(), h->model().height);
        // Showing the window also shows children made before it. A header made after the window
        // became visible stays hidden until it is shown itself, which is why the helpers below ask
        // for visibility relative to the header.
        window->show();
        testing_support::pumpEvents();
        return h;
    }
    // Names of the buttons shown, in the order of the widget tree. Tests compare whole lists, so a
    // moved button fails as well as a missing one. The back button is left out and needs no entry
    // in the expected lists.
    static QStringList visibleButtons(QWidget *h) {
        QStringList out;
        for (auto *b : h->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(h) && b->objectName() != u"chat-room-back") out << b->objectName();
        return out;
    }
    static QString text(QWidget *h, const char *name) {
        if (auto *l = h->findChild<QLabel *>(QString::fromLatin1(name)); l && l->isVisibleTo(h)) return l->text();
        return QStringLiteral("<none>");
    }
    static QString subtitle(QWidget *h) {
        for (const char *name : {"room-header-subtitle", "header-status"})
            if (QString t = text(h, name); t != u"<none>") return t;
        return QStringLiteral("<none>");
    }
    static QStringList expect(std::initializer_list<const char *> names) {
        QStringList out;
        for (const char *n : names) out << QString::fromLatin1(n);
        return out;
    }

    QString savedLang;
    HeaderActions saved;
    QStringList calls;
    std::unique_ptr<QWidget> window;
};

TEST_F(ChatRoomHeaderTest, EveryKindShowsItsTitleSubtitleButtonsAndHeight) {
    struct Case {
        const char *what;
        Json conv;
        QString title;
        QString subtitle;
        QStringList buttons;
        // The usual height, so only a case with an external party line has to name another one,
        // 76.
        int height = 60;
    };
    const QStringList plain = expect({"conv-translation-btn", "text-smaller", "text-bigger", "room-search-btn"});
    // Hides the fixture's log of the same name within this test; nothing is tapped here, so the
    // log is not needed.
    const QStringList calls = expect({"call-audio", "call-video", "conv-translation-btn", "text-smaller", "text-bigger", "room-search-btn"});
    // A presence chosen by hand beats the reported one: online with "invisible" reads Offline, and
    // offline with "busy" reads Busy. With no presence at all the role label steps in. Bots lose
    // the call buttons unless they are call-test bots, and only the group kinds get the settings
    // button.
    const QList<Case> cases = {
        {"direct", hdrDirect(1, hdrPersonJson(11, "Aiko")), "Aiko", "Available", calls},
        {"direct away", hdrDirect(1, hdrPersonJson(11, "Aiko", {{"presence", "away"}})), "Aiko", "Away", calls},
        {"invisible person", hdrDirect(1, hdrPersonJson(11, "Aiko", {{"manual_presence", "invisible"}})), "Aiko", "Offline", calls},
        {"busy by choice", hdrDirect(1, hdrPersonJson(11, "Aiko", {{"presence", "offline"}, {"manual_presence", "busy"}})), "Aiko", "Busy", calls},
        {"no presence", hdrDirect(1, hdrPersonJson(11, "Aiko", {{"presence", ""}, {"role_labels", {{"en", "Sales"}}}})), "Aiko", "Sales", calls},
        {"bot", hdrDirect(1, hdrPersonJson(12, "Helper", {{"is_bot", true}, {"is_agent", true}})), "Helper", "AI Agent", plain},
        {"call-test bot", hdrDirect(1, hdrPersonJson(12, "Echo", {{"is_bot", true}, {"is_call_test", true}})), "Echo", "AI Agent", calls},
        {"group", Json{{"id", 1}, {"type", "group"}, {"name", "Team"}}, "Team", "Groups",
         expect({"conv-translation-btn", "group-settings", "text-smaller", "text-bigger", "room-search-btn"})},
        {"self notes", Json{{"id", 1}, {"type", "self"}, {"name", "Notes"}}, selfMemoTitle(), "Only you can see this chat", plain},
        {"site with department", Json{{"id", 1}, {"source", "site"}, {"name", "Visitor 7"}, {"department_name", "Support"},
                                      {"external", {{"kind", "site"}, {"display_name", "Mia Lopes"}}}},
         "Mia Lopes", "Support", plain},
        {"site with assignee", Json{{"id", 1}, {"source", "site"}, {"name", "Visitor 7"}, {"assigned_user_name", "Rui"}},
         "Visitor 7", "Rui · assignee", plain},
        {"site alone", Json{{"id", 1}, {"source", "site"}, {"name", "Visitor 7"}}, "Visitor 7", "No assignee", plain},
        {"context", Json{{"id", 1}, {"source", "context"}, {"type", "group"}, {"name", "OS-12"},
                         {"context", {{"code", "OS-12"}, {"client_name", "Acme"}, {"type", "ticket"}}}},
         "OS-12", "OS-12 · Acme", expect({"conv-translation-btn", "group-settings", "text-smaller", "text-bigger", "room-search-btn"})},
        {"external party", Json{{"id", 1}, {"type", "direct"}, {"name", "Supplier chat"}, {"other_user", hdrPersonJson(13, "Kei")},
                                {"external", {{"kind", "supplier_portal"}, {"display_name", "Kanto Steel"}, {"role_labels", {{"en", "Supplier"}}}}}},
         "Supplier chat", "Available", calls, 76},
        {"external without names", Json{{"id", 1}, {"type", "direct"}, {"name", "Portal"}, {"other_user", hdrPersonJson(13, "Kei")},
                                         {"external", {{"kind", "client_portal"}}}},
         "Portal", "Available", calls, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reuses id 1, so the list is replaced before the header is built, and the
        // header of the case before is already deleted.
        ChatController::I().conversations.force({Conversation::fromJson(c.conv)});
        auto *h = header(1);
        EXPECT_EQ(text(h, "chat-room-title"), c.title);
        EXPECT_EQ(subtitle(h), c.subtitle);
        EXPECT_EQ(visibleButtons(h), c.buttons);
        EXPECT_EQ(h->height(), c.height);
        // The external party line and the height of 76 go together. In the last case "external"
        // holds just a kind, with no name or role to show, so the line is absent and the height
        // stays 60.
        EXPECT_EQ(h->findChild<QWidget *>(QStringLiteral("external-party")) != nullptr, c.height == 76);
        delete h;
    }
}

// The demo server's own direct rooms, read as the client reads its bootstrap:
// a person's room shows the presence word, the presence dot and the calls.
TEST_F(ChatRoomHeaderTest, TheDemoWorkspacesDirectRoomsShowPresenceAndCalls) {
    QFile file(testing_support::fixturePath(QStringLiteral("../../tools/devserver/demo_workspace.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json workspace = Json::parse(file.readAll().toStdString());
    QList<Conversation> direct;
    // A conversation that names a source is not a plain room between two people, even if its type
    // is direct, so it is left out.
    for (const Json &c : workspace["chat"]["actions"]["bootstrap"]["conversations"])
        if (c.value("type", "") == "direct" && !c.contains("source")) direct << Conversation::fromJson(c);
    // Guards the loop below: with an empty list it would check nothing and still pass.
    ASSERT_GE(direct.size(), 2);
    ChatController::I().conversations.force(direct);
    for (const Conversation &c : direct) {
        SCOPED_TRACE(c.name.toStdString());
        auto *h = header(c.id);
        // The demo data decides which of the four words each person gets, so any of them will do.
        // A role label or an empty subtitle fails.
        EXPECT_TRUE(QStringList({"Available", "Away", "Busy", "Offline"}).contains(subtitle(h)));
        auto *slot = h->findChild<QWidget *>(QStringLiteral("room-header-avatar"));
        ASSERT_TRUE(slot);
        EXPECT_EQ(slot->findChildren<PresenceDot *>().size(), 1);
        EXPECT_TRUE(visibleButtons(h).contains(QStringLiteral("call-audio")));
        EXPECT_TRUE(visibleButtons(h).contains(QStringLiteral("call-video")));
        delete h;
    }
}

// One person, one colour: the header's face is painted in the colour the
// person's message bubbles wear; a group keeps the colour of its room.
TEST_F(ChatRoomHeaderTest, APersonsFaceWearsTheColourOfTheirBubbles) {
    // Builds a header for the room, reads one pixel of its initials label, and deletes the header
    // again before the next one is built.
    const auto headerColour = [this](qint64 room) {
        auto *h = header(room);
        auto *initials = h->findChild<QLabel *>(QStringLiteral("avatar-initials"));
        // ASSERT cannot be used in a lambda that returns a value, and EXPECT goes on after a
        // failure. The check for null in the next line therefore keeps a missing label from being
        // dereferenced.
        EXPECT_TRUE(initials);
        // A point near the corner rather than the middle, where a letter of the initials could be
        // hit.
        const QColor colour = initials ? initials->grab().toImage().pixelColor(4, 4) : QColor();
        delete h;
        return colour;
    };
    // Lays out and paints a message bubble into an image, without any widget, and reads the colour
    // of the sender's face from it.
    const auto bubbleColour = [](qint64 room, qint64 sender) {
        BubbleParams params;
        params.message = Message::fromJson(Json{{"id", 1}, {"conversation_id", room}, {"sender_id", sender}, {"sender_name", "Aiko"},
                                                {"body", "Hello"}, {"created_at", "2026-12-15 09:00:00"}},
                                           room);
        // The face is what gets sampled, so the bubble has to be laid out with its sender.
        params.showSender = true;
        const BubbleLayout l = MessageBubble::layout(params, 600, 900);
        QImage image(l.size.toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        MessageBubble::paint(p, l, nullptr);
        // The painter has to let go of the image before its pixels are read.
        p.end();
        // Halfway across the face but only 4 pixels below its top edge, which is inside the circle
        // and above the letters.
        return image.pixelColor(QPoint(int(l.avatar.center().x()), int(l.avatar.top()) + 4));
    };
    ChatController::I().conversations.force(
        {Conversation::fromJson(hdrDirect(101, hdrPersonJson(2, "Aiko Tanaka"))),
         Conversation::fromJson(Json{{"id", 201}, {"type", "group"}, {"name", "Sales team"}})});
    ASSERT_NE(Q::colorFor(qint64(101)), Q::colorFor(qint64(2)));  // the room's colour would differ
    EXPECT_EQ(headerColour(101), bubbleColour(101, 2));
    EXPECT_EQ(headerColour(101), Q::colorFor(qint64(2)));
    // A group has no other person to take a colour from, so the room id 201 gives it.
    EXPECT_EQ(headerColour(201), Q::colorFor(qint64(201)));
}

TEST_F(ChatRoomHeaderTest, ExternalPartyLineRoleChipAndLinks) {
    ChatController::I().conversations.force({Conversation::fromJson(
        Json{{"id", 3}, {"source", "context"}, {"type", "group"}, {"name", "Quote 9"},
             {"context", {{"code", "Q-9"}, {"type", "sales_record"}, {"entity_url", "https://office.example/q/9"}}},
             {"external", {{"kind", "client_portal"}, {"party", "website"}, {"display_name", "Nora"}, {"person", "Nora Ito"},
                           {"role_labels", {{"en", "Client"}}}, {"portal_url", "https://portal.example/t/3"}}}})});
    auto *h = header(3);
    EXPECT_EQ(h->height(), 76);
    EXPECT_EQ(text(h, "external-party-label"), QStringLiteral("Nora"));
    EXPECT_EQ(text(h, "external-party-role"), QStringLiteral("Client"));
    // The line shows display_name, "Nora", while the avatar goes by person, "Nora Ito".
    EXPECT_EQ(h->model().avatarName, QStringLiteral("Nora Ito"));
    auto *record = h->findChild<QWidget *>(QStringLiteral("header-record-link"));
    auto *portal = h->findChild<QWidget *>(QStringLiteral("header-portal-link"));
    // mouseClick needs a real widget, so the test stops here if either link is missing.
    ASSERT_TRUE(record && portal);
    QTest::mouseClick(record, Qt::LeftButton);
    QTest::mouseClick(portal, Qt::LeftButton);
    EXPECT_EQ(calls, QStringList({"open:https://office.example/q/9", "open:https://portal.example/t/3"}));
    // The words come from the context: type "sales_record" reads as a quote, and the code "Q-9"
    // follows it.
    EXPECT_EQ(h->model().recordLinkText, QStringLiteral("View quote Q-9"));

    // A role equal to the label shows no chip.
    ChatController::I().conversations.force({Conversation::fromJson(
        Json{{"id", 3}, {"type", "direct"}, {"name", "x"}, {"other_user", hdrPersonJson(4, "Kei")},
             {"external", {{"kind", "client_portal"}, {"role_labels", {{"en", "Client"}}}}}})});
    testing_support::pumpEvents();  // rebuilt parts show on the next turn
    // Without a display_name the label falls back to the role text "Client", so a chip would only
    // repeat the same word.
    EXPECT_EQ(text(h, "external-party-label"), QStringLiteral("Client"));
    EXPECT_EQ(text(h, "external-party-role"), QStringLiteral("<none>"));
}

TEST_F(ChatRoomHeaderTest, UnknownConversationShowsLittleAndOnlyTheTitleOpensInfo) {
    // SetUp emptied the conversation list, so id 77 has no data behind it. The header still has to
    // build, and takes the room id as the seed of its avatar.
    auto *h = header(77);
    EXPECT_EQ(text(h, "chat-room-title"), QString());
    EXPECT_EQ(subtitle(h), QString());
    EXPECT_EQ(h->model().avatarSeed, 77);
    EXPECT_EQ(visibleButtons(h), expect({"conv-translation-btn", "text-smaller", "text-bigger", "room-search-btn"}));
    // With no person and no group known there is nothing for the avatar to open, so the log stays
    // empty.
    QTest::mouseClick(h->findChild<QWidget *>(QStringLiteral("room-header-avatar")), Qt::LeftButton);
    EXPECT_TRUE(calls.isEmpty());
    QTest::mouseClick(h->findChild<QWidget *>(QStringLiteral("room-header-title-block")), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{"chatInfo:77"});
    // A narrow window hides the text-size pair.
    window->resize(560, 600);
    testing_support::pumpEvents();
    EXPECT_EQ(visibleButtons(h), expect({"conv-translation-btn", "room-search-btn"}));
}

TEST_F(ChatRoomHeaderTest, TapsCallTheirOperations) {
    auto &engine = ChatController::I();
    engine.conversations.force({Conversation::fromJson(hdrDirect(5, hdrPersonJson(21, "Aiko"))),
                                Conversation::fromJson(Json{{"id", 6}, {"type", "group"}, {"name", "Team"}}),
                                Conversation::fromJson(hdrDirect(7, hdrPersonJson(22, "Bot", {{"is_bot", true}, {"is_call_test", true}})))});
    auto *h = header(5);
    QTest::mouseClick(h->findChild<QWidget *>(QStringLiteral("room-header-avatar")), Qt::LeftButton);
    QTest::mouseClick(h->findChild<QWidget *>(QStringLiteral("room-header-title-block")), Qt::LeftButton);
    QTest::mouseClick(h->findChild<QAbstractButton *>(QStringLiteral("call-audio")), Qt::LeftButton);
    QTest::mouseClick(h->findChild<QAbstractButton *>(QStringLiteral("call-video")), Qt::LeftButton);
    QTest::mouseClick(h->findChild<QAbstractButton *>(QStringLiteral("conv-translation-btn")), Qt::LeftButton);
    // Five clicks give six entries, because the avatar tap logs the story and then the user its
    // callback opens. The translation language is asked from the room screen rather than written
    // out, as it is worked out there.
    EXPECT_EQ(calls, QStringList({"story:21:Aiko", "user:21", "chatInfo:5", "call:5:0", "call:5:1",
                                  "translation:5:" + ChatRoomScreen::suggestedSendLang()}));
    calls.clear();

    // Search flips the room's flag and says so.
    QList<bool> searching;
    // The header is also the context object, so the connection ends when the header is deleted
    // below and cannot fire into the local list later.
    QObject::connect(h, &ChatRoomHeader::searchingChanged, h, [&](bool on) { searching << on; });
    auto *search = h->findChild<IconBtn *>(QStringLiteral("room-search-btn"));
    QTest::mouseClick(search, Qt::LeftButton);
    // The first click turns the button on and the second turns it off, so the signal has to carry
    // true and then false.
    EXPECT_TRUE(search->active());
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_EQ(searching, QList<bool>({true, false}));
    EXPECT_FALSE(search->active());
    delete h;

    h = header(6);
    QTest::mouseClick(h->findChild<QWidget *>(QStringLiteral("room-header-avatar")), Qt::LeftButton);
    QTest::mouseClick(h->findChild<QAbstractButton *>(QStringLiteral("group-settings")), Qt::LeftButton);
    delete h;
    h = header(7);  // a bot's avatar offers no story: user id 0 to the story tap
    QTest::mouseClick(h->findChild<QWidget *>(QStringLiteral("room-header-avatar")), Qt::LeftButton);
    // In a group the avatar opens the chat info directly, without the story step.
    EXPECT_EQ(calls, QStringList({"chatInfo:6", "group:6", "story:0:Bot", "user:22"}));
}

TEST_F(ChatRoomHeaderTest, TextSizeButtonsStopAtTheEnds) {
    auto *h = header(5);
    auto *smaller = h->findChild<QAbstractButton *>(QStringLiteral("text-smaller"));
    auto *bigger = h->findChild<QAbstractButton *>(QStringLiteral("text-bigger"));
    struct Case {
        double scale;
        QStringList calls;
    };
    // At 0.9 only the bigger button still works, at 1.3 only the smaller one, and at 1.0 both do.
    // A click on a button at its end must log nothing.
    for (const Case &c : QList<Case>{{0.9, {"bigger"}}, {1.0, {"smaller", "bigger"}}, {1.3, {"smaller"}}}) {
        calls.clear();
        TextScale::value().set(c.scale);
        // The recorders do not change the scale, so the second click meets the same scale as the
        // first.
        QTest::mouseClick(smaller, Qt::LeftButton);
        QTest::mouseClick(bigger, Qt::LeftButton);
        EXPECT_EQ(calls, c.calls) << c.scale;
        EXPECT_TRUE(smaller->toolTip().startsWith(QStringLiteral("Smaller text · ")));
        EXPECT_EQ(smaller->toolTip(), QStringLiteral("Smaller text · ") + TextScale::label(c.scale));
    }
    EXPECT_EQ(h->fullBuilds(), 1);  // the pair follows the scale by itself
}

TEST_F(ChatRoomHeaderTest, PanelAloneBesideOthersAndMaximised) {
    auto &engine = ChatController::I();
    engine.conversations.force({Conversation::fromJson(hdrDirect(1, hdrPersonJson(31, "Aiko"))),
                                Conversation::fromJson(hdrDirect(2, hdrPersonJson(32, "Bruno")))});
    DesktopPane &pane = DesktopPane::I();
    pane.setLayout(true, 1400);
    pane.setCapacity(6);
    // The pane has to hold panel 1 before the room is built, as the header takes its panel state
    // from there.
    pane.open(1);
    window->resize(1400, 700);
    auto *panels = new QWidget(window.get());
    panels->setObjectName(QStringLiteral("pane-panels"));
    auto *room = new ChatRoomScreen(1, true, panels);
    window->show();
    testing_support::pumpEvents();
    auto *h = room->findChild<ChatRoomHeader *>();
    ASSERT_TRUE(h);
    // Alone: no panel buttons.
    EXPECT_EQ(h->model().buttonSize, 34);
    EXPECT_FALSE(h->findChild<QAbstractButton *>(QStringLiteral("panel-close-1")));

    // Beside another: 30-pixel buttons, no text size, maximise and close.
    ASSERT_FALSE(pane.openBeside(2).has_value());
    testing_support::pumpEvents();
    EXPECT_EQ(h->model().buttonSize, 30);
    // The buttons for text size are gone and the two panel buttons are added at the end, with the
    // panel's own id in their names.
    EXPECT_EQ(visibleButtons(h), expect({"call-audio", "call-video", "conv-translation-btn", "room-search-btn", "panel-max-1", "panel-close-1"}));
    EXPECT_EQ(h->findChild<QAbstractButton *>(QStringLiteral("room-search-btn"))->width(), 30);
    auto *max = h->findChild<QAbstractButton *>(QStringLiteral("panel-max-1"));
    EXPECT_EQ(max->toolTip(), QStringLiteral("Expand this panel"));

    // The close button's press marks its pointer before the tap closes.
    auto *close = h->findChild<QAbstractButton *>(QStringLiteral("panel-close-1"));
    // Press and release are sent apart, because the mark has to be there after the press alone,
    // before any click counts.
    QTest::mousePress(close, Qt::LeftButton);
    // The number under which the mark is looked up. QTest sends its mouse events from the primary
    // pointing device, so the header sees the same one.
    const int pointer = static_cast<int>(QPointingDevice::primaryPointingDevice()->uniqueId().numericId());
    EXPECT_TRUE(PanelControls::I().takeSkipFocus(pointer));
    // Taking the mark also clears it, so a later press of the same pointer is not skipped by
    // mistake.
    EXPECT_FALSE(PanelControls::I().takeSkipFocus(pointer));  // once
    QTest::mouseRelease(close, Qt::LeftButton);
    QTest::mouseClick(max, Qt::LeftButton);
    // Only recorders ran, so panel 1 is still open and not maximised. The next step therefore
    // calls PanelControls directly.
    EXPECT_EQ(calls, QStringList({"close:1", "max:1"}));

    // Maximised: shown alone, 34-pixel buttons, text size back, restore.
    PanelControls::I().toggleMaximize(1);
    testing_support::pumpEvents();
    // Maximising panel 1 also has to give it the focus, which went elsewhere when panel 2 was
    // opened beside it or may have done so.
    EXPECT_EQ(pane.focused(), 1);
    EXPECT_FALSE(PanelControls::I().showsPanel(2));
    EXPECT_EQ(h->model().buttonSize, 34);
    EXPECT_EQ(visibleButtons(h), expect({"call-audio", "call-video", "conv-translation-btn", "text-smaller", "text-bigger",
                                         "room-search-btn", "panel-max-1", "panel-close-1"}));
    EXPECT_EQ(h->findChild<QAbstractButton *>(QStringLiteral("panel-max-1"))->toolTip(), QStringLiteral("Show all panels again"));
    // Closing the maximised panel forgets it.
    PanelControls::I().closePanel(1);
    EXPECT_FALSE(PanelControls::I().maximized().has_value());
    EXPECT_EQ(pane.panels(), QList<qint64>{2});
    delete room;
}

TEST_F(ChatRoomHeaderTest, AttentionBadgeReadsNew) {
    ChatController::I().conversations.force({Conversation::fromJson(hdrDirect(1, hdrPersonJson(31, "Aiko")))});
    DesktopPane::I().setLayout(true, 1400);
    DesktopPane::I().open(1);
    // Replaces the source of the count, so the badge can be checked without bumping anything in
    // the pane.
    PanelControls::I().attentionOf = [](qint64) { return 1; };
    auto *panels = new QWidget(window.get());
    panels->setObjectName(QStringLiteral("pane-panels"));
    auto *room = new ChatRoomScreen(1, true, panels);
    testing_support::pumpEvents();
    // The window is never shown in this test; text() works all the same, since it asks for
    // visibility relative to the room.
    EXPECT_EQ(text(room, "panel-new-1"), QStringLiteral("1 new"));
    PanelControls::I().attentionOf = [](qint64) { return 0; };
    // Swapping the function tells nobody, so the pane's signal is sent by hand to make the badge
    // read the count again.
    emit DesktopPane::I().changed();
    EXPECT_EQ(text(room, "panel-new-1"), QStringLiteral("<none>"));
    delete room;
}

TEST_F(ChatRoomHeaderTest, AttentionChipFollowsThePanesCount) {
    ChatController::I().conversations.force({Conversation::fromJson(hdrDirect(1, hdrPersonJson(31, "Aiko"))),
                                             Conversation::fromJson(hdrDirect(2, hdrPersonJson(32, "Ben")))});
    DesktopPane &pane = DesktopPane::I();
    pane.setLayout(true, 1400);
    pane.setCapacity(2);
    pane.open(1);
    ASSERT_FALSE(pane.openBeside(2).has_value());
    // Panel 1 has to be out of focus, because focusing a panel clears its count, as the end of
    // this test shows.
    pane.focus(2);
    auto *panels = new QWidget(window.get());
    panels->setObjectName(QStringLiteral("pane-panels"));
    auto *room = new ChatRoomScreen(1, true, panels);
    testing_support::pumpEvents();
    EXPECT_EQ(text(room, "panel-new-1"), QStringLiteral("<none>"));
    pane.bumpAttention(1, 2);
    // The chip is read right after the bump, with no events pumped, so it has to follow the pane's
    // signal directly. Counts add up: 2 and then 1 more read "3 new".
    EXPECT_EQ(text(room, "panel-new-1"), QStringLiteral("2 new"));
    pane.bumpAttention(1, 1);
    EXPECT_EQ(text(room, "panel-new-1"), QStringLiteral("3 new"));
    pane.bumpAttention(2, 4);  // another panel's count leaves this chip alone
    EXPECT_EQ(text(room, "panel-new-1"), QStringLiteral("3 new"));
    pane.focus(1);  // seen at its newest message
    EXPECT_EQ(text(room, "panel-new-1"), QStringLiteral("<none>"));
    delete room;
}

TEST_F(ChatRoomHeaderTest, EachSourceRebuildsOnlyItsPart) {
    auto &engine = ChatController::I();
    engine.conversations.force({Conversation::fromJson(hdrDirect(5, hdrPersonJson(21, "Aiko"))),
                                Conversation::fromJson(Json{{"id", 6}, {"type", "group"}, {"name", "Team"}})});
    auto *h = header(5);
    // The first build is the one made on construction. Later checks for 1 therefore mean that no
    // full rebuild has happened since.
    ASSERT_EQ(h->fullBuilds(), 1);
    EXPECT_EQ(subtitle(h), QStringLiteral("Available"));

    // A custom status joins the presence word without any rebuild.
    const int subtitles = h->subtitleBuilds();
    AvatarRings::I().noteStatus(21, CustomStatus{QStringLiteral("🌴"), QStringLiteral("On leave"), std::nullopt});
    EXPECT_EQ(text(h, "header-status"), QStringLiteral("Available · 🌴 On leave"));
    // The text changed but the counter did not: the status is joined to the existing label instead
    // of a new one.
    EXPECT_EQ(h->subtitleBuilds(), subtitles);

    // Activity replaces the subtitle line only.
    Activity a;
    a.userId = 21;
    a.userName = QStringLiteral("Aiko");
    a.phase = QStringLiteral("thinking");
    // The map goes from conversation id to the people active there, so only the header of room 5
    // is concerned.
    engine.activities.set({{5, {a}}});
    EXPECT_EQ(h->fullBuilds(), 1);
    EXPECT_EQ(h->subtitleBuilds(), subtitles + 1);
    auto *ticker = h->findChild<ActivityTicker *>(QStringLiteral("header-activity"));
    ASSERT_TRUE(ticker);
    // A room with one other person leaves out the name, which the title already shows.
    EXPECT_EQ(ticker->text(), QStringLiteral("is thinking…"));
    EXPECT_EQ(ticker->palette().color(QPalette::WindowText), Q::phaseColor(QStringLiteral("thinking")));
    engine.activities.set({});
    testing_support::pumpEvents();
    // The line comes back with the custom status, which was noted before the activity and has to
    // survive it.
    EXPECT_EQ(subtitle(h), QStringLiteral("Available · 🌴 On leave"));

    // The translation button follows the settings.
    auto *translation = h->findChild<IconBtn *>(QStringLiteral("conv-translation-btn"));
    EXPECT_FALSE(translation->active());
    // Settings are stored per conversation, with the id as a string key, and "always" for room 5
    // lights the button.
    TranslationPrefs::I().apply(Json{{"conversations", {{"5", {{"auto", "always"}}}}}});
    EXPECT_TRUE(translation->active());
    EXPECT_EQ(h->fullBuilds(), 1);
    delete h;

    // In a group the activity line has faces.
    h = header(6);
    Activity b = a;
    b.userId = 22;
    b.userName = QStringLiteral("Bruno");
    engine.activities.set({{6, {a, b}}});
    auto *row = h->findChild<QWidget *>(QStringLiteral("header-activity"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->findChild<QWidget *>(QStringLiteral("typing-faces")));
    // Both entries carry the phase "thinking", copied from the first one, yet the line says
    // typing: with two people the text names them and uses the general word.
    EXPECT_EQ(row->findChild<ActivityTicker *>()->text(), QStringLiteral("Aiko and Bruno are typing…"));
}

TEST_F(ChatRoomHeaderTest, APersonWithStoriesWearsTheStoryRingInsteadOfTheDecoration) {
    // Both Aiko and the bot Helper have a story, while Bruno has none. Helper's room thus shows
    // that a bot gets no story ring even when stories exist for it.
    StoriesStore::I().applyFeedForTesting(Json{
        {"enabled", true},
        {"authors", Json::array({testing_support::FakeStories::author(21, "Aiko", Json::array({testing_support::FakeStories::story(1, "text", "2026-01-15 09:00:00")})),
                                 testing_support::FakeStories::author(23, "Helper", Json::array({testing_support::FakeStories::story(2, "text", "2026-01-15 09:00:00")}))})}});
    ChatController::I().conversations.force(
        {Conversation::fromJson(hdrDirect(5, hdrPersonJson(21, "Aiko"))),
         Conversation::fromJson(hdrDirect(7, hdrPersonJson(22, "Bruno"))),
         Conversation::fromJson(hdrDirect(8, hdrPersonJson(23, "Helper", Json{{"is_bot", true}})))});
    struct Case {
        qint64 room;
        bool storyRing;
    };
    for (const Case c : {Case{5, true}, Case{7, false}, Case{8, false}}) {
        SCOPED_TRACE(c.room);
        auto *h = header(c.room);
        auto *slot = h->findChild<QWidget *>(QStringLiteral("room-header-avatar"));
        ASSERT_TRUE(slot);
        // Matched by prefix, as the ring's full object name differs from one person to the next.
        const auto rings = slot->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^story-ring-")));
        EXPECT_EQ(rings.size(), c.storyRing ? 1 : 0);
        const auto faces = slot->findChildren<Avatar *>();
        ASSERT_EQ(faces.size(), 1);
        // Inside the story ring the face is smaller and wears no avatar ring of its own.
        EXPECT_EQ(faces.first()->fields().userId.has_value(), !c.storyRing);
        // 36 is the full size of the face in the header; the story ring takes its room out of
        // that.
        EXPECT_EQ(faces.first()->dim() < 36, c.storyRing);
        delete h;
    }
    // TearDown does not touch the stories store, so the feed is emptied here, or later tests would
    // still see the stories.
    StoriesStore::I().applyFeedForTesting(Json{{"enabled", false}, {"authors", Json::array()}});
}

TEST_F(ChatRoomHeaderTest, AnActivityEventRepaintsTheSubtitleLineAlone) {
    auto &engine = ChatController::I();
    engine.conversations.force({Conversation::fromJson(hdrDirect(5, hdrPersonJson(21, "Aiko"))),
                                Conversation::fromJson(Json{{"id", 6}, {"type", "group"}, {"name", "Team"}})});
    auto person = [](qint64 id, const char *name, const char *phase, bool agent = false) {
        Activity a;
        a.userId = id;
        a.userName = QString::fromUtf8(name);
        a.phase = QString::fromLatin1(phase);
        a.isAgent = agent;
        return a;
    };
    const Activity aiko = person(21, "Aiko", "typing"), aikoThinks = person(21, "Aiko", "thinking", true);
    const Activity bruno = person(22, "Bruno", "typing"), carla = person(23, "Carla", "typing");
    struct Step {
        const char *what;
        // The whole activity map after the event, not a change to it: a conversation left out of
        // it has no activity any more.
        QMap<qint64, QList<Activity>> map;
        const char *line;  // the subtitle line after the event; null: nothing repaints
    };
    struct Room {
        qint64 id;
        QList<Step> steps;
    };
    // The steps build on each other, so their order matters. A repeated list, or a change in
    // another conversation alone, must paint nothing. In the group the phase change keeps the text
    // but alters the colour, so that step does repaint.
    const QList<Room> rooms = {
        {5, {{"typing starts", {{5, {aiko}}}, "is typing…"},
             {"the agent's phase changes", {{5, {aikoThinks}}}, "is thinking…"},
             {"the same list again", {{5, {aikoThinks}}}, nullptr},
             {"another conversation's activity", {{5, {aikoThinks}}, {9, {carla}}}, nullptr},
             {"it stops", {{9, {carla}}}, "Available"},
             {"the other conversation stops", {}, nullptr}}},
        {6, {{"typing starts", {{6, {aiko}}}, "Aiko is typing…"},
             {"a second person", {{6, {aiko, bruno}}}, "Aiko and Bruno are typing…"},
             {"a phase changes, same people", {{6, {aikoThinks, bruno}}}, "Aiko and Bruno are typing…"},
             {"another conversation's activity", {{6, {aikoThinks, bruno}}, {5, {carla}}}, nullptr},
             {"it stops", {{5, {carla}}}, "Groups"}}},
    };
    for (const Room &room : rooms) {
        // Clears what the previous room's last step left behind, so the new header starts with its
        // ordinary subtitle.
        engine.activities.force({});
        auto *h = header(room.id);
        h->show();  // a child made after the window was shown
        testing_support::pumpEvents();
        // Set up after the first events have run, so the header's first full paint is not counted.
        PaintRecorder paints(h);
        const auto *line = h->findChild<QWidget *>(QStringLiteral("room-header-subtitle-line"));
        ASSERT_TRUE(line);
        // The line's place in the header's own coordinates, the ones in which the recorder's
        // region is compared below. It is taken once, so the line has to keep its place through
        // the steps.
        const QRect lineRect(line->mapTo(h, QPoint()), line->size());
        for (const Step &step : room.steps) {
            SCOPED_TRACE(QStringLiteral("%1: %2").arg(room.id).arg(step.what).toStdString());
            // Late paints of the step before have to finish before the record is cleared, or they
            // would count for this step.
            testing_support::pumpEvents();
            paints.clear();
            engine.activities.force(step.map);
            if (!step.line) {
                testing_support::pumpEvents();
                // Painting happens on a later turn, so the check for silence comes after the
                // events have run.
                EXPECT_TRUE(paints.paints().isEmpty()) << paints.painted().join(u' ').toStdString();
                continue;
            }
            ASSERT_TRUE(testing_support::pumpUntil([&] { return !paints.paints().isEmpty(); }));
            // The wait ends with the first paint; another turn lets further ones arrive, so a
            // stray repaint elsewhere is caught too.
            testing_support::pumpEvents();
            // Takes the line's rectangle away from the painted area. Anything left over was
            // painted outside the subtitle line.
            EXPECT_TRUE((paints.region() - lineRect).isEmpty()) << paints.painted().join(u' ').toStdString();
            auto *ticker = h->findChild<ActivityTicker *>();
            // A ticker exists only while someone is active here; once it stops, the ordinary
            // subtitle answers.
            EXPECT_EQ(ticker ? ticker->text() : subtitle(h), QString::fromUtf8(step.line));
            if (ticker) {
                // The colour follows the first person in the list: with Aiko thinking and Bruno
                // typing, it is the colour for thinking.
                EXPECT_EQ(ticker->palette().color(QPalette::WindowText), Q::phaseColor(step.map.value(room.id).first().phase));
            }
        }
        // After all the steps the count is still the one from construction, so no event rebuilt
        // the header.
        EXPECT_EQ(h->fullBuilds(), 1);
        delete h;
    }
}

} // namespace
} // namespace zelto::test
