#pragma once
// The files a message carries: references to local files (name, path and
// size), read only when the message is delivered. A message holds at most
// 10 files of at most 25 MiB each, both tested as files are added. The
// composer's attach button opens a sheet with the two sources (any file, or
// pictures); the chips under the form show the files and remove them.
//
// Children for widget tests: the sheet "ormail-compose-attach-sheet" with
// "ormail-compose-attach-file" and "-attach-photo"; the chip row
// "ormail-compose-chips" with one "ormail-compose-chip" per file (its label
// "ormail-compose-chip-text", its remove button "ormail-compose-chip-remove").

#include "ormail_kit/src/core/mail_api.h"

#include "platform/file_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

namespace ormail_kit {

struct ComposeAttachment {
    QString fileName;  // shown on the chip and sent as the upload's name
    QString path;      // read from at delivery
    qint64 size = 0;   // bytes, when added
};

class ComposeAttachments : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxFileBytes = 25LL * 1024 * 1024;
    static constexpr int kMaxFiles = 10;

    // `page` shows the refusals and owns this list; the list's work ends with it.
    explicit ComposeAttachments(QWidget *page, std::vector<ComposeAttachment> initial = {});

    const std::vector<ComposeAttachment> &items() const { return items_; }
    bool isEmpty() const { return items_.empty(); }
    // Appends the file unless it is too large (tested first) or the message is
    // full: then the page shows why and the answer is false.
    bool _addAttachment(const QString &fileName, qint64 size, const QString &path);
    void removeAt(int index);

    // The sheet with the two sources; dismissing it does nothing.
    QCoro::Task<void> _attachMenu();
    // Any files, added in order until the first refusal.
    void _pickFiles();
    // Several pictures, added in order until the first refusal.
    void _pickPhotos();

    // The files as upload parts read from disk, in list order.
    std::vector<MailUpload> uploads() const;
    // The files from the uploads an opener passes (their sizes read from disk).
    static std::vector<ComposeAttachment> fromUploads(const std::vector<MailUpload> &uploads);

signals:
    // A file was added or removed.
    void changed();

private:
    // Adds the picked files in order until the first refusal; `nameFromPath`
    // names each by its path's last part instead of what the picker says.
    void addPicked(const QList<platform::PickedFile> &picked, bool nameFromPath);
    QPointer<QWidget> page_;
    std::vector<ComposeAttachment> items_;
};

// The chips of the attachments, wrapping, each at most 220 px wide with the
// file's name and size and a remove button (disabled while `enabled` is false).
class AttachmentChips : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentChips(ComposeAttachments *list, QWidget *parent = nullptr);
    void setRemovable(bool removable);

private:
    void rebuild();
    QPointer<ComposeAttachments> list_;
    bool removable_ = true;
};

} // namespace ormail_kit
