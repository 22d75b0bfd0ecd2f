#pragma once
// The warning before a file the scan flagged ("warn" or "danger") is opened,
// saved or shared: the verdict's chip and title, the file name, what it
// means, the reasons and the archive's members. A dangerous file needs the
// acknowledgement box ticked before "Open anyway" can be pressed.
//
// Children for widget tests: "scan-dialog" (the content), "scan-dialog-title",
// "scan-dialog-reasons", "scan-dialog-entries", "scan-dialog-ack" (danger
// only), "scan-dialog-cancel", "scan-confirm".

#include "zelto/core/attachment_download.h"
#include "zelto/core/attachment_scan.h"
#include "zelto/core/models/message.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace zelto {

inline constexpr int kScanDialogMaxEntries = 30;

// The dialog's content for a file and its verdict (what showScanDialog shows),
// `width` pixels wide.
QWidget *buildScanDialog(const QString &fileName, const AttachmentScan &scan, int width = 420);

// True only when the user chose to open the file anyway; false on Cancel and
// when the dialog was dismissed.
QCoro::Task<bool> showScanDialog(QWidget *context, QString fileName, AttachmentScan scan);

// The reference of `m`'s attachment once its verdict allows: a flagged file
// passes the dialog first and gets the acknowledged address; none when the
// user declined or `context` went meanwhile.
QCoro::Task<std::optional<AttachmentRef>> scannedAttachmentRef(QWidget *context, Message m);
// Saves into the downloads folder (or, with `open`, opens) the attachment of
// `m` after its verdict allowed it.
QCoro::Task<void> downloadScanned(QWidget *context, Message m, bool open = false);

} // namespace zelto
