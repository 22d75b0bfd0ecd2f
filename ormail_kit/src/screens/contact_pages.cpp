/*
 * Shows one contact and lets the user call, write to, edit or delete it. The detail page asks the
 * service to resolve an address and redraws itself as a busy ring, an error with retry, or the
 * record. Editing pushes a form page that sends its fields to the service and closes with the
 * saved address, which the detail page then loads afresh. Requests run as detached coroutines
 * holding a guarded pointer to their page, tested after each wait because the user may leave
 * meanwhile.
 */
#include "ormail_kit/src/screens/contact_pages.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/contacts_model.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/recipient_field.h"

#include "framework/flow_layout.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include "platform/file_dialog.h"
#include "platform/launcher.h"

#include <QBuffer>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <stdexcept>

namespace ormail_kit {

namespace {

// The text form of a record's value; empty when missing.
QString contactText(const Json &record, const char *key) { return _s(member(record, key)); }

// "data:image/png;base64," and the PNG of `frame`; throws "decode" for an image that gives no PNG.
QString contactPngUrl(const QImage &frame) {
    // QImageReader reports an unreadable picture by returning a null image, not by throwing; this
    // turns it into an exception that the caller's single catch can show.
    if (frame.isNull()) throw std::runtime_error("decode");
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!frame.save(&out, "PNG") || png.isEmpty()) throw std::runtime_error("decode");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QLabel *contactLabel(const QString &text, double px, int weight, const QColor &colour) {
    auto *label = new QLabel(text);
    // Names and other values come from contact records, so they are shown literally; Qt would
    // otherwise guess, and treat text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2; font-weight: %3;")
                             .arg(cssColor(colour))
                             .arg(cssFontPx(px))
                             .arg(weight));
    return label;
}

} // namespace

// Does nothing when `from` sits in no navigator, since there is nowhere to push the composer.
void composeToContact(QWidget *from, const QString &email, const QString &name) {
    framework::Navigator *nav = framework::Navigator::of(from);
    if (!nav) return;
    ComposeArgs args;
    args.to = contacts::composeTarget(email, name);
    args.mode = ComposeMode::newMail;
    framework::detach(nav->push(new ComposeScreen(std::move(args))), QStringLiteral("mail contact compose"));
}

// Tries three spellings of the key in order and skips blank values: a record with "jobTitle" set
// to spaces and "title" set to "Engineer" gives "Engineer".
QString contactJobTitle(const Json &record) {
    for (const char *key : {"jobTitle", "job_title", "title"}) {
        const QString v = contactText(record, key).trimmed();
        if (!v.isEmpty()) return v;
    }
    return {};
}

// ---- detail

ContactDetailPage::ContactDetailPage(QString email, QWidget *parent)
    : KitPage(QStringLiteral("ormail-contact-detail"), QString(), parent), email_(std::move(email)) {
    // The scroll area lives as long as the page; render() swaps the widget inside it for each
    // state.
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body()->addWidget(scroll_, 1);
}

// Loading starts here and not in the constructor, because the content built by render() needs the
// language as well.
void ContactDetailPage::localise(const L &l) {
    setTitle(l.t("ct_panel_one"));
    load();
}

// Clears both the record and the error first, so render() falls through to the busy ring while the
// request runs. Also used for retry and after an edit.
void ContactDetailPage::load() {
    record_.reset();
    error_ = nullptr;
    render();
    framework::detach(runLoad(QPointer<ContactDetailPage>(this)), QStringLiteral("mail contact resolve"));
}

