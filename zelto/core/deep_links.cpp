/*
 * Takes in zelto links, the one that started the app and those that come later, and pulls a code
 * out of links or typed text. Both kinds of link pass through accept(), which updates the shared
 * pendingCode_ and link_. A reset invalidates a start that is still waiting.
 */
#include "zelto/core/deep_links.h"

#include "framework/task.h"
#include "platform/app_links.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QUrlQuery>

namespace zelto {

Q_LOGGING_CATEGORY(lcDeepLinks, "zelto-deeplink")

namespace {

// The last value of query parameter `name` ("+" read as a space), or none.
std::optional<QString> queryParameter(const QUrl &url, const QString &name) {
    QString query = url.query(QUrl::FullyEncoded);
    // Done on the encoded text, where a literal plus is still %2B: "a+b%2Bc" becomes "a b+c".
    query.replace(QLatin1Char('+'), QStringLiteral("%20"));
    const QStringList values = QUrlQuery(query).allQueryItemValues(name, QUrl::FullyDecoded);
    if (values.isEmpty()) return std::nullopt;
    return values.last();
}

} // namespace

DeepLinks &DeepLinks::I() {
    static DeepLinks instance;
    return instance;
}

QCoro::Task<void> DeepLinks::init() {
    if (started_) co_return;
    // Set before the first suspension, so a second call made during the wait returns at once.
    started_ = true;
    const int generation = generation_;
    try {
        platform::AppLinkSource &source = platform::AppLinks::source();
        const std::optional<QUrl> initial = co_await source.initialLink();
        // resetForTesting() ran during the wait: drop the link and don't subscribe.
        if (generation != generation_) co_return;
        if (initial) accept(*initial);
        later_ = source.listen([](const QUrl &uri) { DeepLinks::I().accept(uri); });
    } catch (...) {
        qCDebug(lcDeepLinks).noquote() << QStringLiteral("zelto-deeplink init: ") +
                                              framework::describeError(std::current_exception());
    }
}

void DeepLinks::accept(const QUrl &uri) {
    if (uri.scheme() != QLatin1String("zelto")) return;
    if (uri.host() == QLatin1String("add")) {
        const std::optional<QString> code = queryParameter(uri, QStringLiteral("c"));
        // A link without a code leaves an earlier pendingCode_ in place but still reaches link_.
        if (code && !code->isEmpty()) pendingCode_ = *code;
    }
    link_.set(uri);
}

QString DeepLinks::codeFromText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    const QUrl url(trimmed, QUrl::TolerantMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                          scheme == QLatin1String("zelto"))) {
        const std::optional<QString> code = queryParameter(url, QStringLiteral("c"));
        // A code from a link skips the pattern below: c=abc yields "abc", while bare "abc" is too
        // short and yields an empty string.
        if (code && !code->isEmpty()) return *code;
    }
    static const QRegularExpression plainCode(QStringLiteral("\\A[A-Za-z0-9_-]{8,32}\\z"));
    return plainCode.match(trimmed).hasMatch() ? trimmed : QString();
}

void DeepLinks::resetForTesting() {
    ++generation_;
    started_ = false;
    later_.reset();
    pendingCode_.clear();
    link_.set(std::nullopt);
}

} // namespace zelto
