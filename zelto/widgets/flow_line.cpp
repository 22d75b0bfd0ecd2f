/*
 * Lays out a lead widget, tags and a note over as many lines as the width needs. The setters store
 * their data and call rebuild(), which makes new labels and hands over to place(); a resize runs
 * place() alone. Both place() and heightForWidth() take their line breaks from planFor(), which
 * measures the tags and passes them to the static plan(), so the height promised to the parent
 * layout matches what is drawn. Their line height formulas are written twice and must change
 * together.
 */
#include "zelto/widgets/flow_line.h"

#include "zelto/core/text_scale.h"
#include "zelto/widgets/common.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

constexpr double kTagLineHeight = 1.4;

class TagView : public QLabel {
public:
    TagView(const TagSpec &tag, const QFont &font, QWidget *parent) : QLabel(parent), text_(tag.label.toUpper()) {
        setFont(font);
        // The radius is half the tag's height, which gives round ends: a font height of 10 makes a
        // tag of 10 * 1.4 + 4 = 18 and a radius of 9.
        const QString css = QStringLiteral("QLabel { color: %1; background: %2; border-radius: %3px; padding: 2px 6px; }")
                                .arg(tag.fg.name(QColor::HexArgb), tag.bg.name(QColor::HexArgb))
                                .arg(int(std::ceil(QFontMetricsF(font).height() * kTagLineHeight / 2 + 2)));
        setStyleSheet(css);
        setText(text_);
    }
    // One line with an ellipsis at the width given.
    void fit(int width) {
        setFixedWidth(width);
        const QFontMetricsF fm(font());
        // The 12 is the style sheet's padding of 6 on each side. The extra 1 in the test below
        // absorbs rounding, so a label that was given its full measured width is not cut.
        const double room = std::max(0, width - 12);
        setText(fm.horizontalAdvance(text_) <= room + 1 ? text_ : fm.elidedText(text_, Qt::ElideRight, room));
    }

private:
    QString text_;
};

} // namespace

