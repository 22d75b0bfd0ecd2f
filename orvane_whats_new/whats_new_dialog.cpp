/*
 * Shows release notes as a card with one page per item, over a dimmed background. The constructor
 * flattens the releases into pages_ and builds the widgets, and from then on index_ is the one
 * record of where the reader is. Buttons and swipes both call go, which checks and stores the
 * index, and refresh then brings the title, pager, markers, count and buttons into line with it.
 * Closing goes through finish, which hands the state of the box to the navigator. Clicks on images
 * arrive separately, through the event filter.
 */
#include "orvane_whats_new/whats_new_dialog.h"

#include "orvane_whats_new/orvane_whats_new.h"
#include "orvane_whats_new/whats_new_image.h"
#include "orvane_whats_new/whats_new_pager.h"
#include "orvane_whats_new/whats_new_visuals.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/tween.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orvane_whats_new {

namespace {

// The most height the text may take below the image in the narrow layout; longer text scrolls.
constexpr int kTextBlockHeight = 132;

// The area beside the box flips it, as a tap on its text would.
class DontShowRow : public QWidget {
public:
    DontShowRow(QCheckBox *box, QWidget *parent) : QWidget(parent), box_(box) {}

protected:
    // Presses on the label beside the box are not handled there and reach this row. Using toggle
    // makes the box emit toggled as a click on it would, so the dialog's dontShow_ follows.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton) box_->toggle();
    }

private:
    QCheckBox *box_;
};

