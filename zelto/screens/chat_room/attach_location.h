#pragma once
// The share-location sheet the attach menu opens: one fixed point, or a live
// position for 15 minutes, 1 hour or 8 hours. After the choice the flow checks
// location access, takes a fix, asks the server to create the share (the
// server posts the location message), records the share, starts sending a
// live one and has the conversation re-read. Its outcome shows only as toasts
// and in the stores it updates.
//
// Children for widget tests: "location-share-sheet" (the content),
// "loc-static", "loc-live-15", "loc-live-60", "loc-live-480".

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace zelto {

// Opens the sheet for `conversationId`; completes when the whole flow is over.
QCoro::Task<void> showLocationShareSheet(QWidget *context, qint64 conversationId);

// The sheet's content (closes its sheet with the choice: "static", "live-15", "live-60", "live-480").
QWidget *buildLocationShareSheet();

// The steps after the sheet closed with `choice` (empty: dismissed).
QCoro::Task<void> shareLocationChoice(QPointer<QWidget> context, qint64 conversationId, QString choice);

} // namespace zelto
