// The profile screen driven by its "kp_" object names over a scripted
// transport: reading, saving, the read-only profile, the address lookup,
// the birth date, photos and the document tiles.

#include "orvane_profile/document_screen.h"
#include "orvane_profile/profile_screen.h"

#include "orvane_profile/tests/profile_ui_fixture.h"

#include "framework/clamped_label.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QInputMethodEvent>
#include <QTest>
#include <QToolButton>

namespace orvane_profile::test {
namespace {

// The tests lean on the details. nationality is required but locked, birth_date holds a text that
// is no date, phone has no value, and neither photo has a url. residence_card already has its
// front file, so it can be submitted without taking a new picture.
const char *const kEditable = R"({"ok": true, "profile": {
    "status": "incomplete", "source": "product", "missing": ["face", "residence_card", "phone"],
    "schema": [{"key": "name_kanji", "required": true}, {"key": "birth_date"}, {"key": "phone", "required": true},
               {"key": "postal_code"}, {"key": "address"}, {"key": "nationality", "editable": false, "required": true}],
    "personal": {"name_kanji": "山田 太郎", "birth_date": "unknown", "nationality": "Brazil"},
    "photos": [{"kind": "face", "required": true}, {"kind": "body"}],
    "documents": [{"type": "residence_card", "required": true, "files": {"front": "f/rc.jpg"}}]}})";

