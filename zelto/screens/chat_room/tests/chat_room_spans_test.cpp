/*
 * Checks what the parts of a drawn message text do: clicks on a link, a mention, an image or a
 * button, and mentioned ids that become names fetched per conversation. The fixture swaps the
 * static open hooks of ChatRoomScreen for recorders and lets a fake member list answer the server
 * requests, so tests can compare the actions and count the requests. Clicks go from the layout's
 * span rectangles to viewport coordinates and are sent there as mouse events. The name test waits
 * for the shared revision to move before it reads the drawn text again.
 */
#include "zelto/core/tests/chat_engine_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/mention_names.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/widgets/message_text.h"

#include "testing/fake_mention_candidates.h"

#include <QTest>

namespace zelto::test {
namespace {

// The sender and time are fixed, so messages differ only in id, conversation, body and mentions.
// Mentions may be objects with a user_id and a name, or bare ids such as [55], which leave the
// name to be asked for.
Json spanMsg(qint64 id, qint64 conversation, const std::string &body, Json mentions = Json::array()) {
    return {{"id", id}, {"conversation_id", conversation}, {"sender_id", 9}, {"sender_name", "Rui"}, {"body", body},
            {"mentions", mentions}, {"created_at", "2026-01-01 10:00:00"}};
}

// A rendered room whose span clicks are recorded instead of carried out.
class ChatRoomSpansTest : public ChatEngineFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        ChatEngineFixture::SetUp();
        // Names already learned are shared by the rooms. Without this reset a conversation seen in
        // an earlier test might make no request, and the counts would be off.
        MentionMembers::I().resetForTesting();
        signIn();
        // The hooks are static, so they are saved before being replaced: a recorder left behind
        // would write into a destroyed fixture.
        saved_ = {ChatRoomScreen::openLink, ChatRoomScreen::openUser, ChatRoomScreen::openDrawingBom};
        ChatRoomScreen::openLink = [this](QWidget *, const QString &url) { opened << QStringLiteral("link ") + url; };
        ChatRoomScreen::openUser = [this](QWidget *, qint64 id) { opened << QStringLiteral("user %1").arg(id); };
        ChatRoomScreen::openDrawingBom = [this](QWidget *, const QString &url) { opened << QStringLiteral("bom ") + url; };
        // The member list gives no answer to other requests, which then get a plain ok.
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (auto a = members.answer(r)) return *a;
            return FakeResponse::json(Json{{"ok", true}});
        });
    }
    void TearDown() override {
        std::tie(ChatRoomScreen::openLink, ChatRoomScreen::openUser, ChatRoomScreen::openDrawingBom) = saved_;
        MentionMembers::I().resetForTesting();
        ChatEngineFixture::TearDown();
    }
    // The centre of span `index` of the row's text, in viewport coordinates.
    static QPoint spanPoint(ChatListView *view, int row, int index) {
        const BubbleLayout *l = view->layoutOf(row);
        // A null point says that the row has no text layout or the span no rectangle; the loop
        // over the roles asserts on it before it sends an event.
        if (!l || !l->richText) return {};
        // A span can have several rectangles, as when it wraps; the middle of the first is enough
        // for a click.
        const QList<QRectF> rects = l->richText->spanRects(index);
        if (rects.isEmpty()) return {};
        // The gap above the bubble has to match the one the list draws: 10 for the first of a
        // group, 2 for the others. With a row at y 100, its text 8 lower and the span centred 9
        // below that, the point is at 100 + 10 + 8 + 9 = 127.
        const int gap = view->model()->itemAt(row)->firstOfGroup ? 10 : 2;
        return view->rowRect(row).topLeft() + QPoint(0, gap) + (l->textPos + rects.first().center()).toPoint();
    }
    static int spanIndex(const BubbleLayout *l, RichSpan::Role role) {
        const auto &spans = l->richText->spans();
        for (int i = 0; i < spans.size(); ++i)
            if (spans[i].role == role) return i;
        return -1;
    }
    std::unique_ptr<ChatRoomScreen> openRoom(qint64 id) {
        auto room = std::make_unique<ChatRoomScreen>(id, true);
        room->resize(520, 640);
        room->show();
        // Events run before the room is handed over, so the caller can ask for layouts at once.
        testing_support::pumpEvents();
        return room;
    }

    testing_support::FakeMentionCandidates members;
    QStringList opened;
    // The order in this tuple must be the same where it is filled in SetUp and where it is tied in
    // TearDown.
    std::tuple<decltype(ChatRoomScreen::openLink), decltype(ChatRoomScreen::openUser), decltype(ChatRoomScreen::openDrawingBom)> saved_;
};

