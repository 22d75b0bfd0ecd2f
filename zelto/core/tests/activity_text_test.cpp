/*
 * Checks the wording shown for running activities: the line for a whole list, the phase text of
 * one activity, and the remaining time added to it. Each text depends on the current app language,
 * which the tests switch as they go, and on labels the server may send along. Remaining times are
 * measured against the fake clock, so moving it changes the text of an unchanged activity.
 */
#include "zelto/core/activity_text.h"

#include "testing/fixtures.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/theme.h"

#include <gtest/gtest.h>

namespace zelto {
namespace {

// The app language is shared by the whole process, so it is saved before each test and put back
// afterwards; otherwise later tests would run in the last language set here.
class ActivityTextTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        savedLang = AppLang::current();
    }
    void TearDown() override {
        AppLang::code().set(savedLang);
        FakeClockTest::TearDown();
    }
    qint64 now() const { return activityNowMs(); }
    // The id comes from the length of the name, so it is above 0 even for an empty name but not
    // unique: "Aiko" and "Chie" both get 5. The list text must therefore count entries, not
    // distinct ids.
    static Activity act(const QString &name, const QString &phase = QStringLiteral("typing")) {
        Activity a;
        a.userId = name.size() + 1;
        a.userName = name;
        a.phase = phase;
        return a;
    }
    QString savedLang;
};

TEST_F(ActivityTextTest, ListTextByCountNamesAndLanguage) {
    struct Case {
        const char *lang;
        QList<Activity> list;
        bool group;
        QString text;
    };
    const Activity aiko = act(QStringLiteral("Aiko")), bruno = act(QStringLiteral("  Bruno ")), nameless = act(QStringLiteral(" "));
    const Activity thinker = act(QStringLiteral("Aiko"), QStringLiteral("thinking"));
    // Names are trimmed, and a single nameless entry among several turns the line into a plain
    // count. With three named entries the first two are named and the rest counted: 3 - 2 = 1
    // more. An unknown phase reads as typing.
    const QList<Case> cases = {
        {"en", {}, true, QString()},
        {"en", {aiko}, true, QStringLiteral("Aiko is typing…")},
        {"en", {aiko}, false, QStringLiteral("is typing…")},  // a direct conversation shows the phase alone
        {"en", {nameless}, true, QStringLiteral("is typing…")},
        {"en", {thinker}, true, QStringLiteral("Aiko is thinking…")},
        {"en", {aiko, nameless}, true, QStringLiteral("2 people typing…")},
        {"en", {thinker, bruno}, true, QStringLiteral("Aiko and Bruno are typing…")},  // phases give way to typing
        {"en", {aiko, bruno, act(QStringLiteral("Chie"))}, true, QStringLiteral("Aiko, Bruno and 1 more are typing…")},
        {"pt", {thinker}, true, QStringLiteral("Aiko está pensando…")},
        {"pt", {aiko, bruno}, true, QStringLiteral("Aiko e Bruno estão digitando…")},
        {"pt", {aiko, nameless, bruno}, true, QStringLiteral("3 pessoas estão digitando…")},
        {"ja", {act(QStringLiteral("Aiko"), QStringLiteral("recording"))}, false, QStringLiteral("が録音中…")},
        {"ja", {aiko, bruno}, true, QStringLiteral("AikoさんとBrunoさんが入力中…")},
        {"en", {act(QStringLiteral("Aiko"), QStringLiteral("juggling"))}, false, QStringLiteral("is typing…")},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(activityListText(c.list, c.group), c.text) << c.lang << " " << c.text.toStdString();
    }
    EXPECT_EQ(Q::phaseColor(QStringLiteral("juggling")), QColor::fromRgba(Q::kDefaultPhase));
}

