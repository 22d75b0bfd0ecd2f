// The new quote on the wire and in its controller: the form and client GETs,
// the preview and create bodies byte for byte in their key order, the create
// time limit and its refusals; then the controller on the FakeClock against
// a delayed back office: the debounced client search and its stale answers,
// a preview overtaken by an edit, one create at a time, and dirty and
// canSubmit over drafts.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/modules/quote_create_controller.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using Query = QList<QPair<QString, QString>>;
// Each call here, GET or POST, goes to this one path. The "action" value tells them apart, in the
// query of a GET and in the JSON body of a POST.
const QString kPath = QStringLiteral("/api/mobile/quote_create.php");

// The delay counts on the fake clock, so a delayed answer arrives only once the test has advanced
// past it. That lets a test decide which of two answers comes first.
FakeResponse answer(const Json &body, std::chrono::milliseconds delay = 0ms, int status = 200) {
    FakeResponse r = FakeResponse::json(body, status);
    r.delay = delay;
    return r;
}

// Types are mixed on purpose: a rate as number and as text, a flag as "1", and entries that must
// be skipped ("x" among the rates, "" and null among the units). The tests rely on 4500 being the
// hour rate and 25 the margin.
Json formReply() {
    return Json{{"ok", true},
                {"rule", Json{{"version", "2026.1"}, {"margin_percent", 25.0},
                              {"hour_rates", Json::array({Json{{"key", "general"}, {"hour_rate", 4500}}, Json{{"hour_rate", "6000"}}, "x"})}}},
                {"labor", Json{{"hour_rate", "4500"}, {"may_override", "1"}}},
                {"units", Json::array({"un", "", "kg", nullptr, 3})},
                {"tax", Json{{"percent", 10}}},
                {"can_create", true}};
}

// The tag becomes part of the client's name, so a test that echoes the query here can tell which
// search filled the list. "junk" is no object and must be skipped, which leaves one client per
// reply.
Json clientsReply(const std::string &tag) {
    return Json{{"ok", true}, {"items", Json::array({Json{{"id", 12}, {"name", tag + " Steel"}, {"code", "K-01"}}, "junk"})}};
}

// The unit and notes keep the defaults of QuoteDraftItem, which is why the bodies below carry "un"
// and "" for them. The quantity is overwritten even when it is not passed, with "1".
QuoteDraftItem item(const char *name, const char *qty = "1", const char *price = "", const char *minutes = "") {
    QuoteDraftItem i;
    i.name = QString::fromUtf8(name);
    i.quantity = QString::fromUtf8(qty);
    i.unitPrice = QString::fromUtf8(price);
    i.minutes = QString::fromUtf8(minutes);
    return i;
}

