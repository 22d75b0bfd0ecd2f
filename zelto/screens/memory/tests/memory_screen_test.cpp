// The memory screen against the fake chat server on the fake clock: what the
// content shows for each state of the store, the delayed search (one request
// for fast typing, late answers dropped, re-run on a vault switch, results
// that follow changes made elsewhere), the tag row, the card excerpts,
// creating where allowed, and the references row under an assistant reply.

#include "zelto/screens/memory/memory_graph_view.h"
#include "zelto/screens/memory/memory_note_screen.h"
#include "zelto/screens/memory/memory_refs.h"
#include "zelto/screens/memory/memory_screen.h"
#include "zelto/screens/memory/tests/memory_window_fixture.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/message_bubble.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/memory_store.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

using std::chrono::milliseconds;

// Builds the JSON of one note in the server's form. Fields of `extra` are written after the basic
// ones, so a key present in both takes its value from `extra`: {{"folder_id", 4}} adds a field,
// {{"title", "X"}} would replace the title.
Json screenNote(qint64 id, const char *title, Json extra = Json::object()) {
    Json n{{"id", id}, {"title", title}, {"excerpt", std::string("texto de ") + title}, {"updated_at", "2026-03-01 10:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) n[it.key()] = it.value();
    return n;
}

// The answer to memory_list that loaded() scripts. Tags, source label and folder ids are spread so
// that one filter gives one title: "q1" gives Plano, "Reunião" gives Orçamento, folder 0 gives
// Regras. Note 1 links to note 2 by its title, and folder 5 is locked and unreadable.
// `companyCreate` grants or denies creating in the company vault.
Json screenVaults(bool companyCreate = false) {
    return Json{{"personal",
                 {{"notes", Json::array({screenNote(1, "Plano", {{"tags", {"ideia", "q1"}}, {"links", {"Orçamento"}}}),
                                         screenNote(2, "Orçamento", {{"tags", {"verba"}}, {"source_label", "Reunião"}}),
                                         screenNote(3, "Diário")})}}},
                {"company",
                 {{"notes", Json::array({screenNote(10, "Vendas Q1", {{"folder_id", 4}}), screenNote(11, "Regras", {{"folder_id", 0}})})},
                  {"folders", Json::array({{{"id", 4}, {"name", "Vendas"}, {"can_edit", false}},
                                           {{"id", 5}, {"name", "RH"}, {"locked", true}, {"can_read", false}}})},
                  {"can_create", companyCreate}}}};
}

QStringList titles(const QList<MemoryNote> &notes) {
    QStringList out;
    for (const auto &n : notes) out << n.title;
    return out;
}

class MemoryScreenTest : public MemoryWindowFixture {
protected:
    void SetUp() override {
        MemoryWindowFixture::SetUp();
        AppLang::code().set(QStringLiteral("en"));
    }
    MemoryScreen *push(MemoryVault vault = MemoryVault::personal, QString tag = {}) {
        auto *s = new MemoryScreen(vault, std::move(tag));
        framework::detach(window->push(s, QStringLiteral("memory")));
        testing_support::pumpEvents();
        return s;
    }
    // Fills the store before a screen exists, so a test that starts with this finds the notes in
    // place right after push(). The answer has to be scripted before load() sends its request.
    void loaded(bool companyCreate = false) {
        script("memory_list", {ok(screenVaults(companyCreate))});
        settle(MemoryStore::I().load());
    }
    // The titles listed, in order.
    static QStringList listed(MemoryScreen *s) {
        QStringList out;
        for (int r = 0; r < s->model()->count(); ++r) out << s->model()->at(r).note.title;
        return out;
    }
};

TEST_F(MemoryScreenTest, ContentFollowsTheStoreState) {
    struct Case {
        const char *name;
        FakeResponse answer;
        const char *state;
        QString message;
        bool retry;
    };
    const std::vector<Case> cases = {
        {"network", offline(), "error", QStringLiteral("No connection. Try again."), true},
        {"unsupported", FakeResponse::json(Json{{"ok", false}, {"error", "unknown action"}}, 404), "error",
         QStringLiteral("Memory is not enabled on the server yet."), false},
        {"empty", ok(Json{{"personal", {{"notes", Json::array()}}}, {"company", {{"notes", Json::array()}}}}), "empty",
         QStringLiteral("Your memory is empty. Create a note, or long-press a message and choose “Save to memory”."), false},
        {"notes", ok(screenVaults()), "notes", QString(), false},
    };
    bool cached = false;  // a loaded vault is in the user's cache file from then on
    for (const Case &c : cases) {
        MemoryStore::I().resetForTesting();
        signIn();
        // Answers after a while (a dropped connection at once), the spinner shown meanwhile.
        FakeResponse slow = c.answer;
        if (!slow.dropConnection) slow.delay = milliseconds(500);
        script("memory_list", {slow});
        // Requests add up over the cases, so the wait below compares with the count taken before
        // push(), which may already send one.
        const size_t asked = requestsOf("memory_list").size();
        auto *s = push();
        if (!slow.dropConnection) {
            // The order of the cases matters here. "unsupported" and "empty" run with `cached`
            // still false and must show the spinner; "empty" then sets the flag, since its state
            // is not "error", and "notes" skips the check.
            if (!cached) {
                EXPECT_EQ(s->contentState(), QStringLiteral("spinner")) << c.name;
            }
            // The 500 ms count from the moment the request reaches the server. Advancing the clock
            // earlier would use up that time before the answer is queued, and the store would go
            // on loading.
            ASSERT_TRUE(testing_support::pumpUntil([&] { return requestsOf("memory_list").size() > asked; })) << c.name;
            advance(milliseconds(500));
        }
        ASSERT_TRUE(drive([&] { return !MemoryStore::I().loading.value(); })) << c.name;
        testing_support::pumpEvents();
        EXPECT_EQ(s->contentState(), QLatin1String(c.state)) << c.name;
        EXPECT_EQ(s->messageText(), c.message) << c.name;
        EXPECT_EQ(s->retryShown(), c.retry) << c.name;
        cached = cached || s->contentState() != QLatin1String("error");
        window->popToFirst();
        testing_support::pumpEvents();
    }
}

TEST_F(MemoryScreenTest, FastTypingSearchesOnceAndLateAnswersAreDropped) {
    loaded();
    auto *s = push();
    ASSERT_EQ(s->contentState(), QStringLiteral("notes"));
    const auto searches = [this] { return requestsOf("memory_search").size(); };

    // One letter typed and deleted within 250 ms: one run with the empty text, no request.
    s->searchField()->lineEdit()->setText(QStringLiteral("p"));
    // The text is set at 0 ms and cleared at 100 ms, which starts the 250 ms wait again. The run
    // therefore comes at 350 ms and finds an empty field.
    advance(milliseconds(100));
    s->searchField()->lineEdit()->clear();
    advance(milliseconds(250));
    EXPECT_EQ(s->searchNumber(), 1);
    EXPECT_EQ(searches(), 0u);
    EXPECT_FALSE(s->results().has_value());

    // A slow answer for "pla", then a quick one for "orç": only the newer counts.
    script("memory_search", {ok(Json{{"notes", Json::array({screenNote(3, "Diário")})}}, milliseconds(900)),
                             ok(Json{{"notes", Json::array({screenNote(2, "Orçamento")})}}, milliseconds(100))});
    s->searchField()->lineEdit()->setText(QStringLiteral("pl"));
    advance(milliseconds(50));
    s->searchField()->lineEdit()->setText(QStringLiteral("pla"));
    advance(milliseconds(250));
    // The server holds each answer from when the request reaches it.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return searches() == 1u; }));
    // The local results at once.
    ASSERT_TRUE(s->results().has_value());
    // The store finds Plano while the scripted answer holds Diário, so the title listed tells
    // which of the two sources the results came from.
    EXPECT_EQ(titles(*s->results()), QStringList{"Plano"});
    // Counted from the arrival of the "pla" request, "orç" goes out at 250 ms and is answered at
    // 350 ms, while the answer for "pla" is due at 900 ms. The last advance goes on to 1250 ms and
    // so releases the old answer after the new one.
    s->searchField()->lineEdit()->setText(QStringLiteral("orç"));
    advance(milliseconds(250));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return searches() == 2u; }));
    advance(milliseconds(100));
    ASSERT_TRUE(drive([&] { return s->results() && titles(*s->results()).contains("Orçamento"); }));
    advance(milliseconds(900));
    // The condition is never true, so this pumps events up to the 300 ms limit and gives the old
    // answer time to arrive. Without it the next check could pass merely because that answer was
    // still on its way.
    testing_support::pumpUntil([] { return false; }, milliseconds(300));
    EXPECT_FALSE(titles(*s->results()).contains("Diário"));
    EXPECT_EQ(listed(s).first(), QStringLiteral("Orçamento"));

    // A vault switch runs the search again there and clears the tag.
    s->setTag(QStringLiteral("verba"));
    script("memory_search", {ok(Json{{"notes", Json::array()}})});
    // The switch itself sends the request, so the answer is scripted before it. The tag is cleared
    // but the search text stays, as the "q" field of the new request shows.
    s->setVault(MemoryVault::company);
    EXPECT_TRUE(s->tag().isEmpty());
    ASSERT_TRUE(drive([&] { return searches() == 3u; }));
    EXPECT_EQ(field("memory_search", "vault"), QStringLiteral("company"));
    EXPECT_EQ(field("memory_search", "q"), QStringLiteral("orç"));
}

