/*
 * Builds the wiki's main page: a tab strip, a search field, filter chips, two banners and a body
 * that holds an error, a spinner, search results, news or topic tiles. The index, the results, the
 * current tab and the filter values are its state; a handler changes a field first and then
 * rebuilds the widgets from it. Two coroutines fill that state, load() with the index and
 * runSearch() with results, and each takes a generation number before it waits and drops its
 * answer if the number has moved on. Typed text, chips and tabs come back through onQuery(),
 * setFilter() and setCurrentTab().
 */
#include "orvane_wiki/ui.h"

#include "orvane_wiki/ui_parts.h"

#include "framework/clamped_label.h"
#include "framework/task.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orvane_wiki {

namespace {

constexpr int kScreenMaxWidth = 820;
constexpr framework::Duration kSearchDebounce{350};

// The height is read once from the content's size hint, so the row must be filled before the call:
// a hint of 36 gives a strip 50 high, and chips added later would not raise it.
QScrollArea *horizontalStrip(QWidget *content) {
    auto *strip = new QScrollArea;
    strip->setWidget(content);
    strip->setWidgetResizable(true);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Where the horizontal bar takes its height from the viewport, the extra 14 pixels keep it
    // from cutting into the row, which could not be scrolled down to, as the vertical bar is off.
    strip->setFixedHeight(content->sizeHint().height() + 14);
    return strip;
}

QScrollArea *verticalPage(QWidget *content, const QString &name) {
    auto *page = new QScrollArea;
    page->setObjectName(name);
    page->setWidget(content);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    return page;
}

// A rounded chip: its icon (when it has one) and text, then a drop-down arrow
// while its menu has no value chosen; tinted and outlined in the primary
// colour once one is.
class FilterChip : public QToolButton {
public:
    FilterChip() {
        // paintEvent() reads underMouse(); with this attribute Qt repaints the chip when the
        // pointer enters or leaves.
        setAttribute(Qt::WA_Hover);
        // Checking a chip that has a menu removes its arrow, 20 pixels of the hint, so the layout
        // has to ask again.
        connect(this, &QToolButton::toggled, this, [this] { updateGeometry(); });
    }
    // An unchecked chip with a menu, no icon and a text 80.3 wide asks for 12 + 0 + 81 + 20 + 12 =
    // 125 pixels; checked, it asks for 105. A font 17 high gives 29, raised to 32; one 24 high
    // gives 36.
    QSize sizeHint() const override {
        // The exact advance, rounded up: the rounded one can be a fraction short, and the text would be elided.
        const QFontMetricsF fm(font());
        const int textWidth = int(std::ceil(fm.horizontalAdvance(text())));
        return {kPad + lead() + textWidth + trail() + kPad, std::max(32, int(std::ceil(fm.height())) + 12)};
    }
    // A layout may not squeeze the chip below its full text; a row that is too wide scrolls in its
    // strip instead.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The hint is measured with the current font, so a new font or style makes the size known to
    // the layout out of date.
    void changeEvent(QEvent *event) override {
        QToolButton::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) updateGeometry();
    }
    // Draws the whole chip without calling the base class, so a state such as disabled or pressed
    // looks no different unless it is drawn here.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        const QColor ink = on ? parts::primary(this) : palette().color(QPalette::WindowText);
        QColor fill = on ? parts::primary(this) : palette().color(QPalette::Base);
        // A checked chip is a tint of the primary colour, 12 % or 18 % under the mouse; an
        // unchecked one swaps its base colour for the alternate one.
        if (on) fill.setAlphaF(underMouse() ? 0.18 : 0.12);
        else if (underMouse()) fill = palette().color(QPalette::AlternateBase);
        p.setPen(QPen(on || hasFocus() ? parts::primary(this) : parts::outline(this), hasFocus() ? 2 : 1));
        p.setBrush(fill);
        // A pen is centred on the outline, so the 2 pixel focus pen reaches 1 pixel outside it;
        // the inset of 1 keeps that stroke within the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
        const int top = (height() - kIcon) / 2;
        if (lead() > 0) p.drawPixmap(kPad, top, icon().pixmap(kIcon, kIcon));
        // Takes off the same parts that sizeHint() adds, so at the hinted width the box is exactly
        // the rounded-up text width.
        const QRect textBox = rect().adjusted(kPad + lead(), 0, -kPad - trail(), 0);
        p.setPen(ink);
        p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
        if (trail() > 0)
            p.drawPixmap(width() - kPad - kIcon, top, parts::glyphIcon(parts::glyph::kChevronDown, ink, kIcon).pixmap(kIcon, kIcon));
    }

