/*
 * Tests how the composer fills in, shows and sends recipients, quotes and signatures. Most of it
 * follows one path: arguments go into a pushed ComposeScreen, the widgets and controllers are
 * checked, send() is called, and the fake clock is moved past the undo window so that the request
 * reaches the service and its multipart fields can be read. The defaults for replies and forwards
 * are checked directly as a table. Account details come from the shared state, so they are
 * refreshed before a screen that depends on them is built.
 */
#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/compose_send.h"
#include "ormail_kit/src/widgets/recipient_field.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace ormail_kit::test {
namespace {

using ComposeRecipientsTest = AttachmentViewTest;

// The form field `name` of a multipart request.
QString part(const RecordedRequest &r, const char *name) {
    // The first part with the name wins. A missing field and an empty one both give an empty
    // string, so this cannot tell them apart.
    for (const auto &p : r.parts)
        if (p.name == QLatin1String(name)) return QString::fromUtf8(p.bytes);
    return {};
}

TEST_F(ComposeRecipientsTest, SendsTheChipsAndStopsAtTypedText) {
    ComposeArgs args;
    // The name is quoted because of its comma; a plain split at commas would make two recipients
    // of it.
    args.to = QStringLiteral("\"Costa, Mariana\" <mariana@x.com>");
    args.bcc = QStringLiteral("boss@x.com");
    auto *compose = new ComposeScreen(std::move(args));
    framework::detach(nav->push(compose));
    pumpEvents();
    auto *cc = compose->findChild<RecipientField *>(QStringLiteral("ormail-compose-cc"));
    auto *bcc = compose->findChild<RecipientField *>(QStringLiteral("ormail-compose-bcc"));
    ASSERT_TRUE(cc && bcc);
    // One chip for the quoted name; Cc is behind its toggle, Bcc shows its recipient.
    ASSERT_EQ(compose->toController()->recipients().size(), 1u);
    EXPECT_EQ(compose->toController()->recipients()[0].name, QStringLiteral("Costa, Mariana"));
    EXPECT_FALSE(cc->isVisibleTo(compose));
    EXPECT_TRUE(bcc->isVisibleTo(compose));

    // Text left in a hidden Cc stops the send and shows the row.
    compose->ccController()->setInput(QStringLiteral("ana@x.com, nobody"));
    compose->send();
    pumpEvents();
    EXPECT_EQ(toastText(), QStringLiteral("Invalid address: nobody"));
    EXPECT_TRUE(cc->isVisibleTo(compose));
    EXPECT_EQ(service->count(QStringLiteral("send")), 0);

    compose->ccController()->setInput(QString());
    service->script(QStringLiteral("POST"), QStringLiteral("send"), FakeResponse::json(Json{{"ok", true}}));
    compose->send();
    // send() starts a job that holds the mail back for the undo window, so no request goes out
    // until the clock has passed it.
    advance(std::chrono::milliseconds(6000));  // past the undo window
    // The job ends with the answer, so no send is left waiting for a later test.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("send")) == 1 && pendingSendJobs() == 0; }));
    const RecordedRequest sent = service->requestsTo(QStringLiteral("send"))[0];
    // The chip is written back with its quotes, so the receiving side also reads one recipient.
    EXPECT_EQ(part(sent, "to"), QStringLiteral("\"Costa, Mariana\" <mariana@x.com>"));
    EXPECT_EQ(part(sent, "cc"), QStringLiteral("ana@x.com"));
    EXPECT_EQ(part(sent, "bcc"), QStringLiteral("boss@x.com"));
}

TEST(ComposeDefaults, FromTheRepliedMessageAsATable) {
    MailMessage m;
    m.fromName = QStringLiteral("Souza, Ana");
    m.fromAddr = QStringLiteral("Ana@X.com");
    // Stacked prefixes, mixed case and a space before the colon: all of it has to be removed,
    // leaving "Budget", before one new prefix is added.
    m.subject = QStringLiteral("RE: Fwd:re : Budget ");
    // Covers the own address, repeats that differ in case, the sender and an empty entry.
    m.allRecipients = {QStringLiteral(" me@own.com"), QStringLiteral("bob@y.com"), QStringLiteral("ANA@x.com"),
                       QStringLiteral("Bob@Y.com"), QString(), QStringLiteral("carl@z.com")};
    struct Case {
        ComposeMode mode;
        const char *replyTo;
        const char *to;
        const char *cc;
        const char *subject;
    };
    // For the plain reply to all, the own address, the sender already in To, the second Bob and
    // the empty entry drop out, leaving bob and carl. When the reply-to is the own address, To
    // stays empty, so ana is no longer a repeat and is kept in Cc.
    const Case cases[] = {
        {ComposeMode::newMail, "", "", "", ""},
        // the name holds a comma: it goes out quoted and comes back as one recipient
        {ComposeMode::reply, "", "\"Souza, Ana\" <ana@x.com>", "", "Re: Budget"},
        {ComposeMode::replyAll, "", "\"Souza, Ana\" <ana@x.com>", "bob@y.com, carl@z.com", "Re: Budget"},
        {ComposeMode::replyAll, "me@own.com", "", "bob@y.com, ana@x.com, carl@z.com", "Re: Budget"},
        {ComposeMode::forward, "", "", "", "Fwd: Budget"},
    };
    for (const Case &c : cases) {
        // The message is shared by the rows and keeps the last value set. The last row leaves the
        // reply-to empty, and the checks after the loop rely on that to reach the sender's
        // address.
        m.replyTo = QString::fromLatin1(c.replyTo);
        // The own address is given in another case than in the recipient list, so the match has to
        // ignore case.
        const ComposeDefaults d = composeDefaults(c.mode, m, QStringLiteral("Me@Own.com"));
        EXPECT_EQ(d.to, QString::fromUtf8(c.to)) << int(c.mode) << c.replyTo;
        EXPECT_EQ(d.cc, QString::fromUtf8(c.cc)) << int(c.mode) << c.replyTo;
        EXPECT_EQ(d.subject, QString::fromUtf8(c.subject)) << int(c.mode) << c.replyTo;
    }
    // Parses the produced text again, which shows that the quoting survives the way from defaults
    // to chips.
    const RecipientController to(composeDefaults(ComposeMode::reply, m, QString()).to);
    ASSERT_EQ(to.recipients().size(), 1u);
    EXPECT_EQ(to.recipients()[0].name, QStringLiteral("Souza, Ana"));
    // A sender's name cannot add a header line to the reply.
    m.fromName = QStringLiteral("Evil\r\nBcc: eve@y.com");
    // The line break becomes a single space, so the text stays one line and the injected words
    // remain part of the name.
    EXPECT_EQ(composeDefaults(ComposeMode::reply, m, QString()).to, QStringLiteral("Evil Bcc: eve@y.com <ana@x.com>"));
    // Without a message there is nothing to answer, so the subject stays empty instead of being a
    // bare "Re: ".
    EXPECT_EQ(composeDefaults(ComposeMode::reply, std::nullopt, QString()).subject, QString());
}

} // namespace
TEST_F(ComposeRecipientsTest, AForwardQuotesTheMessageAndItsPreviewOpensOnATap) {
    MailMessage m;
    m.fromName = QStringLiteral("Ana");
    m.fromAddr = QStringLiteral("ana@x.com");
    m.subject = QStringLiteral("Plan");
    // Four lines, one more than the closed preview shows, with characters on the last that need
    // escaping in HTML.
    m.text = QStringLiteral("one\ntwo\nthree\nfour <b>&");
    ComposeArgs args;
    args.mode = ComposeMode::forward;
    args.replied = m;
    args.to = QStringLiteral("bob@y.com");
    auto *compose = new ComposeScreen(std::move(args));
    framework::detach(nav->push(compose));
    pumpEvents();
    EXPECT_TRUE(compose->quotedText().startsWith(QStringLiteral("\n\n----- Original message -----\nFrom: Ana <ana@x.com>\n")));
    EXPECT_TRUE(compose->quotedText().endsWith(QStringLiteral("Subject: Plan\n\none\ntwo\nthree\nfour <b>&")));
    // The HTML form turns line breaks into <br> and escapes the tag, while the text form above
    // keeps both as written.
    EXPECT_TRUE(compose->quotedHtml().endsWith(QStringLiteral("one<br>two<br>three<br>four &lt;b&gt;&amp;")));
    auto *quote = compose->findChild<QWidget *>(QStringLiteral("ormail-compose-quote"));
    ASSERT_TRUE(quote);
    EXPECT_TRUE(quote->isVisibleTo(compose));
    const auto labels = quote->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Show quoted message"));
    // Two line breaks mean three lines: the closed preview leaves out the fourth.
    EXPECT_EQ(labels[1]->text().count(QLatin1Char('\n')), 2);
    // The whole quote box takes the click. The same two labels are updated in place, so the
    // pointers stay usable.
    QTest::mouseClick(quote, Qt::LeftButton);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("Hide quoted message"));
    EXPECT_TRUE(labels[1]->text().endsWith(QStringLiteral("four <b>&")));

    // The quote goes after the body, as text and as HTML.
    service->script(QStringLiteral("POST"), QStringLiteral("send"), FakeResponse::json(Json{{"ok", true}}));
    compose->send();
    advance(std::chrono::milliseconds(6000));  // past the undo window
    // The job ends with the answer, so no send is left waiting for a later test.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("send")) == 1 && pendingSendJobs() == 0; }));
    const RecordedRequest sent = service->requestsTo(QStringLiteral("send"))[0];
    // Both parts are compared at their end, because the quote has to follow whatever the body
    // holds.
    EXPECT_TRUE(part(sent, "body").endsWith(QStringLiteral("four <b>&")));
    EXPECT_TRUE(part(sent, "bodyHtml").endsWith(QStringLiteral("four &lt;b&gt;&amp;")));
}