// One message carries all four clickable roles. This is a TEST_F on a class that also serves
// TEST_P, so it runs once and must not call GetParam(), which has no value here.
TEST_F(ChatRoomSpansTest, ClicksOnALinkAMentionAnImageAndAButtonDoWhatTheyShow) {
    const std::string bom = "https://" + AppConfig::revaveHost().toStdString() +
                            "/api/ai/drawing_bom.php?id=0123456789abcdef0123456789abcdef&action=case";
    auto &engine = ChatController::I();
    engine.messagesFor(4)->force({Message::fromJson(
        spanMsg(1, 4, "Read https://docs.test/a now, @Ken\n![x](https://img.test/p.png)\n" + bom,
                Json::array({Json{{"user_id", 5}, {"name", "Ken"}}})),
        4)});
    // Images leave the room through a signal and not through a static hook, so they are collected
    // apart. The list is declared before the room because the connected lambda writes to it.
    QList<QStringList> openedAttachments;
    auto room = openRoom(4);
    QObject::connect(room.get(), &ChatRoomScreen::openAttachmentRequested,
                     [&](const Message &, const QString &url, const QString &name) { openedAttachments << QStringList{url, name}; });
    ChatListView *view = room->list();
    const int row = view->model()->rowOf(QStringLiteral("m:1"));
    const BubbleLayout *l = view->layoutOf(row);
    ASSERT_TRUE(l && l->richText);

    for (RichSpan::Role role : {RichSpan::Role::Link, RichSpan::Role::Mention, RichSpan::Role::Image, RichSpan::Role::Button}) {
        const QPoint at = spanPoint(view, row, spanIndex(l, role));
        ASSERT_FALSE(at.isNull());
        // The hand shows over it on hover, and a click does what it shows.
        QMouseEvent move(QEvent::MouseMove, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &move);
        EXPECT_EQ(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }
    // Four clicks give three entries, since the image went out through the signal.
    EXPECT_EQ(opened, (QStringList{QStringLiteral("link https://docs.test/a"), QStringLiteral("user 5"),
                                   QStringLiteral("bom ") + QString::fromStdString(bom)}));
    // The image arrives with the name "imagem", not with its alt text "x".
    EXPECT_EQ(openedAttachments, (QList<QStringList>{{QStringLiteral("https://img.test/p.png"), QStringLiteral("imagem")}}));

    // Plain text under the pointer: no hand, and a click opens nothing.
    const QPoint plain = spanPoint(view, row, 0);
    QMouseEvent move(QEvent::MouseMove, plain, view->viewport()->mapToGlobal(plain), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    EXPECT_NE(view->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, plain);
    EXPECT_EQ(opened.size(), 3);
}

// Several bubbles of two conversations: one member request per conversation,
// the texts drawn again with the names once they arrive; a failed one is not repeated.
TEST_P(ChatRoomSpansTest, MentionNamesAreAskedOncePerConversationAndRedrawn) {
    // With the parameter true the member replies come 800 ms late, so the rooms are first drawn
    // without names.
    if (GetParam()) members.delay = std::chrono::milliseconds(800);
    // The name is sent with blanks around it and still has to match "@Mio" in the text.
    members.people.insert(4, Json::array({Json{{"id", 55}, {"name", " Mio "}}}));
    members.agents.insert(5, Json::array({Json{{"id", 66}, {"name", "Bot"}}}));
    members.failing.insert(6);
    auto &engine = ChatController::I();
    const Json m55 = Json::array({55}), m66 = Json::array({66});
    // Three messages need user 55, one of them without an at-sign, and together they may cost only
    // one request.
    engine.messagesFor(4)->force({Message::fromJson(spanMsg(1, 4, "@Mio one", m55), 4), Message::fromJson(spanMsg(2, 4, "@Mio two", m55), 4),
                                  Message::fromJson(spanMsg(3, 4, "no sign here", m55), 4)});
    // The second text uses the full-width at-sign, which has to open a mention too and be kept as
    // typed.
    engine.messagesFor(5)->force({Message::fromJson(spanMsg(4, 5, "@Bot a", m66), 5), Message::fromJson(spanMsg(5, 5, "＠Bot b", m66), 5)});
    engine.messagesFor(6)->force({Message::fromJson(spanMsg(6, 6, "@Zed", Json::array({77})), 6)});

    auto first = openRoom(4);
    auto second = openRoom(5);
    auto third = openRoom(6);
    auto mentionOf = [](ChatRoomScreen &room, const QString &key) -> QString {
        // Three results are kept apart: "none" when the row has no text layout, an empty string
        // when the text has no mention span, and otherwise the text of the first one.
        const BubbleLayout *l = room.list()->layoutOf(room.list()->model()->rowOf(key));
        if (!l || !l->richText) return QStringLiteral("none");
        for (const RichSpan &s : l->richText->spans())
            if (s.role == RichSpan::Role::Mention) return s.text;
        return QString();
    };
    if (GetParam()) {
        EXPECT_EQ(mentionOf(*first, QStringLiteral("m:1")), QString());  // as typed until the names come
        // The clock moves only once every request is in: moving it while a
        // request is still on its way would run out the client's 20 s wait
        // on a loaded machine.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return members.requests() == 3; }));
        advance(members.delay);
    }
    // Conversations 4 and 5 bring names and 6 fails, so the revision is expected at 2 and not at
    // 3.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return MentionMembers::I().revision.value() == 2; }));
    testing_support::pumpEvents();
    EXPECT_EQ(mentionOf(*first, QStringLiteral("m:1")), QStringLiteral("@Mio"));
    EXPECT_EQ(mentionOf(*first, QStringLiteral("m:2")), QStringLiteral("@Mio"));
    EXPECT_EQ(mentionOf(*second, QStringLiteral("m:5")), QStringLiteral("＠Bot"));

    // Drawn again, and in a second room of the same conversation: no new request.
    first->list()->invalidateAll();
    third->list()->invalidateAll();
    auto again = openRoom(4);
    testing_support::pumpEvents();
    EXPECT_EQ(members.requests(4), 1);
    EXPECT_EQ(members.requests(5), 1);
    EXPECT_EQ(members.requests(6), 1);
    // The total is checked as well, so a request for some fourth conversation would be noticed.
    EXPECT_EQ(members.requests(), 3);
    EXPECT_EQ(mentionOf(*third, QStringLiteral("m:6")), QString());
}

// Runs the TEST_P once with false and once with true; the TEST_F above is not part of it.
INSTANTIATE_TEST_SUITE_P(ImmediateAndLate, ChatRoomSpansTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
