/*
 * Checks the action card and the email card through the looks they produce: which ids, texts and
 * taps a payload leads to, and what happens when a tap runs. Pure helpers are tested with value
 * tables, while link handling runs against a fake launcher and a toast host that record the
 * outcome. Toggles and buttons are run straight from the look, and one test clicks a real widget.
 * The deep link store is shared by the whole process, so the routing test resets it before and
 * after use.
 */
#include "zelto/widgets/rich_blocks/action_block.h"

#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "testing/fake_launcher.h"
#include "testing/fixtures.h"

#include "zelto/core/deep_links.h"

#include "framework/toast_host.h"

#include <QTest>
#include <QUrl>

namespace zelto::rich::test {
namespace {

TEST(RichActionValues, HtmlToPlain) {
    // The rows also fix the order of decoding: "&amp;lt;" has to end as "<", so "&amp;" is
    // replaced before "&lt;" is looked for. An entity outside the supported set, such as "&copy;",
    // stays as written, a run of blank lines shrinks to one, and a script tag without its end
    // loses only the tag.
    const std::pair<const char *, const char *> cases[] = {
        {"<p>Hello</p><p>Bye</p>", "Hello\nBye"},
        {"<ul><li>One</li><li>Two</li></ul>", "• One\n• Two"},
        {"a<BR>b<br/>c<br />d", "a\nb\nc\nd"},
        {"<style>p{}</style><SCRIPT type=x>alert(1)\n</script>Text", "Text"},
        {"x &amp;lt;b&amp;gt; y", "x <b> y"},
        {"a&nbsp;&nbsp;b", "a  b"},
        {"&quot;q&quot; &#39;s&apos; &copy;", "\"q\" 's' &copy;"},
        {"<div>a   </div>\n\n\n\n<div>b</div>", "a\n\nb"},
        {"  <h2>Title</h2>  ", "Title"},
        {"<script>unclosed", "unclosed"},
    };
    for (const auto &[in, want] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(htmlToPlain(QString::fromUtf8(in)), QString::fromUtf8(want));
    }
}

TEST(RichActionValues, IconsAndFields) {
    // The last two rows pin the fallback: an empty kind and one in the wrong case both get the
    // same icon as "meeting".
    const std::pair<const char *, char32_t> icons[] = {
        {"email", 0xe10f}, {"task", 0xe1d0}, {"report", 0xe086}, {"ticket", 0xe20f}, {"purchase", 0xe15c},
        {"sns", 0xe235}, {"document", 0xe0cc}, {"calendar", 0xe063}, {"meeting", 0xe1b4}, {"", 0xe1b4}, {"Email", 0xe1b4},
    };
    for (const auto &[kind, icon] : icons) EXPECT_EQ(actionIcon(QString::fromLatin1(kind)), icon) << kind;

    Json fields = Json::array();
    for (int i = 0; i < 10; ++i) fields.push_back({{"label", "L" + std::to_string(i)}, {"value", "V"}});
    // An element with neither label nor value must leave no row, which shifts the later ones up by
    // one.
    fields[1] = {{"label", ""}, {"value", ""}};
    fields[3] = {{"label", "amount"}, {"value", 12.5}};
    fields.push_back("not a map");
    const auto rows = RichActionBlock::fields(Json{{"fields", fields}});
    // Nine of the ten maps have content, so the limit of eight is what ends the list: elements 0
    // and 2 to 8 remain, and L9 is dropped.
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0].first, QStringLiteral("L0"));
    EXPECT_EQ(rows[1].first, QStringLiteral("L2"));
    EXPECT_EQ(rows[2], (QPair<QString, QString>{QStringLiteral("amount"), QStringLiteral("12.5")}));
    EXPECT_EQ(rows[7].first, QStringLiteral("L8"));  // the ninth element
    EXPECT_TRUE(RichActionBlock::fields(Json{{"fields", "x"}}).isEmpty());
    // A numeric zero counts as content, even without a label.
    EXPECT_EQ(RichActionBlock::fields(Json{{"fields", {{{"value", 0}}}}}).size(), 1);
}

class RichActionTest : public RichFixture {
protected:
    QString shownToast() const { return host.isShowing() ? host.currentText() : QString(); }
    testing_support::FakeLauncher launcher;
    // Declared before the toast host, which is built on it; members are also destroyed in reverse
    // order, so the window outlives the host.
    QWidget window;
    framework::ToastHost host{&window};
};

