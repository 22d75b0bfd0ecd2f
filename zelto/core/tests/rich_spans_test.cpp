/*
 * Checks how a message text is cut into styled spans, how block markup is simplified beforehand,
 * which link counts as the first one, and how the inline matcher behaves on odd and very long
 * input. Spans are printed as short strings, so a test compares a whole list at once and a failure
 * shows the role, text, style and target together. The matcher is held against a regular
 * expression on fixed and random texts, then timed on texts built to provoke rescanning. The tests
 * share constants but no changing state, so they can run in any order.
 */
#include "zelto/core/rich_spans.h"

#include "zelto/core/config.h"
#include "zelto/core/drawing_bom.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

const QColor kSpansLink(0x0A, 0x58, 0xCA);

// One span as (text, role, style, target): "role:text{style}[target]".
QString spansShow(const RichSpan &s) {
    // Indexed by the numeric value of the role, so the order here has to follow the enum, and a
    // new role needs a name at its place.
    static const char *roles[] = {"text", "link", "image", "button", "mention"};
    QStringList st;
    if (s.style.color) st << QStringLiteral("c=") + s.style.color->name(QColor::HexArgb);
    if (s.style.background) st << QStringLiteral("bg=") + s.style.background->name(QColor::HexArgb);
    // A weight of 0 counts as not set and is left out, as are unset colours and false flags, so an
    // unstyled span prints without braces.
    if (s.style.weight) st << QStringLiteral("w=") + QString::number(s.style.weight);
    if (s.style.underline) st << QStringLiteral("u");
    if (s.style.monospace) st << QStringLiteral("mono");
    QString out = QString::fromLatin1(roles[static_cast<int>(s.role)]) + u':' + s.text;
    if (!st.isEmpty()) out += u'{' + st.join(u' ') + u'}';
    if (!s.target.isEmpty()) out += u'[' + s.target + u']';
    if (s.userId) out += u'@' + QString::number(s.userId);
    return out;
}

// The options are taken by value: the link colour filled in below does not reach the caller's
// copy, which a test may go on changing and reuse. A valid colour given by the caller is kept.
QStringList spansOf(const QString &text, RichSpanOptions o = {}) {
    if (!o.linkColor.isValid()) o.linkColor = kSpansLink;
    QStringList out;
    for (const RichSpan &s : richSpans(text, o)) out << spansShow(s);
    return out;
}

// These suffixes must match the order spansShow writes in: colour, background, weight, underline,
// monospace. Colours print alpha first, so the opaque link colour 0A58CA becomes #ff0a58ca.
const QString spansL = QStringLiteral("{c=#ff0a58ca w=500 u}");
const QString spansBold = QStringLiteral("{w=600}");
const QString spansHit = QStringLiteral("{c=#ff0f172a bg=#fffde68a}");

// In both the text and the expected spans, %1 stands for the configured host, which is filled in
// when the case runs.
struct RichSpanCase {
    const char *name;
    QString text;
    QStringList spans;
};

