/*
 * Checks the profile card, first through the helpers that turn user data into a banner colour, a
 * handle and a presence word, then through real cards in a small window. Cards take some facts
 * from their fields and others from the AvatarRings singleton, looked up by user id, so tests note
 * a ring, status or banner there before or after building a card. Positions are compared relative
 * to the card's rounded rectangle, colours by grabbing pixels. Since the singleton and the
 * language outlive a test, the fixture resets both on each side.
 */
#include "zelto/widgets/profile_card.h"

#include "framework/toast_host.h"
#include "platform/clipboard.h"
#include "testing/fake_share.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/widgets/avatar.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelto;

namespace {

// Gives each test a window to put cards in and a toast host, on top of the base fixture. The
// interface language is forced to English because tests compare tooltips, toasts and the like with
// fixed English words.
class ProfileCardTest : public test::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // Read before the next line overwrites it, so that TearDown can put the same language
        // back.
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        AvatarRings::I().resetForTesting();
        window = std::make_unique<QWidget>();
        window->resize(460, 420);
        toasts = new framework::ToastHost(window.get());
    }
    void TearDown() override {
        // The window goes first and takes its cards along, so no card is left to react when the
        // store is reset and the language changes below. The toasts pointer dangles from here on.
        window.reset();
        testing_support::pumpEvents();
        AvatarRings::I().resetForTesting();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }

    // A card 400 wide in the window, shown.
    ProfileCard *card(ProfileCard::Fields fields) {
        auto *c = new ProfileCard(std::move(fields), window.get());
        // No layout manages the card here, so its height has to be asked for by hand:
        // heightForWidth(400) for the same 400 it is given. Fields that change the content change
        // this height too.
        c->setGeometry(10, 10, 400, c->heightForWidth(400));
        c->show();
        window->show();
        testing_support::pumpEvents();
        return c;
    }
    // User 5 is the id under which the tests note rings, statuses and banners, so a card made from
    // these fields picks those entries up.
    static ProfileCard::Fields aiko() {
        return {.userId = 5, .name = QStringLiteral("Aiko Sato"), .handle = QStringLiteral("@aiko"),
                .subtitle = QStringLiteral("Sales · Tokyo"), .presence = QStringLiteral("online")};
    }
    // A child's rectangle relative to the card's rounded rectangle.
    static QRect inCard(const ProfileCard *c, const QWidget *w) {
        // Mapping to the card alone would count the room the widget keeps around its rounded
        // rectangle; subtracting the rectangle's corner removes it. The size is passed through
        // unchanged.
        return QRect(w->mapTo(c, QPoint(0, 0)) - c->cardRect().topLeft(), w->size());
    }

    QString savedLang;
    std::unique_ptr<QWidget> window;
    framework::ToastHost *toasts = nullptr;
};

} // namespace

