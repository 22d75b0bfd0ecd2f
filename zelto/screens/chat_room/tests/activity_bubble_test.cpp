/*
 * Checks which form the activity bubble of a conversation takes and how its host follows the
 * engine. The first test builds bubbles straight from lists of activities, and the second feeds
 * raw text to the draft renderer alone. The last one changes the engine's activities and messages
 * and looks at the host right after each change. The tests that need the engine share its
 * process-wide instance and the app language, so their fixture resets both around each test.
 */
#include "zelto/screens/chat_room/activity_bubble.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/widgets/activity_ticker.h"
#include "zelto/widgets/agent_name.h"
#include "zelto/widgets/gen_placeholder.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace zelto::test {
namespace {

// Resets the engine before and after each test and pins the language to English, since the
// expected labels are English text. Pending events are run before the language and the engine are
// put back, so late work of a test still meets the state it was written for.
class ActivityBubbleTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        testing_support::pumpEvents();
        AppLang::code().set(savedLang);
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    // Builds an activity with only the four fields the cases vary. The rest keep their defaults,
    // so a test that needs an agent or an ended draft sets that flag itself.
    static Activity act(qint64 id, const QString &name, const QString &phase, const QString &draft = {}) {
        Activity a;
        a.userId = id;
        a.userName = name;
        a.phase = phase;
        a.text = draft;
        return a;
    }
    QString savedLang;
};

TEST_F(ActivityBubbleTest, FormsAndTexts) {
    using Form = ActivityBubble::Form;
    struct Case {
        const char *what;
        QList<Activity> list;
        Form form;
        const char *key;
        QString label;  // the typing bubble's text
    };
    Activity agent = act(3, "Helper", "searching");
    // Only this flag separates the agent from a person here: the same phase then gives a label
    // without the name, because the name is shown by a widget of its own.
    agent.isAgent = true;
    // The cases pin the order of choice: a lone draft wins over the image phase, a lone dxf phase
    // shows the generation form, and two activities fall back to the typing form even if one has a
    // draft. A blank name is shown as three dots.
    const QList<Case> cases = {
        {"draft even while imaging", {act(3, "Helper", "image", "Here is")}, Form::Draft, "agent-draft", {}},
        {"dxf without a draft", {act(3, "Helper", "dxf")}, Form::Generation, "gen-activity-dxf", {}},
        {"one person", {act(4, "Aiko", "typing")}, Form::Typing, "activity-bubble", "Aiko is typing…"},
        {"one without a name", {act(4, " ", "recording")}, Form::Typing, "activity-bubble", "... is recording audio…"},
        {"an agent", {agent}, Form::Typing, "activity-bubble", "is looking it up…"},
        {"two drafts", {act(3, "A", "writing", "x"), act(4, "B", "image")}, Form::Typing, "activity-bubble", "A and B are typing…"},
    };
    for (const Case &c : cases) {
        ActivityBubble bubble(c.list, 400);
        EXPECT_EQ(bubble.form(), c.form) << c.what;
        EXPECT_TRUE(bubble.findChild<QWidget *>(QString::fromLatin1(c.key))) << c.what;
        // The other forms carry no label in the table, so only the typing form has its text
        // compared.
        if (c.form == Form::Typing) {
            EXPECT_EQ(bubble.findChild<ActivityTicker *>(QStringLiteral("activity-bubble-text"))->text(), c.label) << c.what;
        }
    }
    ActivityBubble withAgent({agent}, 400);
    auto *name = withAgent.findChild<AgentName *>();
    ASSERT_TRUE(name);
    EXPECT_EQ(name->name(), QStringLiteral("Helper"));
    EXPECT_TRUE(name->agent());

    ActivityBubble draft({act(3, "Helper", "writing", "Hello <b>there</b>")}, 400);
    auto *text = draft.findChild<QLabel *>(QStringLiteral("agent-draft-text"));
    // Streamed text is never read as markup: its own tags stay text.
    EXPECT_EQ(text->text(), QStringLiteral("Hello &lt;b&gt;there&lt;/b&gt;"));
}

TEST(ActivityDraftTest, TheDraftIsDrawnFromTheMessageSpans) {
    const struct {
        const char *text;
        const char *html;
    } cases[] = {
        {"plain", "plain"},
        {"**bold** and *soft*", "<b>bold</b> and <b>soft</b>"},
        {"run `make` now", "run <code>make</code> now"},
        {"see https://a.test/x?b=1&c=2",
         "see <span style=\"font-weight:500;\"><a href=\"https://a.test/x?b=1&amp;c=2\" style=\"color:#0A58CA;\">"
         "https://a.test/x?b=1&amp;c=2</a></span>"},
        {"<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"},
        {"one\ntwo", "one<br>two"},
    };
    // Escaping and markup have to work together: the & of the link becomes &amp; in both the
    // address and the shown text, while the tags made for bold, code and line breaks stay real.
    // One or two asterisks both give bold.
    for (const auto &c : cases)
        EXPECT_EQ(ActivityBubble::draftHtml(QString::fromUtf8(c.text)), QString::fromUtf8(c.html)) << c.text;
}

TEST_F(ActivityBubbleTest, HostFollowsTheMapAndDropsAnEndedDraftOnceItsMessageArrived) {
    auto &engine = ChatController::I();
    QWidget window;
    window.resize(600, 400);
    auto *host = new ActivityBubbleHost(9, &window);
    window.show();
    testing_support::pumpEvents();
    EXPECT_FALSE(host->bubble());
    EXPECT_FALSE(host->isVisibleTo(&window));

    Activity draft = act(3, "Helper", "writing", "Half");
    // The map is keyed by conversation id, and the host was made for 9. No events are pumped
    // before the check, so the host has to react within the call.
    engine.activities.set({{9, {draft}}});
    ASSERT_TRUE(host->bubble());
    ActivityBubble *first = host->bubble();
    draft.text = QStringLiteral("Half a reply");
    engine.activities.set({{9, {draft}}});
    EXPECT_EQ(host->bubble(), first);  // a growing draft keeps its bubble
    EXPECT_EQ(first->findChild<QLabel *>(QStringLiteral("agent-draft-text"))->text(), QStringLiteral("Half a reply"));

    draft.ended = true;
    engine.activities.set({{9, {draft}}});
    ASSERT_TRUE(host->bubble());  // ended, its message not there yet
    // The message comes from user 3, like the draft, and its text differs by the final full stop,
    // so the draft must not wait for an equal text.
    engine.messagesFor(9)->force({Message::fromJson(Json{{"id", 1}, {"body", "Half a reply."}, {"sender_id", 3}}, 9)});
    EXPECT_FALSE(host->bubble());

    // The generation placeholder for an image.
    Activity image = act(3, "Helper", "image");
    engine.activities.set({{9, {image}}});
    ASSERT_TRUE(host->bubble());
    EXPECT_TRUE(host->bubble()->findChild<GenPlaceholder *>());
    engine.activities.set({});
    EXPECT_FALSE(host->bubble());
}

} // namespace
} // namespace zelto::test
