// What the attachment viewer makes of its inputs: names, extensions, MIME
// types and kinds, and the short texts of PDF failures.
#include "zelto/screens/details/attachment_viewer_file.h"

#include "zelto/core/api.h"
#include "zelto/core/attachment_files.h"
#include "zelto/l10n/app_lang.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zelto::test {
namespace {

// Gives a kind as the word the case tables below hold, so a failed row prints two readable words
// and not enum numbers. The switch has no default, which lets a compiler that warns about
// unhandled enumerators point here when a kind is added; `file` leaves the switch and shares the
// last return.
const char *kindName(AttachmentKind k) {
    switch (k) {
    case AttachmentKind::image: return "image";
    case AttachmentKind::pdf: return "pdf";
    case AttachmentKind::video: return "video";
    case AttachmentKind::audio: return "audio";
    case AttachmentKind::file: break;
    }
    return "file";
}

// Expects the text after the last dot, in lower case, and nothing when that text is longer than
// six characters: "abcdef" has six and is kept, "backup2" has seven and gives an empty extension.
// Only the dot counts as a border, so "a.b/c" gives "b/c".
TEST(AttachmentViewerFile, ExtensionsOfNames) {
    struct Case {
        const char *text, *ext;
    };
    const Case cases[] = {
        {"report.PDF", "pdf"},   {"a.tar.gz", "gz"},       {"noext", ""},           {"trailing.", ""},
        {".hidden", "hidden"},   {"archive.backup2", ""},  {"six.abcdef", "abcdef"}, {"", ""},
        {"photo.JPEG", "jpeg"},  {"a.b/c", "b/c"},
    };
    for (const Case &c : cases) EXPECT_EQ(AttachmentViewerFile::extOf(QLatin1String(c.text)), QLatin1String(c.ext)) << c.text;
}

// The extension decides wherever a row has one: "mp4" stays a video beside "audio/mp4", and "glb"
// stays a file beside "image/png". The MIME type is what counts in the rows whose extension is
// empty.
TEST(AttachmentViewerFile, KindsByExtensionThenType) {
    struct Case {
        const char *ext, *mime, *kind;
    };
    const Case cases[] = {
        {"glb", "image/png", "file"},  // drawings and models never show as pictures
        {"dxf", "image/vnd.dxf", "file"},
        {"heif", "", "image"},
        {"webp", "application/octet-stream", "image"},
        {"svg", "image/svg+xml", "image"},
        {"", "image/tiff", "image"},
        {"pdf", "application/octet-stream", "pdf"},
        {"", "application/pdf", "pdf"},
        {"mkv", "", "video"},
        {"3gp", "", "video"},
        {"", "video/quicktime", "video"},
        {"weba", "", "audio"},
        {"amr", "", "audio"},
        {"", "audio/flac", "audio"},
        {"mp4", "audio/mp4", "video"},  // the extension comes first
        {"docx", "", "file"},
        {"", "application/octet-stream", "file"},
    };
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two `const char *` would compare
    // addresses.
    for (const Case &c : cases)
        EXPECT_STREQ(kindName(AttachmentViewerFile::detect(QLatin1String(c.ext), QLatin1String(c.mime))), c.kind)
            << c.ext << " " << c.mime;
}

TEST(AttachmentViewerFile, InputsAsTheViewerReadsThem) {
    qputenv("ZELTO_CHAT_BASE", "https://chat.test/");
    struct Case {
        const char *url, *name, *mime;
        // What `of` must return for the three inputs above. A blank name counts as none and is
        // taken from the address, percent-decoded: "Caf%C3%A9%20menu.png" becomes "Café menu.png".
        // A given name is decoded too, but "100%zz.txt" holds no valid escape and stays as it is.
        // With no name to be found anywhere, "anexo" stands in.
        const char *outUrl, *outName, *outExt, *outMime, *kind;
    };
    const Case cases[] = {
        {"https://h.test/dl.php?path=dir/sub/report.pdf&sig=1", "", "", "https://h.test/dl.php?path=dir/sub/report.pdf&sig=1",
         "report.pdf", "pdf", "application/pdf", "pdf"},
        {" files/x ", "Relat%C3%B3rio.docx", "", "https://chat.test/files/x", "Relatório.docx", "docx",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "file"},
        {"https://h.test/f", "100%zz.txt", "", "https://h.test/f", "100%zz.txt", "txt", "text/plain", "file"},
        {"https://h.test/", "", "", "https://h.test/", "anexo", "", "application/octet-stream", "file"},
        {"https://h.test/f/Caf%C3%A9%20menu.png", "  ", "", "https://h.test/f/Caf%C3%A9%20menu.png", "Café menu.png", "png",
         "image/png", "image"},
        {"https://h.test/x", "archive.backup2", "", "https://h.test/x", "archive.backup2", "", "application/octet-stream", "file"},
        // An extension from the address when the name has none.
        {"https://h.test/a/clip.MOV", "Clip", "", "https://h.test/a/clip.MOV", "Clip", "mov", "video/quicktime", "video"},
        {"https://h.test/p.png", "plan.dxf", "image/vnd.dxf", "https://h.test/p.png", "plan.dxf", "dxf", "image/vnd.dxf", "file"},
        {"https://h.test/s", "photo.svg", "image/svg+xml", "https://h.test/s", "photo.svg", "svg", "image/svg+xml", "image"},
        {"/home/u/Documents/notes.pdf", "", "", "/home/u/Documents/notes.pdf", "notes.pdf", "pdf", "application/pdf", "pdf"},
        {"file:///home/u/a%20b.mp3", "", "", "file:///home/u/a%20b.mp3", "a b.mp3", "mp3", "audio/mpeg", "audio"},
        {"C:\\Users\\u\\clip.webm", "", "", "C:\\Users\\u\\clip.webm", "clip.webm", "webm", "video/webm", "video"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        const AttachmentViewerFile f = AttachmentViewerFile::of(QString::fromUtf8(c.url), QString::fromUtf8(c.name), QLatin1String(c.mime));
        EXPECT_EQ(f.url, QString::fromUtf8(c.outUrl));
        // Names such as "Relatório.docx" are UTF-8 in the table; QLatin1String would read each
        // byte of "ó" as a character of its own.
        EXPECT_EQ(f.name, QString::fromUtf8(c.outName));
        EXPECT_EQ(f.ext, QLatin1String(c.outExt));
        EXPECT_EQ(f.mime, QLatin1String(c.outMime));
        EXPECT_STREQ(kindName(f.kind), c.kind);
    }
    // The variable belongs to the whole process, so it must not reach tests that run later.
    qunsetenv("ZELTO_CHAT_BASE");
}

TEST(AttachmentViewerFile, ShortReasonsOfReaderFailures) {
    struct Case {
        const char *failure, *reason;
    };
    const Case cases[] = {
        {"PdfRendererException: Failed to load document, code 3", "Failed to load document"},
        {"PlatformException: PdfRendererException: Broken file\nat line 2", "Broken file"},
        {"Bad header\nmore", "Bad header"},
        {"Exception: something odd", "something odd"},
        {"InvalidFileFormat", "InvalidFileFormat"},
        {"  padded  ", "padded"},
        {"PdfRendererException: ", "PdfRenderer"},  // nothing after it: only "Exception: " goes
    };
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentViewerFile::shortReason(QString::fromUtf8(c.failure)), QString::fromUtf8(c.reason)) << c.failure;
    // Both sides of the limit: 130 characters are cut to 120 plus the ellipsis, while exactly 120
    // pass without one.
    const QString longest = AttachmentViewerFile::shortReason(QString(130, u'x'));
    EXPECT_EQ(longest, QString(120, u'x') + QStringLiteral("…"));
    EXPECT_EQ(AttachmentViewerFile::shortReason(QString(120, u'y')), QString(120, u'y'));
    EXPECT_TRUE(AttachmentViewerFile::isTimeout(QStringLiteral("TimeoutException after 0:00:20")));
    EXPECT_FALSE(AttachmentViewerFile::isTimeout(QStringLiteral("InvalidFileFormat")));
}

TEST(AttachmentViewerFile, ErrorTextsOfFailures) {
    AppLang::code().set(QStringLiteral("en"));
    // The parameter is taken by value with its own type, so the exception pointer holds an
    // AttachmentException or ApiException whole, not sliced to a base.
    const auto text = [](auto error) { return AttachmentViewerFile::errorText(std::make_exception_ptr(error)); };
    EXPECT_EQ(text(AttachmentException(QStringLiteral("You do not have access to this file."))),
              QStringLiteral("You do not have access to this file."));
    // Only one of the two "Exception: " goes; the name of the error type stays in front of the
    // message.
    EXPECT_EQ(text(std::runtime_error("FileSystemException: Exception: disk full")), QStringLiteral("FileSystemException: disk full"));
    EXPECT_EQ(text(ApiException(500, QStringLiteral("Server down"))), QStringLiteral("Server down"));
}

} // namespace
} // namespace zelto::test
