// The memory store: both vaults with their cache, save with its checks,
// optimistic changes and their undo, search merging, user switches.

#include "zelto/core/tests/personal_stores_fixture.h"

namespace zelto::test {
namespace {

using std::chrono::milliseconds;

// Fields in extra are written last and replace the defaults. The excerpt "about <title>" puts the
// word "about" in each note, which the search test relies on.
Json memoryNoteJson(qint64 id, const char *title, Json extra = Json::object()) {
    Json n{{"id", id}, {"title", title}, {"excerpt", std::string("about ") + title}, {"updated_at", "2026-03-01 10:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) n[it.key()] = it.value();
    return n;
}

// A list with faulty entries mixed in: a note with id 0, a plain string and a suggestion with id 0
// must be skipped without losing the rest. In the company vault folder 4 can be edited and folder
// 5 cannot, note 10 can be edited and note 11 cannot, and can_create is off. The tests of rights
// build on this.
Json memoryList() {
    return Json{{"personal", {{"notes", Json::array({memoryNoteJson(1, "Plano"), memoryNoteJson(2, "Orçamento"), memoryNoteJson(0, "no id"),
                                                     Json("junk")})}}},
                {"company",
                 {{"notes", Json::array({memoryNoteJson(10, "Vendas Q1", {{"folder_id", 4}, {"can_edit", true}}),
                                         memoryNoteJson(11, "Regras", {{"folder_id", 5}})})},
                  {"folders", Json::array({{{"id", 4}, {"name", "Vendas"}, {"can_edit", true}}, {{"id", 5}, {"name", "RH"}}})},
                  {"can_create", false}}},
                {"suggestions", Json::array({{{"id", 3}, {"title", "Ideia"}, {"vault", "personal"}}, {{"id", 0}}})},
                {"auto_suggest", true}};
}

// Keeps the order of the notes, so comparisons check position as well as content.
QList<qint64> memoryIds(const QList<MemoryNote> &notes) {
    QList<qint64> ids;
    for (const MemoryNote &n : notes) ids << n.id;
    return ids;
}

// A null pointer means the task succeeded. It gets a marker, so an expected failure that did not
// happen shows up as a plain mismatch.
QString memoryCode(std::exception_ptr e) { return e ? MemoryError::fromApi(e).code : QStringLiteral("<none>"); }

// Gives the tests a loaded store and ways to read a task's failure and the fields of the latest
// request for an action.
class MemoryStoreTest : public PersonalStoresFixture {
protected:
    MemoryStore &store = MemoryStore::I();
    void loadList() {
        script("memory_list", {ok(memoryList())});
        settle(store.load());
    }
    // Runs the task to its end and returns its exception without throwing it, or null if it
    // succeeded.
    template <typename T>
    std::exception_ptr failureOf(QCoro::Task<T> &&task) {
        auto r = testing_support::start(std::move(task));
        EXPECT_TRUE(drive([&] { return r.done(); }));
        return r.error();
    }
    // Reads the latest request of the action. The two markers tell "nothing was sent" and "sent
    // without this field" apart from a field sent empty.
    QString field(const char *action, const char *name) const {
        const auto all = requestsOf(action);
        if (all.empty()) return QStringLiteral("<no request>");
        for (const auto &f : all.back().form)
            if (f.first == QLatin1String(name)) return f.second;
        return QStringLiteral("<none>");
    }
};

TEST_F(MemoryStoreTest, ListFillsBothVaultsAndTheCacheSurvivesAnOfflineRestart) {
    loadList();
    EXPECT_EQ(field("memory_list", "vault"), QStringLiteral("all"));
    EXPECT_EQ(memoryIds(store.personal.value().notes), (QList<qint64>{1, 2}));
    EXPECT_EQ(memoryIds(store.company.value().notes), (QList<qint64>{10, 11}));
    EXPECT_EQ(store.company.value().folders.size(), 2);
    EXPECT_FALSE(store.company.value().canCreate);
    EXPECT_TRUE(store.personal.value().loaded);
    EXPECT_EQ(store.suggestions.value().size(), 1);
    EXPECT_TRUE(store.autoSuggest.value());
    // The exact bytes are kept, to show later that an offline start does not rewrite the file.
    const QByteArray written = fileOf(store, 7);
    ASSERT_NE(written, "<missing>");

    // Quit, start again offline: the cached vaults show with "network", the file stays as it was.
    resetStores();
    script("memory_list", {offline()});
    settle(store.load());
    EXPECT_EQ(memoryIds(store.personal.value().notes), (QList<qint64>{1, 2}));
    // Whole folders are compared, not just ids, so names and rights must survive the cache as
    // well.
    EXPECT_EQ(store.company.value().folders, (QList<MemoryFolder>{MemoryFolder::fromJson(memoryList()["company"]["folders"][0]),
                                                                   MemoryFolder::fromJson(memoryList()["company"]["folders"][1])}));
    EXPECT_TRUE(store.autoSuggest.value());
    EXPECT_TRUE(store.suggestions.value().isEmpty()) << "suggestions are not cached";
    // The error stands beside the cached notes and does not replace them, and loading must end on
    // failure too.
    ASSERT_TRUE(store.error.value());
    EXPECT_EQ(store.error.value()->code, QStringLiteral("network"));
    EXPECT_FALSE(store.loading.value());
    EXPECT_EQ(fileOf(store, 7), written);

    // A corrupt file is ignored and replaced by the next list.
    resetStores();
    // JSON cut off in the middle, as an interrupted write would leave it.
    writeFile(store.cachePath(7), "[1,2");
    script("memory_list", {offline()});
    settle(store.load());
    EXPECT_TRUE(store.personal.value().notes.isEmpty());
    EXPECT_EQ(fileOf(store, 7), "[1,2") << "nothing is written before a complete list";
    loadList();
    // Parsing without exceptions turns bad text into a discarded value, which is no object, so a
    // file still broken fails the check and does not throw.
    EXPECT_TRUE(Json::parse(fileOf(store, 7).toStdString(), nullptr, false).is_object());
}

TEST_F(MemoryStoreTest, ANoteFetchedInFullBeforeTheCacheIsReadKeepsItsBody) {
    loadList();
    resetStores();
    // After the reset the store is empty and has not read its cache, and this reply is the first
    // thing it learns. The cache file holds note 2 only with its excerpt.
    script("memory_get", {ok(Json{{"note", memoryNoteJson(2, "Orçamento", {{"body", "o texto inteiro"}})}})});
    // The id is enough to fetch a note; the vault is left at its default and the result lands in
    // the personal one.
    MemoryNote stub;
    stub.id = 2;
    EXPECT_EQ(settle(store.get(stub)).body, QStringLiteral("o texto inteiro"));
    const QByteArray cached = fileOf(store, 7);
    script("memory_list", {offline()});
    settle(store.load());
    // Reading the cache must merge: note 2 appears once, in its place in the list, and the cached
    // excerpt does not overwrite the body fetched before.
    EXPECT_EQ(memoryIds(store.personal.value().notes), (QList<qint64>{1, 2}));
    EXPECT_TRUE(store.personal.value().byId(2)->full);
    EXPECT_EQ(store.personal.value().byId(2)->body, QStringLiteral("o texto inteiro"));
    EXPECT_EQ(fileOf(store, 7), cached) << "nothing is written before a complete list";
}

TEST_F(MemoryStoreTest, SigningOutWhileTheListWaitsDropsIt) {
    // The reply is held for 400 ms, which leaves time to sign out between request and answer.
    script("memory_list", {ok(memoryList(), milliseconds(400))});
    auto loading = testing_support::start(store.load());
    // The request has to be on its way before the logout; otherwise the test would not cover a
    // late reply.
    ASSERT_TRUE(waitFor("memory_list", 1));
    EXPECT_TRUE(store.loading.value());
    settle(Session::I().logout());
    advance(milliseconds(400));
    // The task must still finish after the logout, so that whoever waits for it is released.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return loading.done(); }));
    EXPECT_FALSE(store.loading.value());
    EXPECT_TRUE(store.personal.value().notes.isEmpty());
    // A list written now would leave a signed-out user's notes on the disk.
    EXPECT_EQ(fileOf(store, 7), "<missing>");
}

TEST_F(MemoryStoreTest, SaveChecksTitlesAndRightsThenSendsTheBaseVersion) {
    loadList();
    struct Refused {
        MemorySaveRequest request;
        const char *code;
    };
    // An id of 0 makes the request a new note; another id edits that note.
    const auto req = [](MemoryVault v, const char *title, qint64 folder, qint64 id = 0) {
        MemorySaveRequest r;
        r.vault = v;
        r.title = QString::fromUtf8(title);
        r.folderId = folder;
        r.id = id;
        return r;
    };
    // The reasons in turn: a blank title, a title equal to "Plano" after trimming and lowering the
    // case, a folder without edit right, no folder while can_create is off, and note 11, which is
    // itself read-only.
    const Refused refused[] = {
        {req(MemoryVault::personal, "  ", 0), "title_required"},
        {req(MemoryVault::personal, " plano ", 0), "title_taken"},
        {req(MemoryVault::company, "Nova", 5), "forbidden"},
        {req(MemoryVault::company, "Nova", 0), "forbidden"},
        {req(MemoryVault::company, "Regras", 5, 11), "forbidden"},
    };
    for (const Refused &c : refused) EXPECT_EQ(memoryCode(failureOf(store.save(c.request))), QLatin1String(c.code)) << c.code;
    // All five are refused from the loaded state alone, without a request.
    EXPECT_TRUE(requestsOf("memory_save").empty());

    // An editable note already in the folder may stay there; the same title in another folder is allowed.
    script("memory_save", {ok(Json{{"note", memoryNoteJson(12, "Plano", {{"body", "x"}, {"folder_id", 4}})}})});
    MemorySaveRequest elsewhere = req(MemoryVault::company, "Plano", 4);
    EXPECT_EQ(settle(store.save(elsewhere)).id, 12);
    EXPECT_EQ(memoryIds(store.company.value().notes), (QList<qint64>{12, 10, 11})) << "a new note lands first";

    // This is note 2's own title with spaces around it. A note must not collide with itself, or no
    // edit could keep its title.
    MemorySaveRequest edit = req(MemoryVault::personal, " Orçamento ", 0, 2);
    // The body goes out with its outer spaces, unlike the title. Its link gives "Plano", cut at
    // the "#", but its "#x" is not added to the tags of the request.
    edit.body = QStringLiteral("  ver [[Plano#a]] #x  ");
    edit.tags = {QStringLiteral("#Q1"), QStringLiteral("q1"), QStringLiteral("dois  termos")};
    edit.baseUpdatedAt = QStringLiteral("2026-03-01 10:00:00");
    // The version the edit started from is sent along, and a refusal for a conflict has to reach
    // the caller under its own code.
    script("memory_save", {refuse("conflict", 409)});
    EXPECT_EQ(memoryCode(failureOf(store.save(edit))), QStringLiteral("conflict"));
    EXPECT_EQ(field("memory_save", "id"), QStringLiteral("2"));
    EXPECT_EQ(field("memory_save", "title"), QString::fromUtf8("Orçamento"));
    EXPECT_EQ(field("memory_save", "body"), QStringLiteral("  ver [[Plano#a]] #x  "));
    // "#Q1" and "q1" are one tag in the first spelling, and "dois  termos" gets a single hyphen.
    EXPECT_EQ(field("memory_save", "tags"), QStringLiteral(R"(["Q1","dois-termos"])"));
    EXPECT_EQ(field("memory_save", "links"), QStringLiteral(R"(["Plano"])"));
    // Folder 0 is sent, since it is a real choice: the note belongs to no folder. A source message
    // that is not set is left out altogether.
    EXPECT_EQ(field("memory_save", "folder_id"), QStringLiteral("0"));
    EXPECT_EQ(field("memory_save", "base_updated_at"), QStringLiteral("2026-03-01 10:00:00"));
    EXPECT_EQ(field("memory_save", "source_message_id"), QStringLiteral("<none>"));
    // The list brought no body for this note, so body holds the excerpt. An edit shown before the
    // server's answer would have changed it.
    EXPECT_EQ(store.personal.value().byId(2)->body, QStringLiteral("about Orçamento")) << "nothing changes on failure";

    script("memory_save", {ok(Json{{"note", memoryNoteJson(2, "Orçamento", {{"body", "novo"}})}})});
    settle(store.save(edit));
    EXPECT_EQ(memoryIds(store.personal.value().notes), (QList<qint64>{1, 2})) << "an edited note keeps its place";
    EXPECT_EQ(store.personal.value().byId(2)->body, QStringLiteral("novo"));

    // A reply for an earlier user is dropped.
    FakeResponse late = ok(Json{{"note", memoryNoteJson(40, "Tarde")}}, milliseconds(300));
    script("memory_save", {late});
    auto saving = testing_support::start(store.save(req(MemoryVault::personal, "Tarde", 0)));
    // The fourth request for this action: the new company note, the conflict and the accepted edit
    // came before, and the refused ones sent nothing.
    ASSERT_TRUE(waitFor("memory_save", 4));
    // Another user signs in while the reply is held. The note must not reach the new user's vault,
    // and the caller gets a failure, not a note.
    signIn(QStringLiteral("tok-2"), 8);
    advance(milliseconds(300));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return saving.done(); }));
    EXPECT_EQ(memoryCode(saving.error()), QStringLiteral("failed"));
    EXPECT_TRUE(store.personal.value().notes.isEmpty());
}

TEST_F(MemoryStoreTest, OptimisticChangesAreUndoneWhenTheServerRefuses) {
    loadList();
    script("memory_delete", {offline()});
    // Copied out of the list, because the delete takes the note away from there at once.
    const MemoryNote first = *store.personal.value().byId(1);
    EXPECT_EQ(memoryCode(failureOf(store.deleteNote(first))), QStringLiteral("network"));
    // The note returns to its old place at the front, not to the end of the list.
    EXPECT_EQ(memoryIds(store.personal.value().notes), (QList<qint64>{1, 2}));
    EXPECT_EQ(memoryCode(failureOf(store.deleteNote(*store.company.value().byId(11)))), QStringLiteral("forbidden"));
    EXPECT_TRUE(requestsOf("memory_delete").size() <= 3u) << "a read-only note is refused before sending";

    // The suggestion disappears at once, so a refusal must bring the same one back.
    script("memory_suggestion_dismiss", {refuse("failed", 500)});
    const MemorySuggestion s = store.suggestions.value().front();
    EXPECT_EQ(memoryCode(failureOf(store.dismiss(s))), QStringLiteral("failed"));
    EXPECT_EQ(store.suggestions.value(), QList<MemorySuggestion>{s});

    // "nope" is not a known code and is reported as "failed". The switch returns to true, the
    // value from the list.
    script("memory_settings", {refuse("nope")});
    EXPECT_EQ(memoryCode(failureOf(store.setAutoSuggest(false))), QStringLiteral("failed"));
    EXPECT_EQ(field("memory_settings", "auto_suggest"), QStringLiteral("0"));
    EXPECT_TRUE(store.autoSuggest.value());

    // The reply carries the finished note. It goes to the front of the vault the suggestion named,
    // and the suggestion leaves its list.
    script("memory_suggestion_approve", {ok(Json{{"note", memoryNoteJson(30, "Ideia", {{"body", "b"}})}})});
    EXPECT_EQ(settle(store.approve(s)).id, 30);
    EXPECT_TRUE(store.suggestions.value().isEmpty());
    EXPECT_EQ(store.personal.value().notes.front().id, 30);

    // A note that no longer exists leaves its vault.
    script("memory_get", {refuse("not_found", 404)});
    // The code in the reply decides here: a 404 that says "not_found" means the note is gone, so
    // the local copy is removed.
    EXPECT_EQ(memoryCode(failureOf(store.get(*store.personal.value().byId(2)))), QStringLiteral("not_found"));
    EXPECT_FALSE(store.personal.value().byId(2));
}

TEST_F(MemoryStoreTest, SearchMergesALateServerReplyWithTheLocalRanking) {
    loadList();
    // Note 99 exists only on the server and comes twice, note 2 is known locally, and the number 1
    // is no note at all.
    FakeResponse late = ok(Json{{"notes", Json::array({memoryNoteJson(99, "Só no servidor"), memoryNoteJson(2, "Orçamento"),
                                                       memoryNoteJson(99, "dup"), Json(1)})}},
                           milliseconds(2000));
    script("memory_search", {late});
    auto search = testing_support::start(store.search(MemoryVault::personal, QStringLiteral("  about  ")));
    ASSERT_TRUE(waitFor("memory_search", 1));
    // The query is trimmed before it is sent.
    EXPECT_EQ(field("memory_search", "q"), QStringLiteral("about"));
    advance(milliseconds(2000));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return search.done(); }));
    // Server hits come first in their own order, the second 99 and the number are skipped, and
    // local matches follow. "about" is in the excerpts of notes 1 and 2, but 2 is already listed,
    // so only 1 is added.
    EXPECT_EQ(memoryIds(search.value()), (QList<qint64>{99, 2, 1}));
    EXPECT_FALSE(store.personal.value().byId(99)) << "server hits are not stored";

    // The server fails: the local ranking alone.
    script("memory_search", {offline()});
    // An unreachable server is no error for the caller: the search still completes, with what the
    // local notes give.
    auto local = testing_support::start(store.search(MemoryVault::personal, QStringLiteral("plano")));
    ASSERT_TRUE(drive([&] { return local.done(); }));
    EXPECT_EQ(memoryIds(local.value()), (QList<qint64>{1}));
}

