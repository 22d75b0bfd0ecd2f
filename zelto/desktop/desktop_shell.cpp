#include "zelto/desktop/desktop_shell.h"

#include <QVBoxLayout>

namespace zelto {

DesktopShell::DesktopShell(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("desktop-shell"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

} // namespace zelto
