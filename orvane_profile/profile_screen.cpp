/*
 * Shows the profile fetched from the server as one scrolling page and carries the user's changes
 * back. rebuild() throws the page's widgets away and draws them anew from _data, _error, _ctl,
 * _local, _consent and _busy, so whatever must outlive a redraw has to live in a member. Taps
 * start detached coroutines, which wait for the client, a dialog or another page, change the
 * members afterwards, and then redraw or set the one field concerned. Loads are numbered by
 * loadGeneration_, and an answer whose number is out of date is dropped.
 */
#include "orvane_profile/profile_screen.h"

#include "orvane_profile/capture_screen.h"
#include "orvane_profile/document_screen.h"

#include "framework/clamped_label.h"
#include "framework/guard.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace orvane_profile {

namespace {

// Keys that get special treatment: the birth date has a picker, the postal code a search button,
// and the search writes its result into the address. They must equal PersonalField::key exactly,
// as they also form the object names by which _pickBirth() and _postal() find their line edits.
const QString kBirthDate = QStringLiteral("birth_date");
const QString kPostalCode = QStringLiteral("postal_code");
const QString kAddress = QStringLiteral("address");
// Keeps the slots from growing with a wide window. They share the width equally, so two slots with
// 12 pixels between them get at most (420 - 12) / 2 = 204 pixels each.
constexpr int kPhotoRowMaxWidth = 420;

QLabel *sectionTitle(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 700; padding-top: 8px;"));
    return label;
}

// Joins the parts from the largest area to the smallest with nothing between them, as Japanese
// addresses are written: pref "A", city "B", town "C" give "ABC". A part that the candidate lacks
// is skipped, and a candidate with none of them gives the empty text.
QString joinCandidate(const TextMap &c) {
    QString out;
    for (const char *key : {"pref", "city", "town"}) {
        const auto it = c.find(QString::fromLatin1(key));
        if (it != c.end()) out += it->second;
    }
    return out;
}

// Lets the user click one of the options and gives its index, or none when the dialog is closed
// without a click. The texts are taken by value because the coroutine goes on after the caller's
// own strings may be gone.
QCoro::Task<std::optional<int>> chooseInDialog(QWidget *context, QString title, QStringList options) {
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("kp_postal_pick"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(title, dialog));
    auto *list = new QListWidget(dialog);
    list->addItems(options);
    layout->addWidget(list);
    // Shared between this coroutine and the click handler, and kept outside the dialog because
    // WA_DeleteOnClose destroys the dialog once it closes, while the choice is still to be
    // returned.
    auto chosen = std::make_shared<std::optional<int>>();
    QObject::connect(list, &QListWidget::itemClicked, dialog, [dialog, list, chosen](QListWidgetItem *item) {
        *chosen = list->row(item);
        dialog->accept();
    });
    dialog->setModal(true);
    // open() returns at once instead of running an event loop of its own as exec() would; the
    // coroutine then sleeps until finished, which comes for an accepted and for a dismissed dialog
    // alike.
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    co_return *chosen;
}

} // namespace

// The first rebuild() finds neither data nor error and so draws the busy bar; reload() then starts
// the first reading. body_ has to be set before that, since it is the parent of the widgets
// rebuild() makes.
OrvaneProfileScreen::OrvaneProfileScreen(OrvaneProfileClient client, QString lang, ImagePicker picker, QString title,
                                         QWidget *parent)
    : QWidget(parent), ctx{std::move(client), std::move(lang), std::move(picker)}, title_(std::move(title)) {
    setObjectName(QStringLiteral("kp_profile"));
    bodyLayout_ = scrollingPage(this, title_, {}, QStringLiteral("kp_scroll"), 10);
    body_ = bodyLayout_->parentWidget();
    rebuild();
    reload();
}

// May be called while another load is still waiting: the later one takes a higher number and the
// earlier answer is dropped. _load() keeps a failure of the client in _error, so the caller learns
// nothing of it here.
void OrvaneProfileScreen::reload() { framework::detach(_load(), QStringLiteral("orvane_profile: load")); }

