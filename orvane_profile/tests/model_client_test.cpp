// The profile kit's records and client over a scripted transport: what each
// operation sends, how replies and refusals are read, and the helpers.

#include "orvane_profile/client.h"

#include "orvane_profile/tests/scripted_transport.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

namespace orvane_profile::test {
namespace {

using testing_support::await;

// A null pointer reads as no value and "" as an empty text. The two compare unequal, so the tables
// below can tell a refused code or an absent message from one that is there but empty.
std::optional<QString> opt(const char *s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// The error member is looked at apart from ok: {"ok": true, "error": "quota"} is still a refusal,
// with "quota" as its code. A refusal without an error text, absent or null, takes the code
// "error". Just the boolean false refuses by itself, so the text "false" passes, and so does a
// reply with no ok member.
TEST(ProfileHelpersTest, OkAcceptsOrThrows) {
    struct Case {
        const char *reply;
        bool throws;
        const char *code;
        const char *message;
    };
    const std::vector<Case> cases = {
        {R"({"ok": true})", false, nullptr, nullptr},
        {R"({"ok": true, "error": null})", false, nullptr, nullptr},
        {R"({"profile": {}})", false, nullptr, nullptr},
        {R"({"ok": false})", true, "error", nullptr},
        {R"({"ok": false, "error": null, "message": "Nope"})", true, "error", "Nope"},
        {R"({"error": "x"})", true, "x", nullptr},
        {R"({"ok": true, "error": "quota", "message": "Full"})", true, "quota", "Full"},
        {R"({"ok": "false"})", false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const Json reply = Json::parse(c.reply);
        if (!c.throws) {
            // An accepted reply comes back whole, its ok member included. The continue keeps such
            // a case away from the half below, where code is null.
            EXPECT_EQ(_ok(reply), reply);
            continue;
        }
        try {
            _ok(reply);
            // Reached only when _ok returned. ADD_FAILURE records the miss without throwing, so
            // the loop goes on with the other replies.
            ADD_FAILURE() << "accepted";
        } catch (const OrvaneProfileException &e) {
            EXPECT_EQ(e.code, QString::fromUtf8(c.code));
            EXPECT_EQ(e.message, opt(c.message));
        }
    }
    // The colon and the message appear only when there is a message, and what() gives the same
    // text as toString(), so a log that knows just std::exception still shows the code.
    EXPECT_EQ(OrvaneProfileException("x").toString(), "OrvaneProfileException(x)");
    EXPECT_EQ(OrvaneProfileException("x", QStringLiteral("y")).toString(), "OrvaneProfileException(x: y)");
    EXPECT_STREQ(OrvaneProfileException("x", QStringLiteral("y")).what(), "OrvaneProfileException(x: y)");
}

TEST(ProfileHelpersTest, PostalCodesAndStatuses) {
    // Full-width digits become ASCII; the postal mark, hyphens and spaces drop out; then exactly
    // seven digits must remain. "〒１００－０００１" gives "1000001", while six or eight digits give no
    // value instead of being padded or cut. The last entry has seven Arabic-Indic digits and is
    // refused, so a general Unicode digit test would accept too much here.
    const std::vector<std::pair<const char *, const char *>> postal = {
        {"1000001", "1000001"}, {"100-0001", "1000001"}, {"〒１００－０００１", "1000001"},
        {"１２３４５６７", "1234567"}, {" 123 4567 ", "1234567"}, {"123456", nullptr},
        {"12345678", nullptr}, {"", nullptr}, {"abc", nullptr}, {"١٢٣٤٥٦٧", nullptr},
    };
    for (const auto &[typed, expected] : postal) EXPECT_EQ(normalizePostal(QString::fromUtf8(typed)), opt(expected)) << typed;

    // Names match by exact case, and a name that is not known reads as incomplete instead of
    // throwing, so a status added on the server does not stop the reading.
    const std::vector<std::pair<const char *, ProfileStatus>> statuses = {
        {"in_review", ProfileStatus::inReview}, {"approved", ProfileStatus::approved},
        {"expired", ProfileStatus::expired}, {"rejected", ProfileStatus::rejected},
        {"missing", ProfileStatus::missing}, {"incomplete", ProfileStatus::incomplete},
        {"Approved", ProfileStatus::incomplete}, {"", ProfileStatus::incomplete}, {"done", ProfileStatus::incomplete},
    };
    for (const auto &[name, status] : statuses) {
        EXPECT_EQ(profileStatusFrom(QString::fromUtf8(name)), status) << name;
        // The way back is checked only where one name leads to one status. "Approved", "" and
        // "done" share incomplete, so wireName could not return each of them.
        if (status != ProfileStatus::incomplete) EXPECT_EQ(wireName(status), QString::fromUtf8(name));
    }
    EXPECT_EQ(profileStatusFrom(std::nullopt), ProfileStatus::incomplete);
}

TEST(ProfileHelpersTest, MaskMyNumber) {
    const QString dots(8, QChar(0x25CF));
    // A number is masked when exactly twelve digits stand together with at most one separator
    // between neighbours. Eight dots replace the first eight digits, the separators inside go, and
    // the last four digits stay. Eleven or thirteen digits are left alone, as is a number broken
    // by two spaces. The hyphen after "9012-" survives because no digit follows it, and the text
    // around a number is kept.
    const std::vector<std::pair<const char *, QString>> cases = {
        {"123456789012", dots + "9012"},
        {"1234 5678 9012", dots + "9012"},
        {"1234-5678-9012", dots + "9012"},
        {"No. 1234-5678-9012 (card)", "No. " + dots + "9012 (card)"},
        {"1 2 3 4 5 6 7 8 9 0 1 2", dots + "9012"},
        {"1234　5678　9012", dots + "9012"},  // ideographic spaces
        {"1234  5678  9012", "1234  5678  9012"},  // two spaces in a row
        {"12345678901", "12345678901"},
        {"1234567890123", "1234567890123"},
        {"a123456789012b 111122223333", "a" + dots + "9012b " + dots + "3333"},
        {"1234-5678-9012-", dots + "9012-"},
        {"", ""},
    };
    for (const auto &[text, masked] : cases) EXPECT_EQ(maskMyNumber(QString::fromUtf8(text)), masked) << text;
}

TEST(ProfileRecordsTest, ReadingTheDocument) {
    const Json doc = Json::parse(R"({
        "status": "in_review",
        "schema": [{"key": "name_kanji", "required": true}, "odd", {"key": "phone", "editable": false},
                   {"key": "address", "editable": "false", "required": "true"}],
        "personal": {"name_kanji": "山田 太郎", "phone": 9012345678, "address": null},
        "photos": [{"kind": "face", "required": true, "url": "free/profile/file/face.jpg"}, {"kind": "body", "url": ""}],
        "documents": [
            {"type": "drivers_license", "required": true, "sides": ["front", "back"],
             "fields": [{"key": "number"}, {"key": "expires_on", "kind": "date"},
                        {"key": "license_class", "kind": "select", "options": ["普通", 2]}],
             "status": "rejected", "values": {"number": "123"}, "files": {"front": "f/1.jpg", "back": null},
             "expires_on": "2028-05-31", "days_to_expire": 12.9, "review_note": "Blurred"},
            {"type": "bank_account", "days_to_expire": "12", "review_note": ""},
            {"type": "x", "days_to_expire": -3}
        ],
        "source": "revave", "read_only": true, "purpose": "Payroll", "consented": true,
        "missing": ["face", 3], "can_decide": 1
    })");
    const ProfileData p = ProfileData::fromJson(doc);
    EXPECT_EQ(p.status, ProfileStatus::inReview);
    // Skipping "odd" moves the later entries up: index 1 is phone and index 2 is address.
    ASSERT_EQ(p.schema.size(), 3u) << "only objects";
    EXPECT_EQ(p.schema[0].key, "name_kanji");
    EXPECT_TRUE(p.schema[0].required);
    EXPECT_TRUE(p.schema[0].editable) << "editable unless exactly false";
    EXPECT_FALSE(p.schema[1].editable);
    // The two flags lean opposite ways. editable is on unless it is the boolean false, required is
    // off unless it is the boolean true, so the texts "false" and "true" on address change neither
    // default.
    EXPECT_TRUE(p.schema[2].editable);
    EXPECT_FALSE(p.schema[2].required);
    // A JSON number becomes its digits, here one too large for 32 bits, and a null entry is left
    // out of the map instead of being stored as an empty text.
    EXPECT_EQ(p.personal, (TextMap{{"name_kanji", "山田 太郎"}, {"phone", "9012345678"}}));
    ASSERT_EQ(p.photos.size(), 2u);
    EXPECT_EQ(p.photos[0].url, opt("free/profile/file/face.jpg"));
    // An empty url counts as none, so callers need to test for a photo in one way only.
    EXPECT_EQ(p.photos[1].url, std::nullopt);
    ASSERT_EQ(p.documents.size(), 3u);
    const DocRecord &d = p.documents[0];
    EXPECT_EQ(d.sides, (std::vector<QString>{"front", "back"}));
    ASSERT_EQ(d.fields.size(), 3u);
    EXPECT_EQ(d.fields[0].kind, "text");
    EXPECT_EQ(d.fields[1].kind, "date");
    EXPECT_EQ(d.fields[2].options, (std::vector<QString>{"普通", "2"}));
    EXPECT_EQ(d.status, ProfileStatus::rejected);
    // The null back side gets no entry, so a side being in the map means that it has a file.
    EXPECT_EQ(d.files, (TextMap{{"front", "f/1.jpg"}}));
    // The fraction is cut off, not rounded: 12.9 days give 12. A negative count is kept, as the -3
    // of the third document shows.
    EXPECT_EQ(d.daysLeft, 12);
    EXPECT_EQ(d.reviewNote, opt("Blurred"));
    // A document that names no sides is taken to have a front alone, so the list is not empty for
    // it.
    EXPECT_EQ(p.documents[1].sides, std::vector<QString>{"front"});
    EXPECT_EQ(p.documents[1].daysLeft, std::nullopt) << "a text is no number";
    EXPECT_EQ(p.documents[1].reviewNote, std::nullopt);
    EXPECT_EQ(p.documents[1].status, ProfileStatus::incomplete);
    EXPECT_EQ(p.documents[2].daysLeft, -3);
    EXPECT_EQ(p.source, "revave");
    EXPECT_TRUE(p.readOnly);
    EXPECT_EQ(p.purpose, opt("Payroll"));
    EXPECT_TRUE(p.consented);
    EXPECT_EQ(p.missing, (std::vector<QString>{"face", "3"}));
    EXPECT_FALSE(p.canDecide) << "only the boolean true";

    // Wrapped or not, the same record; an empty document reads to the defaults.
    const ProfileData wrapped = ProfileData::fromJson(Json{{"ok", true}, {"profile", doc}});
    // A profile member, when there is one, is read in place of the outer object; otherwise the
    // object itself is the record. Replies of both shapes can go through the same fromJson.
    EXPECT_EQ(wrapped.documents.size(), 3u);
    EXPECT_EQ(wrapped.personal, p.personal);
    const ProfileData empty = ProfileData::fromJson(Json::object());
    EXPECT_EQ(empty.source, "product");
    EXPECT_TRUE(empty.schema.empty() && empty.documents.empty() && empty.missing.empty());
    EXPECT_FALSE(empty.readOnly);
}

TEST(ProfileRecordsTest, MembersOfTheWrongKindFailTheReading) {
    // The tolerance ends at the containers and the status. A stray element inside a list is
    // skipped or turned into text, but a list that is no list, or a status that is no text,
    // throws, so a malformed reply is not mistaken for an empty profile.
    for (const char *doc : {R"({"missing": 3})", R"({"status": ["approved"]})", R"({"schema": {"key": "a"}})",
                            R"({"documents": [{"sides": "front"}]})", R"({"documents": [{"status": 1}]})"})
        EXPECT_THROW(ProfileData::fromJson(Json::parse(doc)), ProfileTypeError) << doc;
}

class ProfileClientTest : public testing_support::FakeClockTest {
protected:
    // Must stay declared before client: members are initialised in the order of declaration, and
    // client is built from this pointer. Both share the one object, so answers scripted inside a
    // test reach the client.
    std::shared_ptr<ScriptedTransport> transport = std::make_shared<ScriptedTransport>();
    OrvaneProfileClient client{transport, QStringLiteral("free/profile")};
};

TEST_F(ProfileClientTest, EachOperationSendsItsRequest) {
    const Json ok = Json{{"ok", true}};
    // Answers are found by operation and path. The indexes into calls further down follow the
    // order of the awaits, not the order of these lines.
    transport->on("getJson", "free/profile", Answer::reply({{"ok", true}, {"profile", {{"status", "approved"}}}}));
    transport->on("postJson", "free/profile/save", Answer::reply({{"ok", true}, {"personal", {{"phone", "1"}}}}));
    transport->on("getJson", "free/profile/postal", Answer::reply({{"ok", true}, {"results", Json::array()}}));
    transport->on("postFile", "free/profile/photo", Answer::reply(ok));
    transport->on("postFile", "free/profile/document", Answer::reply({{"ok", true}, {"ocr", {{"number", "1"}}}}));
    transport->on("postJson", "free/profile/document/confirm", Answer::reply(ok));
    transport->on("getBytes", "free/profile/file/a.jpg", Answer::data("JPEG"));

    EXPECT_EQ(await(client.load()).status, ProfileStatus::approved);
    // This reply has personal at the top with no profile around it, and save() still returns a
    // filled record.
    EXPECT_EQ(await(client.save({{"phone", "1"}, {"address", ""}})).personal, (TextMap{{"phone", "1"}}));
    EXPECT_TRUE(await(client.postal(QStringLiteral("１００-0001"))).empty());
    await(client.uploadPhoto(QStringLiteral("face"), QStringLiteral("/tmp/p.jpg")));
    EXPECT_EQ(await(client.uploadDocument(QStringLiteral("drivers_license"), QStringLiteral("back"), QStringLiteral("/tmp/d.jpg"))),
              (TextMap{{"number", "1"}}));
    await(client.confirmDocument(QStringLiteral("drivers_license"), {{"number", "1234 5678 9012"}}));
    EXPECT_EQ(await(client.file(QStringLiteral("free/profile/file/a.jpg"))), "JPEG");

    const std::vector<Call> &c = transport->calls;
    // An assertion that stops the test, since the lines below index up to c[6].
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[0].op + " " + c[0].path, "getJson free/profile");
    EXPECT_TRUE(c[0].query.empty());
    // The call passed only the two entries, yet the body carries consent as true. The empty
    // address is sent too, which lets a cleared field reach the server as cleared.
    EXPECT_EQ(c[1].body, Json::parse(R"({"personal": {"address": "", "phone": "1"}, "consent": true})"));
    // The code was typed as "１００-0001"; what goes out is the normalized form.
    EXPECT_EQ(c[2].query, (TextMap{{"zip", "1000001"}}));
    EXPECT_EQ(c[3].fields, (TextMap{{"kind", "face"}}));
    EXPECT_EQ(c[3].filePath, "/tmp/p.jpg");
    EXPECT_EQ(c[4].fields, (TextMap{{"side", "back"}, {"type", "drivers_license"}}));
    EXPECT_EQ(c[4].filePath, "/tmp/d.jpg");
    EXPECT_EQ(c[5].body, Json::parse(R"({"type": "drivers_license", "values": {"number": "1234 5678 9012"}})"))
        << "other types are sent as given";
    // file() takes a full path and sends it unchanged. Putting the client's base in front of it,
    // as the other operations do, would double "free/profile".
    EXPECT_EQ(c[6].op + " " + c[6].path, "getBytes free/profile/file/a.jpg");
}

TEST_F(ProfileClientTest, MyNumberValuesAreMaskedBeforeTheyLeave) {
    transport->on("postJson", "free/profile/document/confirm", Answer::reply({{"ok", true}}));
    const TextMap values{{"my_number_masked", "1234-5678-9012"}, {"name", "Yamada 123456789012"}};
    await(client.confirmDocument(QStringLiteral("my_number_card"), values));
    const QString dots(8, QChar(0x25CF));
    // The masking covers both values of the card, not just the one whose key mentions it: the
    // number inside "Yamada 123456789012" is replaced while the name stays. The JSON library holds
    // UTF-8 std::string, hence the conversions.
    EXPECT_EQ(transport->calls.at(0).body["values"],
              (Json{{"my_number_masked", (dots + "9012").toStdString()}, {"name", ("Yamada " + dots + "9012").toStdString()}}));
    EXPECT_EQ(values.at("name"), "Yamada 123456789012") << "the caller's map is not changed";
}

TEST_F(ProfileClientTest, PostalCandidatesAndRejectedCodes) {
    // A code that cannot be normalized gives an empty list, not an exception, so a caller sees the
    // same result as for a code with no address.
    EXPECT_TRUE(await(client.postal(QStringLiteral("123456"))).empty());
    EXPECT_TRUE(await(client.postal(QString())).empty());
    EXPECT_TRUE(transport->calls.empty()) << "no request for a code that is not seven digits";

    transport->on("getJson", "free/profile/postal",
                  Answer::reply(Json::parse(R"({"ok": true, "results": [{"pref": "東京都", "city": "千代田区", "town": "千代田", "code": 1000001},
                                                                         "odd", {"pref": "大阪府", "town": null}]})")));
    const auto found = await(client.postal(QStringLiteral("100-0001")));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (TextMap{{"pref", "東京都"}, {"city", "千代田区"}, {"town", "千代田"}, {"code", "1000001"}}));
    // A null town becomes an empty text here, unlike the null entries of personal, which are left
    // out. A missing city gets no entry at all.
    EXPECT_EQ(found[1], (TextMap{{"pref", "大阪府"}, {"town", ""}}));
    // Drops the earlier answer, so the one scripted next is what the path gives.
    transport->clearScripts();
    transport->on("getJson", "free/profile/postal", Answer::reply({{"ok", true}}));
    EXPECT_TRUE(await(client.postal(QStringLiteral("1000001"))).empty()) << "no results member";
}

TEST_F(ProfileClientTest, WhatTheServerReadFromADocument) {
    // When ocr has an object under fields, that object is read, otherwise ocr itself, which is why
    // the text "none" turns up as an entry named fields. Null and blank values are dropped, but "
    // y " keeps its spaces: blankness is tested without trimming what is stored. An ocr that is
    // missing or is no object gives an empty map, so an upload does not fail for lack of readable
    // text.
    const std::vector<std::pair<const char *, TextMap>> cases = {
        {R"({"ocr": {"fields": {"a": " ", "b": "x"}}})", {{"b", "x"}}},
        {R"({"ocr": {"a": "y"}})", {{"a", "y"}}},
        {R"({"ocr": {"a": " y ", "n": 12, "z": null}})", {{"a", " y "}, {"n", "12"}}},
        {R"({"ocr": {"fields": "none", "a": "y"}})", {{"a", "y"}, {"fields", "none"}}},
        {R"({"ocr": "number 1"})", {}},
        {R"({"ok": true})", {}},
    };
    for (const auto &[reply, fields] : cases) {
        transport->clearScripts();
        transport->on("postFile", "free/profile/document", Answer::reply(Json::parse(reply)));
        EXPECT_EQ(await(client.uploadDocument("t", "front", "/tmp/x.jpg")), fields) << reply;
    }
}

TEST_F(ProfileClientTest, RefusalsAndTransportFailures) {
    transport->on("getJson", "free/profile", Answer::reply({{"ok", false}, {"error", "locked"}, {"message", "Locked"}}));
    try {
        // The refusal arrives as an exception out of the awaited task, with the server's code and
        // message both kept.
        await(client.load());
        ADD_FAILURE() << "no refusal";
    } catch (const OrvaneProfileException &e) {
        EXPECT_EQ(e.code, "locked");
        EXPECT_EQ(e.message, opt("Locked"));
    }
    // What the transport throws reaches the caller as it is.
    transport->on("postFile", "free/profile/photo", Answer::fail(OrvaneProfileException("network")));
    EXPECT_THROW(await(client.uploadPhoto("face", "/tmp/p.jpg")), OrvaneProfileException);
    transport->on("getBytes", "free/profile/f", Answer::fail(std::runtime_error("SocketException")));
    EXPECT_THROW(await(client.file("free/profile/f")), std::runtime_error);
    // A delayed reply arrives when the clock moves on.
    transport->on("postJson", "free/profile/document/confirm", Answer::reply({{"ok", true}}, std::chrono::seconds(2)));
    // start() lets the task run without waiting for it, so the test can look at it while the reply
    // is held back. An await here would wait for a reply that comes only when this same test moves
    // the clock.
    auto running = testing_support::start(client.confirmDocument("t", {}));
    testing_support::pumpEvents();
    EXPECT_FALSE(running.done());
    advance(std::chrono::seconds(2));
    // Moving the clock makes the reply due; the task may still need turns of the event loop to
    // finish, so the events are pumped until it has.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_FALSE(running.error());
}

} // namespace
} // namespace orvane_profile::test