private:
    static constexpr int kPad = 12, kIcon = 16, kGap = 4;
    // lead() and trail() serve both sizeHint() and paintEvent(); a change to the spacing belongs
    // here, or the measured and the drawn chip drift apart.
    int lead() const { return icon().isNull() ? 0 : kIcon + kGap; }
    int trail() const { return menu() && !isChecked() ? kGap + kIcon : 0; }
};

// A filter chip with its menu: "All" first, then every option; the current one ticked.
QToolButton *filterMenu(const QString &name, const QString &label, const QString &value, const QString &all,
                        const QList<QPair<QString, QString>> &options, std::function<void(QString)> changed) {
    auto *chip = new FilterChip;
    chip->setObjectName(name);
    chip->setToolTip(label);
    // In this mode a mouse press opens the menu instead of clicking the button, so the press does
    // not flip the checked state, which stands for "a value is chosen".
    chip->setPopupMode(QToolButton::InstantPopup);
    chip->setCheckable(true);
    chip->setChecked(!value.isEmpty());
    // With the label "Role", the value "admin" and an option {admin, Administrator}, the chip
    // reads "Role: Administrator". A value that no option lists is shown as it is.
    QString shown = label;
    if (!value.isEmpty()) {
        QString display = value;
        for (const auto &[v, text] : options)
            if (v == value) display = text;
        shown = label + QStringLiteral(": ") + display;
    }
    chip->setText(shown);
    chip->setToolButtonStyle(Qt::ToolButtonTextOnly);
    chip->setProperty("selected", !value.isEmpty());
    // The chip owns the menu, and the menu owns the group and the actions, so deleting the chip
    // frees them all.
    auto *menu = new QMenu(chip);
    menu->setObjectName(name + QStringLiteral("_menu"));
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 24px 0 32px; }"));
    // An action group is exclusive by default: ticking one row unticks the others.
    auto *group = new QActionGroup(menu);
    // The "All" row carries an empty value, the same value an unset filter has. It is therefore
    // ticked while nothing is chosen, and choosing it clears the filter.
    QList<QPair<QString, QString>> rows = {{QString(), all}};
    rows << options;
    for (const auto &[v, text] : rows) {
        QAction *action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(v == value);
        action->setData(v);
        group->addAction(action);
        // Queued: the change rebuilds the bar that holds this chip and its menu.
        QObject::connect(action, &QAction::triggered, chip, [changed, v = v] { changed(v); }, Qt::QueuedConnection);
    }
    // setMenu() does not take ownership; the parent given to the menu above does that.
    chip->setMenu(menu);
    return chip;
}

} // namespace

