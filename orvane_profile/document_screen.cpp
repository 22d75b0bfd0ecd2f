/*
 * Shows one document, takes pictures of its sides, and lets its fields be corrected and submitted.
 * DocumentForm holds the values, the sent sides and the submit rule, and DocumentScreen draws from
 * it. A capture uploads the image, merges the fields read from it into the form and redraws;
 * typing changes the form and refreshes only the button; submitting sends the form's values and
 * closes the page. _busy marks a running request and changes only through setBusy, which rebuilds
 * the page, so whatever must survive belongs in the form or in screen members, not in widgets.
 */
#include "orvane_profile/document_screen.h"

#include "orvane_profile/capture_screen.h"

#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane_profile {

namespace {

// The side that submission depends on, and the one whose readings replace existing values.
const QString kFront = QStringLiteral("front");
const QString kMyNumberMasked = QStringLiteral("my_number_masked");

} // namespace

// Each field gets an entry, empty when the record has no value for it; record values under other
// keys are left out. A side counts as sent by its key in files alone, even when its path is empty.
DocumentForm::DocumentForm(DocRecord record) : record_(std::move(record)) {
    for (const DocField &f : record_.fields) {
        const auto it = record_.values.find(f.key);
        values_[f.key] = it == record_.values.end() ? QString() : it->second;
    }
    for (const auto &[side, path] : record_.files) sent.insert(side);
}

QString DocumentForm::value(const QString &key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second;
}

// Keeps the text exactly as given, without trimming or masking; submitValues trims and
// confirmDocument masks later. The form becomes dirty even if the text is the same as before.
void DocumentForm::edit(const QString &key, const QString &text) {
    values_[key] = text;
    dirty = true;
}

// A document already in review can be sent again only after a change. With a front image, an
// untouched inReview record gives false and one edit makes it true, while a rejected record gives
// true at once.
bool DocumentForm::canSubmit(bool requestRunning) const {
    return !requestRunning && sent.count(kFront) > 0 && (dirty || record_.status != ProfileStatus::inReview);
}

// The result tells whether the server read anything, not whether a value was applied: a single
// unknown key returns true and changes no field.
bool DocumentForm::imageSent(const QString &side, const TextMap &read) {
    sent.insert(side);
    dirty = true;
    for (const auto &[key, raw] : read) {
        // Keys that are not fields of this record are dropped, since they would have no editor and
        // submitValues would not send them.
        const bool known = std::any_of(record_.fields.begin(), record_.fields.end(), [&](const DocField &f) { return f.key == key; });
        if (!known || raw.isEmpty()) continue;
        // With "A" in a field, a "B" read from the back leaves "A", but a "B" read from the front
        // replaces it, even if the user had typed "A".
        if (!value(key).isEmpty() && side != kFront) continue;
        values_[key] = isMyNumberCard() ? maskMyNumber(raw) : raw;
        // Marks the field for the OCR hint in fieldEditor; a later edit does not take the mark
        // away.
        filled.insert(key);
    }
    return !read.empty();
}

// Goes by the record's fields, so empty and locked ones are sent too. " AB1 " goes out as "AB1"
// while the form keeps its spaces.
TextMap DocumentForm::submitValues() const {
    TextMap out;
    for (const DocField &f : record_.fields) out[f.key] = value(f.key).trimmed();
    return out;
}

// The masked number is locked even on an editable screen; it changes only through what is read
// from an image.
bool DocumentForm::locked(const DocField &field, bool readOnly) { return readOnly || field.key == kMyNumberMasked; }

