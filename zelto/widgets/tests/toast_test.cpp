/*
 * Checks how a thrown value becomes the text of a toast, and how a toast finds the one host able
 * to show it. The first test puts exception values through apiErrorText under three app languages.
 * The second runs on a fake clock and goes from no host, to a host mounted in a window, to a
 * destroyed window, asking messengerKey at each stage who is listening.
 */
#include "zelto/widgets/toast.h"

#include "zelto/core/api.h"
#include "zelto/l10n/tests/language_fixture.h"

#include "testing/fixtures.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using zelto::ApiException;
using zelto::AppLang;
using zelto::apiErrorText;

using ApiErrorTextTest = zelto::test::LanguageRestoringTest;

TEST_F(ApiErrorTextTest, EveryThrownValueGivesAText) {
    AppLang::code().set(QStringLiteral("en"));
    // Status 0, 404 and the plain 403 replace the exception's message with a fixed text, so "gone"
    // must not appear. The 403 whose last argument is true keeps its own message.
    const struct {
        std::exception_ptr error;
        const char *out;
    } rows[] = {
        {std::make_exception_ptr(ApiException(403, QStringLiteral("Forbidden"))), "You do not have permission to view this."},
        {std::make_exception_ptr(ApiException(403, QStringLiteral("Session ended"), zelto::Json::object(), std::nullopt, true)),
         "Session ended"},
        {std::make_exception_ptr(ApiException(404, QStringLiteral("gone"))), "Not found."},
        {std::make_exception_ptr(ApiException(0, QStringLiteral("socket"))), "No connection to the server."},
        {std::make_exception_ptr(ApiException(500, QStringLiteral("Server fell over"))), "Server fell over"},
        // An empty message would give an empty toast, which shows nothing: the status is named instead.
        {std::make_exception_ptr(ApiException(500, QString())), "HTTP 500"},
        {std::make_exception_ptr(std::runtime_error("Exception: plain")), "Exception: plain"},
        {std::make_exception_ptr(42), "Unknown error"},
        {nullptr, "null"},
    };
    for (const auto &r : rows) EXPECT_EQ(apiErrorText(r.error), QString::fromUtf8(r.out)) << r.out;
    // These calls pass the ApiException itself, not an exception_ptr, and the text follows the
    // language set at the time of the call.
    AppLang::code().set(QStringLiteral("ja"));
    EXPECT_EQ(apiErrorText(ApiException(404, QStringLiteral("gone"))), QStringLiteral("見つかりません。"));
    AppLang::code().set(QStringLiteral("pt"));
    EXPECT_EQ(apiErrorText(ApiException(0, QString())), QStringLiteral("Sem conexão com o servidor."));
}

class ToastKeysTest : public testing_support::FakeClockTest {};

TEST_F(ToastKeysTest, ToastReachesTheMountedMessengerOnly) {
    zelto::toast(QStringLiteral("nobody is listening"));  // no host: nothing happens
    EXPECT_EQ(zelto::messengerKey().currentState(), nullptr);

    auto window = std::make_unique<QWidget>();
    window->resize(800, 600);
    // The window owns the host as its parent, so the raw pointer is valid only until
    // window.reset().
    auto *host = new framework::ToastHost(window.get());
    EXPECT_EQ(zelto::messengerKey().currentState(), host);
    EXPECT_EQ(zelto::messenger(), host);

    zelto::toast(apiErrorText(std::make_exception_ptr(ApiException(502, QString()))));
    EXPECT_TRUE(host->isShowing());
    EXPECT_EQ(host->currentText(), QStringLiteral("HTTP 502"));
    zelto::toast(QStringLiteral("  Saved  "));
    EXPECT_EQ(host->currentText(), QStringLiteral("  Saved  "));
    // An absent, a null and a whitespace-only text must each leave the current toast alone, though
    // a text that is shown keeps its outer spaces.
    for (const std::optional<QString> &blank : {std::optional<QString>(), std::optional<QString>(QString()),
                                                std::optional<QString>(QStringLiteral(" \t "))})
        zelto::toast(blank);
    EXPECT_EQ(host->currentText(), QStringLiteral("  Saved  "));
    // A toast stays for 3000 ms: still there at 2999, gone one later. Nothing is queued, as the
    // second text replaced the first.
    advance(std::chrono::milliseconds(2999));
    EXPECT_TRUE(host->isShowing());
    advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(host->isShowing());
    EXPECT_EQ(host->queuedCount(), 0u);
    window.reset();
    EXPECT_EQ(zelto::messengerKey().currentState(), nullptr);
    zelto::toast(QStringLiteral("after the window"));
}

} // namespace