// Own deep links stay inside; web, mail and phone go to the system, and so does the scheme of
// another application, but never one that reaches files or runs script, nor a local path.
TEST_F(RichActionTest, OpenInAppRoutesEachAddress) {
    struct Case {
        const char *address;
        LinkRoute route;
        // Null means that nothing may reach the launcher.
        const char *launched;
        bool toast;
    };
    // Besides the schemes, the rows cover spaces around an address, which are trimmed before
    // launching, a scheme in capitals, and a drive letter that parses like a scheme. Refused
    // addresses show a toast, whereas text that is no usable address is ignored silently.
    const Case cases[] = {
        {" https://example.test/a ", LinkRoute::External, "open https://example.test/a", false},
        {"http://example.test", LinkRoute::External, "open http://example.test", false},
        {"mailto:aiko@zelto.test", LinkRoute::External, "open mailto:aiko@zelto.test", false},
        {"tel:+81312345678", LinkRoute::External, "open tel:+81312345678", false},
        {"zelto://add?c=ABCDEFGH", LinkRoute::DeepLink, nullptr, false},
        {"figma://file/abc?node=1", LinkRoute::External, "open figma://file/abc?node=1", false},
        {" slack://channel?id=C1 ", LinkRoute::External, "open slack://channel?id=C1", false},
        {"ms-settings:privacy", LinkRoute::External, "open ms-settings:privacy", false},
        {"file:///etc/passwd", LinkRoute::Refused, nullptr, true},
        {"FILE:///etc/passwd", LinkRoute::Refused, nullptr, true},
        {"data:text/html;base64,PGI+", LinkRoute::Refused, nullptr, true},
        {"javascript:alert(1)", LinkRoute::Refused, nullptr, true},
        {"vbscript:msgbox(1)", LinkRoute::Refused, nullptr, true},
        {"blob:https://example.test/1", LinkRoute::Refused, nullptr, true},
        {"about:blank", LinkRoute::Refused, nullptr, true},
        {"smb://host/share", LinkRoute::Refused, nullptr, true},
        {"nfs://host/export", LinkRoute::Refused, nullptr, true},
        {"ftp://host/file", LinkRoute::Refused, nullptr, true},
        {"sftp://host/file", LinkRoute::Refused, nullptr, true},
        {"search-ms:query=x", LinkRoute::Refused, nullptr, true},
        {"search:query=x", LinkRoute::Refused, nullptr, true},
        {"ms-msdt:/id", LinkRoute::Refused, nullptr, true},
        {"ms-officecmd:launch", LinkRoute::Refused, nullptr, true},
        {"ms-appinstaller:?source=https://example.test/a", LinkRoute::Refused, nullptr, true},
        {"C:/Windows/notepad.exe", LinkRoute::Refused, nullptr, true},
        {"not an address", LinkRoute::Ignored, nullptr, false},
        {"", LinkRoute::Ignored, nullptr, false},
        {"http://[::1", LinkRoute::Ignored, nullptr, false},
    };
    DeepLinks::I().resetForTesting();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.address);
        // Calls and toast are cleared for each row, or a result from the row before could satisfy
        // or spoil this one.
        launcher.calls.clear();
        host.hideCurrent();
        EXPECT_EQ(linkRoute(QString::fromLatin1(c.address)), c.route);
        testing_support::await(openInApp(QString::fromLatin1(c.address)));
        EXPECT_EQ(launcher.calls, c.launched ? QStringList{QString::fromLatin1(c.launched)} : QStringList{});
        EXPECT_EQ(shownToast(), c.toast ? QStringLiteral("Could not open the link.") : QString());
    }
    // Only one row is a deep link, so finding it here after the whole loop also shows that no
    // later row replaced it.
    ASSERT_TRUE(DeepLinks::I().link().value().has_value());
    EXPECT_EQ(DeepLinks::I().link().value()->toString(), QStringLiteral("zelto://add?c=ABCDEFGH"));
    DeepLinks::I().resetForTesting();

    // The route is still External here; the toast comes from the system's refusal, not from the
    // route check.
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    host.hideCurrent();
    testing_support::await(openInApp(QStringLiteral("tel:+1")));
    EXPECT_EQ(shownToast(), QStringLiteral("Could not open the link."));
}

