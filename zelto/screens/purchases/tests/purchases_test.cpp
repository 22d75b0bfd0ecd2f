// The purchase-request board and its detail over a scripted back office: the
// shared formatting rules as tables, which photo requests carry the token,
// older list and detail answers dropped (both orders), the split at 900 px,
// the back control following the desktop layout, and the zoom limit.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/purchases/my_purchases_screen.h"
#include "zelto/screens/purchases/purchase_board_state.h"
#include "zelto/screens/purchases/purchase_detail.h"
#include "zelto/screens/purchases/purchase_format.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

QByteArray png() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Json summary(int id, const std::string &photo = {}) {
    Json s{{"id", id}, {"title", "Item " + std::to_string(id)}, {"quantity", 2}, {"unit", "pcs"},
           {"requester", "Aiko"}, {"stage_label", "Approved"}, {"stage_color", "16a34a"}};
    if (!photo.empty()) s["photo"] = photo;
    return s;
}

// A back office whose list and detail answers wait `delay` of their query's
// marker ("q" or "tab" of the request) on the clock.
class PurchasesTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("images")));
        DesktopPane::I().clear();
        DesktopPane::I().setLayout(true, 1400);
        revaveServer.setFallback([this](const RecordedRequest &r) { return answer(r); });
        signIn();
    }
    void TearDown() override {
        delete window;
        pumpEvents();
        DesktopPane::I().clear();
        framework::ImageCache::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }

    FakeResponse answer(const RecordedRequest &r) {
        if (r.path == u"/photo.png") {
            if (r.header("Authorization").isEmpty()) return FakeResponse::text("no", 401);
            return FakeResponse::text(png(), 200, "image/png");
        }
        FakeResponse out;
        const QString id = r.queryValue(QStringLiteral("id"));
        if (!id.isEmpty()) {
            if (id == u"404") return FakeResponse::json({{"message", "gone"}}, 404);
            Json item = summary(id.toInt());
            item["title"] = "Detail " + id.toStdString() + " of " + r.queryValue(QStringLiteral("tab")).toStdString();
            out = FakeResponse::json({{"item", item}, {"labels", Json::object()}});
        } else {
            const std::string q = r.queryValue(QStringLiteral("q")).toStdString();
            Json items = Json::array();
            const int base = q.empty() ? 1 : 100 * int(q.size());
            for (int i = 0; i < 3; ++i) items.push_back(summary(base + i, photos));
            out = FakeResponse::json({{"items", items},
                                      {"pagination", {{"page", r.queryValue(QStringLiteral("page")).toInt()}, {"pages", 2},
                                                      {"total", 6}, {"has_more", true}}},
                                      {"labels", {{"title", "Purchases"}, {"tab_team", "tab_team"}}},
                                      {"requires_badge", badge}});
        }
        out.delay = delays.value(r.queryValue(QStringLiteral("q")) + u'|' + r.queryValue(QStringLiteral("tab")), 0ms);
        return out;
    }

    MyPurchasesScreen::Board *open(int width) {
        delete window;
        window = new QWidget;
        window->resize(width, 700);
        nav = new framework::Navigator(window);
        nav->makeRoot();
        nav->resize(width, 700);
        auto *screen = new MyPurchasesScreen;
        framework::detach(nav->push(screen, QStringLiteral("screen:my_purchases")));
        window->show();
        pumpEvents();
        board = screen->board();
        return board;
    }
    bool idle() {
        return drive([&] { return !board->state()->loading(); });
    }
    QList<qint64> ids() const {
        QList<qint64> out;
        for (const Json &row : board->state()->items()) out << asInt(row.value("id", Json()));
        return out;
    }

    QWidget *window = nullptr;
    framework::Navigator *nav = nullptr;
    MyPurchasesScreen::Board *board = nullptr;
    QHash<QString, std::chrono::milliseconds> delays;
    std::string photos;
    bool badge = false;
    QString language;
};

