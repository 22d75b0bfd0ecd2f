/*
 * Draws a search line with a filter button, a row of chips for the filters in force, and a panel
 * where each group's options are picked. The screen owns the filter values: a tap calls the
 * group's onChange, and the bar redraws once the screen passes new groups to setGroups. The panel
 * opens as a popover or a sheet and shares a Live object with the bar, through which later groups
 * reach it. Until they do, it shows its own picks over the old values.
 */
#include "zelto/widgets/filter_bar.h"

#include "zelto/widgets/chip_flow.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/observable.h"
#include "framework/task.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace zelto {

// These are functions and not constants, so tr runs at each call instead of once at start-up.
QString fbFilters() { return tr("Filtros", "フィルター", "Filters"); }
QString fbStatus() { return tr("Atendimento", "対応状況", "Status"); }
QString fbCategory() { return tr("Categoria", "カテゴリ", "Category"); }
QString fbScope() { return tr("Escopo", "範囲", "Scope"); }
QString fbOrigin() { return tr("Origem", "相手", "Origin"); }
QString fbState() { return tr("Estado", "状態", "State"); }
QString fbClosed() { return tr("Encerradas", "完了済み", "Closed"); }
QString fbShow() { return tr("Mostrar", "表示", "Show"); }

// Inactive groups are skipped before either result is touched, so attention can only come from a
// group that is filtering. With a status group set to "closed" whose highlighted option "waiting"
// counts 3, activeCount is 1 and attention is true. With the same group at its default, or with
// "waiting" itself selected, attention stays false.
FilterBarState FilterBarState::of(const QList<FilterGroupSpec> &groups) {
    FilterBarState s;
    for (const FilterGroupSpec &g : groups) {
        if (!g.active()) continue;
        ++s.activeCount;
        for (const FilterOpt &o : g.options)
            if (o.highlight && o.count.value_or(0) > 0 && o.value != g.value) s.attention = true;
    }
    return s;
}

// Right-aligns the popover with the button, 6 pixels below it. In a 1000 by 700 window with a
// 36-pixel button at (900, 20), width is 300, left is 936 - 300 = 636, top is 62, and the 626
// pixels left below are cut to maxHeight 560.
FilterPopoverLayout FilterPopoverLayout::place(QSize window, QRect anchor) {
    const int W = window.width(), H = window.height();
    FilterPopoverLayout l;
    l.width = std::clamp(W - 16, 200, 300);
    // The inner max keeps the upper bound from falling below 8, since std::clamp needs its bounds
    // in order. In a window 200 wide the width is 200, and W - l.width - 8 would be -8.
    l.left = std::clamp(anchor.x() + anchor.width() - l.width, 8, std::max(8, W - l.width - 8));
    l.top = anchor.y() + anchor.height() + 6;
    l.maxHeight = std::clamp(H - l.top - 12, 160, 560);
    return l;
}

// Held by shared_ptr in the bar and in each panel, so a panel that outlives the bar can still read
// its groups and see that the bar is gone.
struct CompactFilterBar::Live {
    framework::Observable<QList<FilterGroupSpec>> groups;
    // Once the bar is gone its screen's actions are not called any more.
    bool barGone = false;
};