class ProfileScreenTest : public ProfileUiTest {
protected:
    void TearDown() override {
        // The hook is static and outlives the test. A lambda left in it would refer to locals of a
        // finished test, so it is emptied after each one.
        OrvaneProfileScreen::choosePostalHook = {};
        ProfileUiTest::TearDown();
    }
    // Scripts the profile, shows the screen and comes back once the header card is built. The
    // reading it causes is the first entry in calls, so the counts in the tests start from 1.
    OrvaneProfileScreen *open(const Json &reply) {
        transport->on("getJson", "free/profile", Answer::reply(reply));
        const ProfileCtx c = ctx();
        screen = new OrvaneProfileScreen(c.client, c.lang, c.picker, "My profile");
        nav->push(screen);
        // EXPECT, because the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(pumpUntil([&] { return screen->data().has_value() && find<QWidget>("kp_header_card"); }));
        pumpEvents();
        return screen;
    }
    OrvaneProfileScreen *open(const char *reply) { return open(Json::parse(reply)); }
    // Looks the widget up anew at each use, so no pointer is held across a reading that may
    // rebuild the form.
    QLineEdit *field(const QString &key) { return find<QLineEdit>("kp_f_" + key); }
    QString label(const QString &name) {
        auto *l = find<QLabel>(name);
        // A missing label gives a text of its own instead of a null pointer, so a table can expect
        // its absence like another value.
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Replaces the field's text as typing does (through the input method, which takes any script).
    void type(const QString &key, const QString &text) {
        field(key)->setFocus();
        // Without the selection the committed text would be inserted at the cursor and the old
        // text would stay.
        field(key)->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        // sendEvent delivers before it returns and does not take ownership, so the event may live
        // on the stack.
        QCoreApplication::sendEvent(field(key), &commit);
    }
    OrvaneProfileScreen *screen = nullptr;
};

TEST_F(ProfileScreenTest, SaveSendsTheTypedFieldsOnceAgreed) {
    open(kEditable);
    EXPECT_EQ(field("name_kanji")->text(), "山田 太郎");
    EXPECT_EQ(label("kp_label_name_kanji"), "Name (kanji) *");
    EXPECT_EQ(label("kp_label_nationality"), "Nationality") << "a locked field has no star";
    EXPECT_TRUE(field("nationality")->isReadOnly());
    EXPECT_NE(find<QWidget>("kp_lock_nationality"), nullptr);
    EXPECT_TRUE(field("birth_date")->isReadOnly()) << "picked, not typed";
    EXPECT_EQ(label("kp_postal_hint"), "Enter the 7-digit postal code to fill in the address");
    EXPECT_EQ(find<QToolButton>("kp_postal")->toolTip(), "Find address");
    EXPECT_EQ(label("kp_status"), "Incomplete");
    EXPECT_EQ(label("kp_purpose"), ProfileStrings::of("en").t("purpose_default"));

    // Spaces at both ends and hyphens inside: the body checked below has lost the spaces and kept
    // the hyphens.
    type("phone", "  090-1234-5678 ");
    find<QPushButton>("kp_save")->click();
    ASSERT_TRUE(pumpUntil([&] { return snack() == "Please agree to the purpose before saving."; }));
    // The one call is the reading made by open().
    EXPECT_EQ(transport->calls.size(), 1u) << "nothing sent without the consent";

    // The delay of a second holds the save open long enough to see the button disabled. The reply
    // differs from what was typed: its phone has no hyphens and its schema has two fields.
    transport->on("postJson", "free/profile/save",
                  Answer::reply(Json::parse(R"({"ok": true, "profile": {"status": "in_review", "consented": true,
                      "schema": [{"key": "name_kanji"}, {"key": "phone"}], "personal": {"name_kanji": "山田 太郎", "phone": "09012345678"}}})"),
                                std::chrono::seconds(1)));
    find<QCheckBox>("kp_consent")->click();
    find<QPushButton>("kp_save")->click();
    // The busy state is checked only after the request has reached the transport; right after the
    // click the save might not have started.
    ASSERT_TRUE(pumpUntil([&] { return transport->pending == 1; }));
    EXPECT_FALSE(find<QPushButton>("kp_save")->isEnabled()) << "busy";
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(pumpUntil([&] { return snack() == "Saved"; }));
    // nationality is missing because it is locked. The birth date goes as the "unknown" it was
    // read as, so saving does not check that it is a date.
    EXPECT_EQ(transport->calls.back().body, Json::parse(R"({"personal": {"address": "", "birth_date": "unknown",
        "name_kanji": "山田 太郎", "phone": "090-1234-5678", "postal_code": ""}, "consent": true})"))
        << "editable entries only, trimmed, empty ones included";
    // The button is looked up again and tested for null first, since the saved document may have
    // replaced the widgets.
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_save") && find<QPushButton>("kp_save")->isEnabled(); }));
    // The form now shows the server's form of the number, not the "090-1234-5678" that was typed.
    EXPECT_EQ(field("phone")->text(), "09012345678") << "the saved value";
    EXPECT_EQ(label("kp_status"), "Under review");
    EXPECT_FALSE(find<QCheckBox>("kp_consent")->isEnabled()) << "consented already";
}

TEST_F(ProfileScreenTest, AReadOnlyProfileOffersNothingToChange) {
    // No schema entry is locked by itself here; read_only on the profile alone locks them. The
    // reply also has no ok member, which is no refusal.
    open(R"({"profile": {"read_only": true, "source": "revave", "purpose": "Managed by HR",
        "schema": [{"key": "name_kanji", "required": true}, {"key": "birth_date"}, {"key": "postal_code"}],
        "personal": {"name_kanji": "佐藤"}, "photos": [{"kind": "face", "required": true}],
        "documents": [{"type": "drivers_license", "files": {"front": "f/dl.jpg"}}]}})");
    // The document screen opened at the end fetches the picture of its front side, so the bytes
    // have to be scripted before the click.
    transport->on("getBytes", "f/dl.jpg", Answer::data("x"));
    for (const char *key : {"name_kanji", "birth_date", "postal_code"}) {
        EXPECT_TRUE(field(key)->isReadOnly()) << key;
        EXPECT_NE(find<QWidget>(QStringLiteral("kp_lock_") + key), nullptr) << key;
    }
    // The field is required, but the star is left off where nothing can be entered.
    EXPECT_EQ(label("kp_label_name_kanji"), "Name (kanji)");
    for (const char *name : {"kp_consent", "kp_save", "kp_postal", "kp_birth", "kp_postal_hint"})
        EXPECT_EQ(find<QWidget>(name), nullptr) << name;
    // The purpose given by the profile takes the place of the standard notice for a managed
    // profile, which the next test sees when there is no purpose.
    EXPECT_EQ(label("kp_source"), "Managed by HR");
    EXPECT_EQ(label("kp_photo_text_face"), "No photo");
    QTest::mouseClick(find<QWidget>("kp_photo_face"), Qt::LeftButton);
    pumpEvents();
    EXPECT_EQ(nav->currentPage(), screen) << "a photo slot does not react";
    QTest::mouseClick(find<QWidget>("kp_doc_drivers_license"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<DocumentScreen *>(nav->currentPage()) != nullptr; }));
    EXPECT_EQ(find<QWidget>("kp_doc_submit"), nullptr) << "the document opens read-only";
}