// Picking a tag replaces a search: the field and the results are cleared, and the answer still due
// for the running request must not bring the results back.
TEST_F(MemoryScreenTest, ATagPickedInANoteDropsTheSearchUnderWay) {
    loaded();
    auto *s = push();
    script("memory_search", {ok(Json{{"notes", Json::array({screenNote(3, "Diário")})}}, milliseconds(500))});
    s->searchField()->lineEdit()->setText(QStringLiteral("x"));
    advance(milliseconds(250));
    ASSERT_TRUE(waitFor("memory_search", 1));
    ASSERT_TRUE(s->results().has_value());

    script("memory_get", {ok(Json{{"note", screenNote(1, "Plano", {{"body", "Texto #ideia"}, {"tags", {"ideia"}}})}})});
    // Detached and not settled, because the test has to go on and pick the tag in the note page
    // that this call opens.
    framework::detach(s->open(*MemoryStore::I().personal.value().byId(1)));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return qobject_cast<MemoryNoteScreen *>(window->currentPage()) != nullptr; }));
    qobject_cast<MemoryNoteScreen *>(window->currentPage())->tag(QStringLiteral("ideia"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return s->tag() == u"ideia"; }));
    EXPECT_FALSE(s->results().has_value());
    EXPECT_TRUE(s->searchField()->lineEdit()->text().isEmpty());

    // The search's answer comes after all: dropped.
    advance(milliseconds(500));
    // Once nothing is pending on the fake clock, the delayed answer has been released. Only then
    // does the check for absent results show that it was dropped and not just late.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return clock.pendingCount() == 0; }));
    testing_support::pumpEvents();
    EXPECT_FALSE(s->results().has_value());
    EXPECT_EQ(listed(s), QStringList{"Plano"});
}

