#pragma once

#include <QIcon>
#include <QSize>
#include <QString>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "utils/UniqueId.h"

class QEvent;
class QMouseEvent;
class QPaintEvent;
class QPainter;
class QResizeEvent;

// The frame bar under the image of the players and clip viewers: the visible
// frame range of a clip with a frame ruler, the current frame, the in and out
// marks and the frame lists its owner hands it (cached, missing, processed
// and marked frames, cut points, frame markers, the clip's and layer's first
// and last frames). It draws the lists and does not interpret them.
//
// Left button scrubs, right button pans the visible range within the clip
// range, middle button zooms it keeping the first visible frame.
class QkvFrameScroll : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(ShowArrows showArrows READ showArrows WRITE setShowArrows)
    Q_PROPERTY(bool readOnly READ readOnly WRITE setReadOnly)
    Q_PROPERTY(int borderWidth READ borderWidth WRITE setBorderWidth)
    Q_PROPERTY(int marginWidth READ marginWidth WRITE setMarginWidth)
    Q_PROPERTY(int marginHeight READ marginHeight WRITE setMarginHeight)
    Q_PROPERTY(QSize minThumbSize READ minThumbSize WRITE setMinThumbSize)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(int minValue READ minValue)
    Q_PROPERTY(int maxValue READ maxValue)
    Q_PROPERTY(bool useInOut READ useInOut WRITE setUseInOut)
    Q_PROPERTY(int inValue READ inValue)
    Q_PROPERTY(int outValue READ outValue)