QCoro::Task<void> ContactDetailPage::runLoad(QPointer<ContactDetailPage> self) {
    if (!self) co_return;
    // Each load takes the next number, and a reply is dropped when a newer load has begun. If load
    // 1 is still waiting when an edit starts load 2, the late reply sees 1 against 2 and leaves
    // the newer result alone.
    const quint64 gen = ++self->loadGen_;
    GetOptions options;
    options.query = Json{{"email", self->email_.toStdString()}};
    try {
        auto asking = AppState::I().api().get(QStringLiteral("contacts/resolve"), std::move(options));
        Json record = co_await std::move(asking);
        if (!self || gen != self->loadGen_) co_return;
        self->record_ = std::move(record);
    } catch (...) {
        // The same test as for success: a failure of an outdated load must not replace what a
        // newer one shows.
        if (!self || gen != self->loadGen_) co_return;
        self->error_ = std::current_exception();
    }
    self->render();
}

void ContactDetailPage::render() {
    // takeWidget hands ownership back, so the old content has to be deleted here. It is deleted
    // later rather than at once, because a button inside it may be what led to this call.
    QWidget *old = scroll_->takeWidget();
    if (old) old->deleteLater();
    if (error_) {
        QPointer<ContactDetailPage> self(this);
        scroll_->setWidget(new QError(error_, [self] {
            // Queued, so that load() runs after the error widget's own callback has returned; it
            // replaces that very widget. The pointer is tested twice, as the page may go between
            // the press and the queued call.
            if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->load(); }, Qt::QueuedConnection);
        }));
        return;
    }
    if (!record_) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        auto *ring = new QBusyRing;
        ring->setObjectName(QStringLiteral("ormail-contact-spinner"));
        layout->addWidget(ring, 0, Qt::AlignCenter);
        scroll_->setWidget(box);
        return;
    }
    scroll_->setWidget(content(*record_));
}

