/*
 * Builds the small widgets that module screens compose: labels, glyphs, styled buttons, dividers
 * and tappable rows. The factories return widgets without a parent, so the caller takes them over,
 * normally by adding them to a layout. Click handlers are std::function values held by the
 * button's connection or by the row, and an empty one does nothing.
 */
#include "zelto/screens/modules/module_widgets.h"

#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

namespace zelto::module_ui {

QLabel *label(const QString &text, int px, const QColor &color, bool bold, bool wrap, bool selectable) {
    auto *l = new QLabel(text);
    // With QLabel's default format, a text such as "<b>x</b>" would be taken for markup; plain
    // text shows it as written.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;font-size:%2px;%3")
                         .arg(color.name(QColor::HexArgb))
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight:700;") : QString()));
    l->setWordWrap(wrap);
    if (selectable) l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

QLabel *glyph(char32_t icon, int px, const QColor &color) {
    auto *l = new QLabel(lucideGlyph(icon));
    l->setFont(lucideFont(px));
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

QPushButton *button(const QString &text, ButtonStyle style, std::function<void()> onClick, char32_t icon) {
    auto *b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    QString css;
    // This colour reaches just the glyph, since a style sheet cannot tint an icon; styles whose
    // text is not blue set their own below.
    QColor iconColor = palette::kPrimary;
    switch (style) {
    case ButtonStyle::filled:
        css = QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:8px;padding:8px 16px;font-weight:600;}"
                             "QPushButton:disabled{background:#CBD5E1;color:#F8FAFC;}");
        iconColor = Qt::white;
        break;
    case ButtonStyle::outlined:
        css = QStringLiteral("QPushButton{background:white;color:#0A58CA;border:1px solid #93C5FD;border-radius:8px;padding:7px 14px;font-weight:600;}"
                             "QPushButton:disabled{color:#94A3B8;border-color:#E2E8F0;}");
        break;
    case ButtonStyle::outlinedDanger:
        css = QStringLiteral("QPushButton{background:white;color:#DC2626;border:1px solid #FCA5A5;border-radius:8px;padding:7px 14px;font-weight:600;}"
                             "QPushButton:disabled{color:#94A3B8;border-color:#E2E8F0;}");
        iconColor = QColor(0xDC, 0x26, 0x26);
        break;
    case ButtonStyle::text:
        css = QStringLiteral("QPushButton{background:transparent;color:#0A58CA;border:none;padding:6px 10px;font-weight:600;}"
                             "QPushButton:disabled{color:#94A3B8;}");
        break;
    case ButtonStyle::textDanger:
        css = QStringLiteral("QPushButton{background:transparent;color:#DC2626;border:none;padding:6px 10px;font-weight:600;}");
        iconColor = QColor(0xDC, 0x26, 0x26);
        break;
    }
    b->setStyleSheet(css);
    // An icon of 0 means no glyph.
    if (icon) b->setIcon(lucideIcon(icon, iconColor, 16));
    // An empty function is not connected, because calling it would throw. With the button as
    // context, the connection and the stored function go away with it.
    if (onClick) QObject::connect(b, &QPushButton::clicked, b, [fn = std::move(onClick)] { fn(); });
    return b;
}

QWidget *divider() {
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(QStringLiteral("background:#E2E8F0;"));
    return line;
}

void TapRow::mouseReleaseEvent(QMouseEvent *event) {
    // The release must fall inside the row, so pressing and then dragging off cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) onTap_();
}

} // namespace zelto::module_ui
