/*
 * Turns a caught exception into one line of text for the user. The exception is rethrown to find
 * its type, and an ApiError is then matched in a fixed order: no reply, known code, the service's
 * own message, and last a general text.
 */
#include "ormail_kit/src/core/err_text.h"
#include "ormail_kit/src/core/api_error.h"

#include <map>

namespace ormail_kit {

namespace {

// Built on the first call and shared by all later ones. The texts are UTF-8 and are decoded when
// used.
const std::map<QString, const char *> &codeTexts() {
    static const std::map<QString, const char *> texts{
        {QStringLiteral("login_failed"),
         "Wrong e-mail or mailbox password. If you use your REVAVE password, tap \"Sign in with REVAVE\"."},
        {QStringLiteral("not_linked"), "This mailbox is not linked to a REVAVE user. Please contact DX."},
        {QStringLiteral("saas_not_active"), "This mailbox is not active yet or the domain is suspended."},
        {QStringLiteral("unauthorized"), "Your session has expired. Please sign in again."},
        {QStringLiteral("invalid_code"), "Invalid input."},
        {QStringLiteral("invalid"), "Invalid input."},
        {QStringLiteral("not_found"), "Not found."},
        {QStringLiteral("bad_response"), "The server sent an unexpected response. Please try again in a moment."},
        {QStringLiteral("blocked"),
         "The connection was blocked on the way to the server. Please try again in a moment or use another network."},
        {QStringLiteral("imap_failed"), "Could not connect to your mail server. Please try again shortly."},
        {QStringLiteral("tls_failed"), "Could not open a secure connection to your mail server."},
        {QStringLiteral("rate"), "Too many attempts. Please wait a little and try again."},
    };
    return texts;
}

} // namespace

QString errText(std::exception_ptr failure) {
    // No failure gives an empty text, so the result can be used without testing first.
    if (!failure) return {};
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        QString text;
        // Tested before the code: with status 0 the offline text wins even if the error also
        // carries a code known to the table.
        if (e.status == 0) {
            text = QStringLiteral("No connection. Check your internet and try again.");
        } else if (const auto it = codeTexts().find(e.code); it != codeTexts().end()) {
            text = QString::fromUtf8(it->second);
        } else if (!e.message.isEmpty()) {
            text = e.message;
        } else {
            // Returns at once because the reference, or the code when there is none, is already in
            // the text; going on would append the reference a second time.
            return QStringLiteral("Couldn't finish. Please try again. (%1)").arg(e.ref().isEmpty() ? e.code : e.ref());
        }
        // Applies to all three branches above: "Not found." with the reference X7 becomes "Not
        // found. (X7)".
        if (!e.ref().isEmpty()) text += QStringLiteral(" (") + e.ref() + QLatin1Char(')');
        return text;
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        // Something thrown that is not a std::exception has no text to read.
        return QStringLiteral("error");
    }
}

} // namespace ormail_kit
