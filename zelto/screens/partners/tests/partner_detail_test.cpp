// The partner detail against a fake business-card server that answers at
// once or late: the body of each action, one action at a time, the quiet
// reload that keeps the card on failure, the card id a save names taking
// over every later call, edit mode's map of changed fields and a failed save
// that keeps the texts, the mouse's back button ending edit mode, the image
// manager's uploads (the program's own copy removed, the user's file kept),
// sharing the server's vCard byte for byte, the create form's fields, the
// card scan on the partners screen, and server texts that look like markup
// shown as they stand.

#include "zelto/core/tests/api_fixture.h"

#include "platform/app_paths.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/partners/partner_create_screen.h"
#include "zelto/screens/partners/partner_detail_screen.h"
#include "zelto/screens/partners/partner_detail_state.h"
#include "zelto/screens/partners/partner_row.h"
#include "zelto/screens/partners/partner_screens.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/widgets/common.h"

#include "testing/fake_file_dialog.h"
#include "testing/fake_share.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zelto::test {
namespace {

// A card as the server sends it, under the server's own field names: "tel", "note" and "company"
// are the screen's "phone", "observations" and "company_name". The edit tests compare typed texts
// with these values, so changing "022-1", "first" or "Kitsune" changes which fields count as
// edited. Fax, mobile and e-mail are absent on purpose, for the tests of blank fields.
Json cardJson(qint64 id, const std::string &name, const std::string &tel = "022-1") {
    return Json{{"id", id},
                {"name", name},
                {"company", "Kitsune"},
                {"title", "Buyer"},
                {"tel", tel},
                {"note", "first"},
                {"has_card", true},
                {"can_edit", true},
                {"can_manage_image", true},
                {"vcard", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name + " ünï\r\nEND:VCARD\r\n"},
                {"updated_at", "2026-12-01"}};
}

// Scripts the server by action name. An action with answers in its list gives them in order and
// repeats the last; without any, "card" returns a card with the id that was asked for, and every
// other action returns a plain success. Because the id is echoed, a test can tell from the loaded
// card which id the state asked for.
class PartnerDetailTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        saved = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        quendaServer.setFallback([this](const RecordedRequest &r) {
            // The action is read from the query, for posts too, so the same key serves the scripts
            // and the lookup of sent requests.
            const QString action = r.queryValue(QStringLiteral("action"));
            FakeResponse answer = FakeResponse::json(Json{{"ok", true}});
            // An entry whose list is empty counts as no script, so the default answers apply.
            if (auto it = scripts.find(action); it != scripts.end() && !it->isEmpty())
                answer = it->size() > 1 ? it->takeFirst() : it->first();
            else if (action == u"card")
                answer = FakeResponse::json(Json{{"card", cardJson(r.queryValue(QStringLiteral("id")).toLongLong(), "Aiko")}});
            // The longer of the two delays wins, so a single scripted answer can be slower than
            // the rest.
            answer.delay = std::max(answer.delay, delay);
            return answer;
        });
    }
    void TearDown() override {
        AppLang::code().set(saved);
        ApiFixture::TearDown();
    }
    // The requests of one action in the order they arrived, as copies, so the result stays valid
    // while further requests come in.
    QList<RecordedRequest> sent(const char *action) const {
        QList<RecordedRequest> out;
        for (const auto &r : quendaServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out << r;
        return out;
    }
    // Waits for at least n requests since the last clearing. Pass the total, not the number still
    // to come: after an opening load, the reload is card request 2.
    bool waitFor(const char *action, int n) {
        return testing_support::pumpUntil([&] { return sent(action).size() >= n; });
    }
    // Lets the answers of the requests received so far go.
    void answerAll() {
        // Notes what has been released, so that a later finish() does not move the clock again for
        // the same requests.
        released = quendaServer.requests().size();
        advance(delay);
    }
    // Runs a task to its end, letting delayed answers go.
    void finish(QCoro::Task<void> &&task) {
        // Owned jointly with the detached coroutine, since a wait that times out leaves this
        // function while the task may still be running.
        auto done = std::make_shared<bool>(false);
        // Captures nothing: the task and the flag are parameters, so they live in the coroutine's
        // frame and outlast this temporary lambda.
        framework::detach([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
            co_await std::move(t);
            *d = true;
        }(std::move(task), done));
        // Each request's delayed answer is let go once, after it arrived.
        ASSERT_TRUE(testing_support::pumpUntil([&] {
            const qsizetype received = quendaServer.requests().size();
            // Moves the clock only when a new request has come in; without the comparison every
            // turn of the wait would advance it again. It also means that a test that clears the
            // requests must set the released count back to 0, or new requests would stay below the
            // old count and their answers would never be let go.
            if (delay.count() > 0 && received > released) {
                released = received;
                advance(delay);
            }
            return *done;
        }));
    }
    // Opens the card and makes sure it is there. The assertion leaves only this helper, not the
    // calling test, and prints the state's error text.
    void loaded(PartnerDetailState &state) {
        finish(state.open(false));
        ASSERT_TRUE(state.detail().has_value()) << state.error().value_or(QStringLiteral("-")).toStdString();
    }

    // Answers by action name. Tests may replace an entry between two calls; the next request sees
    // the new list.
    QHash<QString, QList<FakeResponse>> scripts;
    // How many of the recorded requests have had their delay run out. It goes with the server's
    // list of requests and is reset together with it.
    qsizetype released = 0;
    std::chrono::milliseconds delay{0};
    QString saved;
};

