/*
 * Draws one record as a scrolling column of cards and turns taps into calls on its controller.
 * Each notification of the controller runs rebuild(), which discards the view and builds a new one
 * from the controller's current values. What the controller does not hold is kept by the screen:
 * the two text editors, the reopening_ switch and the scroll offset. The editors belong to the
 * screen, are lent to the card that shows them and are taken back before that card goes. Actions
 * are coroutines that wait for the controller's result, then clear the input or show a toast. The
 * app bar, the keys and the mouse's back button all leave through leave(), which passes on whether
 * the record changed.
 */
#include "zelto/screens/modules/module_detail_screen.h"

#include "zelto/core/format.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/document_viewer_screen.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/modules/module_widgets.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zelto {

namespace {

using namespace module_ui;

constexpr char32_t kDetailOpenWebGlyph = 0xe0b9;    // external-link
constexpr char32_t kDetailItemsGlyph = 0xe3d3;      // receipt
constexpr char32_t kDetailFilesGlyph = 0xe12d;      // paperclip
constexpr char32_t kDetailCommentsGlyph = 0xe116;   // message-circle
constexpr char32_t kDetailPdfGlyph = 0xe0cc;        // file-text
constexpr char32_t kDetailImageGlyph = 0xe0f6;      // image
constexpr char32_t kDetailFileGlyph = 0xe0c0;       // file
constexpr char32_t kDetailChevronGlyph = 0xe06f;    // chevron-right
constexpr char32_t kDetailSendGlyph = 0xe152;       // send
constexpr char32_t kDetailConfirmGlyph = 0xe226;    // circle-check
constexpr char32_t kDetailMoneyGlyph = 0xe3d3;      // receipt
// Each field row has its own layout, so a fixed label width is what lines the values up from row
// to row.
constexpr int kFieldLabelWidth = 118;
const QColor kMineFill{0xEF, 0xF6, 0xFF};

QString orDash(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

// A card's column of children.
QVBoxLayout *detailColumn(QWidget *host, int spacing = 10) {
    // The card already pads its child by 14, so the column starts without margins; callers that
    // need some set them afterwards.
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return col;
}

QWidget *detailCard(QWidget *child, const QString &name) {
    auto *block = new ModuleBlock(child);
    block->setObjectName(name);
    return block;
}

QWidget *fieldRow(const ModuleField &field) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("detail-field"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 6, 0, 6);
    auto *name = label(moduleFieldLabel(field.key), 13, palette::kSlateLight);
    name->setObjectName(QStringLiteral("detail-field-label"));
    name->setFixedWidth(kFieldLabelWidth);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *value = label(field.value, 14, palette::kInk, false, true, true);
    value->setObjectName(QStringLiteral("detail-field-value"));
    line->addWidget(name);
    line->addWidget(value, 1);
    return row;
}

// Numbers at or below 0 and blank texts count as not given and are left out. An item with quantity
// 0, 30 minutes and a SKU gets a meta line of two parts with one dot between them; with nothing to
// say the line is not made at all.
QWidget *quoteItemRow(const QuoteItemLine &item) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("quote-item-row"));
    auto *col = detailColumn(row, 2);
    col->setContentsMargins(0, 6, 0, 6);
    auto *first = new QHBoxLayout;
    auto *name = label(orDash(item.name), 14, palette::kInk, true, true);
    name->setObjectName(QStringLiteral("quote-item-name"));
    first->addWidget(name, 1);
    if (item.total > 0) {
        auto *total = label(formatYen(item.total), 14, palette::kInk, true);
        total->setObjectName(QStringLiteral("quote-item-total"));
        first->addWidget(total, 0, Qt::AlignRight | Qt::AlignTop);
    }
    col->addLayout(first);
    QStringList meta;
    if (item.quantity > 0)
        meta << s(QStringLiteral("quote_item_line"), {trimNumber(item.quantity), item.unit, formatYen(item.unitPrice)});
    if (item.minutes > 0) meta << s(QStringLiteral("quote_item_minutes"), {trimNumber(item.minutes)});
    if (!item.dimensions.trimmed().isEmpty()) meta << item.dimensions;
    if (!item.sku.trimmed().isEmpty()) meta << item.sku;
    if (!meta.isEmpty()) {
        auto *line = label(meta.join(QStringLiteral(" · ")), 12, palette::kSlateLight, false, true);
        line->setObjectName(QStringLiteral("quote-item-meta"));
        col->addWidget(line);
    }
    if (!item.notes.trimmed().isEmpty()) {
        auto *notes = label(item.notes, 12, palette::kSlate, false, true);
        notes->setObjectName(QStringLiteral("quote-item-notes"));
        col->addWidget(notes);
    }
    return row;
}