namespace {

constexpr char32_t kFilterGlyph = 0xe29a;
constexpr char32_t kFbCheckGlyph = 0xe06c;
constexpr char32_t kSearchGlyph = 0xe151;
const QColor kAmber{0xF5, 0x9E, 0x0B};
const QColor kChipBorder{0xDB, 0xEA, 0xFE};
const QColor kChipCross{0x60, 0xA5, 0xFA};

// With a border the shape shrinks by half a pixel on each side, because the 1-pixel pen is centred
// on the outline and would otherwise be cut off at the widget's edge. The radius is half the final
// height, which makes the ends semicircles.
void drawStadium(QPainter &p, const QRectF &r, const QColor &fill, std::optional<QColor> border = {}) {
    p.setPen(border ? QPen(*border, 1) : Qt::NoPen);
    p.setBrush(fill);
    const QRectF s = border ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
    p.drawRoundedRect(s, s.height() / 2, s.height() / 2);
}

// One option in the panel; checked when selected (a click never toggles it:
// the panel decides).
class FilterOptChip : public QAbstractButton {
public:
    FilterOptChip(const FilterOpt &opt, bool selected) : opt_(opt) {
        setCheckable(true);
        // Has to follow setCheckable, as Qt ignores setChecked on a button that is not checkable,
        // and has to come before the "amber" property below, which bubbleAmber works out from
        // isChecked.
        setChecked(selected);
        setText(opt.label);
        setCursor(Qt::PointingHandCursor);
        setProperty("count", opt.count ? QString::number(*opt.count) : QString());
        setProperty("amber", bubbleAmber());
    }
    // Adds up the same steps paintEvent takes, so the two must change together. A 40-pixel label
    // with count 7 gives 10 + 40 + 5 + 18 + 6 = 79, and the check mark of a selected chip adds 16
    // for 95. Without a count the right margin is 10.
    QSize sizeHint() const override {
        int w = 10 + QFontMetrics(labelFont()).horizontalAdvance(opt_.label);
        if (isChecked()) w += 12 + 4;
        w += opt_.count ? 5 + bubbleWidth() + 6 : 10;
        return {w, 6 + 16 + 6};
    }

protected:
    void nextCheckState() override {}
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        drawStadium(p, rect(), selected ? palette::kPrimary : palette::kTint);
        int x = 10;
        if (selected) {
            p.setFont(lucideFont(12));
            p.setPen(Qt::white);
            p.drawText(QRect(x, 0, 12, height()), Qt::AlignCenter, lucideGlyph(kFbCheckGlyph));
            x += 12 + 4;
        }
        p.setFont(labelFont());
        p.setPen(selected ? QColor(Qt::white) : palette::kSlate);
        const int lw = p.fontMetrics().horizontalAdvance(opt_.label);
        p.drawText(QRect(x, 0, lw, height()), Qt::AlignVCenter | Qt::AlignLeft, opt_.label);
        // An option without a count ends here and gets no bubble, whereas a count of 0 is still
        // drawn.
        if (!opt_.count) return;
        x += lw + 5;
        const QRectF bubble(x, (height() - 16) / 2.0, bubbleWidth(), 16);
        const bool amber = bubbleAmber();
        drawStadium(p, bubble, selected ? QColor(255, 255, 255, 64) : (amber ? kAmber : QColor(Qt::white)));
        p.setFont(countFont());
        p.setPen(selected || amber ? QColor(Qt::white) : palette::kSlateLight);
        p.drawText(bubble, Qt::AlignCenter, QString::number(*opt_.count));
    }

private:
    // Amber marks a highlighted option that has something in it and is not the one selected, the
    // same test FilterBarState::of applies for the attention flag.
    bool bubbleAmber() const { return !isChecked() && opt_.highlight && opt_.count.value_or(0) > 0; }
    static QFont labelFont() { return kitFont(12, QFont::DemiBold); }
    static QFont countFont() { return kitFont(10, QFont::Bold); }
    // The minimum of 18 keeps short counts in a bubble slightly wider than its height of 16. Text
    // 26 pixels wide gives 4 + 26 + 4 = 34.
    int bubbleWidth() const {
        return std::max(18, 4 + QFontMetrics(countFont()).horizontalAdvance(QString::number(opt_.count.value_or(0))) + 4);
    }

    FilterOpt opt_;
};

