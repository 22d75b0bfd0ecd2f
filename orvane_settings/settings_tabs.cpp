/*
 * Shows settings tabs either as a side list or as a top bar, and swaps the two as the widget is
 * resized. A resize reaches place(), which compares the width with the breakpoint and, when the
 * layout has to change, drops the widget tree under body_ and builds the other one. Clicks, tab
 * bar changes and calls by key meet in select(int), which stores index_ and brings the standing
 * layout in line with it. Since index_ and tabs_ live outside that tree, they outlast a rebuild.
 * Page content comes from the tabs' builder functions when a tab is shown.
 */
#include "orvane_settings/settings_tabs.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>

#include <algorithm>

namespace orvane_settings {

namespace {

constexpr int kEntryMinHeight = 42;
constexpr int kEntryPadX = 12;
constexpr int kEntryPadY = 9;
constexpr int kEntryIcon = 18;
constexpr int kEntryGap = 12;
constexpr int kEntryRadius = 10;
constexpr int kTopTabHeight = 46;
constexpr int kTopIcon = 16;

// Takes the colour by value, so the caller's palette colour keeps its own alpha.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// `icon` redrawn in one colour (the icons are one-colour glyphs).
QPixmap tinted(const QIcon &icon, int size, const QColor &color, qreal dpr) {
    // The pixmap is requested at the screen's density: size 18 at a ratio of 2 gives up to 36 by
    // 36 device pixels.
    QPixmap pm = icon.pixmap(QSize(size, size), dpr);
    // An icon that has nothing to draw gives a null pixmap, and a painter cannot begin on one.
    if (pm.isNull()) return pm;
    QPainter p(&pm);
    // SourceIn keeps the alpha already in the pixmap and replaces its colour, so the smooth edges
    // of the glyph survive the fill.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(0, 0), pm.size()), color);
    return pm;
}

// The pixel size is fixed whatever the base font says; only the weight depends on the selection.
QFont entryFont(const QFont &base, bool selected) {
    QFont f = base;
    f.setPixelSize(14);
    f.setWeight(selected ? QFont::Bold : QFont::Medium);
    return f;
}

// A strip in the surface colour with a one-pixel border at its bottom (top
// layout) or its right side (side layout).
class Strip : public QWidget {
public:
    Strip(Qt::Edge edge, QWidget *parent) : QWidget(parent), edge_(edge) {}

protected:
    // The line is painted inside the widget, over its last row or column, so a layout placed in a
    // strip has to leave one pixel free there: the side panel does it with a right margin of 9,
    // the top strip with a bottom margin of 1.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Base));
        const QColor line = withAlpha(palette().color(QPalette::Mid), 0.6);
        if (edge_ == Qt::BottomEdge) p.fillRect(QRect(0, height() - 1, width(), 1), line);
        else p.fillRect(QRect(width() - 1, 0, 1, height()), line);
    }

private:
    Qt::Edge edge_;
};

} // namespace

// ---- OrvaneSettingsPage

OrvaneSettingsPage::OrvaneSettingsPage(const QList<QWidget *> &children, std::optional<QMargins> insets,
                                       QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("orvane-settings-page"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("orvane-settings-page-column"));
    inner->setAutoFillBackground(false);
    column_ = new QVBoxLayout(inner);
    column_->setContentsMargins(insets.value_or(QMargins(0, 4, 0, 32)));
    column_->setSpacing(0);
    // Null entries are skipped, so a caller may pass a list with optional views left out. The
    // others become children of the inner widget, which the scroll area owns.
    for (QWidget *child : children)
        if (child) column_->addWidget(child);
    // Takes up the spare height so that a short column stays at the top. A view appended later
    // through column() would land below this stretch; insert it before the last item instead.
    column_->addStretch(1);
    setWidget(inner);
    viewport()->setAutoFillBackground(false);
}

// ---- side entries

