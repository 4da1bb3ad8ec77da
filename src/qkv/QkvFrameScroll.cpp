#include "qkv/QkvFrameScroll.h"

#include "qkv/customCursor.h"
#include "utils/ApplicationLog.h"
#include "utils/KvAssert.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

const QColor kBackground(55, 55, 55);
const QColor kCached(0, 160, 0);
const QColor kCached2(0, 100, 0);
const QColor kProcessed(0, 64, 128);
const QColor kSecondaryProcessed(64, 32, 0);
const QColor kMissing(128, 0, 0);
const QColor kMarked(128, 128, 0);
const QColor kFrameMarker(255, 0, 255);
const QColor kMinorTick(80, 80, 80);
const QColor kCut(0, 0, 255);
const QColor kInOut(233, 201, 82);
const QColor kCurrent(255, 255, 255);
const QColor kClipEnds(255, 0, 0);
const QColor kLayerEnds(0, 255, 0);
const QColor kSegmentKey(0, 255, 255);

// The pixmap size at which an arrow icon is laid out.
const QSize kArrowIconSize(16, 16);

// Calls fn(first, last) for each maximal run of consecutive frames of an
// ascending list.
template <typename Fn>
void forEachRun(const std::vector<int>& frames, Fn fn)
{
    size_t i = 0;
    while (i < frames.size()) {
        size_t j = i;
        while (j + 1 < frames.size() && static_cast<long long>(frames[j + 1]) == static_cast<long long>(frames[j]) + 1)
            ++j;
        fn(frames[i], frames[j]);
        i = j + 1;
    }
}

} // namespace

bool QkvFrameScroll::newLook_ = false;
bool QkvFrameScroll::grabMouse_ = false;

QkvFrameScroll::QkvFrameScroll(QWidget* parent, const char* name, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    readGrabMouseSetting();
    installEventFilter(this);
    setMinimumHeight(40);
    // Every pixel is painted here.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Preferred);
    layoutArrows();
}

QkvFrameScroll::~QkvFrameScroll() = default;

bool QkvFrameScroll::grabMouseEnabled()
{
    return grabMouse_;
}

void QkvFrameScroll::readGrabMouseSetting()
{
    const char* text = std::getenv("ORBELUND_GRAB_MOUSE");
    if (!text)
        return;
    grabMouse_ = QString::fromLocal8Bit(text).toLower() == QLatin1String("true");
    ApplicationLog::log(QStringLiteral("Grab mouse set to %1")
                            .arg(grabMouse_ ? QStringLiteral("true") : QStringLiteral("false"))
                            .toStdString());
}

// ---------------------------------------------------------------------------
// Slots

void QkvFrameScroll::setValue(int value, bool emitSignal)
{
    value_ = value;
    repaint();
    if (emitSignal)
        emit valueChanged(value);
}

void QkvFrameScroll::setValue(int value)
{
    setValue(value, true);
}

void QkvFrameScroll::setRange(int minValue, int maxValue)
{
    minValue_ = minValue;
    maxValue_ = maxValue;
    update();
}

void QkvFrameScroll::setClipRange(int start, int end)
{
    clipStart_ = start;
    clipEnd_ = end;
    const int newMin = (start <= minValue_ && minValue_ <= end) ? minValue_ : start;
    const int newMax = (start <= maxValue_ && maxValue_ <= end) ? maxValue_ : end;
    if (newMin != minValue_ || newMax != maxValue_) {
        setRange(newMin, newMax);
        emit rangeChanged(newMin, newMax);
    }
}

void QkvFrameScroll::getClipRange(int& start, int& end)
{
    start = clipStart_;
    end = clipEnd_;
}

void QkvFrameScroll::setUseInOut(bool useInOut)
{
    if (useInOut == useInOut_)
        return;
    useInOut_ = useInOut;
    update();
}

void QkvFrameScroll::setInOutRange(int in, int out)
{
    inValue_ = in;
    outValue_ = out;
    update();
}

void QkvFrameScroll::setLeftArrowIconSet(const QIcon& iconset)
{
    leftIcon_ = iconset;
    layoutArrows();
    if (isVisible())
        update();
}

void QkvFrameScroll::setRightArrowIconSet(const QIcon& iconset)
{
    rightIcon_ = iconset;
    layoutArrows();
    if (isVisible())
        update();
}