TEST_F(PartnerDetailTest, EachActionSendsItsBodyAndReloadsQuietly) {
    for (const int ms : {0, 1500}) {
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        released = 0;
        // The copy's id differs from the card's own, so the signal below can only carry the id
        // from the answer.
        scripts[QStringLiteral("copy_private")] = {FakeResponse::json(Json{{"ok", true}, {"id", 88}})};
        PartnerDetailState state(41);
        loaded(state);
        QList<qint64> opened;
        bool closed = false;
        // Connected after the opening load, so the list and the flag record only what the actions
        // cause.
        QObject::connect(&state, &PartnerDetailState::openCard, [&](qint64 id) { opened << id; });
        QObject::connect(&state, &PartnerDetailState::closeRequested, [&] { closed = true; });

        // Each action must end before the next starts, since one that starts while another runs is
        // refused. The deletion comes last because the state stays busy after it.
        finish(state.toggleFavorite());
        finish(state.publish());
        finish(state.deleteImage(true));
        finish(state.copyPrivate());
        finish(state.remove());
        const struct {
            // Bodies are compared as text, so the order of the keys counts as well as their
            // values, and a field sent in addition would fail.
            const char *action;
            const char *body;
        } cases[] = {
            {"favorite", R"({"action":"favorite","id":41})"},
            {"publish", R"({"action":"publish","id":41})"},
            {"image_delete", R"({"action":"image_delete","id":41,"side":"back"})"},
            {"copy_private", R"({"action":"copy_private","id":41})"},
            {"delete", R"({"action":"delete","id":41})"},
        };
        for (const auto &c : cases) {
            // Exactly one request for each action; the check also guards the index used below.
            ASSERT_EQ(sent(c.action).size(), 1) << c.action;
            EXPECT_EQ(sent(c.action)[0].method, "POST");
            EXPECT_EQ(sent(c.action)[0].json->dump(), c.body) << c.action;
        }
        // Favourite, publish and the image deletion each reloaded once; the copy and the delete did not.
        EXPECT_EQ(sent("card").size(), 4) << ms;
        EXPECT_EQ(opened, QList<qint64>{88});
        // The state only asks to be closed or to open another card; acting on the signals is left
        // to whoever listens.
        EXPECT_TRUE(closed);
        EXPECT_TRUE(state.busy()) << "busy stays until the screen is gone";
    }
}

TEST_F(PartnerDetailTest, OneActionRunsAtATimeAndAFailureShowsItsText) {
    delay = std::chrono::milliseconds(2000);
    PartnerDetailState state(41);
    loaded(state);
    // No events run between these two calls, so the second already finds the state busy from the
    // first.
    framework::detach(state.toggleFavorite());
    framework::detach(state.publish());  // refused: the favourite runs
    ASSERT_TRUE(waitFor("favorite", 1));
    EXPECT_TRUE(state.busy());
    answerAll();
    // Request 1 was the opening load, so the second one is the reload that follows the favourite.
    // It has a delay of its own, and the state counts as busy until that is answered too.
    ASSERT_TRUE(waitFor("card", 2));  // the quiet reload
    answerAll();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !state.busy(); }));
    // Checked only after everything has settled, so a refused action that was merely queued would
    // be caught here.
    EXPECT_TRUE(sent("publish").isEmpty());

    // A refusal: its text in the banner, the card kept; a 403 switches to the no-permission body.
    scripts[QStringLiteral("publish")] = {FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403)};
    finish(state.publish());
    EXPECT_FALSE(state.busy());
    // A refusal sets the flag and the text together but leaves the loaded card in place.
    EXPECT_TRUE(state.forbidden());
    EXPECT_TRUE(state.error().has_value());
    EXPECT_TRUE(state.detail().has_value());
}