TEST_F(ProfileScreenTest, TheNoticeUnderTheHeaderAndTheMissingCount) {
    struct Case {
        const char *profile;
        const char *source;
        const char *missing;
    };
    // The notice depends on source and read_only together, and a product profile has none. The
    // count has three wordings, for zero, one and several items.
    const std::vector<Case> cases = {
        {R"({"source": "revave", "missing": []})", "These are the same details as your company employee record. Changes here update that record.",
         "Everything is registered"},
        {R"({"source": "revave", "read_only": true, "missing": ["a"]})",
         "Your company manages these details. Please contact the person in charge to change them.", "1 item left"},
        {R"({"source": "product", "missing": ["a", "b", "c"]})", "<none>", "3 items left"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.profile);
        transport->clearScripts();
        open(c.profile);
        EXPECT_EQ(label("kp_source"), QString::fromUtf8(c.source));
        EXPECT_EQ(label("kp_missing"), QString::fromUtf8(c.missing));
        // Each round takes its screen away, or the lookup by object name could find the labels of
        // the round before.
        nav->remove(screen);
        pumpEvents();
    }
}

TEST_F(ProfileScreenTest, ThePostalLookupFillsTheAddress) {
    open(kEditable);
    // Six digits are refused before sending, with the same words as the hint under the field.
    type("postal_code", "123456");
    find<QToolButton>("kp_postal")->click();
    ASSERT_TRUE(pumpUntil([&] { return snack() == "Enter the 7-digit postal code to fill in the address"; }));
    EXPECT_EQ(transport->calls.size(), 1u) << "six digits: no request";

    transport->on("getJson", "free/profile/postal",
                  Answer::reply(Json::parse(R"({"ok": true, "results": [{"pref": "東京都", "city": "千代田区", "town": "千代田"}]})")));
    type("postal_code", "１００－０００１");
    // The found parts join to "東京都千代田区千代田", and the typed address begins with exactly that, so the
    // lookup has nothing to add. Overwriting it would lose "1-1 Aビル".
    type("address", "東京都千代田区千代田1-1 Aビル");
    find<QToolButton>("kp_postal")->click();
    ASSERT_TRUE(pumpUntil([&] { return transport->calls.size() == 2; }));
    EXPECT_EQ(transport->calls[1].query, (TextMap{{"zip", "1000001"}}));
    // Nothing is expected to change, so there is no condition to wait for. The events are run
    // first so that a wrong overwrite would have happened by the time of the check.
    pumpEvents();
    EXPECT_EQ(field("address")->text(), "東京都千代田区千代田1-1 Aビル") << "the street behind the found text stays";
    // "大阪" does not begin with the found text, so the whole address is replaced, not extended.
    type("address", "大阪");
    find<QToolButton>("kp_postal")->click();
    ASSERT_TRUE(pumpUntil([&] { return field("address")->text() == "東京都千代田区千代田"; }));

    transport->clearScripts();
    transport->on("getJson", "free/profile/postal",
                  Answer::reply(Json::parse(R"({"ok": true, "results": [{"pref": "北海道", "city": "札幌市"}, {"pref": "北海道", "town": "旭町"}]})")));
    QStringList offered;
    // Stands in for the choice between several addresses, which a single result does not ask for.
    // It records the options it was offered and answers with an index.
    OrvaneProfileScreen::choosePostalHook = [&](QWidget *, QString title, QStringList options) -> QCoro::Task<std::optional<int>> {
        offered = options;
        // The index counts from zero, so 1 takes "北海道旭町". That candidate has no city, and its
        // label and address are simply the parts that are there, joined without a gap.
        co_return 1;
    };
    find<QToolButton>("kp_postal")->click();
    ASSERT_TRUE(pumpUntil([&] { return field("address")->text() == "北海道旭町"; }));
    EXPECT_EQ(offered, (QStringList{"北海道札幌市", "北海道旭町"}));

    transport->clearScripts();
    // An empty result is no failure: it gets its own message, not the general error.
    transport->on("getJson", "free/profile/postal", Answer::reply({{"ok", true}, {"results", Json::array()}}));
    find<QToolButton>("kp_postal")->click();
    ASSERT_TRUE(pumpUntil([&] { return snack() == "No address found for this postal code"; }));
}