TEST_F(PurchasesTest, FormattingRules) {
    struct CaseQuery {
        const char *in, *out;
    };
    for (const CaseQuery &c : {CaseQuery{"none", "none"}, {"0", "none"}, {"7", "7"}, {"007", "7"}, {"-3", ""},
                               {"abc", ""}, {"", ""}, {"1.5", ""}})
        EXPECT_EQ(purchaseCaseQuery(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;

    struct Money {
        Json amount;
        const char *currency, *out;
    };
    for (const Money &m : {Money{1234.5, "", "¥1,235"}, {1234.5, " usd ", "USD 1,234.50"}, {-999, "JPY", "¥-999"},
                           {-500, "", "¥-500"}, {1234567.891, "EUR", "EUR 1,234,567.89"}, {0, "jpy", "¥0"},
                           {"1200", "", ""}, {Json(), "", ""}, {999.995, "BRL", "BRL 1,000.00"}})
        EXPECT_EQ(purchaseMoney(m.amount, QString::fromUtf8(m.currency)), QString::fromUtf8(m.out)) << m.amount.dump();

    const QColor fallback(Qt::blue);
    EXPECT_EQ(purchaseStageColor(QStringLiteral("#00aa55"), fallback), QColor(0x00, 0xAA, 0x55));
    EXPECT_EQ(purchaseStageColor(QStringLiteral("00AA55"), fallback), QColor(0x00, 0xAA, 0x55));
    for (const char *bad : {"#00aa5", "#00ag55", "##00aa55", "", "red", "#00aa55ff"})
        EXPECT_EQ(purchaseStageColor(QString::fromLatin1(bad), fallback), fallback) << bad;

    struct When {
        Json in;
        const char *out;
    };
    for (const When &w : {When{"2024-05-01 13:45:09", "2024-05-01 13:45"}, {" 2024-05-01 13:45:09 ", "2024-05-01 13:45"},
                          {"2024-05-01", "2024-05-01"}, {"2024-05-01T13:45:09", "2024-05-01T13:45:09"},
                          {"2024-05-01 13:4", "2024-05-01 13:4"}, {Json(), ""}, {42, "42"}})
        EXPECT_EQ(_purchaseWhen(w.in), QString::fromLatin1(w.out)) << w.in.dump();

    const Json three{{"quantity", 3.0}, {"unit", "pcs"}};
    EXPECT_EQ(PurchaseDetail::qty(three), QStringLiteral("3 pcs"));
    EXPECT_EQ(PurchaseDetail::qty(Json{{"quantity", 2.5}}), QStringLiteral("2.5"));
    EXPECT_EQ(PurchaseDetail::qty(Json::object()), QString());
}

TEST_F(PurchasesTest, PhotoAddressesAndTheirHeaders) {
    const QString own = baseOf(revaveServer, "127.0.0.1");  // http://127.0.0.1:<port>/
    const QString port = QString::number(revaveServer.port());
    struct Photo {
        QString in, url;
        bool auth;
    };
    const QList<Photo> table{
        {QStringLiteral("uploads/a.jpg"), own + QStringLiteral("uploads/a.jpg"), true},
        {QStringLiteral("/uploads/a.jpg"), own + QStringLiteral("uploads/a.jpg"), true},
        {own + QStringLiteral("x.png"), own + QStringLiteral("x.png"), true},
        {QStringLiteral("http://127.0.0.1:1/x.png"), QStringLiteral("http://127.0.0.1:1/x.png"), false},  // other port
        {QStringLiteral("http://localhost:") + port + QStringLiteral("/x.png"),
         QStringLiteral("http://localhost:") + port + QStringLiteral("/x.png"), false},  // other host
        {QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/x.png"),
         QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/x.png"), false},  // other scheme
        {QStringLiteral("ftp://127.0.0.1/x.png"), QString(), false},
        {QStringLiteral("javascript:alert(1)"), QString(), false},
        {QString(), QString(), false},
    };
    for (const Photo &p : table) {
        EXPECT_EQ(purchasePhotoUrl(p.in), p.url) << p.in.toStdString();
        EXPECT_EQ(purchasePhotoUsesAuth(p.in), p.auth) << p.in.toStdString();
    }

    // The rows' photos: the token goes to the back office's own photo (after
    // the precache asked for it without), never to the chat server's.
    ASSERT_TRUE(chatServer.start() || true);
    chatServer.setFallback([](const RecordedRequest &) { return FakeResponse::text(png(), 200, "image/png"); });
    photos = (own + QStringLiteral("photo.png")).toStdString();
    open(700);
    ASSERT_TRUE(idle());
    ASSERT_TRUE(pumpUntil([&] {
        for (const auto &r : revaveServer.requests())
            if (r.path == u"/photo.png" && !r.header("Authorization").isEmpty()) return true;
        return false;
    }));
    EXPECT_TRUE(pumpUntil([&] { return !board->findChild<PurchaseRowDelegate *>()->photo(QString::fromStdString(photos)).isNull(); }));
    bool bare = false;
    for (const auto &r : revaveServer.requests())
        if (r.path == u"/photo.png" && r.header("Authorization").isEmpty()) bare = true;
    EXPECT_TRUE(bare) << "the precache goes without headers";

    const std::size_t before = chatServer.requests().size();
    photos = ("http://localhost:" + std::to_string(chatServer.port()) + "/elsewhere.png");
    framework::detach(board->state()->load());
    ASSERT_TRUE(idle());
    ASSERT_TRUE(chatServer.waitForRequests(before + 1));
    pumpUntil([&] { return !board->findChild<PurchaseRowDelegate *>()->photo(QString::fromStdString(photos)).isNull(); });
    for (std::size_t i = before; i < chatServer.requests().size(); ++i)
        EXPECT_TRUE(chatServer.requests()[i].header("Authorization").isEmpty());
}

TEST_F(PurchasesTest, AnOlderListAnswerNeverReplacesANewerOne) {
    for (bool olderFirst : {true, false}) {
        SCOPED_TRACE(olderFirst ? "the older answer comes first" : "the older answer comes last");
        delays.clear();
        open(700);
        ASSERT_TRUE(idle());
        const std::size_t n = revaveServer.requests().size();
        delays[QStringLiteral("a|mine")] = olderFirst ? 100ms : 500ms;
        delays[QStringLiteral("abc|mine")] = olderFirst ? 500ms : 100ms;
        auto *search = board->findChild<QLineEdit *>(QStringLiteral("purchases-search"));
        QTest::keyClicks(search, QStringLiteral("a"));
        advance(PurchaseBoardState::kSearchDelay);
        ASSERT_TRUE(revaveServer.waitForRequests(n + 1));
        QTest::keyClicks(search, QStringLiteral("bc"));
        advance(PurchaseBoardState::kSearchDelay);
        ASSERT_TRUE(revaveServer.waitForRequests(n + 2));
        advance(100ms);
        pumpUntil([] { return false; }, 50ms);
        advance(400ms);
        ASSERT_TRUE(idle());
        pumpUntil([] { return false; }, 50ms);
        EXPECT_EQ(ids(), (QList<qint64>{300, 301, 302}));
        EXPECT_EQ(board->model()->rows().size(), 3);
        EXPECT_EQ(revaveServer.requests()[n + 1].queryValue(QStringLiteral("q")), QStringLiteral("abc"));
    }
}

TEST_F(PurchasesTest, ATabSwitchDropsTheDetailStillOnItsWay) {
    for (bool detailFirst : {true, false}) {
        SCOPED_TRACE(detailFirst ? "the detail answers before the new list" : "the detail answers after it");
        delays.clear();
        open(1200);
        ASSERT_TRUE(idle());
        const std::size_t n = revaveServer.requests().size();
        delays[QStringLiteral("|mine")] = 300ms;  // the detail (tab mine, no q)
        delays[QStringLiteral("|team")] = detailFirst ? 600ms : 100ms;
        framework::detach(board->state()->open(summary(2)));
        ASSERT_TRUE(revaveServer.waitForRequests(n + 1));
        board->findChild<QPushButton *>(QStringLiteral("purchases-team"))->click();
        ASSERT_TRUE(revaveServer.waitForRequests(n + 2));
        advance(700ms);
        ASSERT_TRUE(idle());
        pumpUntil([] { return false; }, 100ms);
        EXPECT_FALSE(board->state()->selected().has_value());
        EXPECT_EQ(board->sideDetail(), nullptr);
        EXPECT_EQ(board->state()->tab(), QStringLiteral("team"));
    }
    // Without a switch the detail shows beside the list.
    delays.clear();
    framework::detach(board->state()->open(summary(2)));
    ASSERT_TRUE(pumpUntil([&] { return board->sideDetail() != nullptr; }));
    EXPECT_EQ(asStr(board->sideDetail()->item().value("title", Json())), QStringLiteral("Detail 2 of team"));
}

TEST_F(PurchasesTest, TheSplitFollowsTheWidthAndTheBackControlTheDesktopLayout) {
    open(1200);
    ASSERT_TRUE(idle());
    EXPECT_TRUE(board->findChild<QWidget *>(QStringLiteral("purchases-side"))->isVisible());
    EXPECT_TRUE(board->findChild<QLabel *>(QStringLiteral("purchases-sub"))->isVisible());
    EXPECT_EQ(board->findChild<QWidget *>(QStringLiteral("purchases-column"))->width(), MyPurchasesScreen::Board::kListWidth);
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-back"))->isVisible());
    EXPECT_EQ(board->appBar()->title(), QStringLiteral("Purchases"));
    // A label equal to its key is no server text.
    EXPECT_EQ(board->findChild<QPushButton *>(QStringLiteral("purchases-team"))->text(), QStringLiteral("Team requests"));
    for (const char *key : {"purchases-screen", "purchases-mine", "purchases-search", "purchases-stage-", "purchases-case-",
                            "purchases-from", "purchases-to", "purchases-previous", "purchases-next", "purchases-refresh"})
        EXPECT_TRUE(window->findChild<QWidget *>(QLatin1String(key))) << key;
    EXPECT_TRUE(board->model()->indexOfKey(QStringLiteral("purchase-row-2")).isValid());
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-previous"))->isEnabled());
    EXPECT_TRUE(board->findChild<QWidget *>(QStringLiteral("purchases-next"))->isEnabled());

    // A tapped row opens beside the list.
    const QRect row = board->list()->visualRect(board->model()->indexOfKey(QStringLiteral("purchase-row-2")));
    QTest::mouseClick(board->list()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_TRUE(pumpUntil([&] { return board->sideDetail() != nullptr; }));
    EXPECT_TRUE(board->sideDetail()->findChild<QWidget *>(QStringLiteral("purchase-detail-body-2")));

    // Narrower than 900: only the list; a request opened now is pushed.
    window->resize(800, 700);
    nav->resize(800, 700);
    pumpEvents();
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-side"))->isVisible());
    framework::detach(board->state()->open(summary(1)));
    ASSERT_TRUE(pumpUntil([&] { return window->findChild<QWidget *>(QStringLiteral("purchase-detail-page")) != nullptr; }));
    EXPECT_TRUE(window->findChild<QWidget *>(QStringLiteral("purchase-detail-body-1")));

    DesktopPane::I().setLayout(false, 700);
    pumpEvents();
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-back"))->isHidden());
    DesktopPane::I().setLayout(true, 1400);
    pumpEvents();
    EXPECT_TRUE(board->findChild<QWidget *>(QStringLiteral("purchases-back"))->isHidden());
}

TEST_F(PurchasesTest, TheBadgeNoticeStandsAlone) {
    badge = true;
    photos = "http://127.0.0.1:1/never.png";
    open(1200);
    ASSERT_TRUE(idle());
    auto *notice = board->findChild<QLabel *>(QStringLiteral("purchases-badge-required"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Identify with your badge in REVAVE to view your requests."));
    EXPECT_FALSE(board->findChild<QWidget *>(QStringLiteral("purchases-search"))->isVisible());
    EXPECT_EQ(framework::ImageCache::I().fetchCount(), 0);  // no photo precache
}

TEST_F(PurchasesTest, AMissingDetailToastsAndKeepsTheSelection) {
    open(1200);
    ASSERT_TRUE(idle());
    framework::detach(board->state()->open(summary(3)));
    ASSERT_TRUE(pumpUntil([&] { return board->sideDetail() != nullptr; }));
    framework::detach(board->state()->open(summary(404)));
    ASSERT_TRUE(revaveServer.waitForRequests(3));
    pumpUntil([] { return false; }, 200ms);
    ASSERT_TRUE(board->state()->selected().has_value());
    EXPECT_EQ(asInt(board->state()->selected()->value("id", Json())), 3);
}

TEST_F(PurchasesTest, DetailShowsWhatTheRequestAllows) {
    Json item{{"id", 9},         {"title", "Gloves"},      {"can_see_price", true}, {"total", 1500},
              {"unit_price", "300"}, {"decided_by", "Bruno"}, {"buyer", "Erika"},
              {"timeline", Json::array({{{"key", "requested"}, {"label", "Asked"}, {"actor_name", "Aiko"}},
                                        {{"key", "rejected"}, {"label", "No"}, {"by", "Bruno"}, {"actor_avatar_url", "img/b.png"}},
                                        "not a step"})}};
    PurchaseDetail detail(item, Json{{"person", "person"}});
    detail.resize(800, 900);
    detail.show();
    pumpEvents();
    EXPECT_TRUE(detail.wide());
    ASSERT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-price")));
    EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-total")));
    EXPECT_FALSE(detail.findChild<QWidget *>(QStringLiteral("purchase-unit-price")));  // a price as text is none
    EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-step-avatar-1")));
    EXPECT_EQ(detail.findChildren<QFrame *>(QStringLiteral("purchase-step-line")).size(), 1);
    EXPECT_EQ(PurchaseDetail::decidedAvatar(item), QStringLiteral("img/b.png"));
    EXPECT_EQ(PurchaseDetail::avatarAddress(QStringLiteral(" img/b.png ")), baseOf(revaveServer, "127.0.0.1") + QStringLiteral("img/b.png"));
    EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-withdrawals-none")));
    for (const char *tile : {"decided", "requested_at"})
        EXPECT_TRUE(detail.findChild<QWidget *>(QStringLiteral("purchase-fact-") + QLatin1String(tile))) << tile;
    for (const char *tile : {"requester", "supplier", "expected", "received", "case", "where", "reason"})
        EXPECT_FALSE(detail.findChild<QWidget *>(QStringLiteral("purchase-fact-") + QLatin1String(tile))) << tile;

    item["can_see_price"] = false;
    PurchaseDetail hidden(item, Json::object());
    hidden.resize(500, 900);
    hidden.show();
    pumpEvents();
    EXPECT_FALSE(hidden.wide());
    EXPECT_FALSE(hidden.findChild<QWidget *>(QStringLiteral("purchase-price")));
}

TEST_F(PurchasesTest, TheZoomDialogStopsAtFiveTimes) {
    open(1200);
    ASSERT_TRUE(idle());
    PanZoomImage *image = PurchaseDetail::openZoom(baseOf(revaveServer, "127.0.0.1") + QStringLiteral("photo.png"), true);
    ASSERT_TRUE(image);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::green);
    image->setPicture(picture);
    ASSERT_TRUE(pumpUntil([&] { return window->findChild<QWidget *>(QStringLiteral("purchase-zoom")) != nullptr; }));
    image->zoomTo(20, QPointF(image->width() / 2.0, image->height() / 2.0));
    EXPECT_DOUBLE_EQ(image->scale(), PurchaseDetail::kZoomMax);
    auto *close = window->findChild<QAbstractButton *>(QStringLiteral("purchase-zoom-close"));
    ASSERT_TRUE(close);
    QPointer<QWidget> zoom = window->findChild<QWidget *>(QStringLiteral("purchase-zoom"));
    close->click();
    for (int i = 0; i < 200 && zoom && zoom->isVisible(); ++i) advance(50ms);  // the page's closing runs on the clock
    EXPECT_TRUE(!zoom || !zoom->isVisible());
}

} // namespace
} // namespace zelto::test
