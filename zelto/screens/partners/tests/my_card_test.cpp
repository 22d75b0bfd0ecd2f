// The own business card: the faces drawn into an image and sampled (the
// back's colours, the recoloured emblem, the QR codes read back with
// zbarimg), the derived texts and the canvas as tables, the faces' data from
// the template and the card, and the screen against the fake card service
// and back office: both answering, a failing template, a failing card, two
// loads answering out of order (the newest wins), and sharing the vCard.

#include "zelto/core/tests/api_fixture.h"

#include "platform/app_paths.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/partners/business_card_faces.h"
#include "zelto/screens/partners/my_card_screen.h"

#include "testing/fake_share.h"

#include "framework/task.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zelto::test {
namespace {

// Paints a face on its own canvas of 910 x 550 and returns the picture. The scale enlarges the
// image and the painter alike, so the paint code keeps canvas coordinates: at scale 2 the image is
// 1820 x 1100 and canvas point (100, 50) lands on pixel (200, 100). Tests that sample by canvas
// coordinates must therefore stay at scale 1.
QImage render(const std::function<void(QPainter &)> &paint, const QColor &background, int scale = 1) {
    QImage image(910 * scale, 550 * scale, QImage::Format_ARGB32);
    image.fill(background);
    QPainter p(&image);
    p.scale(scale, scale);
    paint(p);
    // Painting ends before the image is returned, so no paint session is open on it when the
    // caller samples or saves it.
    p.end();
    return image;
}

// The texts zbarimg reads in the image, one per code found.
QStringList readCodes(const QImage &image) {
    // zbarimg reads files, so the picture passes through a PNG, which keeps every pixel. The
    // directory and the file go when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("face.png"));
    image.save(path);
    QProcess zbar;
    // With --raw the output holds the bare text without the code type in front, and --quiet leaves
    // out the scan summary, so each output line can be compared with a link directly.
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), path});
    zbar.waitForFinished(60000);
    QStringList out = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    out.sort();
    return out;
}

// Compares the three colour channels with a tolerance of 5 either way and ignores alpha. A green
// of 0x54 (84) accepts 79 to 89, which leaves room for rounding but still tells the card's colours
// apart.
bool near(QRgb a, QColor b) {
    return std::abs(qRed(a) - b.red()) < 6 && std::abs(qGreen(a) - b.green()) < 6 && std::abs(qBlue(a) - b.blue()) < 6;
}

TEST(BusinessCardFaces, TheDerivedTextsFollowTheirRules) {
    const struct {
        const char *name;
        // White space does not count towards the length, the wide Japanese space included. "Ana
        // Sato X" has 8 characters without its spaces and is not compact, "AnaSatoXY" has 9 and
        // is; the two Japanese names have 9 and 8.
        bool compact;
    } names[] = {{"Ana Sato", false}, {"Ana Sato X", false}, {"AnaSatoXY", true}, {"佐藤　美奈子さんです", true},
                 {"佐藤　美奈子さんの", false}, {"", false}};
    for (const auto &n : names) {
        BusinessCardData d;
        d.name = QString::fromUtf8(n.name);
        EXPECT_EQ(d.compactName(), n.compact) << n.name;
    }
    const struct {
        // A department of blanks counts as missing, so the separator appears only between two real
        // texts.
        const char *department, *title, *role;
    } roles[] = {{"Sales", "Manager", "Sales · Manager"}, {" ", "Manager", "Manager"}, {"Sales", "", "Sales"}, {"", "", ""}};
    for (const auto &r : roles) {
        BusinessCardData d;
        d.department = QString::fromUtf8(r.department);
        d.title = QString::fromUtf8(r.title);
        EXPECT_EQ(d.role(), QString::fromUtf8(r.role));
    }
    BusinessCardData d;
    d.postal = QStringLiteral("980-0021");
    d.fax = QStringLiteral("022-2");
    d.siteUrl = QStringLiteral("HTTPS://kitsune.example");
    d.email = QStringLiteral("a@k.example");
    // The rows come as postal code, phone, e-mail, site. The postal row keeps the space after the
    // code though no address follows, and the site loses its scheme even when that is written in
    // capitals.
    EXPECT_EQ(cardContactRows(d), (QList<CardContactRow>{{0xe111, QString::fromUtf8("〒980-0021 ")},
                                                          {0xe10f, "a@k.example"},
                                                          {0xe0e8, "kitsune.example"}}))
        << "a fax without a phone prints no phone row";
    // With a company phone the fax has a row to join, after a wide space, and that row takes index
    // 1, where the e-mail stood before.
    d.companyPhone = QStringLiteral("022-1");
    EXPECT_EQ(cardContactRows(d)[1].text, QString::fromUtf8("022-1　FAX 022-2"));
    d.linkedinUrl = QStringLiteral("https://in.example/a");
    // The link keeps the address exactly as given, capital scheme included, unlike the contact row
    // above that shortens it for reading.
    EXPECT_EQ(cardLinks(d), (QList<CardLink>{{"LinkedIn", "https://in.example/a"}, {"Website", "HTTPS://kitsune.example"}}));

    const struct {
        const char *key;
        // The "fa-" prefix is optional and several keys share one icon. The lookup minds case:
        // "Gear" gets the same fallback icon as an empty or unknown key.
        char32_t icon;
    } icons[] = {{"fa-gear", 0xe30b}, {"cogs", 0xe30b}, {"truck-fast", 0xe194}, {"bullhorn", 0xe235},
                 {"network-wired", 0xe125}, {"Gear", 0xe44f}, {"", 0xe44f}, {"rocket", 0xe44f}};
    for (const auto &i : icons) EXPECT_EQ(divisionIcon(QString::fromLatin1(i.key)), i.icon) << i.key;

    const struct {
        // The card keeps its 910:550 shape and is centred in the box. A box of 455 x 1000 is
        // limited by width: height 275, top (1000 - 275) / 2 = 362.5. A box of 2000 x 275 starting
        // at x 10 is limited by height: width 455, left 10 + (2000 - 455) / 2 = 782.5.
        QRectF box, card;
    } fits[] = {{{0, 0, 910, 550}, {0, 0, 910, 550}},
                {{0, 0, 455, 1000}, {0, 362.5, 455, 275}},
                {{10, 0, 2000, 275}, {782.5, 0, 455, 275}}};
    for (const auto &f : fits) EXPECT_EQ(card_canvas::fit(f.box), f.card);
    EXPECT_DOUBLE_EQ(card_canvas::scale(455), 0.5);
}

