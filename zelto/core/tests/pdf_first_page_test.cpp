// The thumbnail's PNG: a rendered page laid on white, every pair of colour
// value and coverage exactly as premultiplying the image and painting it on
// white gives, whatever the format the page comes in.
#include "zelto/core/pdf_first_page.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRgb>

namespace zelto::test {
namespace {

// x is the colour value, y the coverage: each pair once, with the channels apart.
QImage everyValueAndCoverage() {
    QImage image(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) image.setPixel(x, y, qRgba(x, 255 - x, (x * 7) & 255, y));
    return image;
}

// The page premultiplied, each channel plus the white the coverage leaves.
QImage onWhiteByConverting(const QImage &page) {
    const QImage pm = page.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(pm.size(), QImage::Format_RGB32);
    for (int y = 0; y < pm.height(); ++y)
        for (int x = 0; x < pm.width(); ++x) {
            const QRgb p = pm.pixel(x, y);
            const int rest = 255 - qAlpha(p);
            out.setPixel(x, y, qRgb(qRed(p) + rest, qGreen(p) + rest, qBlue(p) + rest));
        }
    return out;
}

TEST(PdfFirstPage, ThePngIsThePagePremultipliedOnWhiteInEveryFormat) {
    const QImage straight = everyValueAndCoverage();
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        const QImage page = straight.convertToFormat(format);
        const QImage png = QImage::fromData(pngOfPageOnWhite(page), "PNG");
        ASSERT_EQ(png.size(), page.size()) << format;
        const QImage expected = onWhiteByConverting(page);
        int differing = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) differing += png.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0) << format;
    }
}

} // namespace
} // namespace zelto::test
