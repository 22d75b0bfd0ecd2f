/*
 * Tests the rows, grid tiles and card faces that show a business partner, the record they are
 * built from, and the screen that lists them. Most tests build a `PartnerRow` by hand, give it to
 * a widget, size and show that widget, then look up its children by object name to compare text,
 * visibility, position or painted pixels. The later tests also bring in the fixture's server: it
 * serves front images, and the lists that the partners screen loads. The interface language and
 * the image cache are shared by the whole process, so the fixture sets both before each test and
 * resets them afterwards.
 */
#include "zelto/core/tests/api_fixture.h"
#include "zelto/core/tests/themed_app.h"
#include "zelto/l10n/app_lang.h"

#include "zelto/l10n/texts.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partner_slim_row.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "framework/image_cache.h"
#include "framework/task.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <cmath>

namespace zelto::test {
namespace {

// The literals are read as UTF-8 because some callers pass Japanese text. The initial is the first
// UTF-16 unit of the untrimmed name, so a name of two spaces gets a space as its initial. Status,
// visibility and the other fields keep the defaults of `PartnerRow` unless the test sets them.
PartnerRow partner(const char *name, const char *company, const char *title = "") {
    PartnerRow row;
    row.id = 1;
    row.name = QString::fromUtf8(name);
    row.company = QString::fromUtf8(company);
    row.title = QString::fromUtf8(title);
    row.initial = row.name.left(1);
    return row;
}

// A child that does not exist and one that is hidden both give false, so
// `EXPECT_FALSE(shown(...))` holds for either. `isVisibleTo` asks about visibility relative to the
// root, whether or not the root itself is on screen.
bool shown(const QWidget &root, const char *name) {
    const auto *child = root.findChild<QWidget *>(QString::fromLatin1(name));
    return child && child->isVisibleTo(&root);
}

QString labelText(const QWidget &root, const char *name) {
    const auto *label = root.findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<none>");
}

// Gives the child's left edge in the root's coordinates, however deeply it is nested. A missing
// child gives -1, so a check that a marker lies to the right of the name fails instead of
// crashing.
int xIn(const QWidget &root, const char *name) {
    const auto *child = root.findChild<QWidget *>(QString::fromLatin1(name));
    return child ? child->mapTo(&root, QPoint(0, 0)).x() : -1;
}

// Each test starts in English with an image cache in the fixture's own directory. English matters
// because some expectations compare literal interface text, such as "Drafts".
class PartnerSlimRowTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language has to be read before it is overwritten on the next line, otherwise
        // `TearDown` would put back "en" instead of the earlier choice.
        saved = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
    }
    void TearDown() override {
        // The cache leaves the fixture's directory before the base class tears down, the reverse
        // of the order in `SetUp`.
        framework::ImageCache::I().resetForTesting();
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    QString saved;
};

TEST_F(PartnerSlimRowTest, MarkersFollowFavouriteStatusAndVisibilityInBothLayouts) {
    // `star`, `draft` and `lock` are the expected visibility of the three markers for the given
    // input.
    struct Case {
        bool favorite;
        const char *status, *visibility;
        bool star, draft, lock;
    };
    // The star depends on `favorite` alone, while the badge and the lock exclude each other. So a
    // private draft gives only the badge, and a favourite draft gives star and badge together.
    const Case cases[] = {
        {true, "published", "team", true, false, false},
        {false, "published", "team", false, false, false},
        {false, "published", "private", false, false, true},
        {false, "draft", "private", false, true, false},  // a draft never shows the lock
        {true, "draft", "team", true, true, false},
    };
    for (const bool wide : {false, true}) {
        for (const Case &c : cases) {
            PartnerRow row = partner("Aiko Tanaka", "Kitsune Logistics");
            row.favorite = c.favorite;
            row.status = QString::fromLatin1(c.status);
            row.visibilityState = QString::fromLatin1(c.visibility);
            // The empty braces stand for no tap action, and the last argument asks for the
            // category column, which shows in the wide layout only.
            PartnerSlimRow view(row, {}, wide, true);
            // The row gets its size before it is shown, so that the positions compared below come
            // from a layout of realistic width.
            view.resize(wide ? 1000 : 420, view.sizeHint().height());
            view.show();
            const std::string what = std::string(wide ? "wide " : "two-line ") + c.status + "/" + c.visibility +
                                     (c.favorite ? "/favourite" : "");
            EXPECT_EQ(shown(view, "partner-row-star"), c.star) << what;
            EXPECT_EQ(shown(view, "partner-row-draft"), c.draft) << what;
            EXPECT_EQ(shown(view, "partner-row-lock"), c.lock) << what;
            if (c.draft) {
                const auto *pill = view.findChild<Pill *>(QStringLiteral("partner-row-draft"));
                ASSERT_NE(pill, nullptr);
                // Compared first with the text table and then with the literal word, so the check
                // does not rest on the same lookup on both sides.
                EXPECT_EQ(pill->text(), s(QStringLiteral("quenda_filter_drafts"))) << what;
                EXPECT_EQ(pill->text(), "Drafts");
            }
            // After the name, in the order star, then badge or lock.
            const int nameX = xIn(view, "partner-row-name");
            if (c.star) EXPECT_GT(xIn(view, "partner-row-star"), nameX) << what;
            // Only the favourite draft has two markers at once, so it is the one case where their
            // order can be compared.
            if (c.star && c.draft) EXPECT_GT(xIn(view, "partner-row-draft"), xIn(view, "partner-row-star")) << what;
        }
    }
}

// Under the application's theme and inside a page whose style sheet gives
// its text a colour, the star and the lock keep their own colours: a style
// sheet overrides a label's palette, so plain labels would turn ink.
TEST_F(PartnerSlimRowTest, TheStarAndLockKeepTheirColoursUnderTheAppTheme) {
    // Declared first and therefore destroyed last: the theme outlives the page and all widgets in
    // it.
    const ThemedApp themed;
    PartnerRow row = partner("Aiko Tanaka", "Kitsune Logistics");
    row.favorite = true;
    row.visibilityState = QStringLiteral("private");
    QWidget page;
    page.setStyleSheet(QStringLiteral("color: #1E293B;"));
    // The page is the parent and so owns the row, which is why nothing deletes it here. The page's
    // height is then taken from the row's size hint, so the row has to exist before the page is
    // resized.
    auto *view = new PartnerSlimRow(row, {}, false, false, &page);
    page.resize(420, view->sizeHint().height());
    view->resize(page.size());
    page.show();
    testing_support::pumpEvents();
    // One pixel is enough, since smoothed edges blend most of a small glyph with its background. A
    // missing glyph gives false, so the expectation fails rather than crashing.
    const auto hasColour = [&](const char *name, const QColor &want) {
        auto *glyph = view->findChild<QWidget *>(QString::fromLatin1(name));
        if (!glyph) return false;
        const QImage pixels = glyph->grab().toImage();
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x) {
                const QColor c = pixels.pixelColor(x, y);
                // The three channel differences are added up. For amber (245, 158, 11), a pixel of
                // (240, 150, 20) is 5 + 8 + 9 = 22 away and matches. The page's ink (30, 41, 59)
                // is 215 + 117 + 48 = 380 away, so it cannot be taken for the star.
                if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) +
                        std::abs(c.blue() - want.blue()) < 24)
                    return true;
            }
        return false;
    };
    EXPECT_TRUE(hasColour("partner-row-star", QColor(0xF5, 0x9E, 0x0B))) << "amber";
    EXPECT_TRUE(hasColour("partner-row-lock", palette::kSlateLight)) << "slate";

    // The grid tile's draft badge keeps its white label on violet.
    row.status = QStringLiteral("draft");
    // The tile joins a page that is already visible, and Qt does not show such late children by
    // itself, hence the explicit `show()` below.
    auto *tile = new PartnerGridCard(row, {}, 200, &page);
    tile->resize(200, tile->heightForWidth(200));
    tile->show();
    testing_support::pumpEvents();
    auto *badge = tile->findChild<QWidget *>(QStringLiteral("partner-grid-badge"));
    auto *label = tile->findChild<QWidget *>(QStringLiteral("partner-grid-badge-label"));
    ASSERT_TRUE(badge && label);
    const QImage pixels = badge->grab().toImage();
    // `geometry()` is relative to the label's parent. Using it to index the badge's pixels relies
    // on the label sitting directly in the badge, and on one image pixel per logical pixel.
    const QRect letters = label->geometry();
    int white = 0;
    // `bottom()` and `right()` of a `QRect` are the last row and column inside it, so both loops
    // include them. Each comparison adds 0 or 1 to the count.
    for (int y = letters.top(); y <= letters.bottom(); ++y)
        for (int x = letters.left(); x <= letters.right(); ++x) white += pixels.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(white, 0) << "white letters on the violet badge";
}

