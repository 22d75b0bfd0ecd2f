/*
 * Builds the form for a new quote and keeps it in step with the one controller that holds the
 * draft. Input goes to the controller's setters; its notifications come back through a listener
 * that fills empty default fields and then calls refresh. That picks the created, forbidden or
 * form page and, on the form, rebuilds the changing parts while the input fields stay, so typing
 * is not disturbed. Item editors are matched to draft items by keys, which the screen updates just
 * before the controller's list. Leaving goes through handlePop, which returns a created quote or
 * asks before dropping a draft.
 */
#include "zelto/screens/modules/quote_create_screen.h"

#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/modules/module_widgets.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/confirm_dialog.h"
#include "zelto/widgets/icon_font.h"

#include "framework/clock.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

namespace {

using namespace module_ui;

constexpr char32_t kQuoteCalendarGlyph = 0xe063;   // calendar
constexpr char32_t kQuoteRemoveGlyph = 0xe18e;     // trash
constexpr char32_t kQuotePlusGlyph = 0xe13d;       // plus
constexpr char32_t kQuoteClientGlyph = 0xe290;     // building-2
constexpr char32_t kQuoteClearGlyph = 0xe1b2;      // x
constexpr char32_t kQuoteSearchGlyph = 0xe151;     // search
constexpr char32_t kQuoteCalcGlyph = 0xe3d3;       // receipt
constexpr char32_t kQuoteDoneGlyph = 0xe226;       // circle-check
constexpr char32_t kQuoteMenuGlyph = 0xe06d;       // chevron-down
// The client results are cut to this many rows; a longer list is narrowed by typing more.
constexpr int kMaxClientsShown = 6;
const QColor kAmber{0xB4, 0x53, 0x09};
const QColor kGreen{0x16, 0xA3, 0x4A};

const QString kFieldCss = QStringLiteral("QLineEdit,QPlainTextEdit{border:1px solid #CBD5E1;border-radius:8px;padding:6px;background:white;}"
                                         "QLineEdit:disabled{background:#F1F5F9;color:#94A3B8;}");

QLineEdit *lineField(const QString &name, QWidget *parent = nullptr) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setStyleSheet(kFieldCss);
    return edit;
}

// Keeps digits, "." and "," of whatever is typed or pasted and drops the
// rest, so "¥1,200" pasted goes in as "1,200".
class DigitsOnly : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input instead of refusing it. Since the result is always Acceptable, the field
    // takes over the filtered text and cursor. With "¥1,200" and the cursor at 6, the "¥" before
    // the cursor is dropped, which gives "1,200" and cursor 5.
    State validate(QString &input, int &pos) const override {
        QString kept;
        int cursor = pos;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input.at(i);
            // The range covers the ASCII digits alone, so full-width digits are dropped too.
            if ((c >= u'0' && c <= u'9') || c == u'.' || c == u',') kept += c;
            else if (i < pos) --cursor;
        }
        input = kept;
        pos = cursor;
        return Acceptable;
    }
};

// A field for a number: the number keyboard, and no filter.
void numberKeyboard(QLineEdit *edit) { edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly); }

// An item's number field: the number keyboard, and digits, "." and "," only.
void numeric(QLineEdit *edit) {
    // The field is the validator's parent and deletes it; setValidator itself does not take
    // ownership.
    edit->setValidator(new DigitsOnly(edit));
    numberKeyboard(edit);
}

// A field with its label above it.
QWidget *labelled(const QString &text, QWidget *field, QWidget *trailing = nullptr) {
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    col->addWidget(label(text, 12, palette::kSlate, true));
    // A trailing widget shares the line with the field, which has the stretch and so takes the
    // remaining width.
    if (trailing) {
        auto *line = new QHBoxLayout;
        line->addWidget(field, 1);
        line->addWidget(trailing);
        col->addLayout(line);
    } else {
        col->addWidget(field);
    }
    return box;
}

void clearBox(QVBoxLayout *box) {
    // takeAt hands the layout item over, so it is deleted here. Deleting it does not delete its
    // widget, which is why that is retired separately. Widgets inside a nested layout would be
    // missed, so the boxes cleared this way get their widgets added directly.
    while (QLayoutItem *item = box->takeAt(0)) {
        if (item->widget()) retireWidget(item->widget());
        delete item;
    }
}

QWidget *formBlock(QWidget *child, const QString &name) {
    auto *card = new ModuleBlock(child);
    card->setObjectName(name);
    return card;
}

