/*
 * Checks how TranslationPrefs reads a server summary, works out the settings in force for a
 * conversation, and saves changes. The first suite feeds summaries straight to apply(). The second
 * scripts server replies and follows a save from its immediate local change to the request sent
 * and, when refused, the undoing of that change. Both suites share one global store, so they clear
 * it before and after each test.
 */
#include "zelto/core/translation_prefs.h"

#include "zelto/core/tests/engine_ops_test_fixture.h"
#include "zelto/l10n/tests/language_fixture.h"

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

TranslationPrefs &translation() { return TranslationPrefs::I(); }

// The store outlives a test, so it is emptied on both sides. The base class is set up first and
// torn down last.
class TranslationStoreTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        translation().apply(std::nullopt);
    }
    void TearDown() override {
        translation().apply(std::nullopt);
        LanguageRestoringTest::TearDown();
    }
};

TEST_F(TranslationStoreTest, AppliesSummariesAndResolvesEachConversation) {
    int notified = 0;
    const auto sub = translation().changes().listen([&](std::uint64_t) { ++notified; });
    // Flags may come as "1" or "0" texts. The keys -4, 0 and x are no valid conversation ids and 8
    // holds no object, so 5, 6 and 7 remain.
    translation().apply(Json::parse(R"({"global":{"auto":"1","target_lang":"en"},"conversations":{
        "5":{"auto":"never"}, "6":{"auto":"always","target_lang":"ja","send_auto":true,"send_lang":"pt"},
        "7":{"auto":"sometimes","send_auto":"0"}, "-4":{"auto":"always"}, "0":{}, "x":{}, "8":"always"}})"));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(translation().globalAuto());
    EXPECT_EQ(translation().globalTargetLang(), "en");
    EXPECT_EQ(translation().conversations().keys(), (QList<qint64>{5, 6, 7}));
    // The unknown mode "sometimes" and the "0" flag leave 7 equal to a default entry.
    EXPECT_EQ(translation().of(7), ConvTranslation());
    EXPECT_EQ(translation().of(99), (ConvTranslation{"global", "", false, ""}));

    AppLang::code().set("pt");
    struct Case {
        qint64 id;
        EffectiveTranslation expected;
    };
    // With the global setting on and its target en: 5 is switched off but still takes en, 6 uses
    // its own values, and 7 and the unknown 99 follow the global ones. The app language pt plays
    // no part while a global target is set.
    const Case onCases[] = {
        {5, {false, "en", false, ""}},
        {6, {true, "ja", true, "pt"}},
        {7, {true, "en", false, ""}},
        {99, {true, "en", false, ""}},
    };
    for (const Case &c : onCases) EXPECT_EQ(translation().effective(c.id), c.expected) << c.id;

    // The global setting off and no language anywhere: the app's base language.
    translation().apply(Json{{"conversations", {{"6", {{"auto", "always"}}}, {"7", {{"auto", "global"}}}}}});
    EXPECT_FALSE(translation().globalAuto());
    // Pairs of app language and expected target: pt, ja and en stand for themselves, while es and
    // fil fall back to en.
    const std::pair<const char *, const char *> languages[] = {{"pt", "pt"}, {"ja", "ja"}, {"en", "en"}, {"es", "en"}, {"fil", "en"}};
    for (const auto &[app, target] : languages) {
        AppLang::code().set(app);
        // 6 is on by its own "always" although the global setting is off; 7 follows the global
        // setting.
        EXPECT_EQ(translation().effective(6), (EffectiveTranslation{true, target, false, ""})) << app;
        EXPECT_EQ(translation().effective(7), (EffectiveTranslation{false, target, false, ""})) << app;
        EXPECT_EQ(TranslationPrefs::uiLang(), target) << app;
    }

    for (const Json &nothing : {Json("x"), Json::array()}) translation().apply(nothing);
    EXPECT_TRUE(translation().conversations().isEmpty()) << "anything but a map clears everything";
    translation().apply(std::nullopt);
    // One notice for each apply(): two maps, two values that are no map, and the final nullopt.
    // Clearing an already empty store still notifies, and changing the app language does not.
    EXPECT_EQ(notified, 5);
}

// The app language is fixed to ja because each request carries it as ui_lang, which the tests
// compare.
class TranslationWireTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        translation().apply(std::nullopt);
        AppLang::code().set("ja");
    }
    void TearDown() override {
        translation().apply(std::nullopt);
        EngineOpsTest::TearDown();
    }
    using Fields = QList<QPair<QString, QString>>;
};

