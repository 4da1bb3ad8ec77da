#pragma once

// The one QApplication of a widget test program (see TestGuiApplication.h
// for its life and environment).

#include "testsupport/TestGuiApplication.h"

#include <QApplication>

inline QApplication* testApplication()
{
    static QApplication* application = makeTestApplication<QApplication>();
    return application;
}