QVBoxLayout *formColumn(QWidget *host, int spacing = 10) {
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

// A tappable row of the client results.
class ClientRow : public TapRow {
public:
    ClientRow(const QuoteClient &client, std::function<void()> onTap) : TapRow(std::move(onTap)) {
        setObjectName(QStringLiteral("quote-client-row"));
        setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(4, 6, 4, 6);
        line->addWidget(module_ui::glyph(kQuoteClientGlyph, 16, palette::kSlateLight));
        auto *col = new QVBoxLayout;
        col->setSpacing(1);
        auto *name = new ElidedLabel(client.name);
        name->setObjectName(QStringLiteral("quote-client-name"));
        name->setStyleSheet(QStringLiteral("color:#1E293B;font-size:14px;background:transparent;"));
        col->addWidget(name);
        // Empty parts are left out, so the separator stands just between two present ones: a
        // client with a code and no contact shows the code alone.
        QStringList parts;
        for (const QString &p : {client.code, client.contact})
            if (!p.isEmpty()) parts << p;
        if (!parts.isEmpty()) col->addWidget(label(parts.join(QStringLiteral(" · ")), 12, palette::kSlateLight));
        line->addLayout(col, 1);
    }
};

} // namespace

// ---- unit field

QuoteCreateScreen::UnitField::UnitField(const QString &text, const QStringList &units,
                                        std::function<void(const QString &)> onChange, QWidget *parent)
    : QWidget(parent), onChange_(std::move(onChange)) {
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    edit_ = lineField(QStringLiteral("quote-item-unit"));
    edit_->setText(text);
    line->addWidget(edit_, 1);
    // The drop-down sits at the field's end, inside it.
    menuAction_ = edit_->addAction(lucideIcon(kQuoteMenuGlyph, palette::kSlate, 16), QLineEdit::TrailingPosition);
    menuAction_->setObjectName(QStringLiteral("quote-item-unit-menu"));
    // textEdited fires for the user's typing and not for setText. A value written into the field
    // by setItem is therefore not reported back as an edit.
    connect(edit_, &QLineEdit::textEdited, this, [this](const QString &t) { onChange_(t); });
    connect(menuAction_, &QAction::triggered, this, [this] {
        QMenu menu(this);
        for (const QString &unit : units_) menu.addAction(unit);
        // exec blocks in its own event loop until the menu closes and returns null when nothing
        // was picked. The menu opens at the field's lower left corner.
        if (QAction *picked = menu.exec(edit_->mapToGlobal(QPoint(0, edit_->height())))) choose(picked->text());
    });
    // Comes last because setUnits shows or hides menuAction_, which must exist by then.
    setUnits(units);
}

void QuoteCreateScreen::UnitField::setUnits(const QStringList &units) {
    units_ = units;
    // Without offered units it is a plain text field.
    menuAction_->setVisible(!units_.isEmpty());
}

void QuoteCreateScreen::UnitField::choose(const QString &unit) {
    // setText does not emit textEdited, so the choice has to be reported by hand.
    edit_->setText(unit);
    onChange_(unit);
}

// ---- item editor

QuoteCreateScreen::ItemEditor::ItemEditor(int index, const QuoteDraftItem &item, const QStringList &units,
                                          std::function<void(int, const QuoteDraftItem &)> onChange,
                                          std::function<void(int)> onRemove, QWidget *parent)
    : QWidget(parent), index_(index), item_(item), units_(units), onChange_(std::move(onChange)), onRemove_(std::move(onRemove)) {
    setObjectName(QStringLiteral("quote-item"));
    auto *col = formColumn(this, 8);
    col->setContentsMargins(0, 8, 0, 8);
    auto *head = new QHBoxLayout;
    // Left blank here; setItem at the end of the constructor writes the number.
    indexLabel_ = label(QString(), 12, palette::kSlateLight, true);
    indexLabel_->setObjectName(QStringLiteral("quote-item-index"));
    head->addWidget(indexLabel_, 1);
    // index_ is read at the click, not captured. After an item above is removed, setItem has given
    // this editor its new index and the right item is removed.
    auto *remove = new IconBtn(kQuoteRemoveGlyph, [this] { onRemove_(index_); }, s(QStringLiteral("quote_item_remove")), 30, 16);
    remove->setObjectName(QStringLiteral("quote-item-remove"));
    head->addWidget(remove);
    col->addLayout(head);

    name_ = lineField(QStringLiteral("quote-item-name"));
    col->addWidget(labelled(s(QStringLiteral("quote_item_name")), name_));
    qty_ = lineField(QStringLiteral("quote-item-qty"));
    numeric(qty_);
    // copyWith takes name, quantity, unit, unit price and minutes in that order, and nullopt keeps
    // the old value. The third argument here changes the unit alone.
    unitField_ = new UnitField(item.unit, units, [this](const QString &t) { report(item_.copyWith(std::nullopt, std::nullopt, t)); });
    auto *row1 = new QHBoxLayout;
    row1->addWidget(labelled(s(QStringLiteral("quote_item_quantity")), qty_), 1);
    row1->addWidget(labelled(s(QStringLiteral("quote_item_unit")), unitField_), 1);
    col->addLayout(row1);
    price_ = lineField(QStringLiteral("quote-item-price"));
    numeric(price_);
    minutes_ = lineField(QStringLiteral("quote-item-minutes"));
    numeric(minutes_);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(labelled(s(QStringLiteral("quote_item_unit_price")), price_), 1);
    row2->addWidget(labelled(s(QStringLiteral("quote_item_minutes_field")), minutes_), 1);
    col->addLayout(row2);

    // These handlers build on item_, the latest state of the whole item, so that a change in one
    // field carries along what was typed in the others.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString &t) { report(item_.copyWith(t)); });
    connect(qty_, &QLineEdit::textEdited, this, [this](const QString &t) { report(item_.copyWith(std::nullopt, t)); });
    connect(price_, &QLineEdit::textEdited, this,
            [this](const QString &t) { report(item_.copyWith(std::nullopt, std::nullopt, std::nullopt, t)); });
    connect(minutes_, &QLineEdit::textEdited, this,
            [this](const QString &t) { report(item_.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, t)); });
    // Runs after all fields exist, since it writes into them.
    setItem(index, item, units);
}

