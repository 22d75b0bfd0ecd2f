// The detail screens' shared helpers and views: the answer check, the own
// hosts, the labels in each language, short dates with the zone pinned, the
// info rows of people and agents, and the colours of the small views.
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/screens/details/detail_views.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/l10n/app_lang.h"
#include "testing/fixtures.h"
#include "testing/scoped_tz.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

// Runs with the language `code`, then returns to the one before.
class LangScope {
public:
    // The member is set before the body runs, so it holds the language from before the change. The
    // language is shared by the whole process.
    explicit LangScope(const char *code) : before_(AppLang::current()) { AppLang::code().set(QLatin1String(code)); }
    // Scopes in one block end in reverse order, so an inner one first gives back the language of
    // the outer one, which then restores the first.
    ~LangScope() { AppLang::code().set(before_); }

private:
    QString before_;
};

TEST(DetailHelpers, RequireOkPassesAnswersAndRefusesOkFalse) {
    struct Case {
        const char *name;
        Json answer;
        const char *thrown;  // nullptr: passes unchanged
    };
    // An answer is refused only if "ok" is there and reads as false: false, 0, "0" or null. The
    // message comes from "error", then from "message", and is otherwise the word "error". A null
    // or the text "null" in "error" counts as nothing said, and a number is turned into text.
    const Case cases[] = {
        {"ok true", {{"ok", true}, {"data", 1}}, nullptr},
        {"no ok", {{"data", 1}}, nullptr},
        {"ok 1", {{"ok", 1}}, nullptr},
        {"ok \"true\"", {{"ok", "true"}}, nullptr},
        {"ok false with error", {{"ok", false}, {"error", "no_access"}, {"message", "ignored"}}, "no_access"},
        {"ok \"0\", nothing said", {{"ok", "0"}}, "error"},
        {"error null, a message", {{"ok", false}, {"error", nullptr}, {"message", "Try later"}}, "Try later"},
        {"error the text null", {{"ok", false}, {"error", "null"}}, "error"},
        {"ok null", {{"ok", nullptr}, {"message", "m"}}, "m"},
        {"error a number", {{"ok", 0}, {"error", 42}}, "42"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.thrown) {
            const Json &out = requireOk(c.answer);
            // Comparing addresses shows that the answer itself comes back and not a copy. The
            // result is valid only as long as the answer passed in.
            EXPECT_EQ(&out, &c.answer);
            continue;
        }
        try {
            requireOk(c.answer);
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "did not throw";
        } catch (const ApiException &e) {
            // The request itself succeeded and the refusal is in the body, so the status stays
            // 200. The whole body is kept for the caller.
            EXPECT_EQ(e.status, 200);
            EXPECT_EQ(e.message, QString::fromLatin1(c.thrown));
            EXPECT_EQ(e.body, c.answer);
            EXPECT_FALSE(e.retryAfter);
            EXPECT_FALSE(e.authFailure);
        }
    }
}

TEST(DetailHelpers, OwnHostsAreTheThreeServersAndTheOperatorDomain) {
    // These variables replace the server addresses for the whole process. The third is not a web
    // address at all, and with it set the entries without a host must still not count as own.
    qputenv("ZELTO_CHAT_BASE", "http://localhost:4711/");
    qputenv("ZELTO_REVAVE_BASE", "http://127.0.0.1:4712/");
    qputenv("ZELTO_QUENDA_BASE", "not a base");
    struct Case {
        const char *url;
        bool own;
    };
    // The port plays no part, as the entry with port 9 shows. The operator domain matches as the
    // whole host or after a dot, so a longer name that merely ends in it is foreign, and so is a
    // host that only begins with it.
    const Case cases[] = {
        {"http://localhost:4711/files/a.pdf", true},
        {"http://LOCALHOST:9/x", true},  // the host counts, in any letter case
        {"http://127.0.0.1:4712/api", true},
        {"https://orvane.jp/a", true},
        {"https://cdn.files.ORVANE.jp/a.png", true},
        {"https://evilorvane.jp/a", false},
        {"https://orvane.jp.evil.test/a", false},
        {"https://quenda.orvane.jp/x", true},  // a subdomain, though its base was replaced
        {"https://example.com/a", false},
        {"", false},
        {"/files/a.pdf", false},
        {"files/a.pdf", false},
        {"mailto:someone", false},
        {"http://", false},
    };
    for (const Case &c : cases) EXPECT_EQ(isOwnHost(QLatin1String(c.url)), c.own) << c.url;
    // Left in place, the values would change the servers seen by tests that run later in the same
    // process.
    qunsetenv("ZELTO_CHAT_BASE");
    qunsetenv("ZELTO_REVAVE_BASE");
    qunsetenv("ZELTO_QUENDA_BASE");
}