void QkvFrameScroll::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    update();
}

void QkvFrameScroll::setBorderWidth(int width)
{
    borderWidth_ = width;
    update();
}

void QkvFrameScroll::setMarginWidth(int width)
{
    if (width != marginWidth_)
        marginWidth_ = width;
}

void QkvFrameScroll::setMarginHeight(int height)
{
    if (height != marginHeight_)
        marginHeight_ = height;
}

void QkvFrameScroll::setShowArrows(ShowArrows arrows)
{
    if (arrows == showArrows_)
        return;
    showArrows_ = arrows;
    layoutArrows();
}

void QkvFrameScroll::setMinThumbSize(const QSize& thumbSize)
{
    if (thumbSize == minThumbSize_)
        return;
    minThumbSize_ = thumbSize;
    update();
}

// ---------------------------------------------------------------------------
// Display lists

void QkvFrameScroll::setCutFrames(const std::vector<int>& frames)
{
    cutFrames_ = frames;
    update();
}

void QkvFrameScroll::setProcessedFrames(const std::vector<int>& frames)
{
    processedFrames_ = frames;
    update();
}

void QkvFrameScroll::setSecondaryProcessedFrames(const std::vector<int>& frames)
{
    secondaryProcessedFrames_ = frames;
    update();
}

void QkvFrameScroll::setMarkedFrames(const std::vector<int>& frames)
{
    markedFrames_ = frames;
    update();
}

void QkvFrameScroll::setMissingFrames(const std::vector<int>& frames)
{
    missingFrames_ = frames;
    update();
}

void QkvFrameScroll::setSegmentKeys(const std::vector<SegmentKey>& keys)
{
    segmentKeys_ = keys;
    update();
}

void QkvFrameScroll::setFrameMarkers(const std::vector<FrameMarker>& markers)
{
    frameMarkers_ = markers;
    update();
}

void QkvFrameScroll::setCachedFrames(const CachedFrameMap& first, const CachedFrameMap& second)
{
    cachedFrames_ = first;
    cachedFrames2_ = second;
    update();
}

void QkvFrameScroll::setLayerFrameRange(int clipFirst, int clipLast, int layerFirst, int layerLast,
                                        bool clipFirstUnset, bool clipLastUnset, bool layerFirstUnset,
                                        bool layerLastUnset, bool layerPresent)
{
    clipFirst_ = clipFirst;
    clipLast_ = clipLast;
    layerFirst_ = layerFirst;
    layerLast_ = layerLast;
    clipFirstUnset_ = clipFirstUnset;
    clipLastUnset_ = clipLastUnset;
    layerFirstUnset_ = layerFirstUnset;
    layerLastUnset_ = layerLastUnset;
    layerPresent_ = layerPresent;
    update();
}

// ---------------------------------------------------------------------------
// Geometry

int QkvFrameScroll::frameToPixel(int frame) const
{
    if (maxValue_ <= minValue_)
        return 0;
    // 64-bit so that long clips on wide screens do not overflow the product.
    const long long span = static_cast<long long>(trackRight()) - trackLeft();
    const long long x = (static_cast<long long>(frame) - minValue_) * span
        / (static_cast<long long>(maxValue_) - minValue_);
    return static_cast<int>(std::clamp<long long>(x, INT_MIN / 2, INT_MAX / 2));
}

