/*
 * Checks which sentence a failed task status change is turned into, and which source address can
 * be read out of the same failure. The first test runs a table of failures through
 * taskStatusErrorText, setting the app-wide language before each call because the sentence depends
 * on it. Many rows carry several usable hints at once, so they fix the order of the rules and not
 * just the wording. The second test hands similar failures to taskStatusErrorSource, which looks
 * at the body alone.
 */
#include "zelto/core/task_status_error.h"

#include "zelto/core/api.h"
#include "zelto/l10n/tests/language_fixture.h"

#include <stdexcept>

namespace zelto::test {
namespace {

class TaskStatusErrorTest : public LanguageRestoringTest {};

// Wraps the exception in a pointer, the form both tested functions take. The text "ignored"
// appears in no expected result, so a row fails if the exception's own message leaks into what the
// user sees.
std::exception_ptr apiFailure(int status, const Json &body, bool authFailure = false) {
    return std::make_exception_ptr(ApiException(status, QStringLiteral("ignored"), body, std::nullopt, authFailure));
}

// Expected for several unlike inputs: a plain runtime_error, a null pointer, and a 500 whose
// message is only "HTTP 500".
const char *kGenericEn = "Could not update the task. Please try again.";
const char *kNotAllowedEn = "You cannot change this task.";

TEST_F(TaskStatusErrorTest, RulesInOrderFirstMatchWins) {
    struct Case {
        const char *lang;
        std::exception_ptr failure;
        const char *text;
    };
    // Holds a candidate for every rule, so the result shows which one won. With status 0 all of it
    // is passed over for the connection sentence; with 422 the sentence for the current language
    // beats both "message" and the "forbidden" code.
    const Json full{{"message_jp", "日本語の理由"}, {"message_en", "English reason"}, {"message", "Motivo"}, {"error", "forbidden"}};
    // A blank message_jp counts as missing, and English does not fall back to message_jp; both
    // rows go on to the error code. "Task" is shown although title_required has a sentence of its
    // own, while "some_other_key" is skipped and the reason not_task_owner decides. Status comes
    // last: 401, or a set authFailure even with status 200, means an expired session.
    const Case cases[] = {
        {"en", std::make_exception_ptr(std::runtime_error("boom")), kGenericEn},
        {"en", nullptr, kGenericEn},
        {"en", apiFailure(0, full), "Could not reach the server. Please try again."},
        {"ja", apiFailure(0, full), "サーバーに接続できません。もう一度お試しください。"},
        // The server's own sentence for the language.
        {"ja", apiFailure(422, full), "日本語の理由"},
        {"en", apiFailure(422, full), "English reason"},
        {"ja", apiFailure(422, Json{{"message_jp", "   "}, {"error", "task_not_found"}}),
         "このタスクは見つかりません（削除された可能性があります）。"},
        {"en", apiFailure(422, Json{{"message_jp", "only ja"}, {"error", "task_not_found"}}),
         "This task no longer exists (it may have been deleted)."},
        // "message" for forbidden only in Portuguese.
        {"pt", apiFailure(403, Json{{"message", "Sem permissão aqui"}, {"error", "forbidden"}}), "Sem permissão aqui"},
        {"en", apiFailure(403, Json{{"message", "No permission here"}, {"error", "forbidden"}}), kNotAllowedEn},
        {"ja", apiFailure(403, Json{{"message", "No permission here"}, {"error", "forbidden"}}), "このタスクを変更する権限がありません。"},
        {"en", apiFailure(409, Json{{"message", "Locked by the approver"}, {"error", "locked"}}), "Locked by the approver"},
        // Codes and code-like messages are never shown.
        {"en", apiFailure(409, Json{{"message", "approval_pending"}, {"error", "approval_pending"}}),
         "This task completes automatically when its source is approved/stamped. Open the source to finish it."},
        {"en", apiFailure(409, Json{{"message", "some_other_key"}, {"reason", "not_task_owner"}}), kNotAllowedEn},
        {"en", apiFailure(500, Json{{"message", "HTTP 500"}}), kGenericEn},
        {"en", apiFailure(400, Json{{"message", "Task"}, {"error", "title_required"}}), "Task"},
        {"en", apiFailure(400, Json{{"error", "title_required"}}), "The server did not accept the status change. Refresh and try again."},
        {"en", apiFailure(400, Json{{"error", "task_id_required"}}), "The server did not accept the status change. Refresh and try again."},
        {"en", apiFailure(400, Json{{"error", "nothing_to_update"}}), "The server did not accept the status change. Refresh and try again."},
        {"en", apiFailure(405, Json{{"error", "method_not_allowed"}}), "The server did not accept the status change. Refresh and try again."},
        {"en", apiFailure(409, Json{{"error", "source_completes_task"}}),
         "Linked task: it completes when the source record is completed. Open the source to finish it."},
        {"pt", apiFailure(409, Json{{"error", "delete_via_module"}}), "Esta tarefa só pode ser alterada pela tela de origem."},
        {"en", apiFailure(401, Json::object()), "Your session expired. Please sign in again."},
        {"en", apiFailure(200, Json::object(), true), "Your session expired. Please sign in again."},
        {"en", apiFailure(403, Json::object()), kNotAllowedEn},
        {"en", apiFailure(500, Json::object()), kGenericEn},
        {"pt", apiFailure(500, Json::object()), "Não foi possível atualizar a tarefa. Tente de novo."},
        {"ja", apiFailure(500, Json::object()), "タスクを更新できませんでした。もう一度お試しください。"},
    };
    int row = 0;
    for (const Case &c : cases) {
        // The failures were all built before this point, so the language has to be looked up when
        // the text is asked for.
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(taskStatusErrorText(c.failure), QString::fromUtf8(c.text)) << "row " << row << " (" << c.lang << ")";
        ++row;
    }
}

// Spaces around the address are trimmed. A blank address, a body without one and an exception of
// another type all give an empty string, so callers need only one check.
TEST_F(TaskStatusErrorTest, SourceAddressOnlyFromAnApiException) {
    EXPECT_EQ(taskStatusErrorSource(apiFailure(409, Json{{"source_url", "  https://revave.test/case/9  "}})),
              QStringLiteral("https://revave.test/case/9"));
    EXPECT_EQ(taskStatusErrorSource(apiFailure(409, Json{{"source_url", "   "}})), QString());
    EXPECT_EQ(taskStatusErrorSource(apiFailure(409, Json::object())), QString());
    EXPECT_EQ(taskStatusErrorSource(std::make_exception_ptr(std::runtime_error("x"))), QString());
}

} // namespace
} // namespace zelto::test
