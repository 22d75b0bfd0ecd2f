/*
 * Shows the list of statuses: the signed-in person's row, then the authors under a recent and a
 * viewed heading, then a footer. The constructor builds the fixed parts once, and from then on
 * refresh() reads the store, the session and the selection afresh and brings the rows in line with
 * them. Changes of the store, selection, session, language or width all end in that one method.
 * Author rows are kept by user id between runs, and the layout is refilled only when the order of
 * widgets differs. A tap goes to the composer or to the viewer, which is the side pane when the
 * list is wide and a screen of its own when it is not.
 */
#include "zelto/screens/stories/status_list_pane.h"

#include "zelto/api/stories_store.h"
#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/status_pane.h"
#include "zelto/screens/stories/story_entry.h"
#include "zelto/screens/stories/story_privacy.h"
#include "zelto/screens/stories/story_ring.h"
#include "zelto/screens/stories/story_style.h"
#include "zelto/screens/stories/story_viewer_screen.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace zelto {

namespace {

// The leading FF is the alpha, which QColor::fromRgb sets to opaque anyway.
constexpr QRgb kStatusBlue = 0xFF0A58CA;
constexpr QRgb kStatusRed = 0xFFDC2626;
constexpr QRgb kStatusGrey = 0xFF64748B;
constexpr QRgb kStatusInk = 0xFF0F172A;
constexpr QRgb kStatusHighlight = 0xFFEFF6FF;
// A private-use code point, so it only has a shape in the icon font.
constexpr char32_t kStatusPlus = 0xe13d;
// Kept a whole number because the spinner laid over the ring takes its size as an int; a fraction
// would leave the two out of step.
constexpr double kMyRing = 52;
constexpr double kAuthorRing = 50;

// The colour is set by style sheet, in the same wording that setLabelColour builds, so that the
// comparison there can find it unchanged.
QLabel *statusText(const QString &name, int px, QFont::Weight weight, QRgb colour, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setPixelSize(px);
    f.setWeight(weight);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QColor::fromRgb(colour).name()));
    return label;
}

// Setting a style sheet makes Qt style the label again even when the text is the same, and
// refresh() calls this every time, so an equal sheet is skipped.
void setLabelColour(QLabel *label, const QColor &colour) {
    const QString sheet = QStringLiteral("color: %1; background: transparent;").arg(colour.name());
    if (label->styleSheet() != sheet) label->setStyleSheet(sheet);
}

// With nobody signed in the ring gets an empty person.
StoryRing::Person signedInPerson() {
    const auto &user = Session::I().user();
    if (!user) return {};
    return {user->name, user->avatarUrl, user->id};
}

} // namespace

// One row of the list: a ring, a title and a second line, and what the row
// puts at its right end. The whole row is tappable.
class StatusRow : public QWidget {
public:
    // The labels have the same object names in every author row, so they must be looked up from
    // the row and not from the whole list.
    StatusRow(const QString &key, double ringSize, StoryRing::Person person, QWidget *parent)
        : QWidget(parent) {
        setObjectName(key);
        setCursor(Qt::PointingHandCursor);
        setProperty("selected", false);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(12);
        ringBox = new QWidget(this);
        ring = new StoryRing(ringSize, false, std::move(person), ringBox);
        // The ring sits in its box without a layout, so the box needs a fixed size for the row to
        // reserve the space. The box also lets another widget be laid over the ring, as the
        // spinner is in my row.
        ringBox->setFixedSize(ring->size());
        row->addWidget(ringBox, 0, Qt::AlignVCenter);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        title = statusText(QStringLiteral("story-name"), 15, QFont::DemiBold, kStatusInk, this);
        line = statusText(QStringLiteral("story-time"), 13, QFont::Normal, kStatusGrey, this);
        // Together with the stretch at the end this keeps the two lines centred beside the ring.
        column->addStretch(1);
        column->addWidget(title);
        column->addWidget(line);
        column->addStretch(1);
        row->addLayout(column, 1);
        trailing = new QHBoxLayout;
        trailing->setSpacing(6);
        row->addLayout(trailing);
    }

    // The state lives in a dynamic property that paintEvent reads. The constructor sets it to
    // false, so the comparison holds from the first call and a repaint happens only on a change.
    void setSelected(bool selected) {
        if (selected == property("selected").toBool()) return;
        setProperty("selected", selected);
        update();
    }