// s_ is built from the member wiki_, as the parameter has been moved from by then; this needs
// wiki_ declared before s_ in the class. The bars, banners and body layout must all exist before
// the first render(), which uses every one of them.
OrvaneWikiScreen::OrvaneWikiScreen(OrvaneWiki wiki, QWidget *parent)
    : QWidget(parent), wiki_(std::move(wiki)), s_(wiki_.resolveLanguage()) {
    setObjectName(QStringLiteral("orvane_wiki_screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(parts::appBar(s_.t(QStringLiteral("screen")), this));
    tabBar_ = new QWidget;
    outer->addWidget(tabBar_);

    auto *column = new QWidget;
    auto *lines = new QVBoxLayout(column);
    lines->setContentsMargins(16, 8, 16, 0);
    lines->setSpacing(8);
    query_ = new QLineEdit;
    query_->setObjectName(QStringLiteral("orvane_wiki_search"));
    query_->setPlaceholderText(s_.t(QStringLiteral("search")));
    query_->addAction(parts::glyphIcon(parts::glyph::kSearch, parts::muted(this), 18), QLineEdit::LeadingPosition);
    QAction *clear = query_->addAction(parts::glyphIcon(parts::glyph::kClose, parts::muted(this), 18), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("orvane_wiki_search_clear"));
    clear->setToolTip(s_.t(QStringLiteral("close")));
    clear->setVisible(false);
    // Clearing the field emits textChanged, so this button leaves search mode by the same path as
    // deleting the text by hand.
    connect(clear, &QAction::triggered, this, [this] { query_->clear(); });
    connect(query_, &QLineEdit::textChanged, this, [this, clear](const QString &text) {
        clear->setVisible(!text.isEmpty());
        onQuery(text);
    });
    // Searches at once. Without the stop, the timer started by the last keystroke would run the
    // same search a second time.
    connect(query_, &QLineEdit::returnPressed, this, [this] {
        debounce_.stop();
        framework::detach(runSearch(), QStringLiteral("orvane_wiki search"));
    });
    lines->addWidget(query_);
    filterBar_ = new QWidget;
    lines->addWidget(filterBar_);
    offlineBanner_ = parts::banner(parts::glyph::kCloudOff, s_.t(QStringLiteral("offline")), QStringLiteral("orvane_wiki_offline"));
    lines->addWidget(offlineBanner_);
    langBanner_ = parts::banner(parts::glyph::kTranslate, s_.t(QStringLiteral("lang_fallback")),
                                QStringLiteral("orvane_wiki_lang_fallback"));
    lines->addWidget(langBanner_);
    auto *holder = new QWidget;
    bodyHolder_ = new QVBoxLayout(holder);
    bodyHolder_->setContentsMargins(0, 0, 0, 0);
    lines->addWidget(holder, 1);
    outer->addWidget(parts::centred(column, kScreenMaxWidth), 1);

    // runSearch() reads the field when the timer fires, so it searches for the text as it stands
    // then, not as it was at the first keystroke.
    debounce_.setCallback([this] { framework::detach(runSearch(), QStringLiteral("orvane_wiki search")); });
    auto *reload = new QShortcut(QKeySequence::Refresh, this);
    // The refresh key works while the focus is on this screen or inside it, so other widgets in
    // the same window do not trigger a reload here.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { refresh(); });

    render();
    refresh();
}

// The timer's callback captures this, so a waiting search must be called off before the members
// go.
OrvaneWikiScreen::~OrvaneWikiScreen() { debounce_.stop(); }

QString OrvaneWikiScreen::currentTab() const { return tab_; }

// An unknown name or the current tab changes nothing. Filters and banners do not depend on the
// tab, so they are left standing.
void OrvaneWikiScreen::setCurrentTab(const QString &tab) {
    if (!wikiTabs().contains(tab) || tab == tab_) return;
    tab_ = tab;
    renderTabs();
    renderBody();
}

void OrvaneWikiScreen::refresh() { framework::detach(load(), QStringLiteral("orvane_wiki index")); }

// Runs up to the co_await within the caller, as a QCoro task starts at once, and finishes later
// from the event loop. An index from an earlier load stays on show during the wait; a failure then
// removes it and leaves the error view.
QCoro::Task<void> OrvaneWikiScreen::load() {
    // Lives in the coroutine's frame, not in the screen, so it can still be tested after the
    // screen is deleted.
    const QPointer<OrvaneWikiScreen> self(this);
    // If two refreshes overlap, the first holds 1 and the second 2; when the first answer arrives
    // the counter says 2, and that answer is dropped.
    const int generation = ++loadGeneration_;
    error_ = false;
    render();
    // A copy in the coroutine's frame, so the object the call runs on outlives the screen if that
    // is closed during the wait.
    const OrvaneWiki wiki = wiki_;
    const std::optional<WikiLoad<WikiIndex>> got = co_await wiki.index();
    if (!self || generation != loadGeneration_) co_return;  // closed, or a newer load is on its way
    index_ = got ? std::optional<WikiIndex>(got->data) : std::nullopt;
    offline_ = got && got->stale;
    error_ = !got;
    // A role the new index no longer lists would go on filtering the tiles while no row of the
    // menu showed it as ticked.
    if (index_ && !index_->roles.contains(role_)) role_.clear();
    // Moves off an empty tab to the first one, in wikiTabs() order, that has something: counts of
    // 0, 0, 3 select the third. If all are empty, tab_ stays as it was.
    if (index_ && index_->countFor(tab_) == 0) {
        for (const QString &tab : wikiTabs())
            if (index_->countFor(tab) > 0) {
                tab_ = tab;
                break;
            }
    }
    render();
    // Emitted after a failed load too, but not for one that was dropped above.
    emit loadFinished();
}

// Each change starts the 350 ms wait again, so a word typed quickly leads to one search. Blank
// text leaves search mode without waiting; the timer still fires later, and runSearch() then finds
// nothing to do.
void OrvaneWikiScreen::onQuery(const QString &text) {
    debounce_.stop();
    debounce_.start(kSearchDebounce);
    if (text.trimmed().isEmpty()) endSearchMode();
}

void OrvaneWikiScreen::endSearchMode() {
    // An answer still on its way is dropped, and nothing is searching any more.
    ++searchGeneration_;
    // Read before the reset below. Without a change there is no render, so blanking the field
    // outside a search does not rebuild the page.
    const bool changed = results_ || searching_;
    results_.reset();
    searching_ = false;
    if (changed) render();
}

// Takes its query from the field and its filters from the members, so Return, the timer and the
// filter handlers can all call it the same way. With a blank field it just ends search mode.
QCoro::Task<void> OrvaneWikiScreen::runSearch() {
    const QString query = query_->text().trimmed();
    if (query.isEmpty()) {
        endSearchMode();
        co_return;
    }
    const QPointer<OrvaneWikiScreen> self(this);
    const int generation = ++searchGeneration_;
    // Earlier results are kept here; renderBody() leaves them on show until the new answer comes,
    // and shows the spinner if there are none.
    searching_ = true;
    render();
    const OrvaneWiki wiki = wiki_;
    const WikiLoad<QList<WikiTopicCard>> got = co_await wiki.search(query, index_, platform_, role_, screen_);
    // Must come before the next check, which reads a member of the screen.
    if (!self) co_return;
    // searching_ is left alone here, since whoever raised the number has already set it to suit.
    if (generation != searchGeneration_) co_return;  // a newer search (or the end of search mode) took over
    // During the 350 ms wait the text has changed but no new search has raised the generation, so
    // the text itself has to be compared.
    if (query_->text().trimmed() != query) {
        // The field changed meanwhile: this answer is dropped, and its search is over.
        searching_ = false;
        render();
        co_return;
    }
    results_ = got.data;
    searching_ = false;
    // A stale answer switches the banner on, but a fresh one does not switch it off: the index on
    // show may still be stale, and load() sets the flag for that.
    if (got.stale) offline_ = true;
    render();
    emit searchFinished();
}

// An empty value removes the filter; an unknown name is ignored. The render applies the value to
// the chips and tab page at once, and the search then repeats any typed query with the new filter.
void OrvaneWikiScreen::setFilter(const QString &which, const QString &value) {
    if (which == u"screen") screen_ = value;
    else if (which == u"role") role_ = value;
    else if (which == u"platform") platform_ = value;
    else return;
    render();
    framework::detach(runSearch(), QStringLiteral("orvane_wiki search"));
}

void OrvaneWikiScreen::clearFilters() {
    screen_.clear();
    role_.clear();
    platform_.clear();
    render();
    framework::detach(runSearch(), QStringLiteral("orvane_wiki search"));
}

// The two bars and the body are built anew each time, so no pointer to a widget inside them may be
// kept across a call. The search field lies outside them and keeps its text and cursor.
void OrvaneWikiScreen::render() {
    renderTabs();
    renderFilters();
    offlineBanner_->setVisible(offline_);
    langBanner_->setVisible(index_ && index_->langFallback);
    renderBody();
}

void OrvaneWikiScreen::renderTabs() {
    // The strip gives way once results exist; during a first search, before any answer, it is
    // still there.
    const bool shown = index_ && !results_;
    parts::clearLayout(tabBar_);
    tabBar_->setVisible(shown);
    if (!shown) return;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 0, 12, 0);
    line->setSpacing(4);
    for (const QString &tab : wikiTabs()) {
        auto *chip = new parts::ClickFrame;
        chip->setObjectName(QStringLiteral("orvane_wiki_tab_") + tab);
        const bool current = tab == tab_;
        chip->setProperty("selected", current);
        const QColor colour = current ? parts::primary(this) : palette().color(QPalette::WindowText);
        // The selector names this one chip, so the underline does not spread to the labels inside
        // it.
        chip->setStyleSheet(current ? QStringLiteral("#orvane_wiki_tab_%1 { border-bottom: 2px solid palette(highlight); }").arg(tab)
                                    : QString());
        auto *inside = new QHBoxLayout(chip);
        inside->setContentsMargins(10, 8, 10, 8);
        inside->setSpacing(6);
        inside->addWidget(parts::iconLabel(parts::tabGlyph(tab), 16, colour));
        QLabel *name = parts::textLabel(s_.tab(tab), 14, current ? 700 : 500, colour);
        name->setWordWrap(false);
        inside->addWidget(name);
        if (const int count = index_->countFor(tab); count > 0) {
            QLabel *number = parts::textLabel(QString::number(count), 11, 500, parts::muted(this));
            number->setWordWrap(false);
            inside->addWidget(number);
        }
        connect(chip, &parts::ClickFrame::clicked, this, [this, tab] { setCurrentTab(tab); });
        line->addWidget(chip);
    }
    line->addStretch(1);
    // A widget accepts one layout at a time, so this relies on clearLayout() above having removed
    // the one from the last pass.
    auto *holder = new QVBoxLayout(tabBar_);
    holder->setContentsMargins(0, 0, 0, 0);
    // Comes after the loop because the strip takes its height from the finished row.
    QScrollArea *strip = horizontalStrip(row);
    holder->addWidget(strip);
    // A layout shows a child added to an already visible parent only on a later pass of the event
    // loop; this shows it now.
    strip->show();
}

// A chip for screens or platforms needs at least two choices, while one role is enough. With one
// screen, one platform and one role, the bar holds the role chip alone, plus the clear chip once a
// filter is set.
void OrvaneWikiScreen::renderFilters() {
    parts::clearLayout(filterBar_);
    auto *holder = new QVBoxLayout(filterBar_);
    holder->setContentsMargins(0, 0, 0, 0);
    filterBar_->setVisible(index_.has_value());
    if (!index_) return;
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    int items = 0;
    const QString all = s_.t(QStringLiteral("all"));
    if (index_->screens.size() >= 2) {
        QList<QPair<QString, QString>> options;
        for (const WikiFacet &f : index_->screens) options.append({f.id, wiki_.screenLabel(f.id, s_.lang(), index_)});
        line->addWidget(filterMenu(QStringLiteral("orvane_wiki_filter_screen"), s_.t(QStringLiteral("filter_screen")), screen_, all,
                                   options, [this](const QString &v) { setFilter(QStringLiteral("screen"), v); }));
        ++items;
    }
    if (!index_->roles.isEmpty()) {
        QList<QPair<QString, QString>> options;
        for (const QString &r : index_->roles) options.append({r, s_.t(QStringLiteral("role_") + r)});
        line->addWidget(filterMenu(QStringLiteral("orvane_wiki_filter_role"), s_.t(QStringLiteral("filter_role")), role_, all,
                                   options, [this](const QString &v) { setFilter(QStringLiteral("role"), v); }));
        ++items;
    }
    if (index_->platforms.size() >= 2) {
        QList<QPair<QString, QString>> options;
        for (const QString &p : index_->platforms) options.append({p, s_.t(QStringLiteral("platform_") + p)});
        line->addWidget(filterMenu(QStringLiteral("orvane_wiki_filter_platform"), s_.t(QStringLiteral("filter_platform")),
                                   platform_, all, options, [this](const QString &v) { setFilter(QStringLiteral("platform"), v); }));
        ++items;
    }
    if (!screen_.isEmpty() || !role_.isEmpty() || !platform_.isEmpty()) {
        // Has no menu and is not checkable, so the chip's painting gives it an icon on the left
        // and no arrow.
        auto *clear = new FilterChip;
        clear->setObjectName(QStringLiteral("orvane_wiki_filter_clear"));
        clear->setIcon(parts::glyphIcon(parts::glyph::kFilterOff, palette().color(QPalette::WindowText), 16));
        clear->setText(s_.t(QStringLiteral("clear")));
        // Queued, as clearFilters() rebuilds the bar that this chip sits in, and the chip must not
        // go while its own signal is being delivered.
        connect(clear, &QToolButton::clicked, this, [this] { clearFilters(); }, Qt::QueuedConnection);
        line->addWidget(clear);
        ++items;
    }
    line->addStretch(1);
    if (items == 0) {
        // The row has not been given a parent yet, so nothing else would free it.
        delete row;
        filterBar_->setFixedHeight(4);
        return;
    }
    // The fixed height of 4 from an earlier empty pass set both limits; unless both are lifted,
    // returning chips would be squeezed into 4 pixels.
    filterBar_->setMinimumHeight(0);
    filterBar_->setMaximumHeight(QWIDGETSIZE_MAX);
    QScrollArea *strip = horizontalStrip(row);
    holder->addWidget(strip);
    strip->show();
}

// A height of 0 sets no minimum, which suits a label that fills the body itself; inside a
// scrolling page the callers ask for 260.
QWidget *OrvaneWikiScreen::emptyView(const QString &text, int height) {
    QLabel *label = parts::textLabel(text, 14, 400, parts::muted(this));
    label->setObjectName(QStringLiteral("orvane_wiki_empty"));
    label->setAlignment(Qt::AlignCenter);
    if (height > 0) label->setMinimumHeight(height);
    return label;
}

// The order of the cases matters: an error wins over everything, and the test for a missing index
// comes before the search, news and tab pages, since newsList() and tabPage() read index_ without
// checking it.
void OrvaneWikiScreen::renderBody() {
    if (body_) {
        bodyHolder_->removeWidget(body_);
        // Hidden at once so that old and new are not both visible, but deleted later: the retry
        // button of the error view leads here through refresh() and load() while its own click is
        // still being handled.
        body_->hide();
        body_->deleteLater();
    }
    QWidget *next = nullptr;
    if (error_) {
        next = parts::errorView(s_, [this] { refresh(); });
    } else if (!index_) {
        next = parts::progress();
    } else if (results_ || searching_) {
        // Past this test results_ holds a value: either nothing is searching, and then the outer
        // condition needs results_, or there are results from before. The branches below may
        // therefore dereference it.
        if (searching_ && (!results_ || results_->isEmpty())) {
            next = parts::progress();
        } else if (results_->isEmpty()) {
            next = emptyView(s_.t(QStringLiteral("no_results"), {{QStringLiteral("q"), query_->text().trimmed()}}), 0);
        } else {
            auto *content = new QWidget;
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 4, 0, 16);
            QLabel *count = parts::textLabel(s_.t(QStringLiteral("results"), {{QStringLiteral("n"), QString::number(results_->size())}}),
                                             13, 600, parts::muted(this));
            count->setObjectName(QStringLiteral("orvane_wiki_results"));
            column->addWidget(count);
            for (const WikiTopicCard &card : *results_) column->addWidget(tile(card, true));
            column->addStretch(1);
            next = verticalPage(content, QStringLiteral("orvane_wiki_search_page"));
        }
    } else if (tab_ == u"news") {
        next = verticalPage(newsList(), QStringLiteral("orvane_wiki_page_news"));
    } else {
        next = verticalPage(tabPage(tab_), QStringLiteral("orvane_wiki_page_") + tab_);
    }
    body_ = next;
    bodyHolder_->addWidget(body_, 1);
    body_->show();
}

