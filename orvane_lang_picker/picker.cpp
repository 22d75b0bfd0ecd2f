#include "orvane_lang_picker/picker.h"

#include "orvane_lang_picker/flags.h"
#include "orvane_lang_picker/languages.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace orvane_lang_picker {
namespace {

constexpr double kPickerFlagWidth = 20;

QIcon flagIcon(const QString &flagCode, qreal dpr) {
    const QSize logical(int(kPickerFlagWidth), OrvaneFlag::heightFor(kPickerFlagWidth));
    QPixmap pm(logical * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), logical), 3, 3);
    p.setClipPath(clip);
    paintFlag(p, QRectF(QPointF(0, 0), logical), flagCode);
    return QIcon(pm);
}

} // namespace

OrvaneLangPicker::OrvaneLangPicker(QString selected, QStringList codes, std::function<void(const QString &)> onChange,
                                   QString label, QWidget *parent)
    : QAbstractButton(parent), selected_(std::move(selected)), codes_(std::move(codes)), onChange_(std::move(onChange)),
      label_(std::move(label)) {
    setObjectName(QStringLiteral("lang-picker"));
    setCursor(Qt::PointingHandCursor);
    setText(caption());
    setAccessibleName(caption());
    connect(this, &QAbstractButton::clicked, this, &OrvaneLangPicker::openMenu);
}

void OrvaneLangPicker::setSelected(const QString &code) {
    if (code == selected_) return;
    selected_ = code;
    setText(caption());
    setAccessibleName(caption());
    updateGeometry();
    update();
}

QString OrvaneLangPicker::caption() const { return label_ + QStringLiteral(": ") + orvaneLanguage(selected_).nativeName; }

void OrvaneLangPicker::openMenu() {
    if (menu_) return;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("lang-picker-menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const qreal dpr = devicePixelRatioF();
    for (const OrvaneLanguage &lang : orvaneLanguages(codes_)) {
        QAction *a = menu->addAction(flagIcon(lang.flagCode, dpr), lang.nativeName);
        a->setObjectName(QStringLiteral("lang-") + lang.code);
        a->setCheckable(true);
        a->setChecked(lang.code == selected_);
        const QString code = lang.code;
        QPointer<OrvaneLangPicker> self(this);
        connect(a, &QAction::triggered, this, [self, code] {
            if (self && self->onChange_) self->onChange_(code);
        });
    }
    menu_ = menu;
    menu->popup(mapToGlobal(QPoint(0, height())));
}

QSize OrvaneLangPicker::sizeHint() const {
    const QFontMetrics fm(font());
    return {int(kPickerFlagWidth) + 8 + fm.horizontalAdvance(caption()) + 24 + 20, std::max(32, fm.height() + 14)};
}

void OrvaneLangPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    QColor border = pal.color(QPalette::Mid);
    p.setPen(QPen(underMouse() ? pal.color(QPalette::Highlight) : border, 1));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const int fh = OrvaneFlag::heightFor(kPickerFlagWidth);
    const QRectF flag(10, (height() - fh) / 2.0, kPickerFlagWidth, fh);
    {
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(flag, 3, 3);
        p.setClipPath(clip);
        paintFlag(p, flag, orvaneLanguage(selected_).flagCode);
        p.restore();
    }
    p.setPen(pal.color(QPalette::ButtonText));
    const QRect textBox(int(flag.right()) + 8, 0, width() - int(flag.right()) - 8 - 22, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(caption(), Qt::ElideRight, textBox.width()));
    // The open-menu chevron.
    const QPointF c(width() - 14, height() / 2.0);
    p.setPen(QPen(pal.color(QPalette::PlaceholderText), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{c + QPointF(-4, -2), c + QPointF(0, 2), c + QPointF(4, -2)});
}

} // namespace orvane_lang_picker
