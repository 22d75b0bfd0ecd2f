/*
 * Turns a failed task status change into one sentence for the user. The pointer overload rethrows
 * to find an ApiException and hands it to the other overload, which goes from the most specific
 * source to the least: no connection, the server's text in the user's language, its general
 * message, the code, the HTTP status, and last a generic sentence. The order of these checks
 * decides which text wins.
 */
#include "zelto/core/task_status_error.h"

#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/models/json_read.h"
#include "zelto/l10n/tr.h"

#include <QRegularExpression>

namespace zelto {

namespace {

// Server codes and "HTTP 500"-like texts are not sentences for a user.
bool looksLikeKey(const QString &text) {
    // At least one underscore is required, so "task_not_found" counts as a key and the single word
    // "forbidden" does not. The \z matches at the very end only, where $ would also allow a final
    // line break.
    static const QRegularExpression key(QStringLiteral("^[a-z0-9]+(_[a-z0-9]+)+\\z"));
    return key.match(text).hasMatch() || text.startsWith(QLatin1String("HTTP "));
}

QString bodyText(const Json &body, std::string_view key) { return asStr(json_fields::at(body, key)).trimmed(); }

} // namespace

namespace task_status_texts {
QString generic() {
    return tr("Não foi possível atualizar a tarefa. Tente de novo.", "タスクを更新できませんでした。もう一度お試しください。",
              "Could not update the task. Please try again.");
}
QString linkedTask() {
    return tr("Tarefa vinculada: conclui quando o registro de origem for concluído. Abra a origem para concluir.",
              "紐づくタスクは、元の案件・報告が完了すると自動で完了します。元の情報を開いて完了してください。",
              "Linked task: it completes when the source record is completed. Open the source to finish it.");
}
} // namespace task_status_texts

QString taskStatusErrorText(const ApiException &e) {
    // Status 0 stands for a request that got no HTTP answer, so there is no point in reading a
    // body.
    if (e.status == 0)
        return tr("Sem conexão com o servidor. Tente de novo.", "サーバーに接続できません。もう一度お試しください。",
                  "Could not reach the server. Please try again.");
    const QString lang = AppLang::current();
    QString own;
    // Portuguese has no key of its own and goes on to the general "message" below.
    if (lang == QLatin1String("ja")) own = bodyText(e.body, "message_jp");
    else if (lang == QLatin1String("en")) own = bodyText(e.body, "message_en");
    if (!own.isEmpty()) return own;

    const QString code = e.code().trimmed();
    const QString message = bodyText(e.body, "message");
    if (!message.isEmpty() && message != code && !looksLikeKey(message)) {
        // For "forbidden" the general message is kept for Portuguese alone; other languages go on
        // to the translated text of notAllowed().
        if (code != QLatin1String("forbidden") || lang == QLatin1String("pt")) return message;
    }
    // Codes are compared before the status, so a 403 with "approval_pending" explains the approval
    // instead of just denying permission.
    if (code == QLatin1String("approval_pending"))
        return tr("Esta tarefa conclui sozinha quando a origem for aprovada/carimbada. Abra a origem para concluir.",
                  "このタスクは元の書類を承認・押印すると自動で完了します。元の書類を開いてください。",
                  "This task completes automatically when its source is approved/stamped. Open the source to finish it.");
    const auto notAllowed = [] {
        return tr("Você não pode alterar esta tarefa.", "このタスクを変更する権限がありません。", "You cannot change this task.");
    };
    if (code == QLatin1String("forbidden") || code == QLatin1String("not_task_owner")) return notAllowed();
    if (code == QLatin1String("task_not_found"))
        return tr("Esta tarefa não existe mais (pode ter sido apagada).", "このタスクは見つかりません（削除された可能性があります）。",
                  "This task no longer exists (it may have been deleted).");
    static const QStringList refused = {QStringLiteral("title_required"), QStringLiteral("task_id_required"),
                                        QStringLiteral("nothing_to_update"), QStringLiteral("method_not_allowed")};
    if (refused.contains(code))
        return tr("O servidor não aceitou a mudança de status. Atualize a tela e tente de novo.",
                  "ステータスを変更できませんでした。画面を更新してもう一度お試しください。",
                  "The server did not accept the status change. Refresh and try again.");
    if (code == QLatin1String("source_completes_task")) return task_status_texts::linkedTask();
    if (code == QLatin1String("delete_via_module"))
        return tr("Esta tarefa só pode ser alterada pela tela de origem.", "このタスクは元の画面からのみ変更できます。",
                  "This task can only be changed from its source screen.");
    // Reached when neither a message nor a code gave a text. The authFailure flag counts even if
    // the status is not 401.
    if (e.status == 401 || e.authFailure)
        return tr("Sua sessão expirou. Entre de novo.", "セッションが切れました。もう一度ログインしてください。",
                  "Your session expired. Please sign in again.");
    if (e.status == 403) return notAllowed();
    return task_status_texts::generic();
}

QString taskStatusErrorText(const std::exception_ptr &failure) {
    if (!failure) return task_status_texts::generic();
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        return taskStatusErrorText(e);
    } catch (...) {
        return task_status_texts::generic();
    }
}

QString taskStatusErrorSource(const std::exception_ptr &failure) {
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        // Read from the same body as the texts, so a dialog can offer the source next to the
        // sentence.
        return bodyText(e.body, "source_url");
    } catch (...) {
        return {};
    }
}

} // namespace zelto