TEST_F(PartnerDetailTest, AQuietReloadThatFailsKeepsTheShownCard) {
    for (const int ms : {0, 1500}) {
        delay = std::chrono::milliseconds(ms);
        // The previous round ends with a 401 scripted for "card"; left there, the opening load of
        // this round would fail.
        scripts.clear();
        PartnerDetailState state(41);
        loaded(state);
        // Scripted only after the card has loaded, so the failure hits the reload and not the
        // first load.
        scripts[QStringLiteral("card")] = {FakeResponse::text("down", 503)};
        finish(state.open(true));
        ASSERT_TRUE(state.detail().has_value());
        // The name is from the first answer, since the failed reload brought no card.
        EXPECT_EQ(state.detail()->name, "Aiko");
        EXPECT_TRUE(state.error().has_value());
        EXPECT_FALSE(state.loading());

        // A card the server no longer has: the failure block without a card.
        scripts[QStringLiteral("card")] = {FakeResponse::json(Json{{"ok", true}, {"card", Json::object()}})};
        PartnerDetailState gone(42);
        // The server reports success here, but a card object without an id or any field counts as
        // not found.
        finish(gone.open(false));
        EXPECT_FALSE(gone.detail().has_value());
        EXPECT_TRUE(gone.error().has_value()) << ms;

        // An expired sign-in shows nothing here.
        scripts[QStringLiteral("card")] = {FakeResponse::json(Json{{"ok", false}}, 401)};
        PartnerDetailState signedOut(43);
        // A 401 ends the load without text or flag, unlike a 503, which leaves a message.
        finish(signedOut.open(false));
        EXPECT_FALSE(signedOut.error().has_value());
        EXPECT_FALSE(signedOut.forbidden());
    }
}

TEST_F(PartnerDetailTest, ASaveNamingAnotherCardMakesItTheScreensCard) {
    for (const int ms : {0, 1500}) {
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        released = 0;
        scripts.clear();
        // Saving card 41 answers with id 77, so any later call that still uses 41 can be told
        // apart.
        scripts[QStringLiteral("save")] = {FakeResponse::json(Json{{"ok", true}, {"id", 77}})};
        PartnerDetailState state(41);
        loaded(state);
        state.startEdit();
        // Save sends a request only when some field differs, so one has to change first.
        state.setEditText(QStringLiteral("phone"), QStringLiteral("022-9"));
        finish(state.save());
        EXPECT_FALSE(state.editing());
        EXPECT_EQ(state.cardId(), 77);
        // The fake server echoes the id it is asked for, so 77 in the loaded card proves that the
        // reload after the save already used the new id.
        EXPECT_EQ(state.detail()->row.id, 77);
        // Every later action and load goes to the saved card.
        finish(state.toggleFavorite());
        finish(state.open(true));
        EXPECT_EQ(sent("favorite").back().json->value("id", 0), 77);
        // The first card request is the opening load of 41 and is skipped; all after it must name
        // 77.
        for (const RecordedRequest &r : sent("card").mid(1))
            EXPECT_EQ(r.queryValue(QStringLiteral("id")), "77") << ms;
        EXPECT_EQ(state.detail()->row.id, 77);
    }
}

TEST_F(PartnerDetailTest, EditModeKeepsOnlyTheFieldsThatDifferAndSendsThemAsTyped) {
    PartnerDetailState state(41);
    loaded(state);
    state.startEdit();
    // The steps build on each other: each row lists what the map holds after this text and all
    // those before it.
    struct Step {
        const char *key;
        const char *text;
        QStringList changed;  // the keys of the map afterwards
    };
    // Texts are compared with the loaded card as typed, so "Kitsune " with a space at its end is a
    // change and "Kitsune" is none. An emptied field stays in the map with an empty text, because
    // the card's note was "first". The keys come out in alphabetical order, not in the order of
    // typing: "observations" stands before "phone" though the phone was typed first.
    const Step steps[] = {
        {"phone", "022-19", {"phone"}},
        {"observations", "", {"observations", "phone"}},
        {"phone", "022-1", {"observations"}},  // typed back: the key leaves
        {"email", "  a@b.jp ", {"email", "observations"}},
        {"company_name", "Kitsune ", {"company_name", "email", "observations"}},
        {"company_name", "Kitsune", {"email", "observations"}},
    };
    for (const Step &s : steps) {
        state.setEditText(QString::fromLatin1(s.key), QString::fromUtf8(s.text));
        EXPECT_EQ(state.changedValues().keys(), s.changed) << s.key << " " << s.text;
    }
    // A failed save keeps edit mode, every typed text and the map, under the error.
    scripts[QStringLiteral("save")] = {
        FakeResponse::json(Json{{"ok", false}, {"error", "name_or_company_required"}}, 422),
        FakeResponse::json(Json{{"ok", true}, {"id", 41}})};
    // Takes the first of the two scripted answers, the refusal; the second save below gets the
    // success.
    finish(state.save());
    EXPECT_TRUE(state.editing());
    EXPECT_TRUE(state.error().has_value());
    EXPECT_EQ(state.editText(QStringLiteral("email")), "  a@b.jp ");
    // E-mail and observations: the phone and the company were typed back to the card's own values
    // and left the map.
    EXPECT_EQ(state.changedValues().size(), 2);
    // Only the changed fields, under the service's names, untrimmed; the emptied one as "".
    EXPECT_EQ(sent("save")[0].json->dump(), R"({"action":"save","id":41,"email":"  a@b.jp ","note":""})");
    // Sent straight from the kept map, without typing anything again. Success ends edit mode,
    // empties the map and clears the earlier error.
    finish(state.save());
    EXPECT_FALSE(state.editing());
    EXPECT_TRUE(state.changedValues().isEmpty());
    EXPECT_FALSE(state.error().has_value());

    // Typing back the only change leaves nothing to save.
    state.startEdit();
    state.setEditText(QStringLiteral("mobile"), QStringLiteral("1"));
    // The card has no mobile number, and a missing field compares equal to an empty text, so
    // clearing it undoes the change.
    state.setEditText(QStringLiteral("mobile"), QString());
    EXPECT_TRUE(state.changedValues().isEmpty());
    finish(state.save());
    // Still the two saves from before: with an empty map, save sends no request.
    EXPECT_EQ(sent("save").size(), 2);
    state.cancelEdit();
    EXPECT_FALSE(state.editing());
}

