/*
 * Shows the bar for a running selection and animates the dots that mark messages as selected. The
 * bar's buttons are built once; set() swaps the callbacks behind them and decides which ones are
 * visible. The dots keep one move per message that is changing, and a single timer asks for
 * repaints until the last move has ended. The look they report runs from 0 to 1, the range
 * paintSelectDot takes.
 */
#include "zelto/screens/chat_room/selection_header.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>

namespace zelto {
namespace {
constexpr char32_t kSelectionCloseGlyph = 0xe1b2, kSelectionCopyGlyph = 0xe09e, kSelectionDownloadGlyph = 0xe0b2, kSelectionDeleteGlyph = 0xe18e;
const QColor kSelectionSlate{0x33, 0x41, 0x55};
const QColor kSelectionDisabled{0xCB, 0xD5, 0xE1};
const QColor kSelectionRed{0xDC, 0x26, 0x26};
const QColor kSelectionBlue{0x0D, 0x6E, 0xFD};
} // namespace

QString selectionCountText(int count) {
    // Only exactly 1 takes the singular; 0 goes through the plural below. The space belongs to the
    // translated piece because Japanese has none: 3 gives "3 selected" or "3件選択".
    if (count == 1) return zelto::tr("1 selecionada", "1件選択", "1 selected");
    return QString::number(count) + zelto::tr(" selecionadas", "件選択", " selected");
}

SelectionHeader::SelectionHeader(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("selection-header"));
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom pixel is left free for the border line that paintEvent draws.
    row->setContentsMargins(4, 0, 8, 1);
    row->setSpacing(0);
    auto button = [this](char32_t glyph, const char *name, const QString &tip, std::optional<QColor> color,
                         std::function<void()> SelectionHeader::Actions::*slot) {
        // The lambda keeps which member of Actions to call, not the callback itself. It is looked
        // up at the click, so the button follows every later set(), and an empty callback makes
        // the click do nothing.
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
    // The faint shadow falls on what lies below the bar.
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(15, 23, 42, 40));
    setGraphicsEffect(shadow);
}

void SelectionHeader::showEvent(QShowEvent *event) {
    // Above its later siblings, so that they do not paint over the shadow.
    raise();
    QWidget::showEvent(event);
}

void SelectionHeader::set(int count, Actions actions) {
    count_ = count;
    actions_ = std::move(actions);
    label_->setText(selectionCountText(count));
    // The parameter has been moved from, so these checks have to read the member.
    copy_->setVisible(bool(actions_.onCopy));
    download_->setVisible(bool(actions_.onDownloadAll));
    // Delete stays visible without a selection and is only disabled, unlike copy and download,
    // which disappear without their callback.
    delete_->setEnabled(count >= 1);
    update();
}

void SelectionHeader::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0xEF, 0xF6, 0xFF));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0xBF, 0xDB, 0xFE));
}

namespace {
// Mixes each channel linearly: red from 0xCB (203) to 0x0D (13) at t 0.5 gives 108. Alpha is not
// carried over, the result is always opaque.
QColor selectDotMix(const QColor &a, const QColor &b, qreal t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}
} // namespace

void paintSelectDot(QPainter &p, QPointF c, qreal look) {
    const qreal t = std::clamp(look, 0.0, 1.0);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 2 px pen straddles the outline, adding 1 px on each side: 20 px of box become a 22 px
    // dot.
    const QRectF box(c.x() - 10, c.y() - 10, 20, 20);
    p.setPen(QPen(selectDotMix(kSelectionDisabled, kSelectionBlue, t), 2));
    p.setBrush(selectDotMix(Qt::white, kSelectionBlue, t));
    p.drawEllipse(box);
    if (t > 0) {
        // The check grows in with the fill.
        QPainterPath check;
        // Scaling the offsets by t makes the check grow out of the centre; at t 0.5 it starts 2.5
        // px to the left instead of 5.
        check.moveTo(c + QPointF(-5, 0) * t);
        check.lineTo(c + QPointF(-1.5, 3.5) * t);
        check.lineTo(c + QPointF(5, -3.5) * t);
        // Multiplied, not set, so that an opacity the caller already gave the painter still
        // counts.
        p.setOpacity(p.opacity() * t);
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    }
    p.restore();
}

// ---- the dots' moves

SelectDots::SelectDots(std::function<void()> repaint) : repaint_(std::move(repaint)) {
    frame_.setCallback([this] { frame(); });
}

// Linear in time: 30 ms into a 120 ms move from 0 to 1 gives 0.25. The clamp holds the end look
// for a move that is over but not yet removed by frame().
qreal SelectDots::lookOf(const Move &m, framework::TimePoint now) {
    const double t = std::clamp(double(std::chrono::duration_cast<std::chrono::milliseconds>(now - m.at).count()) /
                                    double(kMove.count()), 0.0, 1.0);
    return m.from + (m.to - m.from) * t;
}

// To be called only when the state really flips: a dot at rest is taken to stand at the opposite
// look, so a repeated call for a selected message would play its move again from 0.
void SelectDots::changed(qint64 id, bool selected) {
    const framework::TimePoint now = framework::Clock::I().steadyNow();
    const auto it = moves_.constFind(id);
    // A dot turned back halfway starts from where it stands.
    const qreal from = it != moves_.cend() ? lookOf(*it, now) : (selected ? 0.0 : 1.0);
    // Replaces a move still running for this id, and the new one gets the full time: unselected 60
    // ms after being selected, the dot goes from 0.5 to 0 in 120 ms.
    moves_.insert(id, Move{from, selected ? 1.0 : 0.0, now});
    if (!frame_.isActive()) frame_.start(framework::Duration{16}, true);
}

qreal SelectDots::look(qint64 id, bool selected) const {
    const auto it = moves_.constFind(id);
    if (it == moves_.cend()) return selected ? 1.0 : 0.0;
    return lookOf(*it, framework::Clock::I().steadyNow());
}

// Does not call repaint_; the caller has to redraw the dots itself.
void SelectDots::settle() {
    moves_.clear();
    frame_.stop();
}

void SelectDots::frame() {
    const framework::TimePoint now = framework::Clock::I().steadyNow();
    // Ended moves go before the repaint, so the last repaint already takes the resting look from
    // the caller's selected flag.
    for (auto it = moves_.begin(); it != moves_.end();)
        it = now - it->at >= kMove ? moves_.erase(it) : std::next(it);
    if (moves_.isEmpty()) frame_.stop();
    if (repaint_) repaint_();
}

} // namespace zelto
