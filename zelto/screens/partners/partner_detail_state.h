#pragma once
// The state behind the partner detail screen: one card loaded by id, the
// one-action-at-a-time wrapper around its server actions (favourite,
// publish, private copy, delete, saving an edit, adding, replacing and
// deleting its images), edit mode with its typed texts and the map of the
// fields that differ from the loaded card, and the texts the screen derives
// from a card (its field lines, chips, meta line). Sharing writes the
// server's own vCard or the front image to the temporary folder and hands
// that file to the system's share sheet, falling back to a save dialog.
//
// The screen lays this out; tests drive it without a window.

#include "zelto/api/partners_api.h"
#include "zelto/screens/partners/partner_widgets.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace zelto {

// One field of a card: its label key, the key it is saved under, its icon,
// the kind of link a tap opens (empty: none), and whether it spans lines or
// cannot be edited.
struct PartnerField {
    const char *labelKey;
    const char *formKey;
    char32_t icon;
    const char *linkKind;
    bool multiline;
    bool readOnly;
};
// The twenty fields of a card, in the order the screen shows them.
const QList<PartnerField> &partnerFields();
// What the detail shows for a form key; empty for an unknown key.
QString partnerValueOf(const PartnerDetail &detail, const QString &formKey);
// The chips under the name: title, department, category and each tag (split
// at "," and "、"), trimmed, blanks dropped, repeats kept.
QStringList partnerChips(const PartnerDetail &detail);
// The label of a visibility state; an unknown state as it is.
QString partnerVisibilityLabel(const QString &state);
// The owner and visibility texts joined by " · ", blanks dropped and a
// repeated text shown once; empty for none.
QString partnerMetaLine(const PartnerDetail &detail);
// The back image's address, versioned by the card's last change.
QString partnerBackUrl(const PartnerDetail &detail);
// Whether the card has a back side (the detail or the row says so).
bool partnerHasBack(const PartnerDetail &detail);

// Writes `bytes` to `fileName` in the temporary folder, replacing an earlier
// file; gives its path. Throws when it cannot be written.
QString writeShareFile(const QString &fileName, const QByteArray &bytes);
// Where there is no share sheet: asks where to keep a copy of `bytes`
// (offering `name`), writes it there and says where it went.
void saveShareCopy(const QByteArray &bytes, const QString &name, QWidget *context);
// Writes `bytes` to `fileName` in the temporary folder (replacing an earlier
// file) and offers it to the share sheet; without one, asks where to save a
// copy and says where it went. Throws when the file cannot be written.
void sharePartnerFile(const QString &fileName, const QByteArray &bytes, const QString &mime, const QString &name,
                      const QString &title, QWidget *context);

class PartnerDetailState : public QObject {
    Q_OBJECT
public:
    explicit PartnerDetailState(qint64 id, QObject *parent = nullptr);

    // The card every load and action goes to: the opened id, or the one the
    // last save named.
    qint64 cardId() const { return id_; }
    const std::optional<PartnerDetail> &detail() const { return detail_; }
    bool loading() const { return loading_; }
    bool busy() const { return busy_; }
    bool forbidden() const { return forbidden_; }
    const std::optional<QString> &error() const { return error_; }
    bool editing() const { return editing_; }
    // Form key to typed text, for the fields that differ from the card.
    const QMap<QString, QString> &changedValues() const { return changed_; }
    // The text in a field of the edit form.
    QString editText(const QString &formKey) const { return texts_.value(formKey); }

    // Loads the card; quietly the shown page stays until the new card comes.
    QCoro::Task<void> open(bool quiet);
    // Runs one server action unless another runs; its failure is shown.
    // The action ends the busy state itself (most by a quiet reload).
    QCoro::Task<void> action(std::function<QCoro::Task<void>()> run);
    void clearError();

    QCoro::Task<void> toggleFavorite();
    QCoro::Task<void> publish();
    // Opens (openCard) the new private copy.
    QCoro::Task<void> copyPrivate();
    // Deletes the card (already confirmed) and asks to close (closeRequested).
    QCoro::Task<void> remove();

    void startEdit();
    void cancelEdit();
    // Records the text typed into a field of the edit form.
    void setEditText(const QString &formKey, const QString &text);
    // Sends the changed fields; the saved card comes back in viewing mode.
    QCoro::Task<void> save();

    // Uploads the picked photo as a side of the card; the program's own copy
    // of the photo is removed afterwards, whatever the outcome.
    QCoro::Task<void> uploadImage(CardPhoto photo, bool back);
    QCoro::Task<void> deleteImage(bool back);

signals:
    void changed();
    // Only the typed texts or the changed map moved.
    void editChanged();
    void openCard(qint64 id);
    void closeRequested();

private:
    void failed(const std::exception_ptr &error);
    void apply(PartnerDetail detail);

    qint64 id_;
    std::optional<PartnerDetail> detail_;
    bool loading_ = true;
    bool busy_ = false;
    bool forbidden_ = false;
    std::optional<QString> error_;
    bool editing_ = false;
    QMap<QString, QString> changed_;
    QMap<QString, QString> texts_;
};

} // namespace zelto
