#include "zelto/core/error_report.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/session.h"

#include "framework/guarded_build.h"
#include "framework/task.h"

#include <QHash>
#include <QLoggingCategory>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define ZELTO_HAS_CXXABI 1
#endif

#include <cstdlib>
#include <typeinfo>

namespace zelto {

Q_LOGGING_CATEGORY(lcErrorReport, "zelto-error")

namespace {

QHash<QString, framework::TimePoint> &sentKeys() {
    static QHash<QString, framework::TimePoint> sent;
    return sent;
}

bool &installedFlag() {
    static bool installed = false;
    return installed;
}

QString demangle(const char *name) {
    if (!name) return QStringLiteral("unknown");
#ifdef ZELTO_HAS_CXXABI
    int status = 0;
    char *readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable) {
        QString out = QString::fromUtf8(readable);
        std::free(readable);
        return out;
    }
    std::free(readable);
#endif
    return QString::fromUtf8(name);
}

int &underWay() {
    static int n = 0;
    return n;
}

QCoro::Task<void> post(HttpRequest request) {
    ++underWay();
    struct Done {
        ~Done() { --underWay(); }
    } done;
    try {
        auto sending = Api::I().send(std::move(request));
        co_await std::move(sending);
    } catch (...) {
        // A report that cannot be sent is lost; its key stays recorded.
    }
}

} // namespace

QString ErrorReport::typeName(std::exception_ptr error) {
    if (!error) return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return demangle(typeid(e).name());
    } catch (...) {
#ifdef ZELTO_HAS_CXXABI
        return demangle(abi::__cxa_current_exception_type() ? abi::__cxa_current_exception_type()->name() : nullptr);
#else
        return QStringLiteral("unknown");
#endif
    }
}

QString ErrorReport::fullText(std::exception_ptr error) { return framework::describeError(error); }

QString ErrorReport::shortText(const QString &text) {
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    const QString first = (end < 0 ? text : text.left(end)).trimmed();
    if (first.size() <= kShortTextLength) return first;
    qsizetype cut = kShortTextLength;
    // Never split a surrogate pair: half a character is no character.
    if (first.at(cut - 1).isHighSurrogate()) --cut;
    return first.left(cut) + QChar(0x2026);
}

QString ErrorReport::shortText(std::exception_ptr error) { return shortText(fullText(error)); }

QString ErrorReport::key(std::exception_ptr error) {
    return typeName(error) + QLatin1Char(':') + shortText(error);
}

QString ErrorReport::stackHead(const QString &stack) {
    if (stack.isEmpty()) return QString();
    return stack.split(QLatin1Char('\n')).mid(0, kMaxStackLines).join(QLatin1Char('\n'));
}

void ErrorReport::install(framework::ErrorViewBuilder errorView) {
    if (installedFlag()) return;
    installedFlag() = true;
    const framework::CaughtErrorHandler kept = framework::caughtErrorHandler();
    framework::setCaughtErrorHandler([kept](const framework::CaughtError &e) {
        if (kept) kept(e);
        send(e.error, e.stack, e.context.isEmpty() ? e.library : e.context);
    });
    framework::setErrorSink([](std::exception_ptr error) {
        qCWarning(lcErrorReport) << "unhandled error in a task:" << framework::describeError(error);
        send(error, std::nullopt, QStringLiteral("async"));
    });
    if (errorView) framework::setErrorViewBuilder(std::move(errorView));
}

void ErrorReport::send(std::exception_ptr error, const std::optional<QString> &stack, const QString &place) noexcept {
    try {
        const Session &session = Session::I();
        if (session.token().isEmpty()) return;
        const QString k = key(error);
        const framework::TimePoint now = framework::Clock::I().steadyNow();
        auto &sent = sentKeys();
        if (const auto it = sent.constFind(k); it != sent.constEnd() && now - *it < kRepeatInterval) return;
        sent.insert(k, now);

        Json report = Json::object();
        report["app"] = "zelto";
        report["version"] = appVersion.toStdString();
        report["build"] = appBuild.toStdString();
        report["platform"] = "Windows";
        report["screen"] = place.toStdString();
        report["error"] = (typeName(error) + QStringLiteral(": ") + fullText(error)).toStdString();
        report["stack"] = stackHead(stack.value_or(QString())).toStdString();

        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(AppConfig::revave(kPath));
        request.headers = Api::I().headers(true, session.token());
        request.headers.emplaceBack("Content-Type", "application/json");
        const std::string body = report.dump();
        request.body = QByteArray(body.data(), static_cast<qsizetype>(body.size()));
        request.sendTimeout = kSendTimeout;
        framework::detach(post(std::move(request)));
    } catch (...) {
        qCWarning(lcErrorReport) << "error report not sent";
    }
}

int ErrorReport::sending() { return underWay(); }

void ErrorReport::resetForTesting() {
    sentKeys().clear();
    installedFlag() = false;
    framework::setCaughtErrorHandler({});
    framework::setErrorSink({});
    framework::setErrorViewBuilder({});
}

} // namespace zelto
