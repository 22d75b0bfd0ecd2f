#include "zelto/desktop/desktop_shell.h"

#include "zelto/widgets/adaptive_menu.h"

#include <QVBoxLayout>

namespace zelto {

DesktopShell::DesktopShell(QWidget *child, QWidget *parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("desktop-shell"));
    // Menus opened without an anchor open where the user last pressed.
    installPressRecorder();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child) layout->addWidget(child);
}

} // namespace zelto
