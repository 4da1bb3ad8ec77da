#pragma once

// A core application for the whole of a test program, for tests whose code
// posts events to receivers but needs no GUI. Register it once per program:
//   const auto* const env = ::testing::AddGlobalTestEnvironment(
//       new CoreApplicationEnvironment("MyTest"));
// The application is made before the first test and deleted after the last,
// while Qt's own statics are still alive.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <utility>

class CoreApplicationEnvironment : public ::testing::Environment
{
public:
    explicit CoreApplicationEnvironment(std::string programName)
        : name_(std::move(programName))
    {
    }

    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so both live
        // as long as this environment.
        argv_[0] = name_.data();
        app_ = new QCoreApplication(argc_, argv_);
    }

    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    std::string name_;
    int argc_ = 1;
    char* argv_[2] = {nullptr, nullptr};
    QCoreApplication* app_ = nullptr;
};
