/*
 * Checks how message text, attachments and stored conversation lines are reduced to one short line
 * of plain text. The text cases go straight to the line cleaner; the later tests go through the
 * message and conversation functions, which fall back step by step when a source yields no line.
 * Expected labels are in English, so the fixture fixes the language for each test.
 */
#include "zelto/core/previews.h"

#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

namespace zelto {
namespace {

class PreviewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The language is shared by the whole process, so the former code is kept here and put
        // back in TearDown for the tests that follow.
        saved_ = AppLang::code().value();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override { AppLang::code().set(saved_); }
    QString saved_;
};

TEST_F(PreviewsTest, TheFirstUsefulLineLosesItsMarkdown) {
    struct Case {
        const char *what;
        QString text;
        QString line;
    };
    // Longer than the default limit. The case expects 199 letters plus the ellipsis, which makes
    // 200 code points in all.
    const QString letters300(300, u'a');
    // The first line with a letter or digit wins. A line of emoji alone is kept in reserve and
    // used if no such line follows, while bare punctuation is not used even then. Entities are
    // decoded in turn: "&amp;lt;" first becomes "&lt;" and then "<". Inside a code fence only the
    // spaces are collapsed, so the asterisks stay.
    const Case cases[] = {
        {"heading", "# Weekly report", "Weekly report"},
        {"quotes, nested", "> > quoted text", "quoted text"},
        {"bullet, then task box", "- [x] done item", "done item"},
        {"numbered", "12) twelfth", "twelfth"},
        {"more than three digits is no number", "1234. year", "1234. year"},
        {"table header", "| Item | Qty |\n|---|---|\n| Bolt | 3 |", "Item · Qty"},
        {"table rule first", "|:--|--:|\n| a | b |", "a · b"},
        {"fence: code kept, spaces collapsed", "```js\n  let   x = **1**;\n```", "let x = **1**;"},
        {"after a closed fence", "```\n```\n**Done**", "Done"},
        {"rule only", "***", ""},
        {"rule with spaces, then text", "- - -\nnext", "next"},
        {"emoji falls back", "👍", "👍"},
        {"emoji, then a word wins", "🎉\nparty time", "party time"},
        {"link", "See [the report](/r/1)", "See the report"},
        {"image keeps its alternative text", "![chart](a.png) attached", "chart attached"},
        {"bold", "**Done**", "Done"},
        {"single emphasis", "use _this_ one", "use this one"},
        {"emphasis before punctuation", "really *good*.", "really good."},
        {"snake_case stays", "call my_func_name now", "call my_func_name now"},
        {"tags", "<b>bold</b> text", "bold text"},
        {"entities, in order", "a&nbsp;&amp;lt;b", "a <b"},
        {"zero-width and wide spaces", "\u200B\u3000hello\u00A0 \uFEFFworld", "hello world"},
        {"CR and CRLF", "\r\n\rline", "line"},
        {"punctuation only is skipped", "...\n!!!", ""},
        {"blank", "  \n\t ", ""},
        {"300 letters", letters300, QString(199, u'a') + QStringLiteral("…")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(usefulPreviewLine(c.text), c.line);
    }
}

TEST_F(PreviewsTest, CuttingCountsCodePointsAndNeverSplitsAPair) {
    // One code point, but two UTF-16 code units in a QString; counting units would cut in the
    // wrong place.
    const QString face = QStringLiteral("😀");
    const QString faces = face.repeated(10);  // 10 code points, 20 code units
    EXPECT_EQ(usefulPreviewLine(faces, 10), faces);  // more units than max, not more points
    // The ellipsis counts towards the limit: three faces and "…" make 4.
    EXPECT_EQ(usefulPreviewLine(faces, 4), face.repeated(3) + QStringLiteral("…"));
    // The spaces collapse to "ab cdef", 7 code points. The cut keeps 3, "ab ", and the space is
    // dropped before the ellipsis, so the result may be shorter than the limit.
    EXPECT_EQ(usefulPreviewLine(QStringLiteral("ab  cdef"), 4), QStringLiteral("ab…"));  // trailing space dropped
    // With a limit of 1 the ellipsis takes the only place.
    EXPECT_EQ(usefulPreviewLine(QStringLiteral("abcdef"), 1), QStringLiteral("…"));

    // Hostile input: lone surrogates, a huge text.
    QString lone = QStringLiteral("x");
    // Half of a surrogate pair without its partner; it must come out as the replacement character
    // U+FFFD.
    lone.append(QChar(0xD800));
    lone.append(QStringLiteral("y"));
    EXPECT_EQ(usefulPreviewLine(lone), QStringLiteral("x\uFFFDy"));
    QString huge;
    for (int i = 0; i < 10000; ++i) huge += QStringLiteral("**[x](y)** _a_ <i>\n");
    EXPECT_EQ(usefulPreviewLine(huge), QStringLiteral("x a"));
    // Blank lines are skipped however many there are, so the text after 10000 of them is still
    // found.
    EXPECT_EQ(usefulPreviewLine(QStringLiteral("\n").repeated(10000) + QStringLiteral("end")), QStringLiteral("end"));
}

TEST_F(PreviewsTest, AttachmentLabelsAndTheMessageFallbacks) {
    struct Case {
        const char *what;
        QString mediaType, name, mime, kind;
        QString label;
    };
    // The media type decides first: a sticker stays a sticker although its name and MIME type
    // describe an image. A PDF is recognised by its name, in either case and with spaces trimmed,
    // or by its MIME type.
    const Case cases[] = {
        {"location", "location", "", "", "", "📍 Location"},
        {"sticker", "sticker", "x.png", "image/png", "", "💟 Sticker"},
        {"gif", "gif", "", "", "", "🎞 GIF"},
        {"nothing attached", "", "", "", "", ""},
        {"photo", "", "a.jpg", "image/jpeg", "image", "🖼 Photo"},
        {"video", "", "a.mp4", "video/mp4", "", "🎬 Video"},
        {"audio", "", "a.m4a", "audio/mp4", "", "🎤 Audio"},
        {"pdf by name", "", " report.PDF ", "application/octet-stream", "", "📄 PDF · report.PDF"},
        {"pdf by type", "", "scan", "application/pdf", "", "📄 PDF · scan"},
        {"other file", "", "sheet.xlsx", "", "", "📎 Attachment · sheet.xlsx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Message m;
        m.mediaType = c.mediaType;
        m.attachmentName = c.name;
        m.attachmentMime = c.mime;
        m.attachmentKind = c.kind;
        EXPECT_EQ(attachmentPreviewLabel(m), c.label);
    }
    Message unnamed;
    // A URL alone is enough to count as an attachment; without a name the label ends before the
    // separator.
    unnamed.attachmentUrl = QStringLiteral("/f/1");
    EXPECT_EQ(attachmentPreviewLabel(unnamed), QStringLiteral("📎 Attachment"));

    Message m;
    m.body = QStringLiteral("***");
    m.attachmentName = QStringLiteral("doc.pdf");
    EXPECT_EQ(messagePreview(m), QStringLiteral("📄 PDF · doc.pdf"));  // an empty body line falls to the label
    // Without the name there is no label either, so the alternative text is used, cleaned like a
    // body.
    m.attachmentName.clear();
    m.mediaAlt = QStringLiteral("\n## party cat");
    EXPECT_EQ(messagePreview(m), QStringLiteral("party cat"));
    m.body = QStringLiteral("still here");
    // Deletion outranks everything else, even a body that is still present.
    m.deleted = true;
    EXPECT_EQ(messagePreview(m), QStringLiteral("🚫 This message was deleted"));
}

TEST_F(PreviewsTest, ConversationPreviewPrefersTheStoredLine) {
    Conversation c;
    Message last;
    last.body = QStringLiteral("from the message");
    c.lastMessagePreview = QStringLiteral("> **stored** line");
    EXPECT_EQ(conversationPreview(c, last), QStringLiteral("stored line"));
    c.lastMessagePreview = QStringLiteral("🚫 Esta mensagem foi apagada");  // another language's placeholder
    EXPECT_EQ(conversationPreview(c), QStringLiteral("🚫 This message was deleted"));
    // The stored line is only a rule and gives no text, so the last message is used; without one
    // the preview is empty.
    c.lastMessagePreview = QStringLiteral("---");
    EXPECT_EQ(conversationPreview(c, last), QStringLiteral("from the message"));
    EXPECT_EQ(conversationPreview(c), QString());
}

} // namespace
} // namespace zelto
