/*
 * Writes PDF text straight into a byte array and notes where each object starts, so that the
 * cross-reference table at the end can point back at it. Object numbers are worked out before the
 * objects are written, which lets a page name contents and annotations that come later in the
 * file.
 */
#include "testing/pdf_fixtures.h"

#include <QList>

#include <algorithm>

namespace testing_support {

namespace {

// Fixed notation, because PDF numbers may not have an exponent.
QByteArray pdfNum(double v) { return QByteArray::number(v, 'f', 2); }

} // namespace

QByteArray makePdf(int pages, QSizeF pointSize, bool withLinks) {
    QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;  // of objects 1..n
    // The offset has to be taken before the object is appended. Object n sits at index n - 1, and
    // numbers must leave no gap: a skipped one would keep offset 0 and still be listed as in use.
    const auto object = [&](int number, const QByteArray &body) {
        while (offsets.size() < number) offsets << 0;
        offsets[number - 1] = out.size();
        out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalog, 2 pages, 3 font, then per page: page, contents; then the annotations.
    const int firstPage = 4;
    // Each page takes two numbers, itself and then its contents. With 3 pages, the pages are 4, 6
    // and 8, the contents 5, 7 and 9, and the annotations start at 10.
    const auto pageObj = [&](int i) { return firstPage + 2 * i; };
    const int firstAnnot = firstPage + 2 * pages;
    const bool links = withLinks && pages > 0;

    object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    QByteArray kids;
    for (int i = 0; i < pages; ++i) kids += QByteArray::number(pageObj(i)) + " 0 R ";
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>");
    object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const QByteArray w = pdfNum(pointSize.width()), h = pdfNum(pointSize.height());
    for (int i = 0; i < pages; ++i) {
        QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + ' ' + h +
                          "] /Resources << /Font << /F1 3 0 R >> >> /Contents " + QByteArray::number(pageObj(i) + 1) + " 0 R";
        if (links && i == 0)
            page += " /Annots [" + QByteArray::number(firstAnnot) + " 0 R " + QByteArray::number(firstAnnot + 1) + " 0 R " +
                    QByteArray::number(firstAnnot + 2) + " 0 R]";
        object(pageObj(i), page + " >>");
        // The text baseline is 110 points below the top edge, at 732 on a page 842 high. The bar
        // leaves 72 points on both sides, so it is 451 wide on a 595 page, and at least 10 on a
        // very narrow one.
        QByteArray content = "BT /F1 36 Tf 72 " + pdfNum(pointSize.height() - 110) + " Td (Page " + QByteArray::number(i + 1) +
                             ") Tj ET\n0.85 0.88 0.95 rg 72 120 " + pdfNum(std::max(10.0, pointSize.width() - 144)) + " 60 re f\n";
        if (links && i == 0) {
            for (double y : {PdfFixtureLinks::kToLastY, PdfFixtureLinks::kWebY, PdfFixtureLinks::kScriptY})
                content += "0.2 0.4 0.9 rg " + pdfNum(PdfFixtureLinks::kX) + ' ' + pdfNum(y) + ' ' + pdfNum(PdfFixtureLinks::kWidth) +
                           ' ' + pdfNum(PdfFixtureLinks::kHeight) + " re f\n";
        }
        // Length is taken once the link boxes are in the content; the newline before endstream is
        // not counted.
        object(pageObj(i) + 1, "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    if (links) {
        // An annotation wants two corners where the drawing operator "re" wants a size: the box 72
        // 600 240 40 becomes 72 600 312 640.
        const auto rect = [&](double y) {
            return "/Rect [" + pdfNum(PdfFixtureLinks::kX) + ' ' + pdfNum(y) + ' ' + pdfNum(PdfFixtureLinks::kX + PdfFixtureLinks::kWidth) +
                   ' ' + pdfNum(y + PdfFixtureLinks::kHeight) + "] /Border [0 0 0]";
        };
        // The target is the top left corner of the last page, and the final 0 keeps the viewer's
        // zoom. In a document of one page the link leads to its own page.
        object(firstAnnot, "<< /Type /Annot /Subtype /Link " + rect(PdfFixtureLinks::kToLastY) + " /Dest [" +
                               QByteArray::number(pageObj(pages - 1)) + " 0 R /XYZ 0 " + h + " 0] >>");
        object(firstAnnot + 1, "<< /Type /Annot /Subtype /Link " + rect(PdfFixtureLinks::kWebY) + " /A << /S /URI /URI (" +
                                   QByteArray(PdfFixtureLinks::kWebUrl) + ") >> >>");
        object(firstAnnot + 2, "<< /Type /Annot /Subtype /Link " + rect(PdfFixtureLinks::kScriptY) +
                                   " /A << /S /URI /URI (file:///etc/passwd) >> >>");
    }
    const qsizetype xref = out.size();
    // Readers find entries by position, so each must be exactly 20 bytes, including the space
    // before the newline. Entry 0 heads the free list, hence the count of objects plus one.
    out += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets) out += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

QByteArray brokenPdf() { return QByteArray("%PDF-1.4\n1 0 obj\n<< /Type /Cat") + QByteArray(200, '\x01'); }

} // namespace testing_support