TEST(RichSpansTest, InlineMarkupBecomesSpansInTextOrder) {
    // With unbalanced asterisks the leftover ones stay as text. In "***x***" the match runs from
    // index 1 to 6, covering "**x**", so one asterisk remains on either side. In "**a*b" the
    // double opener finds no partner, so the first asterisk is text and "*a*" matches instead.
    const QList<RichSpanCase> cases = {
        {"plain", QStringLiteral("hello"), {QStringLiteral("text:hello")}},
        {"bare address and full stop", QStringLiteral("see https://a.test/x."),
         {QStringLiteral("text:see "), QStringLiteral("link:https://a.test/x") + spansL + QStringLiteral("[https://a.test/x]"), QStringLiteral("text:.")}},
        {"address in parentheses", QStringLiteral("(https://a.test/x)."),
         {QStringLiteral("text:("), QStringLiteral("link:https://a.test/x") + spansL + QStringLiteral("[https://a.test/x]"), QStringLiteral("text:).")}},
        {"markdown link", QStringLiteral("[Docs](https://a.test/d) ok"),
         {QStringLiteral("link:Docs") + spansL + QStringLiteral("[https://a.test/d]"), QStringLiteral("text: ok")}},
        {"markdown link to a picture stays a link", QStringLiteral("[pic](https://a.test/p.png)"),
         {QStringLiteral("link:pic") + spansL + QStringLiteral("[https://a.test/p.png]")}},
        {"bare picture address", QStringLiteral("https://a.test/p.PNG?x=1"), {QStringLiteral("image:[https://a.test/p.PNG?x=1]")}},
        {"markdown image", QStringLiteral("![alt](https://a.test/q.jpg)"), {QStringLiteral("image:[https://a.test/q.jpg]")}},
        {"capital scheme is no link", QStringLiteral("HTTPS://a.test"), {QStringLiteral("text:HTTPS://a.test")}},
        {"bold and emphasis alike", QStringLiteral("**a** *b*"),
         {QStringLiteral("text:a") + spansBold, QStringLiteral("text: "), QStringLiteral("text:b") + spansBold}},
        {"address in bold is bold", QStringLiteral("**https://a.test**"), {QStringLiteral("text:https://a.test") + spansBold}},
        {"code", QStringLiteral("run `ls -l`"), {QStringLiteral("text:run "), QStringLiteral("text:ls -l{bg=#14000000 mono}")}},
        {"unbalanced asterisks", QStringLiteral("**a*b"), {QStringLiteral("text:*"), QStringLiteral("text:a") + spansBold, QStringLiteral("text:b")}},
        {"nested asterisks", QStringLiteral("***x***"), {QStringLiteral("text:*"), QStringLiteral("text:x") + spansBold, QStringLiteral("text:*")}},
        {"unclosed bracket", QStringLiteral("[a](https://a.test"), {QStringLiteral("text:[a]("), QStringLiteral("link:https://a.test") + spansL + QStringLiteral("[https://a.test]")}},
        {"drawing link with its text", QStringLiteral("[Open](https://%1/api/ai/drawing_bom.php?id=0123456789abcdef0123456789ABCDEF&action=case)"),
         {QStringLiteral("button:Open{c=#ff0a58ca}[https://%1/api/ai/drawing_bom.php?id=0123456789abcdef0123456789ABCDEF&action=case]")}},
        {"bare drawing link", QStringLiteral("https://%1/system/api/ai/drawing_bom.php?id=0123456789abcdef0123456789abcdef&action=plandra"),
         {QStringLiteral("button:Plandraで開く{c=#ff0a58ca}[https://%1/system/api/ai/drawing_bom.php?id=0123456789abcdef0123456789abcdef&action=plandra]")}},
    };
    const QString host = AppConfig::revaveHost();
    for (const RichSpanCase &c : cases) {
        QStringList want;
        // The replacement works in place, so it is made on a copy of the constant string. Strings
        // without %1 pass through unchanged.
        for (const QString &s : c.spans) want << QString(s).replace(QStringLiteral("%1"), host);
        EXPECT_EQ(spansOf(QString(c.text).replace(QStringLiteral("%1"), host)), want) << c.name;
    }
}

