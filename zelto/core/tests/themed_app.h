#pragma once
// The application's theme (its palette, body font and style sheet) as the
// live program applies it, for the life of one object; what the test
// application had before comes back when it goes.

#include "zelto/core/theme.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

namespace zelto::test {

class ThemedApp {
public:
    ThemedApp() : font_(QApplication::font()), palette_(QApplication::palette()), sheet_(qApp->styleSheet()) {
        applyTheme(buildTheme(), *qApp);
    }
    ~ThemedApp() {
        qApp->setStyleSheet(sheet_);
        QApplication::setPalette(palette_);
        QApplication::setFont(font_);
    }
    ThemedApp(const ThemedApp &) = delete;
    ThemedApp &operator=(const ThemedApp &) = delete;

private:
    QFont font_;
    QPalette palette_;
    QString sheet_;
};

} // namespace zelto::test
