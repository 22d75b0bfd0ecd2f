/*
 * Lets the user choose who may see their stories and hands the choice to the StoriesStore
 * singleton. The pill opens a sheet with one row per audience mode; tapping a row runs
 * chooseStoryAudience, which stores "all" at once and asks for people first in the other modes.
 * The picker works on its own list of ids and returns it on Save, so ticking boxes changes nothing
 * in the store. Sheet and pill keep no copy of the audience: they read it from the store whenever
 * they draw, which is why the sheet rebuilds its rows after a choice.
 */
#include "zelto/screens/stories/story_privacy.h"

#include "zelto/api/stories_store.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stories/story_style.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zelto {

namespace {

constexpr int kSheetWidth = 480;
// Private use code points of the icon font: they give the intended icon only together with
// lucideFont, as glyphLabel and the pill's paintEvent set it.
constexpr char32_t kGlyphUsers = 0xe1a4;
constexpr char32_t kGlyphUserX = 0xe1a3;
constexpr char32_t kGlyphUserCheck = 0xe469;
constexpr char32_t kGlyphChevron = 0xe06f;
constexpr char32_t kGlyphShield = 0xe1ff;
constexpr char32_t kGlyphLock = 0xe10b;
constexpr char32_t kGlyphChevronDown = 0xe06d;

// Wrapping is on by default here, so a label's height depends on its width; a caller that needs a
// single line has to turn it off again.
QLabel *privacyText(const QString &text, int px, QFont::Weight weight, const char *color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(kitFont(px, weight));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(color)));
    return label;
}

QLabel *glyphLabel(char32_t glyph, int px, const char *color, QWidget *parent) {
    auto *label = new QLabel(lucideGlyph(glyph), parent);
    label->setFont(lucideFont(px));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(color)));
    return label;
}

// Every mode other than "except" gets the "only" title. "all" does not come this way, because
// chooseStoryAudience stores it without opening a picker.
QString pickTitle(const QString &mode) {
    return mode == u"except" ? zelto::tr("Ocultar meu status de…", "ストーリーを非表示にする相手", "Hide my status from…")
                             : zelto::tr("Compartilhar somente com…", "共有相手を選択…", "Only share with…");
}

// One option row of the sheet: radio mark, icon, title, subtitle, trailing mark.
class AudienceRow : public QWidget {
public:
    AudienceRow(const QString &mode, bool isCurrent, char32_t icon, const QString &title, const QString &subtitle, bool trailing,
                std::function<void()> onTap, QWidget *parent)
        : QWidget(parent), current_(isCurrent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("story-privacy-") + mode);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        // The left margin of 36 keeps the layout clear of the radio mark, which is no child widget
        // but is painted by paintEvent between x 8 and 28.
        row->setContentsMargins(36, 10, 4, 10);
        row->setSpacing(12);
        row->addWidget(glyphLabel(icon, 20, "#0A58CA", this));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *t = privacyText(title, 15, QFont::DemiBold, "#0F172A", this);
        t->setObjectName(QStringLiteral("story-privacy-title"));
        texts->addWidget(t);
        auto *s = privacyText(subtitle, 13, QFont::Normal, "#64748B", this);
        s->setObjectName(QStringLiteral("story-privacy-subtitle"));
        texts->addWidget(s);
        row->addLayout(texts, 1);
        if (trailing) row->addWidget(glyphLabel(kGlyphChevron, 16, "#94A3B8", this));
    }
protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 20 px square centred on the row's height: in a row 60 px high it starts at y 20.
        const QRectF mark(8, height() / 2.0 - 10, 20, 20);
        if (current_) {
            p.setPen(QPen(palette::kPrimary, 2));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 px wide and centred on the outline, so pulling the circle in by 1 on
            // each side keeps the stroke inside the square.
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
            p.setPen(Qt::NoPen);
            p.setBrush(palette::kPrimary);
            // The inset of 5 leaves a dot 10 px across in the middle of the ring.
            p.drawEllipse(mark.adjusted(5, 5, -5, -5));
        } else {
            p.setPen(QPen(palette::kMuted, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
    }
    // The tap counts on release and only inside the row, so dragging off it cancels. The callback
    // comes last because a choice makes the sheet retire its rows, this one included.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    bool current_;
    std::function<void()> onTap_;
};

QPushButton *filledButton(const QString &text, const char *name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #0A58CA; color: white; border: none; border-radius: 18px;"
                                    " padding: 8px 20px; font-size: 14px; font-weight: 600; }"));
    return b;
}

