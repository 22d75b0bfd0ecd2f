/*
 * Turns a sign-in error code into a full sentence, handing tr the Portuguese, Japanese and English
 * wordings together. The function is a chain of exact comparisons that returns at the first match;
 * the codes are all different, so the order of the tests does not matter and no state is kept. A
 * code that matches nothing falls through to the empty text at the end.
 */
#include "zelto/core/social_login_error.h"

#include "zelto/l10n/tr.h"

namespace zelto {

QString socialLoginError(const std::optional<QString> &code) {
    // Must come before the dereference below, since reading an empty optional is undefined. A code
    // that is present but empty passes here and reaches the last return, with the same empty
    // result.
    if (!code) return {};
    const QString &c = *code;
    if (c == QLatin1String("social_code_missing"))
        return tr("O servidor não encontrou o código deste login. Abra o Google novamente pelo ZELTO.",
                  "このログインコードがサーバーに見つかりません。ZELTO から Google を開き直してください。",
                  "The server could not find this sign-in code. Open Google again from ZELTO.");
    if (c == QLatin1String("social_code_used"))
        return tr("Este código de login já foi usado. Inicie um novo login no ZELTO.",
                  "このログインコードは使用済みです。ZELTO からログインをやり直してください。",
                  "This sign-in code has already been used. Start sign-in again in ZELTO.");
    if (c == QLatin1String("social_code_expired"))
        return tr("O código de login expirou. Inicie um novo login no ZELTO.",
                  "ログインコードの有効期限が切れました。ZELTO からやり直してください。",
                  "The sign-in code expired. Start sign-in again in ZELTO.");
    if (c == QLatin1String("social_state_mismatch"))
        return tr("O retorno pertence a outra tentativa de login. Feche as abas de login e tente novamente pelo "
                  "ZELTO.",
                  "別のログイン操作の応答です。ログインタブを閉じ、ZELTO からやり直してください。",
                  "The response belongs to another sign-in attempt. Close the sign-in tabs and try again from "
                  "ZELTO.");
    // Two codes share this sentence because the advice is the same for both: try again, then
    // report.
    if (c == QLatin1String("social_code_storage") || c == QLatin1String("token_issue_failed"))
        return tr("O servidor não conseguiu registrar o acesso. Tente novamente; se continuar, relate o problema.",
                  "サーバーでアクセスを保存できませんでした。再試行し、続く場合は問題を報告してください。",
                  "The server could not save your access. Try again; if it continues, report the problem.");
    if (c == QLatin1String("account_inactive"))
        return tr("Esta conta está inativa. Consulte o administrador.",
                  "このアカウントは無効です。管理者にお問い合わせください。",
                  "This account is inactive. Contact your administrator.");
    if (c == QLatin1String("network"))
        return tr("Não foi possível contatar o servidor. Verifique a conexão e tente novamente.",
                  "サーバーに接続できません。接続を確認して再試行してください。",
                  "Could not contact the server. Check your connection and try again.");
    // Here the sign-in itself was authorized and only keeping the access on the device failed, so
    // the text says both.
    if (c == QLatin1String("device_storage"))
        return tr("O login foi autorizado, mas o ZELTO não conseguiu guardar o acesso neste aparelho.",
                  "認証されましたが、この端末にアクセスを保存できませんでした。",
                  "Sign-in was authorized, but ZELTO could not save access on this device.");
    if (c == QLatin1String("conflict"))
        return tr("Este Google já possui outro vínculo. Consulte o administrador.",
                  "この Google アカウントには別の連携があります。管理者にお問い合わせください。",
                  "This Google account has a different link. Contact your administrator.");
    // A new code lands here until it gets a branch above.
    return {};
}

} // namespace zelto