QWidget *commentRow(const ModuleComment &comment) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("comment-row"));
    row->setProperty("mine", comment.mine);
    row->setAttribute(Qt::WA_StyledBackground);
    // The selector names the row itself, so the fill and rounding do not pass to the labels and
    // avatar inside it.
    row->setStyleSheet(QStringLiteral("#comment-row{background:%1;border-radius:8px;}")
                           .arg(comment.mine ? kMineFill.name() : QStringLiteral("white")));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(10);
    Avatar::Fields avatar;
    avatar.name = comment.author;
    avatar.size = AvatarSize::sm;
    line->addWidget(new Avatar(avatar), 0, Qt::AlignTop);
    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *head = new QHBoxLayout;
    auto *author = label(orDash(comment.author), 13, palette::kInk, true);
    author->setObjectName(QStringLiteral("comment-author"));
    head->addWidget(author, 1);
    // Keeps the first 16 characters: a text shaped like YYYY-MM-DD HH:MM:SS has 19 and loses its
    // seconds. Shorter texts are shown whole.
    const QString time = comment.createdAt.size() > 16 ? comment.createdAt.left(16) : comment.createdAt;
    auto *when = label(time, 11, palette::kMuted);
    when->setObjectName(QStringLiteral("comment-time"));
    head->addWidget(when);
    text->addLayout(head);
    auto *body = label(comment.body, 14, palette::kInk, false, true, true);
    body->setObjectName(QStringLiteral("comment-body"));
    text->addWidget(body);
    line->addLayout(text, 1);
    return row;
}

// The height limits are counted in text lines plus 16 pixels for padding and border. With a line
// spacing of 18, limits of 1 and 4 lines give 34 and 88 pixels; beyond that the editor scrolls.
QPlainTextEdit *textArea(const QString &name, const QString &hint, int minLines, int maxLines) {
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(hint);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setMinimumHeight(minLines * line + 16);
    edit->setMaximumHeight(maxLines * line + 16);
    edit->setStyleSheet(QStringLiteral("QPlainTextEdit{background:white;border:1px solid #CBD5E1;border-radius:8px;padding:4px;}"));
    return edit;
}

} // namespace

// A key that names no kind leaves controller_ null for the screen's whole life, and body() then
// shows the not-found block. The editors, the app bar and bodyBox_ must exist before the first
// rebuild(), which uses them all.
ModuleDetailScreen::ModuleDetailScreen(const QString &moduleKey, qint64 id, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("module-detail"));
    // A QWidget subclass paints the background of its style sheet only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#module-detail{background:#F8FAFC;}"));
    const std::optional<ModuleKind> kind = ModuleKinds::fromKey(moduleKey);

    openWeb_ = new IconBtn(kDetailOpenWebGlyph, [this] {
        // The button outlives every rebuild, so it looks up the record at the time of the tap
        // instead of capturing one.
        if (controller_ && controller_->detail()) framework::detach(Nav::openExternal(controller_->detail()->webUrl));
    }, s(QStringLiteral("module_open_in_revave")));
    openWeb_->setObjectName(QStringLiteral("detail-open-web"));
    appBar_ = new QAppBar(s(QStringLiteral("module_detail_title")), {openWeb_});
    appBar_->setObjectName(QStringLiteral("app-bar"));
    appBar_->setOnBack([this] { leave(); });

    comment_ = textArea(QStringLiteral("comment-input"), s(QStringLiteral("module_comment_placeholder")), 1, 4);
    reason_ = textArea(QStringLiteral("report-reason"), s(QStringLiteral("report_reopen_reason")), 2, 4);
    comment_->setParent(this);
    reason_->setParent(this);
    comment_->hide();
    reason_->hide();
    // Typing only updates the buttons. A rebuild() for each character would take the editor out of
    // its card while the user writes.
    connect(comment_, &QPlainTextEdit::textChanged, this, &ModuleDetailScreen::refreshButtons);
    connect(reason_, &QPlainTextEdit::textChanged, this, &ModuleDetailScreen::refreshButtons);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar_);
    bodyBox_ = new QVBoxLayout;
    bodyBox_->setContentsMargins(0, 0, 0, 0);
    col->addLayout(bodyBox_, 1);

    if (kind) {
        controller_ = new ModuleDetailController(*kind, id, this);
        appBar_->setSubtitle(ModuleKinds::defaultTitle(*kind));
        // Listening starts before open(), so the loading state it announces is drawn.
        controller_->listen(this, [this] { rebuild(); });
    }
    // Without a controller no notification follows, so this call draws the only view. With one,
    // open(false) notifies at once and the spinner takes the place of this first view.
    rebuild();
    if (controller_) framework::detach(controller_->open(false));
}

