#pragma once

#include <QWidget>

// The base of the parameter editor widgets. An editor writes every change
// the user makes straight into its parameter (which it does not own and
// which must outlive it) and then emits changed(); its owner calls refresh()
// after changing the parameter by other means.
class ParamEditor : public QWidget
{
    Q_OBJECT

public:
    ParamEditor(QWidget* parent, const char* name);
    ~ParamEditor() override;

    // Reloads the widgets from the parameter.
    virtual void refresh() = 0;

signals:
    void changed();
};