QLabel *wrapped(const QString &text, const char *name, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    // Without this QLabel guesses the format, and a note containing something like <b> could be
    // shown as markup instead of as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// One page marker: short and quiet, or long in the primary colour for the
// page on screen, changing between the two over 200 ms.
class WhatsNewPageMarker : public QWidget {
public:
    static constexpr framework::Duration kChange{200};
    static constexpr int kShort = 6, kLong = 18;

    // The tween runs from 0 (quiet) to 1 (current) and calls apply as it changes; width and colour
    // are both taken from that one value, so they stay in step.
    explicit WhatsNewPageMarker(QWidget *parent)
        : QWidget(parent), tween_([this](double) { apply(); }) {
        setObjectName(QStringLiteral("whats-new-marker"));
        setFixedSize(kShort, 6);
    }
    void setColors(const QColor &quiet, const QColor &current) {
        quiet_ = quiet;
        current_ = current;
        update();
    }
    void setCurrent(bool current, bool animate) {
        if (animate) tween_.animateTo(current ? 1 : 0, kChange);
        else tween_.jumpTo(current ? 1 : 0);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const double t = tween_.value();
        // Mixes each channel separately: t = 0 gives the quiet colour, 1 the current one, 0.5 the
        // middle of the two.
        const QColor c = QColor::fromRgbF(float(quiet_.redF() + (current_.redF() - quiet_.redF()) * t),
                                          float(quiet_.greenF() + (current_.greenF() - quiet_.greenF()) * t),
                                          float(quiet_.blueF() + (current_.blueF() - quiet_.blueF()) * t));
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The radius is half the height of 6, so a short marker is a circle and a long one has
        // round ends.
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    void apply() {
        // Halfway through the change the width is 6 + 12 * 0.5 = 12. The fixed width makes the row
        // lay itself out again, so the neighbours move along.
        setFixedWidth(int(std::lround(kShort + (kLong - kShort) * tween_.value())));
        update();
    }

    framework::Tween tween_;
    QColor quiet_, current_;
};

// A window of 800 x 400 is wide, as 800 > 520 and 400 < 560, and its pages are 400 - 24 - 150 =
// 226 high. One of 400 x 800 is not, and gets 0.56 * 800 = 448. The clamps keep the pages usable
// in very small windows and stop them growing in very large ones.
WhatsNewDialogLayout WhatsNewDialogLayout::forWindow(QSize window) {
    WhatsNewDialogLayout l;
    const int w = window.width(), h = window.height();
    l.wide = w > 1.3 * h && h < 560;
    if (l.wide) {
        l.pageHeight = std::clamp(h - 24 - 150, 120, 360);
        l.maxWidth = 820;
        l.verticalMargin = 12;
    } else {
        l.pageHeight = std::clamp(int(std::lround(0.56 * h)), 260, 520);
        l.maxWidth = 520;
        l.verticalMargin = 24;
    }
    return l;
}

// The order matters: pages_ must be filled before the pager and the markers are built from it, and
// refresh may run only once every widget it touches exists.
WhatsNewDialog::WhatsNewDialog(const OrvaneWhatsNew &controller, const QList<WhatsNewRelease> &releases,
                               const QString &language, QSize window, QWidget *parent)
    : QWidget(parent), releases_(releases), s_(language) {
    setObjectName(QStringLiteral("whats-new-dialog"));
    // Releases with 3 and 1 items give 4 pages, in that order; a release without items gives none.
    // Each page keeps its release for the version shown with it.
    for (const WhatsNewRelease &release : releases_)
        for (const WhatsNewItem &item : release.items) pages_.append(Page{release, item});
    const WhatsNewDialogLayout layout = WhatsNewDialogLayout::forWindow(window);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("whats-new-card"));
    card->setAutoFillBackground(true);
    card->setFrameShape(QFrame::StyledPanel);
    card->setMaximumWidth(layout.maxWidth);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 14);
    cardLayout->setSpacing(10);

    auto *bar = new QFrame(card);
    bar->setFixedHeight(4);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    // The automatic background fill paints with the Window role, so that role is given the
    // highlight colour.
    barPalette.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    bar->setPalette(barPalette);
    cardLayout->addWidget(bar);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 12, 0);
    auto *megaphone = new QLabel(QStringLiteral("campaign"), card);
    megaphone->setFont(whatsNewGlyphFont(GlyphStyle::Outlined, 24));
    header->addWidget(megaphone);
    title_ = wrapped(QString(), "whats-new-title", card);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    header->addWidget(title_, 1);
    auto *close = new QToolButton(card);
    close->setObjectName(QStringLiteral("whats-new-close"));
    close->setText(QStringLiteral("close"));
    close->setFont(whatsNewGlyphFont(GlyphStyle::Filled, 20));
    close->setToolTip(s_.t(QStringLiteral("close")));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &WhatsNewDialog::finish);
    header->addWidget(close);
    cardLayout->addLayout(header);

    pager_ = new WhatsNewPager(card);
    pager_->setObjectName(QStringLiteral("whats-new-pages"));
    pager_->setFixedHeight(layout.pageHeight);
    for (const Page &page : pages_) pager_->addPage(pageView(controller, page, layout.wide));
    connect(pager_, &WhatsNewPager::swiped, this, [this](int index) { go(index); });
    cardLayout->addWidget(pager_);

    auto *markerRow = new QHBoxLayout;
    markerRow->setContentsMargins(18, 0, 18, 0);
    markers_ = new QWidget(card);
    markers_->setObjectName(QStringLiteral("whats-new-markers"));
    auto *markerLayout = new QHBoxLayout(markers_);
    markerLayout->setContentsMargins(0, 0, 0, 0);
    markerLayout->setSpacing(5);
    // One marker for each page in the same order, so markerViews_[i] stands for pages_[i]; refresh
    // relies on that.
    for (int i = 0; i < pages_.size(); ++i) {
        auto *marker = new WhatsNewPageMarker(markers_);
        markerViews_.push_back(marker);
        markerLayout->addWidget(marker);
    }
    count_ = new QLabel(markers_);
    count_->setObjectName(QStringLiteral("whats-new-page-count"));
    markerLayout->addSpacing(8);
    markerLayout->addWidget(count_);
    markerRow->addStretch(1);
    markerRow->addWidget(markers_);
    markerRow->addStretch(1);
    // The count is a child of markers_, so a single page hides both together.
    markers_->setVisible(pages_.size() > 1);
    cardLayout->addLayout(markerRow);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(18, 0, 18, 0);
    box_ = new QCheckBox(card);
    box_->setObjectName(QStringLiteral("whats-new-dont-show"));
    connect(box_, &QCheckBox::toggled, this, [this](bool on) { dontShow_ = on; });
    auto *boxRow = new DontShowRow(box_, card);
    auto *boxLayout = new QHBoxLayout(boxRow);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addWidget(box_);
    boxLayout->addWidget(new QLabel(s_.t(QStringLiteral("dont_show")), boxRow));
    footer->addWidget(boxRow);
    footer->addStretch(1);
    back_ = new QPushButton(s_.t(QStringLiteral("back")), card);
    back_->setObjectName(QStringLiteral("whats-new-back"));
    back_->setFlat(true);
    connect(back_, &QPushButton::clicked, this, [this] { go(index_ - 1); });
    footer->addWidget(back_);
    next_ = new QPushButton(card);
    next_->setObjectName(QStringLiteral("whats-new-next"));
    next_->setDefault(true);
    // The last page turns this button into the closing one. With no pages at all, 0 + 1 >= 0 holds
    // and the first click closes.
    connect(next_, &QPushButton::clicked, this, [this] {
        if (index_ + 1 >= pages_.size()) finish();
        else go(index_ + 1);
    });
    footer->addWidget(next_);
    cardLayout->addLayout(footer);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(layout.sideMargin, layout.verticalMargin, layout.sideMargin, layout.verticalMargin);
    outer->addStretch(1);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    // Together with the maximum width this settles the card's size: a window 400 wide gives
    // min(520, 400 - 36) = 364, one 1000 wide gives the full 520. The inner max keeps the value
    // from going negative in a tiny window.
    card->setMinimumWidth(std::min(layout.maxWidth, std::max(0, window.width() - 2 * layout.sideMargin)));
    // The first state is set without animation, so the first marker is long from the start.
    refresh(false);
    next_->setFocus();
}

