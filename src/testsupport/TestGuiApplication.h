#pragma once

// The one application object of a test program. gtest_main owns main(), so
// the application is made on first use. It is never deleted: destroying it
// from a static destructor at exit runs after Qt's own statics are gone and
// crashes the program after every test has passed.
//
// Without a platform named in the environment the program runs offscreen,
// and without a run-time folder Qt gets a private temporary one, not /tmp.
// A test that needs its own environment sets it before the first call.
//
// Engine tests that need a GUI application (images through Qt, off-screen
// OpenGL) but no widgets use testGuiApplication(), so they never link Qt
// Widgets; widget tests use widgets/TestApplication.h.

#include <QGuiApplication>
#include <QTemporaryDir>

template <class Application>
Application* makeTestApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        static QTemporaryDir runtimeDir;
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());
    }
    static int argc = 1;
    static char name[] = "kolvane-test";
    static char* argv[] = {name, nullptr};
    return new Application(argc, argv);
}

inline QGuiApplication* testGuiApplication()
{
    static QGuiApplication* application = makeTestApplication<QGuiApplication>();
    return application;
}