// searchLocal works on the list it is given and needs no store or server, so this test runs
// without the fixture.
TEST(MemorySearchLocalTest, RanksByTitleTagAndBody) {
    const auto note = [](qint64 id, const char *title, const char *body, QStringList tags) {
        MemoryNote n;
        n.id = id;
        n.title = QString::fromUtf8(title);
        n.body = QString::fromUtf8(body);
        n.tags = std::move(tags);
        return n;
    };
    // The same words sit in different places: "plan" is in the title of notes 1 and 2, in the body
    // of 3 and in a tag of 4.
    const QList<MemoryNote> notes = {note(1, "Plan", "", {QStringLiteral("budget")}), note(2, "Plan", "nothing", {}),
                                     note(3, "x", "plan and BUDGET", {}), note(4, "予算 計画", "", {QStringLiteral("Plan")})};
    // Each word must be found somewhere in the note, in any case. Note 1 has them in title and
    // tag, note 3 has both in its body, and notes 2 and 4 lack "budget". A title match ranks above
    // a body match.
    EXPECT_EQ(memoryIds(MemoryStore::searchLocal(notes, QStringLiteral("plan budget"))), (QList<qint64>{1, 3}));
    // The "#" is dropped and the word is still looked for everywhere, not only in tags. Titles
    // come first, then the tag of note 4, then the body of note 3; notes 1 and 2 are equal and
    // keep their order.
    EXPECT_EQ(memoryIds(MemoryStore::searchLocal(notes, QStringLiteral("#plan"))), (QList<qint64>{1, 2, 4, 3}));
    EXPECT_EQ(memoryIds(MemoryStore::searchLocal(notes, QString::fromUtf8("計画"))), (QList<qint64>{4}));
    // A query of nothing but "#" finds no notes, while a blank one, as on the next line, returns
    // the whole list.
    EXPECT_TRUE(MemoryStore::searchLocal(notes, QStringLiteral(" # ## ")).isEmpty());
    EXPECT_EQ(MemoryStore::searchLocal(notes, QStringLiteral("  ")).size(), 4);
}

} // namespace
} // namespace zelto::test
