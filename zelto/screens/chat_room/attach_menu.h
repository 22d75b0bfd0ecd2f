#pragma once
// The attach button's menu and the one doorway for files to send. The menu is
// a popover anchored at the button on windows at least 560 px wide and a
// bottom sheet with a subtitle per entry below; its Location entry is offered
// only where the conversation allows it. Picked, pasted and dropped files all
// go through attachFiles: the attach preview with the composer's text as the
// first caption, then one message per file with its caption.
//
// Children for widget tests: the sheet's column "attach-menu-sheet" with its
// title "attach-menu-title" and rows "attach-menu-<id>" (each holding
// "attach-menu-subtitle"); the popover rows are the adaptive menu's
// "menu-entry-<id>".

#include "zelto/core/composer_state.h"
#include "zelto/core/pending_attachment.h"

#include "platform/file_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zelto {

struct AttachMenuEntry {
    QString id;  // "gallery", "file", "audio" or "location"
    QString label;
    QString subtitle;
    char32_t icon;
};

// The entries in their order; "location" only with `withLocation`.
QList<AttachMenuEntry> attachMenuEntries(bool withLocation);
// The file kind the dialog offers for an entry.
platform::FileKind fileKindOf(const QString &id);

// Whether the conversation may receive a location: an id above 0 and below
// two thousand million, not a website visitor's, without an "external" record.
bool canShareLocation(qint64 conversationId);

// Shows the menu at `anchor` (popover or sheet by the window's width);
// answers the chosen id, or none when dismissed.
QCoro::Task<std::optional<QString>> showAttachMenu(QWidget *anchor, bool withLocation);

// What the composer lends the doorway. Every function may be empty.
struct AttachComposer {
    qint64 conversationId = 0;
    // The composer's view: gone or hidden means it is no longer shown.
    QPointer<QWidget> view;
    std::function<QString()> text;   // the field's text
    std::function<void()> clear;     // empties the field and its mention tokens
    std::function<void()> focus;     // gives the field the keyboard focus
    std::function<bool()> enabled;   // false: files are not taken
    // The preview; showAttachPreview at `view` when empty.
    std::function<QCoro::Task<std::optional<AttachPreviewResult>>(QString caption, QList<PendingAttachment> files)> review;
    bool shown() const { return view && view->isVisible(); }
};

// The doorway: nothing for no files or a disabled composer; otherwise the
// attach preview (the field's trimmed text as the first caption) and, on
// send, one outgoing attachment per file with its caption to the engine. The
// field is cleared only when its text went out as a caption.
QCoro::Task<void> attachFiles(AttachComposer composer, QList<PendingAttachment> files);

// The attach button's action: the menu at `anchor`, then the file dialog of
// the chosen kind (or the location sheet), then attachFiles.
QCoro::Task<void> runAttachMenu(AttachComposer composer, QWidget *anchor);

} // namespace zelto