    // Runs when a tap is completed; it may be empty.
    std::function<void()> onTap;
    // Replaced on each refresh, so a tap opens the author as last read from the store. It stays
    // null in my own row, which looks itself up when tapped.
    StoryAuthorPtr author;
    QWidget *ringBox = nullptr;
    StoryRing *ring = nullptr;
    QLabel *title = nullptr;
    QLabel *line = nullptr;
    QHBoxLayout *trailing = nullptr;

protected:
    // Only the highlight is painted here; it shows behind the labels because their backgrounds are
    // transparent.
    void paintEvent(QPaintEvent *) override {
        if (!property("selected").toBool()) return;
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgb(kStatusHighlight));
    }
    // Accepting the press makes this row receive the release too and keeps the event from going on
    // to the parent.
    void mousePressEvent(QMouseEvent *event) override {
        pressed_ = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // A tap needs the left button pressed on this row and released inside it, so dragging off
        // the row cancels it.
        const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        pressed_ = false;
        event->accept();
        if (tap && onTap) onTap();
    }

private:
    bool pressed_ = false;
};

// Picks one line by priority: sending comes before failed, failed before the invitation to post,
// and the time of the latest story comes last. With one story failed and another on its way, the
// line therefore shows the sending.
MyStatusLine myStatusLine(const StoryAuthorPtr &me) {
    double progress = 0;
    int sending = 0;
    bool failed = false;
    if (me)
        for (const StoryItemPtr &s : me->stories) {
            if (s->sending()) {
                progress += s->progress;
                ++sending;
            }
            failed = failed || s->failed;
        }
    if (sending > 0) {
        QString text = zelto::tr("Enviando…", "送信中…", "Sending…");
        // The average covers only the stories being sent: progress of 0.2 and 0.6 gives 0.8 / 2 =
        // 0.4, shown as 40%. Up to 0.01 no figure is shown. The division cannot be by zero, as
        // sending is above 0 here.
        const double average = progress / sending;
        if (average > 0.01) text += QStringLiteral(" %1%").arg(static_cast<qint64>(std::round(average * 100)));
        return {text, QColor::fromRgb(kStatusBlue)};
    }
    if (failed) return {zelto::tr("Não foi enviado · toque para ver", "送信できませんでした・タップして確認", "Not sent · tap to see"),
                        QColor::fromRgb(kStatusRed)};
    if (!me)
        return {zelto::tr("Clique para adicionar uma atualização de status", "クリックしてストーリーを追加", "Click to add a status update"),
                QColor::fromRgb(kStatusGrey)};
    const StoryItemPtr latest = me->latest();
    // A missing story or time is passed on as an empty optional, and storyTimeLabel decides what
    // to show for it.
    return {storyTimeLabel(latest ? latest->createdAt() : std::nullopt), QColor::fromRgb(kStatusGrey)};
}

