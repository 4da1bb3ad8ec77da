#pragma once

// The one QApplication of a widget test program. gtest_main owns main(), so
// the application is made on first use. It is never deleted: destroying it
// from a static destructor at exit runs after Qt's own statics are gone and
// crashes the program after every test has passed.

#include <QApplication>

inline QApplication* testApplication()
{
    static QApplication* application = [] {
        static int argc = 1;
        static char name[] = "kolvane-test";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return application;
}
