/*
 * Paints the badge through a static function that takes any painter and a corner point, so it can
 * be drawn without a widget; paintEvent calls the same function at the origin.
 */
#include "zelto/widgets/mention_badge.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"

#include <QPainter>

namespace zelto {

MentionBadge::MentionBadge(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("mention-badge"));
    setFixedSize(kSize, kSize);
    setAccessibleName(accessibleText());
}

QString MentionBadge::accessibleText() {
    return zelto::tr("Você foi mencionado", "メンションされました", "You were mentioned");
}

// Covers kSize by kSize from topLeft; the pen, brush and font changes end with the restore.
void MentionBadge::paint(QPainter &p, QPointF topLeft) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(topLeft, QSizeF(kSize, kSize));
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kPrimaryBright);
    p.drawEllipse(box);
    p.setPen(Qt::white);
    p.setFont(kitFont(11, QFont::Bold));
    p.drawText(box, Qt::AlignCenter, QStringLiteral("@"));
    p.restore();
}

void MentionBadge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, QPointF(0, 0));
}

} // namespace zelto
