#include "qkv/QkvSplash.h"

#include "utils/KvAssert.h"

#include <QApplication>
#include <QFont>
#include <QGraphicsItemGroup>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

const Qt::WindowFlags QkvSplash::kWindowFlags = Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

namespace {

QImage decode(const SplashElement& element)
{
    if (!element.data_ || element.size_ <= 0)
        return QImage();
    return QImage::fromData(element.data_, element.size_);
}

// The primary screen's rectangle; the splash always covers it.
QRect screenRect()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 0, 0);
}

} // namespace

QkvSplash::QkvSplash(const QList<SplashElement>& elements)
    : QGraphicsView(static_cast<QWidget*>(nullptr))
{
    setWindowFlags(kWindowFlags);
    setFrameStyle(QFrame::NoFrame | QFrame::Plain);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    const QRect screen = screenRect();
    scene_ = new QGraphicsScene(0, 0, screen.width(), screen.height());
    scene_->setBackgroundBrush(QColor(40, 40, 40));
    setScene(scene_);
    setGeometry(screen);

    for (int i = 0; i < elements.size(); ++i) {
        const SplashElement& element = elements.at(i);
        QGraphicsItem* item = nullptr;
        switch (element.kind_) {
        case SplashElement::Text: {
            auto* text = new QGraphicsTextItem;
            text->setPlainText(element.text_);
            text->setFont(QFont(QStringLiteral("Lucida Sans Unicode"), 10));
            text->setDefaultTextColor(QColor(200, 200, 200));
            item = text;
            break;
        }
        case SplashElement::Image:
            item = new QGraphicsPixmapItem(QPixmap::fromImage(decode(element)));
            break;
        case SplashElement::Strip: {
            const QImage image = decode(element);
            // A strip without a usable frame width is one frame.
            const int frameWidth = element.frameWidth_ > 0 ? element.frameWidth_ : image.width();
            auto* group = new QGraphicsItemGroup;
            for (int x = 0; frameWidth > 0 && x < image.width(); x += frameWidth) {
                auto* frame = new QGraphicsPixmapItem(QPixmap::fromImage(image.copy(x, 0, frameWidth, image.height())));
                frame->setVisible(x == 0);
                group->addToGroup(frame);
            }
            strips_.append(group);
            item = group;
            break;
        }
        default:
            KV_ASSERT(false);
            continue;
        }
        item->setZValue(i);
        scene_->addItem(item);
        items_.append(item);
        placements_.append(element.placement_);
    }

    timer_ = new QTimer(this);
    connect(timer_, &QTimer::timeout, this, &QkvSplash::slotTimer);
    timer_->start(250);
}

QkvSplash::~QkvSplash()
{
    setScene(nullptr);
    delete scene_;
}

void QkvSplash::showSplash()
{
    show();
    repaint();
    QGuiApplication::sync();
    QCoreApplication::processEvents();
}

void QkvSplash::slotTimer()
{
    for (QGraphicsItemGroup* strip : strips_) {
        const QList<QGraphicsItem*> frames = strip->childItems();
        if (frames.isEmpty())
            continue;
        int shown = 0;
        for (int i = 0; i < frames.size(); ++i) {
            if (frames.at(i)->isVisible()) {
                shown = i;
                break;
            }
        }
        frames.at(shown)->hide();
        frames.at((shown + 1) % frames.size())->show();
    }
}

void QkvSplash::slotClose()
{
    close();
}

void QkvSplash::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    const QRect screen = screenRect();
    setGeometry(screen.x(), screen.y(), width(), height());

    const int W = width();
    const int H = height();
    for (int i = 0; i < items_.size(); ++i) {
        QGraphicsItem* item = items_.at(i);
        const QRectF bounds = item->boundingRect().united(item->childrenBoundingRect());
        const double w = bounds.width();
        const double h = bounds.height();
        double x = 0;
        double y = 0;
        switch (placements_.at(i)) {
        case 0:
            x = W - w;
            y = H - h;
            break;
        case 1:
            x = (W - w) * 0.5;
            y = (H - h) * 0.5;
            break;
        case 2:
            break;
        case 3:
            x = (W - w) * 0.5;
            y = (H + 512) / 2 + 100;
            break;
        case 4:
            x = 26;
            y = 107;
            break;
        case 5:
            x = 0;
            y = H - h;
            break;
        default:
            KV_ASSERT(false);
            continue;
        }
        item->setPos(static_cast<int>(x), static_cast<int>(y));
    }
}