TEST(ProfileHelpers, BannerColourHandleAndPresence) {
    struct Banner {
        std::optional<ProfileBanner> banner;
        QRgb colour;
    };
    // The comparison includes alpha, hence the leading FF. A missing banner and a banner with an
    // empty colour both give the slate default, even when the second value is set.
    const Banner banners[] = {{std::nullopt, 0xFFE2E8F0},
                              {ProfileBanner{"", "u"}, 0xFFE2E8F0},
                              {ProfileBanner{"#0D6EFD", ""}, 0xFF0D6EFD},
                              {ProfileBanner{"#14B8A6", "u"}, 0xFF14B8A6}};
    for (const Banner &b : banners) EXPECT_EQ(bannerColor(b.banner).rgba(), b.colour);

    struct Handle {
        const char *user;
        const char *handle;
    };
    // The rows fix the order of choice: contact_handle, then handle, then email, each trimmed.
    // Handles gain an @ if they lack one, emails do not. Null and empty differ: a null
    // contact_handle lets "bruno" through as "@bruno", while an empty one skips "ignored" and goes
    // straight to the email.
    const Handle handles[] = {
        {R"({"contact_handle":"@aiko","handle":"x","email":"a@z.test"})", "@aiko"},
        {R"({"contact_handle":" aiko ","email":"a@z.test"})", "@aiko"},
        {R"({"contact_handle":null,"handle":"bruno"})", "@bruno"},
        {R"({"handle":"  ","email":" c@z.test "})", "c@z.test"},
        {R"({"contact_handle":"","handle":"ignored","email":"d@z.test"})", "d@z.test"},
        {R"({})", ""},
    };
    for (const Handle &h : handles) EXPECT_EQ(profileHandle(Json::parse(h.user)), QLatin1String(h.handle)) << h.user;

    struct Presence {
        const char *user;
        std::optional<QString> shown;
    };
    // A manual presence beats the status: "available" shows online over an offline status, and
    // "invisible" shows offline over an online one. With "auto" the status decides, and its
    // Portuguese word is mapped to "away". Bots and users with an empty status show no presence at
    // all, which is different from showing offline.
    const Presence presences[] = {
        {R"({"id":1,"is_bot":true,"status":"online","manual_presence":"available"})", std::nullopt},
        {R"({"id":1,"status":"online","manual_presence":"invisible"})", QStringLiteral("offline")},
        {R"({"id":1,"status":"offline","manual_presence":"available"})", QStringLiteral("online")},
        {R"({"id":1,"status":"online","manual_presence":"busy"})", QStringLiteral("busy")},
        {R"({"id":1,"status":"online","manual_presence":"away"})", QStringLiteral("away")},
        {R"({"id":1,"status":"Ausente","manual_presence":"auto"})", QStringLiteral("away")},
        {R"({"id":1,"status":""})", std::nullopt},
    };
    for (const Presence &p : presences)
        EXPECT_EQ(effectivePresence(ChatUser::fromJson(Json::parse(p.user), false)), p.shown) << p.user;
    EXPECT_EQ(effectivePresence(std::nullopt), std::nullopt);
}

// Signs in as user 7, so that the contact list can hold the user's own entry and the test can tell
// that it is skipped.
TEST_F(ProfileCardTest, GroupSenderPresenceAndStatusLine) {
    signIn(QStringLiteral("tok"), 7);
    ChatController &engine = ChatController::I();
    engine.resetForTesting();
    engine.contacts.force({ChatUser::fromJson(Json{{"id", 9}, {"name", "Bruno"}, {"status", "online"}}, false),
                           ChatUser::fromJson(Json{{"id", 7}, {"name", "Me"}, {"status", "online"}}, false),
                           ChatUser::fromJson(Json{{"id", 10}, {"name", "Bot"}, {"status", "online"}, {"is_bot", true}}, false)});
    struct Case {
        qint64 id;
        std::optional<QString> presence;
    };
    // Just the other human contact, 9, has a presence. The user's own id 7 and the bot 10 are
    // online in the list and still give none; 0, -3 and 11 are not in the list.
    const Case cases[] = {{9, QStringLiteral("online")}, {7, std::nullopt}, {0, std::nullopt},
                          {-3, std::nullopt},            {10, std::nullopt}, {11, std::nullopt}};
    for (const Case &c : cases) EXPECT_EQ(groupSenderPresence(c.id), c.presence) << c.id;
    // The controller is a singleton, so the forced contacts would otherwise stay for later tests.
    engine.resetForTesting();

    AvatarRings::I().noteStatus(9, CustomStatus{QStringLiteral("☕"), QStringLiteral("Break"), clock.wallNow().addSecs(60)});
    EXPECT_EQ(customStatusLine(9), QStringLiteral("☕ Break"));
    EXPECT_EQ(customStatusLine(8), QString());
    // Moves the clock exactly to the expiry time: a status set to end after 60 seconds is already
    // gone at the 60th, not one tick later.
    advance(std::chrono::seconds(60));
    EXPECT_EQ(customStatusLine(9), QString());
}