TEST_F(ProfileScreenTest, ThePostalLookupWithoutAnAddressFieldFails) {
    open(R"({"profile": {"schema": [{"key": "postal_code"}], "personal": {"postal_code": "1000001"}}})");
    // The lookup succeeds, but the schema has no address field to put the result in, so it ends in
    // the general error message instead of passing silently.
    transport->on("getJson", "free/profile/postal", Answer::reply(Json::parse(R"({"ok": true, "results": [{"pref": "東京都"}]})")));
    find<QToolButton>("kp_postal")->click();
    ASSERT_TRUE(pumpUntil([&] { return snack() == ProfileStrings::of("en").t("error"); }));
}

TEST_F(ProfileScreenTest, TheBirthDateIsPicked) {
    open(kEditable);
    // The answer the fixture gives when the screen asks for a date; dateAsked keeps what the
    // screen passed with each question.
    dateAnswer = QDate(1985, 3, 9);
    find<QToolButton>("kp_birth")->click();
    ASSERT_TRUE(pumpUntil([&] { return field("birth_date")->text() == "1985-03-09"; }));
    ASSERT_EQ(dateAsked.size(), 1u);
    EXPECT_EQ(dateAsked[0].initial, QDate(1990, 1, 1)) << "a text that is no date opens at 1 January 1990";
    EXPECT_EQ(dateAsked[0].first, QDate(1920, 1, 1));
    // The latest date on offer is today by the test's clock, so a birth date in the future cannot
    // be picked and the check does not depend on the real day.
    EXPECT_EQ(dateAsked[0].last, clock.wallNow().date());
    QTest::mouseClick(field("birth_date"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return dateAsked.size() == 2; }));
    EXPECT_EQ(dateAsked[1].initial, QDate(1985, 3, 9)) << "tapping the field opens it too, at its date";
    EXPECT_EQ(screen->fieldText("birth_date"), "1985-03-09");
}

TEST_F(ProfileScreenTest, DocumentTilesSayWhatMatters) {
    // The entries show the order in which the subtitle is chosen. The expired status beats the 3
    // days left. The warning covers 30 days but not 31, which falls back to "Required". A count of
    // -1 without an expired status gives no warning either, so that tile says "Optional".
    open(R"({"profile": {"documents": [
        {"type": "drivers_license", "status": "expired", "expires_on": "2025-01-31", "days_to_expire": 3},
        {"type": "residence_card", "days_to_expire": 30, "required": true},
        {"type": "bank_account", "days_to_expire": 31, "required": true},
        {"type": "vehicle_inspection", "status": "rejected", "review_note": "Blurred"},
        {"type": "insurance_voluntary", "days_to_expire": -1},
        {"type": "pet_license"}]}})");
    const std::vector<std::pair<const char *, const char *>> subtitles = {
        {"drivers_license", "Expired (2025-01-31)"}, {"residence_card", "Expires in 30 days"},
        {"bank_account", "Required"}, {"vehicle_inspection", "Comment from your company: Blurred"},
        {"insurance_voluntary", "Optional"}, {"pet_license", "Optional"},
    };
    for (const auto &[type, text] : subtitles) EXPECT_EQ(label(QStringLiteral("kp_doc_sub_") + type), QString::fromUtf8(text)) << type;
    EXPECT_NE(find<QWidget>("kp_doc_pet_license"), nullptr) << "an unknown type is shown by its key";
}