TEST_F(PartnerDetailTest, AnUploadSendsItsPartsAndRemovesOnlyTheProgramsCopy) {
    QTemporaryDir dir;
    // Writes a small real JPEG and returns its path. It is called anew in each round because an
    // upload may have deleted the file of the round before.
    const auto write = [&](const QString &name) {
        const QString path = dir.filePath(name);
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(path, "JPG");
        return path;
    };
    // The same two uploads with the server accepting and refusing, since the clean-up must not
    // depend on the outcome.
    for (const bool fails : {false, true}) {
        quendaServer.clearRequests();
        released = 0;
        // One answer serves both uploads, because the last entry of a list repeats.
        scripts[QStringLiteral("image")] = {
            fails ? FakeResponse::json(Json{{"ok", false}, {"error", "invalid_image"}}, 422)
                  : FakeResponse::json(Json{{"ok", true}, {"url", "https://q/x.jpg"}})};
        PartnerDetailState state(41);
        loaded(state);
        // The flag in the photo says whether the program made the file itself; only then may the
        // upload remove it. The second argument of the upload chooses the back of the card.
        const CardPhoto own{write(QStringLiteral("own.jpg")), false};
        const CardPhoto copy{write(QStringLiteral("copy.jpg")), true};
        finish(state.uploadImage(own, false));
        finish(state.uploadImage(copy, true));
        ASSERT_EQ(sent("image").size(), 2);
        const RecordedRequest back = sent("image")[1];
        // The count guards the indexing below. The order is checked as well: id, side, then the
        // image.
        ASSERT_EQ(back.parts.size(), 3u);
        EXPECT_EQ(back.parts[0].name, "id");
        EXPECT_EQ(back.parts[0].bytes, "41");
        EXPECT_EQ(back.parts[1].name, "side");
        EXPECT_EQ(back.parts[1].bytes, "back");
        EXPECT_EQ(back.parts[2].name, "image");
        EXPECT_EQ(sent("image")[0].parts[1].bytes, "front");
        EXPECT_TRUE(QFile::exists(own.path)) << "the user's own file is never touched";
        EXPECT_FALSE(QFile::exists(copy.path)) << "the program's copy goes, whatever the outcome";
        EXPECT_EQ(state.error().has_value(), fails);
        // The server's error code is turned into a sentence for the user; the code itself is not
        // shown.
        if (fails) EXPECT_EQ(*state.error(), "Invalid image (JPG/PNG/WebP up to 8 MB).");
    }
}