// The avatar block sits at 16, 56 and moves up and left by the ring's room
// when the user has a ring, so that the avatar's centre stays put; the
// status bubble moves right by the same room.
TEST_F(ProfileCardTest, GeometryWithAndWithoutARing) {
    struct Case {
        const char *ring;
        QRect block;
        int bubbleLeft;
    };
    // Without a ring the 84 wide avatar has 6 on each side, 16 + 6 = 22 and 84 + 12 = 96. With a
    // ring the block starts 10 further left and higher and is 115 wide, so its right edge moves
    // from 112 to 121. The bubble shifts by the same 10, from 118 to 128.
    const Case cases[] = {{"", QRect(16, 56, 96, 96), 118},
                          {"gold", QRect(6, 46, 115, 115), 128},
                          {"mint", QRect(6, 46, 115, 115), 128}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.ring);
        AvatarRings::I().note(5, QString::fromLatin1(k.ring));
        ProfileCard::Fields f = aiko();
        // No status is stored for this user, so the hint is what makes the bubble appear and lets
        // its position be measured.
        f.statusHint = QStringLiteral("Set a status");
        auto *c = card(std::move(f));
        EXPECT_EQ(c->objectName(), QStringLiteral("profile-card-5"));
        const auto *block = c->findChild<QWidget *>(QStringLiteral("profile-avatar-block"));
        ASSERT_TRUE(block);
        EXPECT_EQ(inCard(c, block), k.block);
        const auto *avatar = c->findChild<Avatar *>();
        ASSERT_TRUE(avatar);
        // The same rectangle in each row: the block may grow, the avatar may not move.
        EXPECT_EQ(inCard(c, avatar), QRect(22, 62, 84, 84));
        EXPECT_EQ(c->findChild<AvatarRing *>() != nullptr, *k.ring != 0);
        if (*k.ring) {
            EXPECT_TRUE(c->findChild<AvatarRing *>(QStringLiteral("avatar-ring-") + QLatin1String(k.ring)));
        }
        // The dot straddles the avatar's lower right corner by 2.
        const auto *dot = c->findChild<PresenceDot *>(QStringLiteral("presence-dot-online"));
        ASSERT_TRUE(dot);
        // Works out to 82, 122: the avatar ends at 106 across and 146 down, the dot reaches 2
        // beyond both, and its own 26 is taken off to get the corner.
        EXPECT_EQ(inCard(c, dot), QRect(22 + 84 + 2 - 26, 62 + 84 + 2 - 26, 26, 26));
        const auto *banner = c->findChild<QWidget *>(QStringLiteral("profile-banner"));
        // The height of 104 is also the avatar's vertical centre, 62 + 42, so the banner's lower
        // edge runs through the middle of the avatar.
        EXPECT_EQ(inCard(c, banner), QRect(0, 0, 396, 104));
        const auto *bubble = c->findChild<QWidget *>(QStringLiteral("profile-status-bubble"));
        ASSERT_TRUE(bubble);
        const QRect b = inCard(c, bubble);
        // The bubble's body starts 11 inside its widget, so the expected value is that of the
        // visible body, not of the widget.
        EXPECT_EQ(b.left() + 11, k.bubbleLeft);
        EXPECT_EQ(b.top(), 82);
        EXPECT_LE(b.right(), 396 - 12);
        const auto *name = c->findChild<QLabel *>(QStringLiteral("profile-card-name"));
        EXPECT_EQ(inCard(c, name).topLeft(), QPoint(16, 162));
        // Removed before the next row changes the ring of the same user, so that no earlier card
        // is left in the window to follow it.
        delete c;
    }
}