FlowLine::FlowLine(QWidget *parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FlowLine::setLead(QWidget *lead, double leadWidth) {
    // The old lead is deleted only if it differs, so the same widget can be passed again with a
    // new width.
    if (lead_ && lead_ != lead) lead_->deleteLater();
    lead_ = lead;
    leadWidth_ = std::max(0.0, leadWidth);
    if (lead) {
        lead->setParent(this);
        // Changing the parent hides a widget, so it has to be shown again.
        lead->show();
    }
    rebuild();
}

void FlowLine::setTags(QList<TagSpec> tags) {
    tags_ = std::move(tags);
    rebuild();
}

void FlowLine::setNote(const QString &note) {
    note_ = note;
    rebuild();
}

QFont FlowLine::tagFont(double scale) {
    QFont f = kitFont(int(std::lround(10 * scale)), QFont::Bold, 0.5);
    return f;
}

double FlowLine::tagWidth(const QString &label, const QFont &font) {
    QTextLayout layout(label.toUpper(), font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // The line is too wide to wrap at, so the natural width is that of the whole label, letter
    // spacing included.
    line.setLineWidth(1e6);
    layout.endLayout();
    return line.naturalTextWidth() + 12 + 1;
}

FlowPlan FlowLine::plan(double width, double leadWidth, const std::vector<double> &measured, bool hasNote) {
    FlowPlan out;
    out.lines.emplace_back();
    const double W = std::max(0.0, width);
    double x = leadWidth;
    for (size_t i = 0; i < measured.size(); ++i) {
        const double w = measured[i];
        // With width 200, lead 50 and tags of 80 and 90, the first tag ends at 50 + 6 + 80 = 136;
        // the second would end at 232 and opens a new line. The x > 0 test keeps an overwide tag
        // from leaving an empty line before it, though a lead may stand alone on the first line.
        if (x > 0 && x + kGap + w > W) {
            out.lines.emplace_back();
            x = 0;
        }
        const bool gap = x > 0;
        out.lines.back().push_back(int(i));
        const double shown = std::clamp(w, 0.0, W);
        out.tagWidths.push_back(shown);
        x += (gap ? kGap : 0) + shown;
    }
    // In the example above the note gets 200 - 90 - 6 = 104. The gap is taken off even on an empty
    // line, as place() adds it there too.
    if (hasNote && W - x - kGap >= kMinNote) {
        out.noteShown = true;
        out.noteWidth = W - x - kGap;
    }
    return out;
}

double FlowLine::textScale() const { return TextScale::value().value(); }

FlowPlan FlowLine::planFor(int width) const {
    const QFont font = tagFont(textScale());
    std::vector<double> measured;
    measured.reserve(size_t(tags_.size()));
    for (const TagSpec &tag : tags_) measured.push_back(tagWidth(tag.label, font));
    return plan(width, leadWidth_, measured, !note_.isEmpty());
}

int FlowLine::heightForWidth(int width) const {
    const FlowPlan p = planFor(width);
    const double tagH = QFontMetricsF(tagFont(textScale())).height() * kTagLineHeight + 4;
    double h = 0;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        double lineH = p.lines[i].empty() ? 0 : tagH;
        if (i == 0 && lead_) lineH = std::max(lineH, double(lead_->sizeHint().height()));
        if (i + 1 == p.lines.size() && p.noteShown) lineH = std::max(lineH, QFontMetricsF(kitFont(11)).height());
        h += lineH + (i > 0 ? kLineGap : 0);
    }
    return int(std::ceil(h));
}

QSize FlowLine::sizeHint() const {
    const int w = std::max(width(), 200);
    return {w, heightForWidth(w)};
}

void FlowLine::rebuild() {
    qDeleteAll(tagViews_);
    tagViews_.clear();
    // With an empty note the pointer still holds the old label until it is deleted, and place()
    // hides it because the plan then has no note.
    if (noteView_) noteView_->deleteLater();
    const QFont font = tagFont(textScale());
    for (int i = 0; i < tags_.size(); ++i) {
        auto *view = new TagView(tags_[i], font, this);
        view->setObjectName(QStringLiteral("flow-tag-%1").arg(i));
        tagViews_ << view;
    }
    if (!note_.isEmpty()) {
        auto *note = new QLabel(this);
        note->setObjectName(QStringLiteral("flow-note"));
        note->setFont(kitFont(11));
        note->setStyleSheet(QStringLiteral("color: #64748B;"));
        note->setProperty("fullText", note_);
        noteView_ = note;
    }
    updateGeometry();
    place(width());
}

void FlowLine::place(int width) {
    plan_ = planFor(width);
    const double tagH = QFontMetricsF(tagFont(textScale())).height() * kTagLineHeight + 4;
    double y = 0;
    for (size_t li = 0; li < plan_.lines.size(); ++li) {
        if (li > 0) y += kLineGap;
        double x = 0, lineH = plan_.lines[li].empty() ? 0 : tagH;
        if (li == 0 && lead_) {
            const int leadH = lead_->sizeHint().height();
            lead_->setGeometry(0, int(y), int(std::ceil(leadWidth_)), leadH);
            x = leadWidth_;
            lineH = std::max(lineH, double(leadH));
        }
        for (const int i : plan_.lines[li]) {
            if (x > 0) x += kGap;
            auto *view = static_cast<TagView *>(tagViews_[i]);
            const int w = int(std::ceil(plan_.tagWidths[size_t(i)]));
            view->fit(w);
            view->setGeometry(int(x), int(y), w, int(std::ceil(tagH)));
            // A child created under a parent that is already visible stays hidden until it is
            // shown.
            view->show();
            // The position advances by the unrounded width, as in plan(), so rounding up each
            // label does not add up along the line.
            x += plan_.tagWidths[size_t(i)];
        }
        if (li + 1 == plan_.lines.size() && noteView_) {
            noteView_->setVisible(plan_.noteShown);
            if (plan_.noteShown) {
                auto *note = static_cast<QLabel *>(noteView_.data());
                const int w = int(std::floor(plan_.noteWidth));
                note->setText(QFontMetricsF(note->font()).elidedText(note_, Qt::ElideRight, w));
                const int h = int(std::ceil(QFontMetricsF(note->font()).height()));
                // The label is at least as tall as the line, so its text is centred vertically
                // beside the tags.
                note->setGeometry(int(x + kGap), int(y), w, std::max(h, int(std::ceil(lineH))));
                lineH = std::max(lineH, double(h));
            }
        }
        y += lineH;
    }
}

void FlowLine::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place(width());
}

void FlowLine::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
}

} // namespace zelto