// The chip of one active group: its option's label (or the raw value), the
// option's count, and a cross; a tap removes the filter.
class ActiveFilterChip : public QAbstractButton {
public:
    ActiveFilterChip(const QString &label, std::optional<int> count) : count_(count) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        setProperty("count", count ? QString::number(*count) : QString());
    }
    // Mirrors the advances in paintEvent: a 50-pixel label and a 12-pixel count give 8 + 50 + 4 +
    // 12 + 2 + 12 + 4 = 92. The height of 24 equals the fixed height of the bar's chip row, so a
    // taller chip would need a taller row.
    QSize sizeHint() const override {
        int w = 8 + QFontMetrics(labelFont()).horizontalAdvance(text());
        if (count_) w += 4 + QFontMetrics(countFont()).horizontalAdvance(QString::number(*count_));
        return {w + 2 + 12 + 4, 24};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawStadium(p, rect(), palette::kBlueTint, kChipBorder);
        int x = 8;
        p.setFont(labelFont());
        p.setPen(palette::kDeepBlue);
        const int lw = p.fontMetrics().horizontalAdvance(text());
        p.drawText(QRect(x, 0, lw, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += lw;
        if (count_) {
            const QString n = QString::number(*count_);
            p.setFont(countFont());
            p.setPen(palette::kPrimaryBright);
            const int cw = p.fontMetrics().horizontalAdvance(n);
            p.drawText(QRect(x + 4, 0, cw, height()), Qt::AlignVCenter | Qt::AlignLeft, n);
            x += 4 + cw;
        }
        p.setFont(lucideFont(12));
        p.setPen(kChipCross);
        p.drawText(QRect(x + 2, 0, 12, height()), Qt::AlignCenter, lucideGlyph(lucide::kX));
    }

private:
    static QFont labelFont() { return kitFont(11, QFont::DemiBold); }
    static QFont countFont() { return kitFont(10, QFont::Bold); }
    std::optional<int> count_;
};

// The number of active groups over the filter button.
class FilterCountBadge : public QWidget {
public:
    explicit FilterCountBadge(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // The "text" property is what paintEvent draws, so the number is stored there before the
    // resize. The width never drops below the height of 16, so a single narrow digit sits in a
    // circle. The badge is in no layout and has to size itself.
    void setCount(int n) {
        setProperty("text", QString::number(n));
        const int w = std::max(16, 4 + QFontMetrics(font()).horizontalAdvance(QString::number(n)) + 4);
        resize(w, 16);
        update();
    }
    // Hides QWidget::font(), so that setCount measures with exactly the font paintEvent draws
    // with.
    QFont font() const { return kitFont(9, QFont::Bold); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        drawStadium(p, rect(), palette::kPrimary);
        p.setFont(font());
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, property("text").toString());
    }
};

// An amber dot with a white rim. The ellipse is inset by 1 pixel because half of the 2-pixel pen
// falls outside its outline: in the 10-pixel widget the outline is 8 across, the rim reaches the
// edge, and 6 pixels of amber remain.
class AttentionDot : public QWidget {
public:
    explicit AttentionDot(QWidget *parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        resize(10, 10);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(kAmber);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

// The panel's compact text button (Clear) and filled button (Done).
class FbHeadingButton : public QAbstractButton {
public:
    FbHeadingButton(const QString &text, bool filled) : filled_(filled) {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    // The filled button gets 14 pixels of padding on each side of its text, the plain one 6.
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(text()) + (filled_ ? 28 : 12), 24};
    }
    QFont font() const { return kitFont(12, filled_ ? QFont::Medium : QFont::DemiBold); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (filled_) drawStadium(p, rect(), isDown() ? palette::kDeepBlue : palette::kPrimary);
        p.setFont(font());
        p.setPen(filled_ ? QColor(Qt::white) : palette::kPrimary);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool filled_;
};

// The divider above the panel's footer.
class FbLine : public QWidget {
public:
    FbLine() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), palette::kTint); }
};

