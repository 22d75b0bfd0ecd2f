/*
 * Loads one business card, edits it, shares it and runs its server requests, keeping the state a
 * screen draws from. The free functions turn a loaded card into values, chips, a meta line and
 * share files; the class holds the card, the edit texts and the busy, loading and error flags.
 * Requests that change the card pass through action(), which admits one at a time, and usually end
 * in a quiet open() that fetches the card again and clears the busy flag. Listeners learn of new
 * state through signals. Since a request can outlive the object, code after an await checks a
 * QPointer before touching members.
 */
#include "zelto/screens/partners/partner_detail_state.h"

#include "platform/app_paths.h"

#include "zelto/core/api.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/toast.h"

#include "platform/file_dialog.h"
#include "platform/share.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace zelto {

// The list order is also the order in which save() sends fields. An entry marked read-only gets no
// text in startEdit(), so setEditText() refuses its key and it cannot enter a save.
const QList<PartnerField> &partnerFields() {
    static const QList<PartnerField> fields{
        {"partners_field_contact", "contact_person", 0xe19f, "", false, false},       // user
        {"partners_field_company", "company_name", 0xe1cc, "", false, false},         // building
        {"partners_field_kana", "name_kana", 0xe17f, "", false, false},               // tag
        {"partners_field_department", "department", 0xe290, "", false, false},        // building-2
        {"partners_field_title", "job_title", 0xe062, "", false, false},              // briefcase
        {"partners_field_phone", "phone", 0xe133, "tel", false, false},               // phone
        {"partners_field_mobile", "mobile", 0xe163, "tel", false, false},             // smartphone
        {"partners_field_fax", "fax", 0xe141, "", false, false},                      // printer
        {"partners_field_email", "email", 0xe10f, "mail", false, false},              // mail
        {"partners_field_website", "website", 0xe0e8, "web", false, false},           // globe
        {"partners_field_linkedin", "linkedin", 0xe105, "web", false, false},         // linkedin
        {"partners_field_instagram", "instagram", 0xe0fa, "web", false, false},       // instagram
        {"partners_field_business", "business", 0xe062, "", false, false},            // briefcase
        {"quenda_field_category", "category", 0xe0d7, "", false, false},              // folder
        {"quenda_field_tags", "tags", 0xe35c, "", false, false},                      // tags
        {"quenda_field_postal", "postal", 0xe0ef, "", false, false},                  // hash
        {"partners_field_area", "area", 0xe111, "map", false, false},                 // map-pin
        {"partners_field_observations", "observations", 0xe0cc, "", true, false},     // file-text
        {"quenda_met_at", "met_at", 0xe2b7, "", false, false},                        // calendar-check
        {"quenda_uploaded_at", "created_at", 0xe087, "", false, true},                // clock
    };
    return fields;
}

// Looks the form key up in a table of getters built once. A key without a getter yields an empty
// string, not an error, so a new entry in partnerFields() needs one here too; otherwise the edit
// form would start that field empty.
QString partnerValueOf(const PartnerDetail &d, const QString &key) {
    static const QHash<QString, std::function<QString(const PartnerDetail &)>> values{
        {QStringLiteral("contact_person"), [](const PartnerDetail &x) { return x.name; }},
        {QStringLiteral("company_name"), [](const PartnerDetail &x) { return x.row.company; }},
        {QStringLiteral("name_kana"), [](const PartnerDetail &x) { return x.nameKana; }},
        {QStringLiteral("department"), [](const PartnerDetail &x) { return x.department; }},
        {QStringLiteral("job_title"), [](const PartnerDetail &x) { return x.row.title; }},
        {QStringLiteral("phone"), [](const PartnerDetail &x) { return x.tel; }},
        {QStringLiteral("mobile"), [](const PartnerDetail &x) { return x.mobile; }},
        {QStringLiteral("fax"), [](const PartnerDetail &x) { return x.fax; }},
        {QStringLiteral("email"), [](const PartnerDetail &x) { return x.email; }},
        {QStringLiteral("website"), [](const PartnerDetail &x) { return x.website; }},
        {QStringLiteral("linkedin"), [](const PartnerDetail &x) { return x.linkedin; }},
        {QStringLiteral("instagram"), [](const PartnerDetail &x) { return x.instagram; }},
        {QStringLiteral("business"), [](const PartnerDetail &x) { return x.row.business; }},
        {QStringLiteral("category"), [](const PartnerDetail &x) { return x.row.category; }},
        {QStringLiteral("tags"), [](const PartnerDetail &x) { return x.row.tags; }},
        {QStringLiteral("postal"), [](const PartnerDetail &x) { return x.postal; }},
        {QStringLiteral("area"), [](const PartnerDetail &x) { return x.address; }},
        {QStringLiteral("observations"), [](const PartnerDetail &x) { return x.note; }},
        {QStringLiteral("met_at"), [](const PartnerDetail &x) { return x.metAt; }},
        {QStringLiteral("created_at"), [](const PartnerDetail &x) { return x.createdAt; }},
    };
    const auto it = values.find(key);
    return it == values.end() ? QString() : (*it)(d);
}