// The replied message has text, so the empty quote is due to the mode. The quote box is still
// built but hidden, unlike the signature preview, which is not created when there is nothing to
// show.
TEST_F(ComposeRecipientsTest, AReplyWithoutAQuoteHasNone) {
    MailMessage m;
    m.fromAddr = QStringLiteral("ana@x.com");
    m.text = QStringLiteral("hello");
    ComposeArgs args;
    args.mode = ComposeMode::reply;
    args.replied = m;
    auto *compose = new ComposeScreen(std::move(args));
    framework::detach(nav->push(compose));
    pumpEvents();
    EXPECT_TRUE(compose->quotedText().isEmpty());
    EXPECT_FALSE(compose->findChild<QWidget *>(QStringLiteral("ormail-compose-quote"))->isVisibleTo(compose));
}

TEST_F(ComposeRecipientsTest, WritingInAReadOnlyMailboxShowsOnlyItsPage) {
    service->setMe(Json{{"email", "ana@mail.test"},
                        {"accounts", Json::array({"ana@mail.test", "team@mail.test"})},
                        {"activeAccount", "team@mail.test"},
                        {"readOnlyAccounts", Json::array({"team@mail.test"})}});
    // The screen reads the account from the shared state, so the refresh has to finish before it
    // is built.
    finish(state().refreshMe());
    ASSERT_TRUE(state().me() && state().me()->isReadOnly());
    ComposeArgs args;
    args.to = QStringLiteral("bob@y.com");
    auto *compose = new ComposeScreen(std::move(args));
    framework::detach(nav->push(compose));
    pumpEvents();
    auto *page = compose->findChild<QWidget *>(QStringLiteral("ormail-compose-readonly"));
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->isVisibleTo(compose));
    // The form's widgets exist but are hidden behind the read-only page, so visibility is checked
    // and not mere presence.
    EXPECT_FALSE(compose->findChild<QWidget *>(QStringLiteral("ormail-compose-to"))->isVisibleTo(compose));
    EXPECT_FALSE(compose->findChild<QWidget *>(QStringLiteral("ormail-compose-send"))->isVisibleTo(compose));
    auto *hint = page->findChild<QLabel *>(QStringLiteral("ormail-empty-title"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), QStringLiteral("This mailbox is a shared archive: you can read and forward, but not reply."));
    // Nothing is sent from it, even when asked.
    compose->send();
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("send")), 0);

    // A forward keeps its form.
    ComposeArgs forward;
    // The same read-only mailbox is still active, so the mode alone makes the difference: here the
    // read-only page is not even created.
    forward.mode = ComposeMode::forward;
    auto *f = new ComposeScreen(std::move(forward));
    framework::detach(nav->push(f));
    pumpEvents();
    EXPECT_FALSE(f->findChild<QWidget *>(QStringLiteral("ormail-compose-readonly")));
    EXPECT_TRUE(f->findChild<QWidget *>(QStringLiteral("ormail-compose-to"))->isVisibleTo(f));
}

