/*
 * Drives a real ChatRoomScreen over its lifetime: hidden and shown again, opened with files
 * already queued, rescaled, playing a voice note, and having that note taken back. A test forces
 * messages into the engine's list for a conversation, shows the widget, then pumps the event loop
 * until the rows, the player or the engine have caught up. The engine, the heard marks and the
 * queue of files live outside the tests, so the fixture resets or empties them. Rows are looked up
 * by key, "m:" plus the message id, because a change to the list can move them.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/pending_attachment.h"
#include "zelto/core/text_scale.h"
#include "zelto/core/voice_heard.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/tests/room_attach.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/message_bubble.h"
#include "zelto/widgets/voice_player.h"

#include "testing/fake_audio.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace zelto::test {
namespace {

// Puts a recorder in place of the engine's conversation sync, so a room that opens keeps the
// messages the test forced in.
class ChatRoomLifecycleTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The reset comes before the seam is replaced, so whatever it clears, the replacement
        // below survives it.
        ChatController::I().resetForTesting();
        AudioHeard::I().resetForTesting();
        // The coroutine notes the id and ends at once, so opening a room starts no real sync. It
        // holds this fixture's address and is valid only while the fixture lives.
        ChatController::I().seams.syncConversation = [this](qint64 id, bool) -> QCoro::Task<void> {
            syncs << id;
            co_return;
        };
        signIn();
    }
    void TearDown() override {
        // TearDown also runs after a failed ASSERT. A test that stopped between queuing files and
        // opening the room would otherwise leave them for a later room of the same conversation.
        QaAttach::pending().clear();
        AudioHeard::I().resetForTesting();
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    QList<qint64> syncs;
};

// The room closes its conversation in the engine while its retained page is
// hidden and opens it again when the page is shown.
TEST_F(ChatRoomLifecycleTest, TheRetainedPageHiddenClosesTheRoomAndShownOpensIt) {
    auto &engine = ChatController::I();
    engine.messagesFor(4)->force({Message::fromJson(Json{{"id", 1}, {"body", "hi"}}, 4)});
    RetainedStack stack;
    stack.resize(480, 600);
    // The stack gets factories, not widgets: it builds the room itself and owns the decision to
    // keep or drop it.
    stack.setPages({{QStringLiteral("room"), [] { return new ChatRoomScreen(4, true); }},
                    {QStringLiteral("other"), [] { return new QWidget; }}});
    stack.setCurrent(QStringLiteral("room"));
    stack.show();
    // The engine may hear of the change only after events have run, so the state is polled, not
    // read right after the switch.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return engine.isOnScreen(4); }));

    stack.setCurrent(QStringLiteral("other"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !engine.isOnScreen(4); }));
    // An empty optional passes as well as another id: all that matters is that 4 is no longer the
    // open conversation.
    EXPECT_NE(engine.openConversationId, std::optional<qint64>(4));
    // Without this check a stack that destroyed the page would pass too, since a destroyed room
    // could also be off screen.
    ASSERT_TRUE(stack.page(QStringLiteral("room")));  // kept, only hidden

    stack.setCurrent(QStringLiteral("room"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return engine.isOnScreen(4); }));
    EXPECT_EQ(engine.openConversationId, std::optional<qint64>(4));
}

// Files queued for a conversation before its room exists go to the composer
// after a round, not at once.
TEST_F(ChatRoomLifecycleTest, QueuedFilesWaitARoundAndThenGoToTheComposer) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath(QStringLiteral("plan.pdf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("pdf");
    // Closing flushes the three bytes, so the attachment made from the path below is made from a
    // finished file.
    f.close();
    const auto file = PendingAttachment::fromPath(f.fileName());
    ASSERT_TRUE(file);
    // The entry must be in the map before the room for 5 is built, because the room has taken it
    // out by the time it is shown.
    QaAttach::pending().insert(5, {*file});
    // Names of the files whose messages are still pending. It reads the engine's list and not the
    // composer, so it stays empty until a send has really made a message.
    auto pendingFiles = [] {
        QStringList out;
        for (const Message &m : ChatController::I().messagesFor(5)->value())
            if (m.isPending()) out << m.attachmentName;
        return out;
    };

    ChatRoomScreen room(5, true);
    room.resize(480, 600);
    room.show();
    EXPECT_FALSE(QaAttach::pending().contains(5));  // taken out by the room
    // Events run before the check, so a preview opened too early has had its chance to appear.
    testing_support::pumpEvents();
    EXPECT_FALSE(roomPreview(&room));
    // The clock stops one millisecond short of the round and then moves by that last one, which
    // pins the delay from both sides.
    advance(ChatRoomScreen::kQueueRound - std::chrono::milliseconds(1));
    testing_support::pumpEvents();
    EXPECT_FALSE(roomPreview(&room));
    advance(std::chrono::milliseconds(1));
    // They meet in the attach preview like any other files, and go when it is sent.
    ASSERT_TRUE(awaitRoomPreview(&room));
    // The open preview alone has sent nothing; the message appears only after it is confirmed.
    EXPECT_TRUE(pendingFiles().isEmpty());
    ASSERT_TRUE(sendRoomPreview(&room));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !pendingFiles().isEmpty(); }));
    EXPECT_EQ(pendingFiles(), QStringList{QStringLiteral("plan.pdf")});
}

// A voice note in the list plays through the voice player laid over its card.
// The messages follow the user's text size, at the room's start and while it is open.
TEST_F(ChatRoomLifecycleTest, MessagesFollowTheTextSize) {
    ChatController::I().messagesFor(4)->force({Message::fromJson(
        Json{{"id", 31}, {"sender_id", 9}, {"sender_name", "Rui"}, {"body", "A line long enough to wrap once or twice in a narrow room"},
             {"created_at", "2026-01-01 10:00:00"}},
        4)});
    // Gives 0 while the row is not in the model, so a wait for a height above 0 can start as soon
    // as the room is shown.
    const auto rowHeight = [](ChatRoomScreen &room) {
        ChatListView *view = room.list();
        const int row = view->model()->rowOf(QStringLiteral("m:31"));
        return row < 0 ? 0 : view->rowRect(row).height();
    };
    int atOne = 0, grown = 0;
    {
        ChatRoomScreen plain(4, true);
        plain.resize(420, 600);
        plain.show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return rowHeight(plain) > 0; }));
        atOne = rowHeight(plain);
        // The scale is shared and not the room's own, so it is still 1.3 after this room is
        // destroyed. The second room relies on that.
        TextScale::value().set(1.3);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return rowHeight(plain) > atOne; })) << "an open room follows the change";
        grown = rowHeight(plain);
    }
    // Runs what the destroyed room left in the event queue before another room of the same
    // conversation opens.
    testing_support::pumpEvents();
    // One room of the conversation at a time, as the app has.
    ChatRoomScreen opened(4, true);
    opened.resize(420, 600);
    opened.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rowHeight(opened) > 0; }));
    EXPECT_EQ(rowHeight(opened), grown) << "a room opened later starts at the user's size";
    // Shrinking is checked too: the height has to return to exactly atOne, so nothing of the
    // larger layout may remain.
    TextScale::value().set(1.0);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return rowHeight(opened) == atOne; }));
}

// Follows one voice note through play, a speed change, a new message and pause. The fake audio is
// declared before the room, so it is destroyed after it and the player keeps its backend as long
// as it lives.
TEST_F(ChatRoomLifecycleTest, AVoiceNoteInTheRoomPlaysPausesAndChangesSpeed) {
    testing_support::FakeAudio audio;
    auto &engine = ChatController::I();
    engine.messagesFor(4)->force({Message::fromJson(
        Json{{"id", 31}, {"sender_id", 9}, {"sender_name", "Rui"}, {"body", ""}, {"attachment_url", "https://chat.test/v/31.m4a"},
             {"attachment_name", "audio-20260101-101010.m4a"}, {"attachment_mime", "audio/mp4"},
             {"created_at", "2026-01-01 10:00:00"}},
        4)});
    ChatRoomScreen room(4, true);
    room.resize(520, 600);
    room.show();
    ChatListView *view = room.list();
    AudioBubble *player = nullptr;
    // The player is assigned anew at each poll, because playerOf can give null until the list has
    // placed one over the row.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return (player = view->playerOf(QStringLiteral("m:31"))) && player->isVisible(); }));
    // It lies over the audio card of the row.
    const int row = view->model()->rowOf(QStringLiteral("m:31"));
    const BubbleLayout *l = view->layoutOf(row);
    ASSERT_TRUE(l);
    ASSERT_EQ(l->card, BubbleLayout::Card::Audio);
    // The centre inside the row and the equal width show that the player covers the card without
    // fixing its exact pixels. The layout's width is a real number and is cut to whole pixels.
    EXPECT_TRUE(view->rowRect(row).contains(player->geometry().center()));
    EXPECT_EQ(player->width(), static_cast<int>(l->attachment.width()));

    auto *play = player->findChild<QAbstractButton *>(QStringLiteral("audio-play"));
    ASSERT_TRUE(play);
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return audio.player() && !audio.player()->calls.isEmpty(); }));
    EXPECT_EQ(audio.player()->calls.first(), QStringLiteral("play https://chat.test/v/31.m4a 0"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return player->playerState() == platform::AudioPlayerState::playing; }));

    QTest::mouseClick(player->findChild<QAbstractButton *>(QStringLiteral("audio-speed")), Qt::LeftButton);
    EXPECT_EQ(player->speed(), 1.5);
    // A new message moves the rows: the same player follows its row.
    QList<Message> more = engine.messagesFor(4)->value();
    more << Message::fromJson(Json{{"id", 32}, {"body", "next"}, {"created_at", "2026-01-01 10:01:00"}}, 4);
    engine.messagesFor(4)->force(more);
    testing_support::pumpEvents();
    // The same pointer is required, not just some player: the chosen speed is read from this
    // widget and the play button used below is its child.
    EXPECT_EQ(view->playerOf(QStringLiteral("m:31")), player);
    EXPECT_TRUE(view->rowRect(view->model()->rowOf(QStringLiteral("m:31"))).contains(player->geometry().center()));

    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return audio.player()->calls.contains(QStringLiteral("pause")); }));
    // The speed was picked while the note was already playing, so it has to reach the backend as a
    // call of its own.
    EXPECT_TRUE(audio.player()->calls.contains(QStringLiteral("rate 1.5")));
}

// A voice note taken back: its row is drawn deleted and no player stays
// over it, also when it was playing, and also when the message had left the
// list meanwhile and came back deleted (its old layout is not used again).
TEST_F(ChatRoomLifecycleTest, AVoiceNoteTakenBackLeavesNoPlayerOverItsDeletedBubble) {
    testing_support::FakeAudio audio;
    auto &engine = ChatController::I();
    const auto voiceNote = [](qint64 id) {
        return Message::fromJson(Json{{"id", id}, {"sender_id", 9}, {"sender_name", "Rui"}, {"body", ""},
                                      {"attachment_url", "https://chat.test/v/" + std::to_string(id) + ".m4a"},
                                      {"attachment_name", "a.m4a"}, {"attachment_mime", "audio/mp4"},
                                      {"created_at", "2026-01-01 10:00:00"}},
                                 4);
    };
    const Message text = Message::fromJson(Json{{"id", 50}, {"body", "later"}, {"created_at", "2026-01-01 10:05:00"}}, 4);
    // The rounds use ids 31 and 32, so a layout or player left from the first cannot pass for one
    // of the second.
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing, deleted in place" : "gone from the list, back deleted");
        const Message note = voiceNote(playing ? 31 : 32);
        const QString key = note.key();
        engine.messagesFor(4)->force({note, text});
        ChatRoomScreen room(4, true);
        room.resize(520, 600);
        room.show();
        ChatListView *view = room.list();
        AudioBubble *player = nullptr;
        ASSERT_TRUE(testing_support::pumpUntil([&] { return (player = view->playerOf(key)) && player->isVisible(); }));
        if (playing) {
            QTest::mouseClick(player->findChild<QAbstractButton *>(QStringLiteral("audio-play")), Qt::LeftButton);
            ASSERT_TRUE(testing_support::pumpUntil([&] { return player->playerState() == platform::AudioPlayerState::playing; }));
        } else {
            // Only the text message is left, so the note loses its row. The events run now so that
            // the list acts on this before the note returns.
            engine.messagesFor(4)->force({text});
            testing_support::pumpEvents();
        }
        // The deleted form must keep the note's key, since the row is looked up by it below.
        engine.messagesFor(4)->force({deletedForm(note, 4), text});
        testing_support::pumpEvents();
        const int row = view->model()->rowOf(key);
        ASSERT_GE(row, 0);
        const BubbleLayout *l = view->layoutOf(row);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->body, BubbleBody::Deleted);
        EXPECT_NE(l->card, BubbleLayout::Card::Audio);
        // Forces a paint, so a player that painting would place or reveal shows up now and not
        // after the checks.
        view->viewport()->repaint();
        testing_support::pumpEvents();
        // A hidden player is enough here; only the round that was playing demands that it be gone
        // altogether.
        EXPECT_FALSE(view->playerOf(key) && view->playerOf(key)->isVisible()) << "no player over the deleted bubble";
        if (playing) {
            EXPECT_FALSE(view->playerOf(key)) << "a voice note taken back stops";
            EXPECT_TRUE(testing_support::pumpUntil([&] {
                const auto *p = audio.player();  // gone once its stop is done
                return !p || p->calls.contains(QStringLiteral("stop"));
            }));
        }
    }
}

} // namespace
} // namespace zelto::test