// While a search is on, the screen lists its own results and not the vault, so changes in the
// store have to be carried into them: a saved note replaces its old copy, a deleted one goes, and
// a hit that the store does not hold stays.
TEST_F(MemoryScreenTest, SearchResultsFollowChangesMadeElsewhere) {
    loaded();
    auto *s = push();
    // The server also finds a note the vault's list does not hold.
    script("memory_search", {ok(Json{{"notes", Json::array({screenNote(1, "Plano"), screenNote(99, "Planilha")})}})});
    s->searchField()->lineEdit()->setText(QStringLiteral("plan"));
    advance(milliseconds(250));
    // Plano is found locally at once; the second row comes with the server's answer, which adds
    // note 99 and does not list note 1 twice.
    ASSERT_TRUE(drive([&] { return listed(s).size() == 2; }));
    EXPECT_EQ(listed(s), (QStringList{"Plano", "Planilha"}));

    // Saved in a note screen: the list shows the new copy.
    script("memory_save", {ok(Json{{"note", {{"id", 1}, {"title", "Plano B"}, {"body", "Novo"}}}})});
    MemorySaveRequest edit;
    edit.id = 1;
    edit.title = QStringLiteral("Plano B");
    edit.body = QStringLiteral("Novo");
    settle(MemoryStore::I().save(edit));
    EXPECT_EQ(listed(s), (QStringList{"Plano B", "Planilha"}));
    ASSERT_TRUE(s->results().has_value());
    // The search answer had no body, so "Novo" can only come from the save: the results hold the
    // saved note and not just its new title.
    EXPECT_EQ(s->results()->first().body, QStringLiteral("Novo"));

    // Deleted there: gone from the list; the server's other hit stays.
    script("memory_delete", {ok()});
    settle(MemoryStore::I().deleteNote(*MemoryStore::I().personal.value().byId(1)));
    EXPECT_EQ(listed(s), QStringList{"Planilha"});

    // Deleted while the server searches: its answer does not bring it back.
    script("memory_search",
           {ok(Json{{"notes", Json::array({screenNote(2, "Orçamento"), screenNote(98, "Orçamento 2025")})}}, milliseconds(500))});
    s->searchField()->lineEdit()->setText(QStringLiteral("orç"));
    advance(milliseconds(250));
    // Note 2 has to be deleted between the request and its answer. The local hit goes at once, and
    // from the answer, which still contains note 2, only note 98 may be added.
    ASSERT_TRUE(waitFor("memory_search", 2));
    EXPECT_EQ(listed(s), QStringList{"Orçamento"});
    settle(MemoryStore::I().deleteNote(*MemoryStore::I().personal.value().byId(2)));
    EXPECT_TRUE(listed(s).isEmpty());
    advance(milliseconds(500));
    ASSERT_TRUE(drive([&] { return !listed(s).isEmpty(); }));
    EXPECT_EQ(listed(s), QStringList{"Orçamento 2025"});
}