// Reads the kept text and not the line edit, so it holds across redraws; an unknown key gives the
// empty text and adds no entry.
QString OrvaneProfileScreen::fieldText(const QString &key) const {
    const auto it = _ctl.find(key);
    return it == _ctl.end() ? QString() : it->second;
}

// Fetches the profile and makes it the state of the page. While it waits, a profile that is
// already there stays visible; the busy bar appears only when there is none. Two loads in a row
// get the numbers 1 and 2, and when the answer to 1 arrives after that, 1 != 2 ends it without
// touching the page.
QCoro::Task<void> OrvaneProfileScreen::_load() {
    const int generation = ++loadGeneration_;
    _error = nullptr;
    rebuild();
    const OrvaneProfileClient client = ctx.client;
    try {
        auto loading = framework::guarded(this, client.load());
        std::optional<ProfileData> doc = co_await std::move(loading);
        // The empty result is tested first, so no member is read when guarded() hands nothing
        // back.
        if (!doc || generation != loadGeneration_) co_return;
        PrivateImage::clear();
        _data = std::move(*doc);
        // From here on the page stands as the server has it: a consent ticked but not yet saved is
        // reset, and the loop below likewise replaces typed text that was not saved. A field
        // without a stored value becomes empty, which also gives each schema key its entry in
        // _ctl.
        _consent = _data->consented;
        for (const PersonalField &f : _data->schema) {
            const auto it = _data->personal.find(f.key);
            _ctl[f.key] = it == _data->personal.end() ? QString() : it->second;
        }
    } catch (...) {
        // A failure of an outdated load is dropped like its answer, so it cannot put an error over
        // a newer result.
        if (generation != loadGeneration_) co_return;
        _error = std::current_exception();
    }
    rebuild();
}

