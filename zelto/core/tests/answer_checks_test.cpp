// The refusal check of 2xx answers: when "ok" refuses, and which text the
// thrown exception carries, under each reading the callers use.
#include "zelto/core/answer_checks.h"

#include "zelto/core/api.h"

#include <gtest/gtest.h>

#include <array>

namespace zelto::test {
namespace {

// Runs every answer through every reading: either the answer passes, or an exception with exactly
// the expected text is thrown.
TEST(AnswerChecks, CheckRefusalPassesOrThrowsTheTextOfEachReading) {
    using Ok = RefusalReading::Ok;
    using Text = RefusalReading::Text;
    const auto word = [] { return QStringLiteral("error"); };
    // The position here is the column in each case's thrown array, so reordering the readings
    // means reordering the columns.
    const std::array<RefusalReading, 5> readings{{
        {.text = Text::firstPresent, .fallback = word},  // the stories API
        {.ok = Ok::onlyTrueAccepts, .first = "error", .second = "message", .text = Text::firstPresent, .fallback = word},  // requireOk
        {.fallback = [] { return QStringLiteral("Could not complete"); }},  // the chat engine
        {.first = "error", .second = "message", .text = Text::firstNonBlank},  // the module API
        {.text = Text::firstNonBlank},  // the tasks API
    }};
    struct Case {
        const char *name;
        Json answer;
        std::array<const char *, 5> thrown;  // per reading; nullptr: the answer passes
    };
    // A null or unreadable "ok" refuses only under onlyTrueAccepts, but a missing one passes even
    // there. firstPresent stops at the first field that is there: an empty message is thrown as it
    // is, and the text "null" leads to the fallback although "error" holds "e". firstNonBlank
    // moves on and trims; the default moves on past an empty text but keeps the padding.
    const Case cases[] = {
        {"ok true", {{"ok", true}, {"message", "m"}}, {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"no ok", {{"message", "m"}}, {nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"ok null", {{"ok", nullptr}, {"message", "m"}}, {nullptr, "m", nullptr, nullptr, nullptr}},
        {"ok a text that is no boolean", {{"ok", "yes"}}, {nullptr, "error", nullptr, nullptr, nullptr}},
        {"both fields", {{"ok", false}, {"message", "Story expired"}, {"error", "gone"}},
         {"Story expired", "gone", "Story expired", "gone", "Story expired"}},
        {"nothing said", {{"ok", false}}, {"error", "error", "Could not complete", "", ""}},
        {"an empty message", {{"ok", "0"}, {"message", ""}, {"error", "e"}}, {"", "e", "e", "e", "e"}},
        {"a padded message", {{"ok", false}, {"message", "  padded  "}, {"error", nullptr}},
         {"  padded  ", "  padded  ", "  padded  ", "padded", "padded"}},
        {"the text null", {{"ok", false}, {"message", "null"}, {"error", "e"}}, {"error", "e", "e", "e", "e"}},
        {"a number", {{"ok", 0}, {"error", 42}}, {"42", "42", "42", "42", "42"}},
    };
    for (const Case &c : cases) {
        for (size_t r = 0; r < readings.size(); ++r) {
            SCOPED_TRACE(std::string(c.name) + ", reading " + std::to_string(r));
            if (!c.thrown[r]) {
                // Compares addresses: a passing answer comes back as the same object, not as a
                // copy.
                EXPECT_EQ(&checkRefusal(c.answer, readings[r]), &c.answer);
                continue;
            }
            try {
                checkRefusal(c.answer, readings[r]);
                ADD_FAILURE() << "did not throw";
            } catch (const ApiException &e) {
                // The check is given only the body, so the status is a fixed 200, and the whole
                // answer travels along in the exception.
                EXPECT_EQ(e.status, 200);
                EXPECT_EQ(e.message, QString::fromUtf8(c.thrown[r]));
                EXPECT_EQ(e.body, c.answer);
            }
        }
    }
}

} // namespace
} // namespace zelto::test