OrvaneSettingsTabs::SideEntry::SideEntry(const OrvaneSettingsTab &tab, QWidget *parent)
    : QAbstractButton(parent), icon_(tab.icon) {
    setObjectName(QStringLiteral("orvane-settings-side-") + tab.key);
    setText(tab.title);
    setAccessibleName(tab.title);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The one way the checked state changes: nextCheckState() is empty, so a click by itself toggles
// nothing. The click goes to select(), which then calls this on the entries, and clicking the
// selected entry leaves it selected.
void OrvaneSettingsTabs::SideEntry::setSelected(bool selected) {
    if (selected == isChecked()) return;
    setChecked(selected);  // accessibility reads the checked state as the selection
    update();
}

// Measured in the bold font even when the entry is not selected, so selecting it does not change
// its size. A font 17 high needs 18 + 2 * 9 = 36 and gets the minimum of 42; a font 30 high gets
// 48.
QSize OrvaneSettingsTabs::SideEntry::sizeHint() const {
    const QFontMetrics fm(entryFont(font(), true));
    const int height = std::max(kEntryMinHeight, std::max(kEntryIcon, fm.height()) + 2 * kEntryPadY);
    return {kEntryPadX * 2 + kEntryIcon + kEntryGap + fm.horizontalAdvance(text()), height};
}

void OrvaneSettingsTabs::SideEntry::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::Highlight);
    const bool on = isChecked();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kEntryRadius, kEntryRadius);
    if (on) p.fillPath(shape, withAlpha(primary, 0.10));
    else if (underMouse()) p.fillPath(shape, withAlpha(palette().color(QPalette::WindowText), 0.04));
    const QColor iconColor = on ? primary : palette().color(QPalette::PlaceholderText);
    const int mid = height() / 2;
    if (!icon_.isNull()) {
        // Tinted at each paint, so the glyph follows the selection, the palette and the density of
        // the current screen.
        const QPixmap pm = tinted(icon_, kEntryIcon, iconColor, devicePixelRatioF());
        p.drawPixmap(QRect(kEntryPadX, mid - kEntryIcon / 2, kEntryIcon, kEntryIcon), pm);
    }
    // The icon's room is kept even without an icon, so titles line up at 12 + 18 + 12 = 42.
    const int left = kEntryPadX + kEntryIcon + kEntryGap;
    const QString title = text();
    p.setFont(entryFont(font(), on));
    p.setPen(on ? primary : palette().color(QPalette::WindowText));
    // In a panel 232 wide the margins of 8 and 9 leave the entry 215, and the title 215 - 42 - 12
    // = 161 before it is elided. The lower bound of 0 covers an entry narrower than its paddings.
    const QRect box(left, 0, std::max(0, width() - left - kEntryPadX), height());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(title, Qt::ElideRight, box.width()));
}

// ---- the layout

