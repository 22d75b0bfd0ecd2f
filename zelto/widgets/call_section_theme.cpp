/*
 * Wraps one widget in a page that fills its own background with the surface colour, using a
 * palette that child widgets inherit unless they set their own.
 */
#include "zelto/widgets/call_section_theme.h"

#include "zelto/core/theme.h"

#include <QVBoxLayout>

namespace zelto {

CallSectionTheme::CallSectionTheme(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("call-section-theme"));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(ThemeColors::surface));
    p.setColor(QPalette::Base, QColor(ThemeColors::surface));
    p.setColor(QPalette::WindowText, QColor(ThemeColors::ink));
    setPalette(p);
    // Without this a plain child widget would not paint its Window colour and the parent would
    // show through.
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

} // namespace zelto