QLabel *fbLabel(const QString &text, const QFont &font, const QColor &color, const QString &name = {}) {
    auto *l = new QLabel(text);
    if (!name.isEmpty()) l->setObjectName(name);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The panel of filter groups, shown in the popover or the bottom sheet. It
// follows the bar's live list and keeps the picks the screen has not
// reflected yet.
class FilterPanel : public QWidget {
public:
    FilterPanel(std::shared_ptr<CompactFilterBar::Live> live, QString footer, QString prefix, bool sheet)
        : live_(std::move(live)), footer_(std::move(footer)), prefix_(std::move(prefix)), sheet_(sheet) {
        setObjectName(QStringLiteral("filter-panel"));
        setProperty("sheet", sheet);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The listener ignores the list it is handed, since rebuild reads the current one from
        // live_. The first drawing below relies on live() having stored the groups before the
        // panel was made.
        live_->groups.listen(this, [this](const QList<FilterGroupSpec> &) { rebuild(); });
        rebuild();
    }

private:
    // What the panel shows as chosen: the pending pick if the group has one, else the value the
    // screen last reported.
    QString effective(const FilterGroupSpec &g) const { return picks_.value(g.id, g.value); }

    void rebuild() {
        // Builds a whole new body from the live groups and the pending picks, then swaps it for
        // the old one. A pick is dropped once the screen reports the same value: after picking
        // "open" over "all" it stays until a list arrives with "open". Were it kept, a later
        // change made by the screen would stay hidden behind it.
        const QList<FilterGroupSpec> groups = live_->groups.value();
        for (const FilterGroupSpec &g : groups)
            if (picks_.contains(g.id) && picks_.value(g.id) == g.value) picks_.remove(g.id);
        bool anyActive = false;
        // Compares the effective values and not the reported ones, so Clear appears or goes with
        // the pick itself, before the screen has answered.
        for (const FilterGroupSpec &g : groups) anyActive = anyActive || effective(g) != g.defaultValue;

        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(14, sheet_ ? 0 : 10, 14, 14);
        col->setSpacing(0);
        // A fixed height, so that the Clear button coming and going moves nothing.
        auto *headingRow = new QWidget;
        headingRow->setFixedHeight(28);
        auto *heading = new QHBoxLayout(headingRow);
        heading->setContentsMargins(0, 0, 0, 0);
        heading->setSpacing(6);
        heading->addWidget(fbLabel(fbFilters().toUpper(), kitFont(11, QFont::Bold, 0.5), palette::kSlateLight), 1);
        if (anyActive) {
            auto *clear = new FbHeadingButton(zelto::tr("Limpar", "クリア", "Clear"), false);
            clear->setObjectName(prefix_ + QStringLiteral("-clear"));
            QObject::connect(clear, &QAbstractButton::clicked, this, [this] { clearAll(); });
            heading->addWidget(clear);
        }
        if (sheet_) {
            auto *done = new FbHeadingButton(zelto::tr("Pronto", "完了", "Done"), true);
            done->setObjectName(prefix_ + QStringLiteral("-done"));
            QObject::connect(done, &QAbstractButton::clicked, this, [this] { closeDialog(this); });
            heading->addWidget(done);
        }
        col->addWidget(headingRow);
        for (const FilterGroupSpec &g : groups) {
            col->addSpacing(8);
            QFont titleFont = kitFont(12, QFont::DemiBold);
            // QFont takes pixel sizes only as whole numbers, so 11.5 pixels is given in points at
            // 96 dots per inch: 11.5 * 72 / 96 = 8.625.
            titleFont.setPointSizeF(11.5 * 72.0 / 96.0);
            col->addWidget(fbLabel(g.title, titleFont, palette::kSlateLight));
            col->addSpacing(4);
            auto *chips = new QWidget;
            auto *flow = new ChipFlowLayout(chips);
            const QString current = effective(g);
            for (const FilterOpt &o : g.options) {
                auto *chip = new FilterOptChip(o, o.value == current);
                chip->setObjectName(prefix_ + QLatin1Char('-') + g.id + QLatin1Char('-') + o.value);
                // Copies, because the click comes long after this loop and its local group list
                // have ended.
                const QString id = g.id, value = o.value;
                QObject::connect(chip, &QAbstractButton::clicked, this, [this, id, value] { pick(id, value); });
                flow->addWidget(chip);
            }
            col->addWidget(chips);
        }
        if (!footer_.isEmpty()) {
            col->addSpacing(10);
            auto *line = new FbLine;
            col->addWidget(line);
            col->addSpacing(8);
            QLabel *note = fbLabel(footer_, kitFont(11), palette::kSlateLight, QStringLiteral("filter-panel-footer"));
            note->setWordWrap(true);
            col->addWidget(note);
        }
        col->addStretch(1);
        // The old body may hold the chip whose click brought us here.
        if (body_) {
            // deleteLater waits for the event loop, so the old body is hidden and taken out of the
            // layout now. Otherwise both bodies would take up room until then.
            body_->hide();
            layout()->removeWidget(body_);
            body_->deleteLater();
        }
        body_ = body;
        layout()->addWidget(body);
        // Still empty during the constructor's own rebuild, and never set for the sheet. openPanel
        // therefore measures the popover's first height itself.
        if (onRebuilt) onRebuilt();
    }

public:
    // Called after every redraw (the popover fits its height to the panel).
    std::function<void()> onRebuilt;

private:

    // Shown at once; the screen hears of it after.
    void pick(const QString &id, const QString &value) {
        // The pick goes in before rebuild, which reads it through effective() to check the new
        // chip. The group's action is copied before it is called, because the screen may answer by
        // replacing the groups while the action is still running.
        picks_.insert(id, value);
        rebuild();
        std::function<void(const QString &)> change;
        for (const FilterGroupSpec &g : live_->groups.value())
            if (g.id == id) change = g.onChange;
        if (change && !live_->barGone) change(value);
    }

    void clearAll() {
        QList<QPair<QString, std::function<void(const QString &)>>> resets;
        for (const FilterGroupSpec &g : live_->groups.value()) {
            // Groups already at their default, reported or picked, get no call. With status "open"
            // over default "all" and scope at its default, resets holds only the status action,
            // called with "all".
            if (effective(g) == g.defaultValue) continue;
            picks_.insert(g.id, g.defaultValue);
            resets.append({g.defaultValue, g.onChange});
        }
        rebuild();
        if (live_->barGone) return;
        // Copies: a screen that closes the panel from one action still gets the others.
        for (const auto &[value, change] : resets)
            if (change) change(value);
    }

    std::shared_ptr<CompactFilterBar::Live> live_;
    QString footer_;
    QString prefix_;
    bool sheet_;
    // Group id to the value picked here, held until the screen reports that value for the group.
    QMap<QString, QString> picks_;
    QPointer<QWidget> body_;
};

// A scroll area as tall as the panel until `maxHeight`.
class FilterPanelScroll : public QScrollArea {
public:
    FilterPanelScroll(FilterPanel *panel, int width) : width_(width) {
        setObjectName(QStringLiteral("filter-popover-scroll"));
        setWidget(panel);
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        // Has to follow setWidget, which turns the widget's background fill on.
        panel->setAutoFillBackground(false);
    }
    // The chips wrap, so the panel's height depends on its width. The stored width_ lets openPanel
    // ask before the scroll area has been laid out. When the panel gives no positive height for
    // that width, its size hint is used.
    int wantedHeight() const {
        QWidget *panel = widget();
        const int h = panel->hasHeightForWidth() ? panel->heightForWidth(width_) : -1;
        return h > 0 ? h : panel->sizeHint().height();
    }

private:
    int width_;
};

} // namespace