QPushButton *textButton(const QString &text, const char *name, QWidget *parent) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setStyleSheet(QStringLiteral("QPushButton { color: #0A58CA; border: none; padding: 8px 12px; font-size: 14px; font-weight: 600; }"));
    return b;
}

} // namespace

// Gives the people who can be picked: ids from 1 up, without the user, bots and guests, sorted by
// name. The query is trimmed and lowercased, then looked for anywhere in the name or the
// department, so " FIN " finds somebody in "Finance". A blank query returns the whole list.
QList<ChatUser> storyPickCandidates(const QList<ChatUser> &contacts, qint64 me, const QString &query) {
    QList<ChatUser> out;
    for (const ChatUser &u : contacts)
        if (u.id >= 1 && u.id != me && !u.isBot && !u.isGuest) out << u;
    // The comparison is case-sensitive by code unit, so "Bruno" comes before "ana". The stable
    // sort leaves people with equal names in the order of the contacts.
    std::stable_sort(out.begin(), out.end(), [](const ChatUser &a, const ChatUser &b) { return a.name < b.name; });
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return out;
    QList<ChatUser> found;
    for (const ChatUser &u : out)
        if (u.name.toLower().contains(q) || u.departmentName.toLower().contains(q)) found << u;
    return found;
}

// Only the Portuguese text has a singular: 1 gives "1 pessoa excluída", while 0 and 3 take the
// plural. Any mode but "except" is worded as a selection.
QString storyAudienceCountText(const QString &mode, qsizetype count) {
    const QString n = QString::number(count);
    if (mode == u"except")
        return zelto::tr(n + (count == 1 ? QStringLiteral(" pessoa excluída") : QStringLiteral(" pessoas excluídas")), n + QStringLiteral("人を除外"),
                         n + QStringLiteral(" excluded"));
    return zelto::tr(n + (count == 1 ? QStringLiteral(" pessoa selecionada") : QStringLiteral(" pessoas selecionadas")),
                     n + QStringLiteral("人を選択中"), n + QStringLiteral(" selected"));
}

// ---- the people picker

StoryPeoplePicker::StoryPeoplePicker(QString mode, QList<qint64> initial, QWidget *parent)
    : QWidget(parent), mode_(std::move(mode)) {
    setObjectName(QStringLiteral("story-people-picker"));
    // Repeated ids are dropped with the order kept, since the counter shows the size of the list:
    // 4, 4, 7 becomes 4, 7 and counts as 2.
    for (qint64 id : initial)
        if (!sel_.contains(id)) sel_ << id;
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->addWidget(privacyText(pickTitle(mode_), 17, QFont::Bold, "#0F172A", this), 1);
    count_ = privacyText(QString(), 15, QFont::Bold, "#0A58CA", this);
    count_->setObjectName(QStringLiteral("story-pick-count"));
    // The title beside it takes the spare width, so the number must not wrap.
    count_->setWordWrap(false);
    head->addWidget(count_);
    col->addLayout(head);
    auto *search = new SearchField(zelto::tr("Buscar pessoa", "人を検索", "Search person"), [this](const QString &text) { setQuery(text); }, this);
    search->setObjectName(QStringLiteral("story-pick-search"));
    col->addWidget(search);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    list_ = new QWidget(scroll);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    scroll->setWidget(list_);
    col->addWidget(scroll, 1);

    auto *bottom = new QHBoxLayout;
    auto *clear = textButton(zelto::tr("Limpar", "クリア", "Clear"), "story-pick-clear", this);
    // Empties the whole selection, including people the current search hides. The picker stays
    // open and nothing is stored until Save.
    connect(clear, &QPushButton::clicked, this, [this] {
        sel_.clear();
        rebuildList();
    });
    bottom->addWidget(clear);
    bottom->addStretch(1);
    auto *cancel = textButton(zelto::tr("Cancelar", "キャンセル", "Cancel"), "story-pick-cancel", this);
    // nullopt stands for cancelled. Save with nobody ticked sends an empty list instead, and
    // chooseStoryAudience treats the two differently.
    connect(cancel, &QPushButton::clicked, this, [this] { emit finished(std::nullopt); });
    bottom->addWidget(cancel);
    auto *save = filledButton(zelto::tr("Salvar", "保存", "Save"), "story-pick-done", this);
    connect(save, &QPushButton::clicked, this, [this] { emit finished(sel_); });
    bottom->addWidget(save);
    col->addLayout(bottom);
    // The first fill has to wait until count_, list_ and rows_ exist, because rebuildList uses all
    // three.
    rebuildList();
}

