// Back-office pages opened from messages: which links are drawing lists and
// the ticket target they lead to, which ticket answers are accepted (on a
// production-like https base and on the local loopback servers), what a
// social post offers by its fields, and the wire of the social-post endpoint
// and of the editor's ticket against the fake back office.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/browser_ticket.h"
#include "zelto/core/drawing_bom.h"
#include "zelto/core/social_post.h"

#include "testing/fake_back_office_pages.h"
#include "testing/fake_launcher.h"

namespace zelto::test {
namespace {

// Sets the back-office base for one test and puts the previous one back.
class ScopedRevaveBase {
public:
    // Members initialise before the body runs, so the old value is read before qputenv overwrites
    // it. qgetenv gives an empty array both for an unset variable and for one set to nothing, so
    // had_ records the difference.
    explicit ScopedRevaveBase(const QString &base) : saved_(qgetenv("ZELTO_REVAVE_BASE")), had_(qEnvironmentVariableIsSet("ZELTO_REVAVE_BASE")) {
        qputenv("ZELTO_REVAVE_BASE", base.toUtf8());
    }
    // Runs when the scope ends, even when a fatal assertion leaves the test early. A variable that
    // did not exist before is removed instead of being set to an empty value, which
    // qEnvironmentVariableIsSet would still report as set.
    ~ScopedRevaveBase() {
        if (had_) qputenv("ZELTO_REVAVE_BASE", saved_);
        else qunsetenv("ZELTO_REVAVE_BASE");
    }

private:
    QByteArray saved_;
    bool had_;
};

// Exactly 32 hex digits with the letters in both cases, so an accepted row also proves that upper
// and lower case pass. The refused rows cut it to 31, lengthen it to 33, or keep 32 characters
// with a "g" at the end.
const QString kHex32 = QStringLiteral("0123456789abcdef0123456789ABCDEF");

TEST(BackOfficePagesTest, DrawingListLinksAndTheirTicketTargets) {
    ScopedRevaveBase base(QStringLiteral("https://revave.orvane.jp/"));
    struct Case {
        QString link;
        QString action;  // empty: not a drawing-list link
        QString target;
    };
    // Holds the id but no action, so each row can add its own. Used alone, it is the row for a
    // link without an action, which is refused.
    const QString path = QStringLiteral("/api/ai/drawing_bom.php?id=") + kHex32;
    // The target is rebuilt, not copied: it has no host, and id comes before action whatever their
    // order in the link. In the third row "x=1&action=case&id=...&utm=chat" becomes
    // "id=...&action=case". Each refused row departs from a good link in a single point, so a
    // failure names the check that broke. Even :443, the default port of https, is refused when it
    // is written out.
    const QList<Case> cases = {
        {"https://revave.orvane.jp" + path + "&action=plandra", "plandra", path + "&action=plandra"},
        {"https://REVAVE.orvane.jp" + path + "&action=case", "case", path + "&action=case"},
        // the root domain, the second path, extra parameters dropped from the target
        {"https://orvane.jp/system/api/ai/drawing_bom.php?x=1&action=case&id=" + kHex32 + "&utm=chat", "case",
         "/system/api/ai/drawing_bom.php?id=" + kHex32 + "&action=case"},
        {"http://revave.orvane.jp" + path + "&action=case", {}, {}},
        {"https://revave.orvane.jp:8443" + path + "&action=case", {}, {}},
        {"https://revave.orvane.jp:443" + path + "&action=case", {}, {}},
        {"https://a:b@revave.orvane.jp" + path + "&action=case", {}, {}},
        {"https://evil.example" + path + "&action=case", {}, {}},
        {"https://shop.orvane.jp" + path + "&action=case", {}, {}},
        {"https://revave.orvane.jp/api/ai/drawing_bom.php?id=" + kHex32.left(31) + "&action=case", {}, {}},
        {"https://revave.orvane.jp/api/ai/drawing_bom.php?id=" + kHex32 + "0&action=case", {}, {}},
        {"https://revave.orvane.jp/api/ai/drawing_bom.php?id=" + kHex32.left(31) + "g&action=case", {}, {}},
        {"https://revave.orvane.jp" + path + "&action=delete", {}, {}},
        {"https://revave.orvane.jp" + path, {}, {}},
        {"https://revave.orvane.jp/api/ai/drawing_bom.php/x?id=" + kHex32 + "&action=case", {}, {}},
    };
    // A link that is not a drawing list gives no action, and value_or turns that into an empty
    // string to match the empty expectation. Qt compares a null and an empty QString as equal, so
    // the {} in the table fits either kind of result.
    for (const Case &c : cases) {
        EXPECT_EQ(drawingBomAction(c.link).value_or(QString()), c.action) << c.link.toStdString();
        EXPECT_EQ(drawingBomTicketTarget(c.link), c.target) << c.link.toStdString();
    }
}

TEST(BackOfficePagesTest, OnlyAnEntryAddressOfTheBackOfficeIsAccepted) {
    // Twenty letters plus five times the four characters "b_-9" make 40, covering letters, a
    // digit, the underscore and the hyphen. Together with the 60 characters of t60 these are the
    // two accepted ends; the rows with 39 and 61 characters fall just outside.
    const QString t40 = QStringLiteral("A").repeated(20) + QStringLiteral("b_-9").repeated(5);
    const QString t60 = QStringLiteral("x").repeated(60);
    struct Case {
        QString address;
        bool accepted;
    };
    {
        ScopedRevaveBase base(QStringLiteral("https://revave.orvane.jp/"));
        const QString entry = QStringLiteral("https://revave.orvane.jp/api/mobile/v1/browser_enter.php");
        // The ticket must be the one and only parameter: another parameter before or after it, a
        // second t or a fragment is refused. The rows with %2B and %0A would have 40 characters
        // once decoded, so length alone cannot be what refuses them. The path is compared strictly
        // too, without a trailing slash or dot segments. The root domain, which is fine for
        // drawing-list links, is refused here.
        const QList<Case> cases = {
            {entry + "?t=" + t40, true},
            {entry + "?t=" + t60, true},
            {entry + "?t=" + t40.left(39), false},
            {entry + "?t=" + t60 + "x", false},
            {entry + "?t=" + t40 + "&next=/admin", false},
            {entry + "?next=/admin&t=" + t40, false},
            {entry + "?t=" + t40 + "&t=" + t40, false},
            {entry + "?t=" + t40 + "#top", false},
            {entry + "?t=" + t40.left(39) + "%2B", false},
            {entry + "?t=" + t40.left(39) + "%0A", false},
            {entry + "?t=", false},
            {entry + "?ticket=" + t40, false},
            {entry, false},
            {"https://revave.orvane.jp:8443/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"https://revave.orvane.jp:443/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"http://revave.orvane.jp/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"https://u:p@revave.orvane.jp/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"https://revave.orvane.jp.evil.example/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"https://orvane.jp/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"https://revave.orvane.jp/api/mobile/v1/browser_enter.php/?t=" + t40, false},
            {"https://revave.orvane.jp/api/mobile/v1/../v1/browser_enter.php?t=" + t40, false},
            {"//revave.orvane.jp/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"", false},
        };
        // Only whether a value comes back is checked, not the value itself. The failing address is
        // printed because the rows share one assertion.
        for (const Case &c : cases)
            EXPECT_EQ(acceptedBrowserTicket(c.address).has_value(), c.accepted) << c.address.toStdString();
    }
    {
        // The local fake servers: plain http on the loopback, at the base's own port only.
        ScopedRevaveBase base(QStringLiteral("http://127.0.0.1:5123/"));
        // Against a base on port 5123, the neighbouring port 5124, a missing port and https on the
        // right port are all refused. Scheme and port must both agree with the base.
        const QList<Case> cases = {
            {"http://127.0.0.1:5123/api/mobile/v1/browser_enter.php?t=" + t40, true},
            {"http://127.0.0.1:5124/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"http://127.0.0.1/api/mobile/v1/browser_enter.php?t=" + t40, false},
            {"https://127.0.0.1:5123/api/mobile/v1/browser_enter.php?t=" + t40, false},
        };
        for (const Case &c : cases)
            EXPECT_EQ(acceptedBrowserTicket(c.address).has_value(), c.accepted) << c.address.toStdString();
    }
    {
        // Plain http is never enough on a host that is not the loopback.
        ScopedRevaveBase base(QStringLiteral("http://revave.orvane.jp/"));
        // The address has the same scheme and host as the base, so comparing the two would not be
        // enough to refuse it. The refusal has to come from plain http on a host outside the
        // loopback.
        EXPECT_FALSE(acceptedBrowserTicket("http://revave.orvane.jp/api/mobile/v1/browser_enter.php?t=" + t40));
    }
}

TEST(BackOfficePagesTest, WhatASocialPostOffersByItsFields) {
    ScopedRevaveBase base(QStringLiteral("https://revave.orvane.jp/"));
    // The starting point for the cases below: approved, with the right to approve, not read-only,
    // and with a draft id and version above zero. Since everything else is in order, changing one
    // field shows the effect of that field alone.
    const Json good{{"draft_id", 12}, {"version", 3}, {"status", "approved"}, {"can_approve", true}, {"read_only", false},
                    {"detail_url", "https://revave.orvane.jp/modules/email_marketing/social_queue.php?id=12#x"},
                    {"image_url", "https://revave.orvane.jp/uploads/social/winter_1.jpg"}};
    // Copies the good post and changes one field. A null value removes the key instead of storing
    // a null, so the rows that pass nullptr test a missing field.
    const auto with = [&](const char *key, Json value) {
        Json m = good;
        if (value.is_null()) m.erase(key);
        else m[key] = std::move(value);
        return SocialPost(m);
    };
    // status: editable, and actionable with the right and the numbers
    struct StatusCase {
        const char *status;
        bool editable;
    };
    // The comparison is exact, so "Pending" with a capital is not editable, and neither is an
    // empty status. The first entry spells out StatusCase because the type of the list is deduced
    // from it.
    for (const StatusCase &c : {StatusCase{"pending", true}, {"approved", true}, {"rejected", true}, {"published", false},
                                {"sending", false}, {"deleted", false}, {"Pending", false}, {"", false}}) {
        // The right, the draft id and the version are all good here, so actionable() must follow
        // editable() exactly. The flag cases below show where the two part.
        const SocialPost p = with("status", c.status);
        EXPECT_EQ(p.editable(), c.editable) << c.status;
        EXPECT_EQ(p.actionable(), c.editable) << c.status;
    }
    struct FlagCase {
        const char *what;
        SocialPost post;
        bool actionable;
    };
    // The status stays approved, so the changed field decides. Values are read leniently: "1", 1
    // and "true" each count as read-only, "1" grants the right, and the text "12" is a usable
    // draft id. A missing right counts as none, and a draft id or version of zero, or no version
    // at all, blocks the action.
    const QList<FlagCase> flags = {
        {"all there", SocialPost(good), true},
        {"read_only as the text 1", with("read_only", "1"), false},
        {"read_only as the number 1", with("read_only", 1), false},
        {"read_only as the text true", with("read_only", "true"), false},
        {"no right", with("can_approve", false), false},
        {"right as the text 1", with("can_approve", "1"), true},
        {"no right given", with("can_approve", nullptr), false},
        {"draft id 0", with("draft_id", 0), false},
        {"draft id as text", with("draft_id", "12"), true},
        {"version 0", with("version", 0), false},
        {"no version", with("version", nullptr), false},
    };
    for (const FlagCase &c : flags) EXPECT_EQ(c.post.actionable(), c.actionable) << c.what;

    struct AddressCase {
        QString address;
        bool accepted;
    };
    const QString queue = QStringLiteral("/modules/email_marketing/social_queue.php");
    // A query on the detail page is allowed, unlike a port, a user name, plain http, another host
    // or anything after ".php". with() puts each address into an otherwise good post.
    for (const AddressCase &c : QList<AddressCase>{
             {"https://revave.orvane.jp" + queue, true},
             {"https://revave.orvane.jp" + queue + "?id=12&x=1", true},
             {"https://revave.orvane.jp:8443" + queue, false},
             {"https://u@revave.orvane.jp" + queue, false},
             {"http://revave.orvane.jp" + queue, false},
             {"https://revave.orvane.jp/modules/email_marketing/social_queue.php/edit", false},
             {"https://other.example" + queue, false},
             {"", false}})
        EXPECT_EQ(with("detail_url", c.address.toStdString()).detailUri().has_value(), c.accepted) << c.address.toStdString();

    // The rule for images is tighter than for the detail page: neither a query nor a fragment may
    // follow. The name must sit directly in one of the two accepted folders, have something before
    // the dot and end in lower-case jpg, jpeg or png. So "a.JPG", "sub/a.jpg", "a b.jpg" and
    // ".jpg" all fail.
    for (const AddressCase &c : QList<AddressCase>{
             {"https://revave.orvane.jp/uploads/social/winter_1.jpg", true},
             {"https://revave.orvane.jp/assets/social/Open-Day.png", true},
             {"https://revave.orvane.jp/uploads/social/a.jpeg", true},
             {"https://revave.orvane.jp/uploads/social/a.JPG", false},
             {"https://revave.orvane.jp/uploads/social/a.gif", false},
             {"https://revave.orvane.jp/uploads/social/a.jpg?w=200", false},
             {"https://revave.orvane.jp/uploads/social/a.jpg#x", false},
             {"https://revave.orvane.jp/uploads/social/sub/a.jpg", false},
             {"https://revave.orvane.jp/uploads/social/a b.jpg", false},
             {"https://revave.orvane.jp/uploads/social/.jpg", false},
             {"https://revave.orvane.jp/uploads/other/a.jpg", false},
             {"https://cdn.example.com/uploads/social/a.jpg", false},
             {"https://revave.orvane.jp:8443/uploads/social/a.jpg", false},
             {"https://u:p@revave.orvane.jp/uploads/social/a.jpg", false},
             {"http://revave.orvane.jp/uploads/social/a.jpg", false},
             {"", false}})
        EXPECT_EQ(with("image_url", c.address.toStdString()).safeImage(), c.accepted) << c.address.toStdString();

    // Fields of an unexpected type do not throw. Numbers and booleans become text (7 gives "7",
    // true gives "true"), platforms that are not a list give an empty list, and a document that is
    // not an object gives a post nobody can act on.
    const SocialPost plain(Json{{"platforms", {"instagram", 7, true}}, {"title", 5}});
    EXPECT_EQ(plain.platforms(), (QStringList{"instagram", "7", "true"}));
    EXPECT_EQ(plain.title(), QStringLiteral("5"));
    EXPECT_TRUE(SocialPost(Json{{"platforms", "instagram"}}).platforms().isEmpty());
    EXPECT_FALSE(SocialPost(Json("not a map")).actionable());
}

// Runs the social-post calls over real requests to the local server. The scripted back office
// answers first and any other request gets a 404, so a call to a wrong path shows up as an
// ApiException.
class SocialPostWireTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The fake pages need the server's own base, port included. Entry addresses built from
        // another base would fail the ticket check.
        pages.setBase(revaveServer.baseUrl().toString());
        revaveServer.setFallback([this](const RecordedRequest &r) {
            if (auto a = pages.answer(r)) return *a;
            return FakeResponse::json(Json{{"error", "not scripted"}}, 404);
        });
        signIn();
    }
    // A pending post that may be decided and edited; extra replaces top-level keys. Its detail
    // address lies on the fake server, because an address elsewhere is refused. The "tab=2" in it
    // is there to be dropped: the editor test expects a target without it.
    SocialPost post(Json extra = Json::object()) const {
        Json m{{"draft_id", 12}, {"version", 3}, {"status", "pending"}, {"can_approve", true},
               {"detail_url", revaveServer.baseUrl().toString().toStdString() + "modules/email_marketing/social_queue.php?id=12&tab=2"}};
        m.update(extra);
        return SocialPost(m);
    }
    // Runs a task to its end and turns the outcome into a value a table can hold: nothing on
    // success, the text of a SocialPostError, or "api 503" for an ApiException with status 503.
    // The task's result is discarded, and any other exception passes through and fails the test.
    template <typename T>
    std::optional<QString> failure(QCoro::Task<T> &&task) {
        try {
            settle(std::move(task));
        } catch (const SocialPostError &e) {
            return QString::fromUtf8(e.what());
        } catch (const ApiException &e) {
            return QStringLiteral("api ") + QString::number(e.status);
        }
        return std::nullopt;
    }
    // A queued answer serves one request of its kind. With nothing queued, the pages answer from
    // the posts registered with setPost.
    testing_support::FakeBackOfficePages pages;
};

TEST_F(SocialPostWireTest, DetailAndDecideSendTheMessageThePostAndItsVersion) {
    // The message id 502 and the draft id 12 differ on purpose, so a call that mixes them up
    // cannot pass.
    pages.setPost(502, post().map());
    const SocialPost fresh = settle(SocialPostApi::detail(502));
    ASSERT_EQ(revaveServer.requests().size(), 1u);
    const RecordedRequest &get = revaveServer.requests()[0];
    EXPECT_EQ(get.method, QStringLiteral("GET"));
    EXPECT_EQ(get.path, QStringLiteral("/api/chat/social_post.php"));
    EXPECT_EQ(get.query, (QList<QPair<QString, QString>>{{"message_id", "502"}}));
    EXPECT_EQ(get.header("Authorization"), QByteArray("Bearer tok-1"));
    EXPECT_EQ(fresh.version(), 3);

    const SocialPost done = settle(SocialPostApi::decide(QStringLiteral("approve"), 502, fresh));
    ASSERT_EQ(revaveServer.requests().size(), 2u);
    // From here on this name hides the fixture's post() helper, so no further post can be built in
    // this test.
    const RecordedRequest &post = revaveServer.requests()[1];
    EXPECT_EQ(post.method, QStringLiteral("POST"));
    EXPECT_EQ(post.header("Content-Type"), QByteArray("application/json; charset=UTF-8"));
    EXPECT_EQ(post.header("Authorization"), QByteArray("Bearer tok-1"));
    // Compared as raw bytes, which fixes the order of the keys as well as their values. The
    // version 3 comes from the post read just before, and the answer then carries version 4.
    EXPECT_EQ(post.body, QByteArray(R"({"action":"approve","message_id":502,"draft_id":12,"version":3,"confirmed":true})"));
    EXPECT_EQ(done.status(), QStringLiteral("approved"));
    EXPECT_EQ(done.version(), 4);
}

TEST_F(SocialPostWireTest, AnswersThatAreNotPlainlyAcceptedAreRefused) {
    struct Case {
        const char *what;
        FakeResponse answer;
        std::optional<QString> failure;
    };
    const Json sp{{"draft_id", 12}, {"version", 4}, {"status", "approved"}};
    // Only a real JSON true in "ok" counts; the text "true" and the number 1 do not. The post
    // itself must be an object with a draft id and a version above zero. A 503 keeps its status
    // instead of being reported as an invalid response.
    const QList<Case> cases = {
        {"accepted", FakeResponse::json(Json{{"ok", true}, {"social_post", sp}}), std::nullopt},
        {"ok as the text true", FakeResponse::json(Json{{"ok", "true"}, {"social_post", sp}}), "social_post_invalid_response"},
        {"ok as the number 1", FakeResponse::json(Json{{"ok", 1}, {"social_post", sp}}), "social_post_invalid_response"},
        {"a refusal", FakeResponse::json(Json{{"ok", false}, {"social_post", sp}}), "social_post_invalid_response"},
        {"no post", FakeResponse::json(Json{{"ok", true}}), "social_post_invalid_response"},
        {"a post that is a list", FakeResponse::json(Json{{"ok", true}, {"social_post", Json::array({sp})}}), "social_post_invalid_response"},
        {"version 0", FakeResponse::json(Json{{"ok", true}, {"social_post", {{"draft_id", 12}, {"version", 0}}}}), "social_post_invalid_response"},
        {"no draft id", FakeResponse::json(Json{{"ok", true}, {"social_post", {{"version", 4}}}}), "social_post_invalid_response"},
        {"a server failure", FakeResponse::json(Json{{"error", "down"}}, 503), "api 503"},
    };
    for (const Case &c : cases) {
        // The same answer is queued for both calls, since both must judge it alike. The post
        // passed to decide is pending and approvable, so the result comes from the answer and not
        // from the check made before sending.
        pages.decideAnswers.push_back(c.answer);
        EXPECT_EQ(failure(SocialPostApi::decide(QStringLiteral("reject"), 502, post())), c.failure) << c.what;
        pages.detailAnswers.push_back(c.answer);
        EXPECT_EQ(failure(SocialPostApi::detail(502)), c.failure) << c.what;
    }
    // A decision the post does not allow is not sent at all.
    revaveServer.clearRequests();
    // Each post breaks one condition of actionable(): the status, the read-only flag or the
    // version. The action "publish" after them fails with the same error although its post is
    // good, so the action name is checked before sending too.
    for (const SocialPost &p : {post(Json{{"status", "published"}}), post(Json{{"read_only", 1}}), post(Json{{"version", 0}})})
        EXPECT_EQ(failure(SocialPostApi::decide(QStringLiteral("approve"), 502, p)), QStringLiteral("social_post_read_only"));
    EXPECT_EQ(failure(SocialPostApi::decide(QStringLiteral("publish"), 502, post())), QStringLiteral("social_post_read_only"));
    EXPECT_TRUE(revaveServer.requests().empty());
}

TEST_F(SocialPostWireTest, TheEditorOpensOnlyThroughAnAcceptedTicket) {
    testing_support::FakeLauncher launcher;
    const QString ticket = pages.newTicket();
    pages.ticketAnswers.push_back(FakeResponse::json(Json{{"ok", true}, {"url", pages.entryAddress(ticket).toStdString()}}));
    EXPECT_EQ(failure(openSocialPostEditor(post())), std::nullopt);
    ASSERT_EQ(revaveServer.requests().size(), 1u);
    const RecordedRequest &r = revaveServer.requests()[0];
    EXPECT_EQ(r.path, QStringLiteral("/api/mobile/v1/browser_ticket.php"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok-1"));
    // The target is put together from the draft id and "intent=edit". Nothing of the query in the
    // post's detail address survives.
    EXPECT_EQ(r.form, (QList<QPair<QString, QString>>{{"to", "/modules/email_marketing/social_queue.php?id=12&intent=edit"}}));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + pages.entryAddress(ticket)});

    // Answers that fail a check open nothing.
    launcher.calls.clear();
    const QString entry = pages.entryAddress(ticket);
    // replace() edits the string in place, so it works on a copy and leaves entry usable for the
    // other rows. The result differs from the good address in its port.
    const QString otherPort = QString(entry).replace(QString::number(revaveServer.port()), QString::number(revaveServer.port() + 1));
    for (const Json &url : {Json(entry.toStdString() + "&next=/"), Json(entry.toStdString() + "#f"), Json(otherPort.toStdString()),
                            Json(pages.entryAddress(ticket.left(39)).toStdString()), Json(pages.entryAddress(QStringLiteral("y").repeated(61)).toStdString()),
                            Json("https://evil.example/api/mobile/v1/browser_enter.php?t=" + ticket.toStdString()), Json(12), Json()}) {
        // The null at the end of the list stands for an answer without "url", while 12 is a "url"
        // of the wrong type. Both end in the same error as an address that fails the check.
        pages.ticketAnswers.push_back(FakeResponse::json(url.is_null() ? Json{{"ok", true}} : Json{{"ok", true}, {"url", url}}));
        EXPECT_EQ(failure(openSocialPostEditor(post())), QStringLiteral("invalid_browser_ticket")) << url.dump();
    }
    EXPECT_TRUE(launcher.calls.isEmpty());

    // No editor page or no draft: nothing is asked.
    revaveServer.clearRequests();
    // One condition fails in each post: the first has a draft but a page on another host, the
    // second a good page but draft id 0. Either is enough to stop before a ticket is requested.
    for (const SocialPost &p : {post(Json{{"detail_url", "https://evil.example/modules/email_marketing/social_queue.php"}}),
                                post(Json{{"draft_id", 0}})})
        EXPECT_EQ(failure(openSocialPostEditor(p)), QStringLiteral("social_editor_not_allowed"));
    EXPECT_TRUE(revaveServer.requests().empty());
    EXPECT_TRUE(launcher.calls.isEmpty());
}

} // namespace
} // namespace zelto::test
