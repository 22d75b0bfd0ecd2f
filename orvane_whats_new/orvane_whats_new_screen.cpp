/*
 * Builds the history page, showing a spinner until the data arrives and then a scroll area whose
 * content is made anew on each change. The constructor starts load(), which fills the data, the
 * version and the opt-out and then calls rebuild() and prefetch(). The button and scrolling to the
 * end both lead to more(), which raises shown_, the limit on the rows built and the pictures
 * fetched ahead. Waiting tasks and scheduled callbacks can outlast the page, so they reach it
 * through a QPointer.
 */
#include "orvane_whats_new/orvane_whats_new_screen.h"

#include "orvane_whats_new/whats_new_image.h"
#include "orvane_whats_new/whats_new_image_cache.h"
#include "orvane_whats_new/whats_new_visuals.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane_whats_new {

namespace {

QLabel *historyLabel(const QString &text, const char *name, bool bold = false) {
    auto *label = new QLabel(text);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    // Release text comes partly from the server; as plain text, any markup in it is displayed
    // literally and not interpreted.
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

// A thumbnail that opens the viewer when clicked.
class HistoryThumb : public WhatsNewImage {
public:
    HistoryThumb(const QString &src, WhatsNewType type, const WhatsNewStrings &s)
        : WhatsNewImage(src, type, WhatsNewFit::Cover, s.t(QStringLiteral("image_offline")), 252), src_(src), type_(type),
          close_(s.t(QStringLiteral("close"))), offline_(s.t(QStringLiteral("image_offline"))) {
        setFixedSize(84, 120);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The texts are passed from members because the strings object given to the constructor need
    // not live until the click.
    void mouseReleaseEvent(QMouseEvent *) override { framework::detach(openWhatsNewImage(this, src_, type_, close_, offline_)); }

private:
    QString src_;
    WhatsNewType type_;
    QString close_, offline_;
};

} // namespace

OrvaneWhatsNewScreen::OrvaneWhatsNewScreen(OrvaneWhatsNew &controller, QWidget *parent)
    : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("whats-new-history"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("whats-new-history-back"));
    back->setText(QStringLiteral("arrow_back"));
    back->setFont(whatsNewGlyphFont(GlyphStyle::Filled, 22));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, [this] {
        // Pops only while this page is on top, so a late click cannot close some other page.
        if (framework::Navigator *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
    });
    bar->addWidget(back);
    title_ = historyLabel(QString(), "whats-new-history-title", true);
    bar->addWidget(title_, 1);
    layout->addLayout(bar);

    // The order of insertion matters: rebuild() selects the spinner as index 0 and the scroll area
    // as index 1.
    stack_ = new QStackedWidget(this);
    auto *spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("whats-new-loading"));
    // An empty range turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(160);
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    stack_->addWidget(spinnerBox);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    stack_->addWidget(scroll_);
    layout->addWidget(stack_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (value >= scroll_->verticalScrollBar()->maximum()) maybeMoreAtEnd();
    });
    // A first title for the time of loading. The languages of the notes are not known yet, so
    // rebuild() sets it again.
    title_->setText(WhatsNewStrings(controller_.resolveLanguage()).t(QStringLiteral("screen")));
    framework::detach(load());
}

QCoro::Task<void> OrvaneWhatsNewScreen::load() {
    const QPointer<OrvaneWhatsNewScreen> self(this);
    OrvaneWhatsNew *controller = &controller_;
    // Started together, awaited in turn.
    QCoro::Task<WhatsNewData> data = controller->load(true);
    QCoro::Task<QString> version = controller->currentVersion();
    QCoro::Task<bool> optedOut = controller->optedOut();
    WhatsNewData loaded = co_await std::move(data);
    const QString current = co_await std::move(version);
    const bool out = co_await std::move(optedOut);
    // One test after the last await is enough, since nothing below suspends. All results sit in
    // locals until then, so a closed page is never written to.
    if (!self) co_return;
    data_ = std::move(loaded);
    // The build number is dropped because releases are compared, and the header is labelled, by
    // version only.
    current_ = current.section(QLatin1Char('+'), 0, 0);
    optedOut_ = out;
    rebuild();
    prefetch();
}