TEST_F(ActivityTextTest, ServerLabelsAreReadUnderTheLanguageKeyWithoutForeignFallback) {
    Activity a = act(QStringLiteral("Aiko"), QStringLiteral("thinking"));
    a.labels = {{QStringLiteral("jp"), QStringLiteral("調査中…")}, {QStringLiteral("en"), QStringLiteral("digging…")}};
    AppLang::code().set(QStringLiteral("ja"));
    // The app's code "ja" is looked up as "jp" in the server's labels; other codes, such as "pt",
    // are used as they are.
    EXPECT_EQ(activityLangKey(), QStringLiteral("jp"));
    EXPECT_EQ(activityPhaseText(a), QStringLiteral("調査中…"));
    AppLang::code().set(QStringLiteral("en"));
    EXPECT_EQ(activityPhaseText(a), QStringLiteral("digging…"));
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(activityLangKey(), QStringLiteral("pt"));
    EXPECT_EQ(activityPhaseText(a), QStringLiteral("está pensando…"));  // never the server's English
}

TEST_F(ActivityTextTest, ExpectedTimesCountDownInMinutesAndTurnLate) {
    struct Case {
        const char *lang;
        qint64 dueInMs;
        QString eta;
    };
    // Minutes are rounded up and never below 1: 61000 ms gives 2, 125000 gives 3, 0 still gives 1.
    // One millisecond past the time the late label takes over. The LL suffix matters: 86400000 *
    // 400 does not fit in 32 bits.
    const QList<Case> cases = {
        {"en", 10000, QStringLiteral("about 1 min")},
        {"en", 60000, QStringLiteral("about 1 min")},
        {"en", 61000, QStringLiteral("about 2 min")},
        {"en", 0, QStringLiteral("about 1 min")},  // due now: not yet past
        {"en", -1, QStringLiteral("taking longer")},
        {"en", -86400000LL * 400, QStringLiteral("taking longer")},  // long past
        {"en", 86400000LL * 365 * 50, QStringLiteral("about 26280000 min")},  // absurdly far
        {"pt", 125000, QStringLiteral("cerca de 3 min")},
        {"ja", 30000, QStringLiteral("約1分")},
        {"ja", -5000, QStringLiteral("遅れています")},
        {"es", 30000, QStringLiteral("about 1 min")},  // no "es" label: English
        {"es", -5000, QStringLiteral("taking longer")},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QString::fromLatin1(c.lang));
        Activity a = act(QStringLiteral("Agent"), QStringLiteral("thinking"));
        a.etaAt = now() + c.dueInMs;
        a.etaLabels = {{QStringLiteral("en"), QStringLiteral("about {n} min")},
                       {QStringLiteral("pt"), QStringLiteral("cerca de {n} min")},
                       {QStringLiteral("jp"), QStringLiteral("約{n}分")}};
        // There is no "es" label in either map, so that language takes the English one, unlike the
        // phase labels, where a missing language falls back to the app's own text.
        a.lateLabels = {{QStringLiteral("en"), QStringLiteral("taking longer")}, {QStringLiteral("jp"), QStringLiteral("遅れています")}};
        EXPECT_EQ(activityEtaText(a), c.eta) << c.lang << " " << c.dueInMs;
    }

    // The same activity read as time passes on the clock; no eta: no text.
    AppLang::code().set(QStringLiteral("en"));
    Activity a = act(QStringLiteral("Agent"), QStringLiteral("searching"));
    EXPECT_EQ(activityText(a), QStringLiteral("is looking it up…"));
    // 150000 ms is 2.5 minutes, shown as 3; after 60 s 90000 are left, shown as 2; another 91 s
    // puts it 1000 ms past, so the late label appears.
    a.etaAt = now() + 150000;
    a.etaLabels = {{QStringLiteral("en"), QStringLiteral("{n} min left")}};
    a.lateLabels = {{QStringLiteral("en"), QStringLiteral("almost there")}};
    EXPECT_EQ(activityText(a), QStringLiteral("is looking it up… · 3 min left"));
    advance(std::chrono::seconds(60));
    EXPECT_EQ(activityText(a), QStringLiteral("is looking it up… · 2 min left"));
    advance(std::chrono::seconds(91));
    EXPECT_EQ(activityText(a), QStringLiteral("is looking it up… · almost there"));
    // Late without a late label: the separator goes too, leaving the phase text alone.
    a.lateLabels.clear();
    EXPECT_EQ(activityText(a), QStringLiteral("is looking it up…"));
}

} // namespace
} // namespace zelto