// A long comment on a sent-back document stops after two lines, the second
// cut with an ellipsis; the tile gives the subtitle the height of what it shows.
TEST_F(ProfileScreenTest, ALongReviewNoteStopsAfterTwoLinesWithAnEllipsis) {
    const std::string note = "The photo is blurred and the expiry date cannot be read; please take it again in daylight, "
                             "with the whole card inside the frame, no reflections on the plastic and both sides sent, "
                             "and check that the name matches the one in your profile before you send it again.";
    // The note is put into the JSON as it is, so it must not contain a quote or a backslash. The
    // pointer from c_str() is good until the end of this statement, and open() has parsed the text
    // by then.
    open((R"({"profile": {"documents": [{"type": "vehicle_inspection", "status": "rejected", "review_note": ")" + note +
          R"("}]}})").c_str());
    auto *sub = find<framework::ClampedLabel>("kp_doc_sub_vehicle_inspection");
    ASSERT_NE(sub, nullptr);
    // text() still returns the whole comment; the cut affects what is drawn, which shownLines()
    // reports.
    EXPECT_EQ(sub->text(), "Comment from your company: " + QString::fromStdString(note));
    const QStringList lines = sub->shownLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    // The height has to suit the width the label ended up with. Less than heightForWidth would
    // clip the second line and its ellipsis.
    EXPECT_GE(sub->height(), sub->heightForWidth(sub->width()));
}

TEST_F(ProfileScreenTest, AFailedReadingOffersARetry) {
    // An exception that is not the kit's own is shown as a connection problem. open() cannot be
    // used here, as it waits for a header card that a failed first reading does not build.
    transport->on("getJson", "free/profile", Answer::fail(std::runtime_error("Connection refused")));
    const ProfileCtx c = ctx();
    screen = new OrvaneProfileScreen(c.client, c.lang, c.picker, "My profile");
    nav->push(screen);
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_retry") != nullptr; }));
    EXPECT_EQ(label("kp_error"), "No connection. Please try again where you have signal.");
    transport->on("getJson", "free/profile", Answer::reply(Json::parse(kEditable)));
    find<QPushButton>("kp_retry")->click();
    ASSERT_TRUE(pumpUntil([&] { return field("name_kanji") != nullptr; }));

    // A later failure keeps the document on screen.
    transport->on("getJson", "free/profile", Answer::fail(OrvaneProfileException("x", QStringLiteral("Down"))));
    screen->reload();
    // The third call, after the failed reading and the retry. It is counted when it is sent, so
    // the events are pumped once more to let the failure reach the screen before the checks.
    ASSERT_TRUE(pumpUntil([&] { return transport->calls.size() == 3; }));
    pumpEvents();
    EXPECT_NE(field("name_kanji"), nullptr);
    EXPECT_EQ(find<QWidget>("kp_error"), nullptr);
}