void QuoteCreateScreen::ItemEditor::setItem(int index, const QuoteDraftItem &item, const QStringList &units) {
    index_ = index;
    item_ = item;
    // Indexes count from 0 and the shown number from 1: index 2 reads as 3.
    indexLabel_->setText(s(QStringLiteral("quote_item_index"), {index + 1}));
    // Typing comes back here through the controller's notification with the text the field already
    // has. Setting it again would move the cursor to the end, so that correcting a letter in the
    // middle of a name would throw the user out of place.
    const auto take = [](QLineEdit *edit, const QString &value) {
        if (edit->text() != value) edit->setText(value);
    };
    take(name_, item.name);
    take(qty_, item.quantity);
    take(unitField_->edit(), item.unit);
    take(price_, item.unitPrice);
    take(minutes_, item.minutes);
    // The units arrive with the defaults, which can be after the editor was built.
    if (units != units_) {
        units_ = units;
        unitField_->setUnits(units);
    }
}

void QuoteCreateScreen::ItemEditor::report(const QuoteDraftItem &item) {
    // Stored before the owner is told, so the next edit starts from this item and not from an
    // older one.
    item_ = item;
    onChange_(index_, item);
}

// ---- screen

QuoteCreateScreen::QuoteCreateScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("quote-create"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#quote-create{background:#F8FAFC;}"));
    // The parent owns the controller, but the destructor still has to dispose it before the
    // screen's members go.
    controller_ = new QuoteCreateController(this);

    auto *appBar = new QAppBar(s(QStringLiteral("quote_new_title")));
    appBar->setObjectName(QStringLiteral("app-bar"));
    appBar->setOnBack([this] { framework::detach(handlePop()); });

    form_ = new QWidget;
    form_->setObjectName(QStringLiteral("quote-form"));
    form_->setStyleSheet(QStringLiteral("#quote-form{background:#F8FAFC;}"));
    auto *col = formColumn(form_, 12);
    col->setContentsMargins(14, 14, 14, 24);

    // An empty host keeps the place above the form where refresh puts the load error, the retry
    // button and the spinner.
    auto *loadHost = new QWidget;
    loadBox_ = formColumn(loadHost, 6);
    col->addWidget(loadHost);

    // Basics.
    title_ = lineField(QStringLiteral("quote-title"));
    delivery_ = lineField(QStringLiteral("quote-delivery"));
    auto *pick = new IconBtn(kQuoteCalendarGlyph, [this] { framework::detach(pickDeliveryDate()); }, QString(), 34, 16);
    pick->setObjectName(QStringLiteral("quote-delivery-pick"));
    notes_ = new QPlainTextEdit;
    notes_->setObjectName(QStringLiteral("quote-notes"));
    notes_->setStyleSheet(kFieldCss);
    const int lineHeight = notes_->fontMetrics().lineSpacing();
    // The notes field is between one and four lines high, plus 18 pixels for frame and padding.
    // With a line spacing of 17 that is 35 to 86 pixels.
    notes_->setMinimumHeight(lineHeight + 18);
    notes_->setMaximumHeight(4 * lineHeight + 18);
    auto *basics = new QWidget;
    auto *basicsCol = formColumn(basics);
    basicsCol->addWidget(labelled(s(QStringLiteral("quote_form_title")), title_));
    basicsCol->addWidget(labelled(s(QStringLiteral("quote_form_delivery")), delivery_, pick));
    basicsCol->addWidget(labelled(s(QStringLiteral("quote_form_notes")), notes_));
    col->addWidget(formBlock(basics, QStringLiteral("quote-basics")));
    connect(title_, &QLineEdit::textEdited, this, [this](const QString &t) { controller_->setTitle(t); });
    connect(delivery_, &QLineEdit::textEdited, this, [this](const QString &t) { controller_->setDeliveryDate(t); });
    // QPlainTextEdit has no textEdited, and textChanged also fires for changes made by code or to
    // the formatting. Without the comparison, such a signal would count as an edit and throw the
    // preview away.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        if (notes_->toPlainText() != controller_->notes()) controller_->setNotes(notes_->toPlainText());
    });

    // Client.
    auto *client = new QWidget;
    auto *clientCol = formColumn(client, 8);
    clientCol->addWidget(new BlockHeader(s(QStringLiteral("quote_form_client")), kQuoteClientGlyph));
    clientSearchHost_ = new QWidget;
    auto *searchCol = formColumn(clientSearchHost_, 6);
    clientSearch_ = lineField(QStringLiteral("quote-client-search"));
    // The spinner and the search icon share this place; rebuildClient shows one of them at a time.
    auto *searchEnd = new QWidget;
    auto *searchEndLine = new QHBoxLayout(searchEnd);
    searchEndLine->setContentsMargins(0, 0, 0, 0);
    clientSpinner_ = new Spinner(16);
    clientSpinner_->setObjectName(QStringLiteral("quote-client-spinner"));
    auto *searchIcon = module_ui::glyph(kQuoteSearchGlyph, 16, palette::kSlateLight);
    searchIcon->setObjectName(QStringLiteral("quote-client-search-icon"));
    searchEndLine->addWidget(clientSpinner_);
    searchEndLine->addWidget(searchIcon);
    searchCol->addWidget(labelled(s(QStringLiteral("quote_form_client_search")), clientSearch_, searchEnd));
    auto *results = new QWidget;
    clientResults_ = formColumn(results, 0);
    searchCol->addWidget(results);
    clientFree_ = lineField(QStringLiteral("quote-client-free"));
    searchCol->addWidget(labelled(s(QStringLiteral("quote_form_client_free")), clientFree_));
    clientCol->addWidget(clientSearchHost_);
    auto *picked = new QWidget;
    clientPicked_ = formColumn(picked, 0);
    clientCol->addWidget(picked);
    col->addWidget(formBlock(client, QStringLiteral("quote-client")));
    connect(clientSearch_, &QLineEdit::textEdited, this, [this](const QString &t) { controller_->searchClients(t); });
    connect(clientFree_, &QLineEdit::textEdited, this, [this](const QString &t) { controller_->setClientName(t); });

    // Items.
    auto *items = new QWidget;
    auto *itemsCol = formColumn(items, 0);
    itemsCol->addWidget(new BlockHeader(s(QStringLiteral("quote_items_section")), kQuoteCalcGlyph));
    auto *editors = new QWidget;
    // Holds the dividers and editors that syncItems lays out; the add button sits outside it and
    // is not rebuilt.
    itemsBox_ = formColumn(editors, 0);
    itemsCol->addWidget(editors);
    itemsCol->addWidget(divider());
    auto *add = button(s(QStringLiteral("quote_item_add")), ButtonStyle::text, [this] { addItem(); }, kQuotePlusGlyph);
    add->setObjectName(QStringLiteral("quote-item-add"));
    itemsCol->addWidget(add, 0, Qt::AlignLeft);
    col->addWidget(formBlock(items, QStringLiteral("quote-items")));

    // Rules.
    margin_ = lineField(QStringLiteral("quote-margin"));
    numberKeyboard(margin_);
    hourRate_ = lineField(QStringLiteral("quote-hour-rate"));
    numberKeyboard(hourRate_);
    auto *rules = new QWidget;
    auto *rulesCol = formColumn(rules, 8);
    rulesCol->addWidget(labelled(s(QStringLiteral("quote_form_margin")), margin_));
    // Takes the rule lines that depend on the loaded defaults. The margin and rate fields stay
    // outside it, so rebuilding the lines leaves their text and focus alone.
    auto *rulesHost = new QWidget;
    rulesBox_ = formColumn(rulesHost, 4);
    rulesCol->addWidget(labelled(s(QStringLiteral("quote_form_hour_rate")), hourRate_));
    rulesCol->addWidget(rulesHost);
    col->addWidget(formBlock(rules, QStringLiteral("quote-rules")));
    connect(margin_, &QLineEdit::textEdited, this, [this](const QString &t) { controller_->setMargin(t); });
    connect(hourRate_, &QLineEdit::textEdited, this, [this](const QString &t) { controller_->setHourRate(t); });

    // Amounts.
    auto *amounts = new QWidget;
    auto *amountsCol = formColumn(amounts, 8);
    auto *amountsHead = new QHBoxLayout;
    amountsHead->addWidget(label(s(QStringLiteral("quote_values_title")), 15, palette::kInk, true), 1);
    // The button is kept for the life of the form; rebuildAmounts changes its state, icon and text
    // while the box below is emptied and filled anew.
    preview_ = button(s(QStringLiteral("quote_preview")), ButtonStyle::outlined, [this] { framework::detach(controller_->requestPreview()); },
                      kQuoteCalcGlyph);
    preview_->setObjectName(QStringLiteral("quote-preview"));
    amountsHead->addWidget(preview_);
    amountsCol->addLayout(amountsHead);
    auto *amountsHost = new QWidget;
    amountsBox_ = formColumn(amountsHost, 8);
    amountsCol->addWidget(amountsHost);
    col->addWidget(formBlock(amounts, QStringLiteral("quote-amounts")));

    auto *submitHost = new QWidget;
    submitErrorBox_ = formColumn(submitHost, 0);
    col->addWidget(submitHost);
    requirement_ = label(QString(), 12, palette::kSlateLight, false, true);
    requirement_->setObjectName(QStringLiteral("quote-requirement"));
    col->addWidget(requirement_);
    auto *buttons = new QHBoxLayout;
    saveSpinner_ = new Spinner(16);
    saveSpinner_->setObjectName(QStringLiteral("quote-save-spinner"));
    buttons->addWidget(saveSpinner_);
    save_ = button(s(QStringLiteral("quote_save")), ButtonStyle::filled, [this] { framework::detach(controller_->submit()); }, kQuoteDoneGlyph);
    save_->setObjectName(QStringLiteral("quote-save"));
    buttons->addWidget(save_);
    auto *cancel = button(s(QStringLiteral("quote_cancel")), ButtonStyle::text, [this] { framework::detach(handlePop()); });
    cancel->setObjectName(QStringLiteral("quote-cancel"));
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    col->addLayout(buttons);
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("quote-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form_);
    pages_ = new QStackedWidget;
    // The scroll area must be added first: refresh returns to the form by page index 0, and the
    // other pages are appended when first needed.
    pages_->addWidget(scroll);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(appBar);
    outer->addWidget(pages_, 1);

    // The defaults go into the fields before refresh. Listening starts before open is called, so
    // the loading state and the answer both reach the screen.
    controller_->listen(this, [this] {
        syncFromDefaults();
        refresh();
    });
    // Gives the form its first state, with one blank item, before any answer has come.
    refresh();
    framework::detach(controller_->open());
}