class QuoteCreateTest : public ApiFixture {
protected:
    // The language is saved before it is set to "en", because the form, preview and create
    // requests carry it as ui_lang and the expected texts are compared exactly. It is shared
    // beyond this fixture, so TearDown has to put it back.
    void SetUp() override {
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
    }
    void TearDown() override {
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }
    // Needs at least one recorded request, since back() on an empty container is undefined. Call
    // it after a settled call.
    const RecordedRequest &last() const { return revaveServer.requests().back(); }
    // Looks for the action in both places it can travel, the query and the JSON body, and returns
    // copies in the order the requests were recorded.
    std::vector<RecordedRequest> sentTo(const QString &action) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : revaveServer.requests())
            if (r.queryValue(QStringLiteral("action")) == action || (r.json && r.json->value("action", "") == action.toStdString()))
                out.push_back(r);
        return out;
    }
    // Runs the task to its end and hands back the ApiException it threw; another kind of exception
    // passes through to the test. If nothing is thrown, the test is marked failed and goes on with
    // status -1, which matches none of the statuses expected below.
    template <typename T>
    ApiException failure(QCoro::Task<T> &&task) {
        try {
            settle(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        ADD_FAILURE() << "the call did not fail";
        return ApiException(-1, QString());
    }

    QObject context;
    QString language;
};

TEST_F(QuoteCreateTest, TheFormAndClientRequestsAndHowTheirRepliesRead) {
    revaveServer.on("GET", kPath, answer(formReply()));
    const QuoteFormDefaults d = settle(ModuleApi::fetchQuoteForm());
    EXPECT_EQ(last().query, (Query{{"action", "form"}, {"ui_lang", "en"}}));
    EXPECT_EQ(d.version, "2026.1");
    EXPECT_EQ(d.marginPercent, 25.0);
    // The number 4500 and the text "6000" both read as rates, while the bare "x" adds no entry.
    EXPECT_EQ(d.ruleRates, (QList<QuoteRuleRate>{{4500}, {6000}}));
    EXPECT_EQ(d.laborRate, 4500);
    EXPECT_TRUE(d.rateEditable);
    // "" and null are dropped and the number 3 turns into the text "3", so five entries give three
    // units.
    EXPECT_EQ(d.units, (QStringList{"un", "kg", "3"}));
    // A reply without rules reads as the empty defaults.
    EXPECT_EQ(ModuleApi::readQuoteForm(Json{{"ok", true}}), QuoteFormDefaults{});
    // Parts of the wrong type count as absent: a rule that is text, a labor object without a rate
    // and units that are no list must neither throw nor leave a half-read value.
    EXPECT_EQ(ModuleApi::readQuoteForm(Json{{"rule", "none"}, {"labor", Json{{"may_override", 0}}}, {"units", "kg"}}), QuoteFormDefaults{});

    revaveServer.on("GET", kPath, answer(clientsReply("Kato")));
    const QList<QuoteClient> found = settle(ModuleApi::searchQuoteClients(QStringLiteral("  kato ")));
    // The query is trimmed before it is sent. One that is blank after trimming leaves out "q"
    // altogether, as the next search shows.
    EXPECT_EQ(last().query, (Query{{"action", "clients"}, {"q", "kato"}}));
    EXPECT_EQ(found, (QList<QuoteClient>{{12, "Kato Steel", "K-01", ""}}));
    settle(ModuleApi::searchQuoteClients(QStringLiteral("   ")));
    EXPECT_EQ(last().query, (Query{{"action", "clients"}}));
}

TEST_F(QuoteCreateTest, PreviewAndCreateBodiesKeepTheirKeyOrderAndTheTypedTexts) {
    // The middle item has a quantity and a price but only spaces as its name, so it must not reach
    // the server. Three drafts therefore give two items in the bodies below.
    const QList<QuoteDraftItem> items{item(" Frame ", "1,5", "1200", "90"), item("  ", "2", "500"), item("Bolt", " 4 ")};
    revaveServer.on("POST", kPath, answer(Json{{"pricing", Json{{"material", 2800}, {"total", "3080"}}}}));
    const QuoteMoney money = settle(ModuleApi::previewQuote(QStringLiteral(" 4500 "), items, QStringLiteral("25 ")));
    // The raw text is compared rather than parsed JSON, because parsing would hide a change in key
    // order. Numbers travel as the trimmed text the user typed: "1,5" keeps its comma and " 4 "
    // becomes "4".
    EXPECT_EQ(last().body,
              R"({"action":"preview","ui_lang":"en","margin_percent":"25","hour_rate":"4500","items":[)"
              R"({"name":"Frame","quantity":"1,5","unit":"un","unit_price":"1200","minutes":"90","notes":""},)"
              R"({"name":"Bolt","quantity":"4","unit":"un","unit_price":"","minutes":"","notes":""}]})");
    EXPECT_EQ(money.material, 2800);
    // The total came as the text "3080" and still reads as a number, like the material that came
    // as 2800.
    EXPECT_EQ(money.total, 3080);

    // Without "pricing" the preview fails with the reply as its body.
    revaveServer.on("POST", kPath, answer(Json{{"ok", true}, {"total", 1}}));
    const ApiException noPricing = failure(ModuleApi::previewQuote(QString(), items, QString()));
    // The server answered 200 here; the 500 is set on the client side for a reply that cannot be
    // used. The refused create further down keeps its real status 200 instead.
    EXPECT_EQ(noPricing.status, 500);
    EXPECT_EQ(noPricing.message, "resposta sem \"pricing\"");
    EXPECT_EQ(noPricing.body, (Json{{"ok", true}, {"total", 1}}));
    EXPECT_FALSE(noPricing.authFailure);

    // A registered client goes as its id, an unregistered one as the trimmed name (even empty).
    revaveServer.on("POST", kPath, answer(Json{{"ok", true}, {"id", "77"}, {"title", "Rails"}, {"web_url", "https://office.example/q/77"}}));
    // With id 12 the name "ignored" must not appear in the body: client_id and client_name exclude
    // each other.
    const QuoteCreated created = settle(ModuleApi::createQuote(12, QStringLiteral("ignored"), QStringLiteral(" 2026-12-24 "), QStringLiteral("4500"), items,
                                                               QStringLiteral("25"), QStringLiteral(" rush "), QStringLiteral(" Rails ")));
    EXPECT_EQ(last().body,
              R"({"action":"create","ui_lang":"en","margin_percent":"25","hour_rate":"4500","items":[)"
              R"({"name":"Frame","quantity":"1,5","unit":"un","unit_price":"1200","minutes":"90","notes":""},)"
              R"({"name":"Bolt","quantity":"4","unit":"un","unit_price":"","minutes":"","notes":""}],)"
              R"("title":"Rails","notes":"rush","delivery_date":"2026-12-24","client_id":12})");
    EXPECT_EQ(created.id, 77);
    EXPECT_EQ(created.itemCount, 2);  // no "item_count": the items sent
    // A create reply may lack "pricing" and still counts as stored, with empty money. The preview
    // above fails on the same gap, since the money is all it is asked for.
    EXPECT_EQ(created.pricing, QuoteMoney{});
    EXPECT_EQ(created.webUrl, "https://office.example/q/77");
    // Client id 0 stands for an unregistered client, so the body gets client_name, here "" after
    // trimming, and no client_id at all.
    settle(ModuleApi::createQuote(0, QStringLiteral("  "), QString(), QString(), {item("A")}, QString(), QString(), QStringLiteral("T")));
    EXPECT_EQ(last().json->at("client_name"), "");
    EXPECT_FALSE(last().json->contains("client_id"));

    // A refusal in a 2xx reply is a failure with the server's words, never a quote numbered 0.
    revaveServer.on("POST", kPath, answer(Json{{"ok", false}, {"error", "Client is blocked."}}));
    const ApiException refused = failure(ModuleApi::createQuote(0, QStringLiteral("X"), QString(), QString(), {item("A")}, QString(), QString(),
                                                                QStringLiteral("T")));
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(moduleErrorText(refused), "Client is blocked.");
}

TEST_F(QuoteCreateTest, TheCreateWaitsThirtySeconds) {
    FakeResponse silent;
    silent.neverAnswer = true;
    revaveServer.on("POST", kPath, silent);
    // The call is started, not settled, because the server never answers and the test itself has
    // to move the clock while the call is waiting.
    auto pending = testing_support::start(ModuleApi::createQuote(0, QStringLiteral("X"), QString(), QString(), {item("A")}, QString(),
                                                                  QString(), QStringLiteral("T")));
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    // Both waits come before the clock moves. If it were advanced before the call had begun to
    // wait for its answer, the limit would be counted from the later time and not run out.
    ASSERT_TRUE(waitUntilReceiving(ModuleApi::kCreateQuoteTimeout));
    advance(ModuleApi::kCreateQuoteTimeout);
    // No answer ever comes, so only the time limit can bring the call to its end.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pending.done(); }));
}

TEST_F(QuoteCreateTest, OpeningFillsTheDefaultsTheUserHasNotTyped) {
    Json form = formReply();
    // The form is captured by reference, so changing it later in the test changes what the next
    // controller loads without a new fallback.
    revaveServer.setFallback([&](const RecordedRequest &r) {
        return r.queryValue(QStringLiteral("action")) == u"clients" ? answer(clientsReply("Kato")) : answer(form);
    });
    QuoteCreateController c;
    // Typed before the form arrives, so the 4500 from the server must not replace it. The margin
    // was left alone and takes the 25.
    c.setHourRate(QStringLiteral("5000"));
    settle(c.open());
    EXPECT_EQ(c.marginPercent(), "25");
    EXPECT_EQ(c.hourRate(), "5000");
    // open() may finish while the first client search is still out, so the search is waited for
    // separately before its result is read.
    ASSERT_TRUE(drive([&] { return !c.searching(); }));
    EXPECT_EQ(sentTo(QStringLiteral("clients")).size(), 1u);  // the first search, at once
    EXPECT_EQ(c.clients().size(), 1);

    // A rule without margin leaves the field empty; a refusal marks the form forbidden.
    form["rule"]["margin_percent"] = 0;
    // A fresh controller is needed, as the first one already holds a margin and a typed rate. The
    // margin 0 must show as an empty field, not as "0", while the rate still takes its default.
    QuoteCreateController empty;
    settle(empty.open());
    EXPECT_EQ(empty.marginPercent(), "");
    EXPECT_EQ(empty.hourRate(), "4500");
    ASSERT_TRUE(drive([&] { return !empty.searching(); }));
    revaveServer.setFallback([](const RecordedRequest &) { return answer(Json{{"message", "No quotes for you."}}, 0ms, 403); });
    QuoteCreateController refused;
    // settle() would pass on an exception, so this also shows that open() keeps a refusal in its
    // own state instead of throwing it.
    settle(refused.open());
    EXPECT_TRUE(refused.forbidden());
    EXPECT_EQ(refused.loadError(), "No quotes for you.");
    EXPECT_FALSE(refused.loading());
}

TEST_F(QuoteCreateTest, ASearchTypedWhileTheFormLoadsKeepsItsAnswer) {
    // The form answers at 500 ms; the search typed at once goes out at 300 ms and answers at 600 ms.
    revaveServer.setFallback([](const RecordedRequest &r) {
        // The search for "kato" gets 300 ms and an empty query 0 ms, so a default search sent by
        // open() would answer quickly and could fill the list first.
        if (r.queryValue(QStringLiteral("action")) != u"clients") return answer(formReply(), 500ms);
        const QString q = r.queryValue(QStringLiteral("q"));
        return answer(clientsReply(q.toStdString()), q.isEmpty() ? 0ms : 300ms);
    });
    QuoteCreateController c;
    auto opening = testing_support::start(c.open());
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    c.searchClients(QStringLiteral("kato"));
    // This ends the pause after typing, so the search goes out while the form has 200 ms left.
    advance(300ms);
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    // 300 + 200 = 500 ms: the form lands and open() finishes while the typed search is still
    // waiting for its answer, due at 600 ms.
    advance(200ms);
    ASSERT_TRUE(drive([&] { return opening.done(); }));
    advance(100ms);
    ASSERT_TRUE(drive([&] { return !c.searching(); }));
    EXPECT_EQ(c.clientQuery(), "kato");
    ASSERT_EQ(c.clients().size(), 1);
    EXPECT_EQ(c.clients()[0].name, "kato Steel");
    // No search with an empty query may have gone out: once the user has typed, open() must leave
    // out its own first search, or its answer would compete with this one.
    for (const RecordedRequest &r : sentTo(QStringLiteral("clients"))) EXPECT_EQ(r.queryValue(QStringLiteral("q")), "kato");
}

TEST_F(QuoteCreateTest, TheClientSearchWaitsForAPauseAndDropsOlderAnswers) {
    revaveServer.setFallback([](const RecordedRequest &r) {
        const QString q = r.queryValue(QStringLiteral("q"));
        // "ab" is slow, "abc" quick: the older answer comes last.
        return answer(clientsReply(q.toStdString()), q == u"ab" ? 500ms : 0ms);
    });
    QuoteCreateController c;
    c.searchClients(QStringLiteral("a"));
    advance(100ms);
    c.searchClients(QStringLiteral("ab"));
    // Now 399 ms after "a" but 299 ms after "ab". Had the second text not restarted the pause, the
    // search for "a" would have gone out at 300 ms.
    advance(299ms);
    EXPECT_TRUE(revaveServer.requests().empty());
    // The flag is already up during the pause, before a request exists, so the page can show that
    // a result is on its way.
    EXPECT_TRUE(c.searching());
    advance(1ms);
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    EXPECT_EQ(revaveServer.requests()[0].queryValue("q"), "ab");
    // The answer for "ab" is due 500 ms after its request. The new pause takes 300 ms and "abc"
    // answers at once, so the newer answer overtakes the older by 200 ms.
    c.searchClients(QStringLiteral("abc"));
    advance(300ms);
    ASSERT_TRUE(revaveServer.waitForRequests(2));
    ASSERT_TRUE(drive([&] { return !c.searching(); }));
    ASSERT_EQ(c.clients().size(), 1);
    EXPECT_EQ(c.clients()[0].name, "abc Steel");
    // The answer for "ab" arrives now: it changes nothing and sets no flag.
    bool told = false;
    // Registered only after the list has settled, so a notification from here on can only come
    // from the late answer.
    c.listen(&context, [&] { told = true; });
    advance(500ms);
    // A full round trip past the controller gives the late answer time to be handled before the
    // checks. Without it they could pass merely because nothing had been read yet. It is also the
    // third request counted below.
    auto probe = testing_support::start(ModuleApi::searchQuoteClients(QStringLiteral("probe")));
    ASSERT_TRUE(drive([&] { return probe.done(); }));
    EXPECT_EQ(c.clients()[0].name, "abc Steel");
    EXPECT_FALSE(c.searching());
    EXPECT_FALSE(told);
    EXPECT_EQ(revaveServer.requests().size(), 3u);

    // After dispose a pending search never goes out.
    c.searchClients(QStringLiteral("late"));
    // The text was typed just before, so its pause is still running. The clock then passes the
    // full 300 ms, and the count must stay at 3.
    c.dispose();
    advance(300ms);
    testing_support::pumpEvents();
    EXPECT_EQ(revaveServer.requests().size(), 3u);
}

TEST_F(QuoteCreateTest, AnEditDuringAPreviewDropsItsAnswerAndMarksTheMoneyStale) {
    // The margin and the items both go into the price, so an edit of either has to drop a running
    // preview. Each round starts with a new controller.
    for (const bool editMargin : {true, false}) {
        revaveServer.setFallback([](const RecordedRequest &) {
            return answer(Json{{"ok", true}, {"pricing", Json{{"subtotal", 100}, {"total", 110}}}}, 200ms);
        });
        QuoteCreateController c;
        EXPECT_FALSE(c.filledItems().size());
        settle(c.requestPreview());  // nothing named: nothing sent
        EXPECT_TRUE(revaveServer.requests().empty());
        c.updateItem(0, item("Frame", "2", "50"));
        // A first preview that fits: shown.
        auto first = testing_support::start(c.requestPreview());
        EXPECT_TRUE(c.previewing());
        // Returns at once while the first preview is out and sends nothing; the count of two
        // requests at the end of the round confirms it.
        settle(c.requestPreview());  // one at a time
        ASSERT_TRUE(revaveServer.waitForRequests(1));
        advance(200ms);
        ASSERT_TRUE(drive([&] { return first.done(); }));
        ASSERT_TRUE(c.preview());
        EXPECT_EQ(c.preview()->total, 110);
        // A second one overtaken by an edit: dropped, and the shown money is marked stale.
        auto second = testing_support::start(c.requestPreview());
        ASSERT_TRUE(revaveServer.waitForRequests(2));
        if (editMargin) c.setMargin(QStringLiteral("30"));
        else c.updateItem(0, item("Frame", "3", "50"));
        // Checked before the late answer arrives: the edit itself takes the money away and raises
        // the stale flag, without waiting for the server.
        EXPECT_FALSE(c.preview());
        EXPECT_TRUE(c.previewStale());
        advance(200ms);
        ASSERT_TRUE(drive([&] { return second.done(); }));
        EXPECT_FALSE(c.preview()) << editMargin;
        EXPECT_TRUE(c.previewStale());
        // Dropping the answer must still end the preview, otherwise the rule of one at a time
        // would block the next one for good.
        EXPECT_FALSE(c.previewing());
        EXPECT_EQ(revaveServer.requests().size(), 2u);
        // The counts above start at zero in each round, so the recorded requests of this one have
        // to go.
        revaveServer.clearRequests();
    }
}

TEST_F(QuoteCreateTest, OneCreateAtATimeAndARefusalKeepsTheDraft) {
    // The four answers are used up in this order, one for each create that really goes out. A
    // submit that wrongly sent a second request would take the next answer and shift the rest.
    revaveServer.on("POST", kPath, answer(Json{{"ok", false}, {"message", "Rule changed, reload."}}, 100ms));
    // Answers that name no stored quote: a page of some proxy, an object without an id.
    revaveServer.on("POST", kPath, FakeResponse::text("<html>maintenance</html>", 200, "text/html"));
    revaveServer.on("POST", kPath, FakeResponse::json(Json{{"ok", true}}));
    revaveServer.on("POST", kPath, answer(Json{{"ok", true}, {"id", 88}, {"title", "Rails"}, {"item_count", 1}}, 100ms));
    QuoteCreateController c;
    c.setTitle(QStringLiteral("Rails"));
    c.updateItem(0, item("Frame"));
    // A title and one named item are enough to submit; no client was chosen.
    auto first = testing_support::start(c.submit());
    EXPECT_TRUE(c.submitting());
    EXPECT_FALSE(c.canSubmit());
    // The second submit finishes without sending while the first is out. Sending it could store
    // the same quote twice.
    settle(c.submit());
    ASSERT_TRUE(revaveServer.waitForRequests(1));
    advance(100ms);
    ASSERT_TRUE(drive([&] { return first.done(); }));
    EXPECT_EQ(revaveServer.requests().size(), 1u);
    EXPECT_FALSE(c.created());
    EXPECT_EQ(c.submitError(), "Rule changed, reload.");
    EXPECT_EQ(c.title(), "Rails");
    EXPECT_EQ(c.items()[0].name, "Frame");
    EXPECT_TRUE(c.dirty());
    // `sent` is the running total of requests: the second gets the HTML page and the third the
    // object without an id. Both come with status 200, so success has to depend on the id, and the
    // draft stays dirty for another try.
    for (std::size_t sent = 2; sent <= 3; ++sent) {
        settle(c.submit());
        EXPECT_EQ(revaveServer.requests().size(), sent);
        EXPECT_FALSE(c.created()) << sent;
        EXPECT_TRUE(c.submitError()) << sent;
        EXPECT_TRUE(c.dirty()) << sent;
    }
    // An edit clears the error; the next create stores the quote and the draft is no longer dirty.
    c.setNotes(QStringLiteral("again"));
    EXPECT_FALSE(c.submitError());
    auto second = testing_support::start(c.submit());
    ASSERT_TRUE(revaveServer.waitForRequests(4));
    advance(100ms);
    ASSERT_TRUE(drive([&] { return second.done(); }));
    ASSERT_TRUE(c.created());
    EXPECT_EQ(c.created()->id, 88);
    // The title and the item are still filled in; the stored quote is what makes the draft count
    // as saved.
    EXPECT_FALSE(c.dirty());
}

TEST(QuoteDraftTest, DirtyAndCanSubmitOverDrafts) {
    // Dirty follows a title, notes, a client or a named item, with blanks not counting; the date,
    // margin and rate alone do not make a draft worth keeping. canSubmit asks for both a title and
    // a named item, and the last case shows that a client is optional.
    const struct Case {
        const char *name;
        std::function<void(QuoteCreateController &)> edit;
        bool dirty;
        bool canSubmit;
    } cases[] = {
        {"untouched", [](QuoteCreateController &) {}, false, false},
        {"date only", [](QuoteCreateController &c) { c.setDeliveryDate(QStringLiteral("2026-12-24")); }, false, false},
        {"margin and rate", [](QuoteCreateController &c) { c.setMargin(QStringLiteral("20")); c.setHourRate(QStringLiteral("1")); }, false, false},
        {"blank title", [](QuoteCreateController &c) { c.setTitle(QStringLiteral("   ")); }, false, false},
        {"title only", [](QuoteCreateController &c) { c.setTitle(QStringLiteral("Rails")); }, true, false},
        {"notes", [](QuoteCreateController &c) { c.setNotes(QStringLiteral("x")); }, true, false},
        {"client name", [](QuoteCreateController &c) { c.setClientName(QStringLiteral("Mori")); }, true, false},
        {"picked client", [](QuoteCreateController &c) { c.pickClient(QuoteClient{3, QString(), {}, {}}); }, true, false},
        {"priced item without a name", [](QuoteCreateController &c) { c.updateItem(0, item(" ", "2", "900")); }, false, false},
        {"named item", [](QuoteCreateController &c) { c.updateItem(0, item("Frame")); }, true, false},
        {"title and item", [](QuoteCreateController &c) { c.setTitle(QStringLiteral("R")); c.addItem(); c.updateItem(1, item("Bolt")); }, true, true},
    };
    for (const Case &k : cases) {
        QuoteCreateController c;
        k.edit(c);
        EXPECT_EQ(c.dirty(), k.dirty) << k.name;
        EXPECT_EQ(c.canSubmit(), k.canSubmit) << k.name;
    }
    // Removing the only item leaves one blank item; removing one of two keeps the other.
    QuoteCreateController c;
    c.updateItem(0, item("Frame", "3", "10", "30"));
    c.removeItem(0);
    ASSERT_EQ(c.items().size(), 1);
    // The list never becomes empty, so index 0 stays valid for the page. The next two checks pin
    // the default values themselves, which comparing with a default item would not.
    EXPECT_EQ(c.items()[0], QuoteDraftItem{});
    EXPECT_EQ(c.items()[0].quantity, "1");
    EXPECT_EQ(c.items()[0].unit, "un");
    c.addItem();
    c.updateItem(1, item("Bolt"));
    // The items behind the removed one move up, so "Bolt" goes from index 1 to index 0.
    c.removeItem(0);
    ASSERT_EQ(c.items().size(), 1);
    EXPECT_EQ(c.items()[0].name, "Bolt");
}

} // namespace
} // namespace zelto::test