// ---- the search field

SearchField::SearchField(const QString &hint, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("search-field"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("search-field-edit"));
    edit_->setPlaceholderText(hint);
    edit_->setClearButtonEnabled(false);
    QFont f = edit_->font();
    f.setPixelSize(14);
    edit_->setFont(f);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { color: #1E293B; }"));
    edit_->addAction(lucideIcon(kSearchGlyph, palette::kMuted, 16), QLineEdit::LeadingPosition);
    edit_->setTextMargins(8, 0, 0, 0);
    layout->addWidget(edit_);
    // textChanged also fires when code sets the text, so the action hears of those changes too.
    // Without an action nothing is connected, since calling an empty std::function throws.
    if (onChanged)
        connect(edit_, &QLineEdit::textChanged, this, [fn = std::move(onChanged)](const QString &t) { fn(t); });
}

// ---- the bar

CompactFilterBar::CompactFilterBar(Fields fields, QWidget *parent)
    : QWidget(parent), prefix_(std::move(fields.keyPrefix)), footer_(std::move(fields.footer)),
      groups_(std::move(fields.groups)) {
    // Uses the member, as fields.keyPrefix has already been moved from. The fields read below were
    // left in place by the initialiser list.
    setObjectName(prefix_);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(fields.inset);
    outer->setSpacing(0);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    search_ = new SearchField(fields.hint, std::move(fields.onChanged), this);
    line->addWidget(search_, 1);
    // Item 1 of the line: rebuild resizes this gap by its index and inserts the filter button at
    // index 2, ahead of the trailing widgets. Anything added before this point would shift both.
    line->addSpacing(4);
    for (QWidget *w : fields.trailing)
        if (w) line->addWidget(w);
    outer->addLayout(line);

    chipRow_ = new QScrollArea(this);
    chipRow_->setObjectName(prefix_ + QStringLiteral("-chips"));
    chipRow_->setFrameShape(QFrame::NoFrame);
    chipRow_->setFixedHeight(24);
    chipRow_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipRow_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipRow_->setWidgetResizable(true);
    chipRow_->viewport()->setAutoFillBackground(false);
    // Wheel events arrive at the viewport and not at the scroll area, so the filter is installed
    // there.
    chipRow_->viewport()->installEventFilter(this);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    chips_ = new QHBoxLayout(strip);
    chips_->setContentsMargins(0, 0, 0, 0);
    chips_->setSpacing(0);
    // The stretch stays the last item and keeps the chips to the left. rebuild clears the row down
    // to this one item.
    chips_->addStretch(1);
    chipRow_->setWidget(strip);
    // Item 1 of the outer layout, which rebuild finds by index to close the gap when no chips are
    // shown.
    outer->addSpacing(6);
    outer->addWidget(chipRow_);

    // The badge and the dot are children of the bar outside its layouts, positioned by placeMarks.
    // They must exist before rebuild, which uses both.
    badge_ = new FilterCountBadge(this);
    badge_->setObjectName(prefix_ + QStringLiteral("-badge"));
    dot_ = new AttentionDot(this);
    dot_->setObjectName(prefix_ + QStringLiteral("-attention"));
    rebuild();
}

CompactFilterBar::~CompactFilterBar() {
    // live_ is null if the panel was never opened, and then there is nobody to tell.
    if (live_) live_->barGone = true;
}

// Made at the first opening, so a bar whose panel is never opened keeps no second list. The
// current groups are stored at once, ready for the panel's first drawing.
std::shared_ptr<CompactFilterBar::Live> CompactFilterBar::live() {
    if (!live_) {
        live_ = std::make_shared<Live>();
        live_->groups.force(groups_);
    }
    return live_;
}

void CompactFilterBar::setGroups(QList<FilterGroupSpec> groups) {
    groups_ = std::move(groups);
    rebuild();
    // The bar itself is already redrawn. Several calls in one turn lead to a single delivery,
    // which sends the last list because the queued call reads groups_ when it runs. Qt drops that
    // call if the bar is destroyed first.
    if (!live_ || livePending_) return;
    // An open panel hears of it after this turn, never in the middle of a paint.
    livePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            livePending_ = false;
            if (live_) live_->groups.force(groups_);
        },
        Qt::QueuedConnection);
}