// The card's two buttons open their own addresses by the links' route; when no application
// takes another application's scheme (or the system fails), the failure toast.
TEST_F(RichActionTest, ActionButtonsOpenTheirLinksOrSayWhyNot) {
    // The two addresses differ so that a mix-up between the buttons would show in the launcher's
    // calls.
    const Json block = {{"link", {{"url", "figma://file/web"}}}, {"app_link", {{"url", "figma://file/app"}}}};
    const RichLook look = RichActionBlock::layout(context(420), block);
    for (const auto &[id, launched] : {std::pair{"rich-action-app", "open figma://file/app"},
                                       std::pair{"rich-action-open", "open figma://file/web"}}) {
        SCOPED_TRACE(id);
        launcher.calls.clear();
        look.tap(QString::fromLatin1(id))->run(nullptr);
        // The tap starts the opening without handing back anything to await, so the event loop has
        // to run before the calls are read.
        testing_support::pumpEvents();
        EXPECT_EQ(launcher.calls.join(u','), QString::fromLatin1(launched));
    }

    // A launcher that answers no and one that throws must end in the same toast, and the exception
    // must not reach the caller.
    for (const auto answer : {testing_support::FakeLauncher::Answer::Refusal, testing_support::FakeLauncher::Answer::Throw}) {
        launcher.next = answer;
        host.hideCurrent();
        testing_support::await(openInApp(QStringLiteral("figma://file/abc")));
        EXPECT_EQ(shownToast(), QStringLiteral("Could not open the link."));
    }
}

TEST_F(RichActionTest, ActionCardPartsByPayload) {
    // The state is one the card has no wording for: its id keeps "DRAFT" as given, while the
    // visible text falls back to "Done".
    const Json block = {{"type", "action"}, {"kind", "meeting"}, {"state", "DRAFT"}, {"title", "Book the room"},
                        {"summary", "Friday 10:00"}, {"fields", {{{"label", "Room"}, {"value", "A-3"}}}},
                        {"link", {{"label", "Calendar"}}}, {"app_link", {{"url", "zelto://tasks/4"}}}};
    const RichLook look = RichActionBlock::layout(context(420), block);
    EXPECT_TRUE(look.has(QStringLiteral("rich-action-meeting")));
    EXPECT_TRUE(look.has(QStringLiteral("rich-action-state-DRAFT")));
    EXPECT_TRUE(look.texts.contains(QStringLiteral("Done")));
    EXPECT_FALSE(look.has(QStringLiteral("rich-action-open")));  // a label without a url
    EXPECT_TRUE(look.has(QStringLiteral("rich-action-app")));
    EXPECT_TRUE(look.texts.contains(QStringLiteral("Open in app")));
    EXPECT_TRUE(look.texts.contains(QStringLiteral("A-3")));

    // With no payload beyond the type, the kind in the id is empty, the state becomes "done", and
    // without any url there is nothing to tap.
    const RichLook bare = RichActionBlock::layout(context(420), Json{{"type", "action"}});
    EXPECT_TRUE(bare.has(QStringLiteral("rich-action-")));
    EXPECT_TRUE(bare.has(QStringLiteral("rich-action-state-done")));
    EXPECT_TRUE(bare.taps.empty());
    const RichLook states = RichActionBlock::layout(context(420), Json{{"state", "error"}, {"link", {{"url", "https://x.test"}}}});
    EXPECT_TRUE(states.has(QStringLiteral("rich-action-state-error")));
    EXPECT_TRUE(states.texts.contains(QStringLiteral("Error")));
    ASSERT_NE(states.tap(QStringLiteral("rich-action-open")), nullptr);
    EXPECT_TRUE(states.texts.contains(QStringLiteral("Open")));
    // The card with a link needs room for its button, which the bare one does not have.
    EXPECT_GT(states.height, bare.height);
}