TEST_F(MemoryScreenTest, TagRowAndFilters) {
    loaded();
    // Opened on a tag: "All", that tag first, then the others.
    auto *s = push(MemoryVault::personal, QStringLiteral("Q1"));
    // The tag is matched without regard to case: the screen is opened on "Q1", the chip shows the
    // note's own spelling "#q1", and the list holds Plano.
    EXPECT_EQ(s->tagRowTexts().first(), QStringLiteral("All"));
    EXPECT_EQ(s->tagRowTexts().at(1), QStringLiteral("#q1"));
    EXPECT_EQ(listed(s), QStringList{"Plano"});
    // A topic that is only a source label shows as an extra active chip.
    s->setTag(QStringLiteral("Reunião"));
    EXPECT_EQ(s->tagRowTexts().mid(0, 2), (QStringList{"All", "#Reunião"}));
    EXPECT_NE(s->findChild<QWidget *>(QStringLiteral("memory-topic-active")), nullptr);
    EXPECT_EQ(listed(s), QStringList{"Orçamento"});
    s->setTag({});
    EXPECT_EQ(s->tagRowTexts().first(), QStringLiteral("#ideia"));
    EXPECT_EQ(listed(s).size(), 3);

    // Company: a locked folder shows its card and no empty text; no right to
    // create hides the button and a node without a note says so.
    s->setVault(MemoryVault::company);
    EXPECT_FALSE(s->canCreateHere());
    s->setFolder(qint64{5});
    EXPECT_EQ(s->contentState(), QStringLiteral("locked"));
    EXPECT_TRUE(s->messageText().isEmpty());
    // Folder 0 is a filter of its own and not the lack of one: it keeps Regras, whose folder_id is
    // 0, and leaves out Vendas Q1 in folder 4.
    s->setFolder(qint64{0});
    EXPECT_EQ(listed(s), QStringList{"Regras"});
    // isVisible() is also false for a child of a hidden window, so this check has weight only
    // because the fixture shows the window.
    EXPECT_FALSE(s->findChild<QPushButton *>(QStringLiteral("memory-new"))->isVisible());
    MemoryGraphNode missing;
    missing.title = QStringLiteral("Nowhere");
    s->openGraphNode(missing);
    EXPECT_EQ(toasts->currentText(), QStringLiteral("This note does not exist yet."));
}

// layoutGeneration() tells whether the graph was laid out again. It must stay the same when the
// mode goes off and on with vault and tag unchanged, and must grow when the hub sets a new tag.
TEST_F(MemoryScreenTest, GraphModeBuildsOnceForOneKeyAndHubsSetTheTopic) {
    loaded();
    auto *s = push();
    s->setGraphMode(true);
    ASSERT_NE(s->graphView(), nullptr);
    const MemoryGraph *first = s->graph();
    ASSERT_NE(first, nullptr);
    const int generation = s->graphView()->layoutGeneration();
    s->setGraphMode(false);
    s->setGraphMode(true);
    EXPECT_EQ(s->graphView()->layoutGeneration(), generation);
    MemoryGraphNode hub;
    hub.isHub = true;
    hub.title = QStringLiteral("ideia");
    s->openGraphNode(hub);
    EXPECT_EQ(s->tag(), QStringLiteral("ideia"));
    EXPECT_GT(s->graphView()->layoutGeneration(), generation);
    EXPECT_TRUE(s->graphMode());
}

