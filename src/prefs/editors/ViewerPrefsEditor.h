#pragma once

#include "prefs/editors/PreferencesEditor.h"

#include <QColor>

class QCheckBox;
class QComboBox;
class QToolButton;
class QkvComboBox;
class QkvFloatEditSlider;
class QkvIntEditSlider;
class QkvSlider;
class ViewerPrefs;

// The "Cinema" page: tile sizes, the scroll and video-sync switches, the drag
// mode, optionally the overlay transparencies and the tracker display, and
// the background colour. Which optional rows exist follows the live group's
// editor options.
class ViewerPrefsEditor : public PreferencesEditor
{
    Q_OBJECT

public:
    ViewerPrefsEditor(ViewerPrefs* prefs, QWidget* parent);
    ~ViewerPrefsEditor() override;

    void apply() override;
    void revert() override;
    void refresh() override;

    // The modal colour chooser: returns the chosen colour, or an invalid one
    // when the user cancels. Tests replace it.
    static QColor (*colourChooser_)(const QColor& initial, QWidget* parent);

    // For tests and the dialog: the edit copy and the widgets (null for rows
    // the options leave out).
    const ViewerPrefs* editPrefs() const { return editPrefs_; }
    QkvSlider* xSlider() const { return xSlider_; }
    QkvSlider* ySlider() const { return ySlider_; }
    QkvIntEditSlider* xEdit() const { return xEdit_; }
    QkvIntEditSlider* yEdit() const { return yEdit_; }
    QkvFloatEditSlider* transparencyEdit() const { return transparencyEdit_; }
    QkvFloatEditSlider* selectionEdit() const { return selectionEdit_; }
    QkvFloatEditSlider* roiEdit() const { return roiEdit_; }
    QCheckBox* scrollDuringPlayBox() const { return scrollDuringPlayBox_; }
    QCheckBox* glVideoSyncBox() const { return glVideoSyncBox_; }
    QComboBox* dragBox() const { return dragBox_; }
    QkvComboBox* markerBox() const { return markerBox_; }
    // 0 .. 7 in the order base, selected, un-solved, bad, okay, good, error,
    // missing.
    QToolButton* markerColourButton(int index) const;
    QToolButton* backgroundButton() const { return backgroundButton_; }

protected:
    // Return and focus loss in a transparency field take the typed text as
    // it stands, before the field's own commit clamps it into its range.
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void xSliderChanged(int value);
    void ySliderChanged(int value);
    void xTextChanged(QString text);
    void yTextChanged(QString text);
    void scrollDuringPlayChanged(bool on);
    void backgroundColourClicked();
    void transparencyEditChanged();
    void selectionEditChanged();
    void roiEditChanged();
    void dragChanged(QString text);
    void glVideoSyncChanged(bool on);
    void markerBoxChanged(int index);
    void markerColourClicked();
    void markerColourSelectedClicked();
    void markerColourUnsolvedClicked();
    void markerColourBadClicked();
    void markerColourOkayClicked();
    void markerColourGoodClicked();
    void markerColourErrorLineClicked();
    void markerColourMissingClicked();

private:
    void storeTileSizes();
    void takeTileText(const QString& text, QkvSlider* slider, QkvIntEditSlider* edit);
    void chooseColour(QColor& colour);
    void takeTransparency(QkvFloatEditSlider* edit, float& value);

    ViewerPrefs* prefs_;
    ViewerPrefs* editPrefs_;

    QkvSlider* xSlider_ = nullptr;
    QkvSlider* ySlider_ = nullptr;
    QkvIntEditSlider* xEdit_ = nullptr;
    QkvIntEditSlider* yEdit_ = nullptr;
    QkvFloatEditSlider* transparencyEdit_ = nullptr;
    QkvFloatEditSlider* selectionEdit_ = nullptr;
    QkvFloatEditSlider* roiEdit_ = nullptr;
    QCheckBox* scrollDuringPlayBox_ = nullptr;
    QCheckBox* glVideoSyncBox_ = nullptr;
    QComboBox* dragBox_ = nullptr;
    QkvComboBox* markerBox_ = nullptr;
    QToolButton* markerColourButtons_[8] = {};
    QToolButton* backgroundButton_ = nullptr;
};
