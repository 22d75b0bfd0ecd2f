/*
 * Checks the conversion of HTML mail to plain text through one table of input and expected output.
 * The rows cover line breaks, block ends, dropped scripts and styles, entities and blanks, and
 * each runs on its own, with no shared state.
 */
#include "ormail_kit/src/core/html_to_text.h"

#include <gtest/gtest.h>

namespace ormail_kit::test {
namespace {

TEST(MailHtmlToText, CasesAsATable) {
    struct Case {
        const char *name;
        const char *html;
        const char *text;
    };
    // Several rows fix an order of steps. "&amp;lt;" becomes "<" because the ampersand is decoded
    // first and the resulting "&lt;" after it. Tags must go before entities are decoded, or the
    // "<" from "5 &lt; 6" could be taken for markup. Four breaks shrink to two newlines, while
    // blanks inside a line stay.
    const Case cases[] = {
        {"empty", "", ""},
        {"plain text", "hello", "hello"},
        {"br", "one<br>two", "one\ntwo"},
        {"br with slash", "one<br/>two", "one\ntwo"},
        {"br with blanks before the slash", "one<br   />two", "one\ntwo"},
        {"br in capitals", "one<BR>two", "one\ntwo"},
        {"closed blocks, final newline trimmed", "<p>first</p><div>second</div>", "first\nsecond"},
        {"list items and headings", "<ul><li>a</li><li>b</li></ul><H2>c</H2>", "a\nb\nc"},
        {"table rows", "<table><tr><td>x</td></tr><tr><td>y</td></tr></table>", "x\ny"},
        {"style with rules", "<style type=\"text/css\">p { color: red; }</style>Body", "Body"},
        {"script in capitals", "<SCRIPT>alert('<b>x</b>')</SCRIPT>after", "after"},
        {"script ends at its own closing tag", "<script>a</style>b</script>c", "c"},
        {"four breaks: one blank line", "a<br><br><br><br>b", "a\n\nb"},
        {"two breaks stay", "a<br><br>b", "a\n\nb"},
        {"other tags go", "<b>bold</b> and <a href=\"x\">link</a>", "bold and link"},
        {"lt", "5 &lt; 6", "5 < 6"},
        {"double escape", "&amp;lt;", "<"},
        {"the six entities", "a&nbsp;b &amp; &lt;&gt; &quot;q&quot; &#39;s&#39;", "a b & <> \"q\" 's'"},
        {"other entities untouched", "caf&eacute; &#233;", "caf&eacute; &#233;"},
        {"lone less-than", "a < b and more", "a < b and more"},
        {"inner blanks kept", "  a   b  ", "a   b"},
        {"table text with markup", "The preview could not be generated.<br>Use the download button.",
         "The preview could not be generated.\nUse the download button."},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
    for (const Case &c : cases) EXPECT_EQ(htmlToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.name;
}

} // namespace
} // namespace ormail_kit::test
