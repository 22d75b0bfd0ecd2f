#pragma once
// The share-location sheet as the attach menu opens it: for now a sheet that
// says location sharing is not available on this device and can be closed.

#include <QCoro/QCoroTask>
#include <QWidget>

namespace zelto {

// Opens the sheet for `conversationId`; completes when it closes.
QCoro::Task<void> showLocationShareSheet(QWidget *context, qint64 conversationId);

} // namespace zelto
