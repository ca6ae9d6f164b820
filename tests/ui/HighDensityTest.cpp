// The main window on a dense screen: ctest runs this test at the screen's own density and again
// with QT_SCALE_FACTOR 1.5 and 2 (tests/ui/CMakeLists.txt). The size rule holds in logical
// pixels, no caption or panel text is cut, and the toolbar's pictures are drawn for the screen's
// pixels, not enlarged from smaller ones. A picture per density goes to
// <build>/density-screens/<percent>.png for review.

#include "ProgramFixture.h"

#include "ui/LayoutRules.h"
#include "ui/TStatusBar.h"
#include "ui/TfrmMain.h"

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

TEST(HighDensity, SizeRuleFullTextsAndSharpPictures)
{
    uitest::ProgramFixture fixture;
    fixture.CreateDataModule();
    TfrmMain &w = fixture.CreateWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const qreal ratio = w.devicePixelRatioF();

    // The rule's size, in logical pixels, on the screen's logical height.
    EXPECT_EQ(w.frameGeometry().size(), QSize(kMainWindowWidth, MainWindowHeight(w.screen()->geometry().height())))
        << "at " << ratio;
    for (QToolButton *button : {w.btnStart, w.btnClear, w.btnExportExcel, w.btnExportCSV, w.btnExit}) {
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->objectName().toStdString();
        EXPECT_GE(button->height(), button->sizeHint().height()) << button->objectName().toStdString();
        // A picture with as many pixels as the screen gives the icon: drawn from the SVG (no
        // fixed sizes) or a PNG at least that large.
        const QSize device = button->iconSize() * ratio;
        const QList<QSize> sizes = button->icon().availableSizes();
        bool sharp = sizes.isEmpty();
        for (const QSize &size : sizes)
            sharp = sharp || (size.width() >= device.width() && size.height() >= device.height());
        EXPECT_TRUE(sharp) << button->objectName().toStdString() << " at " << ratio;
    }
    for (int panel : {2, 3}) {
        const QLabel *label = w.StatBar->PanelLabel(panel);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width()) << panel;
    }

    const QString screens = QStringLiteral(KELO_BINARY_DIR "/density-screens");
    QDir().mkpath(screens);
    w.grab().save(screens + QStringLiteral("/%1.png").arg(std::lround(ratio * 100)));
}
