/*
 * Checks how an opened mail is turned into other things: a guessed language, plain text and
 * message references for ReaderAi, and reply fields, quoted HTML, a printable page, a web address
 * and a share notice for ReaderShare. Tests that need a message build it with the same helper,
 * change a few fields and compare the result with exact strings. One hostile HTML sample feeds the
 * sanitizer test, and the quote and print tests then expect the sanitizer's output inside their
 * own wrapping. Several tests keep editing one message between checks, so their statements depend
 * on order. The web address test also changes the process environment, and the last test signs in
 * and writes a real file.
 */
#include "ormail_kit/src/core/tests/mail_fixture.h"

#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/screens/reader_ai.h"
#include "ormail_kit/src/screens/reader_share.h"

#include <QFile>
#include <QFileInfo>

namespace ormail_kit::test {
namespace {

// Leaves date, cc, replyTo and allRecipients at their defaults, so a test that needs one sets it
// itself. The expected strings below rely on uid 42, the INBOX folder and Ana's name and address.
MailMessage mail(const char *subject, const char *text, const char *html = "") {
    MailMessage m;
    m.uid = 42;
    m.folder = QStringLiteral("INBOX");
    m.subject = QString::fromUtf8(subject);
    m.fromName = QStringLiteral("Ana Souza");
    m.fromAddr = QStringLiteral("ana@x.com");
    m.to = QStringLiteral("me@mail.test");
    m.text = QString::fromUtf8(text);
    m.html = QString::fromUtf8(html);
    return m;
}

// A sender's HTML that tries to run, to load from outside and to hide a script behind quoting tricks.
const char *const kHostileHtml =
    "<p onclick=\"steal()\">Hi <b>there</b></p><script>alert(1)</script>"
    "<img src=\"https://tracker.example/p.gif\" onerror=\"x()\"><img src=\"data:image/png;base64,AAA\">"
    "<a href=\"java&#x09;script:alert(2)\">bad</a><a href=\"https://ok.example/\">ok</a>"
    "<iframe src=\"https://evil.example/\"><p>inside</p></iframe><link rel=\"stylesheet\" href=\"https://evil.example/s.css\">"
    "<div style=\"background:url(https://evil.example/bg.png)\">x</div>"
    "<img alt=\"a>b\" ONLOAD=y() src=//evil.example/i.png><svg><animate attributeName=href values=javascript:z() /></svg>"
    "<style>@import 'https://evil.example/i.css'; p{color:red}</style>";

TEST(ReaderGuessLang, Table) {
    struct Case {
        const char *subject;
        const char *text;
        const char *lang;
    };
    const Case cases[] = {
        // " segue " and " anexo ", not " bom dia " (a comma follows), and 2 for the accent.
        {"Segue anexo", "Bom dia, segue anexo o relatório", "pt"},
        // " please " follows a line feed: only " the " and " attached ".
        {"Report", "Please see the attached file", "en"},
        {"Hi", "Thanks", ""},
        // Two CJK characters in 25 reach the threshold of 2 (four in 200 do not reach 5: below).
        {"会議", "see you at the meeting", "jp"},
        // A tie of pt and en goes to pt; tl needs more than en.
        {"x", "a para que b the and c", "pt"},
        {"x", "salamat po sa ang the mga", "tl"},
        {"x", "x the and ng sa", "en"},
        {"   ", "  \n ", ""},
    };
    // Each row pins a scoring rule: a single hit such as "Thanks" or a blank message gives an
    // empty code, not a default language.
    for (const Case &c : cases) {
        MailMessage m = mail(c.subject, c.text);
        EXPECT_EQ(ReaderAi::_guessLang(m), QString::fromUtf8(c.lang)) << c.subject << " / " << c.text;
    }
    MailMessage few = mail("会議資料", "");
    // The 25 counted above is 2 subject characters, 1 between subject and body, and 22 of body. In
    // the same way 4 + 1 + 195 gives 200 here, and four CJK characters stay under the threshold of
    // 5.
    few.text = QString(195, QLatin1Char('x'));
    EXPECT_EQ(ReaderAi::_guessLang(few), QString());
    // Only the first 16000 characters are read.
    MailMessage late = mail("x", "");
    // The English words start after 16000 filler characters. If the limit were lost they would
    // score like the "the and" row above and the result would be "en".
    late.text = QString(16000, QLatin1Char('x')) + QStringLiteral(" the and your you");
    EXPECT_EQ(ReaderAi::_guessLang(late), QString());
}

TEST(ReaderAiTargets, LanguageCodesAndLabels) {
    // Only the codes ja, fil and en lead away from Portuguese here; es, zh and vi show the
    // fallback. The targets are the reader's own codes, jp and tl, which the language guess
    // returns too.
    const std::pair<const char *, const char *> cases[] = {{"ja", "jp"}, {"fil", "tl"}, {"en", "en"}, {"pt", "pt"},
                                                           {"es", "pt"}, {"zh", "pt"},  {"vi", "pt"}};
    for (const auto &[code, target] : cases) EXPECT_EQ(ReaderAi::_target(QString::fromLatin1(code)), QString::fromLatin1(target)) << code;
    EXPECT_EQ(ReaderAi::_targetLabel(QStringLiteral("jp")), QStringLiteral("日本語"));
    // An unknown target gets the Portuguese label, matching the fallback of the code mapping.
    EXPECT_EQ(ReaderAi::_targetLabel(QStringLiteral("xx")), QStringLiteral("Português"));
}

TEST(ReaderAiThreadText, HeaderAndBodyWithPortugueseLabels) {
    MailMessage m = mail("Plano", "Corpo\ndo texto");
    m.cc = QStringLiteral("bob@x.com");
    // Built in local time and expected without an offset, so the text is the same in whatever time
    // zone the test runs. The 120 milliseconds must survive.
    m.date = QDateTime(QDate(2026, 1, 15), QTime(9, 5, 7, 120), Qt::LocalTime);
    EXPECT_EQ(ReaderAi::_threadText(m), QStringLiteral("Assunto: Plano\nDe: Ana Souza <ana@x.com>\nPara: me@mail.test\nCc: bob@x.com\n"
                                                       "Data: 2026-01-15T09:05:07.120\n\nCorpo\ndo texto"));
    // Empty To and Cc lose their whole line, while the sender and date lines stay. The missing
    // name still leaves its separating space, hence two blanks before the address.
    m.to.clear();
    m.cc.clear();
    m.date.reset();
    m.fromName.clear();
    EXPECT_EQ(ReaderAi::_threadText(m), QStringLiteral("Assunto: Plano\nDe:  <ana@x.com>\nData: \n\nCorpo\ndo texto"));
}

TEST(ReaderAiRefs, ServiceOrderTheOpenMessageAndTheLastTwelve) {
    auto row = [](qint64 uid, const char *folder) {
        MailRow r;
        r.uid = uid;
        r.folder = QString::fromLatin1(folder);
        return r;
    };
    MailMessage m = mail("x", "y");
    m.uid = 7;
    // Shown oldest first; sent newest first. A row without a folder is the reader's.
    EXPECT_EQ(ReaderAi::_refs({row(3, "INBOX"), row(7, "INBOX.Sent"), row(7, "")}, QStringLiteral("INBOX"), m).dump(),
              R"([{"folder":"INBOX","uid":7},{"folder":"INBOX.Sent","uid":7},{"folder":"INBOX","uid":3}])");
    // The same uid in another folder is another message: the open one is added.
    EXPECT_EQ(ReaderAi::_refs({row(7, "INBOX.Sent")}, QStringLiteral("INBOX"), m).dump(),
              R"([{"folder":"INBOX.Sent","uid":7},{"folder":"INBOX","uid":7}])");
    // The list is reversed before it is cut: 20 down to 1, of which the last twelve entries are 12
    // down to 1. That is why the front is 12 and the back is 1.
    std::vector<MailRow> twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(row(i, "INBOX"));
    m.uid = 20;
    const Json refs = ReaderAi::_refs(twenty, QStringLiteral("INBOX"), m);
    // Stops the test on a wrong size, because front() and back() on an empty array are undefined.
    ASSERT_EQ(refs.size(), 12u);
    EXPECT_EQ(refs.front()["uid"], 12);
    EXPECT_EQ(refs.back()["uid"], 1);
}

TEST(ReaderShareSubject, BaseSubjects) {
    // Prefixes are removed repeatedly, in any letter case and with blanks allowed before the
    // colon. "Reunião" has no colon and "Resumo" is not a known prefix, so both stay whole.
    const std::pair<const char *, const char *> cases[] = {
        {"RE: Fwd: enc: Offer", "Offer"},
        {"re:res:FW :  fwd:Plan ", "Plan"},
        {" Re: Plan", "Re: Plan"},  // a leading blank keeps the prefixes
        {"Re:", ""},
        {"Fwd: Re: ", ""},
        {"Reunião", "Reunião"},
        {"Resumo: Q3", "Resumo: Q3"},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(ReaderShare::_baseSubject(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // A long subject loses only its prefix; nothing shortens the remaining 5000 characters.
    const QString longOne = QStringLiteral("Re: ") + QString(5000, QLatin1Char('a'));
    EXPECT_EQ(ReaderShare::_baseSubject(longOne), QString(5000, QLatin1Char('a')));
}

TEST(ReaderShareCompose, RecipientsBySubjectAndMode) {
    const L l;
    MailMessage m = mail("RE: Fwd: Offer", "Hi");
    m.fromAddr = QStringLiteral("Ana@X.com");
    // Covers the Cc filters at once: the user in other letter case, an empty entry, a duplicate
    // differing only in case, and the sender. A plain reply to all leaves bob and cy, in their
    // original order and in lower case.
    m.allRecipients = {QStringLiteral("ME@mail.test"), QStringLiteral("bob@x.com"), QStringLiteral(""), QStringLiteral("BOB@x.com"),
                       QStringLiteral("ana@x.com"), QStringLiteral("cy@x.com")};
    struct Case {
        ComposeMode mode;
        const char *replyTo;
        const char *to;
        const char *cc;
        const char *subject;
    };
    const Case cases[] = {
        {ComposeMode::reply, "", "ana@x.com", "", "Re: Offer"},
        {ComposeMode::replyAll, "", "ana@x.com", "bob@x.com, cy@x.com", "Re: Offer"},
        // A reply address wins; the sender stays in Cc only as one of the recipients.
        {ComposeMode::reply, "list@x.com", "list@x.com", "", "Re: Offer"},
        {ComposeMode::replyAll, "list@x.com", "list@x.com", "bob@x.com, ana@x.com, cy@x.com", "Re: Offer"},
        // The user's own reply address: nobody in To, the user not in Cc.
        {ComposeMode::replyAll, "Me@Mail.test", "", "bob@x.com, ana@x.com, cy@x.com", "Re: Offer"},
        {ComposeMode::forward, "", "", "", "Fwd: Offer"},
    };
    // The same message is reused and only replyTo changes, so each row must set it, even to empty.
    for (const Case &c : cases) {
        m.replyTo = QString::fromLatin1(c.replyTo);
        const ComposeArgs a = ReaderShare::composeArgs(m, c.mode, QStringLiteral("me@mail.test"), l, false);
        EXPECT_EQ(a.to, QString::fromLatin1(c.to)) << int(c.mode) << c.replyTo;
        EXPECT_EQ(a.cc, QString::fromLatin1(c.cc)) << int(c.mode) << c.replyTo;
        EXPECT_EQ(a.subject, QString::fromLatin1(c.subject));
        EXPECT_EQ(a.mode, c.mode);
        // Without a draft the body has no value at all, which differs from an empty body.
        EXPECT_FALSE(a.bodyHtml);
        EXPECT_EQ(a.quotedHtml, ReaderShare::_quoted(m, l, false));
        EXPECT_TRUE(a.attachments.empty());
        // The value is dereferenced next, so a missing one must end the test here. Forwards carry
        // the reference to the source message as well.
        ASSERT_TRUE(a.replied);
        EXPECT_EQ(a.replied->uid, 42);
    }
    // A draft is plain text: it is escaped first and its line feeds become br tags afterwards,
    // otherwise the tags would be escaped too. Markdown asterisks pass through unchanged.
    const ComposeArgs drafted =
        ReaderShare::composeArgs(m, ComposeMode::reply, QString(), l, false, QStringLiteral("Olá <Ana> & co\n**Obrigado**"));
    EXPECT_EQ(drafted.bodyHtml, QStringLiteral("Olá &lt;Ana&gt; &amp; co<br>**Obrigado**"));
}

TEST(ReaderShareHtml, TheSendersMarkupLeavesInert) {
    // With remote content blocked, the https picture keeps its address in data-qsrc, while the one
    // starting with two slashes loses it. The link with a tab character reference inside its
    // scheme loses its href but keeps its text. A quoted ">" in alt must not end the tag.
    const QString blocked = ReaderShare::safeHtml(QString::fromUtf8(kHostileHtml), false);
    EXPECT_EQ(blocked,
              QStringLiteral("<p>Hi <b>there</b></p>"
                             "<img data-qsrc=\"https://tracker.example/p.gif\"><img src=\"data:image/png;base64,AAA\">"
                             "<a>bad</a><a href=\"https://ok.example/\">ok</a>"
                             "<div style=\"background:none\">x</div>"
                             "<img alt=\"a>b\"><svg></svg>"
                             "<style> p{color:red}</style>"));
    // With remote content allowed the pictures and styles stay; nothing runs still.
    const QString shown = ReaderShare::safeHtml(QString::fromUtf8(kHostileHtml), true);
    EXPECT_TRUE(shown.contains(QStringLiteral("<img src=\"https://tracker.example/p.gif\">")));
    EXPECT_TRUE(shown.contains(QStringLiteral("url(https://evil.example/bg.png)")));
    EXPECT_TRUE(shown.contains(QStringLiteral("<img alt=\"a>b\" src=\"//evil.example/i.png\">")));
    // The word "inside" stands in the iframe's content, so this also proves that the content goes
    // with the tag. Ignoring case is needed to catch ONLOAD.
    for (const char *gone : {"script", "onclick", "onerror", "onload", "iframe", "inside", "<link", "javascript", "animate"})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(gone), Qt::CaseInsensitive)) << gone;
    // Markup that never closes, and text with angle brackets.
    EXPECT_EQ(ReaderShare::safeHtml(QStringLiteral("a < b <script>x"), false), QStringLiteral("a &lt; b "));
    // A tag cut off before its ">" is dropped entirely, not completed or shown as text.
    EXPECT_EQ(ReaderShare::safeHtml(QStringLiteral("<b>x</b><img src=\"y\" onerror=\"z\""), false), QStringLiteral("<b>x</b>"));
}

TEST(ReaderShareHtml, TheQuotedMessage) {
    const L l;
    MailMessage m = mail("Plan & <budget>", "line 1\nline 2", kHostileHtml);
    m.date = QDateTime(QDate(2026, 1, 15), QTime(9, 5), Qt::LocalTime);
    // The date goes through longDate here too, so the expected text follows its format. Subject
    // and address must appear escaped, since they come from the sender.
    const QString head = QStringLiteral(
                             "<blockquote style=\"border-left:3px solid #e3e5e8;margin:0 0 0 2px;padding-left:12px;color:#5f6368\">"
                             "<div style=\"margin-bottom:8px\">Ana Souza &lt;ana@x.com&gt; · ") +
                         escapeHtml(longDate(l, m.date)) +
                         QStringLiteral("</div><div>Subject: Plan &amp; &lt;budget&gt;</div><div>To: me@mail.test</div><br>");
    EXPECT_EQ(ReaderShare::_quoted(m, l, false), head + ReaderShare::safeHtml(m.html, false) + QStringLiteral("</blockquote>"));
    // Blank HTML: the plain text, escaped, with line breaks.
    m.html = QStringLiteral("  \n ");
    m.text = QStringLiteral("a<b\nc");
    EXPECT_EQ(ReaderShare::_quoted(m, l, false), head + QStringLiteral("a&lt;b<br>c</blockquote>"));
}

TEST(ReaderSharePrint, FileNamesAndTheDocument) {
    // Each character that isn't kept becomes one underscore, accented letters included. The long
    // subject is cut to 40 characters, "a_" through "t_", before the extension is added. Dots
    // survive but slashes don't, so the name can't lead into another folder.
    const std::pair<const char *, const char *> names[] = {
        {"", "email.html"},
        {"Relatório: Q3/Q4 é isso", "Relat_rio_ Q3_Q4 _ isso.html"},
        {"a/b:c/d:e/f:g/h:i/j:k/l:m/n:o/p:q/r:s/t:u/v:w/x:y/z:0/1:2/3", "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o_p_q_r_s_t_.html"},
        {"会議", "__.html"},
        {"two\nlines", "two_lines.html"},
        {"../../etc", ".._.._etc.html"},
    };
    for (const auto &[subject, name] : names)
        EXPECT_EQ(ReaderShare::printFileName(QString::fromUtf8(subject)), QString::fromUtf8(name)) << subject;

    const L l;
    MailMessage m = mail("", "x", kHostileHtml);
    const QString doc = ReaderShare::printDocument(m, l, false);
    // The policy stands ahead of the style and body because a policy in a meta tag doesn't apply
    // to what precedes it. An empty subject leaves the title empty but shows a placeholder
    // heading, and the missing date leaves two br tags in a row.
    const QString expected =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\">"
                       "<title></title><style>body{font-family:-apple-system,Roboto,Arial,sans-serif;color:#202124;margin:28px;max-width:820px}"
                       "h1{font-size:20px;margin:0 0 12px}.meta{color:#5f6368;font-size:13px;line-height:1.6;margin-bottom:16px;"
                       "border-bottom:1px solid #eee;padding-bottom:12px}img{max-width:100%;height:auto}table{max-width:100%}"
                       "a{color:#1a73e8}</style></head><body><h1>(no subject)</h1><div class=\"meta\"><b>Ana Souza</b> &lt;ana@x.com&gt;<br>"
                       "<br>To: me@mail.test</div>") +
        ReaderShare::safeHtml(m.html, false) + QStringLiteral("</body></html>");
    EXPECT_EQ(doc, expected);
    // Allowing remote content must widen the page's image policy as well, or the browser would
    // still refuse the pictures that the sanitizer kept.
    EXPECT_TRUE(ReaderShare::printDocument(m, l, true).contains(QStringLiteral("img-src data: http: https:\">")));
    // Blank HTML is printed as it is; no HTML at all prints the text.
    m.html = QStringLiteral("  ");
    m.to.clear();
    EXPECT_TRUE(ReaderShare::printDocument(m, l, false).endsWith(QStringLiteral("&lt;ana@x.com&gt;<br></div>  </body></html>")));
    // Only truly empty HTML falls back to the text here, unlike quoting, where HTML made of blanks
    // does so too.
    m.html.clear();
    m.text = QStringLiteral("a&b\nc");
    EXPECT_TRUE(ReaderShare::printDocument(m, l, false).endsWith(QStringLiteral("</div>a&amp;b<br>c</body></html>")));
}

TEST(ReaderShareWeb, Sections) {
    // Other folders below INBOX become tags, percent-encoded as UTF-8. The slash is encoded as
    // well, so "Clients/2024" stays a single part of the address. Names outside INBOX fall back to
    // the inbox.
    const std::pair<const char *, const char *> cases[] = {
        {"INBOX", "inbox"},         {"INBOX.Sent", "enviados"},   {"INBOX.Drafts", "rascunhos"},
        {"INBOX.spam", "spam"},     {"INBOX.Trash", "lixeira"},   {"INBOX.Clients/2024", "tag/Clients%2F2024"},
        {"INBOX.Ação (x)", "tag/A%C3%A7%C3%A3o%20(x)"}, {"Archive", "inbox"}, {"", "inbox"},
    };
    for (const auto &[folder, section] : cases)
        EXPECT_EQ(ReaderShare::webSection(QString::fromUtf8(folder)), QString::fromLatin1(section)) << folder;
    MailMessage m = mail("x", "y");
    // With no folder of its own, the message takes the one passed in, here the sent folder.
    m.folder.clear();
    EXPECT_EQ(ReaderShare::webAddress(m, QStringLiteral("INBOX.Sent")), QStringLiteral("https://mail.orvane.jp/#enviados/42"));
    // The variable is read at each call, so the override and the next value both take effect
    // within this test.
    qputenv("ZELTO_MAIL_WEB_BASE", "http://127.0.0.1:9/web/");
    EXPECT_EQ(ReaderShare::webAddress(m, QStringLiteral("INBOX")), QStringLiteral("http://127.0.0.1:9/web/#inbox/42"));
    // A base with the file scheme is ignored and the default address is used again.
    qputenv("ZELTO_MAIL_WEB_BASE", "file:///etc");
    EXPECT_EQ(ReaderShare::webAddress(m, QStringLiteral("INBOX")), QStringLiteral("https://mail.orvane.jp/#inbox/42"));
    // The environment belongs to the whole process, so a value left behind would reach tests that
    // run later.
    qunsetenv("ZELTO_MAIL_WEB_BASE");
}

TEST(ReaderShareLink, InfoLine) {
    const L l;
    // The expiry arrives as UTC text and is shown in local time, so the expected value is
    // converted the same way.
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-01-09T10:00:00Z"), Qt::ISODate).toLocalTime();
    EXPECT_EQ(ReaderShare::shareInfo(l, Json{{"hasPassword", true}, {"expiresAt", "2026-01-09T10:00:00Z"}}),
              QStringLiteral("🔒 Password protected · Expires ") + longDate(l, at));
    // Only a boolean true counts as a password; the string "yes" doesn't bring up the lock.
    EXPECT_EQ(ReaderShare::shareInfo(l, Json{{"hasPassword", "yes"}, {"expiresAt", "2026-01-09T10:00:00Z"}}),
              QStringLiteral("Expires ") + longDate(l, at));
    // An unreadable or missing date leaves the label with nothing after it, and no error is
    // raised.
    EXPECT_EQ(ReaderShare::shareInfo(l, Json{{"expiresAt", "soon"}}), QStringLiteral("Expires "));
    EXPECT_EQ(ReaderShare::shareInfo(l, Json::object()), QStringLiteral("Expires "));
}

// Uses the mail fixture because this test needs a signed-in account and writes to the attachment
// folder.
class ReaderPrintFileTest : public MailKitTest {};

TEST_F(ReaderPrintFileTest, WrittenPrivatelyAndReplacedByTheNextPrint) {
    signIn();
    const L l;
    MailMessage m = mail("Plan", "first");
    const QString path = ReaderShare::writePrintFile(m, l, false);
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Plan.html"));
    EXPECT_TRUE(path.startsWith(AttachmentFiles::dir()));
    // The mask leaves only the read rights of group and others, and both must be absent.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
    // The subject is unchanged, so the file name and path are too, and the second print must
    // overwrite the first.
    m.text = QStringLiteral("second");
    EXPECT_EQ(ReaderShare::writePrintFile(m, l, false), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the whole content shows that nothing of the first print remains.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), ReaderShare::printDocument(m, l, false));
}

} // namespace
} // namespace ormail_kit::test
