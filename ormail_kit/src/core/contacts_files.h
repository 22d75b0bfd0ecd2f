#pragma once
// Contact files in and out of the mail service: the import of a vCard or
// CSV file (its text, decoded as UTF-8 with malformed bytes replaced, goes
// to "contacts/import"), and the export of all contacts as vCard or CSV
// ("contacts/export?format=") handed to the share sheet, or, where the
// system has none or it does not open, to the save dialog. The contacts list and the contact
// sync page both use these; each keeps its own texts and follow-up.
//
// An export is written in the kit's private temporary folder (0700), first
// under a temporary name and renamed to its file name once complete, and
// is removed after it was saved and after any failure, so no other user of
// the machine sees it and no partial file stays behind. A shared one stays
// for the receiving app to read, until the next export of that name.

#include "ormail_kit/src/l10n/l.h"

#include "platform/file_dialog.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QRect>
#include <QString>

#include <functional>

#include <optional>

class QWidget;

namespace ormail_kit {

struct ContactsImported {
    qint64 added = 0;
    qint64 updated = 0;
};

struct ContactsExport {
    QString format;   // "vcf" or "csv"
    QString fileName; // the name the file is handed on under
    QString subject;  // the share sheet's subject (may be empty)
    QRect anchor;     // where the share sheet points (global; may be empty)
    QString saveTitle; // the save dialog's title, where no share sheet opens
    // Asked once the file is complete; false ends the export there, without
    // handing the file on (its page closed). None: always handed on.
    std::function<bool()> wanted;
};

class ContactsFiles {
public:
    // The kit's private folder of exports (created, 0700).
    static QString dir();
    // The folder `name` in the temporary folder, created for this user alone
    // (0700); throws when it is not a plain folder of this user (a folder of
    // that name left by someone else, or a link).
    static QString privateDir(const QString &name);
    // The first file the user picks of `kind`; none when nothing was picked.
    static std::optional<QString> pick(QWidget *parent, platform::FileKind kind);
    // Reads `path`, posts its text to "contacts/import" and gives the reply's counts (0 when absent).
    static QCoro::Task<ContactsImported> importFile(QString path);
    // "Imported: 3 new, 1 updated".
    static QString importedText(const L &l, const ContactsImported &counts);
    // "contatos-" + the local date as YYYY-MM-DD + "." + `format`.
    static QString exportName(const QDate &day, const QString &format);
    // Downloads the export and hands it on (see the top of the file); false
    // when it was not handed on (not wanted, or the save dialog was cancelled).
    static QCoro::Task<bool> exportAndShare(ContactsExport what);
};

} // namespace ormail_kit