// Builds one page: the image, and beside or below it a scrolling block with the type, version,
// title and text in the dialog's language.
QWidget *WhatsNewDialog::pageView(const OrvaneWhatsNew &controller, const Page &page, bool wide) {
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("whats-new-page"));
    const QString lang = s_.lang;

    const std::optional<QString> ref = controller.imageRef(page.item);
    auto *image = new WhatsNewImage(ref, page.item.type, WhatsNewFit::Contain, s_.t(QStringLiteral("image_offline")),
                                    std::nullopt, view);
    image->setMinimumSize(64, 64);
    image->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The event filter gets only the widget, so the type travels with it as a property for the
    // enlarged view.
    image->setProperty("type", int(page.item.type));
    // Only an item with an image reference reacts to clicks; otherwise there is nothing to
    // enlarge.
    if (ref) {
        image->setCursor(Qt::PointingHandCursor);
        image->installEventFilter(this);
    }

    auto *details = new QWidget;
    auto *detailsLayout = new QVBoxLayout(details);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    auto *chipRow = new QHBoxLayout;
    chipRow->addWidget(new WhatsNewTypeChip(page.item.type, s_, details));
    // With a single release the header already names the version for every page.
    if (releases_.size() > 1) {
        auto *version = new QLabel(s_.t(QStringLiteral("version"), {{QStringLiteral("v"), page.release.version}}), details);
        version->setObjectName(QStringLiteral("whats-new-page-version"));
        chipRow->addWidget(version);
    }
    chipRow->addStretch(1);
    detailsLayout->addLayout(chipRow);
    const QString itemTitle = page.item.title ? page.item.title->resolve(lang) : QString();
    // A title may be present yet hold no text in any language; it then resolves to empty and gets
    // no label.
    if (!itemTitle.isEmpty()) {
        auto *titleLabel = wrapped(itemTitle, "whats-new-page-title", details);
        QFont bold = titleLabel->font();
        bold.setBold(true);
        titleLabel->setFont(bold);
        detailsLayout->addWidget(titleLabel);
    }
    detailsLayout->addWidget(wrapped(page.item.text.resolve(lang), "whats-new-page-text", details));
    detailsLayout->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(details);
    // The content follows the width of the scroll area, so the labels wrap their lines to fit it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    if (wide) {
        auto *row = new QHBoxLayout(view);
        row->setContentsMargins(18, 0, 18, 0);
        // Stretch 11 to 9 gives the image about 55 percent of the row and the text 45.
        row->addWidget(image, 11);
        row->addWidget(scroll, 9);
    } else {
        auto *column = new QVBoxLayout(view);
        column->setContentsMargins(18, 0, 18, 0);
        column->addWidget(image, 1);
        scroll->setMaximumHeight(kTextBlockHeight);
        column->addWidget(scroll);
    }
    return view;
}