// Builds a fresh widget for a loaded record; the caller's scroll area takes ownership. Actions
// that make no sense for the record are left out rather than disabled.
QWidget *ContactDetailPage::content(const Json &r) {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const QString name = contactText(r, "name");
    const QString phone = contactText(r, "phone");
    const QString company = contactText(r, "company");
    const QString job = contactJobTitle(r);
    // A contact known by phone alone has "tel:" and not a mail address in email_. It gets no mail
    // row and no send button, and its title falls back to the phone number.
    const bool tel = email_.startsWith(QLatin1String("tel:"));
    const bool directory = contactText(r, "sourceGroup") == QLatin1String("revave");
    const Json &ro = member(r, "readonly");
    // get<bool>() throws on a value of another type, so the type is tested first; a missing or odd
    // value counts as editable.
    const bool readonly = ro.is_boolean() && ro.get<bool>();
    const QString title = !name.isEmpty() ? name : tel ? phone : email_;

    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(10);
    col->addWidget(new QContactPhoto(email_, name, contactText(r, "photo"), 96), 0, Qt::AlignHCenter);
    auto *titleLabel = contactLabel(title, 20, 600, t.ink);
    titleLabel->setObjectName(QStringLiteral("ormail-contact-title"));
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setWordWrap(true);
    col->addWidget(titleLabel);
    auto *badge = contactLabel(l.t(directory ? "app_ct_badge_revave" : "app_ct_badge_personal"), 11.5, 600, t.accentInk);
    badge->setObjectName(QStringLiteral("ormail-contact-badge"));
    // Appended to the style contactLabel set, because setStyleSheet replaces the whole text and
    // the colour and font would be lost.
    badge->setStyleSheet(badge->styleSheet() + QStringLiteral(" background: %1; border-radius: 10px; padding: 3px 10px;")
                                                   .arg(cssColor(t.accentWeak)));
    col->addWidget(badge, 0, Qt::AlignHCenter);
    if (readonly) {
        auto *note = new QFrame;
        note->setObjectName(QStringLiteral("ormail-contact-readonly"));
        note->setAttribute(Qt::WA_StyledBackground);
        // The id selector keeps the border and background on the frame itself; a bare rule would
        // also apply to the labels inside it.
        note->setStyleSheet(QStringLiteral("#ormail-contact-readonly { background: #FFF7ED; border: 1px solid #FED7AA; border-radius: 12px; }"));
        auto *row = new QHBoxLayout(note);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        const QColor amber(0x9A, 0x34, 0x12);
        row->addWidget(new QIcon(QStringLiteral("lock"), 16, amber), 0, Qt::AlignTop);
        auto *text = contactLabel(l.t("app_ct_readonly"), 12.5, 400, amber);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        col->addWidget(note);
    }
    // Captures by reference, which holds because the lambda is used only while this method runs.
    // Each row brings its own divider above it.
    const auto addRow = [&](const char *icon, const QString &label, const QString &value) {
        auto *rowBox = new QWidget;
        rowBox->setObjectName(QStringLiteral("ormail-contact-row"));
        rowBox->setProperty("value", value);
        auto *outer = new QVBoxLayout(rowBox);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(12);
        auto *rule = new QFrame;
        rule->setProperty("ormailRole", QStringLiteral("divider"));
        outer->addWidget(rule);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 12);
        row->setSpacing(12);
        row->addWidget(new QIcon(QString::fromLatin1(icon), 18), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(contactLabel(label.toUpper(), 11, 600, t.muted));
        auto *v = contactLabel(value, 14, 400, t.ink);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        texts->addWidget(v);
        row->addLayout(texts, 1);
        outer->addLayout(row);
        col->addWidget(rowBox);
    };
    if (!tel) addRow("mail", l.t("email"), email_);
    // The conditional yields a Json copy that lives as long as the loop, and an empty array when
    // "emails" is missing or not an array, so the loop then runs zero times.
    for (const Json &e : member(r, "emails").is_array() ? member(r, "emails") : Json::array()) {
        const QString extra = _s(e);
        if (!extra.isEmpty()) addRow("mail", l.t("email"), extra);
    }
    if (!phone.isEmpty()) addRow("info", l.t("ct_phone"), phone);
    if (!company.isEmpty()) addRow("users", l.t("ct_company"), company);
    if (!job.isEmpty()) addRow("tag", l.t("set_jobtitle"), job);

    auto *actions = new QWidget;
    auto *flow = new framework::FlowLayout(actions, 8);
    if (!tel) {
        auto *send = new QPushButton(l.t("ct_send_mail"));
        send->setObjectName(QStringLiteral("ormail-contact-send"));
        send->setProperty("ormailRole", QStringLiteral("elevated"));
        // The leading :: selects Qt's icon class; plain QIcon in this namespace is the kit's icon
        // widget used above.
        send->setIcon(::QIcon(QPixmap::fromImage(iconImage(QStringLiteral("send"), 16, Qt::white))));
        send->setMinimumHeight(40);
        // The name is copied into the callback because the record may be reset before the click,
        // while email_ is read from the page when pressed.
        connect(send, &QPushButton::clicked, this, [this, name] { composeToContact(this, email_, name); });
        flow->addWidget(send);
    }
    if (!phone.isEmpty()) {
        auto *call = new QChip(l.t("app_ct_call"), QStringLiteral("external"), [this, phone] { _call(phone); });
        call->setObjectName(QStringLiteral("ormail-contact-call"));
        flow->addWidget(call);
    }
    // A read-only record offers neither edit nor delete. The title is passed to the delete chip so
    // the question can name the contact as displayed.
    if (!readonly) {
        auto *edit = new QChip(l.t("ct_edit_btn"), QStringLiteral("edit"), [this] { _edit(); });
        edit->setObjectName(QStringLiteral("ormail-contact-edit"));
        flow->addWidget(edit);
        auto *del = new QChip(l.t("act_trash"), QStringLiteral("trash"), [this, title] { _delete(title); });
        del->setObjectName(QStringLiteral("ormail-contact-delete"));
        flow->addWidget(del);
    }
    auto *actionsRow = new QHBoxLayout;
    actionsRow->addStretch(1);
    actionsRow->addWidget(actions, 0);
    actionsRow->addStretch(1);
    col->addSpacing(6);
    col->addLayout(actionsRow);
    col->addStretch(1);
    return page;
}

