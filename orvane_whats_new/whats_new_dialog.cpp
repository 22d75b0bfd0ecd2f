#include "orvane_whats_new/whats_new_dialog.h"

#include "orvane_whats_new/whats_new_strings.h"

#include "framework/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orvane_whats_new {

namespace {
constexpr int kMaxCardWidth = 520;
}

WhatsNewDialog::WhatsNewDialog(const QList<WhatsNewRelease> &releases, const QString &lang, const QPixmap &below,
                               QWidget *parent)
    : QWidget(parent), below_(below) {
    setObjectName(QStringLiteral("whats-new-dialog"));
    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("whats-new-card"));
    card->setAutoFillBackground(true);
    card->setFrameShape(QFrame::StyledPanel);
    card->setMaximumWidth(kMaxCardWidth);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(20, 18, 20, 18);

    auto *title = new QLabel(whatsNewString(lang, "title", releases.isEmpty() ? QString() : releases.first().version), card);
    title->setObjectName(QStringLiteral("whats-new-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setWordWrap(true);
    cardLayout->addWidget(title);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    for (const WhatsNewRelease &release : releases) {
        if (releases.size() > 1) {
            auto *heading = new QLabel(whatsNewString(lang, "version", release.version), body);
            heading->setObjectName(QStringLiteral("whats-new-release"));
            heading->setFont(bold);
            bodyLayout->addWidget(heading);
        }
        for (const WhatsNewItem &item : release.items) {
            QString text = QStringLiteral("<b>") + typeLabel(lang, item.type).toHtmlEscaped() + QStringLiteral("</b> ");
            const QString itemTitle = item.title ? item.title->resolve(lang) : QString();
            if (!itemTitle.isEmpty()) text += QStringLiteral("<b>") + itemTitle.toHtmlEscaped() + QStringLiteral("</b><br>");
            text += item.text.resolve(lang).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
            auto *label = new QLabel(text, body);
            label->setObjectName(QStringLiteral("whats-new-item"));
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            bodyLayout->addWidget(label);
        }
    }
    bodyLayout->addStretch(1);
    auto *scroll = new QScrollArea(card);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    cardLayout->addWidget(scroll, 1);

    auto *gotIt = new QPushButton(whatsNewString(lang, "got_it"), card);
    gotIt->setObjectName(QStringLiteral("whats-new-got-it"));
    gotIt->setDefault(true);
    cardLayout->addWidget(gotIt, 0, Qt::AlignRight);
    connect(gotIt, &QPushButton::clicked, this, [this] {
        if (framework::Navigator *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop(false);
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(18, 24, 18, 24);
    outer->addWidget(card, 1, Qt::AlignHCenter);
    gotIt->setFocus();
}

void WhatsNewDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (!below_.isNull()) p.drawPixmap(rect(), below_);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

} // namespace orvane_whats_new
