/*
 * Holds the sign-in texts as four constant tables and picks one by language. A widget's locale is
 * reduced to a language code, the code selects a table object, and the lookups then search that
 * table by key. Labels, titles and errors build their key from a provider name or an error code,
 * so the key spelling ties the tables to those names. An unknown language falls back to English,
 * but a key missing from a table is not looked up in another one. The table objects are shared and
 * constant, so callers hold references and free nothing.
 */
#include "orvane_login_kit/login_texts.h"

#include <QLocale>
#include <QWidget>

#include <cstring>
#include <iterator>

namespace orvane_login_kit {

namespace {

using Entry = OrvaneLoginTexts::Entry;

// The four tables carry the same twenty keys, and a new key has to go into each, because a missing
// one gives an empty text in that language only. A provider takes two rows, such as "apple" for
// the label and "apple_title" for the title. Error rows start with "err_".
const Entry kPortuguese[] = {
    {"revave", "REVAVE"},
    {"google", "Google"},
    {"apple", "Apple"},
    {"facebook", "Facebook"},
    {"or", "ou entre com"},
    {"soon", "em breve"},
    {"soon_title", "Disponível em breve"},
    {"forgot", "Esqueci minha senha"},
    {"revave_title", "Entrar com a conta REVAVE"},
    {"google_title", "Entrar com Google"},
    {"apple_title", "Entrar com Apple"},
    {"facebook_title", "Entrar com Facebook"},
    {"err_cancelled", "O login foi cancelado."},
    {"err_failed", "Não foi possível concluir o login. Tente de novo."},
    {"err_not_linked", "Nenhuma conta ativa usa este e-mail. Entre com e-mail e senha ou peça acesso ao administrador."},
    {"err_unverified", "O provedor não confirmou este e-mail."},
    {"err_ambiguous", "Há mais de uma conta com este e-mail. Fale com o administrador."},
    {"err_disabled", "Esta forma de login ainda não está disponível."},
    {"err_expired", "O login demorou demais. Tente de novo."},
    {"err_workspace", "Para entrar com Google, informe primeiro o ambiente da sua empresa."},
};

// The texts are decoded as UTF-8 on lookup, so this source has to be saved and compiled as UTF-8
// or they come out garbled.
const Entry kJapanese[] = {
    {"revave", "REVAVE"},
    {"google", "Google"},
    {"apple", "Apple"},
    {"facebook", "Facebook"},
    {"or", "または次でログイン"},
    {"soon", "近日公開"},
    {"soon_title", "近日対応予定"},
    {"forgot", "パスワードをお忘れですか？"},
    {"revave_title", "REVAVE アカウントでログイン"},
    {"google_title", "Google でログイン"},
    {"apple_title", "Apple でサインイン"},
    {"facebook_title", "Facebook でログイン"},
    {"err_cancelled", "ログインがキャンセルされました。"},
    {"err_failed", "ログインを完了できませんでした。もう一度お試しください。"},
    {"err_not_linked", "このメールアドレスを使う有効なアカウントがありません。メールとパスワードでログインするか、管理者にお問い合わせください。"},
    {"err_unverified", "このメールアドレスは確認されていません。"},
    {"err_ambiguous", "同じメールのアカウントが複数あります。管理者にご連絡ください。"},
    {"err_disabled", "このログイン方法はまだご利用いただけません。"},
    {"err_expired", "時間切れです。もう一度お試しください。"},
    {"err_workspace", "Google でログインするには、先に会社の環境を入力してください。"},
};

// Also serves languages that have no table, so its wording reaches more users than the
// English-speaking ones.
const Entry kEnglish[] = {
    {"revave", "REVAVE"},
    {"google", "Google"},
    {"apple", "Apple"},
    {"facebook", "Facebook"},
    {"or", "or continue with"},
    {"soon", "soon"},
    {"soon_title", "Coming soon"},
    {"forgot", "Forgot your password?"},
    {"revave_title", "Sign in with your REVAVE account"},
    {"google_title", "Sign in with Google"},
    {"apple_title", "Sign in with Apple"},
    {"facebook_title", "Sign in with Facebook"},
    {"err_cancelled", "Sign-in was cancelled."},
    {"err_failed", "Could not complete sign-in. Please try again."},
    {"err_not_linked", "No active account uses this email. Sign in with email and password or ask your administrator."},
    {"err_unverified", "The provider did not verify this email."},
    {"err_ambiguous", "More than one account uses this email. Contact your administrator."},
    {"err_disabled", "This sign-in option is not available yet."},
    {"err_expired", "Sign-in took too long. Please try again."},
    {"err_workspace", "To sign in with Google, first enter your company workspace."},
};

// Like the other tables it needs "err_failed", the row that error() falls back to; without it an
// unknown error would show nothing.
const Entry kFilipino[] = {
    {"revave", "REVAVE"},
    {"google", "Google"},
    {"apple", "Apple"},
    {"facebook", "Facebook"},
    {"or", "o magpatuloy gamit ang"},
    {"soon", "malapit na"},
    {"soon_title", "Malapit nang magamit"},
    {"forgot", "Nakalimutan ang password?"},
    {"revave_title", "Mag-sign in gamit ang REVAVE account"},
    {"google_title", "Mag-sign in gamit ang Google"},
    {"apple_title", "Mag-sign in gamit ang Apple"},
    {"facebook_title", "Mag-sign in gamit ang Facebook"},
    {"err_cancelled", "Kinansela ang pag-sign in."},
    {"err_failed", "Hindi makumpleto ang pag-sign in. Subukan muli."},
    {"err_not_linked", "Walang aktibong account na gumagamit ng email na ito."},
    {"err_unverified", "Hindi na-verify ng provider ang email na ito."},
    {"err_ambiguous", "Higit sa isang account ang gumagamit ng email na ito."},
    {"err_disabled", "Hindi pa available ang paraang ito ng pag-sign in."},
    {"err_expired", "Masyadong natagalan. Subukan muli."},
    {"err_workspace", "Para mag-sign in gamit ang Google, ilagay muna ang workspace ng inyong kumpanya."},
};

} // namespace

// The four objects are built on the first call and live until the program ends, so a returned
// reference stays valid. Their lengths come from the arrays, so adding a row needs no change here.
const OrvaneLoginTexts &OrvaneLoginTexts::forLanguage(const QString &code) {
    static const OrvaneLoginTexts pt("pt", kPortuguese, int(std::size(kPortuguese)));
    static const OrvaneLoginTexts ja("ja", kJapanese, int(std::size(kJapanese)));
    static const OrvaneLoginTexts fil("fil", kFilipino, int(std::size(kFilipino)));
    static const OrvaneLoginTexts en("en", kEnglish, int(std::size(kEnglish)));
    // Only the case is evened out, so "JP" finds Japanese but "pt-BR" matches nothing and gives
    // English. Callers cut off the region first.
    const QString c = code.toLower();
    if (c == u"pt") return pt;
    if (c == u"ja" || c == u"jp") return ja;
    if (c == u"fil" || c == u"tl") return fil;
    return en;
}

// The widget's own locale decides, which Qt passes down from its parent unless one was set on it.
// The result is not tied to the widget: after a locale change the caller has to ask again.
const OrvaneLoginTexts &OrvaneLoginTexts::of(const QWidget *context) {
    if (!context) return forLanguage(QStringLiteral("en"));
    const QLocale locale = context->locale();
    // The C locale and "any language" name no real language, so they go straight to English.
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return forLanguage(QStringLiteral("en"));
    // Only the language part is converted, which drops the region: a pt_BR locale gives "pt" and
    // so Portuguese.
    return forLanguage(QLocale::languageToCode(locale.language()));
}

// Walks the table from the start and returns the first match, which is cheap for twenty rows; a
// repeated key would hide the later row. The match is exact and case-sensitive, and the key must
// be a non-null, terminated string.
QString OrvaneLoginTexts::text(const char *key) const {
    for (int i = 0; i < count_; ++i)
        if (std::strcmp(entries_[i].key, key) == 0) return QString::fromUtf8(entries_[i].text);
    return {};
}

// "expired" becomes "err_expired" and finds its row. An empty code looks for "err_", which no
// table has, so it ends in the general failure text like an unknown code. A row with an empty text
// would count as missing too.
QString OrvaneLoginTexts::error(const QString &code) const {
    const QString found = text(("err_" + code.toUtf8()).constData());
    return found.isEmpty() ? text("err_failed") : found;
}

// The provider's name is the key itself, so a name without a row gives an empty label. The
// temporary bytes live until the full expression ends, after text() has made its own string.
QString OrvaneLoginTexts::label(OrvaneLoginProvider provider) const { return text(providerName(provider).toLatin1().constData()); }

// Appends "_title" to the same name, so "google" reads the row "google_title".
QString OrvaneLoginTexts::title(OrvaneLoginProvider provider) const {
    return text((providerName(provider) + QStringLiteral("_title")).toLatin1().constData());
}

} // namespace orvane_login_kit