TEST_F(PartnerSlimRowTest, TwoLineAndWideLayoutsShowTheirTextsAndDashes) {
    // The first three fields are the input; `shownName` and `subtitle` are the texts expected from
    // it.
    struct Case {
        const char *name, *company, *title;
        const char *shownName, *subtitle;
    };
    // A blank title drops out of the subtitle together with its separator, while a blank name or
    // company turns into a dash. Two spaces count as blank, just like an empty string.
    const Case cases[] = {
        {"Aiko Tanaka", "Kitsune Logistics", "Sales manager", "Aiko Tanaka", "Kitsune Logistics  ·  Sales manager"},
        {"Aiko Tanaka", "Kitsune Logistics", "  ", "Aiko Tanaka", "Kitsune Logistics"},
        {"  ", "", "Buyer", "—", "—  ·  Buyer"},
    };
    for (const Case &c : cases) {
        const PartnerRow row = partner(c.name, c.company, c.title);
        PartnerSlimRow twoLine(row, {}, false);
        twoLine.resize(420, twoLine.sizeHint().height());
        twoLine.show();
        EXPECT_EQ(labelText(twoLine, "partner-row-name"), QString::fromUtf8(c.shownName)) << c.name;
        EXPECT_EQ(labelText(twoLine, "partner-row-subtitle"), QString::fromUtf8(c.subtitle)) << c.name;
        EXPECT_TRUE(shown(twoLine, "partner-row-chevron"));
        EXPECT_FALSE(shown(twoLine, "partner-row-owner"));

        PartnerSlimRow wide(row, {}, true);
        wide.resize(1000, wide.sizeHint().height());
        wide.show();
        EXPECT_EQ(labelText(wide, "partner-row-name"), QString::fromUtf8(c.shownName)) << c.name;
        // The wide row has separate cells: a blank company still shows a dash, unlike a blank
        // title, whose label is not shown at all.
        EXPECT_EQ(labelText(wide, "partner-row-company"), row.company.trimmed().isEmpty() ? "—" : row.company);
        // A blank title leaves its cell empty.
        EXPECT_EQ(shown(wide, "partner-row-title"), !row.title.trimmed().isEmpty()) << c.name;
        EXPECT_FALSE(shown(wide, "partner-row-chevron"));
        EXPECT_FALSE(shown(wide, "partner-row-subtitle"));
    }

    // The wide row: reading under the name only when given, the category
    // column only when asked for, the columns sharing the width 4:4:3:2:2.
    PartnerRow row = partner("Aiko Tanaka", "Kitsune Logistics", "Sales manager");
    row.nameKana = QStringLiteral("タナカ アイコ");
    row.category = QStringLiteral("Logistics");
    row.ownerName = QStringLiteral("Mina Sato");
    // Both runs use the same record, which has a category, so only the constructor's last argument
    // decides whether the column appears.
    for (const bool category : {false, true}) {
        PartnerSlimRow wide(row, {}, true, category);
        constexpr int kWidth = 1104;
        wide.resize(kWidth, wide.sizeHint().height());
        wide.show();
        EXPECT_EQ(labelText(wide, "partner-row-kana"), row.nameKana);
        EXPECT_EQ(shown(wide, "partner-row-category"), category);
        EXPECT_EQ(labelText(wide, "partner-row-owner"), "Mina Sato");
        // Each column has the room to show its text.
        for (const char *name : {"partner-row-name", "partner-row-company", "partner-row-owner", "partner-row-kana"}) {
            const auto *label = wide.findChild<ElidedLabel *>(QString::fromLatin1(name));
            ASSERT_NE(label, nullptr) << name;
            // The two texts are equal only when nothing was cut off, so this fails if a column is
            // too narrow for its content.
            EXPECT_EQ(label->shownText(), label->text()) << name;
        }
        if (category)
            EXPECT_EQ(wide.findChild<ElidedLabel *>(QStringLiteral("partner-row-category"))->shownText(), "Logistics");
        // The columns begin after a 16 px margin, the card face and a 12 px gap. With a face 60 px
        // wide that is x = 88.
        const int start = 16 + PartnerSlimRow::kFaceWidth + 12;
        // The remaining width is split into 4 + 4 + 3 + 2 + 2 = 15 parts, or 13 without the
        // category. With a start of 88, 1000 px remain: a part is about 66.7 px with the category,
        // putting the company near 355, the title near 621, the category near 821 and the owner
        // near 955. The tolerance of 2 px below leaves room for rounding to whole pixels.
        const double part = double(kWidth - start - 16) / (category ? 15 : 13);
        EXPECT_NEAR(xIn(wide, "partner-row-company"), start + 4 * part, 2) << category;
        EXPECT_NEAR(xIn(wide, "partner-row-title"), start + 8 * part, 2) << category;
        if (category) EXPECT_NEAR(xIn(wide, "partner-row-category"), start + 11 * part, 2);
        // The owner follows the category when there is one (4 + 4 + 3 + 2 = 13 parts) and
        // otherwise moves up directly behind the title (11 parts).
        EXPECT_NEAR(xIn(wide, "partner-row-owner"), start + (category ? 13 : 11) * part, 2) << category;
    }
    PartnerSlimRow noKana(partner("Bruno", "Costa"), {}, true);
    // Without a reading the label is not created at all, so the lookup gives null rather than a
    // hidden widget.
    EXPECT_EQ(noKana.findChild<QWidget *>(QStringLiteral("partner-row-kana")), nullptr);
}

