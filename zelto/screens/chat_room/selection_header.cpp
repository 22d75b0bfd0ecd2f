#include "zelto/screens/chat_room/selection_header.h"

#include "zelto/core/tr.h"
#include "zelto/widgets/common.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace zelto {
namespace {
constexpr char32_t kSelectionCloseGlyph = 0xe1b2, kSelectionCopyGlyph = 0xe09e, kSelectionDownloadGlyph = 0xe0b2, kSelectionDeleteGlyph = 0xe18e;
const QColor kSelectionSlate{0x33, 0x41, 0x55};
const QColor kSelectionDisabled{0xCB, 0xD5, 0xE1};
const QColor kSelectionRed{0xDC, 0x26, 0x26};
const QColor kSelectionBlue{0x0D, 0x6E, 0xFD};
} // namespace

QString selectionCountText(int count) {
    if (count == 1) return zelto::tr("1 selecionada", "1件選択", "1 selected");
    return QString::number(count) + zelto::tr(" selecionadas", "件選択", " selected");
}

SelectionHeader::SelectionHeader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selection-header"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 8, 1);
    row->setSpacing(0);
    auto button = [this](char32_t glyph, const char *name, const QString &tip, std::optional<QColor> color,
                         std::function<void()> SelectionHeader::Actions::*slot) {
        auto *b = new IconBtn(glyph, [this, slot] {
            if (actions_.*slot) (actions_.*slot)();
        }, tip, 44, 20, false, color, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    auto *close = button(kSelectionCloseGlyph, "selection-close", zelto::tr("Cancelar seleção", "選択を解除", "Cancel selection"),
                         kSelectionSlate, &Actions::onCancel);
    row->addWidget(close);
    row->addSpacing(4);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("selection-count"));
    label_->setFont(kitFont(16, QFont::Bold));
    label_->setStyleSheet(QStringLiteral("color: #0D6EFD;"));
    row->addWidget(label_, 1);
    copy_ = button(kSelectionCopyGlyph, "selection-copy", zelto::tr("Copiar", "コピー", "Copy"), kSelectionSlate, &Actions::onCopy);
    row->addWidget(copy_);
    download_ = button(kSelectionDownloadGlyph, "selection-download-all", zelto::tr("Baixar tudo (.zip)", "すべて保存（.zip）", "Download all (.zip)"),
                       kSelectionSlate, &Actions::onDownloadAll);
    row->addWidget(download_);
    delete_ = button(kSelectionDeleteGlyph, "selection-delete", zelto::tr("Apagar", "削除", "Delete"), kSelectionRed, &Actions::onDelete);
    row->addWidget(delete_);
}

void SelectionHeader::set(int count, Actions actions) {
    count_ = count;
    actions_ = std::move(actions);
    label_->setText(selectionCountText(count));
    copy_->setVisible(bool(actions_.onCopy));
    download_->setVisible(bool(actions_.onDownloadAll));
    delete_->setEnabled(count >= 1);
    update();
}

void SelectionHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xEF, 0xF6, 0xFF));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0xBF, 0xDB, 0xFE));
}

void paintSelectDot(QPainter &p, QPointF c, bool selected) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(c.x() - 10, c.y() - 10, 20, 20);
    if (selected) {
        p.setPen(QPen(kSelectionBlue, 2));
        p.setBrush(kSelectionBlue);
        p.drawEllipse(box);
        QPainterPath check;
        check.moveTo(c + QPointF(-5, 0));
        check.lineTo(c + QPointF(-1.5, 3.5));
        check.lineTo(c + QPointF(5, -3.5));
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else {
        p.setPen(QPen(kSelectionDisabled, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(box);
    }
    p.restore();
}

} // namespace zelto
