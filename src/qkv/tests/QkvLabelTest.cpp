#include "qkv/QkvLabel.h"

#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTransform>

namespace {

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }
};

// How many pixels of the picture are (fully) of the colour.
int countColour(const QPixmap& pixmap, const QColor& colour)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == colour.rgba();
    return count;
}

} // namespace

TEST_F(LabelTest, AnyOrientationButVerticalIsAPlainLabel)
{
    for (int orientation : {static_cast<int>(Qt::Horizontal), 0, 3, -1}) {
        SCOPED_TRACE(orientation);
        QkvLabel label("Caption", nullptr, orientation, "name");
        EXPECT_EQ(label.text(), "Caption");
        EXPECT_TRUE(label.pixmap().isNull());
        EXPECT_EQ(label.objectName(), "name");
        EXPECT_FALSE(label.isVertical());
        label.setEnabled(false);
        EXPECT_EQ(label.text(), "Caption");
        EXPECT_TRUE(label.pixmap().isNull());
    }
}

TEST_F(LabelTest, VerticalTextIsTurnedToReadFromBottomToTop)
{
    QkvLabel label("Exposure", nullptr, Qt::Vertical);
    EXPECT_TRUE(label.text().isEmpty());
    const QFontMetrics metrics(label.font());
    const int w = metrics.horizontalAdvance("Exposure");
    const int h = metrics.height();
    const QPixmap shown = label.pixmap();
    ASSERT_EQ(shown.size(), QSize(h, w));

    // The same text drawn upright and turned a quarter counter-clockwise.
    QImage upright(w, h, QImage::Format_ARGB32_Premultiplied);
    upright.fill(Qt::transparent);
    {
        QPainter painter(&upright);
        painter.setFont(label.font());
        painter.setPen(QApplication::palette().color(QPalette::Active, QPalette::Text));
        painter.drawText(QRect(0, 0, w, h), Qt::AlignCenter, "Exposure");
    }
    const QImage expected = upright.transformed(QTransform().rotate(-90));
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}

TEST_F(LabelTest, EnabledStateSelectsThePicture)
{
    const QColor text = QApplication::palette().color(QPalette::Active, QPalette::Text);
    const QColor window = QApplication::palette().color(QPalette::Active, QPalette::Window);
    ASSERT_NE(text, window);

    // Disabled before it is shown: the Window-coloured text.
    QWidget parent;
    parent.setEnabled(false);
    auto* label = new QkvLabel("Gain", &parent, Qt::Vertical);
    EXPECT_GT(countColour(label->pixmap(), window), 0);
    EXPECT_EQ(countColour(label->pixmap(), text), 0);

    parent.setEnabled(true);
    EXPECT_GT(countColour(label->pixmap(), text), 0);
    EXPECT_EQ(countColour(label->pixmap(), window), 0);

    label->setEnabled(false);
    EXPECT_GT(countColour(label->pixmap(), window), 0);
    label->setEnabled(true);
    EXPECT_GT(countColour(label->pixmap(), text), 0);
}

TEST_F(LabelTest, EmptyVerticalTextGivesNoPicture)
{
    QkvLabel label("", nullptr, Qt::Vertical);
    EXPECT_TRUE(label.pixmap().isNull());
    label.setEnabled(false);
    EXPECT_TRUE(label.pixmap().isNull());
}
