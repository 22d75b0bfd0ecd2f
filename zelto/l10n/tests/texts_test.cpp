/*
 * Checks the texts fetched by key, the formatter that fills them and the plural, panel and typing
 * sentences. Most tests are tables of a language, an input and the expected wording: the loop sets
 * the language and then asks for the text, because the functions read the current language when
 * called. Expected texts are written out in full, so a change of wording in the tables has to be
 * repeated here. The rows also fix what happens with unknown keys, unlisted languages and missing
 * values.
 */
#include "zelto/l10n/texts.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/l10n/call_history_strings.h"
#include "zelto/l10n/panel_strings.h"
#include "zelto/l10n/presence_strings.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using zelto::AppLang;
using zelto::androidFormat;

using KeyedTextsTest = zelto::test::LanguageRestoringTest;

// Explicit positions and the running counter are independent: "%2$s %s %s" with a and b gives "b a
// b", as the counter still starts at the first argument. A position with no argument, such as 0 or
// 3 of 2, stays as written. Precision is honoured but width and flags are dropped, so "%08.3f" of
// 1.5 gives "1.500" and not a zero-padded number. "%x" prints 255 in decimal.
TEST(AndroidFormatTest, PositionsCounterAndConversions) {
    const struct {
        const char *text;
        QVariantList args;
        const char *out;
    } rows[] = {
        {"%2$s %1$s", {"a", "b"}, "b a"},
        {"%s %s", {"a", "b"}, "a b"},
        {"%3$s", {"a", "b"}, "%3$s"},
        {"%0$s", {"a"}, "%0$s"},
        // Explicit positions do not move the running counter.
        {"%2$s %s %s", {"a", "b"}, "b a b"},
        {"%s %s %s", {"a", "b"}, "a b %s"},
        {"%.2f", {3.14159}, "3.14"},
        {"%f", {2}, "2.000000"},
        {"%08.3f|%1$s", {1.5}, "1.500|1.5"},
        {"%f", {"x"}, "x"},  // not a number: its plain text
        {"%x", {255}, "255"},
        {"%d%%", {150}, "150%"},
        {"100%% of %1$d", {7}, "100% of 7"},
        {"%-5d|%+d", {4, 5}, "4|5"},
        // Stray "%" sequences and extra arguments are left alone.
        {"50% off %q %1$s", {"now", "extra"}, "50% off %q now"},
        {"%s", {QVariant()}, ""},
        // Without arguments only "%%" changes.
        {"%1$d%% and %s", {}, "%1$d% and %s"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(androidFormat(QString::fromUtf8(r.text), r.args), QString::fromUtf8(r.out));
    }
}

// One lookup by key with its arguments. A null `out` stands for the English splash subtitle, which
// the test reads at run time.
struct SKeyedRow {
    const char *lang;
    const char *key;
    QVariantList args;
    const char *out;
};

// A language without its own text falls back to English, as zh does for the splash subtitle,
// whereas a code outside the seven reads Portuguese. The two zoom rows show the formatter at work
// behind the key: 150 gives "150%", and with no arguments only "%%" is reduced, leaving "%1$d%".
TEST_F(KeyedTextsTest, SFollowsItsFallbackChainInEveryLanguage) {
    const SKeyedRow rows[] = {
        {"en", "document_zoom_reset", {150}, "150%"},
        {"en", "document_zoom_reset", {}, "%1$d%"},
        {"pt", "activity_typing", {"Ana"}, "Ana está digitando…"},
        {"ja", "activity_typing", {"Ana"}, "Anaさんが入力中…"},
        {"en", "activity_typing", {"Ana"}, "Ana is typing…"},
        {"tl", "activity_typing", {"Ana"}, "Nagta-type si Ana…"},
        {"zh", "activity_typing", {"Ana"}, "Ana正在输入…"},
        {"vi", "activity_typing", {"Ana"}, "Ana đang nhập…"},
        {"es", "activity_typing", {"Ana"}, "Ana está escribiendo…"},
        {"pt", "attachment_saved_to", {"a.pdf"}, "Salvo em Downloads: a.pdf"},
        {"ja", "attachment_saved_to", {"a.pdf"}, "ダウンロードに保存しました: a.pdf"},
        {"tl", "attachment_saved_to", {"a.pdf"}, "Na-save sa Downloads: a.pdf"},
        {"zh", "attachment_saved_to", {"a.pdf"}, "已保存到下载：a.pdf"},
        {"vi", "attachment_saved_to", {"a.pdf"}, "Đã lưu vào Downloads: a.pdf"},
        {"es", "attachment_saved_to", {"a.pdf"}, "Guardado en Descargas: a.pdf"},
        {"en", "toast_history_failed", {}, "Failed to update chat history"},
        // zh has no splash subtitle: the English one.
        {"zh", "splash_subtitle", {}, nullptr},
        // A code outside the seven reads Portuguese.
        {"fr", "toast_history_failed", {}, "Falha ao atualizar histórico da conversa"},
    };
    // Must come before the loop: the subtitle is read while English is current, to serve as the
    // expected value of the zh row without repeating its wording.
    AppLang::code().set(QStringLiteral("en"));
    const QString englishSubtitle = zelto::s(QStringLiteral("splash_subtitle"));
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.lang) + " " + r.key);
        AppLang::code().set(QString::fromLatin1(r.lang));
        EXPECT_EQ(zelto::s(QString::fromLatin1(r.key), r.args), r.out ? QString::fromUtf8(r.out) : englishSubtitle);
    }
    // An unknown key comes back as the key itself in each of the languages, so a missing text
    // shows as its name and not as a blank.
    for (const char *lang : {"pt", "ja", "en", "tl", "zh", "vi", "es", "fr"}) {
        AppLang::code().set(QString::fromLatin1(lang));
        EXPECT_EQ(zelto::s(QStringLiteral("no_such_key")), QStringLiteral("no_such_key")) << lang;
        EXPECT_EQ(zelto::w(QStringLiteral("no_such_key")), QStringLiteral("no_such_key")) << lang;
    }
}