// Keeps the index's card order. Only the "screens" tab is grouped under headings, and only with no
// screen filter set, as a chosen screen would leave little to group.
QWidget *OrvaneWikiScreen::tabPage(const QString &tab) {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 16);
    QList<WikiTopicCard> cards;
    for (const WikiTopicCard &c : index_->topics)
        if (c.matches(platform_, role_, tab, screen_)) cards << c;
    if (cards.isEmpty()) {
        column->addWidget(emptyView(s_.t(QStringLiteral("empty")), 260));
    } else if (tab != u"screens" || !screen_.isEmpty()) {
        for (const WikiTopicCard &c : cards) column->addWidget(tile(c, false));
    } else {
        // Grouped by their screen, the groups in the order of their first cards.
        QStringList order;
        // Cards with the topics b, a, b give the order b, a; the first group then holds the first
        // and third cards.
        for (const WikiTopicCard &c : cards)
            if (!order.contains(c.topic)) order << c.topic;
        for (const QString &topic : order) {
            QLabel *heading = parts::textLabel(wiki_.screenLabel(topic, s_.lang(), index_), 14, 700, parts::primary(this));
            heading->setObjectName(QStringLiteral("orvane_wiki_group"));
            heading->setContentsMargins(4, 12, 0, 4);
            column->addWidget(heading);
            for (const WikiTopicCard &c : cards)
                if (c.topic == topic) column->addWidget(tile(c, false));
        }
    }
    column->addStretch(1);
    return content;
}

