#pragma once
// The interface language: the current code (observable), the user's explicit
// choice and the codes derived from it for the servers, dates and the views.

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QLocale>
#include <QString>

#include <optional>

namespace zelto {

class AppLang {
public:
    AppLang() = delete;

    // The supported codes, in this order.
    static const QStringList &supported();
    static bool isSupported(const QString &code);

    // The current code, one of supported(); starts with the device default.
    static framework::Observable<QString> &code();
    // Shorthand for code().value().
    static QString current();

    // The code the user chose, or none while the language follows the device.
    static std::optional<QString> chosen();

    // Reads the preference "app_language"; a supported value becomes the
    // current language and the explicit choice. Errors leave the device default.
    static QCoro::Task<void> load();
    // Stores a non-empty code as the choice and makes it current; the empty
    // code removes the stored choice and returns to the device language.
    static QCoro::Task<void> set(QString code);
    // The stored preference text, or the empty text.
    static QCoro::Task<QString> saved();

    // Maps a platform language code onto a supported one ("en" when none fits).
    static QString fromDevice(const QString &platformCode);
    static QString deviceDefault();

    // The code sent to the servers: "jp" for Japanese, else the code itself.
    static QString apiLang();
    // The date locale name: "ja", "pt_BR", "fil", "zh_CN", "vi", "es", else "en_US".
    static QString intlLocale();
    // The code when it is "pt", "ja" or "en", otherwise "en".
    static QString baseCode();
    static bool isExtra();
    // The locale handed to the views.
    static QLocale locale();
};

} // namespace zelto