TEST_F(PartnerDetailTest, SharingHandsOverTheServersVcardByteForByte) {
    PartnerDetailScreen screen(41);
    // The state is opened directly and the screen is never shown, since sharing needs only the
    // loaded card.
    finish(screen.state().open(false));
    // Spelled out in full and not taken from the state, so that a change made while parsing the
    // answer would be noticed as well.
    const QByteArray vcard = QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Aiko ünï\r\nEND:VCARD\r\n");
    const QString path = platform::AppPaths::temporary() + QStringLiteral("/contact_41.vcf");
    {
        // The fake replaces the share sheet while it is in scope. The block ends before the next
        // one makes a fake without a sheet, so the two never overlap.
        testing_support::FakeShare share(true);
        screen.shareVcard();
        ASSERT_EQ(share.files.size(), 1);
        // The file on disk is named after the card's id, while the name offered to the receiver
        // comes from the person's name.
        EXPECT_EQ(share.files[0].path, path);
        EXPECT_EQ(share.files[0].mime, "text/vcard");
        EXPECT_EQ(share.files[0].name, "Aiko.vcf");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), vcard);
    }
    {
        // No share sheet: a copy goes where the user chose.
        testing_support::FakeShare share(false);
        testing_support::ScriptedFileDialog dialog;
        QTemporaryDir dir;
        // The answer to the save dialog is queued beforehand; the dialog takes it when the screen
        // asks for a place.
        dialog.savePaths << dir.filePath(QStringLiteral("kept.vcf"));
        screen.shareVcard();
        ASSERT_EQ(dialog.saveAsked.size(), 1);
        EXPECT_EQ(dialog.saveAsked[0].second, "Aiko.vcf");
        QFile kept(dir.filePath(QStringLiteral("kept.vcf")));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), vcard);
    }
    // The shared file lies in the program's temporary directory, outside the test's own, so it has
    // to be removed by hand.
    QFile::remove(path);
}

TEST_F(PartnerDetailTest, TheDetailShowsTheDerivedTexts) {
    PartnerDetail d;
    d.row.title = QStringLiteral("Buyer");
    d.department = QStringLiteral(" ");
    d.row.category = QStringLiteral("Buyer");
    // Tags are split at the comma and at the Japanese comma, trimmed, and empty pieces dropped:
    // "ports, cold 、Tohoku,," gives ports, cold and Tohoku. The chips are not made unique, so a
    // category equal to the title shows twice, while the blank department leaves no chip.
    d.row.tags = QStringLiteral("ports, cold 、Tohoku,,");
    EXPECT_EQ(partnerChips(d), (QStringList{"Buyer", "Buyer", "ports", "cold", "Tohoku"}));

    const struct {
        // The parts of the line are owner, state and date. An owner whose name equals the state's
        // label is not repeated, a state without a label of its own shows as the server sent it,
        // and blank parts leave no separator behind.
        const char *owner, *state, *until, *meta;
    } metas[] = {
        {"Ken", "team", "", "Ken · Team"},
        {"Team", "team", "", "Team"},
        {"Ken", "team_until", "2026-12-31", "Ken · Team until a date · 2026-12-31 JST"},
        {"", "archived", "", "archived"},
        {" ", "", "", ""},
    };
    // One detail is reused for all rows, so each round must set all three fields, or a date would
    // carry over to the next.
    for (const auto &m : metas) {
        d.row.ownerName = QString::fromLatin1(m.owner);
        d.row.visibilityState = QString::fromLatin1(m.state);
        d.visibilityUntil = QString::fromLatin1(m.until);
        EXPECT_EQ(partnerMetaLine(d), QString::fromUtf8(m.meta)) << m.state;
    }
    d.row.id = 5;
    d.row.updatedAt = QStringLiteral("r1");
    // The image address carries the card's change mark, so a changed card gets a new address. The
    // list row's mark serves until the detail has one of its own.
    EXPECT_EQ(partnerBackUrl(d), PartnersApi::cardPhotoUrl(5, true, QStringLiteral("r1")));
    d.updatedAt = QStringLiteral("d2");
    EXPECT_EQ(partnerBackUrl(d), PartnersApi::cardPhotoUrl(5, true, QStringLiteral("d2")));
    // Guards the table that the detail and the edit form rely on; a field added or removed has to
    // be reflected here.
    EXPECT_EQ(partnerFields().size(), 20);
    EXPECT_TRUE(partnerFields().last().readOnly);
}

TEST_F(PartnerDetailTest, TheScreenShowsTheFieldsAndTheFormKeepsTypedTexts) {
    PartnerDetailScreen screen(41);
    screen.resize(480, 900);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.state().detail().has_value(); }));
    // The card arriving in the state and its widgets being made are separate turns, so each is
    // waited for.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<QWidget *>("partner-field-phone"); }));
    EXPECT_TRUE(screen.findChild<QWidget *>("partner-field-observations"));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<PartnerCardFace *>(); })) << "the front face is made";
    EXPECT_FALSE(screen.findChild<QWidget *>("partner-field-fax")) << "a blank field is left out";
    EXPECT_TRUE(screen.findChild<QWidget *>("partner-detail-company")) << "the company differs from the name";
    screen.state().startEdit();
    // Edit mode makes its inputs at once, so the field is found without a wait.
    auto *phone = screen.findChild<QLineEdit *>("partner-edit-phone");
    ASSERT_TRUE(phone);
    // Selecting all makes the typed keys replace "022-1" instead of adding to it.
    phone->selectAll();
    // Real key presses, so the path from the input to the state's map is tested and not only the
    // state.
    QTest::keyClicks(phone, QStringLiteral("099"));
    EXPECT_EQ(phone->text(), "099");
    EXPECT_EQ(screen.state().changedValues().keys(), QStringList{"phone"});
    testing_support::pumpEvents();  // a part added to a shown page shows on the next turn
    EXPECT_TRUE(screen.findChild<QWidget *>("partner-edit-dot-phone")->isVisibleTo(&screen));
    scripts[QStringLiteral("save")] = {FakeResponse::json(Json{{"ok", false}, {"error", "boom"}}, 500)};
    finish(screen.state().save());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<QWidget *>("partners-error-banner"); }));
    // Looked up afresh: showing the error may have made the form again, and the earlier pointer
    // must not be relied on.
    auto *again = screen.findChild<QLineEdit *>("partner-edit-phone");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), "099") << "the form comes back with the typed text";
}