// Title, department and category come first, then the tags, split at the Latin or the Japanese
// comma. Pieces are trimmed and blanks dropped, so tags "a, b、、c" give the chips a, b and c.
// Duplicates are kept.
QStringList partnerChips(const PartnerDetail &d) {
    QStringList raw{d.row.title, d.department, d.row.category};
    static const QRegularExpression split(QStringLiteral("[,、]"));
    raw += d.row.tags.split(split);
    QStringList out;
    for (const QString &text : std::as_const(raw))
        if (!text.trimmed().isEmpty()) out << text.trimmed();
    return out;
}

// An unknown state is returned as it came, so a new server value shows up raw instead of
// vanishing.
QString partnerVisibilityLabel(const QString &state) {
    if (state == u"private") return s(QStringLiteral("quenda_privacy_private"));
    if (state == u"team_until") return s(QStringLiteral("quenda_privacy_until"));
    if (state == u"team") return s(QStringLiteral("quenda_privacy_team"));
    if (state == u"draft") return s(QStringLiteral("quenda_filter_drafts"));
    return state;
}

// Joins the owner and the visibility, skipping a blank part and one equal to a part already there,
// so a missing owner leaves no stray separator. An end time is appended to the visibility before
// that check.
QString partnerMetaLine(const PartnerDetail &d) {
    QString visibility = partnerVisibilityLabel(d.row.visibilityState);
    if (!d.visibilityUntil.isEmpty()) visibility += QStringLiteral(" · ") + d.visibilityUntil + QStringLiteral(" JST");
    QStringList parts;
    for (const QString &text : {d.row.ownerName, visibility})
        if (!text.trimmed().isEmpty() && !parts.contains(text)) parts << text;
    return parts.join(QStringLiteral(" · "));
}

// The detail's own update time goes into the URL; the list row's time stands in when the detail
// has none.
QString partnerBackUrl(const PartnerDetail &d) {
    return PartnersApi::cardPhotoUrl(d.row.id, true, d.updatedAt.isEmpty() ? d.row.updatedAt : d.updatedAt);
}

// Either source is enough: the detail's flag or that of its list row.
bool partnerHasBack(const PartnerDetail &d) { return d.hasBack || d.row.hasBack; }

// QSaveFile puts the bytes under the final name only on commit, so a failed or short write leaves
// no half-written file there. Any failure throws, and the returned path therefore names a complete
// file.
QString writeShareFile(const QString &fileName, const QByteArray &bytes) {
    const QString path = QDir(platform::AppPaths::temporary()).filePath(fileName);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("could not write the file to share");
    return path;
}

void saveShareCopy(const QByteArray &bytes, const QString &name, QWidget *context) {
    const QString chosen = platform::FileDialog::I().saveFileName(
        context, zelto::tr("Salvar como", "名前を付けて保存", "Save as"), name);
    // An empty path means the dialog was cancelled, which ends the share without a message or an
    // error.
    if (chosen.isEmpty()) return;
    QSaveFile copy(chosen);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        throw std::runtime_error("could not write the copy");
    // Reached only after the commit succeeded, so the message never names a file that was not
    // written.
    toast(zelto::tr("Não há como compartilhar aqui; o arquivo foi salvo em %1.",
                    "ここでは共有できないため、%1 に保存しました。",
                    "Sharing is not available here; the file was saved to %1.")
              .arg(QDir::toNativeSeparators(chosen)));
}