// A grid tile is as high as its grid makes it; the name, the company and the
// title's slot under the card face keep their whole height in it.
TEST_F(PartnerSlimRowTest, AGridCardShowsItsLinesWholeAtTheHeightItsGridGivesIt) {
    // Lets one loop run over both grids. The members are plain function pointers; the lambdas in
    // the table capture nothing and therefore convert to them.
    struct Grid {
        const char *name;
        qreal (*tileWidth)(int);
        int (*rowHeight)(int);
    };
    const Grid grids[] = {
        {"book", &PartnersGrid::tileWidth, [](int w) { return int(std::ceil(PartnersGrid::tileHeight(w))); }},
        {"company page", &CompanyGrid::tileWidth, [](int w) { return int(std::ceil(CompanyGrid::tileHeight(w))); }},
    };
    for (const Grid &g : grids) {
        for (const int width : {420, 900, 1280}) {
            SCOPED_TRACE(testing::Message() << g.name << " at " << width);
            const qreal tile = g.tileWidth(width);
            PartnerGridCard card(partner("Gaby Yoshida", "Pacific Supply Company", "Buyer"), {}, tile);
            // The width is rounded down and the row height up, so the tile gets whole pixels and
            // is never wider than its grid computed.
            card.resize(int(std::floor(tile)), g.rowHeight(width));
            card.show();
            QApplication::processEvents();
            for (const char *line : {"partner-grid-name", "partner-grid-company"}) {
                auto *label = card.findChild<QLabel *>(QString::fromLatin1(line));
                ASSERT_TRUE(label) << line;
                // The label must be at least as high as its font, or letters would be clipped. The
                // next check maps the label's bottom edge into the card, so a line pushed out
                // below the tile fails too.
                EXPECT_GE(label->height(), QFontMetrics(label->font()).height()) << line;
                EXPECT_LE(label->mapTo(&card, QPoint(0, label->height())).y(), card.height()) << line;
            }
            auto *pill = card.findChild<QWidget *>(QStringLiteral("partner-grid-title"));
            ASSERT_TRUE(pill);
            // The title has to end at least 4 px above the tile's lower edge, which is stricter
            // than the check for the lines above.
            EXPECT_LE(pill->mapTo(&card, QPoint(0, pill->height())).y(), card.height() - 4) << "the title inside the tile";
        }
    }
}