TEST_F(PartnerDetailTest, WhileEditingTheMouseBackButtonEndsEditModeInsteadOfLeaving) {
    // The shell pops the page on a back press that no page took, as the home shell does.
    struct Shell : QWidget {
        framework::Navigator *nav = new framework::Navigator(this);
        void mousePressEvent(QMouseEvent *event) override {
            // The first page cannot be popped; a press there goes on to the default handling.
            if (event->button() == Qt::BackButton && nav->canPop()) {
                nav->pop();
                return;
            }
            QWidget::mousePressEvent(event);
        }
    } shell;
    shell.resize(480, 900);
    // The navigator has no layout to size it, so it gets the shell's size by hand.
    shell.nav->resize(480, 900);
    // A page below the card, so that leaving is possible and shows as the depth going from 2 to 1.
    framework::detach(shell.nav->push(new QLabel(QStringLiteral("book")), QStringLiteral("partners")));
    auto *screen = new PartnerDetailScreen(41);
    framework::detach(shell.nav->push(screen, QStringLiteral("partner/41")));
    shell.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen->state().detail().has_value(); }));
    screen->state().startEdit();
    auto *phone = screen->findChild<QLineEdit *>("partner-edit-phone");
    ASSERT_TRUE(phone);
    QTest::keyClicks(phone, QStringLiteral("9"));
    // Makes sure that there is an unsaved change, so that the press below meets edit mode with
    // something typed.
    ASSERT_EQ(screen->state().changedValues().keys(), QStringList{"phone"});
    // The press starts on a label deep inside the form, since the page has to catch it wherever
    // the pointer is.
    auto *label = screen->findChild<QWidget *>("partner-edit-label-phone");
    ASSERT_TRUE(label);
    QTest::mousePress(label, Qt::BackButton, {}, QPoint(2, 2));
    // Released on the shell, which outlives the edit rows: a button left down
    // would go with every later test's clicks.
    QTest::mouseRelease(&shell, Qt::BackButton, {}, QPoint(2, 2));
    EXPECT_FALSE(screen->state().editing());
    // Two pages are still there: the press was used up by edit mode and never reached the shell.
    ASSERT_EQ(shell.nav->depth(), 2);
    EXPECT_EQ(shell.nav->currentPage(), screen);

    // Not editing, the press goes on to the shell, which leaves the card.
    QTest::mousePress(screen, Qt::BackButton, {}, QPoint(2, screen->height() / 2));
    QTest::mouseRelease(&shell, Qt::BackButton, {}, QPoint(2, 2));
    // Only the page at the bottom is left, so the card's screen has been taken off and must not be
    // used after this.
    EXPECT_EQ(shell.nav->depth(), 1);
}