TEST(BusinessCardFaces, TheBackPaintsItsColoursAndTheWhiteEmblem) {
    BusinessCardData d;
    d.companyName = QStringLiteral("Kitsune");
    d.wordmarkUrl = QStringLiteral("https://k.example/mark.png");
    d.tagline = QStringLiteral("MOVING");
    // A mark of one flat colour that occurs nowhere else on the back, so a pixel in this green can
    // only come from the picture.
    QImage mark(400, 100, QImage::Format_ARGB32);
    mark.fill(QColor(0x10, 0x80, 0x20));
    const QImage back = render([&](QPainter &p) { paintCardBack(p, d, mark); }, QColor(0x00, 0x54, 0x77));
    EXPECT_TRUE(near(back.pixel(455, 30), QColor(0x00, 0x54, 0x77))) << "the brand colour";
    EXPECT_TRUE(near(back.pixel(856, 200), Qt::white)) << "the bar above its split";
    EXPECT_TRUE(near(back.pixel(856, 350), QColor(0x23, 0xAE, 0xDD))) << "the bar below its split";
    // The emblem's box is centred: its left cut is white, its accent in the picture's colour.
    QRect emblem;
    // Finds the emblem's top by walking down the column x = 395 to the first white pixel. The box
    // is 140 wide and centred on 455, so it starts at 385 and the column runs 10 pixels inside its
    // left edge. The loop stops at the first hit because the rectangle is then no longer null.
    for (int y = 0; y < 550 && emblem.isNull(); ++y)
        if (near(back.pixel(455 - 60, y), Qt::white)) emblem = QRect(455 - 70, y, 140, 140);
    // Without a hit the rectangle has no meaningful position, so the test must stop before the
    // samples that are taken relative to it.
    ASSERT_FALSE(emblem.isNull());
    EXPECT_TRUE(near(back.pixel(emblem.left() + 20, emblem.top() + 40), Qt::white));
    EXPECT_TRUE(near(back.pixel(emblem.left() + 100, emblem.top() + 130), QColor(0x10, 0x80, 0x20)))
        << "the accent keeps the picture's colour";

    // No picture at all: the company name alone, and no emblem.
    d.wordmarkUrl.clear();
    const QImage plain = render([&](QPainter &p) { paintCardBack(p, d, QImage()); }, QColor(0x00, 0x54, 0x77));
    // Samples the spot that was white with the emblem, using the box found in the first picture;
    // here the brand colour shows through.
    EXPECT_TRUE(near(plain.pixel(emblem.left() + 20, emblem.top() + 40), QColor(0x00, 0x54, 0x77)));
}

