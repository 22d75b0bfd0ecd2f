/*
 * Checks how a mail row and the folder drawer turn their data into what is shown. The table tests
 * call parts() and quotaLook(), which answer plain values, so wording, colours and limits are
 * checked without drawing; one test paints a row into an image and reads its pixels back. The
 * drawer tests run a real FolderDrawer against the fixture's fake mail service: replies are set up
 * first, the drawer loads or switches by itself, and its callbacks record what it reported in
 * `chosen`, `changes` and `closes`.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/folder_drawer.h"
#include "ormail_kit/src/widgets/mail_row_tile.h"

#include "framework/image_cache.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace ormail_kit::test {
namespace {

QTokens lightTokens() { return QTokens::forBrand(kitThemeBrand(), false); }

// toCount is 1 even when no recipient is given; tests that need another count set it afterwards.
MailRow rowOf(const char *fromName, const char *fromAddr, const char *toName = "", const char *toAddr = "") {
    MailRow r;
    r.uid = 1;
    r.fromName = QString::fromUtf8(fromName);
    r.fromAddr = QString::fromUtf8(fromAddr);
    r.toName = QString::fromUtf8(toName);
    r.toAddr = QString::fromUtf8(toAddr);
    r.toCount = 1;
    return r;
}

TEST(MailRowTileParts, WhomARowIsAboutAsATable) {
    struct Case {
        const char *what;
        MailRow row;
        const char *folder;
        const char *person;
        std::optional<const char *> relay;
        bool sentSide;
    };
    // In the sent and drafts folders a row is about its recipient, elsewhere about its sender. An
    // empty name falls back to the address, and a draft with no recipient at all falls back to the
    // sender's address, not to the name "Me". A sender name is split at its relay marker only if a
    // name is left in front of it. Folder names match by exact case, so "INBOX.sent" counts as a
    // received folder.
    const Case cases[] = {
        {"received", rowOf("Ana Souza", "ana@x.com"), "INBOX", "Ana Souza", std::nullopt, false},
        {"received, no name", rowOf("", "ana@x.com"), "INBOX", "ana@x.com", std::nullopt, false},
        {"relayed", rowOf("Ana via Shopline", "news@shop.com"), "INBOX", "Ana", "Shopline", false},
        {"relayed, full width", rowOf("佐藤（経由 Shopline）", "news@shop.com"), "INBOX", "佐藤", "Shopline", false},
        {"only the relay", rowOf("via Shopline", "news@shop.com"), "INBOX", "via Shopline", std::nullopt, false},
        {"sent", rowOf("Me", "me@x.com", "Bob", "bob@y.com"), "INBOX.Sent", "Bob", std::nullopt, true},
        {"draft without recipient", rowOf("Me", "me@x.com"), "INBOX.Drafts", "me@x.com", std::nullopt, true},
        {"sent, letter case differs", rowOf("Me", "me@x.com", "Bob", "bob@y.com"), "INBOX.sent", "Me", std::nullopt, false},
    };
    const QTokens t = lightTokens();
    for (const Case &c : cases) {
        MailRowTile tile;
        tile.row = c.row;
        tile.folder = QString::fromLatin1(c.folder);
        const MailRowTile::Parts p = tile.parts(t);
        EXPECT_EQ(p.person, QString::fromUtf8(c.person)) << c.what;
        EXPECT_EQ(p.relay.has_value(), c.relay.has_value()) << c.what;
        // Both sides must hold a value before they are dereferenced; a mismatch has already been
        // reported by the line above.
        if (c.relay && p.relay) {
            EXPECT_EQ(*p.relay, QString::fromUtf8(*c.relay)) << c.what;
        }
        EXPECT_EQ(p.sentSide, c.sentSide) << c.what;
    }
}

TEST(MailRowTileParts, RecipientsSubjectAndBackground) {
    const QTokens t = lightTokens();
    MailRowTile tile;
    tile.row = rowOf("Me", "me@x.com", "Bob", "bob@y.com");
    tile.folder = QStringLiteral("INBOX.Sent");
    tile.row.toCount = 3;
    // One recipient is the row's person, so a count of 3 leaves 2 more and a count of 1 leaves
    // none.
    EXPECT_EQ(tile.parts(t).moreRecipients, 2);
    tile.row.toCount = 1;
    EXPECT_EQ(tile.parts(t).moreRecipients, 0);
    // The row has no subject, and a dash stands in for it.
    EXPECT_EQ(tile.parts(t).subject, QStringLiteral("—"));
    struct Look {
        bool selected, active;
        QColor background;
        bool edge;
    };
    // Selection wins over the active state for the background, while the left edge follows the
    // active state alone.
    for (const Look &look : {Look{false, false, t.surface, false}, Look{false, true, t.soft, true},
                             Look{true, false, t.accentWeak, false}, Look{true, true, t.accentWeak, true}}) {
        tile.selected = look.selected;
        tile.active = look.active;
        EXPECT_EQ(tile.parts(t).background, look.background) << look.selected << look.active;
        EXPECT_EQ(tile.parts(t).leftEdge, look.edge);
    }
}

TEST(MailRowTileParts, ARenderedRowShowsItsMarks) {
    const QTokens t = lightTokens();
    const L l;
    MailRowTile tile;
    tile.row = rowOf("Ana Souza", "ana@x.com");
    tile.row.unread = true;
    tile.row.subject = QStringLiteral("Hello");
    tile.folder = QStringLiteral("INBOX");
    tile.active = true;
    tile.count = 2;
    QFont base;
    base.setFamily(QStringLiteral("DejaVu Sans"));
    const int h = MailRowTile::height(base);
    EXPECT_GE(h, 8 + 36 + 8);
    QImage image(400, h, QImage::Format_ARGB32);
    // The fill makes a spot that paint() missed stand out instead of passing as a background
    // colour.
    image.fill(Qt::magenta);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read or the image is filled again.
        QPainter p(&image);
        tile.paint(p, QRect(0, 0, 400, h), t, l, base);
    }
    // The accent edge, the soft background, the unread dot, the bottom line.
    EXPECT_EQ(image.pixelColor(1, h / 2), t.accent);
    EXPECT_EQ(image.pixelColor(200, 2), t.soft);
    const QRect box = MailRowTile::leadingBox(QRect(0, 0, 400, h));
    EXPECT_EQ(image.pixelColor(MailRowTile::kPadX + 5, box.center().y()), t.accent);
    EXPECT_EQ(image.pixelColor(200, h - 1), t.line);
    // Selected: the accent circle with its white tick replaces the avatar.
    tile.selected = true;
    tile.selecting = true;
    image.fill(Qt::magenta);
    {
        QPainter p(&image);
        tile.paint(p, QRect(0, 0, 400, h), t, l, base);
    }
    // A circle spans the whole width of its box at the middle height, so a point 4 pixels in lies
    // on it.
    EXPECT_EQ(image.pixelColor(box.left() + 4, box.center().y()), t.accent);
    EXPECT_EQ(image.pixelColor(200, 2), t.accentWeak);
}

TEST(MailQuotaBox, FillColourAndCaptionAsATable) {
    const QTokens t = lightTokens();
    struct Case {
        Json quota;
        double fill;
        QColor colour;
        const char *caption;
    };
    const QColor red = QColor::fromRgba(FolderDrawer::kQuotaRed), amber = QColor::fromRgba(FolderDrawer::kQuotaAmber);
    // The fill is used / limit, capped at 1. Both colour limits are exclusive: 0.80 is still
    // accent and 0.81 amber, 0.95 is still amber and 0.96 red. When the quota is unlimited, or the
    // limit is zero or absent, the bar stays empty and the caption gives the used size alone. A
    // fractional size is cut, not rounded: 20.9 reads "20 B".
    const Case cases[] = {
        {Json{{"used", 810}, {"limit", 1000}}, 0.81, amber, "810 B / 1000 B"},
        {Json{{"used", 960}, {"limit", 1000}}, 0.96, red, "960 B / 1000 B"},
        {Json{{"used", 950}, {"limit", 1000}}, 0.95, amber, "950 B / 1000 B"},
        {Json{{"used", 800}, {"limit", 1000}}, 0.80, t.accent, "800 B / 1000 B"},
        {Json{{"used", 1500}, {"limit", 1000}}, 1.0, red, "1.5 KB / 1000 B"},
        {Json{{"used", 1500}, {"limit", 1000}, {"unlimited", true}}, 0.0, t.accent, "1.5 KB"},
        {Json{{"used", 20}, {"limit", 0}}, 0.0, t.accent, "20 B"},
        {Json{{"used", 20.9}}, 0.0, t.accent, "20 B"},
    };
    for (const Case &c : cases) {
        const FolderDrawer::QuotaLook look = FolderDrawer::quotaLook(c.quota, t);
        // The fill comes from a floating-point division, so it is compared with a tolerance.
        EXPECT_NEAR(look.fill, c.fill, 1e-9) << c.quota.dump();
        EXPECT_EQ(look.colour, c.colour) << c.quota.dump();
        EXPECT_EQ(look.caption, QString::fromUtf8(c.caption)) << c.quota.dump();
    }
}

class MailDrawerTest : public MailKitTest {
protected:
    void SetUp() override {
        MailKitTest::SetUp();
        // The image cache is pointed at this test's own directory, so images kept by another test
        // cannot show up here.
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        env = std::make_unique<KitEnvironment>(QStringLiteral("en"), lightTokens());
        root = std::make_unique<QWidget>();
        root->resize(400, 900);
        env->attach(root.get());
        toasts = std::make_unique<framework::ToastHost>(root.get());
        root->show();
    }
    // The order matters: the toast host was built on `root` and goes before it, `root` takes the
    // drawer down with it, and the environment outlives the widgets attached to it. `drawer` does
    // not own its target, so it is cleared rather than deleted.
    void TearDown() override {
        drawer = nullptr;
        toasts.reset();
        root.reset();
        env.reset();
        MailKitTest::TearDown();
    }
    // Builds the drawer under `root` with callbacks that only record. Replies the first load
    // should see must be set on the service before this call.
    FolderDrawer *make(bool permanent = false, QString folder = QStringLiteral("INBOX")) {
        std::map<QString, FolderCount> counts{{QStringLiteral("INBOX"), FolderCount{4}}};
        drawer = new FolderDrawer(
            permanent, folder, counts, [this](const QString &path, const QString &label) { chosen.emplace_back(path, label); },
            [this] { ++changes; }, root.get());
        drawer->setOnClose([this] { ++closes; });
        drawer->show();
        return drawer;
    }
    // Finds a part of the drawer by its object name. A null result means that it is not shown in
    // the drawer, which the tests use to check for absence.
    QWidget *entry(const QString &name) const { return drawer->findChild<QWidget *>(name); }
    void tap(const QString &name) {
        QWidget *w = entry(name);
        // A missing entry fails the test but returns from this helper only, so the caller carries
        // on.
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 20));
    }

    std::unique_ptr<KitEnvironment> env;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<framework::ToastHost> toasts;
    FolderDrawer *drawer = nullptr;
    std::vector<std::pair<QString, QString>> chosen;
    int changes = 0;
    int closes = 0;
};

TEST_F(MailDrawerTest, FoldersTagsAndTheStorageBoxLoadThemselves) {
    signIn();
    // The second tag is deliberately odd: an unusable colour, a depth that skips a level and no
    // unread count. It must still get its entry.
    service->setTags(Json::array({Json{{"path", "INBOX.Clientes"}, {"name", "Clientes"}, {"color", "#1a73e8"}, {"depth", 0}, {"unread", 2}},
                                  Json{{"path", "INBOX.Clientes.Sul"}, {"name", "Sul"}, {"color", "bad"}, {"depth", 2}}}));
    service->setQuotaReply(Json{{"ok", true}, {"quota", Json{{"used", 960}, {"limit", 1000}}}});
    make();
    // One mailbox: no account entries; the five folders, then scheduled.
    EXPECT_EQ(drawer->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^ormail-drawer-account-"))).size(), 0);
    for (const char *path : {"INBOX", "INBOX.Sent", "INBOX.Drafts", "INBOX.spam", "INBOX.Trash"})
        EXPECT_TRUE(entry(QStringLiteral("ormail-drawer-folder-") + QLatin1String(path))) << path;
    EXPECT_TRUE(entry(QStringLiteral("ormail-drawer-brand")));
    // No reply has been handled yet, so the placeholder for an empty tag list is still there; it
    // has to be gone once the tags arrive.
    EXPECT_TRUE(entry(QStringLiteral("ormail-drawer-no-tags")));
    EXPECT_FALSE(entry(QStringLiteral("ormail-drawer-nav-robot")));  // chatEnabled is off
    // The quota is the last thing the drawer asks for, as the check of the last request below
    // confirms, so once it is there the tags have been answered too.
    ASSERT_TRUE(eventually([&] { return drawer->quota().has_value(); }));
    pumpEvents();
    EXPECT_FALSE(entry(QStringLiteral("ormail-drawer-no-tags")));
    EXPECT_TRUE(entry(QStringLiteral("ormail-drawer-tag-INBOX.Clientes.Sul")));
    EXPECT_EQ(service->received().back().path, FakeMailService::kPrefix + QStringLiteral("quota"));
    auto *bar = entry(QStringLiteral("ormail-drawer-quota-bar"));
    ASSERT_TRUE(bar);
    // 960 of 1000 is above 0.95, hence red. The bar publishes its colour as a property, so no
    // pixels need to be read.
    EXPECT_EQ(bar->property("colour").toString(), QColor::fromRgba(FolderDrawer::kQuotaRed).name());
    EXPECT_EQ(drawer->findChild<QLabel *>(QStringLiteral("ormail-drawer-quota-caption"))->text(), QStringLiteral("960 B / 1000 B"));

    // A tag passes its name, a folder the localised title; the slide-in drawer closes first.
    tap(QStringLiteral("ormail-drawer-tag-INBOX.Clientes"));
    tap(QStringLiteral("ormail-drawer-folder-INBOX.spam"));
    EXPECT_EQ(chosen, (std::vector<std::pair<QString, QString>>{{"INBOX.Clientes", "Clientes"}, {"INBOX.spam", "Spam"}}));
    // One close for each of the two taps.
    EXPECT_EQ(closes, 2);

    // A storage reply that is not an object leaves the box as it was.
    service->setQuotaReply(Json{{"ok", true}, {"quota", "n/a"}});
    finish(drawer->_load());
    EXPECT_TRUE(drawer->quota().has_value());
}

TEST_F(MailDrawerTest, SwitchingTheMailboxOnceEvenWhenTappedTwice) {
    service->setMe(Json{{"email", "ana@mail.test"},
                        {"accounts", Json::array({"ana@mail.test", "team@mail.test"})},
                        {"activeAccount", "ana@mail.test"},
                        {"readOnlyAccounts", Json::array({"team@mail.test"})},
                        {"chatEnabled", true}});
    signIn();
    make(true);
    EXPECT_FALSE(entry(QStringLiteral("ormail-drawer-brand")));
    EXPECT_TRUE(entry(QStringLiteral("ormail-drawer-nav-robot")));
    pumpEvents();
    // The current account does nothing.
    tap(QStringLiteral("ormail-drawer-account-ana@mail.test"));
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("accounts/switch")), 0);

    FakeResponse slow = FakeResponse::json(Json{{"ok", true}});
    // The delay keeps the first switch under way while the tap and the second call below are made.
    slow.delay = 2000ms;
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/switch"), slow);
    // This is the profile the service gives from now on, so the state can name the new mailbox
    // only if the drawer's switch led to a fresh read of it.
    service->setMe(Json{{"email", "team@mail.test"},
                        {"accounts", Json::array({"ana@mail.test", "team@mail.test"})},
                        {"activeAccount", "team@mail.test"}});
    framework::detach(drawer->_switchTo(QStringLiteral("team@mail.test")));
    // The flag is set before the first wait inside _switchTo(), so a second attempt is turned away
    // from the very start.
    EXPECT_TRUE(drawer->switching());
    pumpEvents();
    tap(QStringLiteral("ormail-drawer-account-team@mail.test"));  // ignored while switching
    // Calling the method directly goes past the tapped entry, which shows that _switchTo() itself
    // refuses to run twice.
    framework::detach(drawer->_switchTo(QStringLiteral("team@mail.test")));
    ASSERT_TRUE(eventually([&] { return !drawer->switching(); }));
    EXPECT_EQ(service->count(QStringLiteral("accounts/switch")), 1);
    EXPECT_EQ(service->requestsTo(QStringLiteral("accounts/switch"))[0].json->dump(), R"({"email":"team@mail.test"})");
    EXPECT_EQ(state().me()->activeAccount, QStringLiteral("team@mail.test"));
    // After a switch the drawer opens the new mailbox's inbox, the same way as if the folder had
    // been tapped.
    EXPECT_EQ(chosen, (std::vector<std::pair<QString, QString>>{{"INBOX", "Inbox"}}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(closes, 0);  // the permanent column closes nothing

    // A refused switch: an error toast, the drawer stays usable.
    service->script(QStringLiteral("POST"), QStringLiteral("accounts/switch"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}, {"message", "No such mailbox."}}, 404));
    finish(drawer->_switchTo(QStringLiteral("ana@mail.test")));
    EXPECT_FALSE(drawer->switching());
    // Both records still hold what the successful switch left: a refusal reports no change and
    // opens no folder.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(chosen.size(), 1u);
}

} // namespace
} // namespace ormail_kit::test