TEST_F(PartnerDetailTest, ServerTextsThatLookLikeMarkupShowAsTheyStand) {
    // Every text a server can fill in gets a tag that Qt would act on, each with a different
    // content, so that a label showing the wrong field would be noticed too.
    Json card = cardJson(41, "Use <b>bold</b> here", "<a href='tel:1'>022</a>");
    card["name_kana"] = "<i>kana</i>";
    card["company"] = "a<br>b";
    card["note"] = "<h1>Big</h1> note";
    card["owner_name"] = "<u>Ken</u>";
    card["visibility_state"] = "team";
    // Linked records come as groups with items, and the label, the date and the status of an item
    // each have a label widget of their own.
    card["revave_links"] = Json::array({{{"label", "Deals"},
                                         {"items", Json::array({{{"label", "<b>Deal</b>"},
                                                                 {"date", "<s>12/01</s>"},
                                                                 {"status", "<font color=red>open</font>"}}})}}});
    scripts[QStringLiteral("card")] = {FakeResponse::json(Json{{"card", card}})};
    scripts[QStringLiteral("favorite")] = {FakeResponse::json(Json{{"ok", false}, {"error", "<b>boom</b>"}}, 500)};
    PartnerDetailScreen screen(41);
    screen.resize(480, 1200);
    screen.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.state().detail().has_value(); }));
    // The failing action is finished only after the card is there, so the banner appears beside
    // the fields checked below.
    finish(screen.state().toggleFavorite());  // the server's message in the banner
    ASSERT_TRUE(testing_support::pumpUntil([&] { return screen.findChild<QWidget *>("partners-error-banner"); }));

    // The company page is made directly from a company with no cards, without the screen around
    // it.
    PartnerCompany company;
    company.name = QStringLiteral("<b>Aoba</b> Foods");
    company.info.insert(QStringLiteral("representative"), QStringLiteral("<i>Ren</i>"));
    PartnersScreen::CompanyView page(company, {});

    // What a label draws: its text as it stands, unless Qt takes the text for markup.
    const auto drawnAsTyped = [](const QLabel *label) {
        // Plain text always passes. A label left on automatic passes only when Qt's own guess
        // finds no markup, so for the texts below it has to be set to plain.
        return label->textFormat() == Qt::PlainText ||
               (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()));
    };
    const struct {
        // Values in info lines all share one object name, so for them the search is narrowed to
        // the line first; otherwise the first value on the page would be found whatever the field.
        QWidget *root;
        const char *line;  // the info line holding the value, or none
        const char *label;
        const char *text;
    } cases[] = {
        {&screen, nullptr, "partner-detail-name", "Use <b>bold</b> here"},
        {&screen, nullptr, "partner-detail-kana", "<i>kana</i>"},
        {&screen, nullptr, "partner-detail-company-name", "a<br>b"},
        {&screen, nullptr, "partner-detail-meta-text", "<u>Ken</u> · Team"},
        {&screen, "partner-field-phone", "partner-info-value", "<a href='tel:1'>022</a>"},
        {&screen, "partner-field-observations", "partner-info-value", "<h1>Big</h1> note"},
        {&screen, nullptr, "partner-history-label", "<b>Deal</b>"},
        {&screen, nullptr, "partner-history-date", "<s>12/01</s>"},
        {&screen, nullptr, "partner-history-status", "<font color=red>open</font>"},
        {&screen, nullptr, "partners-error-text", "<b>boom</b>"},
        {&page, nullptr, "partners-company-name", "<b>Aoba</b> Foods"},
        {&page, "partners-fact-quenda_company_representative", "partner-info-value", "<i>Ren</i>"},
    };
    for (const auto &c : cases) {
        // Adds the expected text to a failure message, which would otherwise not tell which row
        // failed.
        SCOPED_TRACE(c.text);
        QWidget *scope = c.line ? c.root->findChild<QWidget *>(QString::fromLatin1(c.line)) : c.root;
        ASSERT_TRUE(scope);
        auto *label = scope->findChild<QLabel *>(QString::fromLatin1(c.label));
        ASSERT_TRUE(label);
        // The text must arrive unescaped as well: replacing "<" by an entity would draw right in
        // markup mode but fail here.
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text));
        EXPECT_TRUE(drawnAsTyped(label));
    }
}

TEST_F(PartnerDetailTest, TheCreateFormSendsTrimmedFieldsAsAPrivateCard) {
    PartnerCreateForm form;
    // A card needs a name or a company, and a text of blanks counts as neither.
    form.setText(QStringLiteral("department"), QStringLiteral("Sales"));
    EXPECT_FALSE(form.hasIdentity()) << "a department alone is no card";
    form.setText(QStringLiteral("name"), QStringLiteral("   "));
    EXPECT_FALSE(form.hasIdentity());
    form.setText(QStringLiteral("company_name"), QStringLiteral("  Kitsune "));
    EXPECT_TRUE(form.hasIdentity());
    // The blank name is left out entirely and not sent as an empty text; the others are trimmed.
    EXPECT_EQ(form.fieldsToSend(), (PartnersApi::Fields{{"company_name", "Kitsune"}, {"department", "Sales"}}));

    // Without a click on the chip the status is "published"; the second round chooses the draft.
    for (const bool draft : {false, true}) {
        quendaServer.clearRequests();
        released = 0;
        scripts[QStringLiteral("save")] = {FakeResponse::json(Json{{"ok", true}, {"id", 0}})};
        PartnerCreateScreen screen;
        // Typed with a space on both sides, to show that the screen trims in the same way as the
        // form.
        screen.findChild<QLineEdit *>("partner-new-company_name")->setText(QStringLiteral(" Kitsune "));
        screen.findChild<QLineEdit *>("partner-new-address")->setText(QStringLiteral("Sendai"));
        if (draft) screen.findChild<QWidget *>("partner-create-status")->findChild<QPushButton *>("chip-draft")->click();
        finish(screen.save());
        ASSERT_EQ(sent("save").size(), 1);
        // The form's "company_name" goes out as "company", and the card is private whichever
        // status is chosen.
        EXPECT_EQ(sent("save")[0].json->dump(),
                  std::string(R"({"action":"save","company":"Kitsune","address":"Sendai","status":")") +
                      (draft ? "draft" : "published") + R"(","visibility":"private"})");
    }
}

