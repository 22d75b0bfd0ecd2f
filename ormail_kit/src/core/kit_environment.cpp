/*
 * Hands widgets a shared language and set of theme tokens through a dynamic property on a root
 * widget. Attaching stores a plain pointer there, and a lookup walks up from a widget to the
 * nearest one before it tries the process-wide fallback. The setters emit changed() only when the
 * value differs from the one held.
 */
#include "ormail_kit/src/core/kit_environment.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <stdexcept>

namespace ormail_kit {

namespace {

constexpr const char *kProperty = "ormailKitEnvironment";

// QPointer turns null when its environment is deleted, so of() then throws instead of returning a
// dead object.
QPointer<KitEnvironment> &fallback() {
    static QPointer<KitEnvironment> environment;
    return environment;
}

} // namespace

KitEnvironment::KitEnvironment(QString language, std::optional<QTokens> tokens, QObject *parent)
    : QObject(parent), language_(std::move(language)), tokens_(std::move(tokens)) {}

void KitEnvironment::setLanguage(QString language) {
    if (language == language_) return;
    language_ = std::move(language);
    emit changed();
}

const QTokens &KitEnvironment::tokens() const {
    if (!tokens_) throw std::logic_error("the theme carries no mail tokens (OrmailKit::extendTheme)");
    return *tokens_;
}

void KitEnvironment::setTokens(QTokens tokens) {
    if (tokens_ == tokens) return;
    tokens_ = std::move(tokens);
    emit changed();
}

void KitEnvironment::attach(QWidget *root) {
    root->setProperty(kProperty, QVariant::fromValue<QObject *>(this));
    // A root that outlives the environment (a dialog over a closed mail view) forgets it.
    connect(this, &QObject::destroyed, root, [root] { root->setProperty(kProperty, QVariant()); });
}

KitEnvironment &KitEnvironment::of(const QWidget *context) {
    // The walk starts at the widget itself; a null context skips it and goes straight to the
    // fallback.
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant v = w->property(kProperty);
        if (v.isValid())
            if (auto *env = qobject_cast<KitEnvironment *>(v.value<QObject *>())) return *env;
    }
    if (fallback()) return *fallback();
    throw std::logic_error("no mail kit environment around this widget");
}

void KitEnvironment::setFallback(KitEnvironment *environment) { fallback() = environment; }

} // namespace ormail_kit