DocumentScreen::DocumentScreen(ProfileCtx ctx, DocRecord record, bool readOnly, QWidget *parent)
    : QWidget(parent), ctx_(std::move(ctx)), readOnly_(readOnly), form_(std::move(record)) {
    setObjectName(QStringLiteral("kp_document"));
    contentLayout_ = scrollingPage(this, ctx_.s().doc(form_.record().type), [this] { return !_busy; },
                                   QStringLiteral("kp_doc_scroll"), 12);
    // content_ must be set before rebuild, which uses it as the parent of the new widgets.
    content_ = contentLayout_->parentWidget();
    // A child of the screen rather than of the scrolled content, so rebuild leaves it in place and
    // it can cover the whole page.
    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("kp_busy"));
    overlay_->hide();
    rebuild();
}

// Replaces all content with widgets made from the form and the members. Typed text survives
// because each keystroke is already stored in the form; focus and cursor position do not.
void DocumentScreen::rebuild() {
    clearLayout(contentLayout_);
    // The old button goes with the old content. On a read-only screen the pointer stays null,
    // which updateSubmit allows for.
    submit_ = nullptr;
    const ProfileStrings s = ctx_.s();
    const DocRecord &r = form_.record();

    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new StatusChip(r.status, s, content_));
    auto *need = new QLabel(s.t(r.required ? "required" : "optional"), content_);
    need->setObjectName(QStringLiteral("kp_doc_required"));
    need->setStyleSheet(QStringLiteral("font-size: 12px;"));
    head->addWidget(need);
    head->addStretch(1);
    contentLayout_->addLayout(head);

    if (r.status == ProfileStatus::rejected && r.reviewNote && !r.reviewNote->isEmpty()) {
        auto *n = new Notice(glyph::kUndo, kErrorColor, s.t("review_note") + QStringLiteral(": ") + *r.reviewNote, content_);
        n->setObjectName(QStringLiteral("kp_doc_review"));
        contentLayout_->addWidget(n);
    }
    // Both ends count: 0 and 30 days show the warning, -1 and 31 do not, and neither does an
    // unknown number of days.
    if (r.daysLeft && *r.daysLeft >= 0 && *r.daysLeft <= 30) {
        auto *n = new Notice(glyph::kClock, kAmberColor, s.t("expiring", {{QStringLiteral("n"), QString::number(*r.daysLeft)}}), content_);
        n->setObjectName(QStringLiteral("kp_doc_expiring"));
        contentLayout_->addWidget(n);
    }
    if (form_.isMyNumberCard()) {
        auto *n = new Notice(glyph::kPrivacy, kReviewColor, s.t("guide_mynumber"), content_);
        n->setObjectName(QStringLiteral("kp_doc_mynumber"));
        contentLayout_->addWidget(n);
    }
    auto *instruction = new QLabel(s.t(readOnly_ ? "doc_files" : "guide_card"), content_);
    instruction->setObjectName(QStringLiteral("kp_doc_instruction"));
    instruction->setWordWrap(true);
    instruction->setStyleSheet(QStringLiteral("font-size: 12px;"));
    contentLayout_->addWidget(instruction);

    auto *sides = new QHBoxLayout;
    sides->setSpacing(12);
    for (const QString &side : r.sides) sides->addWidget(sideTile(side), 1);
    contentLayout_->addLayout(sides);

    // Kept in a member because captureSide sets it just before the rebuild that shows it.
    if (_ocrNotice) {
        auto *n = new Notice(glyph::kSparkle, palette().color(QPalette::Highlight), *_ocrNotice, content_);
        n->setObjectName(QStringLiteral("kp_doc_ocr"));
        contentLayout_->addWidget(n);
    }
    for (const DocField &f : r.fields) contentLayout_->addWidget(fieldEditor(f));

    if (!readOnly_) {
        submit_ = new QPushButton(glyphIcon(glyph::kSend, Qt::white, 18), s.t("confirm_send"), content_);
        submit_->setObjectName(QStringLiteral("kp_doc_submit"));
        submit_->setMinimumHeight(46);
        styleFilled(submit_);
        connect(submit_, &QPushButton::clicked, this, [this] { framework::detach(submit(), QStringLiteral("orvane_profile: submit")); });
        contentLayout_->addWidget(submit_);
    }
    contentLayout_->addStretch(1);
    updateSubmit();
}