// Returns an empty list before loading. With 2.1.0 running, a 2.2.0 entry from the server is left
// out, as is any release without items.
QList<WhatsNewRelease> OrvaneWhatsNewScreen::releases() const {
    QList<WhatsNewRelease> out;
    if (!data_) return out;
    for (const WhatsNewRelease &r : data_->releases)
        if (!r.items.isEmpty() && compareVersions(r.version, current_) <= 0) out << r;
    return out;
}

void OrvaneWhatsNewScreen::prefetch() {
    QStringList addresses;
    const QList<WhatsNewRelease> listed = releases();
    for (qsizetype i = 0; i < std::min<qsizetype>(shown_, listed.size()); ++i)
        for (const WhatsNewItem &item : listed[i].items)
            if (const auto ref = controller_.imageRef(item); ref && ref->startsWith(u"https://")) addresses << *ref;
    WhatsNewImageCache::instance().prefetch(addresses);
}

void OrvaneWhatsNewScreen::more() {
    shown_ += kPageSize;
    rebuild();
    prefetch();
}

void OrvaneWhatsNewScreen::maybeMoreAtEnd() {
    // The flag folds several scroll signals into one pending step, so reaching the end once does
    // not add several pages.
    if (moreScheduled_ || shown_ >= releases().size()) return;
    moreScheduled_ = true;
    const QPointer<OrvaneWhatsNewScreen> self(this);
    // Deferred to the clock because more() replaces the scroll area's content, which should not
    // happen while the scroll bar is still delivering its signal.
    framework::Clock::I().schedule(framework::Duration(0), [self] {
        if (!self) return;
        self->moreScheduled_ = false;
        // Asked again because the button may have shown the remaining releases in the meantime.
        if (self->shown_ < self->releases().size()) self->more();
    });
}

QWidget *OrvaneWhatsNewScreen::releaseRow(const WhatsNewRelease &release, const WhatsNewStrings &s) {
    auto *row = new QWidget;
    auto *layout = new QVBoxLayout(row);
    auto *head = new QHBoxLayout;
    head->addWidget(historyLabel(s.t(QStringLiteral("version"), {{QStringLiteral("v"), release.version}}), "whats-new-release", true));
    if (!release.date.isEmpty()) {
        auto *date = historyLabel(release.date, "whats-new-release-date");
        date->setForegroundRole(QPalette::PlaceholderText);
        head->addWidget(date);
    }
    head->addStretch(1);
    layout->addLayout(head);
    for (const WhatsNewItem &item : release.items) {
        auto *itemRow = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        auto *chip = new QHBoxLayout;
        chip->addWidget(new WhatsNewTypeChip(item.type, s));
        chip->addStretch(1);
        left->addLayout(chip);
        // The title is optional: an item without one, or with one that resolves to empty text,
        // gets no title line.
        const QString title = item.title ? item.title->resolve(s.lang) : QString();
        if (!title.isEmpty()) left->addWidget(historyLabel(title, "whats-new-item-title", true));
        left->addWidget(historyLabel(item.text.resolve(s.lang), "whats-new-item-text"));
        itemRow->addLayout(left, 1);
        if (const auto ref = controller_.imageRef(item)) itemRow->addWidget(new HistoryThumb(*ref, item.type, s), 0, Qt::AlignTop);
        layout->addLayout(itemRow);
    }
    return row;
}