void WhatsNewDialog::go(int index) {
    // An index out of range is ignored, so callers may pass index_ - 1 or index_ + 1 unchecked.
    // The same index is ignored too, which spares a needless refresh.
    if (index < 0 || index >= pages_.size() || index == index_) return;
    index_ = index;
    refresh(true);
}

void WhatsNewDialog::refresh(bool animate) {
    // Several releases show the version of the page on screen. The check for no pages comes before
    // the lookup, which would otherwise read past the end of an empty list.
    const QString version = releases_.size() == 1 ? releases_.first().version
                            : pages_.isEmpty()    ? QString()
                                                  : pages_[index_].release.version;
    title_->setText(s_.t(QStringLiteral("title"), {{QStringLiteral("v"), version}}));
    // The pager is left alone when it already shows this page, so it isn't told to move there
    // again.
    if (index_ != pager_->currentIndex()) pager_->setCurrentIndex(index_);
    for (int i = 0; i < markerViews_.size(); ++i) {
        // Colours are read from the palette on each refresh, so a changed palette reaches the
        // markers at the next page change.
        markerViews_[i]->setColors(palette().color(QPalette::Mid), palette().color(QPalette::Highlight));
        markerViews_[i]->setCurrent(i == index_, animate);
    }
    // index_ counts from 0 but the reader sees counting from 1: index 2 of 5 pages shows i = 3 and
    // n = 5.
    count_->setText(s_.t(QStringLiteral("page"), {{QStringLiteral("i"), QString::number(index_ + 1)},
                                                  {QStringLiteral("n"), QString::number(pages_.size())}}));
    back_->setVisible(index_ > 0);
    next_->setText(s_.t(index_ + 1 >= pages_.size() ? QStringLiteral("got_it") : QStringLiteral("next")));
}

void WhatsNewDialog::finish() {
    // Pops only while this dialog is the navigator's current page. A second click, or a click
    // while another page lies on top, therefore can't pop a page that isn't this one.
    if (framework::Navigator *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop(dontShow_);
}

bool WhatsNewDialog::eventFilter(QObject *watched, QEvent *event) {
    auto *image = qobject_cast<WhatsNewImage *>(watched);
    if (image && event->type() == QEvent::MouseButtonRelease && image->src()) {
        // An event filter can't wait for a coroutine, so the task is detached and runs on by
        // itself.
        framework::detach(openWhatsNewImage(this, *image->src(), WhatsNewType(image->property("type").toInt()),
                                            s_.t(QStringLiteral("close")), s_.t(QStringLiteral("image_offline"))));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void WhatsNewDialog::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Black at alpha 110 of 255 darkens what lies below by about 43 percent. The card is a child
    // and paints afterwards, so it stays undimmed.
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

} // namespace orvane_whats_new
