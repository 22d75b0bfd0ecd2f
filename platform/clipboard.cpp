/*
 * Reads and writes the system clipboard's text through one helper that yields null in a program
 * without a GUI application; setText() then returns false and text() an empty string.
 */
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

namespace {
QClipboard *clipboard() {
    // QGuiApplication::clipboard() needs a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return nullptr;
    return QGuiApplication::clipboard();
}
} // namespace

bool Clipboard::setText(const QString &text) {
    QClipboard *c = clipboard();
    if (!c) return false;
    c->setText(text);
    return true;
}

QString Clipboard::text() {
    QClipboard *c = clipboard();
    return c ? c->text() : QString();
}

} // namespace platform