ModuleDetailScreen::~ModuleDetailScreen() {
    // The controller is a child and is destroyed only after this body, so it is silenced first: no
    // notification may reach a screen that is half gone.
    if (controller_) controller_->dispose();
}

void ModuleDetailScreen::leave() {
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    // The page below receives true once a comment was posted or a report confirmed or reopened,
    // and false otherwise. Without a controller there is no result to give.
    if (controller_) nav->pop(QVariant(controller_->changed()));
    else nav->pop();
}

void ModuleDetailScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        leave();
        // The base class is not called, because it would ignore the event and let a parent widget
        // handle the same key again.
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModuleDetailScreen::mousePressEvent(QMouseEvent *event) {
    // Taken here, the back button does not reach the shell, which would pop the page without its result.
    if (event->button() == Qt::BackButton) {
        event->accept();
        leave();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ModuleDetailScreen::rebuild() {
    const QString url = controller_ && controller_->detail() ? controller_->detail()->webUrl : QString();
    // Only web addresses get the button; an empty address or another scheme hides it, as does a
    // record that has not loaded.
    openWeb_->setVisible(url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")));
    // Read while the old view still exists; views other than the record have no scroll area and
    // count as 0.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    // The kept editors leave the old view before it goes.
    comment_->hide();
    // Qt deletes children with their parent, so an editor left in the old card would be lost
    // together with the text typed so far.
    comment_->setParent(this);
    reason_->hide();
    reason_->setParent(this);
    if (content_) {
        bodyBox_->removeWidget(content_);
        // This can run from a click on a button inside content_, such as the cancel button, so the
        // view must not be deleted directly here.
        retireWidget(content_);
    }
    // It points into the view just given up. Only recordView() sets it again, so it stays null for
    // the status blocks and the spinner.
    scroll_ = nullptr;
    content_ = body();
    bodyBox_->addWidget(content_, 1);
    if (scroll_) scroll_->verticalScrollBar()->setValue(scrolled);
    // The send and reopen buttons are built without an enabled state; it is worked out here from
    // busy() and the editors' text.
    refreshButtons();
}

// The order of the tests decides what wins. Forbidden and not found replace even a record that is
// still held, while loading and other errors show only when there is none, so a reload or a failed
// silent load leaves the record on screen.
QWidget *ModuleDetailScreen::body() {
    if (!controller_) {
        auto *block = new StatusBlock(StatusBlock::kNotFoundIcon, s(QStringLiteral("module_not_found")));
        block->setObjectName(QStringLiteral("detail-not-found"));
        return block;
    }
    const ModuleDetailController &c = *controller_;
    if (c.forbidden()) {
        auto *block = new StatusBlock(StatusBlock::kForbiddenIcon, s(QStringLiteral("module_forbidden_title")), forbiddenBody(c.error()));
        block->setObjectName(QStringLiteral("detail-forbidden"));
        return block;
    }
    if (c.loading() && !c.detail()) {
        auto *box = new QWidget;
        auto *line = new QVBoxLayout(box);
        auto *spinner = new Spinner(28);
        spinner->setObjectName(QStringLiteral("detail-spinner"));
        line->addWidget(spinner, 0, Qt::AlignCenter);
        return box;
    }
    const auto retry = [this] { framework::detach(controller_->open(false)); };
    if (!c.notFound() && c.error() && !c.detail()) {
        auto *block = new StatusBlock(StatusBlock::kErrorIcon, s(QStringLiteral("module_error_title")), *c.error(),
                                      s(QStringLiteral("common_retry")), retry);
        block->setObjectName(QStringLiteral("detail-error"));
        return block;
    }
    // The not-found block below also takes the case of no record and no error text, as after a
    // first load that failed on authentication.
    if (!c.notFound() && c.detail()) return recordView(*c.detail());
    auto *block = new StatusBlock(StatusBlock::kNotFoundIcon, s(QStringLiteral("module_not_found")), QString(),
                                  s(QStringLiteral("common_retry")), retry);
    block->setObjectName(QStringLiteral("detail-not-found"));
    return block;
}

// Builds the cards from top to bottom and leaves out those with nothing to show. The money and
// item cards exist only for quotes, the actions only for reports and the comments only for
// tickets. The parts taken from the controller, such as files and busy state, are read at this
// moment and change only with the next rebuild().
QWidget *ModuleDetailScreen::recordView(const ModuleDetail &d) {
    const ModuleKind kind = controller_->kind();
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("detail-record"));
    auto *col = detailColumn(inner, 12);
    col->setContentsMargins(14, 14, 14, 24);
    col->addWidget(header(d));

    // One amount above 0 among these three is enough: material 500 with subtotal and total at 0
    // still shows the card.
    if (kind == ModuleKind::quotes && d.money && (d.money->subtotal > 0 || d.money->total > 0 || d.money->material > 0)) {
        auto *box = new QWidget;
        auto *boxCol = detailColumn(box);
        boxCol->addWidget(new BlockHeader(s(QStringLiteral("quote_values_title")), kDetailMoneyGlyph));
        boxCol->addWidget(new MoneyCard(*d.money));
        col->addWidget(detailCard(box, QStringLiteral("detail-money")));
    }
    if (!d.fields.isEmpty()) {
        auto *box = new QWidget;
        auto *boxCol = detailColumn(box, 0);
        for (qsizetype i = 0; i < d.fields.size(); ++i) {
            // Dividers stand between the rows, so three fields get two. The items below have a
            // header above them and get one each.
            if (i > 0) boxCol->addWidget(divider());
            boxCol->addWidget(fieldRow(d.fields[i]));
        }
        col->addWidget(detailCard(box, QStringLiteral("detail-fields")));
    }
    if (!d.description.trimmed().isEmpty()) {
        auto *text = label(d.description, 14, palette::kInk, false, true, true);
        text->setObjectName(QStringLiteral("detail-description-text"));
        col->addWidget(detailCard(text, QStringLiteral("detail-description")));
    }
    if (kind == ModuleKind::quotes && !d.items.isEmpty()) {
        auto *box = new QWidget;
        auto *boxCol = detailColumn(box, 0);
        boxCol->addWidget(new BlockHeader(s(QStringLiteral("quote_items_title"), {qint64(d.items.size())}), kDetailItemsGlyph));
        for (const QuoteItemLine &item : d.items) {
            boxCol->addWidget(divider());
            boxCol->addWidget(quoteItemRow(item));
        }
        col->addWidget(detailCard(box, QStringLiteral("detail-items")));
    }
    // The card also shows while the files load or after they failed, so a record without files has
    // it until the empty reply arrives.
    if (!controller_->files().isEmpty() || controller_->filesLoading() || controller_->filesError())
        col->addWidget(attachments());
    // These are the two statuses in which a report can be answered; reportActions() tells them
    // apart.
    if (kind == ModuleKind::reports && (d.status == u"awaiting_confirmation" || d.status == u"corrected"))
        col->addWidget(reportActions(d));
    // A ticket without comments still gets the card when it may be edited, because the card holds
    // the input field.
    if (kind == ModuleKind::tickets && (!d.comments.isEmpty() || d.canEdit)) col->addWidget(comments(d));
    col->addStretch(1);

    scroll_ = new QScrollArea;
    scroll_->setObjectName(QStringLiteral("detail-scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The column follows the width of the viewport, which makes long texts wrap; with the
    // horizontal bar off, wider content could not be reached.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea{background:#F8FAFC;} #detail-record{background:#F8FAFC;}"));
    // The scroll area takes ownership of the column, so retiring the scroll area removes the whole
    // record view.
    scroll_->setWidget(inner);
    return scroll_;
}

QWidget *ModuleDetailScreen::header(const ModuleDetail &d) {
    auto *box = new QWidget;
    auto *col = detailColumn(box, 6);
    col->addWidget(label(QStringLiteral("#%1").arg(d.id), 12, palette::kMuted));
    auto *title = label(d.title, 20, palette::kInk, true, true, true);
    title->setObjectName(QStringLiteral("detail-title"));
    col->addWidget(title);
    if (!d.statusLabel.isEmpty() || !d.tags.isEmpty()) {
        auto *line = new QHBoxLayout;
        line->setSpacing(6);
        if (!d.statusLabel.isEmpty()) {
            auto *pill = new StatusPill(d.statusLabel, d.statusTone);
            pill->setObjectName(QStringLiteral("detail-status"));
            line->addWidget(pill);
        }
        for (const ModuleTag &tag : d.tags) line->addWidget(new TagChip(tag));
        line->addStretch(1);
        col->addLayout(line);
    }
    return detailCard(box, QStringLiteral("detail-header"));
}

QWidget *ModuleDetailScreen::attachments() {
    const ModuleDetailController &c = *controller_;
    auto *box = new QWidget;
    auto *col = detailColumn(box, 0);
    // Stays null when nothing loads, which gives the header no trailing view.
    Spinner *spinner = nullptr;
    if (c.filesLoading()) {
        spinner = new Spinner(14);
        spinner->setObjectName(QStringLiteral("files-spinner"));
    }
    col->addWidget(new BlockHeader(s(QStringLiteral("module_attachments"), {qint64(c.files().size())}), kDetailFilesGlyph, spinner));
    // The error does not replace the list: files from an earlier load stay below it.
    if (c.filesError()) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        auto *text = label(*c.filesError(), 13, QColor(0xB9, 0x1C, 0x1C), false, true);
        text->setObjectName(QStringLiteral("files-error"));
        line->addWidget(text, 1);
        // Loads the files alone; the record and its state are not touched.
        auto *retry = button(s(QStringLiteral("common_retry")), ButtonStyle::text, [this] { framework::detach(controller_->loadFiles()); });
        retry->setObjectName(QStringLiteral("files-retry"));
        line->addWidget(retry);
        col->addWidget(row);
    }
    for (const AttachmentEntry &entry : c.files()) {
        col->addWidget(divider());
        const bool pdf = entry.viewer == u"pdf";
        const char32_t icon = pdf ? kDetailPdfGlyph : entry.viewer == u"image" ? kDetailImageGlyph : kDetailFileGlyph;
        auto *tile = module_ui::glyph(icon, 18, pdf ? palette::kPrimaryBright : palette::kSlateLight);
        tile->setObjectName(QStringLiteral("file-icon"));
        tile->setProperty("blue", pdf);
        tile->setFixedSize(36, 36);
        tile->setAlignment(Qt::AlignCenter);
        // setStyleSheet() replaces the whole sheet, so the one the tile already has is put in
        // front of the additions.
        tile->setStyleSheet(tile->styleSheet() + QStringLiteral("background:%1;border-radius:8px;")
                                                     .arg(pdf ? palette::kBlueTint.name() : palette::kTint.name()));
        // Missing parts leave no gap: extension pdf, size 0 and group Plans give "PDF · Plans".
        QStringList meta;
        if (!entry.ext.trimmed().isEmpty()) meta << entry.ext.toUpper();
        if (entry.size >= 1) meta << formatBytes(entry.size);
        if (!entry.group.trimmed().isEmpty()) meta << entry.group;
        auto *sub = new ElidedLabel(meta.join(QStringLiteral(" · ")));
        sub->setObjectName(QStringLiteral("file-meta"));
        sub->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;background:transparent;"));
        SlimRow::Fields fields;
        fields.leading = tile;
        fields.name = orDash(entry.name);
        fields.subtitle = sub;
        fields.trailing = module_ui::glyph(kDetailChevronGlyph, 16, palette::kMuted);
        // The entry is captured by value, since the tap comes after the loop and the controller
        // may have replaced its list by then.
        fields.onTap = [this, entry] { openAttachment(entry); };
        auto *row = new SlimRow(fields);
        row->setObjectName(QStringLiteral("file-row"));
        col->addWidget(row);
    }
    return detailCard(box, QStringLiteral("detail-files"));
}

// Reopening takes two steps, with reopening_ as the switch. At first a report awaiting
// confirmation offers confirm and reopen, and a corrected one only reopen. After the first tap on
// reopen the reason field and a cancel button appear and confirm goes away.
QWidget *ModuleDetailScreen::reportActions(const ModuleDetail &d) {
    const ModuleDetailController &c = *controller_;
    const bool awaiting = d.status == u"awaiting_confirmation";
    auto *box = new QWidget;
    auto *col = detailColumn(box);
    auto *hint = label(s(awaiting ? QStringLiteral("report_awaiting_hint") : QStringLiteral("report_reopen_hint")), 14,
                       palette::kSlate, false, true);
    hint->setObjectName(QStringLiteral("report-hint"));
    col->addWidget(hint);
    if (c.actionError()) {
        auto *error = new InlineError(*c.actionError());
        error->setObjectName(QStringLiteral("action-error"));
        col->addWidget(error);
    }
    if (reopening_) {
        col->addWidget(reason_);
        // rebuild() hid the editor explicitly, so adding it to a layout is not enough to make it
        // visible.
        reason_->show();
        reason_->setEnabled(!c.busy());
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    if (reopening_) {
        auto *cancel = button(s(QStringLiteral("common_cancel")), ButtonStyle::text, [this] {
            // The typed reason is not cleared, so it is there again when the user chooses to
            // reopen once more.
            reopening_ = false;
            rebuild();
        });
        cancel->setObjectName(QStringLiteral("report-cancel"));
        cancel->setEnabled(!c.busy());
        buttons->addWidget(cancel);
    }
    if (!reopening_ && awaiting) {
        if (c.busy()) {
            auto *spin = new Spinner(16);
            spin->setObjectName(QStringLiteral("report-confirm-spinner"));
            buttons->addWidget(spin);
        }
        auto *ok = button(s(QStringLiteral("report_confirm")), ButtonStyle::filled, [this] { framework::detach(confirm()); },
                          c.busy() ? 0 : kDetailConfirmGlyph);
        ok->setObjectName(QStringLiteral("report-confirm"));
        ok->setEnabled(!c.busy());
        buttons->addWidget(ok);
    }
    if (c.busy() && reopening_) {
        auto *spin = new Spinner(14, QColor(0xDC, 0x26, 0x26));
        spin->setObjectName(QStringLiteral("report-reopen-spinner"));
        buttons->addWidget(spin);
    }
    // One button serves both steps; reopen() looks at reopening_ to decide whether to open the
    // field or to send.
    auto *again = button(s(QStringLiteral("report_reopen")), ButtonStyle::outlinedDanger, [this] { framework::detach(reopen()); });
    again->setObjectName(QStringLiteral("report-reopen"));
    reopenButton_ = again;
    buttons->addWidget(again);
    col->addLayout(buttons);
    // Asked for on every rebuild with the field open, because moving the editor between cards
    // drops its focus.
    if (reopening_) reason_->setFocus();
    return detailCard(box, QStringLiteral("report-actions"));
}

QWidget *ModuleDetailScreen::comments(const ModuleDetail &d) {
    const ModuleDetailController &c = *controller_;
    auto *box = new QWidget;
    auto *col = detailColumn(box, 6);
    col->addWidget(new BlockHeader(s(QStringLiteral("module_comments"), {qint64(d.comments.size())}), kDetailCommentsGlyph));
    for (const ModuleComment &comment : d.comments) {
        col->addWidget(divider());
        col->addWidget(commentRow(comment));
    }
    // Without the right to edit, the list stands alone. comment_ then stays hidden under the
    // screen, where rebuild() put it.
    if (d.canEdit) {
        col->addWidget(divider());
        col->addWidget(comment_);
        comment_->show();
        comment_->setEnabled(!c.busy());
        if (c.actionError()) {
            auto *error = new InlineError(*c.actionError());
            error->setObjectName(QStringLiteral("action-error"));
            col->addWidget(error);
        }
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        if (c.busy()) {
            auto *spin = new Spinner(16);
            spin->setObjectName(QStringLiteral("comment-spinner"));
            buttons->addWidget(spin);
        }
        auto *send = button(s(QStringLiteral("module_comment_send")), ButtonStyle::filled, [this] { framework::detach(sendComment()); },
                            kDetailSendGlyph);
        send->setObjectName(QStringLiteral("comment-send"));
        // Kept so that refreshButtons() can follow the text without building the card again.
        send_ = send;
        buttons->addWidget(send);
        col->addLayout(buttons);
    }
    return detailCard(box, QStringLiteral("detail-comments"));
}

void ModuleDetailScreen::refreshButtons() {
    const bool busy = controller_ && controller_->busy();
    if (send_) send_->setEnabled(!busy && !comment_->toPlainText().trimmed().isEmpty());
    // The first tap on reopen needs no reason, so the text counts only while the field is open. A
    // reason of two spaces keeps the button off, matching the check in confirmReport().
    if (reopenButton_) reopenButton_->setEnabled(!busy && !(reopening_ && reason_->toPlainText().trimmed().isEmpty()));
}

// The text is cleared only after success, so a refused comment can be sent again. By then the
// controller's notification has rebuilt the card, but the editor is still the same one.
QCoro::Task<void> ModuleDetailScreen::sendComment() {
    QPointer<ModuleDetailScreen> self(this);
    auto post = controller_->postTicketComment(comment_->toPlainText());
    const bool ok = co_await std::move(post);
    // The screen may have been closed during the wait; its editors are gone then, so the pointer
    // is tested before they are used.
    if (!self || !ok) co_return;
    // Clearing fires textChanged, which turns the send button off again.
    comment_->clear();
    comment_->clearFocus();
}

// An empty reason is accepted because this is not a reopening. The result comes after the
// controller's silent reload, so the toast appears once that has ended.
QCoro::Task<void> ModuleDetailScreen::confirm() {
    auto run = controller_->confirmReport(QString(), false);
    const bool ok = co_await std::move(run);
    if (ok) toast(zelto::tr("Resolução confirmada.", "解決を確認しました。", "Resolution confirmed."));
}

QCoro::Task<void> ModuleDetailScreen::reopen() {
    if (!reopening_) {
        reopening_ = true;
        rebuild();
        co_return;
    }
    QPointer<ModuleDetailScreen> self(this);
    auto run = controller_->confirmReport(reason_->toPlainText(), true);
    const bool ok = co_await std::move(run);
    if (!self || !ok) co_return;
    // The rebuilds during the wait still saw reopening_ set and drew the reason field, so it is
    // switched off here and the view built once more. After a refusal field and text stay, next to
    // the error.
    reopening_ = false;
    reason_->clear();
    rebuild();
    toast(zelto::tr("Relato reaberto.", "レポートを再開しました。", "Report reopened."));
}

void ModuleDetailScreen::openAttachment(const AttachmentEntry &entry) {
    if (!controller_) return;
    // The viewer gets the kind's key and the record's id along with the entry, which does not
    // itself say here which record it belongs to.
    framework::detach(Nav::push(this, DocumentViewerScreen::attachment(entry, ModuleKinds::key(controller_->kind()), controller_->id()),
                                QStringLiteral("document_viewer")));
}

} // namespace zelto