TEST(RichSpansTest, MentionsAndTheHighlightMarkOnlyOrdinaryText) {
    // The keys are user ids. Aiko has the id set as meId below, so one text covers both a mention
    // of me and a mention of somebody else.
    auto names = std::make_shared<NameMap>(NameMap{{5, QStringLiteral("Ken")}, {7, QStringLiteral("Aiko")}});
    RichSpanOptions o;
    o.mentionNames = names;
    o.meId = 7;
    o.mentionTaps = true;
    // Somebody else's message: only the mention of me is tinted.
    EXPECT_EQ(spansOf(QStringLiteral("hi @Ken and @Aiko"), o),
              (QStringList{QStringLiteral("text:hi "), QStringLiteral("mention:@Ken{c=#ff0a58ca w=700}@5"),
                           QStringLiteral("text: and "), QStringLiteral("mention:@Aiko{c=#ff0a58ca bg=#290a58ca w=700}@7")}));
    // My own message: every mention gets the given background.
    o.mentionBackground = QColor(255, 255, 255, 51);
    o.mentionColor = QColor(Qt::white);
    // Ken is not me, yet the background applies because it was given explicitly. Its alpha of 51
    // is 33 in hex, hence #33ffffff.
    EXPECT_EQ(spansOf(QStringLiteral("@Ken"), o), QStringList{QStringLiteral("mention:@Ken{c=#ffffffff bg=#33ffffff w=700}@5")});

    RichSpanOptions h;
    h.highlight = QStringLiteral("ab");
    // The search ignores case, so "AB" is hit by "ab". The same letters in bold, code and a link
    // keep their own style.
    EXPECT_EQ(spansOf(QStringLiteral("AB ab **ab** `ab` [ab](https://a.test)"), h),
              (QStringList{QStringLiteral("text:AB") + spansHit, QStringLiteral("text: "), QStringLiteral("text:ab") + spansHit,
                           QStringLiteral("text: "), QStringLiteral("text:ab") + spansBold, QStringLiteral("text: "),
                           QStringLiteral("text:ab{bg=#14000000 mono}"), QStringLiteral("text: "),
                           QStringLiteral("link:ab") + spansL + QStringLiteral("[https://a.test]")}));
}

TEST(RichSpansTest, BlockMarkupIsSimplifiedOnlyWhenTriggered) {
    // The pairs show what sets the rewriting off. Five newlines shrink to two below a heading but
    // stay as they are in a text without a trigger. A "*" bullet is converted only because a "-"
    // bullet stands in the same text, and its indent is kept. Bold marks inside a heading are
    // dropped, since the whole line becomes bold.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("## Plan **now**\n- one\n- two"), QStringLiteral("**Plan now**\n• one\n• two")},
        {QStringLiteral("* one\n* two"), QStringLiteral("* one\n* two")},
        {QStringLiteral("# T\n\n\n\n\nx"), QStringLiteral("**T**\n\nx")},
        {QStringLiteral("a\n\n\n\n\nb"), QStringLiteral("a\n\n\n\n\nb")},
        {QStringLiteral("a\n---\nb"), QStringLiteral("a\n\nb")},
        {QStringLiteral("-  x\n  * y\n####### no"), QStringLiteral("• x\n  • y\n####### no")},
    };
    for (const auto &[in, out] : cases) EXPECT_EQ(blockMarkdown(in), out) << in.toStdString();
    // Bullets written with "*" and no other trigger keep their asterisks, which pair up as emphasis on one line.
    EXPECT_EQ(spansOf(QStringLiteral("* a *b*")), (QStringList{QStringLiteral("text: a ") + spansBold, QStringLiteral("text:b*")}));
}

TEST(RichSpansTest, FirstLinkSkipsPicturesAndDrawingLinks) {
    const QString drawing = QStringLiteral("https://") + AppConfig::revaveHost() +
                            QStringLiteral("/api/ai/drawing_bom.php?id=0123456789abcdef0123456789abcdef&action=case");
    EXPECT_EQ(firstLink(QStringLiteral("![a](https://a.test/i.png) then https://b.test/page.")), QStringLiteral("https://b.test/page"));
    // Qt treats a null and an empty string as equal, so this accepts either as "no link".
    EXPECT_EQ(firstLink(QStringLiteral("only ") + drawing), QString());
    // A bare picture address is passed over just like one in image markup, while the target of a
    // markdown link counts.
    EXPECT_EQ(firstLink(QStringLiteral("https://a.test/p.jpg and [x](https://c.test)")), QStringLiteral("https://c.test"));
    EXPECT_EQ(firstLink(QStringLiteral("none here")), QString());
    // Not drawing links: another action, an id of 31 digits, a port, plain http.
    for (const QString &other : {QString(drawing).replace(QStringLiteral("case"), QStringLiteral("view")),
                                 QString(drawing).replace(QStringLiteral("id=0"), QStringLiteral("id=")),
                                 QString(drawing).replace(AppConfig::revaveHost(), AppConfig::revaveHost() + QStringLiteral(":8443")),
                                 QString(drawing).replace(QStringLiteral("https"), QStringLiteral("http"))})
        EXPECT_FALSE(drawingBomAction(other)) << other.toStdString();
}