TEST_P(TranslationWireTest, SendsOnlyTheChangedSettings) {
    script("translation_prefs", Json{{"ok", true}, {"summary", {{"global", {{"auto", true}, {"target_lang", "pt"}}}}}});
    finish(translation().reload());
    EXPECT_TRUE(translation().globalAuto());
    EXPECT_EQ(translation().globalTargetLang(), "pt");

    // Started but not yet completed, so the check below sees the value before the server has
    // answered.
    auto send = testing_support::start(translation().saveConversation(5, {.sendAuto = true}));
    EXPECT_TRUE(translation().of(5).sendAuto) << "at once";
    complete(send);
    EXPECT_EQ(send.value(), std::nullopt);
    EXPECT_EQ(finish(translation().saveConversation(5, {.autoMode = "never", .sendAuto = false, .sendLang = "en", .targetLang = "ja"})),
              std::nullopt);
    EXPECT_EQ(finish(translation().saveGlobal({.autoTranslate = false})), std::nullopt);
    EXPECT_EQ(finish(translation().saveGlobal({.autoTranslate = true, .targetLang = "en"})), std::nullopt);

    // A reload names conversation 0.
    EXPECT_EQ(fieldsOf(sent("translation_prefs")[0]), (Fields{{"conversation_id", "0"}, {"ui_lang", "ja"}}));
    const auto saves = sent("translation_prefs_set");
    ASSERT_EQ(saves.size(), 4u);
    // Settings left unset in the call are absent from the form, not sent as empty values; booleans
    // travel as "1" and "0".
    EXPECT_EQ(fieldsOf(saves[0]), (Fields{{"scope", "conversation"}, {"conversation_id", "5"}, {"send_auto", "1"}, {"ui_lang", "ja"}}));
    EXPECT_EQ(fieldsOf(saves[1]), (Fields{{"scope", "conversation"}, {"conversation_id", "5"}, {"auto", "never"}, {"target_lang", "ja"},
                                          {"send_auto", "0"}, {"send_lang", "en"}, {"ui_lang", "ja"}}));
    EXPECT_EQ(fieldsOf(saves[2]), (Fields{{"scope", "global"}, {"auto", "0"}, {"ui_lang", "ja"}}));
    EXPECT_EQ(fieldsOf(saves[3]), (Fields{{"scope", "global"}, {"auto", "1"}, {"target_lang", "en"}, {"ui_lang", "ja"}}));
    EXPECT_EQ(translation().of(5), (ConvTranslation{"never", "ja", false, "en"})) << "no summary came back: the values stay";
}

TEST_P(TranslationWireTest, ARefusedSaveTakesItsChangesBack) {
    // The fallback message below is compared in English.
    AppLang::code().set("en");
    translation().apply(Json{{"global", {{"auto", true}, {"target_lang", "pt"}}}, {"conversations", {{"5", {{"auto", "always"}}}}}});
    // Two kinds of refusal: a normal reply with ok false and no message, which yields the general
    // text, and a 500 whose own message is passed on. The third save below expects that second
    // answer again.
    script("translation_prefs_set", {FakeResponse::json(Json{{"ok", false}}), FakeResponse::json(Json{{"message", "Nope"}}, 500)});
    EXPECT_EQ(finish(translation().saveGlobal({.autoTranslate = false, .targetLang = "ja"})), "Could not save. Try again.");
    // Both global settings changed by the one refused save must return to their former values.
    EXPECT_TRUE(translation().globalAuto());
    EXPECT_EQ(translation().globalTargetLang(), "pt");
    EXPECT_EQ(finish(translation().saveConversation(5, {.targetLang = "ja"})), "Nope");
    EXPECT_EQ(finish(translation().saveConversation(6, {.autoMode = "never"})), "Nope");
    // 6 had no entry before its save, so undoing must remove the entry and not leave a default one
    // behind.
    EXPECT_EQ(translation().conversations().keys(), (QList<qint64>{5}));
    EXPECT_EQ(translation().of(5), (ConvTranslation{"always", "", false, ""}));
}

// The refusals arrive 5000 ms after the saves, and a reload finishes in between. Undoing must then
// leave alone any setting that has since received a newer value.
TEST_P(TranslationWireTest, AFailedSaveDoesNotUndoANewerState) {
    constexpr std::chrono::milliseconds kSlow{5000};
    translation().apply(Json{{"global", {{"auto", false}}}, {"conversations", {{"5", {{"auto", "never"}}}}}});
    FakeResponse refusal = FakeResponse::json(Json{{"ok", false}, {"message", "No"}}, 400);
    refusal.delay = kSlow;
    script("translation_prefs_set", {refusal});
    script("translation_prefs", Json{{"ok", true},
                                     {"summary", {{"global", {{"auto", true}, {"target_lang", "en"}}},
                                                  {"conversations", {{"5", {{"auto", "always"}, {"target_lang", "pt"}}}}}}}});
    auto own = testing_support::start(translation().saveConversation(5, {.targetLang = "ja"}));
    auto global = testing_support::start(translation().saveGlobal({.targetLang = "ja"}));
    // Both saves must be on their way before the reload starts; otherwise the order under test
    // would not arise.
    ASSERT_TRUE(waitRequests(2));
    auto reload = testing_support::start(translation().reload());
    ASSERT_TRUE(waitRequests(3));
    // The reload completes while the clock still holds back both refusals.
    ASSERT_TRUE(deliver([&] { return reload.done(); }));
    advance(kSlow);
    ASSERT_TRUE(drive([&] { return own.done() && global.done(); }));
    EXPECT_EQ(own.value(), "No");
    EXPECT_EQ(global.value(), "No");
    // Before its save, 5 had the mode "never" and no target. Restoring that state would wipe out
    // the "always" and "pt" just loaded.
    EXPECT_EQ(translation().of(5), (ConvTranslation{"always", "pt", false, ""})) << "the reload's values stay";
    EXPECT_EQ(translation().globalTargetLang(), "en");
    EXPECT_TRUE(translation().globalAuto());

    // Two saves of one conversation: the failed one takes back only its own setting.
    auto first = testing_support::start(translation().saveConversation(5, {.targetLang = "ja"}));
    ASSERT_TRUE(waitRequests(4));
    // The first save has already been sent and will still be refused; clearing the scripts lets
    // the second one succeed.
    scripts.clear();
    EXPECT_EQ(finish(translation().saveConversation(5, {.sendAuto = true})), std::nullopt);
    advance(kSlow);
    ASSERT_TRUE(drive([&] { return first.done(); }));
    EXPECT_EQ(first.value(), "No");
    // The target goes back from ja to pt, while sendAuto from the successful save stays true.
    // Restoring the whole entry would have lost it.
    EXPECT_EQ(translation().of(5), (ConvTranslation{"always", "pt", true, ""}));
}

// Each wire test runs twice, and the suffix Immediate or Delayed in its name tells which run
// failed.
INSTANTIATE_TEST_SUITE_P(ServerTiming, TranslationWireTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