TEST(BusinessCardFaces, TheFrontsQrCodesHoldTheLinks) {
    // The test depends on an outside program, so a machine without it reports a skip instead of a
    // failure.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools, installed by scripts/setup) is missing";
    BusinessCardData d;
    d.name = QStringLiteral("Mina Sato");
    d.companyName = QStringLiteral("Kitsune");
    d.linkedinUrl = QStringLiteral("https://www.linkedin.com/in/mina");
    d.siteUrl = QStringLiteral("HTTPS://kitsune.example");
    d.divisionLabels = {QStringLiteral("Logistics"), QStringLiteral("Engineering"), QStringLiteral("Marketing")};
    // Drawn at twice the canvas, as on a sharp screen.
    const QImage front =
        render([&](QPainter &p) { paintCardFront(p, d, {QStringLiteral("truck")}, QImage()); }, Qt::white, 2);
    EXPECT_EQ(readCodes(front), (QStringList{"HTTPS://kitsune.example", "https://www.linkedin.com/in/mina"}));

    // A link too long for any code is left out, never a crash.
    d.siteUrl = QString(8000, u'x');
    // A QR code holds at most 2953 bytes, so 8000 characters cannot fit, while the other link must
    // still get its code. The icon list is empty here although three division labels are set, so a
    // list shorter than the labels is covered too.
    const QImage longer = render([&](QPainter &p) { paintCardFront(p, d, {}, QImage()); }, Qt::white, 2);
    EXPECT_EQ(readCodes(longer), QStringList{"https://www.linkedin.com/in/mina"});
}

TEST(BusinessCardFaces, TheDataComesFromTheTemplateAndTheCard) {
    MyCard card;
    card.name = QStringLiteral(" Mina ");
    card.company = QStringLiteral("Kitsune");
    card.jobTitle = QStringLiteral("Manager");
    card.phone = QStringLiteral("090");
    // Each entry tries one rule for reading the template: a blank name falls back to the card's, a
    // title wins over the card's, an empty company stays, a number becomes text, and a division
    // that is no object or has no text label still counts as an entry.
    const Json full{{"person", {{"name", " "}, {"title", "Director"}, {"romaji_name", " Mina "}}},
                    {"company_name", ""},
                    {"slogan", nullptr},
                    {"postal", 9800021},
                    {"phone", "null"},
                    {"divisions", {{{"label", "Logistics"}, {"icon", "truck"}}, "odd", {{"label", 5}}}}};
    const BusinessCardData d = myCardData(full, card);
    EXPECT_EQ(d.name, "Mina");
    // Only the name fallback yields trimmed text; the romanised name is passed on with its spaces.
    EXPECT_EQ(d.romanisedName, " Mina ");
    EXPECT_EQ(d.title, "Director");
    EXPECT_EQ(d.personalPhone, "090");
    EXPECT_EQ(d.companyName, "") << "a present but empty company stays empty";
    EXPECT_EQ(d.postal, "9800021");
    EXPECT_EQ(d.companyPhone, "") << "the text null counts as absent";
    // Labels and icons are matched by index, so the odd entry leaves an empty text in both lists
    // instead of being skipped. Dropping it from one list would shift the icons of the divisions
    // after it.
    EXPECT_EQ(d.divisionLabels, (QStringList{"Logistics", "", "5"}));
    EXPECT_EQ(myCardDivisionIcons(full), (QStringList{"truck", "", ""}));
    // With an empty template the card alone fills the company and the title, and what only the
    // template holds stays empty.
    const BusinessCardData alone = myCardData(Json::object(), card);
    EXPECT_EQ(alone.companyName, "Kitsune");
    EXPECT_EQ(alone.title, "Manager");
    EXPECT_TRUE(alone.slogan.isEmpty());
    EXPECT_TRUE(alone.divisionLabels.isEmpty());

    card.vcard = QStringLiteral("BEGIN:VCARD\r\nFN:Mina\r\nEND:VCARD\r\n");
    // The code carries the whole vCard until the card has a public profile address, which then
    // takes its place, trimmed.
    EXPECT_EQ(myCardQrPayload(card), card.vcard);
    card.publicProfileUrl = QStringLiteral("  https://p.example/mina ");
    EXPECT_EQ(myCardQrPayload(card), "https://p.example/mina");
}

