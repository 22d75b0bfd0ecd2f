// The notes an assistant reply cites, read from message fixtures.

#include "zelto/screens/memory/memory_refs.h"

#include "zelto/core/models/message.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// A numeric string is accepted as an id and a fraction is cut: "12" gives 12 and 9.8 gives 9.
// "twelve", 0 and true drop the entry, as does a blank title or the text "null". The unknown vault
// "team" and a missing vault both read as personal, and repeated notes are kept.
TEST(MemoryRefsOf, ReadsTheRecordedNotes) {
    struct Case {
        const char *aiRuntime;
        QStringList refs;  // ref() and title
    };
    const std::vector<Case> cases = {
        {R"({})", {}},
        {R"({"memory_refs": {}})", {}},
        {R"({"memory_refs": []})", {}},
        {R"({"memory_refs": [{"id": 3}, {"id": 4, "title": "  "}, {"id": 5, "title": "null"}]})", {}},
        {R"({"memory_refs": [{"id": "12", "title": " Plan ", "vault": "company"}]})", {"company:12 Plan"}},
        {R"({"memory_refs": [{"id": "twelve", "title": "x"}, {"id": 0, "title": "x"}, 7, "a"]})", {}},
        {R"({"memory_refs": [{"id": 9.8, "title": "Real", "vault": "team"}, {"id": 9, "title": "Real"}]})",
         {"personal:9 Real", "personal:9 Real"}},
        {R"({"memory_refs": [{"id": true, "title": "Flag"}]})", {}},
        {R"("memory_refs")", {}},
    };
    for (const auto &c : cases) {
        QStringList got;
        for (const auto &n : memoryRefsOf(Json::parse(c.aiRuntime))) {
            // A reference carries no body and no right to edit.
            EXPECT_FALSE(n.canEdit);
            EXPECT_TRUE(n.body.isEmpty());
            got.append(n.ref() + u' ' + n.title);
        }
        EXPECT_EQ(got, c.refs) << c.aiRuntime;
    }
}

} // namespace
} // namespace zelto::test
