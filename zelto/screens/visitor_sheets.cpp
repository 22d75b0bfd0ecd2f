/*
 * Holds the sheets behind the visitor menu and the small widgets they share. The forms follow one
 * pattern: refresh() copies the members into the widgets, and the go() coroutine checks the input,
 * sets busy_, sends one request and then closes the sheet, or unlocks it after an error toast. The
 * profile sheet instead replaces its whole body on each change. A sheet can be closed while a
 * request runs, so the coroutines hold it through a QPointer and test that before touching members
 * after the wait. The group and hand-off openers act on the value their sheet closes with.
 */
#include "zelto/screens/visitor_sheets.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/nav.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/person_tile.h"
#include "zelto/widgets/toast.h"

#include "framework/clock.h"
#include "framework/glyph_icons.h"
#include "framework/task.h"

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace zelto {

using json_fields::at;

namespace {

namespace sheet_glyph {
// Code points of the icon font, drawn as text by lucideGlyph or as an icon by lucideIcon.
// kListTodo is the same code point as in the visitor menu, so the menu entry and the task form's
// button match.
constexpr char32_t kCheck = 0xe06c;
constexpr char32_t kCircle = 0xe076;
constexpr char32_t kCircleCheck = 0xe226;
constexpr char32_t kBuilding = 0xe290;
constexpr char32_t kCalendar = 0xe063;
constexpr char32_t kSend = 0xe152;
constexpr char32_t kListTodo = 0xe4c3;
} // namespace sheet_glyph

const QColor kGrey{0x64, 0x74, 0x8B};
const QColor kRed{0xDC, 0x26, 0x26};
const QColor kViolet{0x7C, 0x3A, 0xED};
const QColor kVioletTint{0xED, 0xE9, 0xFE};

// The label is returned without a parent; the layout it is added to gives it one. The same holds
// for the other small builders below, so a result that is not placed in a layout would leak.
QLabel *titleLabel(const QString &text, const char *name) {
    auto *l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("textStyle", QStringLiteral("title"));
    l->setWordWrap(true);
    return l;
}

// The colour goes into this label's own palette, so an error can be red while it keeps the shared
// "caption" style.
QLabel *smallLabel(const QString &text, QColor colour = kGrey) {
    auto *l = new QLabel(text);
    l->setProperty("textStyle", QStringLiteral("caption"));
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

// A caption in small capitals above a section.
QLabel *headingLabel(const QString &text, const char *name) {
    auto *l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(kitFont(11, QFont::DemiBold, 0.6));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, kGrey);
    l->setPalette(p);
    return l;
}

// A text field with its label above.
QWidget *labelled(const QString &label, QWidget *field, QWidget *under = nullptr) {
    // Adding the widgets to the column makes `box` their parent, so the field is destroyed with
    // the box. The sheets keep plain pointers to such fields, which is sound as long as the box
    // stays inside the sheet.
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(smallLabel(label, palette::kSlate));
    column->addWidget(field);
    if (under) column->addWidget(under);
    return box;
}

QLineEdit *lineField(const char *name, const QString &text = {}) {
    auto *e = new QLineEdit(text);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

// A multi-line field `lines` lines high.
QPlainTextEdit *notesField(const char *name, int lines) {
    auto *e = new QPlainTextEdit;
    e->setObjectName(QString::fromLatin1(name));
    // Tab moves to the next control instead of typing a tab character, so the form can be walked
    // through with the keyboard.
    e->setTabChangesFocus(true);
    // The height follows the font: with a line spacing of 17 pixels, two lines give 17 * 2 + 24 =
    // 58 and three give 75. Since it is fixed, longer text scrolls inside the field.
    const int line = e->fontMetrics().lineSpacing();
    e->setFixedHeight(line * lines + 24);
    return e;
}

// A two-way choice; the owner checks the selected button.
QWidget *segmented(QPushButton *first, QPushButton *second) {
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    // A QButtonGroup is exclusive by default: checking one button unchecks the other, and the
    // checked one cannot be unchecked on its own. The row owns the group and, through the layout,
    // both buttons.
    auto *group = new QButtonGroup(row);
    for (QPushButton *b : {first, second}) {
        b->setCheckable(true);
        b->setProperty("variant", QStringLiteral("chip"));
        group->addButton(b);
        h->addWidget(b);
    }
    // Takes up the spare width, so that the two chips stay together at the left.
    h->addStretch(1);
    return row;
}

QPushButton *segment(const QString &text, const char *name) {
    auto *b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

// Starts a form: names the sheet for lookups, sets the common margins and returns the column to
// which the constructor adds its fields from top to bottom.
QVBoxLayout *sheetColumn(QWidget *sheet, const char *name) {
    sheet->setObjectName(QString::fromLatin1(name));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    // As wide as a form wants to be on a wide window, narrower where the window is.
    column->addSpacerItem(new QSpacerItem(400, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    return column;
}

// The window's height share for a sheet's largest height.
void capHeight(QWidget *sheet, QWidget *context, double share) {
    // The cast drops the fraction: a window 905 pixels high and a share of 0.82 give 742. Without
    // a context the sheet keeps the limit it had, which covers a page that closed before the sheet
    // was built.
    if (context && context->window()) sheet->setMaximumHeight(int(context->window()->height() * share));
}

// A note of nothing but spaces or blank lines becomes empty, and the go() methods then leave that
// field out of the request.
QString trimmed(const QPlainTextEdit *e) { return e->toPlainText().trimmed(); }

} // namespace

// ---- the busy button

BusyButton::BusyButton(const QString &text, std::optional<char32_t> icon, QWidget *parent) : QWidget(parent), text_(text) {
    // The layout holds just the inner button. The spinner is a child of that button outside any
    // layout, so setBusy() has to place it by hand.
    auto *stack = new QHBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    button_ = new QPushButton(text, this);
    if (icon) button_->setIcon(lucideIcon(*icon, Qt::white, 18));
    button_->setObjectName(QStringLiteral("sheet-button"));
    stack->addWidget(button_);
    spinner_ = new Spinner(18, Qt::white, button_);
    spinner_->setObjectName(QStringLiteral("sheet-button-spinner"));
    spinner_->hide();
    // Passes on the inner button's click. A disabled button emits none, and that is how the sheets
    // keep a running request from being started twice with the mouse.
    connect(button_, &QPushButton::clicked, this, &BusyButton::clicked);
}

void BusyButton::setText(const QString &text) {
    text_ = text;
    // While busy the new text is only stored, and setBusy(false) brings it out. Writing it to the
    // button at once would draw it underneath the spinner.
    if (!busy_) button_->setText(text);
}

// Gives the stored text, so a busy button still reports its caption although it shows none.
QString BusyButton::text() const { return text_; }

// Swaps the caption for the spinner and back. It does not touch the enabled state; the sheets set
// that on button() right after this call, because it can depend on their input too.
void BusyButton::setBusy(bool busy) {
    busy_ = busy;
    button_->setText(busy ? QString() : text_);
    spinner_->setVisible(busy);
    // Centres the 18-pixel spinner: in a button of 200 by 40 it goes to (91, 11). The position is
    // worked out from the size at this moment and is not updated if the button is resized while
    // busy.
    if (busy) spinner_->move((button_->width() - 18) / 2, (button_->height() - 18) / 2);
}

// ---- the people list

namespace {

// The mark has a role of its own next to the tile data, so setChosen() can change it without
// building the tiles again.
enum Roles { kChosenRole = PersonTileData::TileRole + 1 };

// Draws a person's tile through the base class and adds the choice mark at the right edge. It
// keeps no state per row: whether a row is chosen is read from kChosenRole at each paint.
class PeopleDelegate : public PersonTileDelegate {
public:
    PeopleDelegate(SitePeopleList::Mark mark, QObject *parent) : PersonTileDelegate(parent), mark_(mark) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const QVariant v = index.data(PersonTileData::TileRole);
        // A row without tile data is left blank, since there is nothing to hand to paintTile.
        if (!v.canConvert<PersonTileData>()) return;
        QRect tile = option.rect;
        // Keeps the tile out of the mark's strip. In a row from x 0 to 239 the tile ends at 207
        // and the mark box below covers 207 to 234, which leaves a small gap at the edge.
        tile.setRight(tile.right() - 32);
        paintTile(painter, tile, v.value<PersonTileData>(), option.state & QStyle::State_Sunken);
        const bool chosen = index.data(kChosenRole).toBool();
        // In tick mode an unchosen row stays bare, which suits a single choice. In circle mode it
        // goes on and gets an empty circle, so the user sees that several rows can be marked.
        if (mark_ == SitePeopleList::Mark::tick && !chosen) return;
        const char32_t g = mark_ == SitePeopleList::Mark::tick ? sheet_glyph::kCheck : chosen ? sheet_glyph::kCircleCheck : sheet_glyph::kCircle;
        // The view paints its rows with one painter, so the font and pen set here have to be
        // undone before the next row.
        painter->save();
        painter->setFont(lucideFont(20));
        painter->setPen(chosen ? palette::kPrimaryBright : palette::kMuted);
        const QRect markBox(option.rect.right() - 32, option.rect.top(), 28, option.rect.height());
        painter->drawText(markBox, Qt::AlignCenter, lucideGlyph(g));
        painter->restore();
    }

private:
    SitePeopleList::Mark mark_;
};

} // namespace

// The model and the delegate are children of the view and are destroyed with it. The list shows
// people and reports taps, while the sheet that owns it decides what a tap means and answers with
// setChosen().
SitePeopleList::SitePeopleList(Mark mark, QWidget *parent) : QWidget(parent), mark_(mark) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    view_ = new QListView(this);
    view_->setObjectName(QStringLiteral("site-people-view"));
    model_ = new QStandardItemModel(view_);
    view_->setModel(model_);
    view_->setItemDelegate(new PeopleDelegate(mark_, view_));
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's own selection is switched off because the choice lives in kChosenRole; with both, a row
    // could look selected without being chosen.
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row and use that size for the rest, which holds because
    // setPeople() gives each item the same size hint.
    view_->setUniformItemSizes(true);
    view_->setMinimumHeight(PersonTileDelegate::kRowHeight * 2);
    column->addWidget(view_);
    connect(view_, &QListView::clicked, this,
            [this](const QModelIndex &index) { emit tapped(index.data(PersonTileData::IdRole).toLongLong()); });
}

// Replaces the rows but carries the marks over: the chosen ids are collected first, since clear()
// destroys the items that hold them. A chosen person missing from the new list loses the mark
// here, so a sheet that filters by search must keep the choice itself and set it again.
void SitePeopleList::setPeople(const QList<ChatUser> &people) {
    QList<qint64> chosen;
    for (int i = 0; i < model_->rowCount(); ++i)
        if (model_->item(i)->data(kChosenRole).toBool()) chosen << model_->item(i)->data(PersonTileData::IdRole).toLongLong();
    model_->clear();
    const QString lang = AppLang::current();
    for (const ChatUser &u : people) {
        auto *item = new QStandardItem(u.name);
        item->setData(u.id, PersonTileData::IdRole);
        // The tile is prepared once with the language current at this point; a later change of
        // language shows after the next setPeople().
        item->setData(QVariant::fromValue(PersonTileData::of(u, lang)), PersonTileData::TileRole);
        item->setSizeHint(QSize(240, PersonTileDelegate::kRowHeight));
        model_->appendRow(item);
    }
    setChosen(chosen);
}

// Writes true or false to each row, so marks that no longer apply are cleared in the same pass.
// Ids without a row are ignored.
void SitePeopleList::setChosen(const QList<qint64> &ids) {
    for (int i = 0; i < model_->rowCount(); ++i) {
        QStandardItem *item = model_->item(i);
        item->setData(ids.contains(item->data(PersonTileData::IdRole).toLongLong()), kChosenRole);
    }
}

// Gives the ids of the rows now in the list, in their shown order, whether chosen or not.
QList<qint64> SitePeopleList::ids() const {
    QList<qint64> out;
    for (int i = 0; i < model_->rowCount(); ++i) out << model_->item(i)->data(PersonTileData::IdRole).toLongLong();
    return out;
}

// ---- profile and lead

SiteProfileSheet::SiteProfileSheet(Conversation conversation, bool leadOnly, std::function<void(qint64)> openConversation,
                                   QWidget *parent)
    : QWidget(parent), conversation_(std::move(conversation)), leadOnly_(leadOnly),
      openConversation_(std::move(openConversation)) {
    setObjectName(QStringLiteral("site-profile-sheet"));
    // The sheet around it scrolls; this keeps one column that the rebuilds replace.
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addSpacerItem(new QSpacerItem(480, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
    // The first draw comes before the reply, and load() draws again when it has data or an error.
    // The request is detached because a constructor cannot wait for it.
    rebuild();
    framework::detach(load(), QStringLiteral("visitor profile"));
}

// Fetches the profile once for the life of the sheet. Success and failure both end the loading
// state and lead to a rebuild, which shows the error text when error_ is set and the data
// otherwise.
QCoro::Task<void> SiteProfileSheet::load() {
    QPointer<SiteProfileSheet> self(this);
    const qint64 id = conversation_.id;
    try {
        auto call = siteRequest(QStringLiteral("website_profile"), Json{{"conversation_id", id}});
        Json reply = co_await std::move(call);
        // A reply that is not an object is replaced by an empty one, so data_ can be read and
        // written by key from here on.
        if (self) self->data_ = reply.is_object() ? std::move(reply) : Json::object();
    } catch (...) {
        if (self) self->error_ = siteErrorText(std::current_exception());
    }
    // From here on the members are used directly, which is allowed only because the sheet has just
    // been found alive.
    if (!self) co_return;
    loading_ = false;
    rebuild();
}

// Creates the lead or changes its status, then redraws from the reply. The strings come by value
// because the first rebuild already replaces the button or chip whose click passed them, while the
// coroutine runs on.
QCoro::Task<void> SiteProfileSheet::lead(QString operation, QString status) {
    if (busy_) co_return;
    QPointer<SiteProfileSheet> self(this);
    // Setting busy_ before the rebuild draws the create button and the status chips disabled. The
    // check above covers a second call that gets in anyway.
    busy_ = true;
    rebuild();
    Json fields{{"conversation_id", conversation_.id}, {"op", utf8(operation)}};
    // "create" is called without a status, so the field is sent only for a status change.
    if (!status.isEmpty()) fields["status"] = utf8(status);
    try {
        auto call = siteRequest(QStringLiteral("website_lead"), std::move(fields));
        const Json reply = co_await std::move(call);
        // The whole lead part is exchanged, not just the status, so the rebuild shows what the
        // server now holds. After a failure the old part stays, and the chips return to the former
        // status.
        if (self) self->data_["lead"] = asMap(at(reply, "lead"));
        if (operation == u"create")
            toast(asBool(at(reply, "existing"))
                      ? zelto::tr("Lead já existia — ligado à conversa.", "既存のリードを会話に紐づけました。",
                           "Lead already existed — linked to the conversation.")
                      : zelto::tr("Lead criado no comercial.", "営業にリードを作成しました。", "Lead created in Sales."));
        else
            toast(zelto::tr("Status do lead atualizado.", "リードの状態を更新しました。", "Lead status updated."));
    } catch (...) {
        // The error is a toast and does not go into error_, because error_ would replace the whole
        // profile with the error text.
        toast(siteErrorText(std::current_exception()));
    }
    if (!self) co_return;
    busy_ = false;
    rebuild();
}

// Used by the history cards. The callback is copied before closing, since the member would be gone
// if closing destroys the sheet, and it runs last so that the other conversation opens with the
// sheet already on its way out.
void SiteProfileSheet::open(qint64 conversationId) {
    const auto action = openConversation_;
    closeDialog(this);
    if (action) action(conversationId);
}

// Makes one line of label and value. With `onTap` the value is a button styled as text; without it
// the value is a label that wraps and can be selected for copying.
QWidget *SiteProfileSheet::row(const QString &key, const QString &label, const QString &value, std::function<void()> onTap) {
    // A blank value gives null before anything is created, so absent details take no line. Callers
    // must test the result before adding it.
    if (value.trimmed().isEmpty()) return nullptr;
    auto *line = new QWidget;
    line->setObjectName(QStringLiteral("site-profile-row-") + key);
    auto *h = new QHBoxLayout(line);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(8);
    QLabel *name = smallLabel(label);
    name->setFixedWidth(108);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    h->addWidget(name);
    QWidget *shown = nullptr;
    if (onTap) {
        auto *link = new QPushButton(value);
        link->setProperty("variant", QStringLiteral("text"));
        link->setStyleSheet(QStringLiteral("text-align: left; padding: 0px;"));
        link->setCursor(Qt::PointingHandCursor);
        // The button is its own context object, so the connection and the copied action go away
        // with it at the next rebuild.
        connect(link, &QPushButton::clicked, link, [onTap] { onTap(); });
        shown = link;
    } else {
        auto *text = new QLabel(value);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        shown = text;
    }
    shown->setObjectName(QStringLiteral("site-profile-value"));
    h->addWidget(shown, 1);
    return line;
}

// Builds a fresh body from the members and then swaps it for the old one. It shows one of three
// states: the spinner while loading, the error text, or the profile. Whatever changes loading_,
// error_, data_ or busy_ has to call this to become visible.
void SiteProfileSheet::rebuild() {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    if (loading_) {
        auto *spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("site-profile-spinner"));
        column->addStretch(1);
        column->addWidget(spinner, 0, Qt::AlignCenter);
        column->addStretch(1);
    } else if (!error_.isEmpty()) {
        QLabel *error = smallLabel(error_, kRed);
        error->setObjectName(QStringLiteral("site-profile-error"));
        column->addWidget(error);
        column->addStretch(1);
    } else {
        const Json &profile = asMap(at(data_, "profile"));
        // Header: avatar, name, company, the CRM tag.
        auto *header = new QHBoxLayout;
        header->setSpacing(12);
        const QString visitor = asStr(at(profile, "name"));
        Avatar::Fields looks;
        looks.name = visitor;
        looks.size = AvatarSize::lg;
        // The avatar gets the negated thread id: thread 57 gives -57, a number that no positive
        // user id can equal.
        looks.userId = -asInt(at(profile, "thread_id"));
        header->addWidget(new Avatar(looks));
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        // Falls back to the conversation's own name when the profile has none, so the header is
        // not left without a title.
        auto *bold = new QLabel(visitor.isEmpty() ? conversation_.displayName() : visitor);
        bold->setObjectName(QStringLiteral("site-profile-name"));
        bold->setFont(kitFont(16, QFont::Bold));
        bold->setWordWrap(true);
        names->addWidget(bold);
        if (const QString company = asStr(at(profile, "company")); !company.isEmpty()) {
            QLabel *c = smallLabel(company);
            c->setObjectName(QStringLiteral("site-profile-company"));
            names->addWidget(c);
        }
        header->addLayout(names, 1);
        if (const QString kind = asStr(at(profile, "crm_kind")); !kind.isEmpty()) {
            // Any kind other than "supplier" is shown as client; an empty kind shows no tag at
            // all.
            auto *tag = new Pill(kind == u"supplier" ? zelto::tr("Fornecedor", "仕入先", "Supplier") : zelto::tr("Cliente", "顧客", "Client"),
                                 kViolet, kVioletTint);
            tag->setObjectName(QStringLiteral("site-profile-tag"));
            header->addWidget(tag, 0, Qt::AlignTop);
        }
        column->addLayout(header);

        if (!leadOnly_) {
            const QString email = asStr(at(profile, "email")), phone = asStr(at(profile, "phone"));
            const Json &origin = asMap(at(profile, "origin"));
            const qint64 count = asInt(at(profile, "message_count"));
            // The list may hold nulls, because row() gives none for a blank value; the loop below
            // skips them. The order here is the order on the sheet. The tap actions copy the
            // address or number, so they do not depend on data_ later.
            QList<QWidget *> rows{
                row(QStringLiteral("email"), QStringLiteral("E-mail"), email,
                    [email] { framework::detach(Nav::openExternal(QStringLiteral("mailto:") + email)); }),
                row(QStringLiteral("phone"), zelto::tr("Telefone", "電話", "Phone"), phone,
                    [phone] { framework::detach(Nav::openExternal(QStringLiteral("tel:") + phone)); }),
                row(QStringLiteral("language"), zelto::tr("Idioma", "言語", "Language"), langName(asStr(at(profile, "locale")))),
                row(QStringLiteral("origin"), zelto::tr("Origem", "流入元", "Origin"),
                    siteOriginLabel(asStr(at(origin, "external_kind")))),
                row(QStringLiteral("page"), zelto::tr("Página", "ページ", "Page"), asStr(at(origin, "page_url"))),
                row(QStringLiteral("department"), zelto::tr("Departamento", "部署", "Department"),
                    asStr(at(profile, "department_name"))),
                row(QStringLiteral("assignee"), zelto::tr("Responsável", "担当者", "Assignee"),
                    asStr(at(profile, "assigned_user_name"))),
                row(QStringLiteral("device"), zelto::tr("Aparelho", "端末", "Device"), asStr(at(profile, "device"))),
                row(QStringLiteral("started"), zelto::tr("Início", "開始", "Started"), asStr(at(profile, "created_at"))),
                row(QStringLiteral("messages"), zelto::tr("Mensagens", "メッセージ数", "Messages"),
                    count >= 1 ? QString::number(count) : QString()),
            };
            for (QWidget *r : rows)
                if (r) column->addWidget(r);
            // The first message gets its own heading and the full width, since it can be much
            // longer than the values in the rows above.
            if (const QString first = asStr(at(profile, "first_message")); !first.isEmpty()) {
                column->addSpacing(6);
                column->addWidget(headingLabel(zelto::tr("PRIMEIRA MENSAGEM", "最初のメッセージ", "FIRST MESSAGE"), "site-profile-first-heading"));
                auto *text = new QLabel(first);
                text->setObjectName(QStringLiteral("site-profile-first-message"));
                text->setWordWrap(true);
                text->setTextInteractionFlags(Qt::TextSelectableByMouse);
                column->addWidget(text);
            }
        }
        // The lead part is drawn in both modes, while details and history are left out when the
        // sheet was opened for the lead alone.
        buildLead(column);
        if (!leadOnly_) buildHistory(column);
        column->addStretch(1);
    }
    // The first call finds no old body. Later calls can come from a click inside the old one, so
    // it is taken out of the layout and given to retireWidget rather than deleted on the spot.
    if (body_) {
        layout()->removeWidget(body_);
        retireWidget(body_);
    }
    body_ = body;
    layout()->addWidget(body);
}

// Works through the lead from the general to the particular and returns early twice: when leads
// are not available for this conversation, and when none exists yet. The controls at the end can
// therefore rely on a lead being there.
void SiteProfileSheet::buildLead(QVBoxLayout *column) {
    column->addSpacing(6);
    column->addWidget(headingLabel(zelto::tr("LEAD (COMERCIAL)", "リード（営業）", "LEAD (SALES)"), "site-lead-heading"));
    const Json &leadMap = asMap(at(data_, "lead"));
    const Json &ai = asMap(at(leadMap, "ai_lead"));
    // Comes before the availability test, so a summary is shown even where no lead can be made.
    // Only those of the three texts that are not empty get a line.
    if (!ai.empty()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("site-lead-ai"));
        box->setAutoFillBackground(true);
        QPalette p = box->palette();
        p.setColor(QPalette::Window, palette::kTint);
        box->setPalette(p);
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(10, 8, 10, 8);
        auto *caption = new QLabel(zelto::tr("Resumo da IA", "AI の要約", "AI summary"));
        caption->setFont(kitFont(12, QFont::DemiBold));
        v->addWidget(caption);
        for (const char *key : {"summary", "details", "request"})
            if (const QString line = asStr(at(ai, key)); !line.isEmpty()) {
                auto *l = new QLabel(line);
                l->setWordWrap(true);
                v->addWidget(l);
            }
        column->addWidget(box);
    }
    if (!asBool(at(leadMap, "available"))) {
        QLabel *only = smallLabel(zelto::tr("Lead do comercial é só da Orvane.", "営業リードは ORVANE 専用です。", "Sales leads are ORVANE only."));
        only->setObjectName(QStringLiteral("site-lead-unavailable"));
        column->addWidget(only);
        return;
    }
    const Json &pre = asMap(at(leadMap, "pre_registration"));
    // No registration yet: the create button is the sole control, and a successful lead("create")
    // redraws this part from the reply.
    if (pre.empty()) {
        QLabel *none = smallLabel(zelto::tr("Ainda não há lead deste cliente.", "このお客様のリードはまだありません。", "No lead for this client yet."));
        none->setObjectName(QStringLiteral("site-lead-none"));
        column->addWidget(none);
        auto *create = new QPushButton(zelto::tr("Criar lead", "リード作成", "Create lead"));
        create->setObjectName(QStringLiteral("site-lead-create"));
        create->setProperty("variant", QStringLiteral("outlined"));
        create->setEnabled(!busy_);
        connect(create, &QPushButton::clicked, this, [this] { framework::detach(lead(QStringLiteral("create")), QStringLiteral("lead")); });
        column->addWidget(create, 0, Qt::AlignLeft);
        return;
    }
    QStringList names;
    // Joins what is there: "Ana" and "Acme" give "Ana · Acme", one of them stands alone, and with
    // neither the row is dropped.
    for (const char *key : {"name", "company_name"})
        if (const QString n = asStr(at(pre, key)); !n.isEmpty()) names << n;
    const QString status = asStr(at(pre, "status"));
    // The converted row exists only for a client id above 0; otherwise the list holds a null for
    // it, just as row() gives for a blank status.
    for (QWidget *r : {row(QStringLiteral("lead"), zelto::tr("Lead", "リード", "Lead"), names.join(QStringLiteral(" · "))),
                       row(QStringLiteral("status"), zelto::tr("Status", "状態", "Status"), leadStatusLabel(status)),
                       asInt(at(pre, "converted_client_id")) > 0
                           ? row(QStringLiteral("converted"), zelto::tr("Convertido", "顧客化", "Converted"),
                                 zelto::tr("Virou cliente", "顧客になりました", "Became a client"))
                           : nullptr})
        if (r) column->addWidget(r);
    // The chips and the button wrap onto further lines on a narrow sheet.
    auto *controls = new QWidget;
    controls->setObjectName(QStringLiteral("site-lead-controls"));
    auto *h = new ChipFlowLayout(controls, 6);
    // Without the right to edit, the chips are left out, and the status row above is still there
    // to read.
    if (asBool(at(leadMap, "can_edit")))
        for (const QString &s : leadStatuses()) {
            auto *chip = new QPushButton(leadStatusLabel(s));
            chip->setObjectName(QStringLiteral("site-lead-chip-") + s);
            chip->setProperty("variant", QStringLiteral("chip"));
            chip->setCheckable(true);
            // The tick comes from the server's status and not from the click. A click checks the
            // chip at once, but lead() rebuilds the chips, so the old status stays ticked until
            // the reply brings a new one.
            chip->setChecked(s == status);
            // The current status cannot be sent again, and during a request no chip can be
            // pressed.
            chip->setEnabled(!busy_ && s != status);
            connect(chip, &QPushButton::clicked, this, [this, s] {
                framework::detach(lead(QStringLiteral("status"), s), QStringLiteral("lead"));
            });
            h->addWidget(chip);
        }
    if (const QString url = asStr(at(pre, "url")); !url.isEmpty()) {
        auto *open = new QPushButton(zelto::tr("Abrir no REVAVE", "REVAVE で開く", "Open in REVAVE"));
        open->setObjectName(QStringLiteral("site-lead-open"));
        open->setProperty("variant", QStringLiteral("outlined"));
        // The address is copied into the handler, so the button works without looking at data_
        // again.
        connect(open, &QPushButton::clicked, open, [url] { framework::detach(Nav::openExternal(url)); });
        h->addWidget(open);
    }
    column->addSpacing(4);
    column->addWidget(controls);
}

// Lists the visitor's other conversations as cards. With no usable item it returns before the
// heading, so no empty section appears.
void SiteProfileSheet::buildHistory(QVBoxLayout *column) {
    const Json &history = asList(at(data_, "history"));
    // The pointers lead into the list itself and are used only within this call, during which the
    // list does not change. Entries that are not objects are dropped here.
    QList<const Json *> items;
    for (const Json &item : history)
        if (item.is_object()) items << &item;
    if (items.isEmpty()) return;
    column->addSpacing(6);
    column->addWidget(headingLabel(zelto::tr("OUTRAS CONVERSAS DO MESMO CLIENTE", "同じお客様の他の会話", "OTHER CONVERSATIONS OF THIS CLIENT"),
                                   "site-history-heading"));
    int index = 0;
    for (const Json *item : items) {
        const qint64 id = historyConversationId(at(*item, "conversation_id"));
        // "email" is the one value tested for; any other match is described as the same company.
        const QString match = asStr(at(*item, "match")) == u"email" ? zelto::tr("mesmo e-mail", "同じメール", "same e-mail")
                                                                   : zelto::tr("mesma empresa", "同じ会社", "same company");
        auto *title = new ElidedLabel(asStr(at(*item, "name")) + QStringLiteral(" · ") + asStr(at(*item, "created_at")));
        title->setFont(kitFont(14, QFont::DemiBold));
        auto *subtitle = new ElidedLabel(match + QStringLiteral(" · ") + asStr(at(*item, "preview")));
        subtitle->setProperty("textStyle", QStringLiteral("caption"));
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(title);
        v->addWidget(subtitle);
        std::function<void()> tap;
        // A card without a usable id keeps an empty action and the normal cursor: it can be read
        // but not opened.
        if (id >= 1) tap = [this, id] { open(id); };
        auto *r = new QCard(box, QMargins(10, 8, 10, 8), QMargins(), tap);
        // The number counts the cards drawn, so names stay consecutive even if entries were
        // dropped above.
        r->setObjectName(QStringLiteral("site-history-%1").arg(index++));
        r->setProperty("conversationId", id);
        if (id >= 1) r->setCursor(Qt::PointingHandCursor);
        column->addWidget(r);
    }
}

// The builder lambda keeps its own copies of the arguments. The wait ends when the sheet is
// closed; opening another conversation is done by the sheet itself through the callback, so no
// result is read here.
QCoro::Task<void> showSiteProfile(QWidget *context, Conversation conversation, bool leadOnly,
                                  std::function<void(qint64)> openConversation) {
    // The sheet and the dialog stop at 85 % of the window and scroll the rest.
    auto shown = showAdaptiveSheet(
        context, [=] { return new SiteProfileSheet(conversation, leadOnly, openConversation); }, 560);
    co_await std::move(shown);
}

// ---- hand-off

SiteTransferSheet::SiteTransferSheet(Conversation conversation, QWidget *parent)
    : QWidget(parent), conversation_(std::move(conversation)) {
    // Order matters below: refresh() touches the mode buttons, both lists, the note and the
    // button, so it can run only after all of them exist. The departments arrive later and add the
    // second mode.
    QVBoxLayout *column = sheetColumn(this, "site-transfer-sheet");
    column->addWidget(titleLabel(zelto::tr("Transferir atendimento", "対応を引き継ぐ", "Transfer conversation"), "site-transfer-title"));
    personMode_ = segment(zelto::tr("Para pessoa", "担当者へ", "To person"), "site-transfer-mode-person");
    departmentMode_ = segment(zelto::tr("Para departamento", "部署へ", "To department"), "site-transfer-mode-department");
    modes_ = segmented(personMode_, departmentMode_);
    connect(personMode_, &QPushButton::clicked, this, [this] { setToDepartment(false); });
    connect(departmentMode_, &QPushButton::clicked, this, [this] { setToDepartment(true); });
    column->addWidget(modes_);
    searchField_ = new SearchField(zelto::tr("Buscar pessoa", "担当者を検索", "Search person"), [this](const QString &t) { setSearch(t); });
    searchField_->setObjectName(QStringLiteral("site-transfer-search"));
    column->addWidget(searchField_);
    // The tick variant fits a single target; chooseUser() replaces the former choice.
    people_ = new SitePeopleList(SitePeopleList::Mark::tick);
    people_->setObjectName(QStringLiteral("site-transfer-people"));
    connect(people_, &SitePeopleList::tapped, this, [this](qint64 id) { chooseUser(id); });
    column->addWidget(people_, 1);
    departmentRows_ = new QWidget;
    departmentRows_->setObjectName(QStringLiteral("site-transfer-departments"));
    new QVBoxLayout(departmentRows_);
    departmentRows_->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(departmentRows_, 1);
    note_ = notesField("site-transfer-note", 2);
    column->addWidget(labelled(zelto::tr("Nota interna (opcional)", "社内メモ（任意）", "Internal note (optional)"), note_,
                               smallLabel(zelto::tr("O cliente não vê a nota.", "お客様にはメモは見えません。", "The client does not see the note."))));
    button_ = new BusyButton(zelto::tr("Transferir", "引き継ぐ", "Transfer"));
    button_->setObjectName(QStringLiteral("site-transfer-go"));
    connect(button_, &BusyButton::clicked, this, [this] { framework::detach(go(), QStringLiteral("hand-off")); });
    column->addWidget(button_);
    // The list is filled from the contacts already held by the engine, so the person mode works at
    // once, without waiting for the department request.
    people_->setPeople(eligibleColleagues(ChatController::I().contacts.value(), signedInUserId(), search_));
    refresh();
    framework::detach(loadDepartments(), QStringLiteral("departments"));
}

QCoro::Task<void> SiteTransferSheet::loadDepartments() {
    // The sheet may be closed before the departments arrive; nothing is then left to update.
    QPointer<SiteTransferSheet> self(this);
    try {
        auto call = siteRequest(QStringLiteral("website_departments"), Json::object());
        const Json reply = co_await std::move(call);
        if (!self) co_return;
        QList<QPair<qint64, QString>> found;
        for (const Json &item : asList(at(reply, "departments"))) {
            if (!item.is_object()) continue;
            const qint64 id = asInt(at(item, "id"));
            // Entries without a positive id are skipped, since the id is what the hand-off request
            // sends.
            if (id > 0) found << qMakePair(id, asStr(at(item, "name")));
        }
        // The rows are built before refresh(), which shows the department mode as soon as the list
        // is not empty.
        departments_ = found;
        rebuildDepartments();
        refresh();
    } catch (...) {
        // Without departments only the person mode is offered.
    }
}

// Draws the department rows from departments_ and department_. The tick is part of a row, so a
// changed choice needs this rebuild and not just refresh().
void SiteTransferSheet::rebuildDepartments() {
    auto *layout = static_cast<QVBoxLayout *>(departmentRows_->layout());
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The stretch at the end is a layout item without a widget, hence the test. A row may be
        // the one whose click led here, so it goes to retireWidget instead of being deleted
        // directly.
        if (item->widget()) retireWidget(item->widget());
        // takeAt() hands the item to the caller, so it has to be deleted here; this does not
        // delete the widget it held.
        delete item;
    }
    for (const auto &[id, name] : departments_) {
        auto *icon = new QLabel(lucideGlyph(sheet_glyph::kBuilding));
        icon->setFont(lucideFont(20));
        QLabel *tick = nullptr;
        if (department_ == id) {
            tick = new QLabel(lucideGlyph(sheet_glyph::kCheck));
            tick->setObjectName(QStringLiteral("site-transfer-tick"));
            tick->setFont(lucideFont(20));
            QPalette p = tick->palette();
            p.setColor(QPalette::WindowText, palette::kPrimaryBright);
            tick->setPalette(p);
        }
        SlimRow::Fields f;
        f.leading = icon;
        f.name = name;
        f.trailing = tick;
        // The handler captures this plain copy and so does not depend on the loop's binding.
        const qint64 chosen = id;
        f.onTap = [this, chosen] { chooseDepartment(chosen); };
        auto *r = new SlimRow(f);
        r->setObjectName(QStringLiteral("site-transfer-department-%1").arg(id));
        layout->addWidget(r);
    }
    // Pushes the rows to the top when they do not fill the height.
    layout->addStretch(1);
}

// The department mode is refused while there are no departments, so the sheet cannot get stuck
// with an empty list and no mode button.
void SiteTransferSheet::setToDepartment(bool toDepartment) {
    toDepartment_ = toDepartment && !departments_.isEmpty();
    refresh();
}

// The contacts are read again at each search, so people who arrived meanwhile appear. targetUser_
// is not touched: a person hidden by the filter stays chosen and is marked again when shown.
void SiteTransferSheet::setSearch(const QString &text) {
    search_ = text;
    people_->setPeople(eligibleColleagues(ChatController::I().contacts.value(), signedInUserId(), search_));
    refresh();
}

void SiteTransferSheet::chooseUser(qint64 id) {
    targetUser_ = id;
    refresh();
}

// The rows are rebuilt first to move the tick; refresh() then enables the button.
void SiteTransferSheet::chooseDepartment(qint64 id) {
    department_ = id;
    rebuildDepartments();
    refresh();
}

// Only the choice of the visible mode counts, and the other one is kept. With person 7 chosen,
// switching to departments disables the button until one is picked, and switching back enables it
// again.
bool SiteTransferSheet::canSubmit() const { return toDepartment_ ? department_.has_value() : targetUser_.has_value(); }

// Brings the widgets in line with the members. Each setter ends with it, so a new member that
// affects the display belongs here and not in the setters.
void SiteTransferSheet::refresh() {
    departmentMode_->setVisible(!departments_.isEmpty());
    // The order of the two setChecked calls does not matter. Unchecking the checked button of an
    // exclusive group has no effect, and checking the other one unchecks it.
    personMode_->setChecked(!toDepartment_);
    departmentMode_->setChecked(toDepartment_);
    searchField_->setVisible(!toDepartment_);
    people_->setVisible(!toDepartment_);
    departmentRows_->setVisible(toDepartment_);
    // Marks at most one person; without a choice the empty list clears the old mark, also after
    // setPeople() has exchanged the rows.
    people_->setChosen(targetUser_ ? QList<qint64>{*targetUser_} : QList<qint64>{});
    people_->view()->viewport()->update();
    note_->setEnabled(!busy_);
    button_->setBusy(busy_);
    // Must follow setBusy(), which leaves the enabled state alone: the button needs both a free
    // sheet and a target.
    button_->button()->setEnabled(!busy_ && canSubmit());
}

QCoro::Task<void> SiteTransferSheet::go() {
    // canSubmit() also guards the two dereferences below, which need a value in the choice of the
    // current mode.
    if (busy_ || !canSubmit()) co_return;
    QPointer<SiteTransferSheet> self(this);
    busy_ = true;
    refresh();
    // Copied because it is needed after the wait, when the sheet and its conversation_ may no
    // longer exist.
    const qint64 id = conversation_.id;
    Json fields{{"conversation_id", id}};
    // Exactly one target is sent. A choice left over from the other mode stays out of the request.
    if (toDepartment_)
        fields["department_id"] = *department_;
    else
        fields["target_user_id"] = *targetUser_;
    if (const QString note = trimmed(note_); !note.isEmpty()) fields["note"] = utf8(note);
    try {
        auto call = siteRequest(QStringLiteral("website_handoff"), std::move(fields));
        const Json reply = co_await std::move(call);
        toast(zelto::tr("Atendimento transferido.", "対応を引き継ぎました。", "Conversation transferred."));
        // The conversation leaves the local list only if the reply says the user is no longer in
        // it; a reply without the field counts as still in. This and the toast do not need the
        // sheet, so they happen even if it was closed meanwhile.
        if (!asBool(at(reply, "still_participant"), true)) ChatController::I().removeConversationLocally(id);
        // The value true tells showSiteTransfer that the hand-off took place.
        if (self) closeDialog(self, true);
    } catch (...) {
        toast(siteErrorText(std::current_exception()));
        // After a failure the sheet stays open with target and note intact, so the user can try
        // again.
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
    }
}

QCoro::Task<void> showSiteTransfer(QWidget *context, Conversation conversation) {
    // The builder may run after the page has gone; the QPointer is then null and capHeight leaves
    // the height alone.
    QPointer<QWidget> where(context);
    auto shown = showAdaptiveSheet(
        context,
        [=] {
            auto *sheet = new SiteTransferSheet(conversation);
            capHeight(sheet, where, 0.82);
            return sheet;
        },
        480);
    const QVariant answer = co_await std::move(shown);
    // Anything but a true, such as the empty value of a dismissed sheet, means no hand-off took
    // place, so there is nothing to reload.
    if (answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
    auto refresh = ChatController::I().refreshWorkspace(true);
    co_await std::move(refresh);
}

// ---- group

SiteGroupSheet::SiteGroupSheet(Conversation conversation, QWidget *parent) : QWidget(parent), conversation_(std::move(conversation)) {
    // Builds the form for an internal group. Here the circle list allows several people, and the
    // number chosen is shown on the button.
    QVBoxLayout *column = sheetColumn(this, "site-group-sheet");
    column->addWidget(titleLabel(zelto::tr("Criar grupo sobre o cliente", "お客様についてのグループを作成", "Create a group about the client"),
                                 "site-group-title"));
    column->addWidget(smallLabel(zelto::tr("Grupo interno: o cliente não vê. Recebe um resumo e o link da conversa.",
                                    "社内グループ（お客様には見えません）。要約と会話リンクが届きます。",
                                    "Internal group: the client does not see it. It gets a summary and the conversation link.")));
    name_ = lineField("site-group-name");
    // The client's name is just a placeholder. If the field stays empty, go() leaves group_name
    // out and does not send this text.
    name_->setPlaceholderText(QStringLiteral("💬 ") + conversation_.displayName());
    column->addWidget(labelled(zelto::tr("Nome do grupo (opcional)", "グループ名（任意）", "Group name (optional)"), name_));
    auto *search = new SearchField(zelto::tr("Colegas", "同僚", "Colleagues"), [this](const QString &t) { setSearch(t); });
    search->setObjectName(QStringLiteral("site-group-search"));
    column->addWidget(search);
    people_ = new SitePeopleList(SitePeopleList::Mark::circle);
    people_->setObjectName(QStringLiteral("site-group-people"));
    connect(people_, &SitePeopleList::tapped, this, [this](qint64 id) { toggleMember(id); });
    column->addWidget(people_, 1);
    note_ = notesField("site-group-note", 2);
    column->addWidget(labelled(zelto::tr("Nota para o grupo (opcional)", "グループへのメモ（任意）", "Note to the group (optional)"), note_));
    button_ = new BusyButton(zelto::tr("Criar", "作成", "Create"));
    button_->setObjectName(QStringLiteral("site-group-go"));
    connect(button_, &BusyButton::clicked, this, [this] { framework::detach(go(), QStringLiteral("visitor group")); });
    column->addWidget(button_);
    people_->setPeople(eligibleColleagues(ChatController::I().contacts.value(), signedInUserId(), search_));
    // Comes last because it needs both the people list and the button.
    refresh();
}

// Filters the list without changing members_. Members hidden by the search still count on the
// button and are sent.
void SiteGroupSheet::setSearch(const QString &text) {
    search_ = text;
    people_->setPeople(eligibleColleagues(ChatController::I().contacts.value(), signedInUserId(), search_));
    refresh();
}

void SiteGroupSheet::toggleMember(qint64 id) {
    // removeOne() returns false when the id was not there, and then it is added. With 4 and 9
    // chosen, a tap on 9 leaves 4 and a tap on 5 gives 4, 9, 5, so an id cannot be in the list
    // twice.
    if (!members_.removeOne(id)) members_ << id;
    refresh();
}

void SiteGroupSheet::refresh() {
    people_->setChosen(members_);
    people_->view()->viewport()->update();
    const QString create = zelto::tr("Criar", "作成", "Create");
    // With nobody chosen the plain word is shown; with three people the English caption is "Create
    // (3)". The text is set before setBusy(), which puts it on the button or holds it back.
    button_->setText(members_.isEmpty() ? create : QStringLiteral("%1 (%2)").arg(create).arg(members_.size()));
    button_->setBusy(busy_);
    // Stays enabled with no members, unlike the hand-off button: go() then explains with a toast
    // what is missing.
    button_->button()->setEnabled(!busy_);
}

QCoro::Task<void> SiteGroupSheet::go() {
    if (busy_) co_return;
    // Tested before busy_ is set, so the early return leaves nothing to unlock.
    if (members_.isEmpty()) {
        toast(zelto::tr("Escolha pelo menos uma pessoa.", "1人以上選んでください。", "Pick at least one person."));
        co_return;
    }
    QPointer<SiteGroupSheet> self(this);
    busy_ = true;
    refresh();
    Json ids = Json::array();
    for (qint64 id : members_) ids.push_back(id);
    Json fields{{"conversation_id", conversation_.id}, {"member_user_ids", ids}};
    if (const QString name = name_->text().trimmed(); !name.isEmpty()) fields["group_name"] = utf8(name);
    if (const QString note = trimmed(note_); !note.isEmpty()) fields["note"] = utf8(note);
    try {
        auto call = siteRequest(QStringLiteral("website_create_group"), std::move(fields));
        const Json reply = co_await std::move(call);
        toast(zelto::tr("Grupo criado.", "グループを作成しました。", "Group created."));
        // Closes with the new group's id. If the reply has none, showSiteGroup gets a value that
        // is not above 0 and opens nothing.
        if (self) closeDialog(self, QVariant::fromValue<qint64>(asInt(at(reply, "group_id"))));
    } catch (...) {
        toast(siteErrorText(std::current_exception()));
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
    }
}

QCoro::Task<void> showSiteGroup(QWidget *context, Conversation conversation, std::function<void(qint64)> openConversation) {
    QPointer<QWidget> where(context);
    auto shown = showAdaptiveSheet(
        context,
        [=] {
            auto *sheet = new SiteGroupSheet(conversation);
            capHeight(sheet, where, 0.85);
            return sheet;
        },
        480);
    const QVariant answer = co_await std::move(shown);
    // A dismissed sheet gives an invalid value, which becomes 0 and ends the function just like a
    // missing id.
    const qint64 group = answer.isValid() ? answer.toLongLong() : 0;
    if (group <= 0) co_return;
    // The workspace is reloaded before the callback runs, so that the new group can be known to
    // the app by the time it is opened.
    auto refresh = ChatController::I().refreshWorkspace(true);
    co_await std::move(refresh);
    if (openConversation) openConversation(group);
}

// ---- task

SiteTaskSheet::DatePicker SiteTaskSheet::pickDate = &SiteTaskSheet::calendarDialog;

// Shows a calendar and gives the chosen day, or nothing. The arguments match the DatePicker type,
// so another function can take its place through pickDate.
QCoro::Task<std::optional<QDate>> SiteTaskSheet::calendarDialog(QWidget *context, QDate first, QDate last, QDate initial) {
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("site-task-calendar"));
    auto *column = new QVBoxLayout(box);
    auto *calendar = new QCalendarWidget;
    // The range limits what can be picked, so the day returned by OK or by a direct choice lies
    // between `first` and `last`.
    calendar->setDateRange(first, last);
    calendar->setSelectedDate(initial);
    calendar->setGridVisible(false);
    framework::useGlyphArrows(calendar);
    column->addWidget(calendar);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    auto *cancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto *ok = new QPushButton(QStringLiteral("OK"));
    row->addWidget(cancel);
    row->addWidget(ok);
    column->addLayout(row);
    // The dialog has three ways to end: Cancel closes it without a value, OK with the selected
    // day, and activating a day (a double click or Enter) with that day.
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { closeDialog(cancel); });
    QObject::connect(ok, &QPushButton::clicked, ok, [ok, calendar] { closeDialog(ok, calendar->selectedDate()); });
    QObject::connect(calendar, &QCalendarWidget::activated, calendar, [calendar](QDate d) { closeDialog(calendar, d); });
    DialogOptions options;
    options.navigator = context ? framework::Navigator::of(context) : nullptr;
    auto shown = showAppDialog(box, options);
    const QVariant picked = co_await std::move(shown);
    // Only a QDate counts as an answer; Cancel and other ways of closing arrive as some other type
    // and give no date.
    if (picked.typeId() != QMetaType::QDate) co_return std::nullopt;
    co_return picked.toDate();
}

SiteTaskSheet::SiteTaskSheet(Conversation conversation, QWidget *parent)
    : QWidget(parent), conversation_(std::move(conversation)), people_(taskAssignees(ChatController::I().contacts.value())) {
    // The list of possible assignees was taken from the contacts when the sheet was created and
    // does not change while it is open.
    QVBoxLayout *column = sheetColumn(this, "site-task-sheet");
    column->addWidget(titleLabel(zelto::tr("Criar tarefa", "タスクを作成", "Create task"), "site-task-heading"));
    column->addWidget(smallLabel(zelto::tr("A tarefa leva os dados do cliente e o link da conversa.", "お客様の情報と会話リンクが自動で入ります。",
                                    "The task carries the client data and the conversation link.")));
    // The field starts with a usable title, so the task can be created straight away. The name is
    // put in after the translation has been chosen, and the user can edit the result.
    title_ = lineField("site-task-title", zelto::tr("Retornar ao cliente do site: {name}", "サイトのお客様へ折り返し：{name}",
                                             "Get back to website client: {name}")
                                              .replace(QStringLiteral("{name}"), conversation_.displayName()));
    column->addWidget(labelled(zelto::tr("Título", "タイトル", "Title"), title_));
    details_ = notesField("site-task-details", 3);
    column->addWidget(labelled(zelto::tr("Detalhes", "詳細", "Details"), details_));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    dueButton_ = new QPushButton;
    dueButton_->setObjectName(QStringLiteral("site-task-due"));
    dueButton_->setProperty("variant", QStringLiteral("outlined"));
    dueButton_->setIcon(lucideIcon(sheet_glyph::kCalendar, palette::kSlate, 18));
    connect(dueButton_, &QPushButton::clicked, this, [this] { framework::detach(chooseDue(), QStringLiteral("due date")); });
    row->addWidget(labelled(zelto::tr("Prazo", "期限", "Due"), dueButton_), 1);
    assigneeBox_ = new QComboBox;
    assigneeBox_->setObjectName(QStringLiteral("site-task-assignee"));
    // The first entry carries an invalid value, which means no assignee; its index 0 is what
    // setAssignee() falls back to.
    assigneeBox_->addItem(zelto::tr("Eu", "自分", "Me"), QVariant());
    for (const ChatUser &u : people_) assigneeBox_->addItem(u.name, QVariant::fromValue<qint64>(u.id));
    // Together with the policy below this keeps a long name from widening the box, which shares
    // its row with the due date.
    assigneeBox_->setMinimumContentsLength(8);
    assigneeBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Connected after the entries were added, so filling the box does not call it. An entry
    // without an id resets assignee_.
    connect(assigneeBox_, &QComboBox::currentIndexChanged, this, [this](int i) {
        const QVariant v = assigneeBox_->itemData(i);
        assignee_ = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
    });
    row->addWidget(labelled(zelto::tr("Responsável", "担当者", "Assignee"), assigneeBox_), 1);
    column->addLayout(row);
    button_ = new BusyButton(zelto::tr("Criar", "作成", "Create"), sheet_glyph::kListTodo);
    button_->setObjectName(QStringLiteral("site-task-go"));
    connect(button_, &BusyButton::clicked, this, [this] { framework::detach(go(), QStringLiteral("visitor task")); });
    column->addWidget(button_);
    refresh();
}

// Chooses by id from code. With assignees 12 and 30 in the box, 30 selects index 2, while 99 or no
// id selects 0, the user's own entry.
void SiteTaskSheet::setAssignee(std::optional<qint64> id) {
    int index = 0;
    if (id)
        for (int i = 1; i < assigneeBox_->count(); ++i)
            if (assigneeBox_->itemData(i).toLongLong() == *id) index = i;
    assigneeBox_->setCurrentIndex(index);
    // assignee_ is set here as well, because the box emits no signal when the index stays the
    // same.
    const QVariant v = assigneeBox_->itemData(index);
    assignee_ = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
}

// Asks for a day through pickDate and stores it. Cancelling keeps the day chosen before, since
// due_ changes only for a valid answer.
QCoro::Task<void> SiteTaskSheet::chooseDue() {
    QPointer<SiteTaskSheet> self(this);
    const QDateTime now = framework::Clock::I().wallNow();
    // The range runs from one day back to 365 days ahead, 31536000 being 365 * 86400 seconds. At
    // 09:00 on a Monday the first day is Sunday, and without an earlier choice the calendar starts
    // on Tuesday.
    const QDate first = now.addSecs(-86400).date(), last = now.addSecs(31536000).date();
    const QDate initial = due_.value_or(now.addSecs(86400).date());
    if (!pickDate) co_return;
    auto picking = pickDate(this, first, last, initial);
    const std::optional<QDate> picked = co_await std::move(picking);
    if (!self || !picked || !picked->isValid()) co_return;
    due_ = *picked;
    refresh();
}

void SiteTaskSheet::refresh() {
    // The label uses the same siteDueText() that go() sends as due_at, so changing that format for
    // display would change the request as well.
    dueButton_->setText(due_ ? siteDueText(*due_) : zelto::tr("Prazo", "期限", "Due"));
    button_->setBusy(busy_);
    button_->button()->setEnabled(!busy_);
}

QCoro::Task<void> SiteTaskSheet::go() {
    const QString title = title_->text().trimmed();
    // An empty title ends the call without a message, and the sheet stays as it is.
    if (busy_ || title.isEmpty()) co_return;
    QPointer<SiteTaskSheet> self(this);
    busy_ = true;
    refresh();
    Json fields{{"conversation_id", conversation_.id}, {"title", utf8(title)}};
    if (const QString details = trimmed(details_); !details.isEmpty()) fields["description"] = utf8(details);
    // Left out when the first entry is selected, so the request then names no assignee.
    if (assignee_) fields["assigned_user_id"] = *assignee_;
    if (due_) fields["due_at"] = utf8(siteDueText(*due_));
    try {
        auto call = siteRequest(QStringLiteral("website_create_task"), std::move(fields));
        const Json reply = co_await std::move(call);
        // The number is in the nested "task" object and is used for the toast alone.
        const qint64 id = asInt(at(asMap(at(reply, "task")), "id"));
        toast(zelto::tr("Tarefa #{id} criada.", "タスク #{id} を作成しました。", "Task #{id} created.").replace(QStringLiteral("{id}"), QString::number(id)));
        // The task list is reloaded on its own, so the sheet closes without waiting for it and a
        // failed reload does not land in the catch below.
        framework::detach(ChatController::I().refreshTasks(), QStringLiteral("tasks"));
        if (self) closeDialog(self, true);
    } catch (...) {
        toast(siteErrorText(std::current_exception()));
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
    }
}

// The sheet reports its own success and starts the task reload itself, so the closing value is not
// needed.
QCoro::Task<void> showSiteTask(QWidget *context, Conversation conversation) {
    auto shown = showAdaptiveSheet(context, [conversation] { return new SiteTaskSheet(conversation); }, 480);
    co_await std::move(shown);
}

// ---- transcript

SiteEmailSheet::SiteEmailSheet(Conversation conversation, QWidget *parent) : QWidget(parent), conversation_(std::move(conversation)) {
    // Builds the form for sending the transcript. The two mode buttons end in setLatestOnly(), so
    // latestOnly_ decides and the buttons only reflect it.
    QVBoxLayout *column = sheetColumn(this, "site-email-sheet");
    column->addWidget(titleLabel(zelto::tr("Encaminhar por e-mail", "メールで転送", "Forward by e-mail"), "site-email-heading"));
    address_ = lineField("site-email-address");
    // Hints for an on-screen keyboard; they do not check what is typed, which go() does.
    address_->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column->addWidget(labelled(zelto::tr("Para (e-mail)", "宛先（メール）", "To (e-mail)"), address_));
    full_ = segment(zelto::tr("Conversa inteira", "会話全体", "Whole conversation"), "site-email-mode-full");
    summary_ = segment(zelto::tr("Só as últimas 10", "最新10件", "Latest 10 only"), "site-email-mode-summary");
    connect(full_, &QPushButton::clicked, this, [this] { setLatestOnly(false); });
    connect(summary_, &QPushButton::clicked, this, [this] { setLatestOnly(true); });
    column->addWidget(segmented(full_, summary_));
    note_ = notesField("site-email-note", 3);
    column->addWidget(labelled(zelto::tr("Mensagem junto (opcional)", "添えるメッセージ（任意）", "Message along (optional)"), note_));
    button_ = new BusyButton(zelto::tr("Enviar", "送信", "Send"), sheet_glyph::kSend);
    button_->setObjectName(QStringLiteral("site-email-go"));
    connect(button_, &BusyButton::clicked, this, [this] { framework::detach(go(), QStringLiteral("transcript")); });
    column->addWidget(button_);
    refresh();
}

void SiteEmailSheet::setLatestOnly(bool latestOnly) {
    latestOnly_ = latestOnly;
    refresh();
}

void SiteEmailSheet::refresh() {
    // In the exclusive pair it is the call with true that moves the mark, so after these two lines
    // one button is checked.
    full_->setChecked(!latestOnly_);
    summary_->setChecked(latestOnly_);
    button_->setBusy(busy_);
    button_->button()->setEnabled(!busy_);
}

QCoro::Task<void> SiteEmailSheet::go() {
    if (busy_) co_return;
    // A local copy without outer spaces, used for the check, the request and the toast, where
    // address_ may already be gone.
    const QString email = address_->text().trimmed();
    // Checked before the sheet is locked, so a wrong address costs no request and the field can be
    // corrected at once.
    if (!isTranscriptAddress(email)) {
        toast(zelto::tr("E-mail inválido.", "メールアドレスが正しくありません。", "Invalid e-mail."));
        co_return;
    }
    QPointer<SiteEmailSheet> self(this);
    busy_ = true;
    refresh();
    // The choice of the latest 10 goes out as mode "summary" and the whole conversation as "full".
    Json fields{{"conversation_id", conversation_.id}, {"email", utf8(email)}, {"mode", latestOnly_ ? "summary" : "full"}};
    if (const QString note = trimmed(note_); !note.isEmpty()) fields["note"] = utf8(note);
    try {
        auto call = siteRequest(QStringLiteral("website_email_transcript"), std::move(fields));
        co_await std::move(call);
        toast(zelto::tr("Enviado para {email}.", "{email} に送信しました。", "Sent to {email}.").replace(QStringLiteral("{email}"), email));
        if (self) closeDialog(self, true);
    } catch (...) {
        toast(siteErrorText(std::current_exception()));
        // Unlocks the form with address, mode and note as they were, ready for another try.
        if (self) {
            self->busy_ = false;
            self->refresh();
        }
    }
}

// The builder copies the conversation, so the sheet does not depend on the caller's object. The
// sending is finished inside the sheet, and this just waits until it closes.
QCoro::Task<void> showSiteEmail(QWidget *context, Conversation conversation) {
    auto shown = showAdaptiveSheet(context, [conversation] { return new SiteEmailSheet(conversation); }, 480);
    co_await std::move(shown);
}

} // namespace zelto