TEST(DetailHelpers, AttachmentAddressesBecomeAbsoluteOnTheChatServer) {
    // The base has a path and a final slash. An attachment path is added after that path with
    // exactly one slash between them, even when it begins with a slash itself, which by the usual
    // rules for relative links would have dropped "/base".
    qputenv("ZELTO_CHAT_BASE", "https://chat.test/base/");
    EXPECT_EQ(absAttachmentUrl(QStringLiteral("  /files/a.pdf ")), QStringLiteral("https://chat.test/base/files/a.pdf"));
    EXPECT_EQ(absAttachmentUrl(QStringLiteral("files/a.pdf")), QStringLiteral("https://chat.test/base/files/a.pdf"));
    // An address that is already absolute keeps its host and only loses the blanks around it.
    EXPECT_EQ(absAttachmentUrl(QStringLiteral(" https://cdn.test/a ")), QStringLiteral("https://cdn.test/a"));
    EXPECT_EQ(absAttachmentUrl(QStringLiteral("http://cdn.test/a")), QStringLiteral("http://cdn.test/a"));
    qunsetenv("ZELTO_CHAT_BASE");
}

TEST(DetailHelpers, PresenceLabelsAreExact) {
    LangScope en("en");
    EXPECT_EQ(presenceLabel(QStringLiteral("online")), QStringLiteral("Available"));
    EXPECT_EQ(presenceLabel(QStringLiteral("away")), QStringLiteral("Away"));
    EXPECT_EQ(presenceLabel(QStringLiteral("busy")), QStringLiteral("Busy"));
    // The comparison respects letter case, and any value not known falls to the offline label.
    // "available" is the text shown for a state and not the name of one.
    for (const char *other : {"Online", "available", "", "offline", "invisible"})
        EXPECT_EQ(presenceLabel(QLatin1String(other)), QStringLiteral("Offline")) << other;
    LangScope ja("ja");
    EXPECT_EQ(presenceLabel(QStringLiteral("busy")), QStringLiteral("取り込み中"));
}

