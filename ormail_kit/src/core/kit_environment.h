#pragma once
// What every view of the kit reads from around it: the language the host
// gave the kit and the design tokens of the extended theme. The embed view
// holds one and attaches it to itself; a widget finds the nearest one up its
// parent chain. Views listen to changed() to follow a new language or theme.

#include "ormail_kit/src/core/theme.h"

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace ormail_kit {

class KitEnvironment : public QObject {
    Q_OBJECT
public:
    explicit KitEnvironment(QString language = QStringLiteral("en"), std::optional<QTokens> tokens = {},
                            QObject *parent = nullptr);

    const QString &language() const { return language_; }
    void setLanguage(QString language);
    bool hasTokens() const { return tokens_.has_value(); }
    // Throws std::logic_error when the theme was never extended with the kit's tokens.
    const QTokens &tokens() const;
    void setTokens(QTokens tokens);

    // `root` and every widget below it read this environment.
    void attach(QWidget *root);
    // The environment of `context`: the nearest attached one up its parents,
    // else the fallback; throws std::logic_error when there is neither.
    static KitEnvironment &of(const QWidget *context);
    // The environment of widgets outside any embed view (tools, tests); none to clear.
    static void setFallback(KitEnvironment *environment);

signals:
    void changed();

private:
    QString language_;
    std::optional<QTokens> tokens_;
};

} // namespace ormail_kit