void DocumentScreen::updateSubmit() {
    if (submit_) submit_->setEnabled(form_.canSubmit(_busy.has_value()));
}

// Picks the picture in order: the image sent from this screen, then the stored file, then a
// placeholder. The local one comes first because uploading does not change the record, whose path
// still dates from when the screen was opened.
QWidget *DocumentScreen::sideTile(const QString &side) {
    const ProfileStrings s = ctx_.s();
    auto *tile = new PictureBox(kCardRatio, 12, content_);
    tile->setObjectName(QStringLiteral("kp_side_") + side);
    auto *stack = new QVBoxLayout(tile);
    stack->setContentsMargins(0, 0, 0, 0);
    const auto local = _local.find(side);
    const auto stored = form_.record().files.find(side);
    if (local != _local.end()) {
        tile->image = local->second;
        stack->addStretch(1);
    } else if (stored != form_.record().files.end() && !stored->second.isEmpty()) {
        auto *image = new PrivateImage(ctx_, stored->second, tile);
        // The image fills the tile and would otherwise receive the taps meant for the tile's
        // onTap.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        stack->addWidget(image, 1);
    } else {
        stack->addStretch(1);
        // Reached with a sent side when the record names the side but gives an empty path.
        const bool sent = form_.sent.count(side) > 0;
        auto *icon = iconLabel(sent ? glyph::kCheck : glyph::kAddPhoto, 28,
                               sent ? kApprovedColor : palette().color(QPalette::PlaceholderText), tile);
        stack->addWidget(icon, 0, Qt::AlignHCenter);
        auto *text = new QLabel(sent ? s.status(QStringLiteral("in_review")) : s.t("tap_to_add"), tile);
        text->setObjectName(QStringLiteral("kp_side_text"));
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("font-size: 12px; background: transparent;"));
        stack->addWidget(text);
        stack->addStretch(1);
    }
    // The label is in no layout, so it is sized and placed by hand. adjustSize comes after the
    // style sheet so that font and padding count, and raise keeps the label above the picture.
    auto *name = new QLabel(s.side(side), tile);
    name->setObjectName(QStringLiteral("kp_side_label"));
    name->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,140); border-radius: 6px; padding: 2px 6px; font-size: 11px;"));
    name->adjustSize();
    name->move(8, 8);
    name->raise();
    if (!readOnly_)
        tile->onTap = [this, side] {
            // Tested at the time of the tap, so a second capture cannot start during a request.
            if (_busy) return;
            framework::detach(captureSide(side), QStringLiteral("orvane_profile: capture side"));
        };
    else tile->setCursor(Qt::ArrowCursor);
    return tile;
}

