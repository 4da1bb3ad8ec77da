#include "qkv/ButtonIcons.h"

#include "testsupport/widgets/TestApplication.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The compiled-in form of an image: a PNG file, one byte per 32-bit
// element. The upper bits carry noise that the reader must ignore.
std::vector<unsigned int> iconData(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    std::vector<unsigned int> data;
    for (char c : png)
        data.push_back(0xA5C3E100u | static_cast<unsigned char>(c));
    return data;
}

// Pixels chosen to show each rule: transparent, opaque colour, white, the
// two greys of the rounding case, and half alpha.
QImage sampleImage()
{
    QImage image(6, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(12, 34, 56, 0));
    image.setPixel(1, 0, qRgba(10, 200, 30, 255));
    image.setPixel(2, 0, qRgba(255, 255, 255, 255));
    image.setPixel(3, 0, qRgba(128, 128, 128, 255));
    image.setPixel(4, 0, qRgba(200, 200, 200, 255));
    image.setPixel(5, 0, qRgba(255, 0, 100, 128));
    return image;
}

QPalette samplePalette()
{
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Dark, QColor(40, 50, 60));
    palette.setColor(QPalette::Active, QPalette::Button, QColor(200, 100, 0));
    palette.setColor(QPalette::Disabled, QPalette::Dark, QColor(1, 2, 3));
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(90, 90, 90));
    return palette;
}

QImage pixmapOf(const QIcon& icon, QIcon::Mode mode, QIcon::State state, QSize size)
{
    return icon.pixmap(size, mode, state).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(ButtonIcons, SixOpaquePixmapsTintedAndGrey)
{
    testApplication();
    const QImage image = sampleImage();
    const QIcon icon = makeIconFromImage(image, samplePalette());
    ASSERT_FALSE(icon.isNull());

    // Expected rows per (mode, state); tinted pixels over the colour, grey
    // ones as luminance over it. Half alpha is 128/255.
    struct Case {
        QIcon::Mode mode;
        QIcon::State state;
        std::vector<QRgb> pixels;
    };
    const std::vector<QRgb> overDark = {qRgb(40, 50, 60),  qRgb(10, 200, 30),  qRgb(255, 255, 255),
                                        qRgb(128, 128, 128), qRgb(200, 200, 200), qRgb(147, 24, 80)};
    const std::vector<QRgb> overButton = {qRgb(200, 100, 0), qRgb(10, 200, 30),  qRgb(255, 255, 255),
                                          qRgb(128, 128, 128), qRgb(200, 200, 200), qRgb(227, 49, 50)};
    // Luminance of (10, 200, 30) is 123; grey 128 gives 127; (255, 0, 100) gives 87.
    const std::vector<QRgb> greyOverDark = {qRgb(1, 2, 3),       qRgb(123, 123, 123), qRgb(255, 255, 255),
                                            qRgb(127, 127, 127), qRgb(200, 200, 200), qRgb(44, 44, 45)};
    const std::vector<QRgb> greyOverButton = {qRgb(90, 90, 90),    qRgb(123, 123, 123), qRgb(255, 255, 255),
                                              qRgb(127, 127, 127), qRgb(200, 200, 200), qRgb(88, 88, 88)};
    const Case cases[] = {
        {QIcon::Normal, QIcon::On, overDark},       {QIcon::Normal, QIcon::Off, overButton},
        {QIcon::Active, QIcon::On, overDark},       {QIcon::Active, QIcon::Off, overButton},
        {QIcon::Disabled, QIcon::On, greyOverDark}, {QIcon::Disabled, QIcon::Off, greyOverButton},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " state " << c.state);
        const QImage out = pixmapOf(icon, c.mode, c.state, image.size());
        ASSERT_EQ(out.size(), image.size());
        for (int x = 0; x < image.width(); ++x) {
            EXPECT_EQ(qAlpha(out.pixel(x, 0)), 255) << x;
            EXPECT_EQ(out.pixel(x, 0) & 0xffffff, c.pixels[x] & 0xffffff)
                << "pixel " << x << " got " << qRed(out.pixel(x, 0)) << "," << qGreen(out.pixel(x, 0)) << ","
                << qBlue(out.pixel(x, 0));
        }
    }
}

