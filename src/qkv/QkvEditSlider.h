#pragma once

#include <QLineEdit>
#include <QString>

class QTimer;
class QkvCalculator;

// The program's numeric entry field: a line edit that is also a slider
// without a track.
// - A short click (released within 200 ms) selects the whole text.
// - Holding the left or middle button for 200 ms turns the press into a drag:
//   every move at least 5 pixels right or left of the last step position
//   steps the value once (left button: small step, middle button: large
//   step); the release reports the value through returnPressed().
// - The context menu, or the calculator icon at the right end when
//   calculatorIconEnabled_ is set, opens the calculator on the field.
// - Text typed by the user is committed (read, clamped and formatted) on
//   Return and when the field loses the keyboard focus.
// The value itself is the field's text; subclasses give it a type.
class QkvEditSlider : public QLineEdit
{
    Q_OBJECT

public:
    explicit QkvEditSlider(QWidget* parent = nullptr);
    ~QkvEditSlider() override;

    virtual void smallStepUp() = 0;
    virtual void smallStepDown() = 0;
    virtual void largeStepUp() = 0;
    virtual void largeStepDown() = 0;
    // Reads a number from the text and sets it as the value (clamped and
    // formatted); text that does not read as a number changes nothing.
    virtual void setValueFromText(const QString& text) = 0;
    // The range as text; empty for an open side.
    virtual QString minimumText() = 0;
    virtual QString maximumText() = 0;
    virtual bool isFloat() = 0;
    // A new calculator for one run, owned by the caller.
    virtual QkvCalculator* createCalculator(const QString& text, const QString& minimumText,
                                            const QString& maximumText, bool isFloat, QWidget* parent);

    // Takes the text the user has typed since the last commit as the value:
    // read through setValueFromText (so clamped and formatted), valueChanged
    // emitted when it differs from the value before the typing; text that
    // does not read goes back to that value, an empty text is left alone.
    // Returns whether the value changed. Return and focus-out call it (a
    // changed value on focus-out is also reported through returnPressed());
    // dialogs whose buttons take no focus call it before they read the value.
    bool commitText();

    // Draw the calculator icon and let a press on it open the calculator.
    // The main window sets it from the preferences; off until then.
    static bool calculatorIconEnabled_;

    // The context menu the field shows: the line edit's own with a
    // "Calculator" entry at the end. Owned by the caller.
    QMenu* createContextMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    // The current press is still a click (200 ms have not passed).
    bool clickPending_ = true;
    // Horizontal position of the press or of the last step.
    int lastX_ = 0;
    // The button of the current press (Qt::MouseButton value).
    int dragButton_ = 0;
    // The current press opened the calculator.
    bool calculatorFromPress_ = false;

private slots:
    void slotStopSelection();
    void displayCalculator();

private:
    // A press (or drag) is in progress: mouse tracking is on only then.
    bool pressInProgress() const { return hasMouseTracking(); }

    // One timer for all presses, so that a quick second press is not cut
    // short by the timer of the first.
    QTimer* clickTimer_ = nullptr;
    // The text as last set by the program (not typed by the user).
    QString committedText_;
};
