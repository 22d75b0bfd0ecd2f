/*
 * Tests how a mail body is shown without reaching the network unasked. Text-level tests cover the
 * reshaping of the HTML, the search for remote parts, link routing and the sender rules. The
 * fixture tests run a real MailBodyView against two fake servers: service answers the kit's own
 * calls, images stands for the hosts a mail refers to, so a request recorded there came from a
 * body. MailImagePrefs is one shared object, loaded from the service's settings, that decides for
 * each sender, which is why the fixture resets it before and after a test.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "framework/task.h"
#include "framework/toast_host.h"

#include "testing/fake_launcher.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

namespace ormail_kit::test {
namespace {

using Kind = MailLink::Kind;

// The pixel size serves as a mark: the blocked-body test tells from a resource's size which image
// was loaded, 4 by 3 for the inline one, 20 by 10 for the remote one and 30 by 30 for the file on
// disk.
QByteArray pngBytes(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

TEST(MailBodyHtml, PreparationDisarmsRemoteContentAndReshapesTheBody) {
    struct Case {
        const char *html;
        bool remote;
        const char *expected;
    };
    // A removed font-family takes its semicolon along but not the space after it, which is why
    // that expected style begins with a blank. In a pre block CRLF has to count as one break, or a
    // mail with such line ends would come out double spaced.
    const Case cases[] = {
        // remote sources become data-qsrc, with or without quotes, any case
        {R"x(<img src="https://t.example/p.gif">)x", false, R"x(<img data-qsrc="https://t.example/p.gif">)x"},
        {R"x(<IMG alt=x SRC = 'http://t.example/a.png'>)x", false, R"x(<IMG alt=x data-qsrc='http://t.example/a.png'>)x"},
        {R"x(<img src=https://t.example/b.png width=1>)x", false, R"x(<img data-qsrc=https://t.example/b.png width=1>)x"},
        // inline and content-id sources are not remote
        {R"x(<img src="cid:logo@x">)x", false, R"x(<img src="cid:logo@x">)x"},
        {R"x(<img src="data:image/png;base64,AAAA">)x", false, R"x(<img src="data:image/png;base64,AAAA">)x"},
        // CSS urls become none
        {R"x(<td style="background:url( 'https://t.example/bg.png' )">)x", false, R"x(<td style="background:none">)x"},
        // allowed: the remote parts stay as they are
        {R"x(<img src="https://t.example/p.gif"><p style="background:url(http://x.example/a)">)x", true,
         R"x(<img src="https://t.example/p.gif"><p style="background:url(http://x.example/a)">)x"},
        // font-family: inherit goes, in every form
        {R"x(<p style="font-family: inherit; color:red">x</p><span style="FONT-FAMILY:inherit">y</span>)x", false,
         R"x(<p style=" color:red">x</p><span style="">y</span>)x"},
        // pre blocks: a div with line breaks, attributes dropped, CRLF once
        {"<pre class=\"q\">a\r\nb\nc</pre><p>z</p><PRE>d</PRE>", false, "<div>a<br>b<br>c</div><p>z</p><div>d</div>"},
        {"", false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MailBodyView::prepareHtml(QString::fromUtf8(c.html), c.remote), QString::fromUtf8(c.expected)) << c.html;
}

// hasRemote() looks for an address in a place that loads by itself, an image source or a CSS url,
// and not for the mere text "https:". A link is followed only on a click, so it does not count.
TEST(MailBodyHtml, WhatCountsAsRemote) {
    struct Case {
        const char *html;
        bool remote;
    };
    const Case cases[] = {
        {R"x(<img src="https://t.example/p.gif">)x", true},
        {R"x(<div style="background-image:url(https://t.example/bg.png)">)x", true},
        {R"x(<img src="cid:part1">)x", false},
        {R"x(<img src="data:image/gif;base64,R0lGOD">)x", false},
        {R"x(<img src="//t.example/p.gif">)x", false},  // protocol-relative: the loader refuses it anyway
        {R"x(<a href="https://t.example/">link</a>)x", false},
        {R"x(plain words https: and url( nothing ))x", false},
    };
    for (const Case &c : cases) EXPECT_EQ(MailBodyView::hasRemote(QString::fromUtf8(c.html)), c.remote) << c.html;
}

TEST(MailBodyHtml, StyleHookAndLinkRouting) {
    QTokens light = QTokens::forBrand(kitThemeBrand(), false);
    QTokens dark = QTokens::forBrand(kitThemeBrand(), true);
    // A colour set by hand shows that the quote's border comes from the tokens: it has to turn up
    // below as #123456.
    light.lineStrong = QColor(0x12, 0x34, 0x56);
    EXPECT_EQ(MailBodyView::styleHook("a", light, "Noto Sans"), "color: #1a73e8;");
    EXPECT_EQ(MailBodyView::styleHook("a", dark, "Noto Sans"), "color: #8ab4f8;");
    EXPECT_EQ(MailBodyView::styleHook("pre", light, ""), "font-family: sans-serif; white-space: pre-wrap;");
    EXPECT_EQ(MailBodyView::styleHook("blockquote", light, ""), "border-left: 3px solid #123456; margin: 0 0 0 2px; padding-left: 12px;");
    EXPECT_EQ(MailBodyView::styleHook("p", light, ""), "");

    struct Case {
        const char *href;
        Kind kind;
        const char *address;
        const char *url;
    };
    const Case cases[] = {
        {"mailto:ana@x.com?subject=Hi&body=x", Kind::mailto, "ana@x.com", ""},
        {"MAILTO: bob@y.org ", Kind::mailto, "bob@y.org", ""},
        {"mailto:?subject=only", Kind::outside, "", "mailto:?subject=only"},
        {"https://example.com/a?b=1", Kind::outside, "", "https://example.com/a?b=1"},
        {"http://example.com", Kind::outside, "", "http://example.com"},
        {"tel:+81312345678", Kind::outside, "", "tel:+81312345678"},
        {"javascript:alert(1)", Kind::none, "", ""},
        {"file:///etc/passwd", Kind::none, "", ""},
        {"data:text/html,<script>1</script>", Kind::none, "", ""},
        {"#section", Kind::none, "", ""},
        {"relative/page.html", Kind::none, "", ""},
        {"ftp://x.example/f", Kind::none, "", ""},
    };
    for (const Case &c : cases) {
        const MailLink link = MailBodyView::routeLink(QString::fromUtf8(c.href));
        EXPECT_EQ(link.kind, c.kind) << c.href;
        EXPECT_EQ(link.address, QString::fromUtf8(c.address)) << c.href;
        EXPECT_EQ(link.url.toString(), QString::fromUtf8(c.url)) << c.href;
    }
}

TEST(MailImagePrefsRules, SenderKeysAndDecisions) {
    struct Key {
        const char *text;
        const char *key;
    };
    const Key keys[] = {
        {"  Ana@Example.COM ", "ana@example.com"},
        {"Ana Souza <Ana@Example.com>", "ana@example.com"},
        {"\"Shop\" < news@shop.example >", "news@shop.example"},
        {"@Example.com", "@example.com"},
        {"no address here", ""},
        {"ana@localhost", ""},
        {"a@b@c.com", ""},
        {"", ""},
        {"Name <>", ""},
    };
    for (const Key &k : keys) EXPECT_EQ(MailImagePrefs::normalizeSender(QString::fromUtf8(k.text)), QString::fromUtf8(k.key)) << k.text;

    MailImagePrefs &prefs = MailImagePrefs::I();
    // The object is shared by the whole test program, so it is emptied before use and again at the
    // end.
    prefs.reset();
    Settings s;
    s.imageSenders = {QStringLiteral("boss@corp.example"), QStringLiteral("@trusted.example")};
    prefs.apply(s);
    struct Decision {
        const char *sender;
        bool allowed;
    };
    const Decision decisions[] = {
        {"Boss <BOSS@corp.example>", true},
        {"other@corp.example", false},
        {"anyone@trusted.example", true},
        {"x@mail.trusted.example", false},  // the exact domain only
        {"garbage", false},
        {"", false},
    };
    for (const Decision &d : decisions) EXPECT_EQ(prefs.allows(QString::fromUtf8(d.sender)), d.allowed) << d.sender;
    s.remoteImages = QStringLiteral("always");
    prefs.apply(s);
    EXPECT_TRUE(prefs.allows(QStringLiteral("garbage")));
    prefs.reset();
    EXPECT_FALSE(prefs.allows(QStringLiteral("boss@corp.example")));
    EXPECT_FALSE(prefs.loaded());
}

class MailBodyViewTest : public MailKitTest {
protected:
    // The order matters: the preferences are emptied before a view can consult them, the
    // environment is attached before widgets are made under root, and images has to be started
    // before img() can put its port into an address.
    void SetUp() override {
        MailKitTest::SetUp();
        MailImagePrefs::I().reset();
        signIn();
        env = std::make_unique<KitEnvironment>(QStringLiteral("en"), QTokens::forBrand(kitThemeBrand(), false));
        root = std::make_unique<QWidget>();
        env->attach(root.get());
        root->resize(600, 800);
        column = new QVBoxLayout(root.get());
        toasts = std::make_unique<framework::ToastHost>(root.get());
        images.start();
    }
    // The toast host and the widgets go before the environment, and the shared preferences are
    // emptied so that no sender allowed here carries over to a later test.
    void TearDown() override {
        toasts.reset();
        root.reset();
        env.reset();
        MailImagePrefs::I().reset();
        MailKitTest::TearDown();
    }
    // The layout hands the view to root, which deletes it. Addresses from mail links are collected
    // in mailtos. The sender policy may still be on its way when this returns, so tests that
    // depend on it wait for loaded().
    MailBodyView *view(const QString &from, const QString &html, const QString &text = {}) {
        auto *v = new MailBodyView(from, html, text, [this](const QString &a) { mailtos << a; });
        column->addWidget(v);
        root->show();
        pumpEvents();
        return v;
    }
    QString img(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1").arg(images.port()) + path; }
    // isVisibleTo() asks about the widget's state within its window, so the answer does not depend
    // on the window being on screen. A bar that does not exist counts as not shown.
    static bool shown(QWidget *w) { return w && w->isVisibleTo(w->window()); }
    // Reading and saving the policy use the same path, so only the GETs are counted.
    int settingsReads() const {
        int n = 0;
        for (const RecordedRequest &r : service->requestsTo(QStringLiteral("settings"))) n += r.method == QLatin1String("GET");
        return n;
    }

    std::unique_ptr<KitEnvironment> env;
    std::unique_ptr<QWidget> root;
    std::unique_ptr<framework::ToastHost> toasts;
    QVBoxLayout *column = nullptr;
    testing_support::FakeServer images;
    QStringList mailtos;
};

TEST_F(MailBodyViewTest, BlockedBodyAsksTheNetworkForNothingWhateverTheMarkup) {
    QTemporaryDir local;
    const QString secret = local.filePath(QStringLiteral("secret.png"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes(30, 30));
    }
    // The markers are filled by position: the first arg() takes %1 to %5 and the second %6 to %12,
    // so %8, the local file, lands in two places. An address added in the middle means renumbering
    // what follows. The unclosed tags at the end show that broken markup does not get around the
    // blocking.
    const QString hostile =
        QStringLiteral(R"x(<html><head><link rel="stylesheet" href="%1"><style>@import url(%2); p { background-image: url(%3) }</style>
<script>document.write('ran')</script></head><body background="%4">
<p>Hello <b>reader</b></p>
<img src="%5"><img src="%6"><img srcset="%7 2x" src="cid:part"><img src="file://%8"><img src="%8"><img src="secret.png">
<table background="%9"><tr><td background="%10">cell</td></tr></table><video poster="%11"></video>
<img src="data:image/png;base64,%12"><p>broken <b><i>markup</p></table></div>)x")
            .arg(img("/style.css"), img("/import.css"), img("/css-bg.png"), img("/body-bg.png"), img("/plain.png"))
            .arg(QStringLiteral("//127.0.0.1:%1/protocol-relative.png").arg(images.port()), img("/srcset.png"), secret,
                 img("/table-bg.png"), img("/cell-bg.png"), img("/poster.png"), QString::fromLatin1(pngBytes(4, 3).toBase64()));
    MailBodyView *v = view(QStringLiteral("news@shop.example"), hostile);
    // The arrival of the policy can turn images on, so a blocked body says something only after it
    // is loaded.
    ASSERT_TRUE(eventually([&] { return MailImagePrefs::I().loaded(); }));
    pumpEvents();
    MailBodyBrowser *b = v->browser();
    ASSERT_TRUE(b);
    EXPECT_FALSE(v->remote());
    // Two witnesses are asked: what the browser set out to fetch and what the server received. The
    // server alone could look quiet because a request was still on its way.
    EXPECT_TRUE(b->fetched().empty());
    EXPECT_TRUE(images.requests().empty());
    EXPECT_TRUE(shown(v->findChild<QWidget *>(QStringLiteral("ormail-body-remote-bar"))));
    // Nothing of a local file reaches the document; the inline image does.
    for (const QString &name : {QStringLiteral("file://") + secret, secret, QStringLiteral("secret.png")})
        EXPECT_NE(b->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>().size(), QSize(30, 30))
            << name.toStdString();
    const QString inlineSrc = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(pngBytes(4, 3).toBase64());
    EXPECT_EQ(b->document()->resource(QTextDocument::ImageResource, QUrl(inlineSrc)).value<QImage>().size(), QSize(4, 3));
    // Scripts never run and never show.
    EXPECT_FALSE(b->toPlainText().contains(QStringLiteral("ran")));
    EXPECT_FALSE(b->toPlainText().contains(QStringLiteral("document.write")));
    EXPECT_TRUE(b->toPlainText().contains(QStringLiteral("Hello reader")));

    // Allowed: only http(s) images are fetched, never stylesheets or other addresses,
    // and without the service's token or any cookie.
    images.on(QStringLiteral("GET"), QStringLiteral("/plain.png"),
              FakeResponse::text(pngBytes(20, 10), 200, "image/png").withHeader("Set-Cookie", "track=1"));
    QTest::mouseClick(v->findChild<QPushButton *>(QStringLiteral("q5-img-show")), Qt::LeftButton);
    pumpEvents();
    EXPECT_TRUE(v->remote());
    EXPECT_FALSE(shown(v->findChild<QWidget *>(QStringLiteral("ormail-body-remote-bar"))));
    b = v->browser();
    ASSERT_TRUE(images.waitForRequests(1));
    ASSERT_TRUE(pumpUntil([&] {
        return b->document()->resource(QTextDocument::ImageResource, QUrl(img("/plain.png"))).value<QImage>().size() == QSize(20, 10);
    }));
    QStringList paths;
    for (const QUrl &u : b->fetched()) paths << u.path();
    // The order of loading is not fixed, so the paths are sorted. Of the ten addresses on the
    // images server five are fetched; the stylesheet, the import, the srcset, the
    // protocol-relative image and the video poster stay out even after permission.
    paths.sort();
    EXPECT_EQ(paths.join(QLatin1Char(' ')).toStdString(), "/body-bg.png /cell-bg.png /css-bg.png /plain.png /table-bg.png");
    // The loop below sees only requests that have arrived, so it first waits for as many as the
    // browser set out to fetch.
    images.waitForRequests(size_t(paths.size()));
    for (const RecordedRequest &r : images.requests()) {
        EXPECT_FALSE(r.hasHeader("Authorization")) << r.path.toStdString();
        EXPECT_FALSE(r.hasHeader("Cookie")) << r.path.toStdString();
    }
}

TEST_F(MailBodyViewTest, TheBarShowsTrustsAndStartsAgainForTheNextMessage) {
    const QString html = QStringLiteral("<p>Sale</p><img src=\"%1\">").arg(img("/a.png"));
    MailBodyView *v = view(QStringLiteral("Shop <News@Shop.example>"), html);
    ASSERT_TRUE(eventually([&] { return MailImagePrefs::I().loaded(); }));
    ASSERT_TRUE(v->findChild<QPushButton *>(QStringLiteral("q5-img-trust")));
    EXPECT_EQ(v->findChild<QPushButton *>(QStringLiteral("q5-img-show"))->text(), QStringLiteral("Show images"));

    // Shown for this message only: the next one is blocked again.
    v->allowRemote();
    EXPECT_TRUE(v->remote());
    // Permission given by hand belongs to the message and not to the view, so setMessage() drops
    // it even for the same sender. The single request counted below shows that the second message
    // used the policy already loaded.
    v->setMessage(QStringLiteral("news@shop.example"), html + QStringLiteral("<p>next</p>"), {});
    EXPECT_FALSE(v->remote());
    EXPECT_EQ(service->count(QStringLiteral("settings")), 1);

    // Trusting: shown at once, the key joins the list on the service, a toast says so.
    service->setDelay(500ms);
    // The service now answers half a second late, so the check that follows shows that the images
    // do not wait for the save.
    QTest::mouseClick(v->findChild<QPushButton *>(QStringLiteral("q5-img-trust")), Qt::LeftButton);
    pumpEvents();
    EXPECT_TRUE(v->remote());
    ASSERT_TRUE(eventually([&] { return MailImagePrefs::I().senders().contains(QStringLiteral("news@shop.example")); }));
    const auto posts = service->requestsTo(QStringLiteral("settings"));
    ASSERT_EQ(posts.back().method, QStringLiteral("POST"));
    // The body holds this one field, with the sender's key and not the display name that the first
    // message carried.
    EXPECT_EQ(posts.back().json->dump(), R"x({"imageSenders":["news@shop.example"]})x");
    auto *toastText = root->findChild<QLabel *>(QStringLiteral("toast-text"));
    ASSERT_TRUE(toastText);
    EXPECT_TRUE(eventually([&] { return toastText->text() == QStringLiteral("Images from news@shop.example will always be shown."); }));

    // A sender without a usable address can only be shown by hand.
    MailBodyView *odd = view(QStringLiteral("Undisclosed"), html);
    EXPECT_FALSE(odd->findChild<QPushButton *>(QStringLiteral("q5-img-trust")));
    EXPECT_TRUE(odd->findChild<QPushButton *>(QStringLiteral("q5-img-show")));

    // A failed trust keeps this message's images shown and the list unchanged.
    service->setDelay(0ms);
    MailBodyView *other = view(QStringLiteral("promo@deals.example"), html);
    service->script(QStringLiteral("POST"), QStringLiteral("settings"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "server"}, {"message", "Try later."}}, 500));
    QTest::mouseClick(other->findChild<QPushButton *>(QStringLiteral("q5-img-trust")), Qt::LeftButton);
    // Three requests on this path: the first read, the trust that was saved and this one that
    // fails.
    ASSERT_TRUE(eventually([&] { return service->requestsTo(QStringLiteral("settings")).size() >= 3; }));
    pumpEvents();
    EXPECT_TRUE(other->remote());
    EXPECT_FALSE(MailImagePrefs::I().senders().contains(QStringLiteral("promo@deals.example")));
}

TEST_F(MailBodyViewTest, PolicyArrivingLateShowsTrustedImagesAndNeverHidesThem) {
    service->setSettings(Json{{"remoteImages", "ask"}, {"imageSenders", Json::array({"@shop.example"})}});
    service->setDelay(1000ms);
    const QString html = QStringLiteral("<img src=\"%1\">").arg(img("/a.png"));
    // Two views before the policy is known: one read, both decide when it comes.
    MailBodyView *trusted = view(QStringLiteral("news@shop.example"), html);
    // The slow answer makes sure that both views exist before the policy does, so both start out
    // blocked.
    MailBodyView *stranger = view(QStringLiteral("x@else.example"), html);
    EXPECT_FALSE(trusted->remote());
    ASSERT_TRUE(eventually([&] { return MailImagePrefs::I().loaded(); }));
    pumpEvents();
    EXPECT_EQ(settingsReads(), 1);
    EXPECT_TRUE(trusted->remote());
    EXPECT_FALSE(stranger->remote());
    // "always" then "ask": what is shown stays shown.
    Settings always;
    always.remoteImages = QStringLiteral("always");
    MailImagePrefs::I().apply(always);
    // Open views follow apply() at once, without pumping. The change goes one way only: Settings{}
    // would no longer allow the stranger, yet images already on show are not taken away.
    EXPECT_TRUE(stranger->remote());
    MailImagePrefs::I().apply(Settings{});
    EXPECT_TRUE(stranger->remote());
    EXPECT_TRUE(trusted->remote());
}

TEST_F(MailBodyViewTest, EveryIdentityChangeForgetsThePolicy) {
    Json me{{"email", "ana@x.com"}, {"accounts", Json::array({"ana@x.com", "team@x.com"})}, {"activeAccount", "ana@x.com"}};
    service->setMe(me);
    service->setSettings(Json{{"remoteImages", "always"}, {"imageSenders", Json::array({"@x.com"})}});
    finish(MailImagePrefs::I().ensureLoaded());
    ASSERT_TRUE(MailImagePrefs::I().always());

    // A switch of mailbox: the previous mailbox's "always" and senders no longer apply.
    service->setSettings(Json{{"remoteImages", "ask"}, {"imageSenders", Json::array()}});
    finish(MailApi(state()).switchAccount(QStringLiteral("team@x.com")));
    EXPECT_FALSE(MailImagePrefs::I().loaded());
    EXPECT_FALSE(MailImagePrefs::I().allows(QStringLiteral("b@x.com")));

    // A read still on its way when the mailbox changes applies nothing.
    service->setSettings(Json{{"remoteImages", "always"}, {"imageSenders", Json::array()}});
    service->setDelay(1000ms);
    auto reading = testing_support::start(MailImagePrefs::I().ensureLoaded());
    // The read has to leave while the delay of one second is in force. Dropping the delay then
    // lets the switch overtake it, so the old answer, "always", comes in late. It must be thrown
    // away, or the previous mailbox's choice would apply to the new one.
    pumpEvents();
    service->setDelay(0ms);
    auto switching = testing_support::start(MailApi(state()).switchAccount(QStringLiteral("ana@x.com")));
    settle(switching);
    settle(reading);
    EXPECT_FALSE(MailImagePrefs::I().loaded());
    EXPECT_FALSE(MailImagePrefs::I().always());
    // The next body view reads the new mailbox's own policy.
    finish(MailImagePrefs::I().ensureLoaded());
    // A discarded read must not leave the object waiting for a load that is over, or this new call
    // would not bring the policy in.
    EXPECT_TRUE(MailImagePrefs::I().loaded());
}

TEST_F(MailBodyViewTest, PlainTextEmptyBodiesLinksAndBadInput) {
    // HTML made of blanks counts as none, so the text part is used, trimmed at both ends. It is
    // shown as plain text, and the tags in it stay visible as typed.
    MailBodyView *plain = view(QStringLiteral("a@b.example"), QStringLiteral("   "), QStringLiteral("  line one\n<b>not bold</b>  "));
    auto *text = plain->findChild<QTextBrowser *>(QStringLiteral("ormail-body-text"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("line one\n<b>not bold</b>"));
    EXPECT_FALSE(plain->findChild<QWidget *>(QStringLiteral("ormail-body-remote-bar")));

    MailBodyView *empty = view(QStringLiteral("a@b.example"), QString(), QStringLiteral(" "));
    auto *none = empty->findChild<QLabel *>(QStringLiteral("ormail-body-empty"));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), QStringLiteral("(no content)"));

    // A huge inline image and broken markup: rendered as far as they go, nothing crashes.
    const QByteArray huge = pngBytes(12000, 2).toBase64();  // small to send, far too wide to draw
    MailBodyView *bad = view(QStringLiteral("a@b.example"),
                             QStringLiteral("<p>Top<img src=\"data:image/png;base64,%1\"><table><tr><td>unclosed <a href=\"mailto:ana@x.com?subject=Hi\">write</a>")
                                 .arg(QString::fromLatin1(huge)));
    EXPECT_TRUE(bad->browser()->toPlainText().startsWith(QStringLiteral("Top")));
    // root was made 600 wide, so a limit of 700 shows that the image of 12000 pixels does not
    // stretch the document.
    EXPECT_LE(bad->browser()->document()->size().width(), 700);

    // Links: a mail link to the host, web and phone outside, other schemes nowhere.
    testing_support::FakeLauncher launcher;
    // Emitting the signal tests the routing without having to find a link's place on the screen.
    // The fake launcher has to exist by now, as it records what would otherwise be opened on the
    // machine.
    emit bad->browser()->anchorClicked(QUrl(QStringLiteral("mailto:ana@x.com?subject=Hi")));
    emit bad->browser()->anchorClicked(QUrl(QStringLiteral("https://example.com/x")));
    emit bad->browser()->anchorClicked(QUrl(QStringLiteral("tel:+81300000000")));
    emit bad->browser()->anchorClicked(QUrl(QStringLiteral("javascript:alert(1)")));
    emit bad->browser()->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    pumpEvents();
    EXPECT_EQ(mailtos, QStringList({"ana@x.com"}));
    // The javascript and file links are in neither list, so they were dropped and not sent
    // elsewhere.
    EXPECT_EQ(launcher.calls, QStringList({"open https://example.com/x", "open tel:+81300000000"}));
}

} // namespace
} // namespace ormail_kit::test