// Changes only which rows are shown. People ticked earlier stay in sel_ while the search hides
// them, and are still saved.
void StoryPeoplePicker::setQuery(const QString &query) {
    query_ = query;
    rebuildList();
}

// The rebuild brings the counter and the check boxes back in line with sel_, which is the one
// record of what is chosen. It also replaces the box that was clicked, so a box's own handler must
// not call this directly.
void StoryPeoplePicker::toggle(qint64 id) {
    if (sel_.contains(id)) sel_.removeAll(id);
    else sel_ << id;
    rebuildList();
}

// A fixed height also sets the minimum height, so the height given by showStoryPeoplePicker shows
// up in the hint even when the layout asks for less: 576 against 300 gives 576.
QSize StoryPeoplePicker::sizeHint() const { return {kSheetWidth, std::max(minimumHeight(), QWidget::sizeHint().height())}; }

// Counts the whole selection and not the visible rows, so the number does not move while
// searching.
void StoryPeoplePicker::updateCount() { count_->setText(QString::number(sel_.size())); }

void StoryPeoplePicker::rebuildList() {
    updateCount();
    // takeAt hands over the layout item, and deleting that item does not delete its widget, so the
    // widget is retired separately. The stretch at the end has no widget.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
    // Contacts are read anew on each rebuild, so the list follows the controller's current value
    // without a copy held here.
    const QList<ChatUser> people = storyPickCandidates(ChatController::I().contacts.value(), Session::I().userId(), query_);
    if (people.isEmpty()) {
        auto *none = privacyText(zelto::tr("Ninguém encontrado.", "見つかりません。", "Nobody found."), 14, QFont::Normal, "#64748B", list_);
        none->setObjectName(QStringLiteral("story-pick-empty"));
        none->setAlignment(Qt::AlignCenter);
        rows_->addWidget(none);
        rows_->addStretch(1);
        return;
    }
    // Red marks people who will be shut out, blue those who will be let in.
    const QString tick = mode_ == u"except" ? QStringLiteral("#DC2626") : QStringLiteral("#0A58CA");
    for (const ChatUser &u : people) {
        auto *row = new QWidget(list_);
        row->setObjectName(QStringLiteral("story-pick-%1").arg(u.id));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(4, 6, 4, 6);
        h->setSpacing(10);
        Avatar::Fields fields;
        fields.url = u.avatarUrl;
        fields.name = u.name;
        fields.userId = u.id;
        fields.size = AvatarSize::md;
        h->addWidget(new Avatar(fields, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new ElidedLabel(u.name, row);
        name->setFont(kitFont(14, QFont::DemiBold));
        name->setStyleSheet(QStringLiteral("color: #0F172A;"));
        texts->addWidget(name);
        if (!u.departmentName.isEmpty()) {
            auto *dept = new ElidedLabel(u.departmentName, row);
            dept->setFont(kitFont(12));
            dept->setStyleSheet(QStringLiteral("color: #64748B;"));
            texts->addWidget(dept);
        }
        h->addLayout(texts, 1);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("story-pick-check"));
        // setChecked does not emit clicked, so restoring a tick during a rebuild does not toggle
        // the person again.
        box->setChecked(sel_.contains(u.id));
        box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 18px; height: 18px; border-radius: 4px; border: 2px solid %1; }"
                                          " QCheckBox::indicator:checked { background: %1; image: url(:/assets/icons/check.svg); }")
                               .arg(tick));
        // The handler needs a copy of the id: `u` refers to a list that is gone once this function
        // returns.
        const qint64 id = u.id;
        connect(box, &QCheckBox::clicked, this, [this, id] {
            // The list is rebuilt on the next turn: the box is running this click.
            QMetaObject::invokeMethod(this, [this, id] { toggle(id); }, Qt::QueuedConnection);
        });
        h->addWidget(box);
        rows_->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    rows_->addStretch(1);
}