// A select field that is locked or has no options falls through to the line edit, which can show
// any value.
QWidget *DocumentScreen::fieldEditor(const DocField &f) {
    const ProfileStrings s = ctx_.s();
    const bool locked = DocumentForm::locked(f, readOnly_);
    auto *box = new QWidget(content_);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(s.field(f.key), box);
    label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    const QString name = QStringLiteral("kp_doc_") + f.key;
    if (f.kind == QLatin1String("select") && !f.options.empty() && !locked) {
        auto *combo = new QComboBox(box);
        combo->setObjectName(name);
        for (const QString &o : f.options) combo->addItem(o);
        const QString current = form_.value(f.key);
        const auto at = std::find(f.options.begin(), f.options.end(), current);
        // With options "A" and "B", the value "B" gives index 1 and "C" gives -1. The combo then
        // shows no choice, while the form keeps "C" and submits it unless the user picks
        // something.
        combo->setCurrentIndex(at == f.options.end() ? -1 : int(at - f.options.begin()));
        const QString key = f.key;
        // activated comes only from the user's choice, so setting the index above does not make
        // the form dirty.
        connect(combo, &QComboBox::activated, this, [this, combo, key](int) {
            form_.edit(key, combo->currentText());
            updateSubmit();
        });
        row->addWidget(combo, 1);
    } else {
        auto *edit = new QLineEdit(form_.value(f.key), box);
        edit->setObjectName(name);
        edit->setReadOnly(locked);
        if (f.kind == QLatin1String("date")) edit->setInputMethodHints(Qt::ImhDate);
        const QString key = f.key;
        // textEdited is not emitted by setText, so filling the editor from code leaves the form
        // alone.
        connect(edit, &QLineEdit::textEdited, this, [this, key](const QString &text) {
            form_.edit(key, text);
            updateSubmit();
        });
        row->addWidget(edit, 1);
        if (f.kind == QLatin1String("date") && !locked) {
            auto *calendar = new QToolButton(box);
            calendar->setObjectName(QStringLiteral("kp_doc_date_") + f.key);
            calendar->setIcon(glyphIcon(glyph::kCalendar, palette().color(QPalette::WindowText), 18));
            connect(calendar, &QToolButton::clicked, this, [this, key] {
                if (!_busy) framework::detach(pickDate(key), QStringLiteral("orvane_profile: date"));
            });
            row->addWidget(calendar);
        }
    }
    column->addLayout(row);
    QString hint;
    // The first match wins: a date read from an image shows the OCR mark instead of the date hint.
    if (f.key == kMyNumberMasked) hint = s.t("mynumber_masked");
    else if (form_.filled.count(f.key)) hint = QStringLiteral("OCR");
    else if (f.kind == QLatin1String("date")) hint = s.t("date_hint");
    if (!hint.isEmpty()) {
        auto *h = new QLabel(hint, box);
        h->setObjectName(QStringLiteral("kp_doc_hint_") + f.key);
        h->setStyleSheet(QStringLiteral("font-size: 11px;"));
        column->addWidget(h);
    }
    return box;
}

// An empty or unreadable value opens the picker at today. The range ends on 1 January twenty years
// ahead: any day in 2030 gives 2050-01-01.
QCoro::Task<void> DocumentScreen::pickDate(QString key) {
    const QDate today = framework::Clock::I().wallNow().date();
    const QDate initial = readIsoDay(form_.value(key)).value_or(today);
    auto picking = framework::guarded(this, pickProfileDate(this, initial, QDate(1920, 1, 1), QDate(today.year() + 20, 1, 1)));
    const std::optional<std::optional<QDate>> chosen = co_await std::move(picking);
    // The outer optional comes from guarded and the inner one from the picker; if either is empty,
    // the field stays as it was.
    if (!chosen || !*chosen) co_return;
    form_.edit(key, isoDay(**chosen));
    // Looked up by name only now, because a rebuild during the wait may have replaced the editor.
    // setText does not report an edit, hence the form_.edit call before it.
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("kp_doc_") + key)) edit->setText(form_.value(key));
    updateSubmit();
}