TEST_F(ComposeRecipientsTest, TheSignatureIsShownAndNeverSent) {
    service->setMe(Json{{"email", "ana@mail.test"}, {"signature", "<b>Ana</b><br>Sales"}});
    finish(state().refreshMe());
    ComposeArgs args;
    args.to = QStringLiteral("bob@y.com");
    args.bodyHtml = QStringLiteral("Hi");
    auto *compose = new ComposeScreen(std::move(args));
    framework::detach(nav->push(compose));
    pumpEvents();
    auto *sig = compose->findChild<QWidget *>(QStringLiteral("ormail-compose-signature"));
    ASSERT_TRUE(sig);
    QStringList texts;
    for (auto *label : sig->findChildren<QLabel *>()) texts << label->text();
    // The signature is HTML but is shown as text: the bold tag is dropped, <br> becomes a line
    // break, and the usual "-- " line goes in front.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Signature (added on send):"), QStringLiteral("-- \nAna\nSales")}));
    auto *limits = compose->findChild<QWidget *>(QStringLiteral("ormail-compose-limits"));
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->findChild<QLabel *>()->text(), QStringLiteral("Up to 10 files · 25 MB maximum per file."));
    service->script(QStringLiteral("POST"), QStringLiteral("send"), FakeResponse::json(Json{{"ok", true}}));
    compose->send();
    advance(std::chrono::milliseconds(6000));  // past the undo window
    // The job ends with the answer, so no send is left waiting for a later test.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("send")) == 1 && pendingSendJobs() == 0; }));
    // The body is compared as a whole, so any trace of the signature in the request would fail
    // here.
    EXPECT_EQ(part(service->requestsTo(QStringLiteral("send"))[0], "body"), QStringLiteral("Hi"));

    // Without a signature there is no preview.
    service->setMe(Json{{"email", "ana@mail.test"}, {"signature", "  "}});
    finish(state().refreshMe());
    auto *plain = new ComposeScreen(ComposeArgs{});
    framework::detach(nav->push(plain));
    pumpEvents();
    EXPECT_FALSE(plain->findChild<QWidget *>(QStringLiteral("ormail-compose-signature")));
}

} // namespace ormail_kit::test