// fileName names the temporary file handed to the share sheet, while name is what the receiver or
// the save dialog gets. Write failures in either step throw to the caller.
void sharePartnerFile(const QString &fileName, const QByteArray &bytes, const QString &mime, const QString &name,
                      const QString &title, QWidget *context) {
    const QString path = writeShareFile(fileName, bytes);
    platform::Share &share = platform::Share::I();
    // A share sheet that exists but returns false also falls through to the saved copy.
    if (share.available() && share.shareFile(path, mime, name, title, QRect())) return;
    // No share sheet here: the user keeps a copy where they choose.
    saveShareCopy(bytes, name, context);
}

// ---- PartnerDetailState

PartnerDetailState::PartnerDetailState(qint64 id, QObject *parent) : QObject(parent), id_(id) {}

void PartnerDetailState::clearError() {
    error_.reset();
    emit changed();
}

// Rethrows the stored exception to learn its type. Callers clear busy_ and loading_ first, because
// the changed() sent here must already show the request as finished.
void PartnerDetailState::failed(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A lost sign-in sets no error text here; listeners are only told that the request ended.
        if (e.status == 401 || e.authFailure) {
            emit changed();
            return;
        }
        // A 403 sets the flag and still gets an error text below. Only a non-quiet open() resets
        // the flag.
        if (e.status == 403) forbidden_ = true;
    } catch (...) {
    }
    error_ = partnersError(error);
    emit changed();
}

// Sends no signal, so that callers can finish their own changes first; save() leaves edit mode
// before it emits. Clearing busy_ here is what ends an action that reloads the card.
void PartnerDetailState::apply(PartnerDetail detail) {
    detail_ = std::move(detail);
    loading_ = false;
    busy_ = false;
}

// A quiet load keeps the current card, error and flags as they are until the answer arrives, and
// suits a reload after an action.
QCoro::Task<void> PartnerDetailState::open(bool quiet) {
    if (!quiet) {
        loading_ = true;
        error_.reset();
        forbidden_ = false;
        emit changed();
    }
    QPointer<PartnerDetailState> self(this);
    try {
        PartnerDetail detail = co_await PartnersApi::fetchDetail(id_);
        if (!self) co_return;
        apply(std::move(detail));
        emit changed();
    } catch (...) {
        if (!self) co_return;
        // The error stops here and does not reach an enclosing action(), so busy_ has to be
        // cleared on this path as well.
        loading_ = false;
        busy_ = false;
        failed(std::current_exception());
    }
}

// Takes run by value: the coroutine frame then owns the lambda, and its captures stay alive across
// the awaits. On success busy_ is left alone, so run must clear it itself, through open(), apply()
// or directly; only a thrown error clears it here.
QCoro::Task<void> PartnerDetailState::action(std::function<QCoro::Task<void>()> run) {
    // A second request during a running one is dropped without a signal or an error.
    if (busy_) co_return;
    busy_ = true;
    error_.reset();
    emit changed();
    QPointer<PartnerDetailState> self(this);
    try {
        co_await run();
    } catch (...) {
        if (!self) co_return;
        busy_ = false;
        failed(std::current_exception());
    }
}

// The id is captured at the start, so the request keeps its card. If the object is gone when the
// answer comes, only the reload is skipped.
QCoro::Task<void> PartnerDetailState::toggleFavorite() {
    QPointer<PartnerDetailState> self(this);
    co_await action([self, id = id_]() -> QCoro::Task<void> {
        co_await PartnersApi::toggleFavorite(id);
        if (self) co_await self->open(true);
    });
}

QCoro::Task<void> PartnerDetailState::publish() {
    QPointer<PartnerDetailState> self(this);
    co_await action([self, id = id_]() -> QCoro::Task<void> {
        co_await PartnersApi::publish(id);
        if (self) co_await self->open(true);
    });
}