TEST(DetailHelpers, RoleAndDepartmentLabelsFallBackAsTheServerWrites) {
    struct Case {
        const char *lang;
        Json user;
        const char *role, *department;
    };
    // The entry for Japanese is "jp", although the language code is "ja". An empty label in the
    // user's language is passed over, then "en" decides if it is present, and "pt" is used only
    // when "en" is absent or null. A blank department name falls back to the single
    // "department_name", trimmed, so "  " gives "Vendas". Anything that is not a map counts as no
    // labels.
    const Case cases[] = {
        {"ja", {{"role_labels", {{"jp", " 課長 "}, {"en", "Manager"}}}, {"department_names", {{"jp", "営業"}}}, {"department_name", "Sales"}},
         "課長", "営業"},
        // Japanese, "jp" and "en" empty, a Portuguese label: no fallback past a present "en".
        {"ja", {{"role_labels", {{"jp", ""}, {"en", ""}, {"pt", "Gerente"}}}}, "", ""},
        // "jp" empty and "en" absent: the Portuguese label.
        {"ja", {{"role_labels", {{"jp", ""}, {"pt", "Gerente"}}}}, "Gerente", ""},
        {"ja", {{"role_labels", {{"jp", ""}, {"en", nullptr}, {"pt", "Gerente"}}}}, "Gerente", ""},
        {"pt", {{"role_labels", {{"pt", "Gerente"}}}, {"department_names", {{"pt", "  "}}}, {"department_name", " Vendas "}},
         "Gerente", "Vendas"},
        {"en", {{"role_labels", "not a map"}, {"department_names", nullptr}}, "", ""},
        {"en", Json::object(), "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user.dump());
        // The scope lives for one round of the loop, so each case starts from the language that
        // was set before the test.
        LangScope lang(c.lang);
        EXPECT_EQ(roleLabelOf(c.user), QString::fromUtf8(c.role));
        EXPECT_EQ(departmentLabelOf(c.user), QString::fromUtf8(c.department));
    }
}

TEST(DetailHelpers, LocalizedAboutFallsBackOnlyForAbsentEntries) {
    struct Case {
        const char *lang;
        Json value;
        const char *out;
    };
    // Unlike the role labels, an entry that is present but empty ends the search here. Japanese
    // again reads "jp", so an entry under "ja" is ignored and the English text is used. A list or
    // null gives an empty text.
    const Case cases[] = {
        {"en", {{"en", " Hello "}, {"pt", "Olá"}}, "Hello"},
        {"en", {{"en", ""}, {"pt", "Olá"}}, ""},  // present but empty: no fallback
        {"en", {{"pt", "Olá"}}, "Olá"},
        {"ja", {{"jp", "こんにちは"}, {"en", "Hello"}}, "こんにちは"},
        {"ja", {{"ja", "wrong key"}, {"en", "Hello"}}, "Hello"},
        {"pt", {{"en", "Hello"}}, "Hello"},
        {"pt", Json::array({"x"}), ""},
        {"pt", nullptr, ""},
    };
    for (const Case &c : cases) {
        LangScope lang(c.lang);
        EXPECT_EQ(localizedAbout(c.value), QString::fromUtf8(c.out)) << c.lang << " " << c.value.dump();
    }
}

TEST(DetailHelpers, ShortDatesPerLanguageInTheLocalZone) {
    // Server time is Japan time: 2026-03-04 23:30 there is the 4th in Lisbon, 8 hours earlier.
    testing_support::ScopedTz tz("Europe/Lisbon");
    struct Case {
        const char *lang;
        Json value;
        const char *out;
    };
    // The time 05:00 on 1 December at UTC+9 is 20:00 UTC on 30 November, which is also the winter
    // time in Lisbon. A date without a time is not shifted: read as midnight in Japan it would
    // fall on 3 March here, yet the 4th is expected. Numbers are seconds since 1970, and text that
    // is not a date comes back as it is.
    const Case cases[] = {
        {"pt", "2026-03-04 23:30:00", "04/03/2026"},
        {"en", "2026-03-04 23:30:00", "3/4/2026"},
        {"ja", "2026-03-04 23:30:00", "2026/3/4"},
        {"en", "2026-12-01T05:00:00", "11/30/2026"},  // 05:00 in Japan is the evening before here
        {"pt", "2026-03-04", "04/03/2026"},
        {"en", 1772582400, "3/4/2026"},  // 2026-03-04 00:00 UTC
        {"pt", nullptr, ""},
        {"pt", "soon", "soon"},
        {"en", "", ""},
    };
    for (const Case &c : cases) {
        LangScope lang(c.lang);
        EXPECT_EQ(shortDate(c.value), QString::fromUtf8(c.out)) << c.lang << " " << c.value.dump();
    }
    LangScope es("es");
    // Spanish puts the day first like Portuguese, but adds no leading zeros.
    EXPECT_EQ(shortDate("2026-03-04 23:30:00"), QStringLiteral("4/3/2026"));
}

TEST(DetailHelpers, InfoRowsOfAPersonAndOfAnAgent) {
    LangScope en("en");
    const Json person = {{"role_labels", {{"en", "Engineer"}}}, {"department_name", "Works"},
                         {"email", " aiko@orvane.jp "}, {"phone", " +81 (03) 1234-5678 ext. 9 "}};
    const QList<UserInfoRow> rows = userInfoRows(person);
    QStringList labels;
    for (const UserInfoRow &r : rows) labels << r.label;
    // The order of the rows is fixed by the helper and not by the data, where the role comes
    // before the department.
    EXPECT_EQ(labels, (QStringList{"Department", "Role", "E-mail", "Phone"}));
    EXPECT_EQ(rows[1].text, QStringLiteral("Engineer"));
    EXPECT_EQ(rows[2].text, QStringLiteral("aiko@orvane.jp"));
    // The link is built from the trimmed address, so the blanks around it don't get into it.
    EXPECT_EQ(rows[2].link, QStringLiteral("mailto:aiko@orvane.jp"));
    EXPECT_EQ(rows[3].text, QStringLiteral("+81 (03) 1234-5678 ext. 9"));
    // The link keeps the plus sign and the digits and drops everything else. The 9 of the
    // extension therefore follows directly after 5678.
    EXPECT_EQ(rows[3].link, QStringLiteral("tel:+8103123456789"));
    EXPECT_TRUE(rows[0].link.isEmpty());

    // An agent, "bot" in any letter case: no role row even with a label; the domains as chips.
    const Json agent = {{"role", "Bot"}, {"role_labels", {{"en", "Assistant"}}},
                        {"agent_about", {{"desc", {{"en", "Answers questions"}}}, {"how", {{"pt", "Lê os documentos"}}},
                                         {"specialty", " Quotes "}, {"domains", Json::array({" sales ", "", 7, "stock"})}}}};
    const QList<UserInfoRow> agentRows = userInfoRows(agent);
    labels.clear();
    for (const UserInfoRow &r : agentRows) labels << r.label;
    // Again the order is fixed: the data lists "how" before the specialty and the domains, but its
    // row comes last.
    EXPECT_EQ(labels, (QStringList{"About", "Specialty", "Handles", "How it works"}));
    // Each domain is trimmed, the empty one is dropped, and the number 7 becomes text.
    EXPECT_EQ(agentRows[2].chips, (QStringList{"sales", "7", "stock"}));
    // Only a Portuguese text is given while the language is English, so the row uses the same
    // fallback as the about texts.
    EXPECT_EQ(agentRows[3].text, QStringLiteral("Lê os documentos"));
    // "is_bot" with the text "1" also marks an agent, so the role label is left out and no row
    // remains.
    EXPECT_TRUE(userInfoRows(Json{{"is_bot", "1"}, {"role_labels", {{"en", "x"}}}}).isEmpty());
    // Domains that are not a list give no row instead of an error.
    EXPECT_TRUE(userInfoRows(Json{{"agent_about", {{"domains", "not a list"}}}}).isEmpty());

    // As views: the mail row reacts, the department row does not.
    const QList<InfoLine *> lines = userInfoLines(person);
    // The checks below use indexes up to 2, so a wrong number of lines has to stop the test here.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_FALSE(lines[0]->tappable());
    // The mail row can be tapped because it has a link, which the department row lacks.
    EXPECT_TRUE(lines[2]->tappable());
    // The view shows the label in capitals, while the row data keeps it as "E-mail".
    EXPECT_EQ(lines[2]->findChild<QLabel *>(QStringLiteral("info-line-label"))->text(), QStringLiteral("E-MAIL"));
    // The lines belong to the caller, who has to delete them if they are not put into a parent.
    qDeleteAll(lines);
}

TEST(DetailViews, BadgeAndTileColours) {
    LangScope en("en");
    struct Presence {
        const char *value;
        QRgb dot;
        const char *label;
    };
    // The last value is no known state and gets the grey dot with the offline label, the same
    // fallback as in the label helper. The colours are compared with their alpha, so each dot must
    // be fully opaque.
    for (const Presence &p : {Presence{"online", 0xFF10B981, "Available"}, Presence{"away", 0xFFF59E0B, "Away"},
                              Presence{"busy", 0xFFEF4444, "Busy"}, Presence{"gone", 0xFF94A3B8, "Offline"}}) {
        PresenceBadge badge{QLatin1String(p.value)};
        EXPECT_EQ(badge.dotColor().rgba(), p.dot) << p.value;
        EXPECT_EQ(badge.text(), QLatin1String(p.label));
    }
    // The counter is declared before the tile, so it outlives the callback that refers to it.
    int taps = 0;
    QuickActionTile plain(0xe0b2, QStringLiteral("Files"), [&] { ++taps; });
    EXPECT_EQ(plain.foreground().rgb(), 0xFF0A58CAu);
    EXPECT_EQ(plain.background().rgb(), 0xFFEFF6FFu);
    // The first flag after the callback marks the tile as active and the second, used below, as
    // dangerous. Both are off when left out, as in the plain tile above.
    QuickActionTile active(0xe0b2, QStringLiteral("Muted"), [] {}, true);
    EXPECT_EQ(active.foreground().rgb(), 0xFFFFFFFFu);
    EXPECT_EQ(active.background().rgb(), 0xFF0D6EFDu);
    QuickActionTile both(0xe0b2, QStringLiteral("Leave"), [] {}, true, true);  // danger wins
    EXPECT_EQ(both.foreground().rgb(), 0xFFDC2626u);
    EXPECT_EQ(both.background().rgb(), 0xFFFEF2F2u);
    plain.click();
    EXPECT_EQ(taps, 1);
    // A tile without a callback has nothing to run, so it must be disabled.
    QuickActionTile inert(0xe0b2, QStringLiteral("Nothing"), {});
    EXPECT_FALSE(inert.isEnabled());
}

} // namespace
} // namespace zelto::test