void CompactFilterBar::rebuild() {
    const FilterBarState state = FilterBarState::of(groups_);
    const bool active = state.activeCount > 0;
    auto *line = static_cast<QHBoxLayout *>(layout()->itemAt(0)->layout());
    // The button takes its active look and colour in its constructor, so it is replaced only when
    // the bar goes between no active group and some. Going from one active group to two keeps it.
    if (!button_ || button_->active() != active) {
        auto *next = new IconBtn(kFilterGlyph, [this] { openPanel(); }, fbFilters(), 36, 18, active,
                                 active ? palette::kDeepBlue : palette::kSlateLight, this);
        next->setObjectName(prefix_ + QStringLiteral("-open"));
        next->installEventFilter(this);
        if (button_) {
            // replaceWidget hands back the old layout item, which is the caller's to delete. The
            // old button is a separate object and goes through deleteLater.
            delete line->replaceWidget(button_, next);
            button_->hide();
            button_->deleteLater();
        } else {
            line->insertWidget(2, next);
        }
        button_ = next;
    }
    button_->setVisible(!groups_.isEmpty());
    if (QLayoutItem *gap = line->itemAt(1); gap && gap->spacerItem())
        gap->spacerItem()->changeSize(groups_.isEmpty() ? 0 : 4, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);

    // The chips of the active groups, in order.
    while (chips_->count() > 1) {
        QLayoutItem *item = chips_->takeAt(0);
        // Deleting a layout item does not delete its widget. The chip may be the one whose click
        // led here, through onChange and setGroups, so it is hidden now and destroyed later.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int at = 0;
    for (const FilterGroupSpec &g : groups_) {
        if (!g.active()) continue;
        QString label = g.value;
        std::optional<int> count;
        for (const FilterOpt &o : g.options)
            if (o.value == g.value) {
                label = o.label;
                count = o.count;
                break;
            }
        auto *chip = new ActiveFilterChip(label, count);
        chip->setObjectName(prefix_ + QStringLiteral("-chip-") + g.id);
        // Copied into the click handler together with the default value, since groups_ may be
        // replaced while the action runs. The bar changes nothing by itself: the chip stays until
        // the screen sends groups in which this one is no longer active.
        auto change = g.onChange;
        const QString reset = g.defaultValue;
        connect(chip, &QAbstractButton::clicked, this, [change, reset] {
            if (change) change(reset);
        });
        // Each chip is followed by a 4-pixel spacer, all ahead of the stretch: two active groups
        // give chip 0, spacer 1, chip 2, spacer 3 and the stretch at 4.
        chips_->insertWidget(at++, chip);
        chips_->insertSpacing(at++, 4);
    }
    chipRow_->setVisible(active);
    // The gap above the chips goes with them.
    if (QLayoutItem *gap = layout()->itemAt(1); gap && gap->spacerItem())
        gap->spacerItem()->changeSize(0, active ? 6 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A changed spacer size only takes effect once its layout is invalidated.
    layout()->invalidate();

    static_cast<FilterCountBadge *>(badge_)->setCount(state.activeCount);
    badge_->setVisible(active && !groups_.isEmpty());
    dot_->setVisible(state.attention && !groups_.isEmpty());
    placeMarks();
}

// QRect::right() and bottom() name the last pixel inside, hence the first + 1. For a 36-pixel
// button at (100, 6) the edges are 136 and 42: a 16-pixel badge goes to (122, 4) and the 10-pixel
// dot to (127, 33). Both are raised because a replacement button is created after them and would
// cover them.
void CompactFilterBar::placeMarks() {
    if (!button_) return;
    const QRect b = button_->geometry();
    badge_->move(b.right() + 1 + 2 - badge_->width(), b.top() - 2);
    dot_->move(b.right() + 1 + 1 - dot_->width(), b.bottom() + 1 + 1 - dot_->height());
    badge_->raise();
    dot_->raise();
}

bool CompactFilterBar::eventFilter(QObject *watched, QEvent *event) {
    // The layout moves the button after rebuild has returned, so the marks follow its real
    // position from here. The event is passed on.
    if (watched == button_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) placeMarks();
    if (chipRow_ && watched == chipRow_->viewport() && event->type() == QEvent::Wheel) {
        // The row scrolls sideways with the ordinary wheel too.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = chipRow_->horizontalScrollBar();
        // Vertical movement wins, and sideways movement counts only when there is none. One
        // ordinary notch of 120 moves the row by 60 pixels, and the scroll bar keeps the value in
        // its range. Returning true stops the wheel event here.
        const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
        bar->setValue(bar->value() - delta / 2);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CompactFilterBar::openPanel() {
    if (groups_.isEmpty()) return;
    std::shared_ptr<Live> shared = live();
    if (useDesktopMenus(this)) {
        QWidget *win = window();
        // The popover hangs from the button, so without a visible button of real size there is no
        // anchor to place it by.
        if (!button_ || !button_->isVisible() || button_->size().isEmpty()) return;
        // In window coordinates, to match the window size that place() measures against.
        const QRect anchor(button_->mapTo(win, QPoint(0, 0)), button_->size());
        const FilterPopoverLayout l = FilterPopoverLayout::place(win->size(), anchor);
        auto *panel = new FilterPanel(shared, footer_, prefix_, false);
        // The scroll area takes ownership of the panel through setWidget. The 2 pixels taken off
        // the width here match the 2 added to the height below and in the callback.
        auto *scroll = new FilterPanelScroll(panel, l.width - 2);
        const int height = std::min(scroll->wantedHeight() + 2, l.maxHeight);
        // A pick may rewrap the chips: the card follows, within its maximum height.
        QPointer<FilterPanelScroll> fit(scroll);
        panel->onRebuilt = [fit, maxHeight = l.maxHeight] {
            if (fit) setPopoverHeight(fit, std::min(fit->wantedHeight() + 2, maxHeight));
        };
        PopoverStyle style;
        style.radius = 12;
        style.fadeIn = framework::Duration{90};
        style.objectName = QStringLiteral("filter-popover");
        // Nothing waits for a result: picks reach the screen through onChange while the panel is
        // open.
        framework::detach(showPopover(this, scroll, QRect(l.left, l.top, l.width, height), style),
                          QStringLiteral("filter panel"));
        return;
    }
    // Local copies, so the sheet's builder captures no pointer to the bar and does not depend on
    // how long it lives.
    const QString footer = footer_, prefix = prefix_;
    framework::detach(showAdaptiveSheet(this, [shared, footer, prefix] { return new FilterPanel(shared, footer, prefix, true); }),
                      QStringLiteral("filter panel"));
}

} // namespace zelto