TEST_F(PartnerDetailTest, AScanOpensItsDraftOrTheDraftsAndRemovesTheCopy) {
    QTemporaryDir dir;
    for (const int ms : {0, 1500}) {
        delay = std::chrono::milliseconds(ms);
        quendaServer.clearRequests();
        released = 0;
        // The first scan gets an id and the second none, which are the two ways a successful scan
        // can go on.
        scripts[QStringLiteral("ocr")] = {FakeResponse::json(Json{{"ok", true}, {"id", 901}}),
                                          FakeResponse::json(Json{{"ok", true}})};
        PartnersBook book;
        QList<qint64> opened;
        QObject::connect(&book, &PartnersBook::draftScanned, [&](qint64 id) { opened << id; });
        // The book starts with the other engine; one toggle selects this one, and the next goes
        // back before the second scan.
        book.toggleEngine();
        EXPECT_EQ(book.engine(), OcrEngine::tivraGpu);
        const QString copy = dir.filePath(QStringLiteral("scan.jpg"));
        // An empty file is enough, because the fake server never looks at the picture. It is
        // closed at the end of the statement and only its existence matters afterwards.
        QFile(copy).open(QIODevice::WriteOnly);
        finish(book.scan(CardPhoto{copy, true}));
        // Listening to the signal shows that the new draft's id is passed on exactly once.
        EXPECT_EQ(opened, QList<qint64>{901});
        EXPECT_FALSE(QFile::exists(copy));
        ASSERT_EQ(sent("ocr").size(), 1);
        EXPECT_EQ(sent("ocr")[0].parts[0].name, "engine");
        // The name of the engine as the server expects it, which differs from the name of the enum
        // value.
        EXPECT_EQ(sent("ocr")[0].parts[0].bytes, "tivra_ocr");
        EXPECT_FALSE(book.scanning());

        // No id: the book turns to the drafts; the user's own photo stays.
        book.toggleEngine();
        const QString own = dir.filePath(QStringLiteral("own.jpg"));
        QFile(own).open(QIODevice::WriteOnly);
        finish(book.scan(CardPhoto{own, false}));
        EXPECT_EQ(book.filter(), PartnersFilter::draft);
        // The flag in this photo is false, so the file has to outlive the scan.
        EXPECT_TRUE(QFile::exists(own));
        EXPECT_EQ(sent("ocr")[1].parts[0].bytes, "cascade") << ms;
    }
}

TEST_F(PartnerDetailTest, AScanThatFailsShowsItsTextAndABookGoneMeanwhileStillRemovesTheCopy) {
    QTemporaryDir dir;
    delay = std::chrono::milliseconds(2000);
    scripts[QStringLiteral("ocr")] = {FakeResponse::text("down", 502)};
    // On the heap, so that the test can destroy it while its scan is still under way.
    auto *book = new PartnersBook;
    const QString copy = dir.filePath(QStringLiteral("scan.jpg"));
    QFile(copy).open(QIODevice::WriteOnly);
    auto done = std::make_shared<bool>(false);
    framework::detach([](QCoro::Task<void> t, std::shared_ptr<bool> d) -> QCoro::Task<void> {
        co_await std::move(t);
        *d = true;
    }(book->scan(CardPhoto{copy, true}), done));
    // The request has to be on its way before the book goes; otherwise the deletion would not fall
    // in the middle of the scan.
    ASSERT_TRUE(waitFor("ocr", 1));
    EXPECT_TRUE(book->scanning());
    // From here the scan's coroutine runs on without its book: it must not touch any member, but
    // it still has to remove the copy, for which it needs its own hold on the photo.
    delete book;
    // Lets the failing answer through, so that the coroutine resumes after the book is gone.
    answerAll();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return *done; }));
    EXPECT_FALSE(QFile::exists(copy));

    // The same failure with the book still alive: the scripted 502 repeats, the busy state ends
    // and the error text stays for the user.
    PartnersBook kept;
    // The first scan removed the file, so it is made again for the second.
    QFile(copy).open(QIODevice::WriteOnly);
    finish(kept.scan(CardPhoto{copy, true}));
    EXPECT_FALSE(kept.scanning());
    EXPECT_TRUE(kept.error().has_value());
}

} // namespace
} // namespace zelto::test