// Captures one side, uploads it and merges what was read. Once a file has been picked, each way
// out below passes through discardCapture, so a new early return must do so too.
QCoro::Task<void> DocumentScreen::captureSide(QString side) {
    const ProfileStrings s = ctx_.s();
    const QString type = form_.record().type;
    QString hint = s.t("guide_card");
    if (form_.isMyNumberCard()) hint = s.t("guide_mynumber") + QLatin1Char('\n') + hint;
    // The capture page is awaited without guarded, so the screen may be gone afterwards; self has
    // to be tested before any member is used.
    QPointer<DocumentScreen> self(this);
    auto opening = CaptureScreen::open(this, ctx_, CaptureGuide::card, s.doc(type) + QStringLiteral(" · ") + s.side(side), hint);
    const std::optional<QString> picked = co_await std::move(opening);
    if (!picked) co_return;
    const QString path = *picked;
    if (!self || _busy) {
        discardCapture(path);  // not sent: no copy of the document stays behind
        co_return;
    }
    // Decoded before the upload because the file is deleted right after it. The automatic
    // transform applies the orientation stored in the photo, so the tile shows it upright.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    setBusy(s.t("reading"));
    const OrvaneProfileClient client = ctx_.client;
    try {
        auto uploading = framework::guarded(this, client.uploadDocument(type, side, path));
        const std::optional<TextMap> read = co_await std::move(uploading);
        // Comes before the test of read, so the file goes even when guarded gives no result.
        discardCapture(path);
        // Without a result the coroutine leaves without touching the screen, not even to clear the
        // busy state.
        if (!read) co_return;
        const bool anything = form_.imageSent(side, *read);
        // The form, this image and the notice must all be set before the closing setBusy, whose
        // rebuild displays them.
        _local[side] = image;
        _ocrNotice = s.t(anything ? "ocr_done" : "ocr_empty");
        // Runs over all stored paths of the record, not just the path of the side sent.
        for (const auto &[stored, file] : form_.record().files) PrivateImage::evict(file);
    } catch (...) {
        discardCapture(path);
        if (self) showInfo(this, errorText(std::current_exception(), s));
    }
    if (self) setBusy(std::nullopt);
}

QCoro::Task<void> DocumentScreen::submit() {
    // Checked again here, before _busy is set, so a click that arrives during a request sends
    // nothing.
    if (!form_.canSubmit(_busy.has_value())) co_return;
    const ProfileStrings s = ctx_.s();
    setBusy(s.t("uploading"));
    const OrvaneProfileClient client = ctx_.client;
    QPointer<DocumentScreen> self(this);
    try {
        auto sending = framework::guarded(this, client.confirmDocument(form_.record().type, form_.submitValues()));
        if (!co_await std::move(sending)) co_return;
        showInfo(this, s.t("sent_review"));
        // Cleared before the pop, so the page callback that tests _busy already answers true.
        setBusy(std::nullopt);
        // Pops only when this page is on top; otherwise another page would be closed. The opener
        // receives true, and the co_return keeps the code from touching the screen after the pop.
        if (framework::Navigator *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop(QVariant(true));
        co_return;
    } catch (...) {
        if (self) showInfo(this, errorText(std::current_exception(), s));
    }
    if (self) setBusy(std::nullopt);
}

// Sets or clears the busy text, refills the overlay and then rebuilds the page, so callers change
// their state first and call this last.
void DocumentScreen::setBusy(std::optional<QString> text) {
    _busy = std::move(text);
    // The overlay: a dimming layer with a card holding a progress mark and the text.
    delete overlay_->layout();
    for (QWidget *child : overlay_->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) delete child;
    if (_busy) {
        overlay_->setStyleSheet(QStringLiteral("QWidget#kp_busy { background: rgba(0,0,0,110); }"));
        overlay_->setAttribute(Qt::WA_StyledBackground);
        auto *center = new QVBoxLayout(overlay_);
        auto *card = new QFrame(overlay_);
        card->setObjectName(QStringLiteral("kp_busy_card"));
        card->setStyleSheet(QStringLiteral("QFrame#kp_busy_card { background: %1; border-radius: 14px; }").arg(cssColor(palette().color(QPalette::Base))));
        auto *inner = new QHBoxLayout(card);
        inner->setContentsMargins(20, 16, 20, 16);
        inner->addWidget(iconLabel(glyph::kHourglass, 20, palette().color(QPalette::Highlight), card));
        auto *label = new QLabel(*_busy, card);
        label->setObjectName(QStringLiteral("kp_busy_text"));
        inner->addWidget(label);
        center->addWidget(card, 0, Qt::AlignCenter);
        overlay_->setGeometry(rect());
        overlay_->show();
        overlay_->raise();
    } else {
        overlay_->hide();
    }
    rebuild();
}

bool DocumentScreen::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }

void DocumentScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Follows the size even while hidden; setBusy sets the geometry again when it shows the
    // overlay.
    overlay_->setGeometry(rect());
}

} // namespace orvane_profile
