/*
 * Looks up the start-up texts by key and returns them in the current language. A lookup picks one
 * of three translations from a constant table built on first use, then puts the arguments into its
 * numbered placeholders. The language is read on each call, so a text fetched earlier does not
 * follow a later change.
 */
#include "zelto/core/texts_min.h"

#include "zelto/core/app_lang.h"

#include <QHash>
#include <QRegularExpression>

namespace zelto {

namespace {

// The pointers refer to string literals in UTF-8, which live as long as the program; nothing here
// is freed.
struct Entry {
    const char *pt;
    const char *ja;
    const char *en;
};

const QHash<QString, Entry> &table() {
    static const QHash<QString, Entry> t = {
        {QStringLiteral("login_title"), {"Entrar", "ログイン", "Sign in"}},
        {QStringLiteral("login_session_expired"),
         {"Sua sessão expirou. Entre de novo para continuar de onde parou.",
          "セッションの有効期限が切れました。もう一度ログインすると、続きから再開できます。",
          "Your session expired. Sign in again to pick up where you left off."}},
        {QStringLiteral("login_email_label"), {"E-mail", "メールアドレス", "Email"}},
        {QStringLiteral("login_email_placeholder"), {"voce@empresa.com.br", "taro@company.co.jp", "you@company.com"}},
        {QStringLiteral("login_password_label"), {"Senha", "パスワード", "Password"}},
        {QStringLiteral("login_password_placeholder"), {"Digite sua senha", "パスワードを入力", "Enter your password"}},
        {QStringLiteral("login_submit"), {"Entrar", "ログイン", "Sign in"}},
        {QStringLiteral("login_error_email"),
         {"Informe um e-mail corporativo válido", "有効な社用メールアドレスを入力してください",
          "Enter a valid corporate email address"}},
        {QStringLiteral("login_error_password"), {"Informe sua senha", "パスワードを入力してください", "Enter your password"}},
        {QStringLiteral("login_error_auth"),
         {"Não foi possível entrar. Confira o e-mail e a senha.",
          "ログインできませんでした。メールアドレスとパスワードをご確認ください。",
          "Could not sign in. Check your email and password."}},
    };
    return t;
}

// Copies the text in one pass, so a placeholder inside an argument is not expanded. "%2$s, %1$s"
// with "A" and "B" gives "B, A". Numbers start at 1; a placeholder whose number is 0, too large
// for an int or beyond the arguments stays as written.
QString fill(QString text, const QStringList &args) {
    static const QRegularExpression placeholder(QStringLiteral("%(\\d+)\\$s"));
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const int n = m.captured(1).toInt();
        out += (n >= 1 && n <= args.size()) ? args[n - 1] : m.captured(0);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

} // namespace

// An unknown key comes back unchanged and its arguments are ignored, so a missing entry shows on
// screen as its key.
QString s(const QString &key, const QStringList &args) {
    const auto it = table().constFind(key);
    if (it == table().constEnd()) return key;
    const QString code = AppLang::current();
    // No extra-language table is loaded yet: the extra languages read Portuguese.
    const char *text = code == QLatin1String("ja") ? it->ja : code == QLatin1String("en") ? it->en : it->pt;
    return fill(QString::fromUtf8(text), args);
}

} // namespace zelto
