#include "qkv/QkvWidgetStack.h"
#include "utils/KvAssert.h"

#include "testsupport/AssertionCapture.h"
#include "testsupport/widgets/TestApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <string>

namespace {

class WidgetStackTest : public ::testing::Test
{
protected:
    void SetUp() override { testApplication(); }
};

TEST_F(WidgetStackTest, PagesAreRaisedAndReportedByUserId)
{
    QkvWidgetStack stack(nullptr);
    EXPECT_EQ(stack.visibleWidgetIndex(), -1);

    auto* a = new QLabel("a");
    auto* b = new QLabel("b");
    auto* c = new QLabel("c");
    AssertionCapture capture;
    stack.addWidgetIndex(a, 3);
    EXPECT_EQ(stack.currentWidget(), a);
    EXPECT_EQ(stack.visibleWidgetIndex(), 3);
    stack.addWidgetIndex(b, 1);
    stack.addWidgetIndex(c, 12);
    EXPECT_EQ(stack.currentWidget(), a);

    stack.raiseWidgetIndex(12);
    EXPECT_EQ(stack.currentWidget(), c);
    EXPECT_EQ(stack.visibleWidgetIndex(), 12);
    stack.raiseWidgetIndex(1);
    EXPECT_EQ(stack.currentWidget(), b);
    EXPECT_EQ(stack.visibleWidgetIndex(), 1);
    EXPECT_EQ(capture.reports(), 0) << capture.text();
}

TEST_F(WidgetStackTest, MisuseIsReportedAndTheStackCarriesOn)
{
    QkvWidgetStack stack(nullptr);
    auto* a = new QLabel("a");
    auto* b = new QLabel("b");
    stack.addWidgetIndex(a, 7);
    stack.addWidgetIndex(b, 8);

    {
        SCOPED_TRACE("raising an id never added");
        AssertionCapture capture;
        stack.raiseWidgetIndex(99);
        EXPECT_EQ(capture.reports(), 1);
        EXPECT_NE(capture.text().find("'internalId != defaultKey'"), std::string::npos) << capture.text();
        EXPECT_EQ(stack.currentWidget(), a);
    }
    {
        SCOPED_TRACE("the reserved id");
        AssertionCapture capture;
        auto* reserved = new QLabel("reserved");
        stack.addWidgetIndex(reserved, QkvWidgetStack::DEFAULT_KEY);
        EXPECT_EQ(capture.reports(), 1);
        EXPECT_NE(capture.text().find("'userId != DEFAULT_KEY'"), std::string::npos) << capture.text();
        EXPECT_EQ(stack.indexOf(reserved), 2);
        stack.raiseWidgetIndex(QkvWidgetStack::DEFAULT_KEY);
        EXPECT_EQ(stack.currentWidget(), reserved);
    }
    {
        SCOPED_TRACE("an id added twice");
        AssertionCapture capture;
        auto* twin = new QLabel("twin");
        stack.addWidgetIndex(twin, 8);
        EXPECT_EQ(capture.reports(), 1);
        EXPECT_NE(capture.text().find("'iid == defaultKey'"), std::string::npos) << capture.text();
        stack.raiseWidgetIndex(8);
        EXPECT_TRUE(stack.currentWidget() == b || stack.currentWidget() == twin);
        EXPECT_EQ(stack.visibleWidgetIndex(), 8);
    }
    {
        SCOPED_TRACE("a page added around the ids");
        auto* plain = new QLabel("plain");
        stack.addWidget(plain);
        stack.setCurrentWidget(plain);
        AssertionCapture capture;
        EXPECT_EQ(stack.visibleWidgetIndex(), 0);
        EXPECT_EQ(capture.reports(), 1);
        EXPECT_NE(capture.text().find("'idMap_.contains(internalId)'"), std::string::npos) << capture.text();
    }
}

} // namespace
