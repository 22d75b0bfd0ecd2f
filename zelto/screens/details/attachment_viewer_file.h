#pragma once
// What the attachment viewer makes of its inputs, once, when it opens: the
// address it uses for everything (absolute on the chat server unless it is a
// file of this machine), the name it shows (never empty), the extension, the
// MIME type (never empty) and the kind that chooses the body; and the short
// texts of a failure.

#include <QString>

#include <exception>

namespace zelto {

enum class AttachmentKind { image, pdf, video, audio, file };

struct AttachmentViewerFile {
    QString url;
    QString name;
    QString ext;   // lower case, without the dot, at most 6 characters; may be empty
    QString mime;
    AttachmentKind kind = AttachmentKind::file;

    // The inputs as the viewer reads them (see the rules in the source).
    static AttachmentViewerFile of(const QString &url, const QString &name, const QString &mime);

    // The file name an address carries: the last part of its "path" query
    // parameter, else its last non-empty path segment (for a local path, what
    // follows its last "/" or "\"); empty when none.
    static QString lastSegment(const QString &url);
    // The text after the last "."; empty without a dot, with a dot at the end,
    // or when that text has 7 characters or more. Lower-cased.
    static QString extOf(const QString &text);
    // The kind of an extension and MIME type (first match wins: drawings and
    // models, pictures, PDF, video, audio, else file).
    static AttachmentKind detect(const QString &ext, const QString &mime);
    // The subtitle of a kind: "Image", "PDF document", "Video", "Audio", "Attachment".
    static QString kindLabel(AttachmentKind kind);

    // The reason of a PDF reader's failure in at most 120 characters: the
    // first line, the text after "PdfRendererException: " up to its first
    // comma, else the line without its first "Exception: ".
    static QString shortReason(const QString &failure);
    // Whether a PDF reader's failure says it ran out of time.
    static bool isTimeout(const QString &failure);
    // The text of a failure for the user: apiErrorText for the app's request
    // failures, else the failure's own text less its first "Exception: ".
    static QString errorText(std::exception_ptr error);
};

} // namespace zelto
