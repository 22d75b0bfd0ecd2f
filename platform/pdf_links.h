#pragma once
// The links of a PDF's pages. QtPdf renders pages but reads no links, so a
// second parser (poppler) reads them, in a module loaded at the first PDF.

#include <QRectF>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace platform {

// A link of a page: its area (0 to 1 of the page's width and height, from the
// top left) and its target, a page of the document (from 0, with the height
// to show at, 0 to 1 from the top) or an address.
struct PdfPageLink {
    int page = 0;
    QRectF area;
    std::optional<int> targetPage;
    std::optional<double> targetTop;
    QUrl url;
};

// Every page's jumps within the document and web links, in page order. None
// for a file that is not a PDF, a locked one, or when the reader module is
// missing (logged). Blocks: run it on a worker.
std::vector<PdfPageLink> readPdfLinks(const QString &path);

} // namespace platform
