/*
 * Checks that filter choices are remembered for each user and that only known values are used when
 * they are read back. Choices are written to the platform preferences under a key that ends in the
 * user id, and signIn switches users while the stored values stay, so the order of sign-ins and
 * writes matters. The site filter also takes the counts per status into account, since its default
 * depends on whether anything is pending.
 */
#include "zelto/core/remembered_filters.h"

#include "zelto/core/tests/api_fixture.h"

#include "platform/preferences.h"

namespace zelto {
namespace {

class RememberedFiltersTest : public test::ApiFixture {};

TEST_F(RememberedFiltersTest, ValuesArePerUserAndOnlyAllowedOnesAreRead) {
    const QStringList scopes = {QStringLiteral("mine"), QStringLiteral("all")};
    // Without a session the user id is 0, hence the key aqui_scope_0.
    rememberFilter(QStringLiteral("aqui_scope"), QStringLiteral("all"));  // nobody signed in
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("aqui_scope_0")), QStringLiteral("all"));

    signIn(QStringLiteral("tok-7"), 7);
    // User 7 has stored nothing yet, so the fallback comes back and not the "all" saved under id
    // 0.
    EXPECT_EQ(rememberedFilter(QStringLiteral("aqui_scope"), QStringLiteral("mine"), scopes), QStringLiteral("mine"));
    rememberFilter(QStringLiteral("aqui_scope"), QStringLiteral("all"));
    EXPECT_EQ(rememberedFilter(QStringLiteral("aqui_scope"), QStringLiteral("mine"), scopes), QStringLiteral("all"));
    // Writing doesn't check the value: "everyone" is stored as it is, and the reader falls back to
    // "mine" because it isn't in `scopes`.
    rememberFilter(QStringLiteral("aqui_scope"), QStringLiteral("everyone"));
    EXPECT_EQ(rememberedFilter(QStringLiteral("aqui_scope"), QStringLiteral("mine"), scopes), QStringLiteral("mine"));

    signIn(QStringLiteral("tok-9"), 9);
    rememberFilter(QStringLiteral("aqui_scope"), QStringLiteral("all"));
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("aqui_scope_9")), QStringLiteral("all"));
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("aqui_scope_7")), QStringLiteral("everyone"));
}

TEST_F(RememberedFiltersTest, BucketsCountInOrderAndOthersApart) {
    const auto names = [](const SiteBucketCounts &counts) {
        QStringList out;
        for (const auto &[name, n] : counts.entries()) out << QStringLiteral("%1=%2").arg(name).arg(n);
        return out.join(u' ');
    };
    // The five known buckets are listed in this order even when there is nothing to count.
    EXPECT_EQ(names(countSiteBuckets({})), QStringLiteral("pending=0 active=0 resolved=0 archived=0 all=0"));
    // "closed" is none of the five, so it gets its own entry behind `all`, yet it still counts
    // towards the total: 2 + 1 + 1 = 4.
    EXPECT_EQ(names(countSiteBuckets({QStringLiteral("pending"), QStringLiteral("closed"), QStringLiteral("pending"),
                                      QStringLiteral("resolved")})),
              QStringLiteral("pending=2 active=0 resolved=1 archived=0 all=4 closed=1"));
}

TEST_F(RememberedFiltersTest, TheEffectiveStatusFilter) {
    signIn(QStringLiteral("tok-7"), 7);
    const SiteBucketCounts none = countSiteBuckets({QStringLiteral("active")});
    const SiteBucketCounts twoPending = countSiteBuckets({QStringLiteral("pending"), QStringLiteral("pending")});
    struct Case {
        const char *what;
        std::optional<QString> stored;
        const SiteBucketCounts &counts;
        QString effective;
    };
    const Case cases[] = {
        {"nothing stored, none pending", std::nullopt, none, "active"},
        {"nothing stored, two pending", std::nullopt, twoPending, "pending"},
        {"a stored all wins over pending", QStringLiteral("all"), twoPending, "all"},
        {"a stored archived", QStringLiteral("archived"), none, "archived"},
        {"not a bucket falls back", QStringLiteral("closed"), twoPending, "pending"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the previous case saved; otherwise the cases with nothing stored would read
        // an old choice.
        platform::Preferences::I().remove(QStringLiteral("site_filter_7"));
        if (c.stored) siteFilterSave(QStringLiteral("site"), *c.stored);
        EXPECT_EQ(siteFilterEffective(QStringLiteral("site"), c.counts), c.effective);
        // Nothing is ever saved for "portal", so it follows the counts in each case, whatever was
        // stored for "site".
        EXPECT_EQ(siteFilterEffective(QStringLiteral("portal"), c.counts), c.counts.count(QStringLiteral("pending")) ? "pending" : "active");
    }
    // An unknown filter is labelled like "all".
    EXPECT_EQ(siteFilterLabel(QStringLiteral("whatever")), siteFilterLabel(QStringLiteral("all")));
}

} // namespace
} // namespace zelto
