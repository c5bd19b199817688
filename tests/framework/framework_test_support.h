#pragma once
// Shared fixture bits of the framework tests: the application object and the library's number
// separators switched per test.
#include "platform/app/application.h"
#include "platform/common/formatsettings.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace esc::framework::testsupport {

// Sets the library's decimal and thousands separators for one scope.
class SeparatorScope {
public:
    SeparatorScope(QChar dec, QChar thousands)
        : oldDec_(FormatSettings::global().decimalSeparator), oldThou_(FormatSettings::global().thousandSeparator)
    {
        FormatSettings::global().decimalSeparator = dec;
        FormatSettings::global().thousandSeparator = thousands;
    }
    ~SeparatorScope()
    {
        FormatSettings::global().decimalSeparator = oldDec_;
        FormatSettings::global().thousandSeparator = oldThou_;
    }

private:
    QChar oldDec_, oldThou_;
};

inline SeparatorScope commaLocale() { return {QLatin1Char(','), QLatin1Char('.')}; }
inline SeparatorScope dotLocale() { return {QLatin1Char('.'), QLatin1Char(',')}; }

class WidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app::ensureApplication(); }
    // Shows a top-level window and makes it the active one. On a real X server without a window
    // manager (Xvfb) only the window's own request activates it.
    static void activate(QWidget* w)
    {
        w->show();
        if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
            QApplication::setActiveWindow(w);
        } else {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
            w->activateWindow();
        }
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
};

} // namespace esc::framework::testsupport