int QkvFrameScroll::pixel2Frame(int x) const
{
    KV_ASSERT(newLook_);
    const int w = width();
    if (w <= 0)
        return minValue_;
    const double f = std::floor(static_cast<double>(x) / w * (static_cast<double>(maxValue_) - minValue_) + 0.5)
        + minValue_;
    return static_cast<int>(std::clamp(f, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

int QkvFrameScroll::rulerStep(int minValue, int maxValue)
{
    double e = (static_cast<double>(maxValue) - minValue) * 0.125;
    int n = 0;
    while (e > 10.0) {
        e /= 10.0;
        ++n;
    }
    int m = 5;
    if (e > 0.0 && e < 1.5)
        m = 1;
    else if (e > 1.5 && e < 3.5)
        m = 2;
    long long step = m;
    for (int i = 0; i < n; ++i)
        step *= 10;
    return static_cast<int>(std::min<long long>(step, INT_MAX / 4));
}

void QkvFrameScroll::layoutArrows()
{
    const int b = borderWidth_;
    const int w = width();
    const int h = height();
    const int side = h - 2 * b;

    if (hasLeftArrow()) {
        QSize box(side, side);
        if (!leftIcon_.isNull()) {
            const QSize pixmap = leftIcon_.actualSize(kArrowIconSize);
            box = box.expandedTo(QSize(pixmap.width() + 2 * b + 1, pixmap.height() + 2 * b + 1));
        }
        leftBox_ = QRect(b, b, box.width(), box.height());
    } else {
        leftBox_ = QRect(QPoint(b, b), QPoint(b - 1, h - 1 - b));
    }

    if (hasRightArrow()) {
        QSize box(side, side);
        if (!rightIcon_.isNull()) {
            const QSize pixmap = rightIcon_.actualSize(kArrowIconSize);
            box = box.expandedTo(QSize(pixmap.width() + 2 * b + 1, pixmap.height() + 2 * b + 1));
        }
        rightBox_ = QRect(QPoint(w - b - box.width(), b), QPoint(w - 1 - b, b + box.height() - 1));
    } else {
        rightBox_ = QRect(QPoint(w - b, b), QPoint(w - 1 - b, h - 1 - b));
    }
}

QString QkvFrameScroll::frameText(int frame) const
{
    return QString::number(frame);
}

QSize QkvFrameScroll::labelSizeHint() const
{
    const QFontMetrics metrics(font());
    const QRect a = metrics.boundingRect(frameText(minValue_));
    const QRect c = metrics.boundingRect(frameText(maxValue_));
    return QSize(std::max(a.width(), c.width()) + 2 * marginWidth_,
                 std::max(a.height(), c.height()) + 2 * marginHeight_);
}

QSize QkvFrameScroll::minimumSizeHint() const
{
    const int b2 = 2 * borderWidth_;
    QSize size = labelSizeHint() + QSize(b2, b2);
    size = size.expandedTo(minThumbSize_);
    if (hasLeftArrow())
        size.rwidth() += size.height();
    if (hasRightArrow())
        size.rwidth() += size.height();
    return size + QSize(b2, b2);
}

// ---------------------------------------------------------------------------
// Events

void QkvFrameScroll::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutArrows();
}

bool QkvFrameScroll::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int frame = pixel2Frame(help->pos().x());
        QString text;
        for (const FrameMarker& marker : frameMarkers_) {
            if (marker.frame != frame)
                continue;
            text = (QString::fromStdString(marker.name) + QStringLiteral("\n\n")
                    + QString::fromStdString(marker.text))
                       .trimmed();
        }
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QkvFrameScroll::mousePressEvent(QMouseEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    if (event->buttons() & ~event->button())
        return;
    if (grabMouse_)
        grabMouse();

    const QPoint pos = event->position().toPoint();
    const int x = pos.x();
    switch (event->button()) {
    case Qt::LeftButton:
        if (hasLeftArrow() && leftBox_.contains(pos)) {
            leftArrowPressed_ = true;
            if (value_ > minValue_)
                setValue(value_ - 1, true);
            else
                repaint();
        } else if (hasRightArrow() && rightBox_.contains(pos)) {
            rightArrowPressed_ = true;
            if (value_ < maxValue_)
                setValue(value_ + 1, true);
            else
                repaint();
        } else if (x > 0 && x < width() && minValue_ != maxValue_) {
            if (!QApplication::overrideCursor()) {
                QApplication::setOverrideCursor(QCursor(Qt::SizeHorCursor));
                cursorPushed_ = true;
            }
            scrubbing_ = true;
            handleMove(event);
        }
        break;
    case Qt::RightButton:
        if (minValue_ != maxValue_) {
            panning_ = true;
            QApplication::setOverrideCursor(customCursor(0));
            cursorPushed_ = true;
            panAnchor_ = pixel2Frame(x);
            handleMove(event);
        }
        break;
    case Qt::MiddleButton:
        if (minValue_ != maxValue_) {
            zooming_ = true;
            zoomAnchorOffset_ = pixel2Frame(x) - minValue_;
            QApplication::setOverrideCursor(customCursor(1));
            cursorPushed_ = true;
            handleMove(event);
        }
        break;
    default:
        break;
    }
}

void QkvFrameScroll::mouseMoveEvent(QMouseEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    handleMove(event);
}

void QkvFrameScroll::handleMove(QMouseEvent* event)
{
    const int px = static_cast<int>(std::floor(event->position().x()));
    const double x = px;
    if (scrubbing_) {
        const int frame = std::clamp(pixel2Frame(px), std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
        if (frame == value_)
            return;
        // Jumping to the pressed frame may take a while to load.
        const bool fromPress = event->button() == Qt::LeftButton;
        if (fromPress)
            QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        setValue(frame, false);
        if (fromPress)
            QApplication::restoreOverrideCursor();
        emit valueDragged(value_);
    } else if (panning_) {
        long long d = static_cast<long long>(panAnchor_) - pixel2Frame(px);
        if (maxValue_ + d > clipEnd_)
            d = static_cast<long long>(clipEnd_) - maxValue_;
        if (minValue_ + d < clipStart_)
            d = static_cast<long long>(clipStart_) - minValue_;
        const int newMin = static_cast<int>(minValue_ + d);
        const int newMax = static_cast<int>(maxValue_ + d);
        setRange(newMin, newMax);
        emit rangeChanged(newMin, newMax);
        emit valueDragged(value_);
    } else if (zooming_) {
        if (x <= 10.0)
            return;
        double newMax = std::floor(width() / (x / zoomAnchorOffset_) + minValue_ + 0.5);
        newMax = std::min(newMax, static_cast<double>(clipEnd_));
        const int max = static_cast<int>(std::max(newMax, static_cast<double>(INT_MIN)));
        setRange(minValue_, max);
        emit rangeChanged(minValue_, max);
        emit valueDragged(value_);
    }
}

void QkvFrameScroll::mouseReleaseEvent(QMouseEvent* event)
{
    if (readOnly_) {
        event->ignore();
        return;
    }
    if (grabMouse_ && QWidget::mouseGrabber() == this)
        releaseMouse();

    if (leftArrowPressed_) {
        leftArrowPressed_ = false;
        update();
    } else if (rightArrowPressed_) {
        rightArrowPressed_ = false;
        update();
    } else if (scrubbing_ || panning_ || zooming_) {
        if (cursorPushed_) {
            QApplication::restoreOverrideCursor();
            cursorPushed_ = false;
        }
        handleMove(event);
        scrubbing_ = panning_ = zooming_ = false;
        update();
        emit valueChanged(value_);
    }
}

// ---------------------------------------------------------------------------
// Painting

void QkvFrameScroll::drawMarker(QPainter& painter, int frame, int height) const
{
    if (frame < minValue_ || frame > maxValue_)
        return;
    const int x = frameToPixel(frame);
    const int h = height;
    painter.drawLine(x, 0, x, h - 5);
    QPolygon diamond;
    diamond << QPoint(x, h - 11) << QPoint(x + 5, h - 6) << QPoint(x, h - 1) << QPoint(x - 5, h - 6);
    painter.drawPolygon(diamond, Qt::OddEvenFill);
}

void QkvFrameScroll::drawRunEnds(QPainter& painter, const std::vector<int>& frames, int height) const
{
    forEachRun(frames, [&](int first, int last) {
        drawMarker(painter, first, height);
        if (last != first)
            drawMarker(painter, last, height);
    });
}

void QkvFrameScroll::drawBands(QPainter& painter, const std::vector<int>& frames, int height) const
{
    const int h = height;
    forEachRun(frames, [&](int first, int last) {
        if (last <= first)
            return;
        painter.fillRect(QRect(QPoint(frameToPixel(first), h - 20), QPoint(frameToPixel(last) - 1, h - 12)),
                         painter.brush());
    });
}

void QkvFrameScroll::drawCachedRuns(QPainter& painter, const CachedFrameMap& frames, int top, int bottom,
                                    int half) const
{
    auto it = frames.begin();
    while (it != frames.end()) {
        if (it->second.isNil()) {
            ++it;
            continue;
        }
        const int k0 = it->first;
        int k1 = k0;
        auto next = std::next(it);
        while (next != frames.end() && static_cast<long long>(next->first) == static_cast<long long>(k1) + 1
               && !next->second.isNil()) {
            k1 = next->first;
            ++next;
        }
        const int x0 = frameToPixel(minValue_ + k0) - half;
        const int x1 = frameToPixel(minValue_ + k1 + 1) - half - 1;
        painter.fillRect(QRect(QPoint(x0, top), QPoint(x1, bottom)), painter.brush());
        it = next;
    }
}

void QkvFrameScroll::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPen initialPen = painter.pen();
    const int w = width();
    const int h = height();

    painter.fillRect(QRect(QPoint(0, 0), QPoint(w - 1, h - 1)), kBackground);

    if (minValue_ != maxValue_) {
        const int half = (frameToPixel(minValue_ + 1) - frameToPixel(minValue_)) / 2;

        painter.setBrush(kCached);
        drawCachedRuns(painter, cachedFrames_, h - 10, h - 7, half);
        painter.setBrush(kCached2);
        drawCachedRuns(painter, cachedFrames2_, h - 5, h - 2, half);

        painter.setBrush(QBrush(kSecondaryProcessed, Qt::Dense4Pattern));
        drawBands(painter, secondaryProcessedFrames_, h);
        painter.setBrush(QBrush(kProcessed, Qt::Dense4Pattern));
        drawBands(painter, processedFrames_, h);
        painter.setBrush(QBrush(kMissing, Qt::SolidPattern));
        drawBands(painter, missingFrames_, h);
        painter.setBrush(Qt::NoBrush);

        // Ruler.
        QFont labelFont = font();
        labelFont.setPointSize(10);
        const QFontMetrics labelMetrics(labelFont);
        const int step = rulerStep(minValue_, maxValue_);
        const long long start = static_cast<long long>(step) * (minValue_ / step - 1);
        const long long end = static_cast<long long>(step) * (maxValue_ / step + 1);
        const int minorStep = std::max(1, step / 10);

        painter.setPen(kMinorTick);
        for (long long g = start; g < end; g += step) {
            for (long long t = g; t < g + step; t += minorStep) {
                const int x = frameToPixel(static_cast<int>(t));
                painter.drawLine(x, h - 11, x, h - 21);
            }
        }

        painter.setFont(labelFont);
        const bool layerSet = layerFirst_ != -1 && layerLast_ != -1;
        for (long long g = start; g < end; g += step) {
            const int frame = static_cast<int>(g);
            const int x = frameToPixel(frame);
            painter.setPen(initialPen);
            painter.drawLine(x, h - 11, x, h - 26);
            const QString text = frameText(frame);
            if (layerSet && (frame < layerFirst_ || frame > layerLast_))
                painter.setPen(kMinorTick);
            painter.drawText(x - labelMetrics.horizontalAdvance(text) / 2, h - 30, text);
        }
    }

    painter.setPen(initialPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(0, h - 6, w - 1, h - 6);
    painter.drawLine(0, h - 11, w - 1, h - 11);
    painter.drawLine(0, h - 21, w - 1, h - 21);
    painter.drawLine(0, 0, 0, h);
    painter.drawLine(w - 1, 0, w - 1, h);

    if (minValue_ == maxValue_)
        return;

    auto useColour = [&painter](const QColor& colour) {
        painter.setPen(colour);
        painter.setBrush(colour);
    };

    useColour(kCut);
    for (int frame : cutFrames_)
        drawMarker(painter, frame, h);

    useColour(kProcessed);
    drawRunEnds(painter, processedFrames_, h);

    useColour(kLayerEnds);
    if (layerFirst_ != -1)
        drawMarker(painter, layerFirst_, h);
    if (layerLast_ != -1)
        drawMarker(painter, layerLast_, h);

    useColour(kClipEnds);
    if (clipFirst_ != -1)
        drawMarker(painter, clipFirst_, h);
    if (clipLast_ != -1)
        drawMarker(painter, clipLast_, h);

    useColour(kMissing);
    drawRunEnds(painter, missingFrames_, h);

    useColour(kFrameMarker);
    for (const FrameMarker& marker : frameMarkers_)
        drawMarker(painter, marker.frame, h);

    useColour(kSegmentKey);
    for (const SegmentKey& key : segmentKeys_)
        drawMarker(painter, key.frame, h);

    if (useInOut_) {
        useColour(kInOut);
        drawMarker(painter, inValue_, h);
        drawMarker(painter, outValue_, h);
    }

    useColour(kMarked);
    for (int frame : markedFrames_)
        drawMarker(painter, frame, h);

    useColour(kCurrent);
    drawMarker(painter, value_, h);
}