// Opens the picker and waits for its answer, which travels through the dialog as a QVariant. An
// invalid variant means no choice was made and becomes nullopt. An empty list is still a valid
// variant, so saving with nobody ticked arrives as an empty list.
QCoro::Task<std::optional<QList<qint64>>> showStoryPeoplePicker(QWidget *context, QString mode, QList<qint64> initial) {
    auto shown = showAdaptiveSheet(
        context,
        [mode, initial, context]() -> QWidget * {
            auto *picker = new StoryPeoplePicker(mode, initial);
            const int windowHeight = context && context->window() ? context->window()->height() : 640;
            // Takes 72% of the window height, kept between 320 and 640: 800 gives 576, 400 gives
            // 288 and is raised to 320, 1000 gives 720 and is cut to 640. With no window, the
            // assumed 640 gives 460.
            picker->setFixedHeight(std::clamp(int(windowHeight * 0.72), 320, 640));
            QObject::connect(picker, &StoryPeoplePicker::finished, picker, [picker](std::optional<QList<qint64>> result) {
                if (!result) {
                    closeDialog(picker);
                    return;
                }
                QVariantList ids;
                for (qint64 id : *result) ids << QVariant::fromValue(id);
                closeDialog(picker, ids);
            });
            return picker;
        },
        kSheetWidth);
    const QVariant answer = co_await std::move(shown);
    if (!answer.isValid()) co_return std::nullopt;
    QList<qint64> ids;
    for (const QVariant &v : answer.toList()) ids << v.toLongLong();
    co_return ids;
}

// Runs one choice from the mode to the store. The people come from `pick`, so this flow does not
// depend on a particular picker.
QCoro::Task<void> chooseStoryAudience(QString mode, StoryPeoplePick pick) {
    StoriesStore &store = StoriesStore::I();
    if (mode == u"all") {
        co_await store.setAudience(QStringLiteral("all"), {});
        co_return;
    }
    // The stored ids are offered again only when the mode stays the same. In the other mode they
    // would mean the opposite: going from "except" to "only" would turn the excluded people into
    // the sole viewers.
    const QList<qint64> initial = store.audience == mode ? store.audienceIds : QList<qint64>{};
    auto picking = pick(mode, initial);
    const std::optional<QList<qint64>> result = co_await std::move(picking);
    // Cancelling leaves the stored mode and ids as they were.
    if (!result) co_return;
    // "only" with nobody would leave no viewers, so it is refused with a message and the old
    // audience stays.
    if (mode == u"only" && result->isEmpty()) {
        toast(zelto::tr("Escolha pelo menos uma pessoa.", "1人以上選んでください。", "Pick at least one person."));
        co_return;
    }
    // Named first: GCC 12 destroys a temporary made by ?: inside co_await twice.
    QString chosen = result->isEmpty() ? QStringLiteral("all") : mode;
    // Of the sheet's modes only "except" can get here with an empty list. Excluding nobody means
    // everyone, so it is stored as "all" with no ids, while "except" with 5 and 9 is stored
    // unchanged.
    co_await store.setAudience(std::move(chosen), *result);
}

