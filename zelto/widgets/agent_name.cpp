/*
 * Shows a name with an optional agent marker in two ways: as a widget with two child labels, and
 * as a static routine for code that draws with its own painter. Both take the marker's text, font,
 * size and colours from the same helpers and constants, so a change there reaches both. The widget
 * holds no copy of its state: set() writes into the labels and the getters read it back from them.
 */
#include "zelto/widgets/agent_name.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace zelto {

namespace {
const QColor kAgentMarkerInk{0x47, 0x55, 0x69};
const QColor kAgentMarkerGround{0xF1, 0xF5, 0xF9};
const QColor kAgentMarkerBorder{0xE2, 0xE8, 0xF0};
} // namespace

QString AgentName::markerText() { return zelto::tr("IA", "AI", "AI"); }
QString AgentName::markerTooltip() { return zelto::tr("Agent (IA)", "エージェント（AI）", "Agent (AI)"); }

QFont AgentName::markerFont() {
    return kitFont(10, QFont::Bold, 0.3);  // 9.5 pixels, in whole pixels
}

QSize AgentName::markerSize() {
    const QFontMetrics fm(markerFont());
    // Across, 4 pixels of space and a 1 pixel border on each side; down, the border alone. Text 14
    // wide and 13 high gives 24 by 15.
    return {fm.horizontalAdvance(markerText()) + 8 + 2, fm.height() + 2};
}

AgentName::AgentName(const QString &name, bool agent, const QFont &font, const QColor &colour, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("agent-name"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kMarkerGap);
    label_ = new ElidedLabel(name, this);
    label_->setObjectName(QStringLiteral("agent-name-text"));
    label_->setFont(font);
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, colour);
    label_->setPalette(pal);
    row->addWidget(label_, 0);
    marker_ = new QLabel(markerText(), this);
    marker_->setObjectName(QStringLiteral("agent-name-marker"));
    marker_->setFont(markerFont());
    marker_->setAlignment(Qt::AlignCenter);
    // The fixed size keeps the layout from squeezing the marker, so a narrow row takes the space
    // from the name.
    marker_->setFixedSize(markerSize());
    marker_->setToolTip(markerTooltip());
    marker_->setStyleSheet(QStringLiteral("QLabel#agent-name-marker { color: %1; background: %2; border: 1px solid %3;"
                                          " border-radius: 4px; padding: 0px; }")
                               .arg(kAgentMarkerInk.name(), kAgentMarkerGround.name(), kAgentMarkerBorder.name()));
    row->addWidget(marker_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    marker_->setVisible(agent);
}

void AgentName::set(const QString &name, bool agent) {
    label_->setText(name);
    marker_->setVisible(agent);
}

QString AgentName::name() const { return label_->text(); }
// isHidden() follows the explicit setVisible() call; isVisible() would also be false while the
// parent is not shown.
bool AgentName::agent() const { return !marker_->isHidden(); }

int AgentName::paint(QPainter &p, const QRect &box, const QString &name, bool agent, const QFont &font,
                     const QColor &colour) {
    const QFontMetrics fm(font);
    const QSize marker = agent ? markerSize() : QSize();
    // The marker's share comes off first: a box 100 wide and a marker of 24 leave 71 for the name.
    // Too narrow a box leaves 0, not a negative width.
    const int room = std::max(0, box.width() - (agent ? marker.width() + kMarkerGap : 0));
    const QString shown = fm.elidedText(name, Qt::ElideRight, room);
    const int textW = std::min(room, fm.horizontalAdvance(shown));
    p.save();
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRect(box.left(), box.top(), textW + 1, box.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
    int used = textW;
    if (agent) {
        // The half pixel puts the 1 pixel border onto whole pixels.
        const QRectF chip(box.left() + textW + kMarkerGap + 0.5, box.center().y() - marker.height() / 2.0 + 0.5,
                          marker.width() - 1, marker.height() - 1);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kAgentMarkerBorder, 1));
        p.setBrush(kAgentMarkerGround);
        p.drawRoundedRect(chip, 4, 4);
        p.setPen(kAgentMarkerInk);
        p.setFont(markerFont());
        p.drawText(chip, Qt::AlignCenter, markerText());
        used += kMarkerGap + marker.width();
    }
    p.restore();
    return used;
}

} // namespace zelto
