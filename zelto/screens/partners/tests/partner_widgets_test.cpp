// The shared partner views: the error texts of the service's codes in every
// language, the card colour, picking a card photo and throwing away only the
// copies this program made, and what the grid tile and the status block show.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/widgets/icon_font.h"

#include "framework/toast_host.h"
#include "testing/fake_file_dialog.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>

namespace zelto::test {
namespace {

// A child that was never built counts as not shown, just like a hidden one. isVisibleTo() asks
// whether the child would be seen if the root were shown, so the answer does not depend on the
// root being on screen.
bool shownIn(const QWidget &root, const char *name) {
    const auto *child = root.findChild<QWidget *>(QString::fromLatin1(name));
    return child && child->isVisibleTo(&root);
}

class PartnerWidgetsTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        saved = AppLang::current();
    }
    // The language is one value shared by the whole process. Without putting the saved one back,
    // the tests that follow would run in the last language set here.
    void TearDown() override {
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    QString saved;
};

TEST_F(PartnerWidgetsTest, ServiceCodesReadAsTheirTextsInEveryLanguage) {
    // Packs the refusal as an exception_ptr, the form partnersError() takes, so the table can hold
    // errors without throwing and catching them.
    const auto refusal = [](int status, const char *message) {
        return std::make_exception_ptr(ApiException(status, QString::fromUtf8(message)));
    };
    // Status 0 wins over the code: "forbidden" has its own text at 400 but reads as a lost
    // connection at 0. The lookup is case-sensitive, so "Forbidden" passes unchanged, and it is
    // not tied to ApiException: a plain runtime_error with "not_found" is translated too.
    const struct {
        const char *lang;
        std::exception_ptr error;
        const char *text;
    } cases[] = {
        {"en", refusal(422, "name_or_company_required"), "Fill in at least the name or the company. The rest can come later."},
        {"ja", refusal(422, "name_or_company_required"), "氏名または会社名のどちらかは必須です。他は後からでも入力できます。"},
        {"es", refusal(422, "name_or_company_required"), "Complete al menos el nombre o la empresa. El resto puede ingresarlo más tarde."},
        {"pt", refusal(400, "invalid_image"), "Imagem inválida (JPG/PNG/WebP até 8 MB)."},
        {"zh", refusal(400, "invalid_image"), "图片无效（JPG/PNG/WebP，最大8MB）。"},
        {"vi", refusal(400, "invalid_image"), "Hình ảnh không hợp lệ (JPG/PNG/WebP, tối đa 8 MB)."},
        {"en", refusal(409, "synced_visibility"), "Card synced with REVAVE: visibility stays \"Team\"."},
        {"tl", refusal(409, "synced_visibility"), "Card na naka-sync sa REVAVE: nananatili sa “Team” ang visibility."},
        {"ja", refusal(410, "not_found"), "見つかりません。"},
        {"es", refusal(410, "not_found"), "No encontrado."},
        {"en", refusal(400, "forbidden"), "Your REVAVE access does not include this module. Talk to management if you need it."},
        {"zh", refusal(400, "forbidden"), "您的REVAVE权限不包含此模块。如需使用，请联系上级。"},
        // The no-connection text is not looked up as a code; other texts pass as they are.
        {"en", refusal(0, "forbidden"), "No connection to the server."},
        {"en", refusal(500, "Forbidden"), "Forbidden"},
        {"en", std::make_exception_ptr(std::runtime_error("not_found")), "Not found."},
        {"en", std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
    };
    for (const auto &c : cases) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(partnersError(c.error), QString::fromUtf8(c.text)) << c.lang << " " << c.text;
    }
}

TEST(PartnerColorTest, ACardTakesItsOwnHexColourElseItsSeedsPaletteColour) {
    // The colour left when there is neither a usable hex value nor a seed with anything but spaces
    // in it.
    const QRgb slate = 0xFF64748B;
    // Expected values are 0xAARRGGBB. Six digits get full opacity, so "112233" becomes 0xFF112233,
    // while eight digits bring their own alpha in front. Five or seven digits and colour names
    // count as no colour, and then the seed decides.
    const struct {
        const char *color;
        const char *seed;
        QRgb expected;
    } cases[] = {
        {"", "  Kitsune ", quendaColorValue(QStringLiteral("Kitsune"))},  // the seed is trimmed
        {"", "   ", slate},
        {" #0ea5a4 ", "", 0xFF0EA5A4},
        {"112233", "", 0xFF112233},   // no "#" needed
        {"80112233", "", 0x80112233}, // alpha first
        {"red", "", slate},
        {"#12345", "", slate},
        {"#1234567", "", slate},
    };
    for (const auto &c : cases)
        EXPECT_EQ(quendaColor(QString::fromLatin1(c.color), QString::fromLatin1(c.seed)).rgba(), c.expected)
            << c.color << "/" << c.seed;
    // The company is left empty here, so the name becomes the seed, trimmed like any other.
    PartnerRow named;
    named.name = QStringLiteral(" Bruno ");
    EXPECT_EQ(partnerColor(named).rgba(), quendaColorValue(QStringLiteral("Bruno"))) << "a blank company: the name";
}

TEST_F(PartnerWidgetsTest, PickedPhotosAreScaledCopiesAndOnlyCopiesAreDeleted) {
    QWidget window;
    // The toast host has to be there before the picks, because the checks on messages below read
    // what it shows.
    framework::ToastHost host(&window);
    testing_support::ScriptedFileDialog dialog;
    const auto write = [&](const char *name, const QImage &image, const char *format) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, format));
        return path;
    };
    // The long side is over the limit: 3000 x 1500 comes back as 2400 x 1200, both sides times
    // 0.8. The 800 x 500 JPEG further down stays below it.
    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString png = write("big.png", big, "PNG");
    QImage small(800, 500, QImage::Format_RGB32);
    small.fill(Qt::white);
    const QString jpeg = write("small.jpg", small, "JPEG");
    const QString empty = dir.filePath(QStringLiteral("empty.jpg"));
    // Opening for writing creates the file with zero bytes; the temporary QFile closes it again at
    // the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);

    dialog.queuePaths({png});
    const auto copy = testing_support::await(pickCardPhoto(ImageSource::gallery));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->temporaryCopy);
    EXPECT_NE(copy->path, png);
    // Reads format and size back from the written file, so this proves that the PNG really became
    // a JPEG and not just that the path changed.
    QImageReader scaled(copy->path);
    EXPECT_EQ(scaled.format(), "jpeg");
    EXPECT_EQ(scaled.size(), QSize(2400, 1200));

    dialog.queuePaths({jpeg});
    const auto own = testing_support::await(pickCardPhoto(ImageSource::gallery));
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->temporaryCopy) << "a JPEG within the bounds goes as it is";
    EXPECT_EQ(own->path, QFileInfo(jpeg).absoluteFilePath());

    // The three calls cover the three situations: the user's file with temporaryCopy false is left
    // alone, the scaled copy is removed, and a copy that no longer exists must be accepted without
    // trouble.
    deleteQuietly(*own);
    deleteQuietly(*copy);
    deleteQuietly(CardPhoto{dir.filePath(QStringLiteral("gone.jpg")), true});
    EXPECT_TRUE(QFile::exists(jpeg)) << "the user's own file is never deleted";
    EXPECT_TRUE(QFile::exists(png));
    EXPECT_FALSE(QFile::exists(copy->path));

    // Nothing picked, an empty or missing file: nothing, and no message.
    dialog.queuePaths({empty});
    dialog.queuePaths({dir.filePath(QStringLiteral("missing.jpg"))});
    // Three picks against two queued answers: the first gets the empty file, the second the
    // missing one, and the third finds nothing queued, which stands for a cancelled dialog.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(testing_support::await(pickCardPhoto(ImageSource::gallery)));
    EXPECT_FALSE(host.isShowing());

    AppLang::code().set(QStringLiteral("en"));
    dialog.fail = true;
    // The source comes from askImageSource() this time. Its result is dereferenced directly, so it
    // must yield a source here. A dialog that fails differs from one where nothing was picked: the
    // result is empty in both, but the failure also shows a message.
    EXPECT_FALSE(testing_support::await(pickCardPhoto(*testing_support::await(askImageSource()))));
    EXPECT_EQ(host.currentText(), "Could not open the camera/gallery.");
}

