#pragma once

#include <QApplication>

class AppPreferences;
class KvAppEventFilter;

// The application object. It sets the dialogs' default title, installs the
// application-wide event filter that the delete buttons rely on and the hook
// through which applied preferences reach the libraries that keep copies.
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

    // Copies the registry's values that other libraries keep: the general
    // group's browser path becomes the help launcher's browser command. A
    // registry without a general group changes nothing.
    static void publishPreferences(const AppPreferences& registry);

private:
    KvAppEventFilter* eventFilter_ = nullptr;
};
