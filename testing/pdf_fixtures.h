#pragma once
// Small PDF files written byte by byte for tests, benchmarks and the demo:
// any number of pages of one size, each showing its number, optionally
// with link annotations on the first page (one to the last page, one to a
// web address, one with a scheme that must be ignored), and the broken and
// empty documents a viewer must refuse.

#include <QByteArray>
#include <QSizeF>

namespace testing_support {

struct PdfFixtureLinks {
    // Where the links of the first page sit, in PDF points from the page's
    // lower left corner (x, y, width, height).
    static constexpr double kX = 72, kWidth = 240, kHeight = 40;
    static constexpr double kToLastY = 600, kWebY = 500, kScriptY = 400;
    static constexpr const char *kWebUrl = "https://example.com/manual";
};

// A document of `pages` pages (0 gives a document without pages).
QByteArray makePdf(int pages, QSizeF pointSize = QSizeF(595, 842), bool withLinks = false);
// A file that starts like a PDF and then is not one.
QByteArray brokenPdf();

} // namespace testing_support