void OrvaneWhatsNewScreen::rebuild() {
    const QList<WhatsNewRelease> listed = releases();
    // Passing the languages of the listed notes lets a device language outside the built-in list
    // be used when the notes offer it.
    const WhatsNewStrings s(controller_.resolveLanguage(languagesOf(listed)));
    title_->setText(s.t(QStringLiteral("screen")));
    if (!data_) {
        stack_->setCurrentIndex(0);
        return;
    }
    // Read before setWidget() below deletes the old body, so that adding rows does not send the
    // reader back to the top.
    const int keep = scroll_->verticalScrollBar()->value();
    auto *body = new QWidget;
    auto *layout = new QVBoxLayout(body);

    auto *header = new QHBoxLayout;
    if (!current_.isEmpty()) {
        header->addWidget(historyLabel(s.t(QStringLiteral("current"), {{QStringLiteral("v"), current_}}), "whats-new-current"));
        if (listed.size() > 1)
            header->addWidget(historyLabel(s.t(QStringLiteral("versions"), {{QStringLiteral("n"), QString::number(listed.size())}}),
                                           "whats-new-versions"));
    }
    header->addStretch(1);
    layout->addLayout(header);
    auto *toggle = new QCheckBox(s.t(QStringLiteral("show_on_update")));
    toggle->setObjectName(QStringLiteral("whats-new-show-on-update"));
    // The switch is the reverse of the stored flag: checked means not opted out. It is set before
    // the signal is connected, so building the page writes nothing to the preferences.
    toggle->setChecked(!optedOut_);
    layout->addWidget(toggle);
    auto *sub = historyLabel(s.t(QStringLiteral("show_on_update_sub")), "whats-new-show-on-update-sub");
    sub->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(sub);
    const QPointer<OrvaneWhatsNewScreen> self(this);
    connect(toggle, &QCheckBox::toggled, this, [self](bool on) {
        // The inner lambda captures nothing and takes its values as parameters. Parameters are
        // copied into the coroutine's frame, whereas captures would vanish with the temporary
        // lambda at the first suspension.
        framework::detach([](QPointer<OrvaneWhatsNewScreen> screen, OrvaneWhatsNew *controller, bool show) -> QCoro::Task<void> {
            co_await controller->setOptedOut(!show);
            // The page may have closed during the write. Keeping its copy current makes the next
            // rebuild() show the right state.
            if (screen) screen->optedOut_ = !show;
        }(self, &self->controller_, on));
    });
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    layout->addWidget(divider);

    if (listed.isEmpty()) layout->addWidget(historyLabel(s.t(QStringLiteral("empty")), "whats-new-empty"), 0, Qt::AlignHCenter);
    QString band;
    // With 30 releases listed, the page shows 12 and the button offers 18, then 24 and 6. At the
    // third step shown_ is 36, the count stops at 30 and the button is gone.
    const qsizetype count = std::min<qsizetype>(shown_, listed.size());
    for (qsizetype i = 0; i < count; ++i) {
        const WhatsNewRelease &release = listed[i];
        const QString label = s.month(release.date.isEmpty() ? std::nullopt : std::optional<QString>(release.date));
        // Only neighbours share a heading, so the grouping relies on the order of the list. The
        // test for the first row gives it a heading even if its label is empty like the initial
        // band.
        if (i == 0 || label != band) {
            auto *month = historyLabel(label, "whats-new-month", true);
            month->setAutoFillBackground(true);
            month->setBackgroundRole(QPalette::AlternateBase);
            month->setContentsMargins(8, 4, 8, 4);
            layout->addWidget(month);
            band = label;
        }
        layout->addWidget(releaseRow(release, s));
    }
    if (listed.size() > count) {
        auto *moreButton = new QPushButton(
            s.t(QStringLiteral("more"), {{QStringLiteral("n"), QString::number(listed.size() - count)}}));
        moreButton->setObjectName(QStringLiteral("whats-new-more"));
        connect(moreButton, &QPushButton::clicked, this, &OrvaneWhatsNewScreen::more);
        layout->addWidget(moreButton, 0, Qt::AlignHCenter);
    }
    layout->addStretch(1);
    scroll_->setWidget(body);
    scroll_->verticalScrollBar()->setValue(keep);
    stack_->setCurrentIndex(1);
}

QCoro::Task<void> openHistory(OrvaneWhatsNew &controller, QWidget *context) {
    // The navigator around the context is preferred, then the root one. With neither, the task
    // completes without creating a page.
    framework::Navigator *nav = context ? framework::Navigator::of(context) : nullptr;
    if (!nav) nav = framework::Navigator::root();
    if (!nav) co_return;
    co_await nav->push(new OrvaneWhatsNewScreen(controller), QStringLiteral("whats_new_history"));
}

} // namespace orvane_whats_new