TEST(ButtonIcons, WidgetIsSizedAroundTheImage)
{
    testApplication();
    QImage image(35, 23, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 255, 255));
    const std::vector<unsigned int> data = iconData(image);

    QPushButton button;
    const QIcon icon = makeButtonIcon(static_cast<int>(data.size()), data.data(), &button);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(button.minimumSize(), QSize(39, 27));
    EXPECT_EQ(button.maximumSize(), QSize(39, 27));
    EXPECT_EQ(button.iconSize(), QSize(35, 23));
    // Opaque blue stays blue over the button's own colour.
    EXPECT_EQ(pixmapOf(icon, QIcon::Normal, QIcon::Off, image.size()).pixel(3, 3), qRgb(0, 0, 255));

    // A plain widget is sized too; without a widget nothing is sized.
    QWidget plain;
    EXPECT_FALSE(makeButtonIcon(static_cast<int>(data.size()), data.data(), &plain).isNull());
    EXPECT_EQ(plain.size(), QSize(39, 27));
    EXPECT_FALSE(makeButtonIcon(static_cast<int>(data.size()), data.data()).isNull());
}

TEST(ButtonIcons, DataThatIsNoImageGivesANullIconAndTouchesNothing)
{
    testApplication();
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const std::vector<unsigned int> good = iconData(image);
    std::vector<unsigned int> truncated(good.begin(), good.begin() + good.size() / 3);
    const std::vector<unsigned int> garbage(64, 0x41u);

    QPushButton button;
    button.setFixedSize(50, 30);
    button.setIconSize(QSize(16, 16));
    struct Case {
        const char* what;
        int count;
        const unsigned int* data;
    };
    const Case cases[] = {
        {"garbage", static_cast<int>(garbage.size()), garbage.data()},
        {"truncated", static_cast<int>(truncated.size()), truncated.data()},
        {"empty", 0, good.data()},
        {"null data", 10, nullptr},
        {"negative count", -5, good.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(makeButtonIcon(c.count, c.data, &button).isNull());
        EXPECT_TRUE(makeButtonIcon(static_cast<int>(good.size()), good.data(), c.count, c.data, &button).isNull());
        EXPECT_TRUE(makeButtonIcon(c.count, c.data, static_cast<int>(good.size()), good.data(), &button).isNull());
        EXPECT_EQ(button.size(), QSize(50, 30));
        EXPECT_EQ(button.iconSize(), QSize(16, 16));
    }
    EXPECT_TRUE(emptyIcon().isNull());
}

TEST(ButtonIcons, TwoImagesGiveOnAndOffStates)
{
    testApplication();
    QImage on(10, 6, QImage::Format_ARGB32);
    on.fill(qRgba(0, 255, 0, 255));
    QImage off(12, 8, QImage::Format_ARGB32);
    off.fill(qRgba(255, 0, 0, 255));
    const std::vector<unsigned int> onData = iconData(on);
    const std::vector<unsigned int> offData = iconData(off);

    QPushButton button;
    const QIcon icon = makeButtonIcon(static_cast<int>(onData.size()), onData.data(),
                                      static_cast<int>(offData.size()), offData.data(), &button);
    ASSERT_FALSE(icon.isNull());
    // Sizes come from the first image.
    EXPECT_EQ(button.size(), QSize(14, 10));
    EXPECT_EQ(button.iconSize(), QSize(10, 6));
    EXPECT_EQ(pixmapOf(icon, QIcon::Normal, QIcon::On, on.size()).pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(pixmapOf(icon, QIcon::Active, QIcon::Off, off.size()).pixel(1, 1), qRgb(255, 0, 0));
    // Luminance of pure green and pure red: 149 and 76.
    EXPECT_EQ(pixmapOf(icon, QIcon::Disabled, QIcon::On, on.size()).pixel(1, 1), qRgb(149, 149, 149));
    EXPECT_EQ(pixmapOf(icon, QIcon::Disabled, QIcon::Off, off.size()).pixel(1, 1), qRgb(76, 76, 76));
}

TEST(ButtonIcons, ToolTipTextAndPaleYellowPalette)
{
    testApplication();
    QPushButton button;
    setWidgetToolTip(&button, QStringLiteral("Delete the selected trackers"));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Delete the selected trackers"));
    const QColor paleYellow(255, 255, 220);
    EXPECT_EQ(QToolTip::palette().color(QPalette::Active, QPalette::Window), paleYellow);
    EXPECT_EQ(QToolTip::palette().color(QPalette::Inactive, QPalette::Window), paleYellow);

    // Someone else changes the tool-tip palette; the next call sets it again.
    QPalette other = QToolTip::palette();
    other.setColor(QPalette::Active, QPalette::Window, Qt::black);
    QToolTip::setPalette(other);
    setWidgetToolTip(&button, QStringLiteral("Again"));
    EXPECT_EQ(QToolTip::palette().color(QPalette::Active, QPalette::Window), paleYellow);
}

} // namespace
