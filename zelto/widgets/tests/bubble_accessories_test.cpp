/*
 * Checks what a message row carries besides the body: reply chip, strip of readers, link card,
 * note and automatic lines, and tool panel. Messages are built from JSON, accLayout lays them out,
 * and the tests read rectangles and texts from the result, give it to hitAt and paint it. The
 * reply chip and the link card are measured from the bubble's frame, while strip, side line and
 * tool panel use the coordinates of the whole row, so the first two need frame.topLeft() added
 * before a hit test. Texts follow the language set in AppLang, which the fixture starts at
 * English.
 */
#include "zelto/widgets/bubble_accessories.h"
#include "zelto/widgets/message_bubble.h"

#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/l10n/texts.h"

#include <QImage>
#include <QPainter>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Lays extra over a plain text message key by key; {} changes nothing. Overriding body or
// display_kind is enough to get another kind of row.
Message accMsg(Json extra) {
    Json m = {{"id", 41}, {"conversation_id", 1}, {"sender_id", 3}, {"sender_name", "Aiko"}, {"body", "hello"},
              {"created_at", "2026-03-04 09:07:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// The strip of readers is off unless positions is true. acc only points to its link previews, so
// the map behind it must live until the layout is made.
BubbleLayout accLayout(const Message &m, BubbleAccessoryParams acc = {}, bool positions = false) {
    BubbleParams p;
    p.message = m;
    p.showPositions = positions;
    p.accessories = acc;
    return MessageBubble::layout(p, 700, 900);
}

// Paints the layout into an image: odd input must draw without a fault.
void accPaint(const BubbleLayout &l) {
    QImage img(QSize(720, std::max(40, int(l.size.height()) + 10)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    MessageBubble::paint(p, l, nullptr);
}

// Keeps order and duplicates as given, because the tests depend on both, and starts from an array
// so that no readers gives [] and not null.
Json readersJson(std::initializer_list<std::pair<qint64, const char *>> who) {
    Json out = Json::array();
    for (const auto &[id, name] : who) out.push_back(Json{{"user_id", id}, {"name", name}});
    return out;
}

class BubbleAccessoriesTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
};

// The quote is the body, else the attachment name, else "..."; the name is the sender, else
// "Message" in the current language. Null or a value of another type counts as absent, and so does
// an empty body, so the number 5 as body gives "...". Each line break, \r\n included, becomes one
// space.
TEST_F(BubbleAccessoriesTest, ReplyTextsFromReplyMaps) {
    struct Case {
        const char *name;
        Json reply;
        ReplyChipText expected;
    };
    const Case cases[] = {
        {"body and sender", {{"body", "See you"}, {"sender_name", "Aiko"}}, {"Aiko", "See you"}},
        {"photo without caption", {{"body", ""}, {"attachment_name", "photo.png"}, {"sender_name", "Bruno"}}, {"Bruno", "photo.png"}},
        {"neither body nor file", {{"sender_name", "Bruno"}}, {"Bruno", "..."}},
        {"lines joined", {{"body", "one\ntwo\r\nthree"}, {"sender_name", "A"}}, {"A", "one two three"}},
        {"nulls and no sender", {{"body", nullptr}, {"attachment_name", nullptr}, {"sender_name", nullptr}}, {"Message", "..."}},
        {"values of other types", {{"body", 5}, {"sender_name", Json::array()}}, {"Message", "..."}},
    };
    for (const Case &c : cases) EXPECT_EQ(replyChipText(c.reply), c.expected) << c.name;
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(replyChipText(Json::object()).sender, QStringLiteral("メッセージ"));
}

TEST_F(BubbleAccessoriesTest, TheReplyChipSitsAtTheTopOfEveryBodyThatHasOne) {
    const Json reply = {{"body", "Earlier words"}, {"sender_name", "Aiko"}};
    const BubbleLayout plain = accLayout(accMsg({}));
    const BubbleLayout text = accLayout(accMsg({{"reply_to", reply}}));
    ASSERT_FALSE(text.acc.reply.box.isEmpty());
    EXPECT_EQ(text.acc.reply.box.topLeft(), QPointF(12, 7));
    // Moving by more than the chip's height proves a gap between chip and text; equality would let
    // them touch.
    EXPECT_GT(text.textPos.y(), plain.textPos.y() + text.acc.reply.box.height()) << "the text moves under the chip";
    EXPECT_GT(text.frame.height(), plain.frame.height());
    // An empty object and null both mean that there is nothing quoted, so no chip takes up space.
    EXPECT_TRUE(accLayout(accMsg({{"reply_to", Json::object()}})).acc.reply.box.isEmpty());
    EXPECT_TRUE(accLayout(accMsg({{"reply_to", nullptr}})).acc.reply.box.isEmpty());

    const BubbleLayout photo = accLayout(accMsg({{"body", ""}, {"attachment_url", "https://c.test/p.png"}, {"attachment_name", "p.png"},
                                                 {"attachment_mime", "image/png"}, {"reply_to", reply}}));
    ASSERT_FALSE(photo.acc.reply.box.isEmpty());
    EXPECT_EQ(photo.acc.reply.box.topLeft(), QPointF(8, 8));
    // image lies in row coordinates and the chip in frame coordinates, hence the frame's top on
    // the chip's side.
    EXPECT_GE(photo.image.top(), photo.frame.top() + photo.acc.reply.box.bottom()) << "the picture lies under the chip";
    // The chip is no click target: the body is.
    const QPointF onChip = photo.frame.topLeft() + photo.acc.reply.box.center();
    EXPECT_EQ(MessageBubble::hitAt(photo, onChip).part, BubbleHit::Part::Body);
    accPaint(photo);
}

// distinctReaders drops ids below 1 and the ids 79 and 80, and merges repeats: 2 "A", 3 "B", 2
// "A2" gives 2 then 3, with 2 keeping its first place and taking the later name. The strip draws
// up to three avatars. The total is the larger of the server's count and the readers found, and
// "+n" is that total less 3: five readers with count 2 give 5 - 3 = "+2", two readers with count 7
// give 7 - 3 = "+4".
TEST_F(BubbleAccessoriesTest, ReadersAndCountsFromPositionLists) {
    struct Case {
        const char *name;
        Json positions;
        qint64 count;
        QList<qint64> readers;
        int avatars;
        QString more;
    };
    const Case cases[] = {
        {"same user twice counts once, the later entry in the earlier place",
         readersJson({{2, "A"}, {3, "B"}, {2, "A2"}}), 0, {2, 3}, 2, {}},
        {"only the ids 79 and 80", readersJson({{79, "X"}, {80, "Y"}}), 4, {}, 0, {}},
        {"ids below 1 skipped", readersJson({{0, "Zero"}, {-4, "Neg"}, {6, ""}}), 0, {6}, 1, {}},
        {"five readers, server count 2", readersJson({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}}), 2, {1, 2, 3, 4, 5}, 3, "+2"},
        {"two readers, server count 7", readersJson({{1, "a"}, {2, "b"}}), 7, {1, 2}, 2, "+4"},
        {"three readers exactly", readersJson({{1, "a"}, {2, "b"}, {3, "c"}}), 3, {1, 2, 3}, 3, {}},
    };
    for (const Case &c : cases) {
        const Message m = accMsg({{"read_positions", c.positions}, {"read_position_count", c.count}});
        QList<qint64> ids;
        for (const ReadReceipt &r : distinctReaders(m.readPositions)) ids << r.userId;
        EXPECT_EQ(ids, c.readers) << c.name;
        const BubbleLayout l = accLayout(m, {}, true);
        EXPECT_EQ(l.acc.strip.avatars.size(), c.avatars) << c.name;
        EXPECT_EQ(l.acc.strip.moreText, c.more) << c.name;
        // A server count alone makes no strip: the second case has count 4 but no reader left to
        // draw.
        EXPECT_EQ(l.acc.strip.box.isEmpty(), c.readers.isEmpty()) << c.name;
        if (!c.readers.isEmpty()) {
            const qint64 n = std::max<qint64>(c.count, c.readers.size());
            EXPECT_EQ(l.acc.strip.accessibleLabel, QStringLiteral("Read by %1").arg(n)) << c.name;
            EXPECT_GE(l.size.height(), l.acc.strip.box.bottom()) << "the row holds the strip: " << c.name;
        }
        accPaint(l);
    }
    // Goes to the function directly, past JSON parsing, so the skipping and merging are shown to
    // be its own work.
    const QList<ReadReceipt> raw = {{0, "Zero", {}, {}}, {79, "X", {}, {}}, {80, "Y", {}, {}}, {5, "E", {}, {}}, {5, "E2", {}, {}}};
    ASSERT_EQ(distinctReaders(raw).size(), 1);
    EXPECT_EQ(distinctReaders(raw)[0].name, QStringLiteral("E2"));
    const Message twice = accMsg({{"read_positions", readersJson({{2, "Old"}, {3, "B"}, {2, "New"}})}});
    EXPECT_EQ(distinctReaders(twice.readPositions).front().name, QStringLiteral("New"));
}

TEST_F(BubbleAccessoriesTest, TheStripShowsNamesOnHoverAndIsOneButtonOnTheSendersSide) {
    const Json positions = readersJson({{2, "Aiko Tanaka"}, {3, ""}, {4, "Chloe"}});
    const BubbleLayout theirs = accLayout(accMsg({{"read_positions", positions}}), {}, true);
    const BubbleLayout mine = accLayout(accMsg({{"read_positions", positions}, {"is_mine", true}}), {}, true);
    ASSERT_EQ(theirs.acc.strip.avatars.size(), 3);
    // The strip sits on the side of its bubble: after the avatar column for others, up to the 700
    // px edge for mine.
    EXPECT_EQ(theirs.acc.strip.box.left(), MessageBubble::kAvatarColumn);
    EXPECT_DOUBLE_EQ(mine.acc.strip.box.right(), 700);
    const BubbleHit first = MessageBubble::hitAt(theirs, theirs.acc.strip.avatars[0].center());
    EXPECT_EQ(first.part, BubbleHit::Part::ReadStrip);
    EXPECT_EQ(first.tooltip, QStringLiteral("Aiko Tanaka"));
    EXPECT_EQ(MessageBubble::hitAt(theirs, theirs.acc.strip.avatars[1].center()).tooltip, QString()) << "a reader without a name";
    // One pixel inside the top right corner: the whole box has to answer as the strip, not only
    // the avatars.
    EXPECT_EQ(MessageBubble::hitAt(theirs, theirs.acc.strip.box.topRight() + QPointF(-1, 1)).part, BubbleHit::Part::ReadStrip);
    // A side line carries the strip too.
    const BubbleLayout note = accLayout(accMsg({{"display_kind", "internal_note"}, {"read_positions", positions}}), {}, true);
    EXPECT_EQ(note.acc.strip.avatars.size(), 3);
    EXPECT_GT(note.acc.strip.box.top(), note.acc.line.box.bottom());
}

// An image and a site name alone make no card, a title does, and a playable media entry makes the
// media form. The description may take two lines, but one when a site name is shown as well.
// Whatever the length of the texts, the card stays within 520 by 84 and inside the bubble.
TEST_F(BubbleAccessoriesTest, WhichPreviewLayoutAppearsForWhichPreview) {
    const QString url = QStringLiteral("https://links.test/a");
    const auto preview = [&](Json j) { return LinkPreview::fromJson(j, url); };
    struct Case {
        const char *name;
        std::optional<LinkPreview> preview;
        LinkPreviewForm form;
        int descriptionLines;  // -1: not checked
        bool image;
    };
    // Two runs of 600 letters need more than two lines in a card of at most 520 px, so the line
    // limit is what the case measures.
    const std::string longText(600, 'w');
    // After the first word there is no space to wrap at for 3000 letters, which tests that the
    // width is kept without help from word breaks.
    const Json longWords = std::string("word ").append(std::string(3000, 'x'));
    const Case cases[] = {
        {"not arrived", std::nullopt, LinkPreviewForm::None, -1, false},
        {"only image and site", preview({{"image_url", "https://i.test/x.png"}, {"site_name", "Site"}}), LinkPreviewForm::None, -1, false},
        {"title only", preview({{"title", "T"}}), LinkPreviewForm::Card, 0, false},
        {"site name: one description line",
         preview({{"title", "T"}, {"site_name", "S"}, {"description", longText + " " + longText}}), LinkPreviewForm::Card, 1, false},
        {"no site name: two lines", preview({{"title", "T"}, {"description", longText + " " + longText}}), LinkPreviewForm::Card, 2, false},
        {"with image", preview({{"title", "T"}, {"image_url", "https://i.test/x.png"}}), LinkPreviewForm::Card, 0, true},
        {"media", preview({{"title", "Song"}, {"media", {{"kind", "audio"}, {"play_url", "https://m.test/a.m4a"}}}}), LinkPreviewForm::Media, -1,
         false},
        {"huge texts", preview({{"title", longWords}, {"description", longWords}, {"site_name", longWords}}), LinkPreviewForm::Card, 1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(linkPreviewForm(c.preview), c.form) << c.name;
        QMap<QString, LinkPreview> map;
        // Without an entry the layout must still name the address in requestUrl, so that the
        // caller knows what to fetch, and must leave no box.
        if (c.preview) map.insert(url, *c.preview);
        BubbleAccessoryParams acc;
        acc.linkPreviews = &map;
        const BubbleLayout l = accLayout(accMsg({{"body", "look " + url.toStdString() + " now"}}), acc);
        EXPECT_EQ(l.acc.link.requestUrl, url) << c.name;
        EXPECT_EQ(l.acc.link.form, c.form) << c.name;
        EXPECT_EQ(l.acc.link.box.isEmpty(), c.form == LinkPreviewForm::None) << c.name;
        if (c.descriptionLines >= 0) {
            EXPECT_EQ(l.acc.link.description.size(), c.descriptionLines) << c.name;
        }
        EXPECT_EQ(!l.acc.link.image.isEmpty(), c.image) << c.name;
        if (c.form != LinkPreviewForm::None) {
            EXPECT_LE(l.acc.link.box.width(), 520) << c.name;
            EXPECT_LE(l.acc.link.box.height(), 84) << c.name;
            EXPECT_LE(l.frame.top() + l.acc.link.box.bottom(), l.frame.bottom()) << "inside the bubble: " << c.name;
            const BubbleHit hit = MessageBubble::hitAt(l, l.frame.topLeft() + l.acc.link.box.center());
            EXPECT_EQ(hit.part, BubbleHit::Part::LinkPreview) << c.name;
            EXPECT_EQ(hit.url, c.preview->url) << c.name;
        }
        accPaint(l);
    }
    // The media card of an audio link gets the player's seam with the play address and title.
    QMap<QString, LinkPreview> map{{url, preview({{"title", "Song"}, {"media", {{"kind", "audio"}, {"play_url", "https://m.test/a.m4a"}}}})}};
    BubbleAccessoryParams acc;
    acc.linkPreviews = &map;
    const BubbleLayout audio = accLayout(accMsg({{"body", url.toStdString()}, {"is_mine", true}}), acc);
    EXPECT_FALSE(audio.acc.link.audio.isEmpty());
    EXPECT_EQ(audio.acc.link.audioParams.url, QStringLiteral("https://m.test/a.m4a"));
    EXPECT_EQ(audio.acc.link.audioParams.title, QStringLiteral("Song"));
    EXPECT_TRUE(audio.acc.link.audioParams.mine);
    EXPECT_EQ(audio.acc.link.audioParams.durationMs, 0);
}

// A server label is looked up in the current language, then English, then Portuguese before
// Japanese; the app's own text is used when the server sent none. So with English set and labels
// in pt and ja, the result is "Português", although a built-in English text exists.
TEST_F(BubbleAccessoriesTest, LineLabelsByLanguageWithServerLabelFallbacks) {
    struct Case {
        const char *lang;
        Json labels;
        const char *note;
        const char *automatic;
    };
    const Case cases[] = {
        {"en", Json::object(), "Internal note — team only", "Automatic message sent to the client"},
        {"pt", Json::object(), "Nota interna — só a equipe vê", "Mensagem automática enviada ao cliente"},
        {"ja", Json::object(), "社内メモ — スタッフのみ表示", "お客様へ自動送信されたメッセージ"},
        {"pt", {{"ja", "日本語"}, {"en", "English"}}, "English", "English"},
        {"ja", {{"ja", "日本語"}, {"en", "English"}}, "日本語", "日本語"},
        {"en", {{"pt", "Português"}, {"ja", "日本語"}}, "Português", "Português"},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        const Message note = accMsg({{"display_kind", "internal_note"}, {"display_labels", c.labels}});
        const Message automatic = accMsg({{"display_kind", "auto_to_client"}, {"display_labels", c.labels}});
        EXPECT_EQ(internalNoteLabel(note), QString::fromUtf8(c.note)) << c.lang;
        EXPECT_EQ(autoClientLabel(automatic), QString::fromUtf8(c.automatic)) << c.lang;
        EXPECT_EQ(accLayout(note).acc.line.labelText, QString::fromUtf8(c.note)) << c.lang;
    }
}

// A note is trimmed and starts closed: "  first line\r\nsecond\nthird  " shows "· first line" in
// its header. Opened, the header drops that line and the text below holds the whole note, so
// nothing stands twice. A note of blanks only has nothing to open and stays unclickable even when
// noteExpanded is set. An automatic message shows its text at once and takes no clicks.
TEST_F(BubbleAccessoriesTest, NotesShowTheirFirstLineCollapsedAndTheWholeTextExpanded) {
    const Message note = accMsg({{"display_kind", "internal_note"}, {"body", "  first line\r\nsecond\nthird  "}});
    const BubbleLayout collapsed = accLayout(note);
    EXPECT_EQ(collapsed.acc.line.kind, SideLineLayout::Kind::Note);
    EXPECT_EQ(collapsed.acc.line.firstLineText, QStringLiteral("· first line"));
    EXPECT_FALSE(collapsed.acc.line.text);
    EXPECT_TRUE(collapsed.acc.line.clickable);
    EXPECT_NEAR(collapsed.acc.line.box.center().x(), 350, 0.6) << "centred in the list";
    EXPECT_LE(collapsed.acc.line.box.width(), 560);
    EXPECT_EQ(MessageBubble::hitAt(collapsed, collapsed.acc.line.box.center()).part, BubbleHit::Part::NoteToggle);

    BubbleAccessoryParams open;
    open.noteExpanded = true;
    const BubbleLayout expanded = accLayout(note, open);
    EXPECT_TRUE(expanded.acc.line.expanded);
    EXPECT_TRUE(expanded.acc.line.firstLineText.isEmpty()) << "no repeat of the first line in the header";
    ASSERT_TRUE(expanded.acc.line.text);
    // U+2028 is the line separator QTextLayout breaks at; it does not break at \n, so both \r\n
    // and \n have to be turned into it, each into one.
    EXPECT_EQ(expanded.acc.line.text->text(), QStringLiteral("first line\u2028second\u2028third")) << "the note's own line breaks";
    EXPECT_GT(expanded.size.height(), collapsed.size.height());

    const BubbleLayout empty = accLayout(accMsg({{"display_kind", "internal_note"}, {"body", "   "}}), open);
    EXPECT_FALSE(empty.acc.line.clickable);
    EXPECT_FALSE(empty.acc.line.text);
    EXPECT_EQ(MessageBubble::hitAt(empty, empty.acc.line.box.center()).part, BubbleHit::Part::None);

    const BubbleLayout autoEmpty = accLayout(accMsg({{"display_kind", "auto_to_client"}, {"body", ""}}));
    const BubbleLayout autoText = accLayout(accMsg({{"display_kind", "auto_to_client"}, {"body", "We answer soon."}}));
    EXPECT_EQ(autoEmpty.acc.line.kind, SideLineLayout::Kind::AutoClient);
    EXPECT_FALSE(autoEmpty.acc.line.text) << "only the header row";
    ASSERT_TRUE(autoText.acc.line.text);
    EXPECT_FALSE(autoText.acc.line.clickable);
    EXPECT_EQ(MessageBubble::hitAt(autoText, autoText.acc.line.box.center()).part, BubbleHit::Part::None);
    EXPECT_NEAR(autoText.acc.line.box.center().x(), 350, 0.6);
    // Takes what stands before the first break, even if that is nothing: "\nb" gives an empty
    // text, not "b".
    EXPECT_EQ(noteFirstLine(QStringLiteral("a\r\nb")), QStringLiteral("a"));
    EXPECT_EQ(noteFirstLine(QStringLiteral("\nb")), QString());
    for (const BubbleLayout *l : {&collapsed, &expanded, &empty, &autoEmpty, &autoText}) accPaint(*l);
}

TEST_F(BubbleAccessoriesTest, ToolCountTextsAndStatusMarks) {
    struct CountCase {
        const char *lang;
        qint64 count;
        const char *text;
    };
    // In English and Portuguese 1 has its own form, and 0 in English takes the plural; Japanese
    // keeps one form.
    for (const CountCase &c : {CountCase{"en", 1, "1 tool"}, CountCase{"en", 3, "3 tools"}, CountCase{"en", 0, "0 tools"},
                               CountCase{"pt", 1, "1 ferramenta"}, CountCase{"pt", 12, "12 ferramentas"},
                               CountCase{"ja", 1, "ツール 1件"}, CountCase{"ja", 3, "ツール 3件"}}) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(toolCountText(c.count), QString::fromUtf8(c.text)) << c.lang << " " << c.count;
    }
    AppLang::code().set(QStringLiteral("en"));

    struct Case {
        const char *status;
        ToolStatus mark;
    };
    // Anything but "failed" and "running" counts as done, an unknown or empty status included, so
    // a new server status does not look like a fault.
    for (const Case &c : {Case{"failed", ToolStatus::Failed}, Case{"running", ToolStatus::Running}, Case{"completed", ToolStatus::Done},
                          Case{"exploded", ToolStatus::Done}, Case{"", ToolStatus::Done}})
        EXPECT_EQ(toolStatusOf(QString::fromLatin1(c.status)), c.mark) << c.status;

    struct ItemCase {
        Json item;
        const char *title;
        const char *tooltip;
    };
    // The title is the label, else the name, else "tool"; an empty label counts as none. The
    // tooltip adds the summary after a dash when there is one.
    const ItemCase items[] = {
        {{{"name", "search"}, {"label", "Searched"}, {"summary", "3 hits"}}, "Searched", "Searched — 3 hits"},
        {{{"name", "search"}, {"label", ""}}, "search", "search"},
        {Json::object(), "tool", "tool"},
    };
    for (const ItemCase &c : items) {
        const ToolActivityItem item = ToolActivityItem::fromJson(c.item);
        EXPECT_EQ(toolItemTitle(item), QString::fromUtf8(c.title));
        EXPECT_EQ(toolItemTooltip(item), QString::fromUtf8(c.tooltip));
    }
}

TEST_F(BubbleAccessoriesTest, TheToolPanelSitsAboveTheBodyAndListsItsItemsWhenExpanded) {
    // The count is 5 but only four items come with it, so the test can tell which number the
    // header uses. The last item has a 400-letter name and an unknown status, for the width limit
    // and the fallback to Done.
    const Json activity = {{"count", 5},
                           {"items", Json::array({Json{{"kind", "mcp"}, {"name", "calendar"}, {"label", "Calendar"}, {"summary", "3 days"}},
                                                  Json{{"name", "stock"}, {"status", "running"}},
                                                  Json{{"name", "sms"}, {"status", "failed"}},
                                                  Json{{"name", std::string(400, 'n')}, {"status", "weird"}}})}};
    const Message m = accMsg({{"tool_activity", activity}});
    const BubbleLayout collapsed = accLayout(m);
    ASSERT_FALSE(collapsed.acc.tools.box.isEmpty());
    EXPECT_EQ(collapsed.acc.tools.countText, QStringLiteral("5 tools")) << "the activity's count, not the items'";
    EXPECT_TRUE(collapsed.acc.tools.items.isEmpty());
    EXPECT_LE(collapsed.acc.tools.box.bottom() + 2, collapsed.frame.top());
    EXPECT_EQ(MessageBubble::hitAt(collapsed, collapsed.acc.tools.header.center()).part, BubbleHit::Part::ToolsToggle);

    BubbleAccessoryParams open;
    open.toolsExpanded = true;
    const BubbleLayout expanded = accLayout(m, open);
    ASSERT_EQ(expanded.acc.tools.items.size(), 4);
    EXPECT_TRUE(expanded.acc.tools.items[0].mcp);
    EXPECT_FALSE(expanded.acc.tools.items[1].mcp);
    EXPECT_EQ(expanded.acc.tools.items[1].status, ToolStatus::Running);
    EXPECT_EQ(expanded.acc.tools.items[2].status, ToolStatus::Failed);
    EXPECT_EQ(expanded.acc.tools.items[3].status, ToolStatus::Done);
    EXPECT_LE(expanded.acc.tools.items[3].title.width(), 220);
    EXPECT_EQ(MessageBubble::hitAt(expanded, expanded.acc.tools.items[0].row.center()).tooltip, QStringLiteral("Calendar — 3 days"));
    // Opening the panel pushes the bubble down, so positions from the closed layout no longer fit.
    EXPECT_GT(expanded.frame.top(), collapsed.frame.top());
    // A count without items makes no panel, since there would be nothing to list.
    EXPECT_TRUE(accLayout(accMsg({{"tool_activity", {{"count", 2}, {"items", Json::array()}}}})).acc.tools.box.isEmpty());
    accPaint(collapsed);
    accPaint(expanded);
    // My own reply: on the right.
    const BubbleLayout mine = accLayout(accMsg({{"tool_activity", activity}, {"is_mine", true}}));
    EXPECT_DOUBLE_EQ(mine.acc.tools.box.right(), 700);
}

// State is kept per key and per line. apply writes both flags of p, also the false ones: after
// "m:1" set noteExpanded, "m:2" clears it again in the same object. Without that, the state of one
// row would leak into the next. A second toggle closes the line.
TEST(BubbleExpansionsTest, KeepsEachLineByKey) {
    BubbleExpansions e;
    e.toggle(QStringLiteral("m:1"), BubbleExpansions::Line::Note);
    e.toggle(QStringLiteral("m:2"), BubbleExpansions::Line::Tools);
    BubbleAccessoryParams p;
    e.apply(p, QStringLiteral("m:1"));
    EXPECT_TRUE(p.noteExpanded);
    EXPECT_FALSE(p.toolsExpanded);
    e.apply(p, QStringLiteral("m:2"));
    EXPECT_FALSE(p.noteExpanded);
    EXPECT_TRUE(p.toolsExpanded);
    e.toggle(QStringLiteral("m:1"), BubbleExpansions::Line::Note);
    EXPECT_FALSE(e.expanded(QStringLiteral("m:1"), BubbleExpansions::Line::Note));
}

} // namespace
} // namespace zelto::test
