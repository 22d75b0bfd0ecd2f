#pragma once
// The first page of a PDF file as the PNG of its thumbnail. The program's
// thumbnail renderer (pdf_thumbs_main.cpp) runs the same code in a process
// of its own.

#include <QByteArray>
#include <QString>

class QImage;

namespace zelto {

// The first page of the PDF at `path`, `width` pixels wide and as high as the
// page's shape gives within [minHeight, maxHeight], laid on white, as an
// 8-bit RGB PNG; empty bytes when the file does not load or has no page.
QByteArray renderPdfFirstPage(const QString &path, int width, int minHeight, int maxHeight);

// A rendered page (straight or premultiplied alpha) laid on white, as the
// 8-bit RGB PNG renderPdfFirstPage gives.
QByteArray pngOfPageOnWhite(const QImage &page);

} // namespace zelto
