/*
 * Shows a real chat list and checks what hangs off its bubbles: link cards, audio players,
 * expandable notes, tool panels and the strip of readers. In the link tests an address in a
 * message body goes out as a request, the fake server's answer lands in the engine's link
 * previews, and the rows showing that address are laid out again. Clicks are aimed at places read
 * from a row's current layout, so events have to be pumped after a change before a layout is read.
 * The note and tool tests need no server, since their state lives in the view.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/voice_player.h"

#include "testing/fake_launcher.h"
#include "testing/fake_link_previews.h"

#include <QSignalSpy>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::fakeLinkAddress;
using testing_support::pumpEvents;

// `extra` is copied over the defaults last, so a test can replace a field such as "body" as well
// as add a new one.
Message accListMsg(qint64 id, Json extra = Json::object()) {
    Json m = {{"id", id}, {"conversation_id", 1}, {"sender_id", 3}, {"sender_name", "Aiko"}, {"body", "message " + std::to_string(id)},
              {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// A shown list over a model of `messages`.
struct AccessoryListRig {
    ChatListView view;
    ChatListModel model;
    QList<Message> messages;
    // The model gets its rows only once the view has its size, and pumping after show() lets the
    // first layouts happen before a test reads them.
    explicit AccessoryListRig(QList<Message> ms) : messages(std::move(ms)) {
        view.setModel(&model);
        view.resize(520, 640);
        model.setItems(buildChatItems(messages, false));
        view.show();
        pumpEvents();
    }
    // Goes through the same model instead of a new one, so state the view keeps for a row has a
    // chance to survive, as the note test needs.
    void set(QList<Message> ms) {
        messages = std::move(ms);
        model.setItems(buildChatItems(messages, false));
        pumpEvents();
    }
    // Looks the row up by key at each call, because rows are newest first and a message's row
    // number grows as newer ones arrive.
    int row(qint64 id) const { return model.rowOf(QStringLiteral("m:%1").arg(id)); }
    const BubbleLayout &layout(qint64 id) {
        const BubbleLayout *l = view.layoutOf(row(id));
        EXPECT_TRUE(l);
        // A missing layout fails the test through EXPECT_TRUE, and this empty one lets the caller
        // go on without following a null pointer.
        static const BubbleLayout none;
        return l ? *l : none;
    }
    // A point of a row, from a point of its bubble layout.
    QPoint at(qint64 id, QPointF inLayout) {
        const int r = row(id);
        // The bubble starts 10 pixels below the top of its row when it opens a group and 2 pixels
        // below otherwise. A layout point with y = 12 in a row at y = 100 is therefore clicked at
        // 122 or at 114. These gaps have to agree with those the view uses, or clicks land beside
        // their target.
        return view.rowRect(r).topLeft() + QPoint(0, model.itemAt(r)->firstOfGroup ? 10 : 2) + inLayout.toPoint();
    }
    void click(qint64 id, QPointF inLayout) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at(id, inLayout));
        pumpEvents();
    }
};

// Puts words on both sides of the address, so the address has to be found inside running text.
Json linkBody(const char *kind) { return "see " + fakeLinkAddress(QString::fromLatin1(kind)).toStdString() + " please"; }

// Runs the link tests against a fake server that answers preview requests and notes each address
// in `asked`, while other actions just get an "ok".
class AccessoryListTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (r.queryValue(QStringLiteral("action")) != QLatin1String("link_preview")) return FakeResponse::json(Json{{"ok", true}});
            // Noted before the answer is made, so requests that end in a failure are counted too.
            asked << r.formValue(QStringLiteral("url"));
            FakeResponse out = testing_support::fakeLinkPreview(r);
            // The delayed run raises short delays to the common one, and max() leaves a preview
            // that is slower by itself with its own longer delay.
            if (delayed()) out.delay = std::max(out.delay, std::chrono::milliseconds(kServerDelay));
            return out;
        });
    }
    bool arrived(const QString &kind) { return engine().linkPreviews.value().contains(fakeLinkAddress(kind)); }
    // Returns as soon as n requests are in, so it can't show that there were no more; the tests
    // compare the exact count later.
    bool waitAsked(int n) {
        return testing_support::pumpUntil([&] { return asked.size() >= n; }, std::chrono::seconds(20));
    }
    QStringList asked;
};

// Three bubbles hold two different addresses, so two requests are expected: rows 31 and 33 share
// one answer. The thirty plain messages before them give the view rows that a preview must leave
// alone.
TEST_P(AccessoryListTest, TwoBubblesWithOneLinkAskOnceAndOnlyTheirRowsAreLaidOutAgain) {
    QList<Message> ms;
    for (int i = 1; i <= 30; ++i) ms << accListMsg(i);
    ms << accListMsg(31, {{"body", linkBody("plain")}}) << accListMsg(32, {{"body", linkBody("moved")}, {"is_mine", true}})
       << accListMsg(33, {{"body", linkBody("plain")}});
    AccessoryListRig rig(ms);
    ASSERT_TRUE(waitAsked(2));
    ASSERT_TRUE(deliver([&] { return arrived("plain") && arrived("moved"); }));
    pumpEvents();
    EXPECT_EQ(asked.size(), 2) << asked.join(u' ').toStdString();
    EXPECT_EQ(asked.count(fakeLinkAddress("plain")), 1) << "one request for the two bubbles";
    EXPECT_EQ(rig.view.accessories().rowsShowing(fakeLinkAddress("plain")), 2);

    for (qint64 id : {31, 32, 33}) EXPECT_EQ(rig.layout(id).acc.link.form, LinkPreviewForm::Card) << id;
    EXPECT_EQ(rig.layout(31).acc.link.title, QStringLiteral("Orchard planning notes"));

    // Another preview arriving lays out only the rows that show it.
    const int before = rig.view.layoutsMade();
    // Sets a whole new map in which one entry differs. Only message 32 shows that address, so the
    // counter may rise by one; laying out all rows with links would make it three.
    QMap<QString, LinkPreview> next = engine().linkPreviews.value();
    LinkPreview changed = next.value(fakeLinkAddress("moved"));
    changed.title = QStringLiteral("Changed title");
    next.insert(fakeLinkAddress("moved"), changed);
    engine().linkPreviews.set(next);
    pumpEvents();
    EXPECT_EQ(rig.view.layoutsMade() - before, 1);
    EXPECT_EQ(rig.layout(32).acc.link.title, QStringLiteral("Changed title"));
    // A rebuilt list or a new message asks no more.
    ms << accListMsg(34);
    rig.set(ms);
    // The condition is never true, so this spends the full 100 ms pumping and gives an unwanted
    // extra request time to show up in `asked`.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(asked.size(), 2);
}

TEST_P(AccessoryListTest, TheCardOpensTheAddressTheServerReturned) {
    AccessoryListRig rig({accListMsg(1), accListMsg(2, {{"body", linkBody("moved")}})});
    ASSERT_TRUE(waitAsked(1));
    ASSERT_TRUE(deliver([&] { return arrived("moved"); }));
    pumpEvents();
    const BubbleLayout &l = rig.layout(2);
    ASSERT_EQ(l.acc.link.form, LinkPreviewForm::Card);
    testing_support::FakeLauncher launcher;
    // The card's box is measured from the corner of the bubble's frame, so the frame's corner is
    // added to get a point of the layout.
    rig.click(2, l.frame.topLeft() + l.acc.link.box.center());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !launcher.calls.isEmpty(); }, std::chrono::seconds(5)));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open https://www.zelto.test/articles/orchard")});
    // The text of the bubble is no link to open.
    launcher.calls.clear();
    // textPos is already a point of the layout and needs no frame offset. The few pixels added
    // land at the start of the text, outside the card.
    rig.click(2, QPointF(l.textPos) + QPointF(4, 6));
    pumpEvents();
    EXPECT_TRUE(launcher.calls.isEmpty());
}

TEST_P(AccessoryListTest, FailuresAndPicturesAloneShowNothingAndASlowPreviewAppearsWhenItArrives) {
    // One row for each outcome: a failure, a preview with only a picture, one that comes late and
    // one with audio.
    AccessoryListRig rig({accListMsg(1, {{"body", linkBody("fails")}}), accListMsg(2, {{"body", linkBody("image-only")}}),
                          accListMsg(3, {{"body", linkBody("slow")}}), accListMsg(4, {{"body", linkBody("audio")}})});
    ASSERT_TRUE(waitAsked(4));
    ASSERT_TRUE(deliver([&] { return arrived("image-only") && arrived("audio"); }));
    pumpEvents();
    // The late answer waits for the advance() below, so the row can be checked without a card
    // first and with one afterwards.
    EXPECT_FALSE(arrived("slow"));
    EXPECT_EQ(rig.layout(3).acc.link.form, LinkPreviewForm::None);
    advance(testing_support::kSlowLinkPreview);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return arrived("slow"); }, std::chrono::seconds(20)));
    pumpEvents();
    EXPECT_EQ(rig.layout(1).acc.link.form, LinkPreviewForm::None);
    EXPECT_EQ(rig.layout(2).acc.link.form, LinkPreviewForm::None);
    EXPECT_EQ(rig.layout(3).acc.link.form, LinkPreviewForm::Card);
    EXPECT_EQ(rig.layout(4).acc.link.form, LinkPreviewForm::Media);
    EXPECT_FALSE(rig.layout(4).acc.link.audio.isEmpty());
    EXPECT_EQ(asked.size(), 4) << "a failed address is not asked again";
}

TEST_P(AccessoryListTest, AnAudioLinksCardHoldsARealPlayerOverItsPlace) {
    AccessoryListRig rig({accListMsg(1, {{"body", linkBody("audio")}}), accListMsg(2)});
    ASSERT_TRUE(waitAsked(1));
    // Only a server that waits keeps the preview away while this looks; one that answers at
    // once may already have been read while the request was awaited.
    if (delayed()) {
        EXPECT_EQ(rig.view.playerOf(QStringLiteral("m:1#link")), nullptr) << "no player before the preview";
    }
    ASSERT_TRUE(deliver([&] { return arrived("audio"); }));
    pumpEvents();
    // repaint() paints at once instead of queueing, so the paint is over before the player is
    // looked up.
    rig.view.viewport()->repaint();
    AudioBubble *player = rig.view.playerOf(QStringLiteral("m:1#link"));
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isVisible());
    const BubbleLayout &l = rig.layout(1);
    // The audio place is measured from the card's box and the box from the frame, hence the two
    // offsets. toAlignedRect() widens to whole pixels: a span from 10.25 to 50.75 becomes 10 to
    // 51, which is 41 high. The row's own position is not added, so only the size of `place` is
    // compared and the position is checked against rowRect().
    const QRect place = l.acc.link.audio.translated(l.frame.topLeft() + l.acc.link.box.topLeft()).toAlignedRect();
    EXPECT_EQ(player->height(), place.height());
    EXPECT_LE(player->width(), place.width()) << "the player keeps its own width inside the card";
    EXPECT_TRUE(rig.view.rowRect(rig.row(1)).intersects(player->geometry()));
    EXPECT_EQ(player->params().url, QStringLiteral("https://links.zelto.test/media/briefing.m4a"));
}

// Runs each TEST_P above twice, with names ending in Immediate for false and Delayed for true.
INSTANTIATE_TEST_SUITE_P(ServerTiming, AccessoryListTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

TEST(AccessoryLinesTest, ANoteStaysExpandedWhenMessagesArriveAroundIt) {
    QList<Message> ms = {accListMsg(10), accListMsg(11, {{"display_kind", "internal_note"}, {"body", "First\nSecond\nThird"}}),
                         accListMsg(12)};
    AccessoryListRig rig(ms);
    EXPECT_FALSE(rig.layout(11).acc.line.expanded);
    // The box of a note line is used as a layout point directly, without the frame offset that a
    // link card needs.
    rig.click(11, rig.layout(11).acc.line.box.center());
    ASSERT_TRUE(rig.layout(11).acc.line.expanded);
    const qreal openHeight = rig.view.rowRect(rig.row(11)).height();

    // One older and two newer messages shift the note's row number by two while its key "m:11"
    // stays, so the open state must not hang on the row number.
    ms.prepend(accListMsg(9));
    ms << accListMsg(13) << accListMsg(14);
    rig.set(ms);
    EXPECT_TRUE(rig.layout(11).acc.line.expanded) << "new messages around it";
    rig.view.invalidateAll();
    rig.view.resize(600, 640);
    pumpEvents();
    EXPECT_TRUE(rig.layout(11).acc.line.expanded) << "laid out again";
    // After the prepend, index 2 is message 11. It returns under the same key with a fourth line
    // of text.
    ms[2] = accListMsg(11, {{"display_kind", "internal_note"}, {"body", "First\nSecond\nThird\nFourth"}});
    rig.set(ms);
    EXPECT_TRUE(rig.layout(11).acc.line.expanded) << "its message changed";

    rig.click(11, rig.layout(11).acc.line.box.center());
    EXPECT_FALSE(rig.layout(11).acc.line.expanded);
    // openHeight was taken with three lines, and the folded note must be lower than that although
    // it now holds four.
    EXPECT_LT(rig.view.rowRect(rig.row(11)).height(), openHeight);
}

TEST(AccessoryLinesTest, TheStripCallsItsCallbackAndTheToolPanelToggles) {
    const Json readers = Json::array({Json{{"user_id", 2}, {"name", "Bia"}}, Json{{"user_id", 4}, {"name", "Caio"}}});
    const Json tools = {{"count", 2}, {"items", Json::array({Json{{"name", "search"}}, Json{{"name", "sms"}, {"status", "failed"}}})}};
    AccessoryListRig rig({accListMsg(20, {{"tool_activity", tools}}), accListMsg(21, {{"read_positions", readers}})});
    QList<qint64> reads;
    QList<qint64> actions;
    QObject::connect(&rig.view.accessories(), &BubbleAccessoryRows::showReadsRequested, [&](const Message &m) { reads << m.id; });
    QObject::connect(&rig.view, &ChatListView::actionsRequested, [&](const Message &m) { actions << m.id; });
    rig.view.paramsFor = [](const ChatListItem &item) {
        BubbleParams p;
        p.message = item.message;
        p.showPositions = true;
        return p;
    };
    // The first layouts were made in the rig's constructor, before paramsFor was set, so they have
    // to be thrown away for the strip to appear.
    rig.view.invalidateAll();
    pumpEvents();
    const BubbleLayout &withStrip = rig.layout(21);
    ASSERT_FALSE(withStrip.acc.strip.box.isEmpty());
    rig.click(21, withStrip.acc.strip.box.center());
    EXPECT_EQ(reads, QList<qint64>{21});
    // A click on the strip belongs to the strip alone and must not also ask for the message's
    // actions.
    EXPECT_TRUE(actions.isEmpty());

    const BubbleLayout &panel = rig.layout(20);
    ASSERT_FALSE(panel.acc.tools.header.isEmpty());
    EXPECT_FALSE(panel.acc.tools.expanded);
    rig.click(20, panel.acc.tools.header.center());
    ASSERT_TRUE(rig.layout(20).acc.tools.expanded);
    EXPECT_EQ(rig.layout(20).acc.tools.items.size(), 2);
    // The header is read again from the new layout, since opening the panel may have changed where
    // things lie.
    rig.click(20, rig.layout(20).acc.tools.header.center());
    EXPECT_FALSE(rig.layout(20).acc.tools.expanded);
    EXPECT_TRUE(reads == QList<qint64>{21});
}

} // namespace
} // namespace zelto::test
