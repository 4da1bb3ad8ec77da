#pragma once

#include <QCheckBox>
#include <QString>

// A check box that never takes keyboard focus, so clicking it leaves the
// focus (and the keyboard shortcuts of the viewer) where they were.
class QkvCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit QkvCheckBox(const QString& text, QWidget* parent = nullptr);
    ~QkvCheckBox() override;
};
