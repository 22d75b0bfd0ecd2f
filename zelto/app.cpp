#include "zelto/app.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zelto {

ZeltoApp::ZeltoApp(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ZeltoApp"));
    auto *name = new QLabel(QStringLiteral("ZELTO"), this);
    name->setObjectName(QStringLiteral("appName"));
    name->setAlignment(Qt::AlignCenter);
    QFont font = name->font();
    font.setPointSizeF(font.pointSizeF() * 2.5);
    font.setBold(true);
    name->setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(name);
}

} // namespace zelto