// showTab adds the tab's name above the title. Search results use it, because a search is not
// limited to one tab and its cards can come from several.
QWidget *OrvaneWikiScreen::tile(const WikiTopicCard &card, bool showTab) {
    auto *row = new parts::ClickFrame;
    row->setObjectName(QStringLiteral("orvane_wiki_topic_") + card.slug);
    // shownSlugs() reads this property, together with the prefix of the object name, to find the
    // tiles.
    row->setProperty("slug", card.slug);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    const QColor tint = parts::withAlpha(parts::primary(this), 0.10);
    // Holds card by reference, which is fine while it is called within tile(); the click handler
    // below must not use it.
    const auto tabBox = [this, &card, tint] {
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("orvane_wiki_tile_icon"));
        box->setStyleSheet(
            QStringLiteral("#orvane_wiki_tile_icon { background: %1; border-radius: 12px; }").arg(parts::cssColor(tint)));
        auto *centre = new QVBoxLayout(box);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(parts::iconLabel(parts::tabGlyph(card.tab), 24, parts::primary(this)), 0, Qt::AlignCenter);
        return box;
    };
    QWidget *square = nullptr;
    if (card.thumb) {
        square = new WikiImage(wiki_, *card.thumb, WikiImage::Fit::Cover, Qt::AlignTop | Qt::AlignLeft, tabBox());
    } else {
        square = tabBox();
    }
    // Thumbnail and icon get the same square, so the titles line up whichever a card has.
    square->setFixedSize(56, 56);
    line->addWidget(square, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (showTab) texts->addWidget(parts::textLabel(s_.tab(card.tab), 11, 600, parts::primary(this)));
    QLabel *title = parts::textLabel(card.title, 15, 700);
    title->setObjectName(QStringLiteral("orvane_wiki_tile_title"));
    texts->addWidget(title);
    // A snippet replaces the summary whenever it is present, even when empty; an empty one leaves
    // the tile without a second text.
    const QString sub = card.snippet ? *card.snippet : card.summary;
    if (!sub.isEmpty()) {
        auto *summary = new framework::ClampedLabel(sub, 2);
        parts::styleTextLabel(summary, 12, 400, parts::muted(this));
        summary->setObjectName(QStringLiteral("orvane_wiki_tile_summary"));
        summary->setToolTip(sub);
        texts->addWidget(summary);
    }
    line->addLayout(texts, 1);
    line->addWidget(parts::iconLabel(parts::glyph::kChevronRight, 18, parts::muted(this)), 0, Qt::AlignVCenter);
    const QString slug = card.slug;
    // The handler needs its own copy: card refers to an element of the index, the results or a
    // local list, which may be gone by the time of the click.
    const WikiTopicCard copy = card;
    connect(row, &parts::ClickFrame::clicked, this, [this, slug, copy] {
        framework::detach(OrvaneWikiNav::openTopic(wiki_, this, slug, copy), QStringLiteral("orvane_wiki topic"));
    });
    return row;
}