// Runs the screen and its state against two fake servers: one answers with the next entry of the
// card list, the other with the template. Tests script a case by changing these fields before a
// load starts.
class MyCardTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The language is shared by the whole process, so it is remembered here and put back in
        // TearDown; the tests compare English texts.
        saved = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        quendaServer.setFallback([this](const RecordedRequest &) {
            // Answers are taken in order and the last one repeats for every later request, so the
            // list must never be empty.
            FakeResponse answer = cards.size() > 1 ? cards.takeFirst() : cards.first();
            // The common delay is a lower bound: an answer with a longer delay of its own keeps
            // it, which is how two loads can be made to answer out of order.
            answer.delay = std::max(answer.delay, delay);
            return answer;
        });
        revaveServer.setFallback([this](const RecordedRequest &r) {
            FakeResponse answer = r.path.endsWith(u"my_card.php") ? templates : FakeResponse::text("no", 404);
            answer.delay = std::max(answer.delay, delay);
            return answer;
        });
    }
    void TearDown() override {
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    // The default vCard is the smallest that makes the card usable; pass an empty one to get a
    // card that loads but cannot be shown.
    static FakeResponse card(const char *name, qint64 id = 590, const char *vcard = "BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n") {
        return FakeResponse::json(Json{{"ok", true}, {"card", {{"id", id}, {"name", name}, {"company", "Kitsune"}}},
                                       {"vcard", vcard}});
    }
    // Runs one load to its end. With a delay set it also proves that both requests are sent before
    // either is answered: a load that asked for the template only after the card would never bring
    // in the second request, and the wait would time out.
    void settleLoad(MyCardState &state) {
        // Shared with the detached coroutine, which may still write it after a failed assertion
        // has left this function.
        auto done = std::make_shared<bool>(false);
        // The lambda captures nothing and takes the task and the flag as parameters, because
        // parameters live in the coroutine's frame while captures would die with the temporary
        // lambda.
        framework::detach([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        }(state.load(), done));
        if (delay.count() > 0) {
            const auto cardsBefore = quendaServer.requests().size();
            const auto templatesBefore = revaveServer.requests().size();
            ASSERT_TRUE(testing_support::pumpUntil([&] {
                return quendaServer.requests().size() > cardsBefore && revaveServer.requests().size() > templatesBefore;
            }));
            // Both requests are in, so moving the clock once releases both answers.
            advance(delay);
        }
        ASSERT_TRUE(testing_support::pumpUntil([&] { return *done; }));
    }
    QList<FakeResponse> cards{card("Mina Sato")};
    FakeResponse templates = FakeResponse::json(
        Json{{"ok", true}, {"template", {{"slogan", "Go"}, {"pdf_url", "https://k.example/c.pdf"}}}});
    std::chrono::milliseconds delay{0};
    QString saved;
};

TEST_F(MyCardTest, TheCardAndTheTemplateLoadSideBySide) {
    // Runs once with immediate answers and once with late ones; the states in between differ, the
    // end result must not.
    for (const int ms : {0, 1500}) {
        delay = std::chrono::milliseconds(ms);
        MyCardState state;
        settleLoad(state);
        EXPECT_FALSE(state.loading());
        EXPECT_EQ(state.card().name, "Mina Sato");
        EXPECT_EQ(state.data().slogan, "Go");
        EXPECT_FALSE(state.nfcSupported()) << "never on the desktop";
        EXPECT_EQ(revaveServer.requests().back().path, "/api/mobile/my_card.php");
    }
}

TEST_F(MyCardTest, AFailingTemplateStillDrawsTheCard) {
    templates = FakeResponse::text("broken", 500);
    MyCardScreen screen;
    screen.resize(1000, 900);
    screen.show();
    // The faces are made some turns of the event loop after the answers arrive, so the test waits
    // for the widget and not for the state.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<QWidget *>("business-card-front"); }));
    EXPECT_TRUE(screen.state().data().slogan.isEmpty());
    EXPECT_TRUE(screen.findChild<QWidget *>("business-card-back"));
    EXPECT_FALSE(screen.findChild<QWidget *>("my-card-pdf")) << "no PDF without a template";
    EXPECT_TRUE(screen.findChild<QWidget *>("my-card-qr"));
    EXPECT_FALSE(screen.findChild<QWidget *>("my-card-nfc"));
    EXPECT_EQ(MyCardScreen::actionPadding(1000), 220);
    EXPECT_EQ(MyCardScreen::actionPadding(700), 16);
}

