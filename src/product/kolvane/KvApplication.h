#pragma once

#include <QApplication>

class KvAppEventFilter;

// The application object. It sets the dialogs' default title and installs
// the application-wide event filter that the delete buttons rely on.
class KvApplication : public QApplication
{
    Q_OBJECT
public:
    KvApplication(int& argc, char** argv);
    ~KvApplication() override;

    // Makes the object the filter's target when it is a QkvDeleteButton;
    // null or any other object leaves no target.
    void setArmedDeleteButton(QObject* object);

    KvAppEventFilter* appEventFilter() const { return eventFilter_; }

private:
    KvAppEventFilter* eventFilter_ = nullptr;
};
