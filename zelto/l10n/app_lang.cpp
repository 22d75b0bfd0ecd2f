/*
 * Keeps the interface language in two pieces of shared state: an observable current code and an
 * optional explicit choice. The code starts from the device's language; load() replaces it with a
 * supported stored preference, and set() writes or removes that preference before it touches the
 * state in memory. The server code, date locale, base code and view locale are worked out from the
 * current code on each call, so they follow a change without being refreshed.
 */
#include "zelto/l10n/app_lang.h"

#include "platform/preferences.h"

#include <QLoggingCategory>

namespace zelto {

Q_LOGGING_CATEGORY(lcLang, "zelto-lang")

namespace {

const QString kPrefKey = QStringLiteral("app_language");

// A static inside the function is built on first use, so it does not depend on the initialization
// order of other files.
std::optional<QString> &chosenRef() {
    static std::optional<QString> value;
    return value;
}

} // namespace

const QStringList &AppLang::supported() {
    static const QStringList codes{QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"),
                                   QStringLiteral("tl"), QStringLiteral("zh"), QStringLiteral("vi"),
                                   QStringLiteral("es")};
    return codes;
}

bool AppLang::isSupported(const QString &c) { return supported().contains(c); }

// The device language is read once, on the first call. deviceDefault() must not call code() or
// current(), as that would re-enter this initialization.
framework::Observable<QString> &AppLang::code() {
    static framework::Observable<QString> value(deviceDefault());
    return value;
}

QString AppLang::current() { return code().value(); }

std::optional<QString> AppLang::chosen() { return chosenRef(); }

// Matches whole codes only: "PT" becomes "pt", but "pt_BR" is not in the list and gives "en".
QString AppLang::fromDevice(const QString &platformCode) {
    const QString c = platformCode.toLower();
    if (c == QLatin1String("fil") || c == QLatin1String("tl")) return QStringLiteral("tl");
    if (isSupported(c)) return c;
    return QStringLiteral("en");
}

QString AppLang::deviceDefault() {
    const QLocale sys = QLocale::system();
    return fromDevice(QLocale::languageToCode(sys.language()));
}

QCoro::Task<void> AppLang::load() {
    try {
        const auto stored = platform::Preferences::I().getString(kPrefKey);
        // An unsupported stored text is ignored, and chosen() then stays empty.
        if (stored && isSupported(*stored)) {
            // The choice is set before the code, so whoever reacts to code() finds chosen() up to
            // date; set() keeps the same order.
            chosenRef() = *stored;
            code().set(*stored);
        }
    } catch (const std::exception &e) {
        qCWarning(lcLang) << "app_language:" << e.what();
    } catch (...) {
        qCWarning(lcLang) << "app_language: unknown error";
    }
    co_return;
}

QCoro::Task<void> AppLang::set(QString c) {
    auto &prefs = platform::Preferences::I();
    if (!c.isEmpty()) {
        // The preference is written first: if that throws, the choice and the current code keep
        // their old values.
        prefs.setString(kPrefKey, c);
        chosenRef() = c;
        code().set(c);
    } else {
        prefs.remove(kPrefKey);
        chosenRef().reset();
        code().set(deviceDefault());
    }
    // Nothing is awaited above, so the work is done by the time the caller holds the task; this
    // statement makes the function a coroutine.
    co_return;
}

// Returns the raw text without checking it against supported(); a failed read looks the same as a
// missing preference.
QCoro::Task<QString> AppLang::saved() {
    QString out;
    try {
        out = platform::Preferences::I().getString(kPrefKey).value_or(QString());
    } catch (...) {
        out.clear();
    }
    co_return out;
}

QString AppLang::apiLang() {
    const QString c = current();
    return c == QLatin1String("ja") ? QStringLiteral("jp") : c;
}

QString AppLang::intlLocale() {
    const QString c = current();
    if (c == QLatin1String("ja")) return QStringLiteral("ja");
    if (c == QLatin1String("pt")) return QStringLiteral("pt_BR");
    if (c == QLatin1String("tl")) return QStringLiteral("fil");
    if (c == QLatin1String("zh")) return QStringLiteral("zh_CN");
    if (c == QLatin1String("vi")) return QStringLiteral("vi");
    if (c == QLatin1String("es")) return QStringLiteral("es");
    return QStringLiteral("en_US");
}

QString AppLang::baseCode() {
    const QString c = current();
    if (c == QLatin1String("pt") || c == QLatin1String("ja") || c == QLatin1String("en")) return c;
    return QStringLiteral("en");
}

// True for the codes that baseCode() replaces with "en": "zh" is extra, "en" itself is not.
bool AppLang::isExtra() {
    const QString c = current();
    return c != QLatin1String("pt") && c != QLatin1String("ja") && c != QLatin1String("en");
}

QLocale AppLang::locale() {
    const QString c = current();
    if (c == QLatin1String("zh")) return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    if (c == QLatin1String("tl")) return QLocale(QStringLiteral("fil"));
    return QLocale(c);
}

} // namespace zelto