// Lists the releases in the index's order; the filters for screen, role and platform do not apply
// here.
QWidget *OrvaneWikiScreen::newsList() {
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 16);
    if (index_->news.isEmpty()) {
        column->addWidget(emptyView(s_.t(QStringLiteral("empty")), 260));
        column->addStretch(1);
        return content;
    }
    const bool dark = parts::isDark(this);
    for (const WikiNewsRelease &release : index_->news) {
        auto *head = new QHBoxLayout;
        QLabel *version = parts::textLabel(s_.t(QStringLiteral("version"), {{QStringLiteral("v"), release.version}}), 16, 700);
        version->setObjectName(QStringLiteral("orvane_wiki_release"));
        version->setWordWrap(false);
        head->addWidget(version);
        if (!release.date.isEmpty()) head->addWidget(parts::textLabel(release.date, 12, 400, parts::muted(this)));
        head->addStretch(1);
        column->addSpacing(8);
        column->addLayout(head);
        for (const WikiNewsItem &item : release.items) {
            // Types other than "new" and "fixed" keep the primary colour. Those two have a lighter
            // shade for the dark theme and a darker one for the light theme.
            QColor colour = parts::primary(this);
            if (item.type == u"new") colour = QColor(dark ? 0x6DD58C : 0x1E7E34);
            else if (item.type == u"fixed") colour = QColor(dark ? 0xFFB86B : 0xB35C00);
            auto *row = new QHBoxLayout;
            auto *texts = new QVBoxLayout;
            QLabel *pill = parts::textLabel(s_.t(QStringLiteral("news_") + item.type), 12, 700, colour);
            pill->setObjectName(QStringLiteral("orvane_wiki_news_pill"));
            pill->setProperty("colour", colour.name());
            pill->setWordWrap(false);
            const QColor back = parts::withAlpha(colour, 0.12);
            pill->setStyleSheet(QStringLiteral("#orvane_wiki_news_pill { background: %1; border-radius: 9px; padding: 2px 8px; }")
                                    .arg(parts::cssColor(back)));
            // Maximum stops the pill from growing past its hint, so the tinted background hugs the
            // word instead of filling the column.
            pill->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
            texts->addWidget(pill, 0, Qt::AlignLeft);
            texts->addWidget(parts::textLabel(item.text, 14, 400));
            texts->addStretch(1);
            row->addLayout(texts, 1);
            if (item.image) {
                auto *thumb = new WikiImage(wiki_, *item.image, WikiImage::Fit::Cover, Qt::AlignCenter);
                thumb->setObjectName(QStringLiteral("orvane_wiki_news_image"));
                thumb->setFixedSize(84, 120);
                thumb->setCursor(Qt::PointingHandCursor);
                const QString src = *item.image;
                connect(thumb, &WikiImage::clicked, this, [this, src] {
                    framework::detach(wikiZoom(this, src, wiki_, s_), QStringLiteral("orvane_wiki zoom"));
                });
                row->addWidget(thumb, 0, Qt::AlignTop);
            }
            column->addSpacing(6);
            column->addLayout(row);
        }
    }
    column->addStretch(1);
    return content;
}

// Reads the built widgets rather than the state, so the list reflects the current tab, filters and
// search. A news page has no tiles and gives an empty list.
QStringList OrvaneWikiScreen::shownSlugs() const {
    QStringList slugs;
    if (!body_) return slugs;
    for (const QWidget *w : body_->findChildren<QWidget *>())
        if (w->objectName().startsWith(QLatin1String("orvane_wiki_topic_")) && w->property("slug").isValid())
            slugs << w->property("slug").toString();
    return slugs;
}

} // namespace orvane_wiki