// Parameters are matched by name, so an unused one is ignored. One that is absent leaves "{n}"
// visible, while one present without a value empties it, which gives the double space in "Delete
// messages?". Unlike `s`, `w` falls back to English for an unlisted code: "fr" gives "3 people
// typing…".
TEST_F(KeyedTextsTest, WFillsNamedPlaceholdersAndFallsBack) {
    const struct {
        const char *lang;
        const char *key;
        QVariantMap params;
        const char *out;
    } rows[] = {
        {"pt", "tab_chats", {}, "Chats"},
        {"ja", "tab_chats", {}, "チャット"},
        {"ja", "composer_parts", {{"parts", 3}}, "長文のため、3 件のメッセージに分けて順番に送信します"},
        {"en", "composer_parts", {{"parts", 3}}, "Long text: it will go as 3 messages in a row, in order"},
        {"pt", "msg_delete_title_many", {{"n", 4}}, "Apagar 4 mensagens?"},
        {"ja", "msg_delete_title_many", {{"n", 4}}, "4件のメッセージを削除しますか？"},
        {"en", "msg_delete_title_many", {{"n", 4}, {"unused", "x"}}, "Delete 4 messages?"},
        // The extra tables lack the typing count: English, not Portuguese.
        {"tl", "typing_many", {{"n", 3}}, "3 people typing…"},
        {"es", "typing_many", {{"n", 3}}, "3 people typing…"},
        {"pt", "typing_many", {{"n", 3}}, "3 pessoas estão digitando…"},
        {"fr", "typing_many", {{"n", 3}}, "3 people typing…"},
        // A missing parameter keeps its placeholder; an absent value is empty.
        {"en", "msg_delete_title_many", {}, "Delete {n} messages?"},
        {"en", "msg_delete_title_many", {{"n", QVariant()}}, "Delete  messages?"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.lang) + " " + r.key);
        AppLang::code().set(QString::fromLatin1(r.lang));
        EXPECT_EQ(zelto::w(QString::fromLatin1(r.key), r.params), QString::fromUtf8(r.out));
    }
}