TEST_F(PartnerWidgetsTest, GridTilesAndStatusBlocksShowWhatTheirInputsSay) {
    AppLang::code().set(QStringLiteral("en"));
    // The badge appears for a draft or a private card, its label only for a draft, and the star
    // follows the favourite flag alone. A published team card therefore has no badge, even as a
    // favourite.
    const struct {
        const char *status;
        const char *visibility;
        bool favorite;
        bool badge;
        bool labelled;
    } tiles[] = {
        {"draft", "private", false, true, true},  // a draft shows the draft badge whatever its visibility
        {"draft", "team", true, true, true},
        {"published", "private", false, true, false},  // the lock alone
        {"published", "team", true, false, false},
    };
    for (const auto &t : tiles) {
        PartnerRow row;
        // A blank name with a company set: the name line must show the dash and not borrow the
        // company.
        row.name = QStringLiteral("  ");
        row.company = QStringLiteral("Kitsune");
        row.status = QString::fromLatin1(t.status);
        row.visibilityState = QString::fromLatin1(t.visibility);
        row.favorite = t.favorite;
        int taps = 0;
        PartnerGridCard card(row, [&] { ++taps; }, 200);
        // The tile's height follows from its width, so it is sized through heightForWidth() as a
        // layout would do it.
        card.resize(200, card.heightForWidth(200));
        card.show();
        EXPECT_EQ(shownIn(card, "partner-grid-badge"), t.badge) << t.status << t.visibility;
        EXPECT_EQ(shownIn(card, "partner-grid-badge-label"), t.labelled);
        if (t.labelled) EXPECT_EQ(card.findChild<QLabel *>("partner-grid-badge-label")->text(), "Drafts");
        EXPECT_EQ(shownIn(card, "partner-grid-star"), t.favorite);
        EXPECT_EQ(card.findChild<QLabel *>("partner-grid-name")->text(), "—");
        EXPECT_FALSE(shownIn(card, "partner-grid-title"));
    }
    // The title slot keeps every tile as high as one with a title.
    PartnerRow titled;
    titled.title = QStringLiteral("Buyer");
    // Compares a titled tile with an empty one at the same width. If the title took extra space
    // only when present, tiles in one row would end at different heights.
    EXPECT_EQ(PartnerGridCard(titled, {}, 200).heightForWidth(200), PartnerGridCard(PartnerRow{}, {}, 200).heightForWidth(200));

    // Counts over all the blocks. Only the first has both a label and a handler, so one click
    // happens and the total must be 1.
    int retries = 0;
    const struct {
        const char *message;
        const char *action;
        bool handler;
        bool showsMessage;
        bool showsButton;
    } blocks[] = {
        {"Try later", "Try again", true, true, true},
        {"   ", "Try again", false, false, false},  // a label without a handler: no button
        {"", "", true, false, false},
    };
    for (const auto &b : blocks) {
        // An empty std::function stands for "no handler". The button needs both parts: the second
        // block has a label without a handler, the third a handler without a label, and neither
        // shows one.
        PartnersStatusBlock block(lucide::kLock, QStringLiteral("Could not load"), QString::fromLatin1(b.message),
                                  QString::fromLatin1(b.action), b.handler ? std::function<void()>([&] { ++retries; }) : nullptr);
        block.resize(400, 400);
        block.show();
        EXPECT_EQ(shownIn(block, "partners-status-message"), b.showsMessage) << b.message;
        EXPECT_EQ(shownIn(block, "partners-status-action"), b.showsButton);
        if (b.showsButton) block.findChild<QPushButton *>("partners-status-action")->click();
    }
    EXPECT_EQ(retries, 1);
}

} // namespace
} // namespace zelto::test