// The hand-made matcher finds what a global search with the pattern finds.
TEST(RichSpansTest, TheMatcherAgreesWithThePattern) {
    // The option makes classes such as \s follow Unicode instead of ASCII. The texts below contain
    // U+3000 and U+00A0, which are spaces only in that reading.
    static const QRegularExpression re(QString::fromUtf16(kInlinePattern), QRegularExpression::UseUnicodePropertiesOption);
    QStringList texts = {QStringLiteral("a [b](https://c) ![d](http://e) **f** *g* `h` https://i.j/k"),
                         QStringLiteral("![](https://x)[y](https://z)\n**a\nb** `c\nd` *e*"),
                         QStringLiteral("https://a\u3000b https://c\u00a0d")};
    const QString alphabet = QStringLiteral("![]()*`\n h:/ps.tx\u3000");
    // The fixed seed yields the same texts on every run, so a failure can be repeated.
    QRandomGenerator rng(27);
    for (int i = 0; i < 3000; ++i) {
        QString t;
        const int n = rng.bounded(1, 40);
        for (int k = 0; k < n; ++k) {
            // The scheme is inserted whole about one time in six. Drawn letter by letter from the
            // 18 characters, its eight would line up about once in 11 billion tries, and addresses
            // would go practically untested.
            if (rng.bounded(6) == 0) t += QStringLiteral("https://");
            else t += alphabet[rng.bounded(static_cast<int>(alphabet.size()))];
        }
        texts << t;
    }
    for (const QString &t : texts) {
        QStringList want, got;
        for (auto it = re.globalMatch(t); it.hasNext();) {
            const auto m = it.next();
            want << QStringLiteral("%1-%2").arg(m.capturedStart()).arg(m.capturedEnd());
        }
        for (const InlineMatch &m : inlineMatches(t)) got << QStringLiteral("%1-%2").arg(m.start).arg(m.end);
        ASSERT_EQ(got, want) << t.toStdString();
    }
}

// Texts that would take quadratic time with a backtracking search finish at once.
TEST(RichSpansTest, LongAndUnbalancedTextsTakeLinearTime) {
    const int n = 200000;
    // Each divisor is the length of the repeated piece, so every text has about 200000 characters:
    // "**a *b" has six, and 33333 repeats make 199998. For a run of "[", scanning to the end from
    // each bracket would cost some 20 billion steps. The heading before the newlines is there to
    // trigger the collapsing of blank lines.
    const QList<QString> texts = {QString(n, u'['), QString(n, u'*'), QStringLiteral("![").repeated(n / 2),
                                  QStringLiteral("https://a/").append(QStringLiteral(".png?").repeated(n / 5)),
                                  QStringLiteral("# t\n").append(QString(n, u'\n')), QStringLiteral("**a *b").repeated(n / 6),
                                  QStringLiteral("`x *y [z](").repeated(n / 10)};
    QElapsedTimer timer;
    timer.start();
    for (const QString &t : texts) {
        RichSpanOptions o;
        // With a highlight set, cutting ordinary text at its hits is timed too.
        o.highlight = QStringLiteral("a");
        (void)richSpans(t, o);
        (void)firstLink(t);
    }
    // A quadratic pass over these would take hours; a linear one well under a second.
    EXPECT_LT(timer.elapsed(), 20000);
}

} // namespace
} // namespace zelto::test
