#pragma once
// The warning before a file the virus scan flagged is opened: what the scan
// found and the archive's contents it looked at, with Cancel and "Open anyway".

#include "zelto/core/attachment_scan.h"

#include <QCoro/QCoroTask>
#include <QWidget>

namespace zelto {

// The warning's message for a file and its scan result.
QString scanWarningText(const QString &fileName, const AttachmentScan &scan);

// True only when the user chose to open the file anyway; false when cancelled
// or dismissed.
QCoro::Task<bool> showScanDialog(QWidget *context, QString fileName, AttachmentScan scan);

} // namespace zelto