public:
    enum ShowArrows { NO_ARROWS = 0, LEFT_ARROW = 1, RIGHT_ARROW = 2, BOTH_ARROWS = 3 };
    Q_ENUM(ShowArrows)

    struct SegmentKey {
        int frame = 0;
        float value = 0.0f;
    };

    struct FrameMarker {
        int frame = 0;
        std::string name;
        std::string text;
    };

    // Frame offset from minValue -> identifier of the cached frame; a nil
    // identifier counts as not cached.
    using CachedFrameMap = std::map<int, UniqueId>;

    // The look of the widget set; the application switches it on before any
    // window exists.
    static bool newLook_;

    explicit QkvFrameScroll(QWidget* parent = nullptr, const char* name = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~QkvFrameScroll() override;

    ShowArrows showArrows() const { return showArrows_; }
    bool readOnly() const { return readOnly_; }
    int borderWidth() const { return borderWidth_; }
    int marginWidth() const { return marginWidth_; }
    int marginHeight() const { return marginHeight_; }
    QSize minThumbSize() const { return minThumbSize_; }
    int value() const { return value_; }
    int minValue() const { return minValue_; }
    int maxValue() const { return maxValue_; }
    bool useInOut() const { return useInOut_; }
    int inValue() const { return inValue_; }
    int outValue() const { return outValue_; }

    void setCutFrames(const std::vector<int>& frames);
    void setProcessedFrames(const std::vector<int>& frames);
    void setSecondaryProcessedFrames(const std::vector<int>& frames);
    void setMarkedFrames(const std::vector<int>& frames);
    void setMissingFrames(const std::vector<int>& frames);
    void setSegmentKeys(const std::vector<SegmentKey>& keys);
    void setFrameMarkers(const std::vector<FrameMarker>& markers);
    void setCachedFrames(const CachedFrameMap& first, const CachedFrameMap& second);
    // Frames -1 mean "none". The flags are kept for the owner and not drawn.
    void setLayerFrameRange(int clipFirst, int clipLast, int layerFirst, int layerLast,
                            bool clipFirstUnset, bool clipLastUnset, bool layerFirstUnset,
                            bool layerLastUnset, bool layerPresent);

    // The column of a frame relative to the track start.
    int frameToPixel(int frame) const;
    // The frame under a column of the widget.
    int pixel2Frame(int x) const;

    // The distance between major ticks of the ruler for a visible range.
    static int rulerStep(int minValue, int maxValue);

    // Inner edges of the arrow boxes: the track runs from L to R.
    int trackLeft() const { return leftBox_.right(); }
    int trackRight() const { return rightBox_.left(); }
    QRect leftArrowBox() const { return leftBox_; }
    QRect rightArrowBox() const { return rightBox_; }

    // Whether a press makes this widget grab the mouse (all frame scrolls;
    // set from ORBELUND_GRAB_MOUSE when a frame scroll is built).
    static bool grabMouseEnabled();

    virtual QString frameText(int frame) const;
    virtual QSize labelSizeHint() const;

    QSize minimumSizeHint() const override;

public slots:
    virtual void setValue(int value, bool emitSignal);
    void setValue(int value);
    virtual void setRange(int minValue, int maxValue);
    virtual void setClipRange(int start, int end);
    virtual void getClipRange(int& start, int& end);
    virtual void setUseInOut(bool useInOut);
    virtual void setInOutRange(int in, int out);
    virtual void setLeftArrowIconSet(const QIcon& iconset);
    virtual void setRightArrowIconSet(const QIcon& iconset);
    virtual void setReadOnly(bool readOnly);
    virtual void setBorderWidth(int width);
    virtual void setMarginWidth(int width);
    virtual void setMarginHeight(int height);
    virtual void setShowArrows(ShowArrows arrows);
    virtual void setMinThumbSize(const QSize& thumbSize);

signals:
    void valueDragged(int value);
    void valueChanged(int value);
    void rangeChanged(int minValue, int maxValue);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutArrows();
    void handleMove(QMouseEvent* event);
    void readGrabMouseSetting();
    void drawMarker(QPainter& painter, int frame, int height) const;
    void drawRunEnds(QPainter& painter, const std::vector<int>& frames, int height) const;
    void drawBands(QPainter& painter, const std::vector<int>& frames, int height) const;
    void drawCachedRuns(QPainter& painter, const CachedFrameMap& frames, int top, int bottom, int half) const;
    bool hasLeftArrow() const { return showArrows_ == LEFT_ARROW || showArrows_ == BOTH_ARROWS; }
    bool hasRightArrow() const { return showArrows_ == RIGHT_ARROW || showArrows_ == BOTH_ARROWS; }

    static bool grabMouse_;

    ShowArrows showArrows_ = NO_ARROWS;
    bool readOnly_ = false;
    int borderWidth_ = 1;
    int marginWidth_ = 20;
    int marginHeight_ = 3;
    QSize minThumbSize_{20, 6};
    int value_ = 1;
    int minValue_ = 1;
    int maxValue_ = 100;
    bool useInOut_ = false;
    int inValue_ = 1;
    int outValue_ = 100;

    QIcon leftIcon_;
    QIcon rightIcon_;

    // Until the owner sets it, the clip range is the initial visible range.
    int clipStart_ = 1;
    int clipEnd_ = 100;

    QRect leftBox_;
    QRect rightBox_;

    std::vector<int> cutFrames_;
    std::vector<int> processedFrames_;
    std::vector<int> secondaryProcessedFrames_;
    std::vector<int> markedFrames_;
    std::vector<int> missingFrames_;
    std::vector<SegmentKey> segmentKeys_;
    std::vector<FrameMarker> frameMarkers_;
    CachedFrameMap cachedFrames_;
    CachedFrameMap cachedFrames2_;

    int clipFirst_ = -1;
    int clipLast_ = -1;
    int layerFirst_ = -1;
    int layerLast_ = -1;
    bool clipFirstUnset_ = false;
    bool clipLastUnset_ = false;
    bool layerFirstUnset_ = false;
    bool layerLastUnset_ = false;
    bool layerPresent_ = false;

    bool leftArrowPressed_ = false;
    bool rightArrowPressed_ = false;
    bool scrubbing_ = false;
    bool panning_ = false;
    bool zooming_ = false;
    // Whether this drag pushed the override cursor it pops on release.
    bool cursorPushed_ = false;
    int panAnchor_ = 0;
    int zoomAnchorOffset_ = 0;
};