// All widgets must exist before the two calls at the end, since retranslate() and refresh() use
// them without checking for null.
StatusListPane::StatusListPane(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("status-list-pane"));
    // A subclass of QWidget does not paint a style sheet background without this attribute. The
    // selector by name in the sheet keeps the background from spreading to the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#status-list-pane { background: white; }"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("status-header"));
    auto *bar = new QHBoxLayout(header);
    bar->setContentsMargins(16, 10, 10, 6);
    bar->setSpacing(4);
    title_ = statusText(QStringLiteral("status-title"), 20, QFont::Bold, kStatusInk, header);
    bar->addWidget(title_, 1);
    auto *privacy = new IconBtn(lucide::kLock, {}, {}, 36, 18, false, std::nullopt, header);
    privacy->setObjectName(QStringLiteral("status-privacy"));
    connect(privacy, &QAbstractButton::clicked, this,
            [this] { framework::detach(showStoryPrivacy(this), QStringLiteral("story privacy")); });
    privacy_ = privacy;
    bar->addWidget(privacy);
    auto *compose = new IconBtn(kStatusPlus, {}, {}, 36, 20, false, QColor::fromRgb(kStatusBlue), header);
    compose->setObjectName(QStringLiteral("status-new"));
    connect(compose, &QAbstractButton::clicked, this, [this, compose] {
        framework::detach(startStoryCompose(this, compose), QStringLiteral("new status"));
    });
    compose_ = compose;
    bar->addWidget(compose);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("status-list"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The body takes the width of the view, which makes the long texts wrap, so no horizontal bar
    // is needed.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("status-list-body"));
    body->setStyleSheet(QStringLiteral("#status-list-body { background: white; }"));
    // The layout that refresh() empties and fills again; its parent widget, the body, becomes the
    // parent of new author rows.
    rows_ = new QVBoxLayout(body);
    rows_->setContentsMargins(0, 4, 0, 12);
    rows_->setSpacing(0);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // My row.
    me_ = new StatusRow(QStringLiteral("story-me"), kMyRing, signedInPerson(), body);
    // Renamed so that a search for an author row's labels does not find the ones in this row.
    me_->title->setObjectName(QStringLiteral("story-me-title"));
    me_->line->setObjectName(QStringLiteral("story-me-line"));
    me_->line->setWordWrap(true);
    // Room for two wrapped lines and 2 pixels to spare: with a line spacing of 16 that is 34
    // pixels.
    me_->line->setMaximumHeight(2 * me_->line->fontMetrics().lineSpacing() + 2);
    me_->onTap = [this] { tapMe(); };
    // Covers the ring exactly and starts hidden. No member points to it, so refresh() finds it by
    // its object name, as it does the add button and the audience mark; a renamed object would
    // break that lookup.
    auto *sending = new Spinner(int(kMyRing), QColor::fromRgb(kStatusBlue), me_->ringBox);
    sending->setObjectName(QStringLiteral("story-me-sending"));
    sending->setStroke(2.5);
    sending->setGeometry(0, 0, int(kMyRing), int(kMyRing));
    sending->hide();
    // The button takes its own clicks, so pressing it does not also tap the row. It is the way to
    // add a further status once a tap on the row opens the existing ones.
    auto *add = new IconBtn(kStatusPlus, {}, {}, 32, 18, false, QColor::fromRgb(kStatusBlue), me_);
    add->setObjectName(QStringLiteral("story-me-add"));
    connect(add, &QAbstractButton::clicked, this,
            [this, add] { framework::detach(startStoryCompose(this, add), QStringLiteral("new status")); });
    me_->trailing->addWidget(add, 0, Qt::AlignVCenter);
    auto *audience = new QLabel(lucideGlyph(lucide::kLock), me_);
    audience->setObjectName(QStringLiteral("story-me-audience"));
    audience->setFont(lucideFont(16));
    audience->setStyleSheet(QStringLiteral("color: #64748B; background: transparent;"));
    me_->trailing->addWidget(audience, 0, Qt::AlignVCenter);

    recentHeading_ = statusText(QStringLiteral("status-recent"), 12, QFont::DemiBold, kStatusGrey, body);
    viewedHeading_ = statusText(QStringLiteral("status-viewed"), 12, QFont::DemiBold, kStatusGrey, body);
    for (QLabel *heading : {recentHeading_, viewedHeading_}) heading->setContentsMargins(16, 14, 16, 6);
    empty_ = statusText(QStringLiteral("status-empty-feed"), 13, QFont::Normal, kStatusGrey, body);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setWordWrap(true);
    empty_->setContentsMargins(24, 28, 24, 12);

    footer_ = new QWidget(body);
    footer_->setObjectName(QStringLiteral("status-footer"));
    auto *foot = new QVBoxLayout(footer_);
    foot->setContentsMargins(24, 20, 24, 8);
    foot->setSpacing(6);
    auto *lock = new QLabel(lucideGlyph(lucide::kLock), footer_);
    lock->setFont(lucideFont(16));
    lock->setAlignment(Qt::AlignCenter);
    lock->setStyleSheet(QStringLiteral("color: #94A3B8; background: transparent;"));
    foot->addWidget(lock);
    footerText_ = statusText(QStringLiteral("status-footer-text"), 12, QFont::Normal, kStatusGrey, footer_);
    footerText_->setAlignment(Qt::AlignCenter);
    footerText_->setWordWrap(true);
    foot->addWidget(footerText_);
    // These are children of the body but not yet in its layout. Unless hidden they would appear
    // unplaced in its corner; refresh() shows the ones it lists.
    for (QWidget *w : {static_cast<QWidget *>(recentHeading_), static_cast<QWidget *>(viewedHeading_),
                       static_cast<QWidget *>(empty_), footer_})
        w->hide();

    // The values handed to the listeners are ignored, because refresh() reads the whole state
    // again.
    StoriesStore::I().enabled().listen(this, [this](bool) { refresh(); });
    StatusPane::I().selectedUserId().listen(this, [this](const auto &) { refresh(); });
    // Both calls are needed: retranslate() sets the fixed texts, while my status line and the time
    // labels are made in refresh().
    AppLang::code().listen(this, [this](const QString &) {
        retranslate();
        refresh();
    });
    connect(&Session::I(), &Session::changed, this, [this] { refresh(); });
    retranslate();
    refresh();
}

