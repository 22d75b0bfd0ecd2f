#include "ormail_kit/src/core/rich_body.h"

#include <gtest/gtest.h>


namespace ormail_kit {
namespace {

using Flags = std::vector<int>;

// A controller holding `text` with `flags`, the cursor at the end.
std::unique_ptr<RichBodyController> body(const QString &text, Flags flags = {}, QStringList links = {}) {
    auto c = std::make_unique<RichBodyController>();
    flags.resize(size_t(text.size()), 0);
    links.resize(text.size());
    c->_write(text, flags, links, RichSelection::collapsed(int(text.size())));
    return c;
}

// What the text field would report after typing `typed` at the cursor.
void type(RichBodyController &c, const QString &typed) {
    const int at = c.selection().base;
    c.setValue(c.text().left(at) + typed + c.text().mid(at), RichSelection::collapsed(at + int(typed.size())));
}

TEST(RichBodyModel, AnEditHintGivesTheSameStylesAndAWrongOneIsIgnored) {
    // Typing "q" after "ab" of "abab": the field reports 2 units replaced by 3.
    for (const bool hinted : {false, true}) {
        auto c = body(QStringLiteral("abab"), {1, 1, 2, 2});
        if (hinted) c->setEditHint(1, 2, 3);
        c->setValue(QStringLiteral("abqab"), RichSelection::collapsed(3));
        EXPECT_EQ(c->flags(), (Flags{1, 1, 1, 2, 2})) << hinted;
        EXPECT_EQ(c->lastChange().start, 2) << hinted;
        EXPECT_EQ(c->lastChange().end, 3) << hinted;
    }
    // The report never moves the edit: the scans still run past it over equal letters.
    for (const bool hinted : {false, true}) {
        auto c = body(QStringLiteral("aa"), {1, 0});
        c->setSelection(RichSelection::collapsed(1));
        if (hinted) c->setEditHint(1, 0, 1);
        c->setValue(QStringLiteral("aaa"), RichSelection::collapsed(2));
        EXPECT_EQ(c->flags(), (Flags{1, 0, 0})) << hinted;
    }
    // A report that does not add up is left aside, and a hint serves one edit only.
    auto w = body(QStringLiteral("abab"), {1, 1, 2, 2});
    w->setEditHint(0, 1, 5);
    w->setValue(QStringLiteral("abqab"), RichSelection::collapsed(3));
    EXPECT_EQ(w->flags(), (Flags{1, 1, 1, 2, 2}));
    w->setEditHint(0, 0, 1);
    w->setSelection(RichSelection::collapsed(0));
    w->setValue(QStringLiteral("abqabz"), RichSelection::collapsed(6));
    EXPECT_EQ(w->flags(), (Flags{1, 1, 1, 2, 2, 2}));
}

TEST(RichBodyModel, RemapKeepsStylesWithTheirCharacters) {
    // Deleting either of two equal letters drops the entry right after the common prefix.
    for (const int deleted : {1, 2}) {
        auto c = body(QStringLiteral("xaay"), {0, 1, 2, 0});
        QString t = c->text();
        t.remove(deleted, 1);
        c->setValue(t, RichSelection::collapsed(deleted));
        EXPECT_EQ(c->flags(), (Flags{0, 1, 0})) << deleted;
    }
    // Typing continues the style before the cursor; at the start it is plain.
    auto c = body(QStringLiteral("ab"), {1, 1});
    type(*c, QStringLiteral("c"));
    EXPECT_EQ(c->flags(), (Flags{1, 1, 1}));
    c->setSelection(RichSelection::collapsed(0));
    type(*c, QStringLiteral("z"));
    EXPECT_EQ(c->flags(), (Flags{0, 1, 1, 1}));
    // A pending style wins once, then the next edit follows the text again.
    auto p = body(QStringLiteral("ab"));
    p->toggle(RichBodyController::kBold);
    EXPECT_EQ(p->styleAtCursor(), RichBodyController::kBold);
    p->setSelection(RichSelection::collapsed(1));  // moving keeps it
    EXPECT_EQ(p->pending(), RichBodyController::kBold);
    type(*p, QStringLiteral("X"));
    EXPECT_EQ(p->flags(), (Flags{0, 1, 0}));
    EXPECT_EQ(p->pending(), -1);
    // A link is never inherited by the next letter.
    auto l = body(QStringLiteral("ab"), {0, 0}, {QStringLiteral("https://x"), QStringLiteral("https://x")});
    type(*l, QStringLiteral("c"));
    EXPECT_EQ(l->links(), (QStringList{QStringLiteral("https://x"), QStringLiteral("https://x"), QString()}));
    // Replacing an emoji by one with the same high surrogate styles both halves alike.
    auto e = body(QStringLiteral("a\U0001F600"));
    e->toggle(RichBodyController::kItalic);
    e->setValue(QStringLiteral("a\U0001F601"), RichSelection::collapsed(3));
    EXPECT_EQ(e->flags(), (Flags{0, 2, 2}));
    // Deleting a selection, and a change of the cursor alone.
    auto d = body(QStringLiteral("hello world"), {1, 1, 1, 1, 1, 0, 2, 2, 2, 2, 2});
    d->setValue(QStringLiteral("held"), RichSelection::collapsed(3));
    EXPECT_EQ(d->flags(), (Flags{1, 1, 1, 2}));
}

TEST(RichBodyModel, ToggleAndStyleAtCursor) {
    auto c = body(QStringLiteral("abcd"), {1, 1, 0, 0});
    c->setSelection({0, 4});
    EXPECT_EQ(c->styleAtCursor(), 0);  // only part is bold
    c->toggle(RichBodyController::kBold);
    EXPECT_EQ(c->flags(), (Flags{1, 1, 1, 1}));
    EXPECT_EQ(c->styleAtCursor(), RichBodyController::kBold);
    c->toggle(RichBodyController::kBold);
    EXPECT_EQ(c->flags(), (Flags{0, 0, 0, 0}));
    // A pending style shows over a selection until the text changes; toggling the range leaves it.
    c->setSelection(RichSelection::collapsed(2));
    c->toggle(RichBodyController::kUnderline);
    c->setSelection({0, 2});
    EXPECT_EQ(c->styleAtCursor(), RichBodyController::kUnderline);
    c->toggle(RichBodyController::kItalic);
    EXPECT_EQ(c->flags(), (Flags{2, 2, 0, 0}));
    EXPECT_EQ(c->pending(), RichBodyController::kUnderline);
    c->clearFormat();
    EXPECT_EQ(c->pending(), -1);
    // Without a selection, the end of the text counts.
    auto n = body(QStringLiteral("ab"), {0, 1});
    n->setSelection({});
    EXPECT_EQ(n->styleAtCursor(), 0);
    n->toggle(RichBodyController::kItalic);
    EXPECT_EQ(n->pending(), RichBodyController::kBold | RichBodyController::kItalic);
}

TEST(RichBodyModel, ListsAsATable) {
    struct Case {
        const char *text;
        RichSelection selection;
        bool numbered;
        const char *after;
        RichSelection selectionAfter;
    };
    const Case cases[] = {
        {"a\nb\nc", {0, 5}, false, "• a\n• b\n• c", {2, 11}},
        {"• a\n• b\n• c", {0, 11}, false, "a\nb\nc", {0, 5}},
        {"• a\nb\n• c", {0, 9}, true, "1. a\n2. b\n3. c", {3, 14}},
        {"4. x\na\nb", {5, 8}, true, "4. x\n5. a\n6. b", {8, 14}},
        {"a\nb", RichSelection::collapsed(1), false, "• a\nb", RichSelection::collapsed(3)},
        // a selection that ends right after a line feed takes the next line too
        {"a\nb\nc", {0, 2}, false, "• a\n• b\nc", {2, 6}},
        // a cursor inside a prefix lands at the start of the content
        {"• a\nb", RichSelection::collapsed(1), true, "1. a\nb", RichSelection::collapsed(3)},
    };
    for (const Case &c : cases) {
        auto b = body(QString::fromUtf8(c.text));
        b->setSelection(c.selection);
        b->toggleList(c.numbered);
        EXPECT_EQ(b->text(), QString::fromUtf8(c.after)) << c.text;
        EXPECT_EQ(b->selection(), c.selectionAfter) << c.text;
        for (int i = 0; i < int(b->text().size()); ++i)
            if (b->text().mid(i, 2) == QStringLiteral("\u2022 ")) EXPECT_EQ(b->flags()[size_t(i)], 0);
    }
}

TEST(RichBodyModel, ClearFormatAndLinks) {
    auto c = body(QStringLiteral("• ab\ncd\n• ef"), {0, 0, 1, 1, 0, 2, 2, 0, 0, 0, 4, 4});
    c->setSelection({3, 6});  // "b\nc": two lines
    c->clearFormat();
    EXPECT_EQ(c->text(), QStringLiteral("ab\ncd\n• ef"));
    EXPECT_EQ(c->flags(), (Flags{1, 0, 0, 0, 2, 0, 0, 0, 4, 4}));
    c->setSelection(RichSelection::collapsed(0));
    c->clearFormat();  // the whole body
    EXPECT_EQ(c->text(), QStringLiteral("ab\ncd\nef"));
    EXPECT_EQ(c->flags(), Flags(8, 0));

    auto l = body(QStringLiteral("see it"), {0, 0, 0, 0, 1, 1});
    l->setSelection({4, 6});
    l->applyLink(QStringLiteral("https://a.example"));
    EXPECT_EQ(l->links()[4], QStringLiteral("https://a.example"));
    EXPECT_EQ(l->links()[3], QString());
    EXPECT_EQ(l->flags()[4], 1);  // styles stay
    l->setSelection(RichSelection::collapsed(3));
    l->applyLink(QStringLiteral("u"));
    EXPECT_EQ(l->text(), QStringLiteral("seeu it"));
    EXPECT_EQ(l->links()[3], QStringLiteral("u"));
    EXPECT_EQ(l->selection(), RichSelection::collapsed(4));
    l->setSelection({});
    l->applyLink(QStringLiteral("ignored"));
    EXPECT_EQ(l->text(), QStringLiteral("seeu it"));

    // The runs a view draws: style, link and composition cut them.
    auto r = body(QStringLiteral("abcd"), {1, 1, 0, 0}, {QString(), QString(), QStringLiteral("L"), QStringLiteral("L")});
    r->setValue(r->text(), RichSelection::collapsed(4), {3, 4});
    EXPECT_EQ(r->buildTextSpan(), (std::vector<RichRun>{{0, 2, 1, {}, false}, {2, 1, 0, QStringLiteral("L"), false},
                                                         {3, 1, 0, QStringLiteral("L"), true}}));
    EXPECT_EQ(r->buildTextSpan(false).size(), 2u);
}

TEST(RichBodyHtml, ExportAsATable) {
    struct Case {
        const char *text;
        Flags flags;
        const char *html;
    };
    const Case cases[] = {
        {"  \n ", {}, ""},
        {"Hi\n• item", {1, 1}, "<b>Hi</b><br><ul><li>item</li></ul>"},
        {"5. a\n6. b", {}, "<ol><li>a</li><li>b</li></ol>"},
        {"a\n\nb", {}, "a<br><br>b"},
        {"• \nx", {}, "<ul><li></li></ul>x"},
        {"<&>\"'", {}, "&lt;&amp;&gt;&quot;&#39;"},
        {"bi", {7, 3}, "<u><i><b>b</b></i></u><i><b>i</b></i>"},
    };
    for (const Case &c : cases) EXPECT_EQ(body(QString::fromUtf8(c.text), c.flags)->toHtml(), QString::fromUtf8(c.html)) << c.text;
    auto linked = body(QStringLiteral("go"), {7, 7}, {QStringLiteral("https://x?a=1&b=2"), QStringLiteral("https://x?a=1&b=2")});
    EXPECT_EQ(linked->toHtml(), QStringLiteral("<a href=\"https://x?a=1&amp;b=2\"><u><i><b>go</b></i></u></a>"));
    // ... and back, the link with a plain ampersand.
    RichBodyController back;
    EXPECT_FALSE(back.setHtml(linked->toHtml()));
    EXPECT_EQ(back.text(), QStringLiteral("go"));
    EXPECT_EQ(back.flags(), (Flags{7, 7}));
    EXPECT_EQ(back.links()[0], QStringLiteral("https://x?a=1&b=2"));
    EXPECT_EQ(back.selection(), RichSelection::collapsed(2));
}

TEST(RichBodyHtml, ImportAsATable) {
    struct Case {
        const char *html;
        const char *text;
        bool image;
    };
    const Case cases[] = {
        {"<b>Hi</b><br><ul><li>item</li></ul>", "Hi\n• item", false},
        {"<ol><li>a</li><li>b</li></ol>", "1. a\n2. b", false},
        {"a<br><br><br><br>b", "a\n\nb", false},
        {"<ul><li>x</li><li></li></ul>", "• x\n•", false},
        {"<p>one</p><p>two</p><div>three</div><h2>four</h2>", "one\ntwo\nthree\nfour", false},
        {"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "ab\nc", false},
        {"<ul><li>a<ol><li>b</li></ol></li><li>c</li></ul>", "• a\n1. b\n• c", false},
        {"x<img src=\"https://t/p.gif\">y", "xy", true},
        {"<script>alert(1)</script><STYLE>p{}</STYLE>ok", "ok", false},
        {"<b>unclosed <i>tags", "unclosed tags", false},
        {"</b></ul>stray", "stray", false},
        {"<!-- note --> a &amp;lt; b &nbsp;&quot;q&quot; &apos;s&#39; &copy;", "<!-- note --> a &lt; b  \"q\" 's' &copy;", false},
        {"<a href=x>bare</a>", "bare", false},
        {"  indented\n  source  \n\n\n\n", "  indented\n  source", false},
        // carriage returns are line feeds, as the editor takes them
        {"x\r\n<a href=\"https://a.test\">link</a>", "x\nlink", false},
        {"a\rb\r\n\r\n\r\n\rc\r\n", "a\nb\n\nc", false},
        {"<span style=\"color:red\">red</span> <font>f</font>", "red f", false},
        // white space may follow "<": "< b >" opens bold
        {"a < b > c", "a  c", false},
    };
    for (const Case &c : cases) {
        const ImportedHtml in = _importHtml(QString::fromUtf8(c.html));
        EXPECT_EQ(in.text, QString::fromUtf8(c.text)) << c.html;
        EXPECT_EQ(in.hasImage, c.image) << c.html;
        EXPECT_EQ(in.flags.size(), size_t(in.text.size())) << c.html;
        EXPECT_EQ(in.links.size(), size_t(in.text.size())) << c.html;
    }
    // Any nesting of the same tags gives the same styles; a prefix is plain.
    const ImportedHtml styled = _importHtml(QStringLiteral("<b><u><i>x</i></u></b><ul><li><strong>y</strong></li></ul>"));
    EXPECT_EQ(styled.flags, (Flags{7, 0, 0, 0, 1}));
    const ImportedHtml anchor = _importHtml(QStringLiteral("<a href=\"https://a\">l</a>n"));
    EXPECT_EQ(anchor.links, (QStringList{QStringLiteral("https://a"), QString()}));
}

TEST(RichBodyHtml, RoundTripsWhatTheEditorMakes) {
    auto c = body(QStringLiteral("Dear <team> & co,\n\n• first\n• second\n1. one\n2. two\nbye"),
                  {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2});
    RichBodyController back;
    back.setHtml(c->toHtml());
    EXPECT_EQ(back.text(), c->text());
    EXPECT_EQ(back.flags(), c->flags());
    EXPECT_EQ(back.toHtml(), c->toHtml());
    EXPECT_EQ(_bodyHtml(QString(), QStringLiteral("<q>")), QStringLiteral("<q>"));
    EXPECT_EQ(_bodyHtml(QStringLiteral("b"), QStringLiteral("<q>")), QStringLiteral("b<br><br><q>"));
    EXPECT_EQ(_bodyHtml(QStringLiteral("b"), QString()), QStringLiteral("b"));
    EXPECT_EQ(_bodyText(QStringLiteral("• a"), QStringLiteral("q")), QStringLiteral("• a\n\nq"));
    EXPECT_EQ(_bodyText(QStringLiteral("a"), QString()), QStringLiteral("a"));
}

} // namespace
} // namespace ormail_kit