TEST(MemoryNoteExcerpt, CleansMarkupLinksAndTags) {
    // A link leaves its label, or its target when it has no label. "#tag" goes completely, but
    // "#123" loses just the "#", so digits alone do not count as a tag. Line breaks become single
    // spaces, and a body of blanks or tags alone gives an empty excerpt.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"# Heading words\n[[Target|the label]] and #tag\n> quoted words", "Heading words the label and quoted words"},
        {"See [[Plain target]] now", "See Plain target now"},
        {"**Bold**: issue #123 stays", "Bold: issue 123 stays"},
        {"  \n\t ", ""},
        {"#only #tags", ""},
    };
    for (const auto &[body, excerpt] : cases) {
        MemoryNote n;
        n.body = QString::fromUtf8(body);
        EXPECT_EQ(memory_screen::noteExcerpt(n), QString::fromUtf8(excerpt)) << body;
    }
}

TEST(MemoryNoteCard, FourTagChipsAndALinkCountOnlyWithLinks) {
    memory_screen::NoteRow row;
    row.note.title = QStringLiteral("T");
    row.note.tags = {"a", "b", "c", "d", "e", "f"};
    // Six tags give four chips, and a note without links or backlinks has an empty count text
    // instead of "0".
    const auto plain = memory_screen::layoutNoteCard(row, 400);
    EXPECT_EQ(plain.chips.size(), 4);
    EXPECT_TRUE(plain.linkCount.isEmpty());
    row.backlinks = 2;
    row.note.links = {"x"};
    // Links in both directions are added up: 2 backlinks and 1 link of the note's own make "3".
    EXPECT_EQ(memory_screen::layoutNoteCard(row, 400).linkCount, QStringLiteral("3"));
}

TEST_F(MemoryScreenTest, ReferencesRowUnderReceivedRepliesOpensTheNote) {
    loaded();
    Json refs = Json::array();
    for (int i = 1; i <= 7; ++i) refs.push_back(Json{{"id", i}, {"title", "Nota " + std::to_string(i)}});
    refs[0] = Json{{"id", 1}, {"title", "Plano"}};
    const auto bubble = [&](bool mine) {
        BubbleParams params;
        params.message = Message::fromJson(Json{{"id", 77}, {"body", "Resposta"}, {"sender_name", "AI"}, {"is_mine", mine},
                                                {"ai_runtime", {{"memory_refs", refs}}}},
                                           5);
        params.message.isMine = mine;
        return MessageBubble::layout(params, 600, 800);
    };
    const BubbleLayout theirs = bubble(false);
    ASSERT_TRUE(theirs.memoryRefs);
    EXPECT_EQ(theirs.memoryRefs->chips.size(), 5);
    // The references name no vault, yet the key reads "personal:1", so a reference without a vault
    // counts as personal.
    EXPECT_EQ(theirs.memoryRefs->chips.first().key, QStringLiteral("memory-ref-personal:1"));
    EXPECT_EQ(theirs.memoryRefs->captionText, QStringLiteral("Memory used:"));
    EXPECT_FALSE(bubble(true).memoryRefs);
    const BubbleHit hit = MessageBubble::hitAt(theirs, theirs.memoryRefs->chips.first().rect.center());
    EXPECT_EQ(hit.part, BubbleHit::Part::MemoryRef);
    EXPECT_EQ(hit.url, QStringLiteral("personal:1"));

    // The stored note opens (not the stub); a tag picked there opens the screen on it.
    script("memory_get", {ok(Json{{"note", screenNote(1, "Plano", {{"body", "Texto #ideia"}, {"tags", {"ideia"}}})}})});
    openMemoryRefOf(home, Message::fromJson(Json{{"id", 77}, {"ai_runtime", {{"memory_refs", refs}}}}, 5), hit.url);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return qobject_cast<MemoryNoteScreen *>(window->currentPage()) != nullptr; }));
    auto *note = qobject_cast<MemoryNoteScreen *>(window->currentPage());
    ASSERT_TRUE(note->note().has_value());
    EXPECT_EQ(note->note()->id, 1);
    note->tag(QStringLiteral("ideia"));
    // Here the note was opened from a message, with no memory screen waiting for the tag, so a new
    // one opens with the tag and the note's vault. In the search test above, the screen below the
    // note took the tag itself.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return qobject_cast<MemoryScreen *>(window->currentPage()) != nullptr; }));
    auto *screen = qobject_cast<MemoryScreen *>(window->currentPage());
    EXPECT_EQ(screen->tag(), QStringLiteral("ideia"));
    EXPECT_EQ(screen->vault(), MemoryVault::personal);
}

} // namespace
} // namespace zelto::test