// The width decides both whether a selection is highlighted and where a tapped author opens. Only
// the highlight needs the refresh; the tap reads wide_ when it happens.
void StatusListPane::setWide(bool wide) {
    if (wide == wide_) return;
    wide_ = wide;
    refresh();
}

// Object names from top to bottom, with headings and footer among them, for example story-me,
// status-recent, story-7, status-footer.
QStringList StatusListPane::shownOrder() const {
    QStringList names;
    for (QWidget *w : order_) names << w->objectName();
    return names;
}

void StatusListPane::retranslate() {
    title_->setText(zelto::tr("Status", "ストーリー", "Status"));
    privacy_->setToolTip(zelto::tr("Privacidade do status", "ストーリーのプライバシー", "Status privacy"));
    compose_->setToolTip(zelto::tr("Novo status", "新しいストーリー", "New status"));
    recentHeading_->setText(zelto::tr("RECENTES", "最近の更新", "RECENT"));
    viewedHeading_->setText(zelto::tr("VISTOS", "閲覧済み", "VIEWED"));
    empty_->setText(zelto::tr("Ninguém da equipe postou nas últimas 24 h.", "過去24時間にチームの投稿はありません。",
                              "Nobody on the team posted in the last 24 h."));
    footerText_->setText(zelto::tr("Só pessoas da sua empresa veem · somem em 24 h", "社内の人だけが見られます・24時間で消えます",
                                   "Only people in your company see these · gone in 24 h"));
    me_->title->setText(zelto::tr("Meu status", "マイストーリー", "My status"));
    if (auto *add = me_->findChild<QWidget *>(QStringLiteral("story-me-add")))
        add->setToolTip(zelto::tr("Adicionar status", "ストーリーを追加", "Add status"));
}