// The body is cut after six lines (counted in its own style with the pinned
// font) only when it needs more; the toggle shows the rest and back.
TEST_F(RichActionTest, EmailBodyCollapsesAfterSixLines) {
    const auto lines = [](int n) {
        QStringList l;
        for (int i = 1; i <= n; ++i) l << QStringLiteral("Line %1").arg(i);
        return l.join(u'\n').toStdString();
    };
    RichContext ctx = context(360);
    // Six lines is the largest body that stays whole; the seven-line one below is the first to be
    // cut.
    const RichLook six = RichEmailCard::layout(ctx, Json{{"body", lines(6)}}, true);
    EXPECT_TRUE(six.has(QStringLiteral("rich-email-body")));
    EXPECT_FALSE(six.has(QStringLiteral("rich-email-toggle")));

    const RichLook seven = RichEmailCard::layout(ctx, Json{{"body", lines(7)}}, true);
    ASSERT_NE(seven.tap(QStringLiteral("rich-email-toggle")), nullptr);
    EXPECT_TRUE(seven.texts.contains(QStringLiteral("Show all")));
    // The cut is marked by exactly one fade piece over the text.
    const auto fades = std::count_if(seven.pieces.begin(), seven.pieces.end(),
                                     [](const RichPiece &p) { return p.kind == RichPiece::Kind::Fade; });
    EXPECT_EQ(fades, 1);
    // Running the tap changes the kept state, not the look already made. The new look has to come
    // from the same context and body to pick it up, and `seven` stays usable for comparing
    // heights.
    seven.tap(QStringLiteral("rich-email-toggle"))->run(nullptr);
    const RichLook open = RichEmailCard::layout(ctx, Json{{"body", lines(7)}}, true);
    EXPECT_TRUE(open.texts.contains(QStringLiteral("Collapse")));
    EXPECT_GT(open.height, seven.height);

    // One long line that wraps to seven at this width also collapses; the document preview never does.
    QString words;
    for (int i = 0; i < 70; ++i) words += QStringLiteral("word ");
    const RichTextStyle body{13, QFont::Normal, 1.45, QColor()};
    // Counts lines at the width left inside the card, 360 - 24 = 336 px, in the style given above.
    const int n = richLineCount(words, body, 360 - 24, 1);
    // Guards the test itself: if the font fitted the words into six lines, the check for a toggle
    // below would fail for the wrong reason.
    ASSERT_GT(n, 6);
    EXPECT_TRUE(RichEmailCard::layout(ctx, Json{{"body", words.toStdString()}}, true).has(QStringLiteral("rich-email-toggle")));
    // The same words with the last argument false show no toggle, so the flag and not the length
    // decides here.
    EXPECT_FALSE(RichEmailCard::layout(ctx, Json{{"body", words.toStdString()}}, false).has(QStringLiteral("rich-email-toggle")));
}

TEST_F(RichActionTest, EmailCardHeadersBodyAndChips) {
    const RichContext ctx = context(360);
    // Each part takes a different path: the empty "to" is left out, the blank body gives way to
    // the html, a size of 0 adds no label, and a size given as text is read as a number.
    const RichLook full = RichEmailCard::layout(
        ctx,
        Json{{"from", "aiko@zelto.test"}, {"to", ""}, {"cc", "ops@zelto.test"}, {"subject", "Quote"}, {"body", "  "},
             {"html", "<p>Hello</p><p>Bye</p>"},
             {"attachments", {{{"name", "a.pdf"}, {"size", 0}}, {{"name", "b.pdf"}, {"size", "2048"}}, "x"}}},
        true);
    EXPECT_TRUE(full.texts.contains(QStringLiteral("From  aiko@zelto.test")));
    EXPECT_TRUE(full.texts.contains(QStringLiteral("Cc  ops@zelto.test")));
    // Joining the texts first finds the prefix whatever address might follow it.
    EXPECT_FALSE(full.texts.join(u'|').contains(QStringLiteral("To  ")));
    EXPECT_TRUE(full.texts.contains(QStringLiteral("Hello\nBye")));
    EXPECT_TRUE(full.texts.contains(QStringLiteral("a.pdf")));
    EXPECT_TRUE(full.texts.contains(QStringLiteral("b.pdf · ") + bytesLabel(2048)));
    EXPECT_TRUE(full.texts.contains(QString()));  // the element that is no map: an empty chip

    const RichLook subject = RichEmailCard::layout(ctx, Json{{"subject", "Only"}}, true);
    // Comparing the whole list proves that no empty header line or body text slipped in.
    EXPECT_EQ(subject.texts, QStringList{QStringLiteral("Only")});
    EXPECT_FALSE(subject.has(QStringLiteral("rich-email-body")));
}

TEST_F(RichActionTest, EmailCardWidgetExpandsOnItsOwn) {
    QStringList l;
    for (int i = 1; i <= 9; ++i) l << QStringLiteral("Line %1").arg(i);
    RichEmailCard card(Json{{"subject", "S"}, {"body", l.join(u'\n').toStdString()}}, true);
    // The widget gets its full collapsed height, so the toggle near the bottom lies inside it and
    // can take the click.
    card.resize(360, card.heightForWidth(360));
    card.show();
    const int collapsed = card.heightForWidth(360);
    // The pointer leads into the current look and is used only up to the click; the text check at
    // the end asks the card for its look again, as expanding lays it out anew.
    const RichTap *toggle = card.look().tap(QStringLiteral("rich-email-toggle"));
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(&card, Qt::LeftButton, {}, toggle->rect.center().toPoint());
    // No context is passed in by the test, so the card must keep the expanded state itself and
    // answer with a larger height for the same width.
    EXPECT_GT(card.heightForWidth(360), collapsed);
    EXPECT_TRUE(card.look().texts.contains(QStringLiteral("Collapse")));
}

} // namespace
} // namespace zelto::rich::test
