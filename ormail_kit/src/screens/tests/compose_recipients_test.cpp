#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/widgets/recipient_field.h"

#include <QPushButton>

namespace ormail_kit::test {
namespace {

using ComposeRecipientsTest = AttachmentViewTest;

// The form field `name` of a multipart request.
QString part(const RecordedRequest &r, const char *name) {
    for (const auto &p : r.parts)
        if (p.name == QLatin1String(name)) return QString::fromUtf8(p.bytes);
    return {};
}

TEST_F(ComposeRecipientsTest, SendsTheChipsAndStopsAtTypedText) {
    ComposeArgs args;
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
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("send")) == 1; }));
    const RecordedRequest sent = service->requestsTo(QStringLiteral("send"))[0];
    EXPECT_EQ(part(sent, "to"), QStringLiteral("\"Costa, Mariana\" <mariana@x.com>"));
    EXPECT_EQ(part(sent, "cc"), QStringLiteral("ana@x.com"));
    EXPECT_EQ(part(sent, "bcc"), QStringLiteral("boss@x.com"));
}

TEST(ComposeDefaults, FromTheRepliedMessageAsATable) {
    MailMessage m;
    m.fromName = QStringLiteral("Souza, Ana");
    m.fromAddr = QStringLiteral("Ana@X.com");
    m.subject = QStringLiteral("RE: Fwd:re : Budget ");
    m.allRecipients = {QStringLiteral(" me@own.com"), QStringLiteral("bob@y.com"), QStringLiteral("ANA@x.com"),
                       QStringLiteral("Bob@Y.com"), QString(), QStringLiteral("carl@z.com")};
    struct Case {
        ComposeMode mode;
        const char *replyTo;
        const char *to;
        const char *cc;
        const char *subject;
    };
    const Case cases[] = {
        {ComposeMode::newMail, "", "", "", ""},
        // the name holds a comma: it goes out quoted and comes back as one recipient
        {ComposeMode::reply, "", "\"Souza, Ana\" <ana@x.com>", "", "Re: Budget"},
        {ComposeMode::replyAll, "", "\"Souza, Ana\" <ana@x.com>", "bob@y.com, carl@z.com", "Re: Budget"},
        {ComposeMode::replyAll, "me@own.com", "", "bob@y.com, ana@x.com, carl@z.com", "Re: Budget"},
        {ComposeMode::forward, "", "", "", "Fwd: Budget"},
    };
    for (const Case &c : cases) {
        m.replyTo = QString::fromLatin1(c.replyTo);
        const ComposeDefaults d = composeDefaults(c.mode, m, QStringLiteral("Me@Own.com"));
        EXPECT_EQ(d.to, QString::fromUtf8(c.to)) << int(c.mode) << c.replyTo;
        EXPECT_EQ(d.cc, QString::fromUtf8(c.cc)) << int(c.mode) << c.replyTo;
        EXPECT_EQ(d.subject, QString::fromUtf8(c.subject)) << int(c.mode) << c.replyTo;
    }
    const RecipientController to(composeDefaults(ComposeMode::reply, m, QString()).to);
    ASSERT_EQ(to.recipients().size(), 1u);
    EXPECT_EQ(to.recipients()[0].name, QStringLiteral("Souza, Ana"));
    EXPECT_EQ(composeDefaults(ComposeMode::reply, std::nullopt, QString()).subject, QString());
}

} // namespace
} // namespace ormail_kit::test