QCoro::Task<void> PartnerDetailState::copyPrivate() {
    QPointer<PartnerDetailState> self(this);
    co_await action([self, id = id_]() -> QCoro::Task<void> {
        const qint64 copy = co_await PartnersApi::copyPrivate(id);
        if (!self) co_return;
        // No reload follows, so busy_ is cleared by hand, and before openCard() is sent. An id of
        // 0 or less opens nothing.
        self->busy_ = false;
        emit self->changed();
        if (copy > 0) emit self->openCard(copy);
    });
}

QCoro::Task<void> PartnerDetailState::remove() {
    QPointer<PartnerDetailState> self(this);
    co_await action([self, id = id_]() -> QCoro::Task<void> {
        co_await PartnersApi::remove(id);
        // Busy stays set until the screen is gone.
        if (self) emit self->closeRequested();
    });
}

// Needs a loaded card. Each start refills the texts from that card, discarding whatever was typed
// earlier.
void PartnerDetailState::startEdit() {
    if (!detail_) return;
    texts_.clear();
    changed_.clear();
    for (const PartnerField &f : partnerFields()) {
        if (f.readOnly) continue;
        const QString key = QString::fromLatin1(f.formKey);
        texts_.insert(key, partnerValueOf(*detail_, key));
    }
    editing_ = true;
    emit changed();
}

void PartnerDetailState::cancelEdit() {
    changed_.clear();
    editing_ = false;
    emit changed();
}

void PartnerDetailState::setEditText(const QString &key, const QString &text) {
    // texts_ holds exactly the editable keys, so this check also refuses unknown and read-only
    // ones.
    if (!editing_ || !detail_ || !texts_.contains(key)) return;
    texts_[key] = text;
    // changed_ holds only real differences. Typing "031" over a stored "03" adds the key, and
    // going back to "03" removes it, after which save() has nothing to send.
    if (text == partnerValueOf(*detail_, key)) {
        changed_.remove(key);
    } else {
        changed_[key] = text;
    }
    emit editChanged();
}

QCoro::Task<void> PartnerDetailState::save() {
    // Without differences no request goes out and edit mode stays on.
    if (changed_.isEmpty()) co_return;
    // Sent in the order of the form, each text as typed.
    PartnersApi::Fields fields;
    for (const PartnerField &f : partnerFields()) {
        const QString key = QString::fromLatin1(f.formKey);
        if (changed_.contains(key)) fields << qMakePair(key, changed_.value(key));
    }
    QPointer<PartnerDetailState> self(this);
    co_await action([self, fields, id = id_]() -> QCoro::Task<void> {
        qint64 saved = co_await PartnersApi::save(fields, id);
        // An answer without a usable id means the card kept its own.
        if (saved <= 0) saved = id;
        // Fetched directly, not through open(), so that a failure reaches action(): edit mode and
        // the typed texts then survive.
        PartnerDetail detail = co_await PartnersApi::fetchDetail(saved);
        if (!self) co_return;
        // The card the save named is the screen's card from now on: its
        // later loads and actions go there.
        self->id_ = saved;
        self->apply(std::move(detail));
        self->editing_ = false;
        self->changed_.clear();
        emit self->changed();
    });
}

QCoro::Task<void> PartnerDetailState::uploadImage(CardPhoto photo, bool back) {
    QPointer<PartnerDetailState> self(this);
    co_await action([self, photo, back, id = id_]() -> QCoro::Task<void> {
        try {
            co_await PartnersApi::uploadImage(id, photo.path, back);
        } catch (...) {
            // The picked file is removed on failure too, and the error passes on to action().
            deleteQuietly(photo);
            throw;
        }
        // The file may go only once the upload has finished with it, and goes before the reload,
        // whose result does not matter to it.
        deleteQuietly(photo);
        if (self) co_await self->open(true);
    });
    // A refused start (busy) sent nothing: the copy still goes.
    deleteQuietly(photo);
}

// The reload brings in the card as it stands without the image, and ends the busy state.
QCoro::Task<void> PartnerDetailState::deleteImage(bool back) {
    QPointer<PartnerDetailState> self(this);
    co_await action([self, back, id = id_]() -> QCoro::Task<void> {
        co_await PartnersApi::deleteImage(id, back);
        if (self) co_await self->open(true);
    });
}

} // namespace zelto
