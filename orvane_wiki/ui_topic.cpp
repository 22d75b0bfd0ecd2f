/*
 * Shows one wiki topic as a scrolling page of headings, list items, notes, images and paragraphs,
 * or an error view when loading fails. The card passed in supplies a title straight away, with a
 * spinner below it, until load() brings the full topic. load() stores the outcome in topic_,
 * offline_ and error_, and render() builds a new page from them, calling block() for each piece of
 * content. A click on an image opens the zoom.
 */
#include "orvane_wiki/ui.h"

#include "orvane_wiki/ui_parts.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace orvane_wiki {

namespace {

constexpr int kTopicMaxWidth = 760;
constexpr int kImageMaxHeight = 520;

// The page's column has no spacing, so each block brings its own gaps, and they add up: a
// paragraph with 8 below and a large heading with 18 above stand 26 apart. Callers name the
// returned box, not the widget inside.
QWidget *withMargins(QWidget *w, int top, int bottom) {
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, top, 0, bottom);
    column->addWidget(w);
    return box;
}

} // namespace

// The strings come from the member wiki_, since the parameter has already been moved from; wiki_
// must therefore be declared before s_.
OrvaneWikiTopicScreen::OrvaneWikiTopicScreen(OrvaneWiki wiki, QString slug, WikiTopicCard card, QWidget *parent)
    : QWidget(parent), wiki_(std::move(wiki)), slug_(std::move(slug)), card_(std::move(card)), s_(wiki_.resolveLanguage()) {
    setObjectName(QStringLiteral("orvane_wiki_topic_screen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(parts::appBar(s_.t(QStringLiteral("screen")), this));
    pages_ = new QStackedWidget(this);
    // The order of the two pages is fixed: the error view is 0 and the body 1, and render() picks
    // them by these numbers.
    pages_->addWidget(parts::errorView(s_, [this] { framework::detach(load(), QStringLiteral("orvane_wiki topic")); }));
    body_ = new QScrollArea;
    body_->setObjectName(QStringLiteral("orvane_wiki_topic_body"));
    body_->setWidgetResizable(true);
    body_->setFrameShape(QFrame::NoFrame);
    pages_->addWidget(body_);
    column->addWidget(pages_, 1);
    render();
    framework::detach(load(), QStringLiteral("orvane_wiki topic"));
}

// Runs once from the constructor and again from the error view's retry. By then the failure has
// emptied topic_, so the page returns to the card's title and the spinner.
QCoro::Task<void> OrvaneWikiTopicScreen::load() {
    const QPointer<OrvaneWikiTopicScreen> self(this);
    error_ = false;
    loading_ = true;
    render();
    const OrvaneWiki wiki = wiki_;
    const std::optional<WikiLoad<WikiTopic>> got = co_await wiki.topic(slug_);
    // After the wait the screen may be closed, so no member is touched before this test.
    if (!self) co_return;
    topic_ = got ? std::optional<WikiTopic>(got->data) : std::nullopt;
    offline_ = got && got->stale;
    error_ = !got;
    loading_ = false;
    render();
    emit loadFinished();
}

void OrvaneWikiTopicScreen::render() {
    pages_->setCurrentIndex(error_ ? 0 : 1);
    // The previous page stays in the hidden body until a later render() replaces it.
    if (error_) return;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 24);
    column->setSpacing(0);
    QLabel *title = parts::textLabel(topic_ ? topic_->card.title : card_.title, 24, 800);
    title->setObjectName(QStringLiteral("orvane_wiki_topic_title"));
    column->addWidget(title);
    // Shows the first ten characters, the length of a year-month-day date, and drops any time
    // after it. A shorter string gets no line at all.
    if (topic_ && topic_->card.updatedAt.size() >= 10) {
        QLabel *date = parts::textLabel(s_.t(QStringLiteral("updated"), {{QStringLiteral("d"), topic_->card.updatedAt.left(10)}}),
                                        12, 400, parts::muted(this));
        date->setObjectName(QStringLiteral("orvane_wiki_topic_updated"));
        column->addWidget(withMargins(date, 4, 0));
    }
    if (offline_) {
        QWidget *offline = parts::note(parts::glyph::kCloudOff, s_.t(QStringLiteral("offline")), this);
        offline->setObjectName(QStringLiteral("orvane_wiki_offline"));
        column->addWidget(withMargins(offline, 10, 0));
    }
    column->addSpacing(16);
    if (!topic_) {
        column->addWidget(parts::progress());
    } else {
        for (const WikiBlock &b : topic_->blocks)
            if (QWidget *w = block(b)) column->addWidget(w);
    }
    column->addStretch(1);
    QWidget *page = parts::centred(content, kTopicMaxWidth);
    // The scroll area deletes the page it held before, so no pointer into the old page may be used
    // after this.
    body_->setWidget(page);
    // A widget set on a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    page->show();
}

// Returns a widget without a parent for the caller to place, or null for an image without a
// source, which the caller skips. An unknown kind is drawn as a paragraph.
QWidget *OrvaneWikiTopicScreen::block(const WikiBlock &b) {
    if (b.kind == u"h") {
        // Level 2 gives size 22; every other level, higher or lower, gives 16.
        const bool large = b.level == 2;
        QLabel *text = parts::textLabel(b.text, large ? 22 : 16, 700);
        QWidget *w = withMargins(text, large ? 18 : 14, 6);
        w->setObjectName(QStringLiteral("orvane_wiki_block_h"));
        w->setProperty("large", large);
        return w;
    }
    if (b.kind == u"li") {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("orvane_wiki_block_li"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 0, 0, 6);
        line->setSpacing(0);
        // A number 3 gives "3.", no number gives a bullet. The fixed width of 24 keeps the texts
        // of all items on one left edge.
        QLabel *marker = parts::textLabel(b.number ? QString::number(*b.number) + QLatin1Char('.') : QStringLiteral("•"), 16, 700);
        marker->setObjectName(QStringLiteral("orvane_wiki_marker"));
        marker->setFixedWidth(24);
        marker->setWordWrap(false);
        line->addWidget(marker, 0, Qt::AlignTop);
        QLabel *text = parts::textLabel(QString(), 16, 400);
        text->setTextFormat(Qt::RichText);
        text->setText(parts::spaced(b.text, 145));
        line->addWidget(text, 1);
        return row;
    }
    if (b.kind == u"note") {
        QWidget *w = withMargins(parts::note(parts::glyph::kLightbulb, b.text, this), 4, 10);
        w->setObjectName(QStringLiteral("orvane_wiki_block_note"));
        return w;
    }
    if (b.kind == u"img") {
        if (!b.src) return nullptr;
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("orvane_wiki_block_img"));
        // Limited to this frame by its name; a plain rule would also reach the widgets inside it.
        frame->setStyleSheet(QStringLiteral("#orvane_wiki_block_img { border: 1px solid palette(mid); border-radius: 12px; }"));
        auto *inner = new QVBoxLayout(frame);
        // One pixel on each side keeps the image off the border.
        inner->setContentsMargins(1, 1, 1, 1);
        auto *image = new WikiImage(wiki_, *b.src, WikiImage::Fit::Contain, Qt::AlignCenter, nullptr, frame);
        image->setMaxImageHeight(kImageMaxHeight);
        image->setCursor(Qt::PointingHandCursor);
        inner->addWidget(image);
        // Copied, because b belongs to topic_, which a later load replaces.
        const QString src = *b.src;
        connect(image, &WikiImage::clicked, this, [this, src] {
            framework::detach(wikiZoom(this, src, wiki_, s_), QStringLiteral("orvane_wiki zoom"));
        });
        return withMargins(frame, 6, 12);
    }
    QLabel *text = parts::textLabel(QString(), 16, 400);
    // Set explicitly so that the label does not guess from the text whether it is markup.
    text->setTextFormat(Qt::RichText);
    text->setText(parts::spaced(b.text, 150));
    QWidget *w = withMargins(text, 0, 8);
    w->setObjectName(QStringLiteral("orvane_wiki_block_p"));
    return w;
}

} // namespace orvane_wiki