// Safe to call again at any time: it changes existing widgets in place and touches the layout only
// when the list of rows differs from the last one.
void StatusListPane::refresh() {
    StoriesStore &store = StoriesStore::I();
    // A narrow list has no pane beside it, so nothing is highlighted there whatever the pane has
    // selected.
    const std::optional<qint64> selected = wide_ ? StatusPane::I().selectedUserId().value() : std::nullopt;

    // My row.
    const StoryAuthorPtr me = store.me();
    me_->ring->setPerson(signedInPerson());
    me_->ring->setShowAdd(!me);
    me_->ring->setAuthor(me);
    const MyStatusLine line = myStatusLine(me);
    if (me_->line->text() != line.text) me_->line->setText(line.text);
    setLabelColour(me_->line, line.color);
    bool sending = false;
    if (me)
        for (const StoryItemPtr &s : me->stories) sending = sending || s->sending();
    me_->findChild<QWidget *>(QStringLiteral("story-me-sending"))->setVisible(sending);
    // Without a status of mine the button is hidden, because a tap anywhere on the row then starts
    // a new one and the ring shows the add mark.
    me_->findChild<QWidget *>(QStringLiteral("story-me-add"))->setVisible(bool(me));
    auto *audience = me_->findChild<QWidget *>(QStringLiteral("story-me-audience"));
    const QString mode = StoriesStore::normAudience(store.audience);
    audience->setVisible(me && mode != u"all");
    audience->setToolTip(storyAudienceLabel(mode, store.audienceIds.size()));
    me_->setSelected(selected && *selected == (me ? me->userId : -1));

    // The authors, each row kept by its id.
    QList<QWidget *> order{me_};
    QSet<qint64> present;
    // Puts an author's row next in the order, making it on first sight and updating it otherwise.
    // An author already placed is skipped, so one found in both lists appears once, under recent,
    // since that list is placed first.
    auto place = [&](const StoryAuthorPtr &author) {
        if (present.contains(author->userId)) return;
        present.insert(author->userId);
        StatusRow *row = authors_.value(author->userId);
        if (!row) {
            row = new StatusRow(QStringLiteral("story-%1").arg(author->userId), kAuthorRing, {}, rows_->parentWidget());
            // Names are shown as written; by default QLabel would take text that looks like markup
            // as rich text.
            row->title->setTextFormat(Qt::PlainText);
            auto *count = statusText(QStringLiteral("story-count"), 13, QFont::DemiBold, kStatusGrey, row);
            row->trailing->addWidget(count, 0, Qt::AlignVCenter);
            authors_.insert(author->userId, row);
        }
        row->author = author;
        // The callback holds the row and reads its author at the moment of the tap, so it follows
        // later replacements.
        row->onTap = [this, row] { openAuthor(row->author); };
        row->ring->setPerson({author->name, author->avatarUrl, author->userId});
        row->ring->setAuthor(author);
        row->title->setText(author->name);
        const StoryItemPtr latest = author->latest();
        row->line->setText(storyTimeLabel(latest ? latest->createdAt() : std::nullopt));
        auto *count = row->findChild<QLabel *>(QStringLiteral("story-count"));
        count->setText(QString::number(author->stories.size()));
        // One story needs no number, so the count shows from two upwards.
        count->setVisible(author->stories.size() > 1);
        row->setSelected(selected && *selected == author->userId);
        order << row;
    };
    const StoryAuthorList recent = store.recent();
    const StoryAuthorList viewed = store.viewed();
    if (!recent.isEmpty()) {
        order << recentHeading_;
        for (const StoryAuthorPtr &a : recent) place(a);
    }
    if (!viewed.isEmpty()) {
        order << viewedHeading_;
        for (const StoryAuthorPtr &a : viewed) place(a);
    }
    // The empty notice waits until the store has loaded; before that, empty lists do not yet mean
    // that nobody has posted.
    if (recent.isEmpty() && viewed.isEmpty() && store.loaded()) order << empty_;
    order << footer_;

    for (auto it = authors_.begin(); it != authors_.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        // The row must leave order_ before it is deleted, or the loop below and the next refresh
        // would use a dead pointer. It is hidden at once but deleted later, because this call may
        // come from an event of that same row.
        order_.removeAll(it.value());
        it.value()->hide();
        it.value()->deleteLater();
        it = authors_.erase(it);
    }
    // Same widgets in the same order: their contents are already updated above, so the layout can
    // stay. This also covers a removed author, whose row was just taken out of order_; Qt drops a
    // deleted widget from its layout by itself.
    if (order == order_) return;
    // Hides what is no longer listed, such as a heading whose list became empty. These widgets are
    // kept for later use, not deleted.
    for (QWidget *w : order_)
        if (!order.contains(w)) w->hide();
    while (QLayoutItem *item = rows_->takeAt(0)) delete item;
    // Emptying the layout deleted only its items, not the widgets, so the same rows are added
    // again in their new order. A new or formerly hidden one must also be shown.
    for (QWidget *w : order) {
        rows_->addWidget(w);
        w->show();
    }
    // The earlier stretch was removed with the other items. Without a new one the rows would
    // spread over the height of the view instead of staying at the top.
    rows_->addStretch(1);
    order_ = std::move(order);
}

// Reads my author from the store at the moment of the tap: without one it starts a new status,
// otherwise it opens mine like any other author.
void StatusListPane::tapMe() {
    const StoryAuthorPtr me = StoriesStore::I().me();
    if (!me) {
        framework::detach(startStoryCompose(this), QStringLiteral("new status"));
        return;
    }
    openAuthor(me);
}

// Finds the author's place in the store's current viewing order by user id, not by pointer, as the
// store may hold a different object for the same person. If the id is third in the order the index
// is 2; if it is not there the index stays 0. The author must not be null.
void StatusListPane::openAuthor(const StoryAuthorPtr &author) {
    const StoryAuthorList order = StoriesStore::I().viewerOrder();
    int index = 0;
    for (int i = 0; i < order.size(); ++i)
        if (order[i]->userId == author->userId) {
            index = i;
            break;
        }
    // A wide list hands the order and index to the shared pane beside it and is done; a narrow one
    // opens the viewer and does not wait for it to close.
    if (wide_) {
        StatusPane::I().open(order, index);
        return;
    }
    framework::detach(openStoryViewer(this, order, index), QStringLiteral("story viewer"));
}

} // namespace zelto
