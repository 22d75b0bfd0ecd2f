// The rules of the visitor flows as tables: language names, the error text
// of a failed request, the profile's permissions of any shape, the eligible
// colleagues and task assignees, lead statuses, history ids, the origin
// label, the due date and the transcript address.

#include "zelto/core/tests/english_texts_fixture.h"

#include "zelto/core/api.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelto::test {
namespace {

// The labels expected below are English, so the tests rely on the base fixture to start them in
// that app language.
class VisitorFlowRulesTest : public EnglishTextsTest {};

// The match is exact, letter case included: "ja" becomes "Japanese", while "JA", "jp" and the
// empty code come back as they went in.
TEST_F(VisitorFlowRulesTest, LanguageNamesKnowThreeCodesAndPassTheRestThrough) {
    const std::pair<const char *, const char *> cases[] = {
        {"ja", "Japanese"}, {"en", "English"}, {"pt", "Portuguese"}, {"fil", "fil"}, {"jp", "jp"}, {"", ""}, {"JA", "JA"},
    };
    for (const auto &[code, name] : cases) EXPECT_EQ(langName(QString::fromLatin1(code)), QString::fromUtf8(name)) << code;
    // The name follows the app language at the time of the call, so "ja" now gives a Portuguese
    // word. English expectations belong above this line, since the language stays switched for the
    // rest of the test.
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(langName(QStringLiteral("ja")), QStringLiteral("japonês"));
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(langName(QStringLiteral("pt")), QStringLiteral("ポルトガル語"));
}

TEST_F(VisitorFlowRulesTest, TheErrorTextPrefersTheServersMessage) {
    // Taking the error as `auto` keeps its own type, so the exception_ptr holds an ApiException or
    // a runtime_error and siteErrorText can tell them apart.
    const auto text = [](auto error) { return siteErrorText(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(ApiException(422, QStringLiteral("HTTP 422"), Json{{"message", "The visitor has left."}})),
              QStringLiteral("The visitor has left."));
    // An empty message counts as none, so the exception's own text is used.
    EXPECT_EQ(text(ApiException(500, QStringLiteral("Server error"), Json{{"message", ""}})), QStringLiteral("Server error"));
    EXPECT_EQ(text(ApiException(0, QStringLiteral("Connection refused"))), QStringLiteral("Connection refused"));
    // A message that is a number still wins over the text "x" and is written out as "42".
    EXPECT_EQ(text(ApiException(200, QStringLiteral("x"), Json{{"message", 42}})), QStringLiteral("42"));
    EXPECT_EQ(text(std::runtime_error("disk full")), QStringLiteral("disk full"));
}

// Creating tasks stays allowed unless the answer refuses it: false and the text "0" refuse, while
// a missing, null or wrongly shaped permission leaves it true. The kind comes from crm_kind inside
// the profile, so a profile that is plain text leaves it empty.
TEST_F(VisitorFlowRulesTest, TheMenuReadsPermissionsOfAnyShape) {
    struct Case {
        const char *name;
        Json answer;
        SiteMenuFacts facts;
    };
    const Case cases[] = {
        {"empty", Json::object(), {true, ""}},
        {"not a map", Json::array({1, 2}), {true, ""}},
        {"task refused, client", Json{{"permissions", {{"create_task", false}}}, {"profile", {{"crm_kind", "client"}}}}, {false, "client"}},
        {"task as text", Json{{"permissions", {{"create_task", "0"}}}}, {false, ""}},
        {"permissions a list", Json{{"permissions", Json::array({"create_task"})}, {"profile", "supplier"}}, {true, ""}},
        {"null task", Json{{"permissions", {{"create_task", nullptr}}}, {"profile", {{"crm_kind", "supplier"}}}}, {true, "supplier"}},
    };
    for (const Case &c : cases) EXPECT_EQ(SiteMenuFacts::of(c.answer), c.facts) << c.name;
}

ChatUser person(qint64 id, const char *name, bool bot = false, bool guest = false) {
    ChatUser u;
    u.id = id;
    u.name = QString::fromUtf8(name);
    u.isBot = bot;
    u.isGuest = guest;
    return u;
}

QList<qint64> idsOf(const QList<ChatUser> &users) {
    QList<qint64> out;
    for (const ChatUser &u : users) out << u.id;
    return out;
}

TEST_F(VisitorFlowRulesTest, EligibleColleaguesLeaveOutMeBotsAndGuestsAndSortByCharacterCodes) {
    const QList<ChatUser> contacts{person(1, "bruno Silva"), person(2, "Aiko Tanaka"), person(7, "Me Myself"),
                                   person(3, "Helper Bot", true), person(4, "Guest Visitor", false, true),
                                   person(5, "Zoe ANNA"),      person(6, "Ännchen")};
    struct Case {
        const char *search;
        QList<qint64> ids;
    };
    // The empty search keeps four people, ordered by the first character's code: "A" 65, "Z" 90,
    // "b" 98, "Ä" 196. A lone blank drops "Ännchen", the one name among them without a space.
    const Case cases[] = {
        {"", {2, 5, 1, 6}},  // capitals before small letters, then the other characters
        {"ann", {5}},        // any letter case, anywhere in the name ("Ä" is no "a")
        {"TANAKA", {2}},
        {"me", {}},          // the user never
        {"bot", {}},
        {"guest", {}},
        {" ", {2, 5, 1}},    // a blank is a search text too
    };
    for (const Case &c : cases) EXPECT_EQ(idsOf(eligibleColleagues(contacts, 7, QString::fromUtf8(c.search))), c.ids) << c.search;
    // No user id is passed here, so person 7 stays in, between "Aiko" and "Zoe"; the bot and the
    // guest are still left out.
    EXPECT_EQ(idsOf(taskAssignees(contacts)), (QList<qint64>{2, 7, 5, 1, 6}));
}

TEST_F(VisitorFlowRulesTest, LeadStatusesHistoryIdsAndOrigins) {
    EXPECT_EQ(leadStatuses(), (QStringList{"new", "approved", "archived"}));
    const std::pair<const char *, const char *> labels[] = {
        {"new", "New"}, {"approved", "Approved"}, {"archived", "Archived"}, {"won", "won"}, {"", ""}};
    for (const auto &[status, label] : labels) EXPECT_EQ(leadStatusLabel(QString::fromLatin1(status)), QString::fromLatin1(label));

    // Numbers lose their fraction, 12.9 giving 12, and text is trimmed before it is read. Hex
    // text, words, null and true give 0.
    const std::pair<Json, qint64> ids[] = {{Json(12), 12},   {Json(12.9), 12}, {Json("34"), 34}, {Json(" 35 "), 35},
                                           {Json("0x10"), 0}, {Json("abc"), 0}, {Json(), 0},      {Json(true), 0}};
    for (const auto &[value, id] : ids) EXPECT_EQ(historyConversationId(value), id) << value.dump();

    const std::pair<const char *, const char *> origins[] = {
        {"", "Website chat"},         {"website", "Website chat"},  {"supplier", "Supplier portal"},
        {"client", "Client portal"},  {"dx_client", "DX client"},   {"client_portal", "Client portal"},
        {"fax", "Portal"},
    };
    for (const auto &[kind, label] : origins) EXPECT_EQ(siteOriginLabel(QString::fromLatin1(kind)), QString::fromLatin1(label)) << kind;
    // The same empty kind gives "Website chat" through siteOriginLabel but "Portal" here, so the
    // two functions can't be swapped.
    EXPECT_EQ(externalKindLabel(QString()), QStringLiteral("Portal"));
}

TEST_F(VisitorFlowRulesTest, DueDatesAndTranscriptAddresses) {
    EXPECT_EQ(siteDueText(QDate(2026, 3, 5)), QStringLiteral("2026-03-05"));
    EXPECT_EQ(siteDueText(QDate(2027, 12, 31)), QStringLiteral("2027-12-31"));
    // The valid rows have one "@", text before it, and text on both sides of a later dot. White
    // space rules an address out wherever it stands, even a newline or a no-break space at the
    // end.
    const std::pair<const char *, bool> addresses[] = {
        {"ana@example.com", true}, {"a.b+c@mail.example.co.jp", true}, {"ana@example", false},
        {"ana@.com", false},        // no text between the "@" and the dot
        {"ana@example.", false},   {"ana @example.com", false},       {"ana@ex@ample.com", false},
        {"@example.com", false},   {"ana@example.com\n", false},      {"", false},
        {"ana@exa mple.com", false}, {"ana@example.com\u00a0", false},
    };
    for (const auto &[address, valid] : addresses)
        EXPECT_EQ(isTranscriptAddress(QString::fromUtf8(address)), valid) << address;
}

} // namespace
} // namespace zelto::test
