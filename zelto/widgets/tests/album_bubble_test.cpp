/*
 * Checks the bubble that shows several messages as one album, from message JSON to painted pixels.
 * The helpers put each message's id into its picture address, and AlbumColourImages turns that id
 * back into a colour, so one pixel tells which message landed in which tile. A test lays messages
 * out, paints the layout, and gives the same layout to hitAt; some pass the hit on to
 * AlbumRoom::handle to follow a tap to its effect. Download settings, preferences and language are
 * shared by the whole process, so the fixture sets them before each test.
 */
#include "zelto/widgets/album_bubble.h"
#include "zelto/widgets/album_paint.h"

#include "zelto/core/media_auto_download.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/screens/album_viewer_room.h"

#include "platform/preferences.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Builds a complete photo message, then lets extra replace or add fields key by key, so a test
// names only what differs. Id 3 gives the address "/f/3.jpg", which AlbumColourImages reads back,
// and the 1000 bytes are what the size checks add up.
Message albumPhoto(qint64 id, Json extra = Json::object()) {
    Json m = {{"id", id}, {"conversation_id", 1}, {"sender_id", 3}, {"sender_name", "Aiko"}, {"body", ""},
              {"created_at", "2026-03-04 10:00:00"}, {"attachment_url", "/f/" + std::to_string(id) + ".jpg"},
              {"attachment_name", std::to_string(id) + ".jpg"}, {"attachment_mime", "image/jpeg"}, {"attachment_size_bytes", 1000}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// Ids count from 1 and list positions from 0, so position i holds id i + 1; the colour checks
// therefore ask for albumColour(t.index + 1).
QList<Message> albumPhotos(int n, Json extra = Json::object()) {
    QList<Message> out;
    for (int i = 1; i <= n; ++i) out << albumPhoto(i, extra);
    return out;
}

BubbleParams albumParams(const QList<Message> &ms, AlbumMode mode = AlbumMode::media) {
    BubbleParams p;
    p.message = ms.front();
    p.album = ms;
    p.albumMode = mode;
    return p;
}

// A colour per picture address: tile i of the album gets colour i.
QColor albumColour(int i) { return QColor::fromHsv((i * 47) % 360, 200, 220); }

class AlbumColourImages : public BubbleImages {
public:
    // Takes the number between the last slash and the next dot: "/f/3.jpg" becomes "3.jpg", then
    // "3", then colour 3. It answers Shown at once with an image that fills the box, so no loading
    // state gets between layout and pixel checks.
    Picture picture(const QString &url, QSize box, ImageFit, bool) override {
        const auto at = url.lastIndexOf(u'/');
        const int id = url.mid(at + 1).section(u'.', 0, 0).toInt();
        QImage img(box, QImage::Format_ARGB32_Premultiplied);
        img.fill(albumColour(id));
        return {State::Shown, img};
    }
};

// The extra pixel each way keeps a fractional edge inside the image after toSize() has rounded.
// White plays the list behind the bubble, and images may be null.
QImage albumRender(const BubbleLayout &l, BubbleImages *images) {
    QImage img(l.size.toSize() + QSize(1, 1), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    MessageBubble::paint(p, l, images);
    p.end();
    return img;
}

// Compares channel by channel without alpha. A tolerance of 6 absorbs rounding in painting, while
// neighbouring album colours lie 47 degrees of hue apart and stay distinct.
bool albumNear(QColor a, QColor b, int tol = 6) {
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol && std::abs(a.blue() - b.blue()) <= tol;
}

class AlbumBubbleTest : public LanguageRestoringTest {
protected:
    // English, because labels such as "Download" are compared as text. Preferences move to the
    // temporary file before the download settings are reset, so the reset already runs against the
    // test's own file.
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        MediaAutoDownload::I().resetForTesting();
    }
    void TearDown() override {
        MediaAutoDownload::I().resetForTesting();
        platform::Preferences::useFile(QString());
        LanguageRestoringTest::TearDown();
    }
    QTemporaryDir dir;
};

// Lays out each count for both sides and paints the same layout, so a tile has to be right as a
// rectangle and as pixels. A tile row is 119 px high and the gap 2 px: two photos give 119, three
// or more give 119 + 2 + 119 = 240. Of seven photos the fourth tile stands for the rest, 7 - 4 =
// 3.
TEST_F(AlbumBubbleTest, GridsOfTwoThreeFourAndMoreAreDrawnWhereTheyBelong) {
    AlbumColourImages images;
    struct Case {
        int n;
        qreal gridHeight;
        int tiles;
    };
    for (const Case c : {Case{2, 119, 2}, Case{3, 240, 3}, Case{4, 240, 4}, Case{7, 240, 4}}) {
        for (bool mine : {false, true}) {
            const auto ms = albumPhotos(c.n, {{"is_mine", mine}});
            const BubbleLayout l = MessageBubble::layout(albumParams(ms), 700, 1200);
            ASSERT_TRUE(l.album) << c.n;
            const AlbumLayout &a = *l.album;
            EXPECT_EQ(a.box.width(), mine ? 244 : 246) << c.n;
            EXPECT_EQ(a.grid.width(), 240);
            EXPECT_EQ(a.grid.height(), c.gridHeight) << c.n;
            ASSERT_EQ(a.tiles.size(), c.tiles) << c.n;
            if (mine) {
                EXPECT_NEAR(a.box.right(), 700, 0.5);
            } else {
                EXPECT_EQ(a.box.left(), MessageBubble::kAvatarColumn);
            }
            const QImage img = albumRender(l, &images);
            for (const AlbumTile &t : a.tiles) {
                const QColor seen = img.pixelColor(t.rect.center().toPoint() + QPoint(0, -30));
                if (t.more > 0) {
                    // The "+n" cover darkens the tile.
                    EXPECT_LT(seen.value(), albumColour(t.index + 1).value() - 40) << c.n;
                } else {
                    EXPECT_TRUE(albumNear(seen, albumColour(t.index + 1))) << c.n << " tile " << t.index << " " << seen.name().toStdString();
                }
            }
            if (c.n == 3) {
                // The first tile spans the whole top row.
                const QPointF right(a.grid.right() - 10, a.grid.top() + 20);
                EXPECT_TRUE(albumNear(img.pixelColor(right.toPoint()), albumColour(1)));
            }
            if (c.n == 7) {
                EXPECT_EQ(a.tiles[3].more, 3);
            }
            // The gap between tiles shows the box.
            if (c.n == 2) {
                // The left tile covers offsets 0 to 118 and the right one starts at 121, so 120
                // falls in the gap.
                EXPECT_FALSE(albumNear(img.pixelColor(QPointF(a.grid.left() + 120, a.grid.top() + 60).toPoint()), albumColour(1)));
            }
        }
    }
    // A tap on the fourth tile opens the viewer there.
    const BubbleLayout seven = MessageBubble::layout(albumParams(albumPhotos(7)), 700, 1200);
    const BubbleHit hit = MessageBubble::hitAt(seven, seven.album->tiles[3].rect.center());
    EXPECT_EQ(hit.albumAction, QStringLiteral("tile"));
    EXPECT_EQ(hit.albumIndex, 3);
}

TEST_F(AlbumBubbleTest, PlaceholdersAreAllOrNoneAndOneTapUnlocksAll) {
    // An empty list for each kind of connection lets nothing load by itself, so the photos wait
    // for a tap.
    MediaAutoDownload::I().apply({{"global", {{"wifi", Json::array()}, {"mobile", Json::array()}, {"roaming", Json::array()}}}});
    const auto ms = albumPhotos(5);
    // One message fetched by hand is not enough: the album waits for all.
    MediaAutoDownload::I().markDownloaded(ms[1]);
    BubbleLayout l = MessageBubble::layout(albumParams(ms), 700, 1200);
    ASSERT_TRUE(l.album);
    EXPECT_TRUE(l.album->heldBack);
    EXPECT_EQ(l.album->tiles[0].sizeBytes, 5000);  // the whole album's size, on the first tile only
    EXPECT_EQ(l.album->tiles[1].sizeBytes, 0);
    AlbumColourImages images;
    const QImage held = albumRender(l, &images);
    // The image source would give colour 3 for this tile, so another colour shows that painting
    // held the picture back too, not just the layout's flag.
    EXPECT_FALSE(albumNear(held.pixelColor(l.album->tiles[2].rect.topLeft().toPoint() + QPoint(4, 4)), albumColour(3)));

    const BubbleHit hit = MessageBubble::hitAt(l, l.album->tiles[2].rect.center());
    EXPECT_EQ(hit.part, BubbleHit::Part::Placeholder);
    ChatListItem item;
    item.album = ms;
    item.albumMode = AlbumMode::media;
    item.message = ms.front();
    int notified = 0;
    auto sub = MediaAutoDownload::I().state().listen([&](const auto &) { ++notified; });
    // Both arguments are null, so the unlock must work through MediaAutoDownload alone.
    AlbumRoom room(nullptr, nullptr);
    room.handle(item, hit);
    EXPECT_GE(notified, 1);
    EXPECT_TRUE(AlbumBubble::allAllowed(ms));
    // heldBack is fixed when a layout is made, so the unlock shows only after laying out again.
    l = MessageBubble::layout(albumParams(ms), 700, 1200);
    EXPECT_FALSE(l.album->heldBack);
    const QImage shown = albumRender(l, &images);
    EXPECT_TRUE(albumNear(shown.pixelColor(l.album->tiles[2].rect.topLeft().toPoint() + QPoint(4, 4)), albumColour(3)));
}

TEST_F(AlbumBubbleTest, ReactionsSumFooterCountsAndDocumentRows) {
    QList<Message> ms = albumPhotos(4);
    // Each message carries an array of one reaction. Only the second is mine, but one own reaction
    // marks the summed chip: 1 + 1 + 1 gives "👍 3".
    for (int i = 0; i < 3; ++i) ms[i] = albumPhoto(i + 1, {{"reactions", {{{"emoji", "👍"}, {"count", 1}, {"mine", i == 1}}}}});
    ms[3] = albumPhoto(4, {{"attachment_name", "v.mp4"}, {"attachment_mime", "video/mp4"}, {"reactions", {{{"emoji", "🎉"}, {"count", 2}}}}});
    const BubbleLayout l = MessageBubble::layout(albumParams(ms), 700, 1200);
    ASSERT_EQ(l.chips.size(), 2);
    EXPECT_EQ(l.chips[0].label, QStringLiteral("👍 3"));
    EXPECT_TRUE(l.chips[0].mine);
    EXPECT_EQ(l.chips[1].label, QStringLiteral("🎉 2"));
    ASSERT_FALSE(l.footer.isEmpty());
    EXPECT_TRUE(l.footer[0].item.text.endsWith(QStringLiteral(" · 4 media"))) << l.footer[0].item.text.toStdString();
    EXPECT_TRUE(l.album->tiles[3].video);

    QList<Message> docs;
    for (int i = 1; i <= 5; ++i) docs << albumPhoto(i, {{"attachment_name", "f" + std::to_string(i) + ".pdf"}, {"attachment_mime", "application/pdf"}});
    // The mime type starts with image/, yet the row must count as a drawing: its tap gives "cad",
    // not "doc".
    docs[2] = albumPhoto(3, {{"attachment_name", "plan.dxf"}, {"attachment_mime", "image/vnd.dxf"}, {"attachment_thumbnail_url", "/t/3.png"}});
    docs[4] = albumPhoto(5, {{"attachment_name", ""}, {"attachment_mime", "application/zip"}, {"attachment_size_bytes", 0}});
    const BubbleLayout d = MessageBubble::layout(albumParams(docs, AlbumMode::doc), 700, 1200);
    ASSERT_EQ(d.album->docs.size(), 5);
    EXPECT_EQ(d.album->box.width(), 260);
    EXPECT_TRUE(d.album->docs[2].cad);
    EXPECT_EQ(d.album->docs[2].rect.width(), 248);
    EXPECT_EQ(d.album->docs[4].title, QStringLiteral("file"));
    EXPECT_TRUE(d.album->docs[4].subtitle.isEmpty());
    EXPECT_TRUE(d.footer[0].item.text.endsWith(QStringLiteral(" · 5 files")));
    const auto row = MessageBubble::hitAt(d, d.album->docs[1].rect.topLeft() + QPointF(20, 20));
    EXPECT_EQ(row.albumAction, QStringLiteral("doc"));
    EXPECT_EQ(row.albumIndex, 1);
    // The download button must win over the row it belongs to, or this tap would come back as
    // "doc".
    const auto button = MessageBubble::hitAt(d, d.album->docs[1].download.center());
    EXPECT_EQ(button.albumAction, QStringLiteral("doc-download"));
    EXPECT_EQ(button.tooltip, QStringLiteral("Download"));
    EXPECT_EQ(MessageBubble::hitAt(d, d.album->docs[2].rect.center()).albumAction, QStringLiteral("cad"));
    EXPECT_EQ(MessageBubble::hitAt(d, d.album->downloadAll.center()).albumAction, QStringLiteral("download-all"));
    EXPECT_EQ(MessageBubble::hitAt(d, d.album->forwardAll.center()).albumAction, QStringLiteral("forward-all"));
    albumRender(d, nullptr);  // draws without a picture source

    // My album: the read mark of the last message.
    QList<Message> mine = albumPhotos(2, {{"is_mine", true}});
    mine[1] = albumPhoto(2, {{"is_mine", true}, {"read_count", 1}});
    const BubbleLayout m = MessageBubble::layout(albumParams(mine), 700, 1200);
    ASSERT_EQ(m.footer.size(), 2);
    EXPECT_EQ(m.footer[1].item.part, MetaPart::DoubleTick);
}

// Puts albums and single cards through the same checks: the readers' strip lies below the card, is
// counted in the row's height, is drawn, answers hits and disappears with showPositions. An album
// must also tell which of its messages was read.
TEST_F(AlbumBubbleTest, AlbumsAndCardsShowWhoReadThemUnderTheCard) {
    const Json read = {{{"user_id", 5}, {"name", "Eri"}}};
    const Json noAttachment = {{"attachment_url", ""}, {"attachment_name", ""}, {"attachment_mime", ""}};
    // albumPhoto always fills in a picture, so the attachment fields are blanked here unless the
    // case sets them itself. extra is a copy because it is completed on the way.
    const auto single = [&](Json extra) {
        for (auto it = noAttachment.begin(); it != noAttachment.end(); ++it)
            if (!extra.contains(it.key())) extra[it.key()] = it.value();
        return albumPhoto(9, extra);
    };
    QList<Message> photos = albumPhotos(3);
    photos[1] = albumPhoto(2, {{"read_positions", read}});
    const QList<Message> files = {albumPhoto(1, {{"attachment_name", "a.pdf"}, {"attachment_mime", "application/pdf"}}),
                                  albumPhoto(2, {{"attachment_name", "b.pdf"}, {"attachment_mime", "application/pdf"}, {"read_positions", read}})};
    struct Case {
        const char *name;
        BubbleParams params;
        int readsIndex;  // albums: the message whose readers the strip shows
    };
    const Case cases[] = {
        {"media album", albumParams(photos), 1},
        {"document album", albumParams(files, AlbumMode::doc), 1},
        {"my media album", albumParams([&] {
             // The reader sits on the first message here and on the second in the other albums, so
             // a fixed position would fail one of them.
             QList<Message> mine = albumPhotos(2, {{"is_mine", true}});
             mine[0] = albumPhoto(1, {{"is_mine", true}, {"read_positions", read}});
             return mine;
         }()), 0},
        {"notification card", albumParams({single({{"source", "notification:erp"}, {"notification", {{"title", "Stock"}}},
                                                    {"read_positions", read}})}), -1},
        {"legacy attachment card", albumParams({single({{"attachment_status", "missing_legacy"},
                                                         {"legacy_attachment", {{"status", "missing_legacy"}, {"name", "old.pdf"}}},
                                                         {"read_positions", read}})}), -1},
        {"social post card", albumParams({single({{"social_post", {{"id", 5}, {"text", "post"}}}, {"read_positions", read}})}), -1},
    };
    for (Case c : cases) {
        // albumParams fills in album and mode for single cards too; both must go again, or they
        // would be laid out as albums. c is a copy, so the table stays unchanged.
        if (c.readsIndex < 0) {
            c.params.album.clear();
            c.params.albumMode.reset();
        }
        c.params.showPositions = true;
        const BubbleLayout l = MessageBubble::layout(c.params, 700, 1200);
        ASSERT_FALSE(l.acc.strip.box.isEmpty()) << c.name;
        EXPECT_EQ(l.acc.strip.avatars.size(), 1) << c.name;
        EXPECT_GT(l.positions.height(), 0) << c.name;
        EXPECT_GE(l.acc.strip.box.top(), l.frame.bottom()) << "under the card: " << c.name;
        EXPECT_GE(l.size.height(), l.acc.strip.box.bottom()) << "the row holds the strip: " << c.name;
        // Drawn: the reader's avatar is not the list's white.
        const QImage img = albumRender(l, nullptr);
        EXPECT_NE(img.pixelColor(l.acc.strip.avatars[0].center().toPoint()), QColor(Qt::white)) << c.name;
        const BubbleHit hit = MessageBubble::hitAt(l, l.acc.strip.avatars[0].center());
        EXPECT_EQ(hit.part, BubbleHit::Part::ReadStrip) << c.name;
        EXPECT_EQ(hit.tooltip, QStringLiteral("Eri")) << c.name;
        if (c.readsIndex >= 0) {
            EXPECT_EQ(hit.albumAction, QStringLiteral("reads")) << c.name;
            EXPECT_EQ(hit.albumIndex, c.readsIndex) << c.name;
            // A click there lists the readers of that message.
            ChatListItem item;
            item.album = c.params.album;
            item.albumMode = c.params.albumMode;
            item.message = c.params.album.front();
            QList<qint64> shown;
            AlbumRoom room(nullptr, nullptr);
            room.onShowReads = [&](const Message &m) { shown << m.id; };
            room.handle(item, hit);
            EXPECT_EQ(shown, QList<qint64>{item.album[c.readsIndex].id}) << c.name;
        }
        c.params.showPositions = false;
        EXPECT_TRUE(MessageBubble::layout(c.params, 700, 1200).acc.strip.box.isEmpty()) << c.name;
    }
}

TEST_F(AlbumBubbleTest, RoomFoldsAlbumRowsAndKeepsDayLabels) {
    // Message 1 has a caption and message 5 falls on the next day, so neither joins the album.
    // Five messages and two day labels make seven rows; folding 2, 3 and 4 into one leaves five.
    QList<Message> oldestFirst = {albumPhoto(1, {{"body", "hi"}}), albumPhoto(2), albumPhoto(3), albumPhoto(4),
                                  albumPhoto(5, {{"created_at", "2026-03-05 09:00:00"}})};
    const QList<ChatListItem> folded = foldAlbumItems(buildChatItems(oldestFirst, false), oldestFirst);
    QStringList keys;
    for (const ChatListItem &it : folded) keys << it.key;
    // Newest first: the next day's photo, its day label, the album, the text, the first day's label.
    ASSERT_EQ(folded.size(), 5) << keys.join(u' ').toStdString();
    // The ids in the key run oldest to newest although the rows run newest first. The row's own
    // message is the oldest one.
    EXPECT_EQ(folded[2].key, QStringLiteral("album-media-2,3,4"));
    EXPECT_EQ(folded[2].album.size(), 3);
    EXPECT_EQ(folded[2].message.id, 2);
    EXPECT_EQ(folded[1].kind, ChatListItem::Kind::Day);
    EXPECT_EQ(folded[4].kind, ChatListItem::Kind::Day);
    EXPECT_EQ(albumMessageAt(folded[2], 2).id, 4);
}

TEST_F(AlbumBubbleTest, PlaceholdersBlurTheTinyPreviewWithoutDarkEdgesAndKeepIt) {
    // A tiny preview with a hard edge: black left half, white right half.
    QImage tiny(32, 32, QImage::Format_ARGB32_Premultiplied);
    tiny.fill(Qt::white);
    QPainter(&tiny).fillRect(0, 0, 16, 32, Qt::black);
    struct Case {
        QSize tile;
    };
    for (const Case c : {Case{QSize(119, 119)}, Case{QSize(240, 119)}}) {
        const QString key = QStringLiteral("https://x/t.jpg?preview=160#") + QString::number(c.tile.width());
        // Copies of a QImage share its cacheKey and a newly made image gets another, which is how
        // the last check of the loop tells a kept picture from a fresh one.
        const QImage blurred = albumBlurredPreview(key, tiny, c.tile);
        ASSERT_FALSE(blurred.isNull());
        // Painted over the tile, the edge spreads: the middle row climbs from dark to light over many pixels.
        QImage tile(c.tile, QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&tile);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(QPoint(0, 0), c.tile), blurred);
        }
        const int y = c.tile.height() / 2, mid = c.tile.width() / 2;
        int steps = 0, largest = 0;
        for (int x = 1; x < c.tile.width(); ++x) {
            // An unblurred edge would be a single jump of 255. Here each jump must stay below 24,
            // and more than 14 columns of 119, or 30 of 240, must differ from the one before.
            const int d = qGray(tile.pixel(x, y)) - qGray(tile.pixel(x - 1, y));
            largest = std::max(largest, std::abs(d));
            if (d != 0) ++steps;
        }
        EXPECT_LT(largest, 24) << c.tile.width();  // no hard edge left
        EXPECT_GT(steps, c.tile.width() / 8) << c.tile.width();
        // Halfway from black to white is about 127; these bounds allow a soft edge at the middle
        // but not one that has moved away.
        EXPECT_GT(qGray(tile.pixel(mid, y)), 60);
        EXPECT_LT(qGray(tile.pixel(mid, y)), 195);
        // The edges keep the picture's own colours: no dark rim on the white side, no halo on the black.
        EXPECT_GT(qGray(tile.pixel(c.tile.width() - 1, 0)), 235);
        EXPECT_GT(qGray(tile.pixel(c.tile.width() - 1, c.tile.height() - 1)), 235);
        EXPECT_LT(qGray(tile.pixel(0, y)), 20);
        // A blur that mixed in empty pixels from beyond the border would leave this corner partly
        // transparent.
        EXPECT_EQ(qAlpha(tile.pixel(c.tile.width() - 1, 0)), 255);
        // Kept: the same tile asks again and gets the same picture without blurring anew.
        EXPECT_EQ(albumBlurredPreview(key, tiny, c.tile).cacheKey(), blurred.cacheKey());
    }
    EXPECT_TRUE(albumBlurredPreview(QStringLiteral("k"), QImage(), QSize(119, 119)).isNull());
}

} // namespace
} // namespace zelto::test