TEST_F(PartnerSlimRowTest, ATapOnTheRowOpensThePartnerOnce) {
    int taps = 0;
    PartnerSlimRow view(partner("Aiko", "Kitsune"), [&] { ++taps; }, false);
    view.resize(420, view.sizeHint().height());
    view.show();
    // `mouseClick` sends a press and a release, so a count of 1 shows that the pair runs the
    // action a single time.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, view.height() / 2));
    EXPECT_EQ(taps, 1);
    // On the card face too: the whole row is one target.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(30, view.height() / 2));
    EXPECT_EQ(taps, 2);
    QTest::mouseClick(&view, Qt::RightButton, {}, QPoint(300, view.height() / 2));
    // The count stays at 2 because the right button does not trigger the action.
    EXPECT_EQ(taps, 2);
}

// The card face: the front image when the card has one and it loads, else
// the tile in the card's colour with the white initial.
TEST_F(PartnerSlimRowTest, TheCardFaceShowsTheFrontImageElseTheColouredTileWithTheInitial) {
    // A green front with a blue band down its left tenth: the whole card shows, scaled into the face.
    QImage front(240, 152, QImage::Format_RGB32);
    front.fill(Qt::green);
    // The painter is a temporary and ends with this statement, so painting is finished before the
    // image is saved below.
    QPainter(&front).fillRect(QRect(0, 0, 24, 152), Qt::blue);
    QByteArray frontPng;
    QBuffer buffer(&frontPng);
    buffer.open(QIODevice::WriteOnly);
    front.save(&buffer, "PNG");
    quendaServer.on("GET", "q/front/green.png", FakeResponse::text(frontPng, 200, "image/png"));
    quendaServer.on("GET", "q/front/gone.png", FakeResponse::text("gone", 404));
    const QString base = baseOf(quendaServer, "localhost") + QStringLiteral("q/front/");
    // `tile` is the colour expected at pixel (8, 8) of the face, and `image` tells whether the
    // front picture should be showing at the end.
    struct Case {
        const char *what;
        const char *color, *company, *frontFile;
        QColor tile;
        bool image;
    };
    // The second and third cases share a company and expect the same colour: "blue" is not
    // accepted as a colour text, so the row falls back to the palette as if the field were empty.
    // The last case has a front address that answers 404 and must end on the row's own colour.
    const Case cases[] = {
        {"own colour", "#EF4444", "Kitsune", nullptr, QColor(0xEF, 0x44, 0x44), false},
        {"palette by UTF-8 bytes", "", "コーヒー商会", nullptr, QColor(0xF5, 0x9E, 0x0B), false},
        {"colour text that spells none", "blue", "コーヒー商会", nullptr, QColor(0xF5, 0x9E, 0x0B), false},
        {"front image", "#EF4444", "Kitsune", "green.png", Qt::green, true},
        {"front image that fails", "#EF4444", "Kitsune", "gone.png", QColor(0xEF, 0x44, 0x44), false},
    };
    for (const Case &c : cases) {
        PartnerRow row = partner("Aiko", c.company);
        row.color = QString::fromLatin1(c.color);
        if (c.frontFile) row.frontUrl = base + QString::fromLatin1(c.frontFile);
        PartnerSlimRow view(row, {}, false);
        view.resize(420, view.sizeHint().height());
        view.show();
        auto *face = view.findChild<PartnerCardFace *>(QStringLiteral("partner-card-face"));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->size(), QSize(60, 38)) << c.what;
        if (c.frontFile) {
            // Waiting for either final state lets the failing download end the wait as well;
            // waiting for `Shown` alone would time out in that case.
            ASSERT_TRUE(testing_support::pumpUntil([&] {
                const auto *image = face->findChild<NetImage *>();
                return image && (image->state() == NetImage::State::Shown || image->state() == NetImage::State::Failed);
            })) << c.what;
        }
        EXPECT_EQ(face->showsImage(), c.image) << c.what;
        // A downloaded picture fades in.
        if (c.image)
            EXPECT_TRUE(testing_support::pumpUntil(
                [&] { return face->grab().toImage().pixelColor(8, 8).rgb() == c.tile.rgb(); }))
                << c.what;
        // Grabbed again after the fade has ended, so the checks below do not see half-blended
        // colours.
        const QImage pixels = face->grab().toImage();
        EXPECT_EQ(pixels.pixelColor(8, 8).rgb(), c.tile.rgb()) << c.what;
        // The 240 x 152 front shrinks by 4 to 60 x 38, so its 24 px blue band covers columns 0 to
        // 5 of the face. Column 2 is inside the band and column 8 beyond it, which shows that the
        // whole card is scaled and its left edge is not cropped.
        if (c.image) EXPECT_EQ(pixels.pixelColor(2, 19).rgb(), QColor(Qt::blue).rgb()) << "the card's left edge";
        // Rounded corners: the very corner is not the tile's.
        EXPECT_NE(pixels.pixelColor(0, 0).rgb(), c.tile.rgb()) << c.what;
        // The initial in white, looked for inside the rounded corners (4 px): outside them the grab
        // shows the window's own colour, which is white under the app's theme.
        int white = 0;
        // For a face of 60 x 38 this leaves columns 4 to 55 and rows 4 to 33.
        const QRect inside = pixels.rect().adjusted(4, 4, -4, -4);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) white += pixels.pixelColor(x, y).rgb() == QColor(Qt::white).rgb();
        // The front holds only green and blue, so any pure white pixel would mean that the initial
        // is painted over the picture.
        EXPECT_EQ(white > 0, !c.image) << c.what << ": the initial";
    }
    // A blank seed is slate.
    EXPECT_EQ(partnerColor(partner("  ", "")).rgb(), QColor(0x64, 0x74, 0x8B).rgb());
}