// In en, pt, tl and es only exactly 1 takes the singular; 0 and -1 use the plural wording.
// Japanese has the same wording for 1 and 5. The unlisted "fr" reads the Portuguese form, as `s`
// does and `w` does not.
TEST_F(KeyedTextsTest, PluralFormsPerLanguage) {
    const struct {
        const char *lang;
        qint64 n;
        const char *out;
    } rows[] = {
        {"ja", 1, "1 件のメッセージが送信待ちです"},
        {"ja", 5, "5 件のメッセージが送信待ちです"},
        {"en", 0, "0 messages waiting for the network"},
        {"en", 1, "1 message waiting for the network"},
        {"pt", 1, "1 mensagem esperando a rede"},
        {"pt", 2, "2 mensagens esperando a rede"},
        {"fr", 2, "2 mensagens esperando a rede"},
        {"tl", 1, "1 mensahe ang naghihintay sa network"},
        {"tl", 2, "2 na mensahe ang naghihintay sa network"},
        {"zh", 1, "1 条消息等待发送"},
        {"vi", 7, "7 tin nhắn đang chờ gửi"},
        {"es", 1, "1 mensaje en espera de conexión"},
        {"es", -1, "-1 mensajes en espera de conexión"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.lang) + " " + std::to_string(r.n));
        AppLang::code().set(QString::fromLatin1(r.lang));
        EXPECT_EQ(zelto::plural(r.n), QString::fromUtf8(r.out));
    }
}

// Covers the sentences built in code around a translation. The zh row for hidden panels passes 2
// and 5 and expects the 5 first, which proves that the numbers follow their placeholders and not
// the order of the arguments. For an unlisted code `ch` answers in English.
TEST_F(KeyedTextsTest, CallHistoryPanelAndTypingTexts) {
    using zelto::ch;
    // The rows that use these names capture them by reference, so they have to outlive the table
    // and its loop.
    const QString ana = QStringLiteral("Ana"), ben = QStringLiteral("Ben");
    const struct {
        const char *lang;
        // A function and not a finished text: the table is built before the loop sets any
        // language, so a text made here would be in whatever language was current at that moment.
        std::function<QString()> text;
        const char *out;
    } rows[] = {
        {"vi", [] { return ch(QStringLiteral("missed")); }, "Nhỡ"},
        {"vi", [] { return ch(QStringLiteral("no_such_key")); }, "no_such_key"},
        {"ja", [] { return ch(QStringLiteral("agents")); }, "AIエージェント"},
        {"fr", [] { return ch(QStringLiteral("retry")); }, "Try again"},
        {"en", [] { return zelto::panelNewText(1); }, "1 new"},
        {"en", [] { return zelto::panelNewText(0); }, "0 new"},
        {"en", [] { return zelto::panelNarrowText(2); }, "This width fits 2 chats. Make the window wider to open more."},
        {"en", [] { return zelto::panelNarrowText(0); }, "The window is too narrow to open beside. Make the window wider."},
        {"en", [] { return zelto::panelNarrowText(1); }, "The window is too narrow to open beside. Make the window wider."},
        {"en", [] { return zelto::panelLimitText(); },
         "There are already 6 chats open side by side. Close one to open another."},
        {"ja", [] { return zelto::panelNewText(1); }, "新着1件"},
        {"zh", [] { return zelto::panelHiddenText(2, 5); }, "窗口较窄：显示 5 个聊天中的 2 个。拉宽窗口可全部显示。"},
        {"zh", [] { return zelto::panelNewText(3); }, "3 条新消息"},
        {"tl", [] { return zelto::panelLimitText(); },
         "May 6 chat nang bukas nang magkatabi. Magsara ng isa para magbukas ng iba."},
        {"es", [&] { return zelto::typingMoreText(ana, ben, 3); }, "Ana, Ben y 3 más están escribiendo…"},
        {"es", [&] { return zelto::typingTwoText(ana, ben); }, "Ana y Ben están escribiendo…"},
        {"vi", [] { return zelto::panelResizeText(); }, "Kéo để đổi kích thước; nhấp đúp để chia đều"},
        {"pt", [&] { return zelto::typingTwoText(ana, ben); }, "Ana e Ben estão digitando…"},
    };
    for (const auto &r : rows) {
        // Has to precede the call to `r.text()`, which is where the sentence is translated.
        AppLang::code().set(QString::fromLatin1(r.lang));
        EXPECT_EQ(r.text(), QString::fromUtf8(r.out)) << r.lang;
    }
}

} // namespace
