#pragma once
// The preview of a local file before it is sent: a picture (decoded in a
// worker at 1200 px width), the start of a text file, or for anything else
// the caller's fallback; a picture that cannot be decoded shows the fallback
// above the failure text.
//
// Children for widget tests: "local-preview-picture", "local-preview-text",
// "local-preview-loading", "local-preview-failed".

#include "zelto/core/pending_attachment.h"

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace zelto {

inline constexpr qint64 kLocalPreviewTextBytes = 131072;

// True for the extensions shown as text: txt, md, csv, log, json, xml.
bool isLocalTextPreview(const QString &name);

class LocalAttachmentPreview : public QWidget {
    Q_OBJECT
public:
    LocalAttachmentPreview(PendingAttachment file, std::function<QWidget *()> fallback, QWidget *parent = nullptr);

private:
    void showFallback(bool failed);

    PendingAttachment file_;
    std::function<QWidget *()> fallback_;
    QVBoxLayout *column_ = nullptr;
};

} // namespace zelto