TEST_F(PartnerSlimRowTest, RecordsReadTheServiceKeysWithTheirDefaults) {
    // With the keys absent, visibility and status take their defaults. The initial is present but
    // blank, and that becomes a question mark.
    const PartnerRow bare = PartnerRow::fromJson(Json{{"id", 7}, {"name", "Bruno"}, {"initial", "  "}});
    EXPECT_EQ(bare.visibilityState, "team");
    EXPECT_EQ(bare.status, "published");
    EXPECT_EQ(bare.initial, "?");
    EXPECT_TRUE(bare.frontUrl.isEmpty());
    EXPECT_FALSE(bare.isDraft());

    const PartnerRow full = PartnerRow::fromJson(
        Json{{"id", 9}, {"name", "Aiko"}, {"name_kana", "アイコ"}, {"company", " Kitsune "}, {"title", "Buyer"},
             {"category", "Food"}, {"favorite", true}, {"visibility_state", "private"}, {"status", "draft"},
             {"owner_name", "Mina"}, {"has_card", true}, {"updated_at", "2026-12-01 10:00:00"}});
    EXPECT_EQ(full.nameKana, "アイコ");
    // The company arrives as " Kitsune " and the seed comes out trimmed, so stray spaces do not
    // change the partner's colour.
    EXPECT_EQ(full.colorSeed(), "Kitsune");
    EXPECT_TRUE(full.favorite);
    EXPECT_TRUE(full.isDraft());
    EXPECT_EQ(full.ownerName, "Mina");
    // The address is built from the id and the update time, with the space and colons
    // percent-encoded. A changed update time therefore gives a different address. The bare record
    // above has no `has_card` and gets an empty address.
    EXPECT_EQ(full.frontUrl, baseOf(quendaServer, "localhost") +
                                 "q/api/mobile.php?action=media&id=9&side=front&v=2026-12-01%2010%3A00%3A00");
}