// ---- the sheet

StoryPrivacySheet::StoryPrivacySheet(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("story-privacy-sheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(privacyText(zelto::tr("Privacidade do status", "ストーリーのプライバシー", "Status privacy"), 18, QFont::Bold, "#0F172A", this));
    col->addWidget(privacyText(zelto::tr("Quem pode ver as minhas atualizações de status", "ストーリーの更新を見られる人",
                                         "Who can see my status updates"),
                               13, QFont::Normal, "#64748B", this));
    col->addSpacing(8);
    // The rows have a container of their own, so redraw can replace them without touching the
    // heading, the note or the button.
    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    col->addWidget(rows_);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E2E8F0;"));
    col->addWidget(line);
    auto *noteRow = new QHBoxLayout;
    noteRow->setSpacing(10);
    noteRow->addWidget(glyphLabel(kGlyphShield, 18, "#16A34A", this), 0, Qt::AlignTop);
    noteRow->addWidget(privacyText(zelto::tr("Só pessoas da sua empresa veem seus status, e eles somem em 24 h. A escolha fica guardada para os próximos.",
                                             "ストーリーを見られるのは社内の人だけで、24時間で消えます。選択は次回以降も保存されます。",
                                             "Only people in your company see your status, and it disappears in 24 h. Your choice is kept for next time."),
                                   12, QFont::Normal, "#475569", this),
                       1);
    col->addLayout(noteRow);
    col->addSpacing(8);
    auto *doneRow = new QHBoxLayout;
    doneRow->addStretch(1);
    auto *done = filledButton(zelto::tr("Concluir", "完了", "Done"), "story-privacy-done", this);
    // Only closes the sheet: each choice has already gone to the store when it was made, so there
    // is nothing left to save.
    connect(done, &QPushButton::clicked, this, [this] { closeDialog(this); });
    doneRow->addWidget(done);
    col->addLayout(doneRow);
    redraw();
}

// Builds the rows again from the store. An AudienceRow takes its mark and texts in the constructor
// and has no setters, so a new audience needs new rows.
void StoryPrivacySheet::redraw() {
    while (QLayoutItem *item = rowsLayout_->takeAt(0)) {
        if (QWidget *w = item->widget()) retireWidget(w);
        delete item;
    }
    const StoriesStore &store = StoriesStore::I();
    const QString current = store.audience;
    const auto add = [this, &current](const QString &mode, char32_t icon, const QString &title, const QString &subtitle, bool trailing) {
        // The row's callback holds a guarded pointer and checks it before use, so a tap does
        // nothing once the sheet is gone.
        QPointer<StoryPrivacySheet> self(this);
        rowsLayout_->addWidget(new AudienceRow(mode, current == mode, icon, title, subtitle, trailing, [self, mode] {
            if (self) framework::detach(self->choose(mode), QStringLiteral("story audience"));
        }, rows_));
    };
    // The one row without a chevron, as it applies at once; the two below open the picker.
    add(QStringLiteral("all"), kGlyphUsers, zelto::tr("Meus contatos", "連絡先", "My contacts"),
        zelto::tr("Todas as pessoas da sua empresa", "社内の全員", "Everyone in your company"), false);
    // The count appears only on the row of the current mode, because the store has a single id
    // list that belongs to that mode. With "except" and 3 ids this row reads "3 excluded", while
    // the "only" row keeps its prompt.
    add(QStringLiteral("except"), kGlyphUserX, zelto::tr("Meus contatos, exceto…", "連絡先（除外する人を選択）…", "My contacts except…"),
        current == u"except" ? storyAudienceCountText(QStringLiteral("except"), store.audienceIds.size())
                             : zelto::tr("Escolha quem NÃO vê", "見せない人を選ぶ", "Choose who will NOT see"),
        true);
    add(QStringLiteral("only"), kGlyphUserCheck, zelto::tr("Compartilhar somente com…", "共有相手を選択…", "Only share with…"),
        current == u"only" ? storyAudienceCountText(QStringLiteral("only"), store.audienceIds.size())
                           : zelto::tr("Escolha quem vê", "見せる人を選ぶ", "Choose who will see"),
        true);
}

QCoro::Task<void> StoryPrivacySheet::choose(QString mode) {
    QPointer<StoryPrivacySheet> self(this);
    // This lambda is itself a coroutine, and its captures live in the lambda object and not in the
    // coroutine frame. The object must therefore outlive the task, which holds because
    // chooseStoryAudience keeps `pick` as a parameter by value while it waits. If the sheet is
    // already gone, the answer is the same as a cancel.
    StoryPeoplePick pick = [self](QString m, QList<qint64> initial) -> QCoro::Task<std::optional<QList<qint64>>> {
        if (!self) co_return std::nullopt;
        co_return co_await showStoryPeoplePicker(self, std::move(m), std::move(initial));
    };
    auto choosing = framework::guarded(this, chooseStoryAudience(std::move(mode), std::move(pick)));
    // On false this returns without touching the sheet; redraw needs it alive.
    if (!co_await std::move(choosing)) co_return;
    redraw();
}

QCoro::Task<void> showStoryPrivacy(QWidget *context) {
    // Finishes when the sheet closes. The result is dropped, since the sheet has passed on its
    // choices by itself.
    auto shown = showAdaptiveSheet(context, [] { return new StoryPrivacySheet; }, kSheetWidth);
    co_await std::move(shown);
}

// ---- the pill

StoryPrivacyButton::StoryPrivacyButton(QWidget *parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("story-privacy"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    // The flag's value is not used. The notification makes the pill measure and paint itself
    // again, both of which read the store.
    StoriesStore::I().enabled().listen(this, [this](bool) {
        updateGeometry();
        update();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        framework::detach(showStoryPrivacy(this), QStringLiteral("story privacy"));
    });
}

QString StoryPrivacyButton::label() const {
    const StoriesStore &store = StoriesStore::I();
    return storyAudienceLabel(store.audience, store.audienceIds.size());
}

// Adds up the same pieces paintEvent draws: margin 12, icon 16, gap 6, text, gap 6, chevron 12,
// margin 12. That is 64 plus the text, which is capped at 190: a label of 80 px gives 144, and the
// widest pill is 254.
QSize StoryPrivacyButton::sizeHint() const {
    const QFontMetrics fm(kitFont(13, QFont::DemiBold));
    const int text = std::min(190, fm.horizontalAdvance(label()));
    return {12 + 16 + 6 + text + 6 + 12 + 12, 36};
}

void StoryPrivacyButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 31));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(Qt::white);
    // Any restricted audience, "except" as well as "only", shows the lock.
    const bool all = StoriesStore::I().audience == u"all";
    p.setFont(lucideFont(16));
    p.drawText(QRectF(12, 0, 16, height()), Qt::AlignCenter, lucideGlyph(all ? kGlyphUsers : kGlyphLock));
    const QFont f = kitFont(13, QFont::DemiBold);
    p.setFont(f);
    const QFontMetrics fm(f);
    // The reverse of sizeHint: a width of 144 leaves 80 for the text. If the layout gives less
    // than the hint, the label is elided to fit. Change both places together, and use the same
    // font in both.
    const int room = std::min(190, width() - 12 - 16 - 6 - 6 - 12 - 12);
    // 34 is the left margin, the icon and the gap: 12 + 16 + 6.
    p.drawText(QRectF(34, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft, fm.elidedText(label(), Qt::ElideRight, room));
    p.setFont(lucideFont(12));
    // The chevron's 12 px and the right margin of 12 make 24. In a pill of 144 it starts at 120,
    // which is 6 after the text's end at 114.
    p.drawText(QRectF(width() - 24, 0, 12, height()), Qt::AlignCenter, lucideGlyph(kGlyphChevronDown));
}

} // namespace zelto
