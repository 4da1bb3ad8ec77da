#pragma once

#include "qkv/SplashElement.h"

#include <QGraphicsView>
#include <QList>

class QGraphicsItem;
class QGraphicsItemGroup;
class QGraphicsScene;
class QTimer;

// The full-screen start-up picture: a frameless view over the primary
// screen with a dark background and the elements anchored on it. Strips
// advance one frame every 250 ms. The start-up shows it with showSplash()
// and deletes it when it has finished.
class QkvSplash : public QGraphicsView
{
    Q_OBJECT

public:
    static const Qt::WindowFlags kWindowFlags;

    // Builds one item per element, in order, later ones on top.
    explicit QkvSplash(const QList<SplashElement>& elements);
    ~QkvSplash() override;

    // Shows the view and gets it onto the screen before the caller's next
    // long step.
    virtual void showSplash();

    // What the view shows, for subclasses: the items in element order (an
    // element of unknown kind has none), their anchors, and the strips.
    const QList<QGraphicsItem*>& splashItems() const { return items_; }
    const QList<int>& placements() const { return placements_; }
    const QList<QGraphicsItemGroup*>& strips() const { return strips_; }

public slots:
    void slotTimer();
    void slotClose();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QGraphicsScene* scene_ = nullptr;
    QTimer* timer_ = nullptr;
    QList<QGraphicsItem*> items_;
    QList<int> placements_;
    QList<QGraphicsItemGroup*> strips_;
};