void ContactDetailPage::_call(const QString &phone) {
    framework::detach(runCall(QPointer<ContactDetailPage>(this), phone), QStringLiteral("mail contact call"));
}

// Strips the number to the characters a dialler needs: "+1 (555) 010-0199" becomes
// tel:+15550100199. A launcher that reports failure and one that throws lead to the same toast,
// shown if the page still exists.
QCoro::Task<void> ContactDetailPage::runCall(QPointer<ContactDetailPage> self, QString phone) {
    QString digits;
    for (const QChar c : phone)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+')) digits += c;
    QUrl link;
    link.setScheme(QStringLiteral("tel"));
    link.setPath(digits);
    bool opened = false;
    try {
        auto opening = platform::Launcher::I().openUrl(link);
        opened = co_await std::move(opening);
    } catch (...) {
        opened = false;
    }
    if (!opened && self) toast(self, L::of(self).t("app_ct_no_dialer"), {}, true);
}

// The edit page gets its own copy of the record, so a reload of this page cannot change it
// underneath the form.
void ContactDetailPage::_edit() {
    if (!record_) return;
    framework::detach(runEdit(QPointer<ContactDetailPage>(this), *record_), QStringLiteral("mail contact edit"));
}

QCoro::Task<void> ContactDetailPage::runEdit(QPointer<ContactDetailPage> self, Json record) {
    framework::Navigator *nav = self ? framework::Navigator::of(self) : nullptr;
    if (!nav) co_return;
    auto pushing = nav->pushFor(self, new ContactEditPage(std::move(record)));
    const std::optional<QVariant> result = co_await std::move(pushing);
    // No result means the form was left without saving, and the page keeps what it shows.
    if (!result || !self) co_return;
    const QString saved = result->toString();
    if (saved.isEmpty()) co_return;
    self->changed_ = true;
    // The address may have been changed in the form, so the reload has to ask for the new one; the
    // old one might no longer resolve.
    self->email_ = saved;
    self->load();
}

void ContactDetailPage::_delete(const QString &title) {
    framework::detach(runDelete(QPointer<ContactDetailPage>(this), title), QStringLiteral("mail contact delete"));
}