TEST_F(ProfileCardTest, TheNameFitsItsLinesAboveTheHandleInALayout) {
    // As the detail screens host it: in a column between other rows, laid out
    // by the layout from the card's own height for its width, with a footer
    // line that arrives after the card is shown (the last-seen line does).
    struct Case {
        const char *what;
        QString name;
        int width;
        bool badge;
    };
    const Case cases[] = {
        {"one line", QStringLiteral("Aiko Sato"), 400, false},
        {"one line with a badge", QStringLiteral("Aiko Sato"), 400, true},
        {"wrapped onto two lines", QStringLiteral("Aiko Sato Takahashi-Yamamoto Watanabe"), 300, false},
        {"Japanese", QStringLiteral("佐藤 愛子"), 400, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        ProfileCard::Fields f = aiko();
        f.name = k.name;
        if (k.badge) f.badges << new QLabel(QStringLiteral("guest"));
        auto *late = new QLabel(QStringLiteral("Last seen near Shibuya · 5 min ago"));
        // Stands for a footer that has nothing to show yet. setFixedHeight pins both the minimum
        // and the maximum, so both have to be released further down before the label can grow.
        late->setFixedHeight(0);
        f.footer = late;
        auto *c = new ProfileCard(std::move(f));
        column->addWidget(c);
        auto *below = new QLabel(QStringLiteral("next row"));
        column->addWidget(below);
        // Takes up the spare part of the 700 high host; otherwise the layout could hand it to the
        // rows and hide a card that asks for too little height.
        column->addStretch();
        host.resize(k.width, 700);
        host.show();
        testing_support::pumpEvents();
        // Taken after the first layout, with the footer at zero height, so that the later
        // comparison shows the card itself asked for more room and got it.
        const int before = c->height();
        late->setMinimumHeight(0);
        late->setMaximumHeight(QWIDGETSIZE_MAX);
        testing_support::pumpEvents();
        EXPECT_GT(c->height(), before) << "the card grew with its footer";
        EXPECT_EQ(late->height(), late->sizeHint().height());

        const auto *name = c->findChild<QLabel *>(QStringLiteral("profile-card-name"));
        const auto *handle = c->findChild<QWidget *>(QStringLiteral("profile-handle"));
        const auto *subtitle = c->findChild<QWidget *>(QStringLiteral("profile-subtitle"));
        ASSERT_TRUE(name && handle && subtitle);
        const QFontMetrics fm(name->font());
        EXPECT_EQ(name->font().pixelSize(), 20) << "the name's own font is what was measured";
        EXPECT_GE(name->height(), fm.height()) << "at least one full line of the bold name";
        // Asked at the label's real width, so a name that wraps at 300 must have the height of all
        // its lines; the check above would pass with just one.
        EXPECT_EQ(name->height(), name->heightForWidth(name->width())) << "every line of it";
        const QRect nameBox(name->mapTo(c, QPoint(0, 0)), name->size());
        const QRect row(name->parentWidget()->mapTo(c, QPoint(0, 0)), name->parentWidget()->size());
        EXPECT_TRUE(row.contains(nameBox)) << "the row holding the name does not cut it";
        EXPECT_LE(row.bottom(), handle->mapTo(c, QPoint(0, 0)).y()) << "the handle starts below the name";
        EXPECT_LE(handle->mapTo(c, QPoint(0, handle->height())).y(), subtitle->mapTo(c, QPoint(0, 0)).y());
        EXPECT_LE(subtitle->mapTo(c, QPoint(0, subtitle->height())).y(), c->cardRect().bottom())
            << "the card is as tall as what it holds";
        EXPECT_GE(below->y(), c->geometry().bottom()) << "the next row starts below the card";
    }
}

TEST_F(ProfileCardTest, StatusBubbleContents) {
    struct Case {
        const char *what;
        std::optional<CustomStatus> stored;
        std::optional<CustomStatus> given;
        std::optional<QString> hint;
        bool bubble;
        QString shown;
        QRgb borderAtLeft;
    };
    const CustomStatus stored{QStringLiteral("🌴"), QStringLiteral("Stored"), std::nullopt};
    const QString longText = QStringLiteral("A long status text that certainly does not fit on two lines of a narrow "
                                            "bubble, so it ends cut short");
    // A given status wins over a stored one, and the hint counts only when there is neither. The
    // emoji is followed by a space even without text, giving "🎉 ", while a text without emoji has
    // no leading space. The hint is told apart by a darker border.
    const Case cases[] = {
        {"stored", stored, std::nullopt, std::nullopt, true, QStringLiteral("🌴 Stored"), 0xFFE2E8F0},
        {"given wins", stored, CustomStatus{"", "Given", std::nullopt}, std::nullopt, true, QStringLiteral("Given"), 0xFFE2E8F0},
        {"given without stored", std::nullopt, CustomStatus{"", "Given", std::nullopt}, std::nullopt, true, QStringLiteral("Given"), 0xFFE2E8F0},
        {"emoji only", std::nullopt, CustomStatus{QStringLiteral("🎉"), "", std::nullopt}, std::nullopt, true, QStringLiteral("🎉 "), 0xFFE2E8F0},
        {"hint", std::nullopt, std::nullopt, QStringLiteral("What are you up to?"), true, QStringLiteral("What are you up to?"), 0xFFCBD5E1},
        {"neither", std::nullopt, std::nullopt, std::nullopt, false, QString(), 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Also needed for the rows without a stored status: passing none clears what an earlier
        // row left for user 5.
        AvatarRings::I().noteStatus(5, k.stored);
        ProfileCard::Fields f = aiko();
        f.status = k.given;
        f.statusHint = k.hint;
        auto *c = card(std::move(f));
        auto *bubble = c->findChild<QWidget *>(QStringLiteral("profile-status-bubble"));
        ASSERT_EQ(bubble != nullptr, k.bubble);
        if (bubble) {
            EXPECT_EQ(bubble->property("shownText").toString(), k.shown);
            const QImage picture = bubble->grab().toImage();
            // The lowest 11 of the widget are not part of the bubble's body, so they are left out
            // before halving. The height is divided by the pixel ratio because a grabbed picture
            // counts device pixels. The sample at x = 11 then falls on the body's left border.
            const int mid = (picture.height() / picture.devicePixelRatio() - 11) / 2;
            EXPECT_EQ(picture.pixelColor(11, mid).rgb(), QColor::fromRgba(k.borderAtLeft).rgb());
        }
        delete c;
    }
    // A long text takes two lines and ends with an ellipsis.
    ProfileCard::Fields f = aiko();
    f.status = CustomStatus{QStringLiteral("🌸"), longText, std::nullopt};
    auto *c = card(std::move(f));
    auto *bubble = c->findChild<QWidget *>(QStringLiteral("profile-status-bubble"));
    ASSERT_TRUE(bubble);
    const QString shown = bubble->property("shownText").toString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LT(shown.size(), longText.size());
    EXPECT_GE(bubble->height() - 11, 36);
    EXPECT_LE(inCard(c, bubble).right(), 396 - 12);
}

TEST_F(ProfileCardTest, HandleActionsSubtitleAndBanner) {
    testing_support::FakeShare share(false);
    auto *c = card(aiko());
    auto *copy = c->findChild<QToolButton *>(QStringLiteral("profile-copy-handle"));
    auto *shareButton = c->findChild<QToolButton *>(QStringLiteral("profile-share"));
    ASSERT_TRUE(copy && shareButton);
    EXPECT_EQ(copy->toolTip(), QStringLiteral("Copy"));
    EXPECT_EQ(shareButton->toolTip(), QStringLiteral("Share"));
    EXPECT_TRUE(c->findChild<QLabel *>(QStringLiteral("profile-subtitle")));

    // Done twice to show that a second click copies and reports again. The clipboard and the toast
    // are reset each time, so a leftover from the first round cannot make the second pass.
    for (int i = 0; i < 2; ++i) {
        platform::Clipboard::setText(QStringLiteral("something else"));
        toasts->hideCurrent();
        QTest::mouseClick(copy, Qt::LeftButton);
        EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("@aiko"));
        EXPECT_EQ(toasts->currentText(), QStringLiteral("Copied"));
    }
    // Clears the toast from copying; the check below that sharing shows none would otherwise see
    // the old one.
    toasts->hideCurrent();
    QTest::mouseClick(shareButton, Qt::LeftButton);
    ASSERT_EQ(share.shared.size(), 1);
    EXPECT_EQ(share.shared[0], qMakePair(QStringLiteral("Aiko Sato · @aiko"), QStringLiteral("ZELTO")));
    EXPECT_FALSE(toasts->isShowing());

    // The banner is light slate until the store gives a colour; the card follows the store.
    const QPoint inBanner = c->cardRect().topLeft() + QPoint(200, 30);
    EXPECT_EQ(c->grab().toImage().pixelColor(inBanner).rgb(), QColor(0xE2E8F0).rgb());
    AvatarRings::I().noteBanner(5, ProfileBanner{"#0D6EFD", ""});
    testing_support::pumpEvents();
    EXPECT_EQ(c->grab().toImage().pixelColor(inBanner).rgb(), QColor(0x0D6EFD).rgb());
    // The white circle sets the avatar off where it straddles the banner's edge.
    const QPoint rim = c->cardRect().topLeft() + QPoint(16 + 48, 56 + 2);
    EXPECT_EQ(c->grab().toImage().pixelColor(rim).rgb(), QColor(Qt::white).rgb());

    // Without a handle there is nothing to copy or share; the subtitle stays.
    ProfileCard::Fields f = aiko();
    f.handle.clear();
    // The first card is still in the window with its buttons, so the searches below start from the
    // new card.
    auto *bare = card(std::move(f));
    EXPECT_FALSE(bare->findChild<QToolButton *>(QStringLiteral("profile-copy-handle")));
    EXPECT_FALSE(bare->findChild<QToolButton *>(QStringLiteral("profile-share")));
    EXPECT_TRUE(bare->findChild<QLabel *>(QStringLiteral("profile-subtitle")));
}

TEST_F(ProfileCardTest, LocalBannerBytesAndFooter) {
    QImage red(40, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    ProfileCard::Fields f = aiko();
    // The user's stored banner, noted below, has both a colour and an address. The picture handed
    // over as bytes has to win, so a red pixel is expected, not a blue one.
    f.bannerBytes = bytes;
    auto *footer = new QLabel(QStringLiteral("Footer"));
    footer->setObjectName(QStringLiteral("card-footer"));
    f.footer = footer;
    f.badges = {new QLabel(QStringLiteral("AI"))};
    AvatarRings::I().noteBanner(5, ProfileBanner{"#0D6EFD", "/never-loaded.png"});
    auto *c = card(std::move(f));
    EXPECT_EQ(c->grab().toImage().pixelColor(c->cardRect().topLeft() + QPoint(200, 50)).rgb(), QColor(Qt::red).rgb());
    EXPECT_EQ(footer->parentWidget() != nullptr && c->isAncestorOf(footer), true);
    const QRect name = inCard(c, c->findChild<QLabel *>(QStringLiteral("profile-card-name")));
    EXPECT_GE(inCard(c, footer).top(), name.bottom() + 12);
    // The height was set before the card was shown; it must still be what the card asks for once
    // badge and footer have been laid out.
    EXPECT_EQ(c->height(), c->heightForWidth(400));
    // The last row inside the card is its height minus 1. For a card 300 high that is row 299, so
    // the footer may reach row 286 at most, leaving 13 rows free.
    EXPECT_GE(c->cardRect().height() - 1 - inCard(c, footer).bottom(), 13);
}
