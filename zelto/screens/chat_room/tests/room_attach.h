#pragma once
// Driving the attach intake of a real room in tests: the attach button
// through its menu (popover or sheet) and the scripted file dialog, and the
// attach preview the room's host shows.

#include "zelto/screens/chat_room/attach_preview.h"
#include "zelto/screens/chat_room/attachment_host.h"

#include "testing/fixtures.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>

namespace zelto::test {

// The attach preview shown over `room`, or nullptr.
inline AttachPreviewPanel *roomPreview(const QWidget *room) {
    auto *panel = room->findChild<AttachPreviewPanel *>();
    return panel && panel->isVisible() ? panel : nullptr;
}

// Waits for the attach preview over `room`; nullptr when none opened.
inline AttachPreviewPanel *awaitRoomPreview(const QWidget *room) {
    AttachPreviewPanel *panel = nullptr;
    testing_support::pumpUntil([&] { return (panel = roomPreview(room)) != nullptr; });
    return panel;
}

// A left click in the middle of `w`.
inline void clickMiddle(QWidget *w) {
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    testing_support::pumpEvents();
}

// The attach button, then the menu's entry `id` ("gallery", "file", "audio").
inline bool chooseAttachEntry(QWidget *room, const QString &id) {
    auto *button = room->findChild<QAbstractButton *>(QStringLiteral("attach-button"));
    if (!button) return false;
    button->click();
    QWidget *entry = nullptr;
    const bool shown = testing_support::pumpUntil([&] {
        for (const QString &name : {QStringLiteral("menu-entry-") + id, QStringLiteral("attach-menu-") + id})
            if ((entry = room->window()->findChild<QWidget *>(name)) && entry->isVisible()) return true;
        return false;
    });
    if (!shown) return false;
    clickMiddle(entry);
    return true;
}

// The preview's send button; the preview's caption field.
inline QAbstractButton *previewSend(AttachPreviewPanel *panel) {
    return panel->findChild<QAbstractButton *>(QStringLiteral("attach-send"));
}
inline QPlainTextEdit *previewCaption(AttachPreviewPanel *panel) {
    return panel->findChild<QPlainTextEdit *>(QStringLiteral("attach-caption"));
}

// Waits for the preview over `room` and sends it with the send button; false
// when no preview opened.
inline bool sendRoomPreview(QWidget *room) {
    AttachPreviewPanel *panel = awaitRoomPreview(room);
    if (!panel) return false;
    clickMiddle(previewSend(panel));
    return testing_support::pumpUntil([&] { return !roomPreview(room); });
}

} // namespace zelto::test