TEST_F(MyCardTest, AFailingCardShowsTheStatusBlockAndA403TheNoPermissionBlock) {
    const struct {
        // What the state must report for each reply. An expired sign-in (401) and a card without a
        // vCard give no message, yet the status block still takes the place of the faces.
        FakeResponse reply;
        bool forbidden;
        bool message;
    } cases[] = {
        {FakeResponse::text("down", 503), false, true},
        {FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403), true, true},
        {FakeResponse::json(Json{{"ok", false}}, 401), false, false},
        {card("Mina", 590, ""), false, false},  // loads, but without a vCard it is no card
    };
    for (const auto &c : cases) {
        cards = {c.reply};
        MyCardScreen screen;
        screen.show();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen.state().loading(); }));
        // Lets the screen rebuild from the finished state before its widgets are looked up.
        testing_support::pumpEvents();
        EXPECT_EQ(screen.state().forbidden(), c.forbidden);
        EXPECT_EQ(screen.state().error().has_value(), c.message);
        EXPECT_TRUE(screen.findChild<QWidget *>("partners-status-block"));
        EXPECT_FALSE(screen.findChild<QWidget *>("business-card-front"));
    }
}

TEST_F(MyCardTest, TwoLoadsAnsweringOutOfOrderKeepTheNewest) {
    delay = std::chrono::milliseconds(1000);
    FakeResponse older = card("Old name");
    older.delay = std::chrono::milliseconds(5000);
    // Answers go out in the order the requests arrive: the first load gets the old name after 5000
    // ms, the second the new name after 1000 ms.
    cards = {older, card("New name")};
    MyCardState state;
    framework::detach(state.load());
    // The first request must have arrived before the second load starts, or the two could take
    // each other's answer.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return quendaServer.requests().size() == 1; }));
    framework::detach(state.load());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return quendaServer.requests().size() == 2; }));
    // At 1000 ms only the newer card is due; the older one has 4000 ms left, which the next
    // advance covers.
    advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return state.card().name == "New name"; }));
    advance(std::chrono::milliseconds(4000));
    // The condition never holds on purpose: this keeps events running for 300 ms, so that an older
    // answer wrongly applied would have time to show. The result is ignored.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(state.card().name, "New name") << "the older load that finished last is dropped";
    EXPECT_FALSE(state.loading());

    // A change anywhere reloads once.
    cards = {card("After edit")};
    delay = std::chrono::milliseconds(0);
    // From here on the state reloads by itself when the shared revision changes; the test calls no
    // load again.
    state.follow();
    PartnersApi::revision().set(PartnersApi::revision().value() + 1);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return state.card().name == "After edit"; }));
    // Two loads by hand and one from the revision. More would mean that a single change triggers
    // several reloads.
    EXPECT_EQ(quendaServer.requests().size(), 3);
}

TEST_F(MyCardTest, SharingWritesTheServersVcardAndTheQrDialogShowsTheCode) {
    // Line ends of CR LF and letters beyond ASCII, so that any rewriting of line ends or encoding
    // on the way to the file would show.
    const char *vcard = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mina ünï\r\nEND:VCARD\r\n";
    cards = {card("Mina", 590, vcard)};
    MyCardScreen screen;
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.state().card().isUsable(); }));
    testing_support::FakeShare share(true);
    screen.share();
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(share.shared[0].first, QString::fromUtf8(vcard));
    EXPECT_EQ(share.shared[0].second, "Mina");
    // Opened without text mode, so the bytes are compared as they lie on disk.
    QFile file(platform::AppPaths::temporary() + QStringLiteral("/my_card.vcf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(vcard));
    file.close();
    // The path is the same for every run, so the file is removed to keep it from satisfying a
    // later test.
    file.remove();

    QWidget *dialog = screen.showQr();
    EXPECT_TRUE(dialog->findChild<QWidget *>("qr-code"));
    dialog->close();

    // A vCard too long for a code: the dialog says so instead.
    cards = {card("Mina", 590, (std::string("BEGIN:VCARD\r\nNOTE:") + std::string(5000, 'x') + "\r\nEND:VCARD").c_str())};
    PartnersApi::revision().set(PartnersApi::revision().value() + 1);
    // The length tells the new card from the old one: the note alone has 5000 characters, the
    // first vCard well under 100.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.state().card().vcard.size() > 4000; }));
    QWidget *failed = screen.showQr();
    EXPECT_FALSE(failed->findChild<QWidget *>("qr-code"));
    EXPECT_TRUE(failed->findChild<QWidget *>("my-card-qr-error"));
    failed->close();
}

} // namespace
} // namespace zelto::test