OrvaneSettingsTabs::OrvaneSettingsTabs(QList<OrvaneSettingsTab> tabs, const QString &initialKey, int breakpoint,
                                       int sideWidth, int maxContentWidth, QWidget *parent)
    : QWidget(parent), tabs_(std::move(tabs)), breakpoint_(breakpoint), sideWidth_(sideWidth),
      maxContentWidth_(maxContentWidth) {
    // Nothing is built here, as the layout depends on a width that is not settled yet; the first
    // resize event does it through place(). The root layout made here stays for good and holds one
    // body at a time.
    setObjectName(QStringLiteral("orvane-settings-tabs"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The first match wins. Without a match index_ keeps its default of 0.
    for (int i = 0; i < tabs_.size(); ++i)
        if (!initialKey.isEmpty() && tabs_[i].key == initialKey) {
            index_ = i;
            break;
        }
}

OrvaneSettingsTabs::~OrvaneSettingsTabs() = default;

// The bounds check covers the empty list, where index_ is 0 but no tab exists.
QString OrvaneSettingsTabs::currentKey() const {
    return index_ >= 0 && index_ < tabs_.size() ? tabs_[index_].key : QString();
}

// In the side layout this is the wrapper around the builder's widget, in the top layout the
// builder's widget itself. Look for a view below the result rather than expecting the result to be
// of a given type.
QWidget *OrvaneSettingsTabs::currentContent() const {
    if (!built_ || tabs_.isEmpty()) return nullptr;
    if (side_) return sideContent_;
    return index_ < topPages_.size() ? topPages_[index_].data() : nullptr;
}

void OrvaneSettingsTabs::select(const QString &key) {
    for (int i = 0; i < tabs_.size(); ++i)
        if (tabs_[i].key == key) return select(i);
}

// Before the first build only index_ is stored, and the build then starts from it. The early
// return for the current index also means that choosing the selected tab again does not rebuild
// its side content.
void OrvaneSettingsTabs::select(int index) {
    if (index == index_ || index < 0 || index >= tabs_.size()) return;
    index_ = index;
    if (!built_) return;
    if (side_) {
        for (int i = 0; i < entries_.size(); ++i) entries_[i]->setSelected(i == index_);
        showSideContent();
    } else {
        showTopPage(index_);
    }
}

void OrvaneSettingsTabs::setTabs(QList<OrvaneSettingsTab> tabs) {
    tabs_ = std::move(tabs);
    // The selection is kept by position, not by key: index 2 of three tabs becomes 1 when two are
    // left. For an empty list the size minus one is -1, which is raised to 0.
    if (index_ >= tabs_.size()) index_ = std::max(0, int(tabs_.size()) - 1);
    // Forced, because the width has usually not crossed the breakpoint and place() would otherwise
    // keep widgets made from the old list.
    place(true);
}

void OrvaneSettingsTabs::setTitles(const QStringList &titles) {
    // Stops at the shorter of the two lists, so tabs without a new title keep theirs. tabs_ is
    // updated too, or the next rebuild would bring the old titles back.
    for (int i = 0; i < tabs_.size() && i < titles.size(); ++i) {
        tabs_[i].title = titles[i];
        if (i < entries_.size()) {
            entries_[i]->setText(titles[i]);
            entries_[i]->setAccessibleName(titles[i]);
            entries_[i]->updateGeometry();
        }
        if (topBar_ && i < topBar_->count()) topBar_->setTabText(i, entryText(tabs_[i]));
    }
}

// The copy is needed since replace() changes the string in place. "R&D" becomes "R&&D", which the
// tab bar draws as "R&D".
QString OrvaneSettingsTabs::entryText(const OrvaneSettingsTab &tab) const {
    // "&" is a letter here, not a shortcut mark.
    return QString(tab.title).replace(u'&', QStringLiteral("&&"));
}

void OrvaneSettingsTabs::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

bool OrvaneSettingsTabs::eventFilter(QObject *watched, QEvent *event) {
    // A tab bar restyled while hidden (the sheets of the view it was put in
    // reach it when it first shows) changes its size without telling the
    // strip's layout: tell it, or the strip keeps the unstyled size and cuts
    // the tabs off behind scroll arrows.
    if (watched == topBar_) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::Polish:
            topBar_->updateGeometry();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Everything cleared here hangs below body_, so deleting that one widget frees the rest. The raw
// pointers are reset at once, while the old widgets live on, hidden, until the event loop deletes
// them.
void OrvaneSettingsTabs::clearLayout() {
    entries_.clear();
    topPages_.clear();
    topBar_ = nullptr;
    pages_ = nullptr;
    contentHolder_ = nullptr;
    row_ = nullptr;
    column_ = nullptr;
    if (body_) {
        layout()->removeWidget(body_);
        body_->hide();
        body_->deleteLater();  // its items may be running the event that led here
        body_ = nullptr;
    }
    sideContent_ = nullptr;
}

void OrvaneSettingsTabs::place(bool force) {
    if (tabs_.isEmpty()) {
        if (built_) clearLayout();
        // Marks the layout as absent, so that a later list with tabs is built even when the side
        // has not changed.
        built_ = false;
        return;
    }
    const bool side = width() >= breakpoint_;
    // Most resizes end here. With a breakpoint of 720, going from 800 to 720 keeps the side
    // layout, while 719 replaces it.
    if (built_ && side == side_ && !force) return;
    clearLayout();
    side_ = side;
    built_ = true;
    if (side) buildSide();
    else buildTop();
}

void OrvaneSettingsTabs::buildSide() {
    body_ = new QWidget(this);
    row_ = new QHBoxLayout(body_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    auto *panel = new Strip(Qt::RightEdge, body_);
    panel->setObjectName(QStringLiteral("orvane-settings-side"));
    panel->setFixedWidth(sideWidth_);
    auto *list = new QVBoxLayout(panel);
    list->setContentsMargins(8, 10 + 2, 9, 10 + 2);  // 8 across (and the border), entries 2 apart vertically
    list->setSpacing(4);
    for (int i = 0; i < tabs_.size(); ++i) {
        auto *entry = new SideEntry(tabs_[i], panel);
        entry->setSelected(i == index_);
        // The captured position stays right because a new tab list always makes new entries.
        connect(entry, &QAbstractButton::clicked, this, [this, i] { select(i); });
        list->addWidget(entry);
        entries_ << entry;
    }
    list->addStretch(1);
    row_->addWidget(panel);
    contentHolder_ = new QWidget(body_);
    auto *holder = new QHBoxLayout(contentHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->setSpacing(0);
    row_->addWidget(contentHolder_, 1);
    layout()->addWidget(body_);
    body_->show();
    showSideContent();
}

void OrvaneSettingsTabs::showSideContent() {
    if (!contentHolder_) return;
    auto *holder = static_cast<QHBoxLayout *>(contentHolder_->layout());
    if (sideContent_) {
        holder->removeWidget(sideContent_);
        sideContent_->hide();
        sideContent_->deleteLater();
    }
    const OrvaneSettingsTab &tab = tabs_[index_];
    // The wrapper carries the width limit, so the builder's widget needs no limit of its own.
    auto *content = new QWidget(contentHolder_);
    content->setObjectName(QStringLiteral("orvane-settings-content-") + tab.key);
    content->setMaximumWidth(maxContentWidth_);
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    if (QWidget *built = tab.builder ? tab.builder() : nullptr) box->addWidget(built, 1);
    else box->addStretch(1);
    holder->addWidget(content, 1);
    // With a list of 232 in a width of 1100, 868 remain: the content grows to its maximum of 760
    // and this stretch takes the other 108, which keeps the content at the left. After a switch
    // the row holds old stretch, content, new stretch, so the loop starts at index 1 and deletes
    // the one at 0.
    holder->addStretch(0);
    // Only one trailing stretch: drop any left from earlier contents.
    for (int i = holder->count() - 2; i >= 0; --i)
        if (holder->itemAt(i)->spacerItem()) delete holder->takeAt(i);
    sideContent_ = content;
    content->show();
}

void OrvaneSettingsTabs::buildTop() {
    body_ = new QWidget(this);
    column_ = new QVBoxLayout(body_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    auto *strip = new Strip(Qt::BottomEdge, body_);
    strip->setObjectName(QStringLiteral("orvane-settings-topstrip"));
    auto *stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(6, 0, 6, 1);
    topBar_ = new QTabBar(strip);
    topBar_->setObjectName(QStringLiteral("orvane-settings-topbar"));
    topBar_->setExpanding(false);
    topBar_->setUsesScrollButtons(true);
    topBar_->setDrawBase(false);
    topBar_->setElideMode(Qt::ElideNone);
    topBar_->setIconSize(QSize(kTopIcon, kTopIcon));
    topBar_->installEventFilter(this);
    const QPalette pal = palette();
    const QColor primary = pal.color(QPalette::Highlight);
    const QColor secondary = pal.color(QPalette::PlaceholderText);
    // The style's height excludes the border: 46 - 2 = 44, plus the 2 pixels of underline, makes
    // 46. The first arg() fills %1 and the second call fills %2 to %4, with %3 used twice.
    topBar_->setStyleSheet(
        QStringLiteral("QTabBar { background: transparent; }"
                       "QTabBar::tab { height: %1px; padding: 0 12px; border: none; border-bottom: 2px solid transparent;"
                       " background: transparent; color: %2; font-size: 14px; font-weight: 500; }"
                       "QTabBar::tab:selected { color: %3; font-weight: 700; border-bottom: 2px solid %3; }"
                       "QTabBar QToolButton { background: %4; border: none; }")
            .arg(kTopTabHeight - 2)
            .arg(secondary.name(), primary.name(), pal.color(QPalette::Base).name()));
    const qreal dpr = devicePixelRatioF();
    for (const OrvaneSettingsTab &tab : tabs_) {
        QIcon icon;
        if (!tab.icon.isNull()) {
            // The tab bar draws the On state for its selected tab and Off for the others, so the
            // icon changes colour together with the title.
            icon.addPixmap(tinted(tab.icon, kTopIcon, secondary, dpr), QIcon::Normal, QIcon::Off);
            icon.addPixmap(tinted(tab.icon, kTopIcon, primary, dpr), QIcon::Normal, QIcon::On);
        }
        const int i = topBar_->addTab(icon, entryText(tab));
        topBar_->setTabData(i, tab.key);
    }
    stripRow->addWidget(topBar_, 0, Qt::AlignLeft | Qt::AlignBottom);
    stripRow->addStretch(1);
    column_->addWidget(strip);
    pages_ = new QStackedWidget(body_);
    pages_->setObjectName(QStringLiteral("orvane-settings-pages"));
    // One placeholder for each tab keeps stack positions equal to tab indexes. A null entry in
    // topPages_ marks a page that is still to be built.
    for (int i = 0; i < tabs_.size(); ++i) {
        pages_->addWidget(new QWidget);  // built when first shown
        topPages_ << QPointer<QWidget>();
    }
    column_->addWidget(pages_, 1);
    layout()->addWidget(body_);
    body_->show();
    {
        const QSignalBlocker quiet(topBar_);
        topBar_->setCurrentIndex(index_);
    }
    // Connected only after the tabs are added and the index is set. The first tab added to an
    // empty bar becomes current and signals it, which would otherwise reset index_ to 0.
    connect(topBar_, &QTabBar::currentChanged, this, [this](int i) { select(i); });
    showTopPage(index_);
}

void OrvaneSettingsTabs::showTopPage(int index) {
    if (!pages_ || index < 0 || index >= topPages_.size()) return;
    if (!topPages_[index]) {
        QWidget *page = tabs_[index].builder ? tabs_[index].builder() : nullptr;
        // A tab without content gets an empty page, so its slot counts as built and is not tried
        // again.
        if (!page) page = new QWidget;
        QWidget *placeholder = pages_->widget(index);
        // The page goes in at the placeholder's position and pushes it up by one; removing the
        // placeholder then puts the later pages back at their own indexes. removeWidget() does not
        // delete, hence the explicit delete.
        pages_->insertWidget(index, page);
        pages_->removeWidget(placeholder);
        delete placeholder;
        topPages_[index] = page;
    }
    pages_->setCurrentIndex(index);
    // After a click the bar is already there. After a call by key it has to follow, with its
    // signals blocked so that the move does not come back through select().
    if (topBar_->currentIndex() != index) {
        const QSignalBlocker quiet(topBar_);
        topBar_->setCurrentIndex(index);
    }
}

} // namespace orvane_settings