// Asks first, then deletes. The address is copied before the request, and the app state is bumped
// even when the page has gone, since the contact list changed either way.
QCoro::Task<void> ContactDetailPage::runDelete(QPointer<ContactDetailPage> self, QString title) {
    if (!self) co_return;
    const L l = L::of(self);
    auto asking = confirm(self, l.t("ct_del_t"), l.t("act_trash") + QStringLiteral(" — ") + title + QLatin1Char('?'),
                          l.t("act_trash"), true);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !self) co_return;
    const QString email = self->email_;
    try {
        MailApi api(AppState::I());
        co_await api.deleteContact(email);
        AppState::I().bump();
        if (!self) co_return;
        // Shown before closeWith, while the page can still be used to find where the toast goes.
        // The value true tells the page underneath that something changed.
        toast(self, l.t("ct_deleted"));
        self->closeWith(true);
    } catch (...) {
        if (self) toast(self, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
}

// ---- edit

ContactEditPage::ContactEditPage(std::optional<Json> record, QWidget *parent)
    : KitPage(QStringLiteral("ormail-contact-edit-page"), QString(), parent),
      c_(record && record->is_object() ? *record : Json::object()) {
    // The address the record had when opened. It stays fixed while the field is edited, so
    // saveBody can tell the service which contact is meant.
    oldEmail_ = contactText(c_, "email");
    name_ = new QLineEdit(contactText(c_, "name"));
    email_ = new QLineEdit(oldEmail_);
    phone_ = new QLineEdit(contactText(c_, "phone"));
    company_ = new QLineEdit(contactText(c_, "company"));
    name_->setObjectName(QStringLiteral("ormail-contact-name"));
    email_->setObjectName(QStringLiteral("ormail-contact-email"));
    phone_->setObjectName(QStringLiteral("ormail-contact-phone"));
    company_->setObjectName(QStringLiteral("ormail-contact-company"));
    email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    extraBox_ = new QVBoxLayout;
    extraBox_->setSpacing(6);
    // Bound to the member record, not to a temporary, so the reference holds through the loop.
    const Json &emails = member(c_, "emails");
    if (emails.is_array())
        for (const Json &e : emails) addExtra(_s(e));
    // The photo's initials follow the typed name.
    connect(name_, &QLineEdit::textChanged, this, [this] { renderPhoto(); });
}

// Adds one row with a field and its remove button. extra_ holds the fields in display order, and
// saveBody reads them from there.
void ContactEditPage::addExtra(const QString &text) {
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *edit = new QLineEdit(text);
    edit->setMinimumHeight(38);
    edit->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    line->addWidget(edit, 1);
    QPointer<QWidget> rowGuard(row);
    auto *remove = new QIconButton(QStringLiteral("x"), [this, edit, rowGuard] {
        // The field leaves the list before its row goes, so saveBody cannot reach a deleted
        // widget. The row is deleted later because the button running this callback is inside it.
        std::erase(extra_, edit);
        if (rowGuard) rowGuard->deleteLater();
        // The rows keep their numbers in order.
        for (size_t i = 0; i < extra_.size(); ++i) {
            // Names follow positions: after removing row 0 of three, the former rows 1 and 2 are
            // named 0 and 1, so the name given to the next added row is not taken.
            extra_[i]->setObjectName(QStringLiteral("ormail-contact-extra-%1").arg(i));
            if (auto *x = extra_[i]->parentWidget()->findChild<QIconButton *>())
                x->setObjectName(QStringLiteral("ormail-contact-extra-x-%1").arg(i));
        }
    });
    line->addWidget(remove);
    extra_.push_back(edit);
    edit->setObjectName(QStringLiteral("ormail-contact-extra-%1").arg(extra_.size() - 1));
    remove->setObjectName(QStringLiteral("ormail-contact-extra-x-%1").arg(extra_.size() - 1));
    // Empty until localise() has run. Rows made by the constructor therefore get their hint in
    // localise(), and rows added afterwards get it here.
    if (!placeholderText_.isEmpty()) edit->setPlaceholderText(placeholderText_);
    extraBox_->addWidget(row);
}

// Builds the form around the fields the constructor already filled, once the language is known. An
// empty record means a new contact, and that decides the title.
void ContactEditPage::localise(const L &l) {
    setTitle(l.t(c_.empty() ? "ct_new" : "ct_edit"));
    placeholderText_ = l.t("ct_email_ph");
    saveBar_ = new QPushButton(l.t("save"));
    saveBar_->setObjectName(QStringLiteral("ormail-contact-save"));
    saveBar_->setProperty("ormailRole", QStringLiteral("text"));
    connect(saveBar_, &QPushButton::clicked, this, [this] { _save(); });
    addBarAction(saveBar_);
    const QTokens &t = QTokens::of(this);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(20, 16, 20, 24);
    col->setSpacing(12);
    photoRow_ = new QWidget;
    // Constructing the layout with the widget as parent installs it there; renderPhoto() fetches
    // it again through layout().
    new QHBoxLayout(photoRow_);
    photoRow_->layout()->setContentsMargins(0, 0, 0, 0);
    col->addWidget(photoRow_);
    const auto field = [&](const QString &label, QLineEdit *edit, const QString &hint) {
        col->addWidget(contactLabel(label, 12, 600, t.muted));
        edit->setPlaceholderText(hint);
        edit->setMinimumHeight(38);
        col->addWidget(edit);
    };
    field(l.t("name"), name_, l.t("ct_fullname_ph"));
    field(l.t("ct_main_email"), email_, l.t("ct_email_ph"));
    col->addWidget(contactLabel(l.t("app_ct_extra_emails"), 12, 600, t.muted));
    for (QLineEdit *e : extra_) e->setPlaceholderText(placeholderText_);
    col->addLayout(extraBox_);
    auto *add = new QChip(l.t("ct_add_email"), QStringLiteral("plus"), [this] { addExtra(QString()); });
    add->setObjectName(QStringLiteral("ormail-contact-add-email"));
    col->addWidget(add, 0, Qt::AlignLeft);
    field(l.t("ct_phone"), phone_, l.t("ct_phone_ph"));
    field(l.t("ct_company"), company_, l.t("ct_company_ph"));
    saveBottom_ = new QPushButton(l.t("save"));
    saveBottom_->setObjectName(QStringLiteral("ormail-contact-save-bottom"));
    saveBottom_->setProperty("ormailRole", QStringLiteral("elevated"));
    saveBottom_->setMinimumHeight(42);
    connect(saveBottom_, &QPushButton::clicked, this, [this] { _save(); });
    col->addSpacing(8);
    col->addWidget(saveBottom_);
    col->addStretch(1);
    scroll->setWidget(page);
    body()->addWidget(scroll, 1);
    renderPhoto();
    // Applies the current state to the two buttons just made, as an earlier setBusy had no buttons
    // to change.
    setBusy(busy_);
}

// photo_ has three states: unset means untouched and the record's photo is shown, an empty string
// means removed, and any other value is a newly picked picture.
QString ContactEditPage::_currentPhoto() const { return photo_ ? *photo_ : contactText(c_, "photo"); }

// Rebuilds the whole row, on each change of the name and of the photo. Before localise() there is
// no row, so the call returns.
void ContactEditPage::renderPhoto() {
    if (!photoRow_) return;
    auto *row = static_cast<QHBoxLayout *>(photoRow_->layout());
    // takeAt gives up the layout item but not its widget, so the two are released separately.
    // Spacers have no widget, hence the test.
    while (QLayoutItem *item = row->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    const L l = L::of(this);
    // The stored address and the typed name: the initials follow the typing, while an address
    // being edited has no effect on the picture.
    auto *photo = new QContactPhoto(oldEmail_, name_->text(), _currentPhoto(), 88);
    photo->setObjectName(QStringLiteral("ormail-contact-photo"));
    row->addWidget(photo);
    row->addSpacing(12);
    auto *pick = new QChip(l.t("app_ct_photo"), QStringLiteral("edit"), [this] { _pickPhoto(); });
    pick->setObjectName(QStringLiteral("ormail-contact-pick"));
    row->addWidget(pick);
    if (!_currentPhoto().isEmpty()) {
        auto *un = new QChip(l.t("remove"), QStringLiteral("trash"), [this] {
            // Set to an empty string rather than unset, since unset would bring the record's photo
            // back and leave the removal out of saveBody.
            photo_ = QString();
            // Queued because the redraw discards the chip whose callback is still running.
            QMetaObject::invokeMethod(this, [this] { renderPhoto(); }, Qt::QueuedConnection);
        });
        un->setObjectName(QStringLiteral("ormail-contact-unphoto"));
        row->addWidget(un);
    }
    row->addStretch(1);
}

// Encodes the picture at its full size and as stored; photoUrlOf below also shrinks it and applies
// its orientation.
QString ContactEditPage::_toDataUrl(const QByteArray &bytes) {
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in);
    return contactPngUrl(reader.read());
}

QString ContactEditPage::photoUrlOf(const QString &path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // The size is asked before decoding, so the reader can produce the small picture directly
    // instead of a full one first. It ignores rotation, which does no harm as the limit is a
    // square. A 2:1 picture over the limit ends kPhotoSide wide and half as high; a smaller one is
    // not enlarged.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kPhotoSide || size.height() > kPhotoSide))
        reader.setScaledSize(size.scaled(kPhotoSide, kPhotoSide, Qt::KeepAspectRatio));
    return contactPngUrl(reader.read());
}

void ContactEditPage::_pickPhoto() {
    const L l = L::of(this);
    try {
        const QList<platform::PickedFile> picked = platform::FileDialog::I().pickFiles(this, platform::FileKind::Image);
        // No file chosen, or one without a local path: the current photo stays.
        if (picked.isEmpty() || picked.first().path.isEmpty()) return;
        const QString url = photoUrlOf(picked.first().path);
        // The limit applies to the encoded text, not to the file. Base64 makes 4 characters of 3
        // bytes, so a PNG of 300000 bytes counts as 400000 plus 22 for the prefix. photo_ is set
        // after this test, so a refused picture leaves the old one in place.
        if (url.size() >= kMaxPhotoChars) {
            toast(this, l.t("ct_img_fail") + humanBytes(url.size()), {}, true);
            return;
        }
        photo_ = url;
        renderPhoto();
    } catch (...) {
        toast(this, l.t("ct_img_fail") + errText(l, std::current_exception()), {}, true);
    }
}

// Collects the request from the fields, with addresses trimmed and in lower case. "old" is sent
// only when the record had an address, which sets an edit apart from a new contact.
Json ContactEditPage::saveBody() const {
    const QString email = email_->text().trimmed().toLower();
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["name"] = name_->text().trimmed().toStdString();
    if (!oldEmail_.isEmpty()) body["old"] = oldEmail_.toStdString();
    Json emails = Json::array();
    for (const QLineEdit *e : extra_) {
        const QString v = e->text().trimmed().toLower();
        if (!v.isEmpty() && v != email) emails.push_back(v.toStdString());
    }
    body["emails"] = emails;
    body["phone"] = phone_->text().trimmed().toStdString();
    body["company"] = company_->text().trimmed().toStdString();
    // Present only when the photo was touched in this form; an empty string then stands for its
    // removal.
    if (photo_) body["photo"] = photo_->toStdString();
    return body;
}

void ContactEditPage::_save() {
    // Two buttons lead here, and a second press during a save must not send the contact twice.
    if (busy_) return;
    // Checks the address in the same trimmed, lower-case form that saveBody sends. A refusal comes
    // before setBusy, so the buttons stay enabled.
    if (!looksLikeEmail(email_->text().trimmed().toLower())) {
        toast(this, L::of(this).t("ct_invalid_email"), {}, true);
        return;
    }
    setBusy(true);
    framework::detach(runSave(QPointer<ContactEditPage>(this)), QStringLiteral("mail contact save"));
}

void ContactEditPage::setBusy(bool busy) {
    busy_ = busy;
    // The buttons are tested because they do not exist until localise() has made them.
    if (saveBar_) saveBar_->setEnabled(!busy);
    if (saveBottom_) saveBottom_->setEnabled(!busy);
}

QCoro::Task<void> ContactEditPage::runSave(QPointer<ContactEditPage> self) {
    if (!self) co_return;
    // Taken before the first wait, so typing during the request changes neither what is sent nor
    // the address the page closes with.
    const Json body = self->saveBody();
    const QString email = QString::fromStdString(body["email"].get<std::string>());
    const L l = L::of(self);
    try {
        MailApi api(AppState::I());
        co_await api.saveContact(body);
        AppState::I().bump();
        if (!self) co_return;
        toast(self, l.t("app_ct_saved"));
        // The normalised address becomes the page's result; runEdit on the detail page loads that
        // contact next.
        self->closeWith(email);  // busy stays: the page goes
    } catch (...) {
        if (!self) co_return;
        // After a failure the form stays filled in and the buttons work again, so the user can
        // correct it and retry.
        self->setBusy(false);
        toast(self, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
}

} // namespace ormail_kit