TEST_F(ProfileScreenTest, APhotoIsSentThenTheProfileReadAgain) {
    open(kEditable);
    transport->on("postFile", "free/profile/photo", Answer::reply({{"ok", true}}));
    // The second reading gives the same document, still without a url for the face. What the slot
    // shows after it must therefore be the picture just taken.
    transport->on("getJson", "free/profile", Answer::reply(Json::parse(kEditable)));
    QTest::mouseClick(find<QWidget>("kp_photo_face"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_camera") != nullptr; }));
    EXPECT_EQ(find<QLabel>("kp_capture_hint")->text(), ProfileStrings::of("en").t("guide_face"));
    // The camera only leads to a preview; the upload starts with the button that accepts the
    // picture.
    find<QPushButton>("kp_camera")->click();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_use_photo") != nullptr; }));
    find<QPushButton>("kp_use_photo")->click();
    // Three calls: the opening, the upload and the reading after it. Waiting for busy() to end as
    // well makes sure the last reply has been taken in.
    ASSERT_TRUE(pumpUntil([&] { return transport->calls.size() == 3 && !screen->busy(); }));
    EXPECT_EQ(transport->calls[1].op + " " + transport->calls[1].path, "postFile free/profile/photo");
    EXPECT_EQ(transport->calls[1].fields, (TextMap{{"kind", "face"}}));
    EXPECT_EQ(transport->calls[2].path, "free/profile") << "read again";
    EXPECT_EQ(find<QLabel>("kp_photo_text_face"), nullptr) << "the photo sent from here shows";
    EXPECT_NE(find<QLabel>("kp_photo_text_body"), nullptr);
}

// A reading asked for before a save that answers after it (the reading after
// a submitted document, say) would put the values from before the save back
// into the fields, and the next save would send them: the save's document stays.
TEST_F(ProfileScreenTest, AReadingAskedForBeforeASaveDoesNotUndoIt) {
    open(kEditable);
    transport->on("getJson", "free/profile", Answer::reply(Json::parse(kEditable), std::chrono::seconds(2)));
    screen->reload();
    // The reading must be under way before the save is sent, or the test would not have the order
    // it is about.
    ASSERT_TRUE(pumpUntil([&] { return transport->pending == 1; }));
    // No delay on this answer, so the save overtakes the reading that is held for two seconds.
    transport->on("postJson", "free/profile/save",
                  Answer::reply(Json::parse(R"({"ok": true, "profile": {"status": "in_review", "consented": true,
                      "schema": [{"key": "name_kanji"}, {"key": "phone"}], "personal": {"name_kanji": "山田 太郎", "phone": "09012345678"}}})")));
    type("phone", "09012345678");
    find<QCheckBox>("kp_consent")->click();
    find<QPushButton>("kp_save")->click();
    ASSERT_TRUE(pumpUntil([&] { return snack() == "Saved"; }));
    advance(std::chrono::seconds(2));
    // Pending drops once the transport has answered; the events run after that give the screen its
    // chance to apply the late document before the checks.
    ASSERT_TRUE(pumpUntil([&] { return transport->pending == 0; }));
    pumpEvents();
    ASSERT_NE(field("phone"), nullptr);
    // The late document has no phone and the status incomplete. Applying it would empty this field
    // and undo inReview on the next line, so the two checks catch it in the form and in the data.
    EXPECT_EQ(field("phone")->text(), "09012345678") << "the earlier reading undid the save on screen";
    EXPECT_EQ(screen->data()->status, ProfileStatus::inReview);
}

TEST_F(ProfileScreenTest, ASubmittedDocumentReadsTheProfileAgain) {
    open(kEditable);
    // Opening the tile fetches the front picture named in the document.
    transport->on("getBytes", "f/rc.jpg", Answer::data("x"));
    QTest::mouseClick(find<QWidget>("kp_doc_residence_card"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_doc_submit") != nullptr; }));
    transport->on("postJson", "free/profile/document/confirm", Answer::reply({{"ok", true}}));
    find<QPushButton>("kp_doc_submit")->click();
    // Both parts matter: the document page has closed by itself, and the last request is the
    // profile again, not the confirmation. No new reading is scripted, so the answer from open()
    // serves a second time.
    ASSERT_TRUE(pumpUntil([&] { return transport->calls.back().path == "free/profile" && nav->currentPage() == screen; }));
    ASSERT_TRUE(pumpUntil([&] { return transport->pending == 0 && find<QWidget>("kp_header_card"); }));
}

} // namespace
} // namespace orvane_profile::test

namespace orvane_profile::test {
namespace {

// Two readings in flight: whichever answers last, the screen keeps the newer one.
TEST_F(ProfileUiTest, TheNewerReadingWinsInEitherOrder) {
    for (const bool firstIsSlower : {true, false}) {
        SCOPED_TRACE(firstIsSlower ? "the first answers last" : "the first answers first");
        // Its calls and pending count start at zero, so the wait for two readings below is not
        // disturbed by the other round.
        auto own = std::make_shared<ScriptedTransport>();  // a fixture of its own for each order
        const auto doc = [](const char *status) { return Json{{"ok", true}, {"profile", {{"status", status}}}}; };
        // Two answers for the same request are handed out in turn: the first reading gets
        // "rejected" after 3 or 1 seconds, the second "approved" after 2. With 3 the older reply
        // comes last, with 1 it comes first, and "approved" has to stand both times.
        own->on("getJson", "free/profile", Answer::reply(doc("rejected"), std::chrono::seconds(firstIsSlower ? 3 : 1)));
        own->on("getJson", "free/profile", Answer::reply(doc("approved"), std::chrono::seconds(2)));
        ProfileCtx c = ctx();
        c.client = OrvaneProfileClient(own, QStringLiteral("free/profile"));
        auto *screen = new OrvaneProfileScreen(c.client, c.lang, c.picker, "P");
        nav->push(screen);
        // Asks again while the reading begun by showing the screen is still waiting.
        screen->reload();
        ASSERT_TRUE(pumpUntil([&] { return own->pending == 2; }));
        // Three seconds cover the longest delay, so both replies are due in either round.
        advance(std::chrono::seconds(3));
        ASSERT_TRUE(pumpUntil([&] { return own->pending == 0 && screen->data().has_value(); }));
        pumpEvents();
        EXPECT_EQ(screen->data()->status, ProfileStatus::approved);
        nav->remove(screen);
        pumpEvents();
    }
}

TEST_F(ProfileUiTest, AnUploadEndingAfterTheDocumentClosedChangesNothing) {
    // A page underneath, so that removing the document does not leave the navigation empty.
    nav->push(new QWidget);
    auto *screen = new DocumentScreen(ctx(), DocRecord::fromJson(Json::parse(R"({"type": "drivers_license"})")), false);
    // Becomes null by itself when the screen is destroyed, where the plain pointer would be left
    // dangling.
    QPointer<DocumentScreen> alive(screen);
    nav->push(screen);
    pumpEvents();
    transport->on("postFile", "free/profile/document", Answer::reply({{"ok", true}, {"ocr", {{"number", "1"}}}}, std::chrono::seconds(2)));
    QTest::mouseClick(find<QWidget>("kp_side_front"), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_camera") != nullptr; }));
    find<QPushButton>("kp_camera")->click();
    ASSERT_TRUE(pumpUntil([&] { return find<QPushButton>("kp_use_photo") != nullptr; }));
    find<QPushButton>("kp_use_photo")->click();
    // The upload has to be in flight before the page goes; otherwise nothing would be left to end
    // after it.
    ASSERT_TRUE(pumpUntil([&] { return transport->pending == 1; }));
    nav->remove(screen);
    pumpEvents();
    // Shows that the screen is destroyed and not just hidden, so the reply below arrives with no
    // screen to receive it.
    ASSERT_TRUE(alive.isNull());
    advance(std::chrono::seconds(2));
    ASSERT_TRUE(pumpUntil([&] { return transport->pending == 0; }));
    pumpEvents();
    // The task goes on after its screen is gone. It must not touch the screen, and it announces
    // neither a success nor an error to a user who has left the page.
    EXPECT_TRUE(snack().isEmpty());
}

} // namespace
} // namespace orvane_profile::test