// The partners screen lists the first page of the card book as compact rows,
// in the wide layout from 900 pixels on; an answer that comes after the
// screen closed is dropped.
TEST_F(PartnerSlimRowTest, ThePartnersScreenListsTheCardBookAndFollowsItsWidth) {
    signIn();
    // The second partner has no category on purpose: its row is used below to show that the column
    // appears even where the record has none.
    const Json page{{"ok", true},
                    {"items",
                     {{{"id", 1}, {"name", "Aiko"}, {"company", "Kitsune"}, {"category", "Food"}},
                      {{"id", 2}, {"name", "Bruno"}, {"company", "Costa"}}}}};
    // Counts only the card list requests, because the screen also asks the server for other
    // things, which the fallback answers with the categories.
    const auto cardRequests = [&] {
        int n = 0;
        for (const auto &r : quendaServer.requests()) n += r.queryValue(QStringLiteral("action")) == u"cards";
        return n;
    };
    // The same steps run with an immediate and with a late answer.
    for (const int delayMs : {0, 3000}) {
        quendaServer.setFallback([&](const RecordedRequest &r) {
            FakeResponse answer = FakeResponse::json(r.queryValue(QStringLiteral("action")) == u"cards"
                                                         ? page
                                                         : Json{{"categories", Json::array({"Food"})}});
            answer.delay = std::chrono::milliseconds(delayMs);
            return answer;
        });
        // Starts the count at zero for each delay, so the first screen's request is number 1 and
        // the closing screen's is number 2.
        quendaServer.clearRequests();
        PartnersScreen screen({});
        screen.setViewMode(QStringLiteral("list"));
        screen.resize(600, 500);
        screen.show();
        // The request has to be in before `advance()` lets the delay pass; otherwise the time
        // would be spent before there was an answer to wait for.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return cardRequests() == 1; }));
        advance(std::chrono::milliseconds(delayMs));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChildren<PartnerSlimRow *>().size() == 2; }));
        const auto rows = screen.findChildren<PartnerSlimRow *>();
        ASSERT_EQ(rows.size(), 2);
        EXPECT_FALSE(rows.front()->wide());
        // Resizing to exactly `kWideFrom` checks that the limit itself already belongs to the wide
        // layout.
        screen.resize(PartnersScreen::kWideFrom, 500);
        testing_support::pumpEvents();
        // Only rows that carry an object name are collected, so an unnamed row still in the widget
        // tree does not count towards the two.
        QList<PartnerSlimRow *> wideRows;
        for (auto *row : screen.findChildren<PartnerSlimRow *>())
            if (!row->objectName().isEmpty()) wideRows << row;
        ASSERT_EQ(wideRows.size(), 2);
        EXPECT_TRUE(wideRows.front()->wide());
        // The book has categories: the column is there for all.
        EXPECT_TRUE(shown(*wideRows.back(), "partner-row-category"));

        // Created with `new` so that it can be destroyed in the middle of its request, while the
        // first screen stays alive.
        auto *closing = new PartnersScreen({});
        const QPointer<PartnersScreen> watch(closing);
        closing->show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return cardRequests() == 2; }));
        // Deleted only once its request has reached the server, so that an answer is still due in
        // the delayed run.
        delete closing;
        EXPECT_TRUE(watch.isNull());
        // Goes 1 ms past the delay so that the late answer arrives with its screen gone. There is
        // no expectation after this: the step passes when handling the answer does not touch the
        // deleted screen.
        advance(std::chrono::milliseconds(delayMs + 1));
        testing_support::pumpEvents();
    }
}

} // namespace
} // namespace zelto::test