// As a child object the controller is destroyed after this body, in the base class destructor.
// Disposing it here keeps a late answer from notifying a screen whose members are already gone.
QuoteCreateScreen::~QuoteCreateScreen() { controller_->dispose(); }

void QuoteCreateScreen::keyPressEvent(QKeyEvent *event) {
    // The Back key of a device takes the same way out as Escape, the app bar and the cancel
    // button, so the question about a draft is not bypassed. Returning without the base call keeps
    // the key from going on to the parent.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        framework::detach(handlePop());
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> QuoteCreateScreen::handlePop() {
    auto *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    // A stored quote goes back to the opener as the route's result. This comes before the draft
    // check, because nothing is left to lose.
    if (const auto &created = controller_->created()) {
        nav->pop(QVariant::fromValue(*created));
        co_return;
    }
    if (!controller_->dirty()) {
        nav->pop();
        co_return;
    }
    // The screen can be destroyed while the dialog is open, so the code after the await works
    // through self.
    QPointer<QuoteCreateScreen> self(this);
    auto ask = confirmDialog(this, zelto::tr("O que você digitou será perdido.", "入力した内容は失われます。", "What you typed will be lost."),
                             zelto::tr("Descartar", "破棄", "Discard"), true,
                             zelto::tr("Descartar orçamento?", "見積を破棄しますか？", "Discard quote?"));
    const bool discard = co_await std::move(ask);
    if (!discard || !self) co_return;
    // The navigator is looked up again, since the one found before the dialog may no longer hold
    // this screen.
    auto *still = framework::Navigator::of(self);
    if (!still) co_return;
    // A create that was sent before the dialog and stored meanwhile is no
    // draft to throw away: the route returns it like every other way out.
    if (const auto &created = self->controller_->created()) still->pop(QVariant::fromValue(*created));
    else still->pop();
}

void QuoteCreateScreen::syncFromDefaults() {
    // Runs on each notification but fills the margin just while the field is empty and the
    // controller has a value. If the user clears it, the controller's text is cleared as well, so
    // the default does not jump back. setText does not emit textEdited, so filling a default is
    // not taken for an edit.
    if (margin_->text().isEmpty() && !controller_->marginPercent().isEmpty()) margin_->setText(controller_->marginPercent());
    if (hourRate_->text().isEmpty() && !controller_->hourRate().isEmpty()) hourRate_->setText(controller_->hourRate());
}

void QuoteCreateScreen::refresh() {
    const QuoteCreateController &c = *controller_;
    // A stored quote wins over all other states; a refused form comes next, and the form is shown
    // when neither applies.
    if (c.created()) {
        showCreated();
        return;
    }
    if (c.forbidden()) {
        // Built at the first refusal and reused; later notifications just bring the page to the
        // front.
        if (!forbiddenView_) {
            auto *view = new StatusBlock(StatusBlock::kForbiddenIcon, s(QStringLiteral("module_forbidden_title")), forbiddenBody(c.loadError()));
            view->setObjectName(QStringLiteral("quote-forbidden"));
            forbiddenView_ = view;
            pages_->addWidget(view);
        }
        pages_->setCurrentWidget(forbiddenView_);
        return;
    }
    pages_->setCurrentIndex(0);

    // The box is rebuilt from the state each time, so an error disappears once open has cleared it
    // and notified.
    clearBox(loadBox_);
    if (c.loadError()) {
        auto *error = new InlineError(*c.loadError());
        error->setObjectName(QStringLiteral("quote-load-error"));
        loadBox_->addWidget(error);
        auto *retry = button(s(QStringLiteral("common_retry")), ButtonStyle::text, [this] { framework::detach(controller_->open()); });
        retry->setObjectName(QStringLiteral("quote-retry"));
        loadBox_->addWidget(retry, 0, Qt::AlignRight);
    }
    if (c.loading()) {
        auto *spin = new Spinner(16);
        spin->setObjectName(QStringLiteral("quote-loading"));
        loadBox_->addWidget(spin, 0, Qt::AlignLeft);
    }

    // The four parts read the controller anew at each notification. They do not depend on one
    // another's result.
    rebuildClient();
    syncItems();
    rebuildRules();
    rebuildAmounts();

    clearBox(submitErrorBox_);
    if (c.submitError()) {
        auto *error = new InlineError(*c.submitError());
        error->setObjectName(QStringLiteral("quote-submit-error"));
        submitErrorBox_->addWidget(error);
    }
    // One missing thing is named at a time, the title first. With a blank title and no named item,
    // the title text shows; once a title is typed, the text about items follows. The tests match
    // those of canSubmit, so a disabled save button has its reason beside it, except while a
    // submit runs.
    QString requirement;
    if (c.title().trimmed().isEmpty()) requirement = s(QStringLiteral("quote_error_title_required"));
    else if (c.filledItems().isEmpty()) requirement = s(QStringLiteral("quote_error_items_required"));
    requirement_->setText(requirement);
    requirement_->setVisible(!requirement.isEmpty());
    save_->setEnabled(c.canSubmit());
    saveSpinner_->setVisible(c.submitting());
}

void QuoteCreateScreen::rebuildClient() {
    const QuoteCreateController &c = *controller_;
    clearBox(clientResults_);
    clearBox(clientPicked_);
    // Search and free text give way to the picked client's box and come back when it is cleared.
    // The widgets are hidden, not rebuilt, so the search text is still there.
    clientSearchHost_->setVisible(!c.client());
    clientSpinner_->setVisible(c.searching());
    if (auto *icon = clientSearchHost_->findChild<QLabel *>(QStringLiteral("quote-client-search-icon"))) icon->setVisible(!c.searching());
    if (c.client()) {
        const QuoteClient client = *c.client();
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("quote-client-picked"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#quote-client-picked{background:#EFF6FF;border-radius:8px;}"));
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(10, 8, 6, 8);
        auto *text = new QVBoxLayout;
        text->addWidget(label(client.name, 14, palette::kInk, true));
        QStringList parts;
        for (const QString &p : {client.code, client.contact})
            if (!p.isEmpty()) parts << p;
        if (!parts.isEmpty()) text->addWidget(label(parts.join(QStringLiteral(" · ")), 12, palette::kSlateLight));
        line->addLayout(text, 1);
        auto *clear = new IconBtn(kQuoteClearGlyph, [this] {
            // pickClient clears the controller's name but knows nothing of this field, which would
            // otherwise still show the old client's name.
            clientFree_->clear();
            controller_->pickClient(std::nullopt);
        }, s(QStringLiteral("quote_form_client_clear")), 30, 16);
        clear->setObjectName(QStringLiteral("quote-client-clear"));
        line->addWidget(clear);
        clientPicked_->addWidget(box);
        // With a client picked, the result rows stay empty.
        return;
    }
    // After a failed search the error stands above the rows of the last successful one, as the
    // controller keeps those.
    if (c.searchError()) {
        auto *error = new InlineError(*c.searchError());
        error->setObjectName(QStringLiteral("quote-client-error"));
        clientResults_->addWidget(error);
    }
    for (qsizetype i = 0; i < c.clients().size() && i < kMaxClientsShown; ++i) {
        // The row's handler captures a copy, because a later search can replace the controller's
        // list before the row is tapped.
        const QuoteClient client = c.clients()[i];
        clientResults_->addWidget(new ClientRow(client, [this, client] {
            // The free field takes the name as well, to agree with the name the controller stores
            // for the pick. setText does not emit textEdited, so setClientName does not run and
            // undo the pick.
            clientFree_->setText(client.name);
            controller_->pickClient(client);
        }));
    }
    // While a search runs, an empty list means nothing yet, so the text waits for the answer.
    if (c.clients().isEmpty() && !c.searching()) {
        auto *empty = label(s(QStringLiteral("quote_form_client_empty")), 12, palette::kSlateLight);
        empty->setObjectName(QStringLiteral("quote-client-empty"));
        clientResults_->addWidget(empty);
    }
}

void QuoteCreateScreen::syncItems() {
    const QList<QuoteDraftItem> &items = controller_->items();
    const QStringList &units = controller_->defaults().units;
    // The keys follow every add and remove; an editor keeps its key, and so its text.
    // Items changed without the screen (the controller driven directly) get keys of their own.
    while (itemKeys_.size() < items.size()) itemKeys_ << nextKey_++;
    while (itemKeys_.size() > items.size()) itemKeys_.removeLast();
    QMap<int, ItemEditor *> kept;
    // The layout is taken apart and filled again in item order. Dividers are thrown away, while
    // the editors stay children of the host, so their text, cursor and focus survive.
    while (QLayoutItem *item = itemsBox_->takeAt(0)) {
        if (item->widget() && item->widget()->objectName() == u"divider") retireWidget(item->widget());
        delete item;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int key = itemKeys_[i];
        // An unknown key gives null, and a new editor is built for it. With the keys 4, 5 and 6,
        // removing the middle item leaves 4 and 6: editor 6 moves to index 1 through setItem, and
        // editor 5 is not kept.
        ItemEditor *editor = editors_.value(key);
        if (editor) editor->setItem(int(i), items[i], units);
        else
            editor = new ItemEditor(int(i), items[i], units,
                                    [this](int index, const QuoteDraftItem &item) { controller_->updateItem(index, item); },
                                    [this](int index) { removeItem(index); });
        kept.insert(key, editor);
        itemsBox_->addWidget(divider());
        itemsBox_->addWidget(editor);
    }
    // Editors whose key is gone are already out of the layout, but they are still child widgets
    // and would stay visible if not retired.
    for (auto it = editors_.begin(); it != editors_.end(); ++it)
        if (!kept.contains(it.key())) retireWidget(it.value());
    editors_ = kept;
}

void QuoteCreateScreen::rebuildRules() {
    const QuoteFormDefaults &d = controller_->defaults();
    clearBox(rulesBox_);
    // Zero or less is treated as no margin rule, as in the controller's open, which does not fill
    // the margin field then either.
    if (d.marginPercent > 0) {
        auto *line = label(s(QStringLiteral("quote_rule_margin"), {trimNumber(d.marginPercent)}), 12, palette::kSlateLight, false, true);
        line->setObjectName(QStringLiteral("quote-rule-margin"));
        rulesBox_->addWidget(line);
    }
    // The field can still show the default rate when it is locked; it just takes no input.
    hourRate_->setEnabled(d.rateEditable);
    // The text has places for two rates, so at least two must be present before indexes 0 and 1
    // are read. With one rate and an editable field, no line appears.
    if (d.rateEditable && d.ruleRates.size() >= 2) {
        auto *line = label(s(QStringLiteral("quote_rule_rates"), {formatYen(d.ruleRates[0].hourRate), formatYen(d.ruleRates[1].hourRate)}),
                           12, palette::kSlateLight, false, true);
        line->setObjectName(QStringLiteral("quote-rule-rates"));
        rulesBox_->addWidget(line);
    } else if (!d.rateEditable) {
        auto *line = label(s(QStringLiteral("quote_form_hour_rate_locked")), 12, palette::kSlateLight, false, true);
        line->setObjectName(QStringLiteral("quote-rate-locked"));
        rulesBox_->addWidget(line);
    }
    if (!d.version.isEmpty()) {
        auto *line = label(s(QStringLiteral("quote_rule_version"), {d.version}), 11, palette::kMuted);
        line->setObjectName(QStringLiteral("quote-rule-version"));
        rulesBox_->addWidget(line);
    }
}

void QuoteCreateScreen::rebuildAmounts() {
    const QuoteCreateController &c = *controller_;
    clearBox(amountsBox_);
    // The same conditions as at the start of requestPreview, so an enabled button leads to a
    // request.
    preview_->setEnabled(!c.filledItems().isEmpty() && !c.previewing());
    // While the request runs, the icon gives way to dots before the text.
    preview_->setIcon(c.previewing() ? QIcon() : lucideIcon(kQuoteCalcGlyph, palette::kPrimary, 16));
    preview_->setText(c.previewing() ? QStringLiteral("… ") + s(QStringLiteral("quote_preview")) : s(QStringLiteral("quote_preview")));
    if (c.previewError()) {
        auto *error = new InlineError(*c.previewError());
        error->setObjectName(QStringLiteral("quote-preview-error"));
        amountsBox_->addWidget(error);
    }
    // One of three things shows: the money, a note in amber that an edit made it out of date, or
    // the hint to ask for a preview. An error from the last request stands above it and does not
    // replace it.
    if (c.preview()) {
        auto *money = new MoneyCard(*c.preview());
        money->setObjectName(QStringLiteral("quote-money"));
        amountsBox_->addWidget(money);
    } else if (c.previewStale()) {
        auto *line = label(s(QStringLiteral("quote_preview_stale")), 12, kAmber, false, true);
        line->setObjectName(QStringLiteral("quote-preview-stale"));
        amountsBox_->addWidget(line);
    } else {
        auto *line = label(s(QStringLiteral("quote_preview_hint")), 12, palette::kSlateLight, false, true);
        line->setObjectName(QStringLiteral("quote-preview-hint"));
        amountsBox_->addWidget(line);
    }
}

void QuoteCreateScreen::showCreated() {
    // Notifications after the quote is stored would otherwise build another page each time.
    if (createdView_) {
        pages_->setCurrentWidget(createdView_);
        return;
    }
    // refresh calls this just when created has a value, so it can be read without a test.
    const QuoteCreated created = *controller_->created();
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("quote-created"));
    auto *col = formColumn(inner, 12);
    col->setContentsMargins(24, 32, 24, 32);
    auto *icon = module_ui::glyph(kQuoteDoneGlyph, 56, kGreen);
    icon->setAlignment(Qt::AlignCenter);
    col->addWidget(icon);
    auto *title = label(s(QStringLiteral("quote_created_title")), 22, palette::kInk, true);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto *body = label(s(QStringLiteral("quote_created_body"), {created.id, created.itemCount}), 14, palette::kSlate);
    body->setObjectName(QStringLiteral("quote-created-body"));
    body->setAlignment(Qt::AlignCenter);
    col->addWidget(body);
    auto *name = label(created.title, 15, palette::kInk, false, true);
    name->setAlignment(Qt::AlignCenter);
    col->addWidget(name);
    col->addWidget(new ModuleBlock(new MoneyCard(created.pricing)));
    // An empty address gets no button.
    if (created.webUrl.startsWith(QLatin1String("http"))) {
        // The handler holds its own copy of the address, as created ends with this method.
        const QString url = created.webUrl;
        auto *open = button(s(QStringLiteral("quote_created_open")), ButtonStyle::text, [url] { framework::detach(Nav::openExternal(url)); });
        open->setObjectName(QStringLiteral("quote-created-open"));
        col->addWidget(open, 0, Qt::AlignCenter);
    }
    // handlePop finds the stored quote and returns it without a question.
    auto *close = button(s(QStringLiteral("quote_created_close")), ButtonStyle::filled, [this] { framework::detach(handlePop()); });
    close->setObjectName(QStringLiteral("quote-created-close"));
    col->addWidget(close, 0, Qt::AlignCenter);
    col->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(inner);
    createdView_ = scroll;
    pages_->addWidget(scroll);
    pages_->setCurrentWidget(scroll);
}

void QuoteCreateScreen::addItem() {
    // The key is added before the controller's item, so syncItems finds as many keys as items when
    // the change is notified.
    itemKeys_ << nextKey_++;
    controller_->addItem();
}

void QuoteCreateScreen::removeItem(int index) {
    if (index < 0 || index >= itemKeys_.size()) return;
    // The key at this index must go before the controller removes its item. In the other order
    // syncItems would see one key too many and drop the last, so the wrong editor would be
    // retired. A single item gets a new key instead, which replaces its editor with a blank one,
    // just as the controller puts a blank item in its place.
    if (itemKeys_.size() > 1) itemKeys_.removeAt(index);
    else itemKeys_[0] = nextKey_++;
    controller_->removeItem(index);
}

QCoro::Task<void> QuoteCreateScreen::pickDeliveryDate() {
    QPointer<QuoteCreateScreen> self(this);
    // From the start of last year to the start of the fifth year from now.
    const int year = framework::Clock::I().wallNow().date().year();
    // The text now in the field goes along, trimmed, with the two limits of the range.
    auto pick = pickDate(this, delivery_->text().trimmed(), QDate(year - 1, 1, 1), QDate(year + 5, 1, 1));
    const std::optional<QString> day = co_await std::move(pick);
    // No day means nothing was chosen, and the field keeps its text.
    if (!self || !day) co_return;
    // setText does not emit textEdited, so the controller is told separately on the next line.
    delivery_->setText(*day);
    controller_->setDeliveryDate(*day);
}

} // namespace zelto
