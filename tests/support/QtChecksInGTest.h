#pragma once

// Qt's check macros report to Qt's own test runner, which these tests do not use:
// a failing QTRY_VERIFY would return from the test and leave it passing. Every
// test file gets this header first, so the macros report to GoogleTest instead.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace qtchecks {

// Runs the event loop until pred holds or the time is up; answers pred's last value.
template <typename Pred> bool waitFor(Pred pred, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    return true;
}

} // namespace qtchecks

#undef QVERIFY
#undef QVERIFY2
#undef QCOMPARE
#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_VERIFY_WITH_TIMEOUT
#undef QTRY_VERIFY2_WITH_TIMEOUT
#undef QTRY_COMPARE
#undef QTRY_COMPARE_WITH_TIMEOUT

#define QVERIFY(cond) ASSERT_TRUE(cond)
#define QVERIFY2(cond, message) ASSERT_TRUE(cond) << (message)
#define QCOMPARE(actual, expected) ASSERT_EQ(actual, expected)
#define QTRY_VERIFY_WITH_TIMEOUT(cond, timeout)                                                                        \
    ASSERT_TRUE(qtchecks::waitFor([&] { return bool(cond); }, timeout)) << "never true: " #cond
#define QTRY_VERIFY(cond) QTRY_VERIFY_WITH_TIMEOUT(cond, 5000)
#define QTRY_VERIFY2_WITH_TIMEOUT(cond, message, timeout) QTRY_VERIFY_WITH_TIMEOUT(cond, timeout) << (message)
#define QTRY_VERIFY2(cond, message) QTRY_VERIFY2_WITH_TIMEOUT(cond, message, 5000)
#define QTRY_COMPARE_WITH_TIMEOUT(actual, expected, timeout)                                                           \
    do {                                                                                                               \
        qtchecks::waitFor([&] { return bool((actual) == (expected)); }, timeout);                                      \
        ASSERT_EQ(actual, expected);                                                                                   \
    } while (false)
#define QTRY_COMPARE(actual, expected) QTRY_COMPARE_WITH_TIMEOUT(actual, expected, 5000)