// Draws the whole page from the members, in one of three forms: busy bar, error with retry, or the
// profile. _data is tested before _error, so once a profile has arrived it stays on the page even
// if a later reading fails. Pointers to the page's widgets must not be kept across a call, since
// the widgets are replaced.
void OrvaneProfileScreen::rebuild() {
    clearLayout(bodyLayout_);
    const ProfileStrings s = ctx.s();
    if (!_data) {
        // One part of the free space goes above and two parts go below, so the bar or the error
        // stands about a third of the way down.
        bodyLayout_->addStretch(1);
        if (!_error) {
            auto *busy = new QProgressBar(body_);
            busy->setObjectName(QStringLiteral("kp_loading"));
            busy->setRange(0, 0);  // turning, no amount
            busy->setTextVisible(false);
            busy->setFixedWidth(120);
            bodyLayout_->addWidget(busy, 0, Qt::AlignHCenter);
        } else {
            auto *text = new QLabel(errorText(_error, s), body_);
            text->setObjectName(QStringLiteral("kp_error"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            bodyLayout_->addWidget(text);
            auto *retry = new QPushButton(s.t("retry"), body_);
            retry->setObjectName(QStringLiteral("kp_retry"));
            connect(retry, &QPushButton::clicked, this, [this] { reload(); });
            bodyLayout_->addWidget(retry, 0, Qt::AlignHCenter);
        }
        bodyLayout_->addStretch(2);
        return;
    }
    addHeader(s);
    if (_data->source == QLatin1String("revave")) {
        // A read-only profile gets no consent card, where the purpose would otherwise stand, so it
        // is shown here, with a general text when the server sent none.
        const QString text = _readOnly() ? _data->purpose.value_or(s.t("read_only")) : s.t("source_revave");
        auto *note = new QLabel(text, body_);
        note->setObjectName(QStringLiteral("kp_source"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("font-size: 12px;"));
        bodyLayout_->addWidget(note);
    }
    // The consent card and the save button are made inside addPersonal(), so a profile without
    // personal fields shows neither of them.
    if (!_data->schema.empty()) addPersonal(s);
    if (!_data->photos.empty()) addPhotos(s);
    if (!_data->documents.empty()) addDocuments(s);
    bodyLayout_->addStretch(1);
}

void OrvaneProfileScreen::addHeader(const ProfileStrings &s) {
    const QColor color = statusColor(_data->status);
    auto *card = new QFrame(body_);
    card->setObjectName(QStringLiteral("kp_header_card"));
    // The rule names the card by its object name because QLabel is itself a QFrame: a bare QFrame
    // rule would give the labels inside the same tint and rounded corners.
    card->setStyleSheet(QStringLiteral("QFrame#kp_header_card { background: %1; border-radius: 14px; }").arg(cssColor(withAlpha(color, 0.08))));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    row->addWidget(iconLabel(statusGlyph(_data->status), 34, color, card));
    auto *texts = new QVBoxLayout;
    auto *status = new QLabel(s.status(wireName(_data->status)), card);
    status->setObjectName(QStringLiteral("kp_status"));
    status->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 700; background: transparent;").arg(cssColor(color)));
    texts->addWidget(status);
    const std::size_t n = _data->missing.size();
    // One open item has a text of its own, as the plural would read wrongly: 0 gives "complete", 1
    // gives "missing_one", and 3 fills {n} to give "3 items left" in English.
    const QString missing = n == 0 ? s.t("complete")
                          : n == 1 ? s.t("missing_one")
                                   : s.t("missing_count", {{QStringLiteral("n"), QString::number(n)}});
    auto *sub = new QLabel(missing, card);
    sub->setObjectName(QStringLiteral("kp_missing"));
    sub->setStyleSheet(QStringLiteral("font-size: 12px; background: transparent;"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    bodyLayout_->addWidget(card);
}

// Makes one row per schema field, in the server's order, then the consent and the save button.
// What a row offers follows from two things: whether it is locked (read-only profile or field not
// editable) and whether its key is one of the special ones above. A locked birth date or postal
// code therefore shows the lock in place of its button.
void OrvaneProfileScreen::addPersonal(const ProfileStrings &s) {
    bodyLayout_->addWidget(sectionTitle(s.t("sec_personal"), body_));
    const QColor muted = palette().color(QPalette::PlaceholderText);
    for (const PersonalField &f : _data->schema) {
        const bool locked = _readOnly() || !f.editable;
        auto *box = new QWidget(body_);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(3);
        // The star marks something the user still can and must fill in, so a locked field goes
        // without it even when it is required.
        auto *label = new QLabel(s.field(f.key) + (f.required && !locked ? QStringLiteral(" *") : QString()), box);
        label->setObjectName(QStringLiteral("kp_label_") + f.key);
        label->setStyleSheet(QStringLiteral("font-size: 12px;"));
        column->addWidget(label);
        auto *row = new QHBoxLayout;
        auto *edit = new QLineEdit(fieldText(f.key), box);
        edit->setObjectName(QStringLiteral("kp_f_") + f.key);
        const bool birth = f.key == kBirthDate;
        // The birth date is not typed, even when it may be changed: the picker writes it, which
        // keeps a new value in the form that isoDay() gives.
        edit->setReadOnly(locked || birth);
        // A hint to on-screen keyboards, not a check; other characters can still get in, and
        // normalizePostal() judges the text when the search starts.
        if (f.key == kPostalCode) edit->setInputMethodHints(Qt::ImhDigitsOnly);
        else if (f.key == QLatin1String("phone") || f.key == QLatin1String("emergency_phone")) edit->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        // Copied because f refers into _data->schema, which a load or a save replaces while the
        // handler may still be connected.
        const QString key = f.key;
        // textEdited comes for the user's typing and not for setText(), so code that fills a field
        // has to write _ctl itself, as _pickBirth() and _postal() do.
        connect(edit, &QLineEdit::textEdited, this, [this, key](const QString &text) { _ctl[key] = text; });
        row->addWidget(edit, 1);
        if (locked) {
            auto *lock = iconLabel(glyph::kLock, 16, muted, box);
            lock->setObjectName(QStringLiteral("kp_lock_") + f.key);
            row->addWidget(lock);
        } else if (birth) {
            auto *pick = new QToolButton(box);
            pick->setObjectName(QStringLiteral("kp_birth"));
            pick->setIcon(glyphIcon(glyph::kCalendar, palette().color(QPalette::WindowText), 18));
            connect(pick, &QToolButton::clicked, this, [this] { framework::detach(_pickBirth(), QStringLiteral("orvane_profile: birth")); });
            row->addWidget(pick);
            edit->installEventFilter(this);
            // Tells eventFilter() that a click on this line edit should open the date picker, so
            // the whole field works like the button beside it.
            edit->setProperty("kpOpensPicker", true);
        } else if (f.key == kPostalCode) {
            auto *search = new QToolButton(box);
            search->setObjectName(QStringLiteral("kp_postal"));
            search->setToolTip(s.t("postal_search"));
            search->setIcon(glyphIcon(glyph::kSearch, palette().color(QPalette::WindowText), 18));
            connect(search, &QToolButton::clicked, this, [this] { framework::detach(_postal(), QStringLiteral("orvane_profile: postal")); });
            row->addWidget(search);
        }
        column->addLayout(row);
        if (f.key == kPostalCode && !locked) {
            auto *hint = new QLabel(s.t("postal_hint"), box);
            hint->setObjectName(QStringLiteral("kp_postal_hint"));
            hint->setStyleSheet(QStringLiteral("font-size: 11px;"));
            column->addWidget(hint);
        }
        bodyLayout_->addWidget(box);
    }
    // Stops before the consent and the save button, the one place from which _save() is started.
    if (_readOnly()) return;

    auto *consentCard = new QFrame(body_);
    consentCard->setObjectName(QStringLiteral("kp_consent_card"));
    consentCard->setStyleSheet(QStringLiteral("QFrame#kp_consent_card { background: %1; border-radius: 12px; }")
                                   .arg(cssColor(palette().color(QPalette::AlternateBase))));
    auto *consentColumn = new QVBoxLayout(consentCard);
    consentColumn->setContentsMargins(14, 12, 14, 12);
    auto *purpose = new QLabel(_data->purpose.value_or(s.t("purpose_default")), consentCard);
    purpose->setObjectName(QStringLiteral("kp_purpose"));
    purpose->setWordWrap(true);
    purpose->setStyleSheet(QStringLiteral("font-size: 12px; background: transparent;"));
    consentColumn->addWidget(purpose);
    auto *consent = new QCheckBox(s.t("consent"), consentCard);
    consent->setObjectName(QStringLiteral("kp_consent"));
    consent->setChecked(_consent);
    // Once the server has recorded the consent, the box stays ticked and can no longer be changed
    // here. Before that, the tick lives in _consent, so a redraw does not lose it.
    consent->setEnabled(!_data->consented);
    connect(consent, &QCheckBox::toggled, this, [this](bool on) { _consent = on; });
    consentColumn->addWidget(consent);
    bodyLayout_->addWidget(consentCard);

    auto *save = new QPushButton(_busy ? QStringLiteral("…") : s.t("save"), body_);
    save->setObjectName(QStringLiteral("kp_save"));
    if (!_busy) save->setIcon(glyphIcon(glyph::kSave, Qt::white, 18));
    save->setEnabled(!_busy);
    save->setMinimumHeight(46);
    styleFilled(save);
    connect(save, &QPushButton::clicked, this, [this] { framework::detach(_save(), QStringLiteral("orvane_profile: save")); });
    bodyLayout_->addWidget(save);
}

// Makes one slot per photo record and picks its content in this order: the picture sent from this
// screen, the stored one at the server, then a drawn placeholder. Any kind other than "face" is
// treated as a body photo.
void OrvaneProfileScreen::addPhotos(const ProfileStrings &s) {
    bodyLayout_->addWidget(sectionTitle(s.t("sec_photos"), body_));
    auto *row = new QWidget(body_);
    row->setObjectName(QStringLiteral("kp_photos"));
    row->setMaximumWidth(kPhotoRowMaxWidth);
    auto *slotRow = new QHBoxLayout(row);
    slotRow->setContentsMargins(0, 0, 0, 0);
    slotRow->setSpacing(12);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    for (const PhotoRecord &photo : _data->photos) {
        const bool face = photo.kind == QLatin1String("face");
        auto *photoSlot = new QWidget(row);
        auto *column = new QVBoxLayout(photoSlot);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto *box = new PictureBox(face ? 0.8 : 0.6, 14, photoSlot);
        box->setObjectName(QStringLiteral("kp_photo_") + photo.kind);
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 0);
        // The picture just sent goes first, so it shows without being fetched back. An entry stays
        // for as long as the screen lives, even after later loads.
        const auto local = _local.find(photo.kind);
        if (local != _local.end()) {
            box->image = local->second;
        } else if (photo.url) {
            auto *image = new PrivateImage(ctx, *photo.url, box);
            // The image fills the box; without this it would take the taps that are meant for the
            // box's onTap.
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            inner->addWidget(image);
        } else {
            inner->addStretch(1);
            inner->addWidget(iconLabel(face ? glyph::kFace : glyph::kStanding, 32, muted, box), 0, Qt::AlignHCenter);
            auto *text = new QLabel(s.t(_readOnly() ? "no_photo" : "tap_to_add"), box);
            text->setObjectName(QStringLiteral("kp_photo_text_") + photo.kind);
            text->setAlignment(Qt::AlignCenter);
            text->setStyleSheet(QStringLiteral("font-size: 12px; background: transparent;"));
            inner->addWidget(text);
            inner->addStretch(1);
        }
        const QString kind = photo.kind;
        if (!_readOnly())
            box->onTap = [this, kind] {
                // Asked at the moment of the tap; _photo() asks again after the camera, because a
                // save may have started in between.
                if (!_busy) framework::detach(_photo(kind), QStringLiteral("orvane_profile: photo"));
            };
        column->addWidget(box);
        auto *label = new QLabel(s.photo(photo.kind) + (photo.required ? QStringLiteral(" *") : QString()), photoSlot);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("font-size: 12px;"));
        column->addWidget(label);
        slotRow->addWidget(photoSlot, 1, Qt::AlignTop);
    }
    bodyLayout_->addWidget(row, 0, Qt::AlignHCenter);
}

// Makes one tile per document; the tiles open in a read-only profile too, and the page is then
// told so by _openDoc().
void OrvaneProfileScreen::addDocuments(const ProfileStrings &s) {
    bodyLayout_->addWidget(sectionTitle(s.t("sec_docs"), body_));
    for (const DocRecord &d : _data->documents) {
        auto *tile = new Tappable(body_);
        tile->setObjectName(QStringLiteral("kp_doc_") + d.type);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; }")
                                .arg(tile->objectName(), cssColor(palette().color(QPalette::Mid))));
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(14, 10, 12, 10);
        row->setSpacing(12);
        row->addWidget(iconLabel(statusGlyph(d.status), 22, statusColor(d.status), tile));
        auto *texts = new QVBoxLayout;
        auto *title = new QLabel(s.doc(d.type), tile);
        title->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600; border: none;"));
        title->setWordWrap(true);
        texts->addWidget(title);
        // The first case that fits wins. An expired document with a date shows that date;
        // otherwise 0 to 30 days left show the countdown, both ends included; then comes the
        // reviewer's note of a rejected one. With 31 days left, an approved document falls through
        // to "required" or "optional".
        QString subtitle;
        if (d.status == ProfileStatus::expired && d.expiresOn) subtitle = s.t("expired_on", {{QStringLiteral("d"), *d.expiresOn}});
        else if (d.daysLeft && *d.daysLeft >= 0 && *d.daysLeft <= 30) subtitle = s.t("expiring", {{QStringLiteral("n"), QString::number(*d.daysLeft)}});
        else if (d.status == ProfileStatus::rejected && d.reviewNote && !d.reviewNote->isEmpty())
            subtitle = s.t("review_note") + QStringLiteral(": ") + *d.reviewNote;
        else subtitle = s.t(d.required ? "required" : "optional");
        auto *sub = new framework::ClampedLabel(subtitle, 2, tile);
        sub->setObjectName(QStringLiteral("kp_doc_sub_") + d.type);
        sub->setToolTip(subtitle);
        sub->setStyleSheet(QStringLiteral("font-size: 12px; border: none;"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(new StatusChip(d.status, s, tile));
        // A copy, since d refers into _data->documents and the document page may stay open while a
        // load replaces that list.
        const DocRecord record = d;
        tile->onTap = [this, record] { framework::detach(_openDoc(record), QStringLiteral("orvane_profile: document")); };
        bodyLayout_->addWidget(tile);
    }
}

// Opens the picker when the mouse is released over a line edit marked in addPersonal(). Returning
// true keeps that release from the line edit; all other events go the usual way.
bool OrvaneProfileScreen::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease && watched->property("kpOpensPicker").toBool()) {
        framework::detach(_pickBirth(), QStringLiteral("orvane_profile: birth"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Opens the picker on the stored day, or on 1 January 1990 when the field is empty or not readable
// as a day, and allows days from 1920 to today. The outer optional comes from guarded(), the inner
// one is empty when the user dismissed the picker; both leave the field as it was.
QCoro::Task<void> OrvaneProfileScreen::_pickBirth() {
    const QDate today = framework::Clock::I().wallNow().date();
    const QDate initial = readIsoDay(fieldText(kBirthDate)).value_or(QDate(1990, 1, 1));
    auto picking = framework::guarded(this, pickProfileDate(this, initial, QDate(1920, 1, 1), today));
    const std::optional<std::optional<QDate>> chosen = co_await std::move(picking);
    if (!chosen || !*chosen) co_return;
    _ctl[kBirthDate] = isoDay(**chosen);
    // Looked up by name only now, because the line edit that was there when the picker opened may
    // have been replaced by a redraw.
    if (auto *edit = findChild<QLineEdit *>(QStringLiteral("kp_f_") + kBirthDate)) edit->setText(_ctl[kBirthDate]);
}

// Fills the address from the postal code. "123-4567" has seven digits once the hyphen is dropped
// and is looked up, while "123-456" brings the hint. The test only decides whether to ask: the
// client receives the text as typed.
QCoro::Task<void> OrvaneProfileScreen::_postal() {
    const ProfileStrings s = ctx.s();
    const QString typed = fieldText(kPostalCode);
    if (!normalizePostal(typed)) {
        showInfo(this, s.t("postal_hint"));
        co_return;
    }
    const OrvaneProfileClient client = ctx.client;
    QPointer<OrvaneProfileScreen> self(this);
    try {
        auto asking = framework::guarded(this, client.postal(typed));
        const std::optional<std::vector<TextMap>> found = co_await std::move(asking);
        if (!found) co_return;
        if (found->empty()) {
            showInfo(this, s.t("postal_none"));
            co_return;
        }
        QStringList texts;
        for (const TextMap &c : *found) texts << joinCandidate(c);
        QString taken = texts.first();
        // A single candidate is taken without asking; the user has to choose only when several
        // areas share the code.
        if (texts.size() > 1) {
            auto choosing = choosePostalHook ? choosePostalHook(this, s.t("postal_pick"), texts)
                                             : chooseInDialog(this, s.t("postal_pick"), texts);
            auto guardedChoice = framework::guarded(this, std::move(choosing));
            const std::optional<std::optional<int>> index = co_await std::move(guardedChoice);
            // The index may come from a replaced choosePostalHook, so its range is checked before
            // use; a dismissed choice ends here as well.
            if (!index || !*index || **index < 0 || **index >= texts.size()) co_return;
            taken = texts.at(**index);
        }
        const bool hasAddress = std::any_of(_data->schema.begin(), _data->schema.end(),
                                            [](const PersonalField &f) { return f.key == kAddress; });
        // Thrown inside the try block on purpose of reaching the handler below, which shows it to
        // the user like a failed request.
        if (!hasAddress) throw std::logic_error("the profile has no address field");
        const QString current = fieldText(kAddress);
        // Keeps what the user added behind the same area: with "ABC" found, "ABC 1-2" stays as it
        // is, while "ABX 1-2" is replaced as a whole by "ABC".
        _ctl[kAddress] = current.startsWith(taken) ? current : taken;
        if (auto *edit = findChild<QLineEdit *>(QStringLiteral("kp_f_") + kAddress)) edit->setText(_ctl[kAddress]);
    } catch (...) {
        if (self) showInfo(this, errorText(std::current_exception(), s));
    }
}

// Sends the editable fields and takes the server's answer as the new profile. Nothing is sent
// without consent or while another transfer runs. When the request fails, _ctl is left alone, so
// the typed text is still there for another try.
QCoro::Task<void> OrvaneProfileScreen::_save() {
    const ProfileStrings s = ctx.s();
    if (!_data || _busy) co_return;
    if (!_consent) {
        showInfo(this, s.t("consent_needed"));
        co_return;
    }
    setBusy(true);
    TextMap values;
    // Locked fields are left out of the request. Emptied ones are sent as empty text, and spaces
    // at both ends are cut off.
    for (const PersonalField &f : _data->schema)
        if (f.editable) values[f.key] = fieldText(f.key).trimmed();
    const OrvaneProfileClient client = ctx.client;
    QPointer<OrvaneProfileScreen> self(this);
    try {
        auto saving = framework::guarded(this, client.save(values));
        std::optional<ProfileData> saved = co_await std::move(saving);
        if (!saved) co_return;
        // A reading asked for before this answer would bring back the values
        // as they were before the save: it is dropped.
        ++loadGeneration_;
        _data = std::move(*saved);
        // The fields take the values of the answer in place of the typed ones; setBusy(false) at
        // the end draws them.
        for (const PersonalField &f : _data->schema) {
            if (!_ctl.count(f.key)) continue;
            const auto it = _data->personal.find(f.key);
            _ctl[f.key] = it == _data->personal.end() ? QString() : it->second;
        }
        showInfo(this, s.t("saved"));
    } catch (...) {
        if (self) showInfo(this, errorText(std::current_exception(), s));
    }
    if (self) setBusy(false);
}

// Takes a photo, uploads it and reads the profile again, so that status and missing items follow.
// Once a path has come back, the captured file is this method's to remove, whether the photo is
// sent, fails or is given up.
QCoro::Task<void> OrvaneProfileScreen::_photo(QString kind) {
    const ProfileStrings s = ctx.s();
    const bool face = kind == QLatin1String("face");
    QPointer<OrvaneProfileScreen> self(this);
    auto opening = CaptureScreen::open(this, ctx, face ? CaptureGuide::face : CaptureGuide::body, s.photo(kind),
                                       s.t(face ? "guide_face" : "guide_body"));
    const std::optional<QString> picked = co_await std::move(opening);
    if (!picked) co_return;
    const QString path = *picked;
    if (!self || _busy) {
        discardCapture(path);  // not sent: the copy goes
        co_return;
    }
    // Read before the upload, because discardCapture() removes the file afterwards. The automatic
    // transform applies the orientation stored in the photo, without which a picture taken upright
    // could appear on its side.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    setBusy(true);
    const OrvaneProfileClient client = ctx.client;
    try {
        auto uploading = framework::guarded(this, client.uploadPhoto(kind, path));
        const bool sent = co_await std::move(uploading);
        discardCapture(path);
        if (!sent) co_return;
        // Set before _load(), whose redraws then already show the new picture. _busy stays on
        // during that reading, so the save button remains disabled until both steps are through.
        _local[kind] = image;
        auto reading = framework::guarded(this, _load());
        if (!co_await std::move(reading)) co_return;
    } catch (...) {
        discardCapture(path);
        if (self) showInfo(this, errorText(std::current_exception(), s));
    }
    if (self) setBusy(false);
}

// Opens the document page and reads the profile again only if that page closes with a result that
// is true. The navigator is looked up before the page is made, so no page is created that nobody
// would show.
QCoro::Task<void> OrvaneProfileScreen::_openDoc(DocRecord record) {
    framework::Navigator *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    auto *page = new DocumentScreen(ctx, std::move(record), _readOnly());
    auto pushing = nav->pushFor(this, page);
    const std::optional<QVariant> result = co_await std::move(pushing);
    if (!result || !result->toBool()) co_return;
    auto reading = framework::guarded(this, _load());
    co_await std::move(reading);
}

// Redraws the whole page because the save button takes its text, icon and enabled state from _busy
// when it is made. Typed text and the consent tick survive, as they are kept in members.
void OrvaneProfileScreen::setBusy(bool busy) {
    _busy = busy;
    rebuild();
}

} // namespace orvane_profile
