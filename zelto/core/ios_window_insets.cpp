#include "zelto/core/ios_window_insets.h"

#include <QVBoxLayout>

namespace zelto {

IosWindowInsets::IosWindowInsets(QWidget *child, bool enabled, QWidget *parent)
    : QWidget(parent), child_(child), enabled_(enabled) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
}

} // namespace zelto
