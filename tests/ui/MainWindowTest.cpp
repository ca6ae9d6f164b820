// The main window: its components and captions, the status bar and clock, hints, closing,
// the transfer messages, Start/Stop against a pseudo-terminal and a missing port, Clear Data.

#include "ProgramFixture.h"

#include "shell/Settings.h"
#include "comm/SerialComm.h"
#include "meter/HBMeter.h"
#include "meter/MeterMessages.h"
#include "platform/DateTime.h"
#include "platform/Messages.h"
#include "store/DataModule.h"
#include "store/DatabaseConnection.h"
#include "store/DisplayFormats.h"
#include "store/ResultLogSchema.h"
#include "store/ResultView.h"
#include "support/TestSupport.h"
#include "ui/LayoutRules.h"
#include "ui/TDBGrid.h"
#include "ui/TImageList.h"
#include "ui/TStatusBar.h"
#include "ui/FrmAbout.h"
#include "ui/TfrmMain.h"
#include "ui/UserGuide.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using testsupport::WaitUntil;
using uitest::ProgramFixture;

// Each test builds its own ProgramFixture, so it gets a fresh install tree, database and settings.
class MainWindow : public ::testing::Test
{
protected:
    // Set before Create, so the window reads port 7. The Start test links its pseudo-terminal
    // under the same number, and panel 1 shows "COM 7".
    void SetUp() override { GlobalOption.MeterSet.CommPort = 7; }

    // The data module (which selects the configured language) and the window.
    TfrmMain &Create()
    {
        // The data module comes first: it selects the configured language, and the window's
        // captions are taken from it.
        fixture_.CreateDataModule();
        return fixture_.CreateWindow();
    }

    void PostToWindow(std::uint32_t message, platform::WParam wParam)
    {
        // ASSERT in a void helper returns only from the helper. Processing events afterwards lets
        // the window handle the posted message before the caller's checks run.
        ASSERT_TRUE(platform::PostMessage(fixture_.Window().Handle(), message, wParam, 0));
        QCoreApplication::processEvents();
    }

    ProgramFixture fixture_;
};

TEST_F(MainWindow, ComponentsCarryTheirNamesAndTheClassName)
{
    TfrmMain &w = Create();
    EXPECT_STREQ(w.metaObject()->className(), "TfrmMain");
    // Every component is looked up by object name, so a renamed component fails here with its name
    // printed.
    for (const char *name : {"MainMenu", "File1", "mnuStart", "N2", "Language1", "N1", "mnuClear", "mnuExportExcel",
                             "mnuExportCSV", "mnuExit", "Help1", "mnuUser", "mnuSupportFile", "mnuAbout", "MainToolBar", "btnStart",
                             "btnClear", "ToolButton1", "btnExportExcel", "btnExportCSV", "btnExit", "StatBar",
                             "GridRec", "MainToolBarImg", "SaveDialog", "Timer"}) {
        EXPECT_NE(w.findChild<QObject *>(QString::fromLatin1(name)), nullptr) << name;
    }
    // The ten language items are numbered from 1, as LangItem1 to LangItem10.
    for (int i = 1; i <= 10; ++i)
        EXPECT_NE(w.findChild<QAction *>(QStringLiteral("LangItem%1").arg(i)), nullptr) << i;
    // Toolbar buttons and menu items are separate objects.
    EXPECT_NE(static_cast<QObject *>(w.btnStart), static_cast<QObject *>(w.mnuStart));
}

TEST_F(MainWindow, MenuHoldsItsItemsInOrderWithTheLanguageSubmenuHidden)
{
    TfrmMain &w = Create();
    const QList<QAction *> file = w.File1->actions();
    // Eight entries: Start, separator N2, the Language submenu, separator N1, then Clear, the two
    // exports and Exit.
    ASSERT_EQ(file.size(), 8);
    EXPECT_EQ(file[0], w.mnuStart);
    EXPECT_TRUE(file[1]->isSeparator());
    EXPECT_EQ(file[1]->objectName(), QStringLiteral("N2"));
    EXPECT_EQ(file[2], w.Language1->menuAction());
    // The Language submenu's action is in the menu but hidden.
    EXPECT_FALSE(file[2]->isVisible());
    EXPECT_TRUE(file[3]->isSeparator());
    EXPECT_EQ(file[3]->objectName(), QStringLiteral("N1"));
    EXPECT_EQ(file[4], w.mnuClear);
    EXPECT_EQ(file[5], w.mnuExportExcel);
    EXPECT_EQ(file[6], w.mnuExportCSV);
    EXPECT_EQ(file[7], w.mnuExit);
    EXPECT_EQ(w.Help1->actions(), (QList<QAction *>{w.mnuUser, w.mnuSupportFile, w.mnuAbout}));
    EXPECT_EQ(w.MainMenu->actions(), (QList<QAction *>{w.File1->menuAction(), w.Help1->menuAction()}));

    const QStringList captions{"English", "German",  "Spanish", "Italian", "Portuguese",
                               "French",  "Finnish", "Polish",  "Dutch",   "Swedish"};
    // The index into LangItems matches the captions list, so item 0 is English.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(w.LangItems[static_cast<std::size_t>(i)]->text(), captions[i]);
        // English (1033) is the configured language: only its item carries the mark.
        EXPECT_EQ(w.LangItems[static_cast<std::size_t>(i)]->isChecked(), i == 0) << i;
    }
    EXPECT_EQ(w.File1->title(), QStringLiteral("File"));
    EXPECT_EQ(w.mnuExportCSV->text(), QStringLiteral("Export CSV File"));
    EXPECT_EQ(w.mnuUser->text(), QStringLiteral("User Guide"));
}

TEST_F(MainWindow, ToolbarButtonsAreAtLeast67By36WithTextUnderTheImage)
{
    TfrmMain &w = Create();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Each toolbar widget must lie strictly to the right of the one before it. The start value -1
    // lets the first button sit at x 0.
    const QList<QWidget *> order{w.btnStart, w.btnClear, w.ToolButton1, w.btnExportExcel, w.btnExportCSV, w.btnExit};
    int x = -1;
    for (QWidget *item : order) {
        EXPECT_GT(item->x(), x) << qPrintable(item->objectName());
        x = item->x();
    }
    // ToolButton1 is the 8-pixel gap between Start/Clear and the export buttons.
    EXPECT_EQ(w.ToolButton1->width(), 8);
    const QStringList captions{"Start", "Clear Data", "Export Excel", "Export CSV File", "Exit"};
    int i = 0;
    for (QToolButton *button : {w.btnStart, w.btnClear, w.btnExportExcel, w.btnExportCSV, w.btnExit}) {
        EXPECT_GE(button->width(), 67);
        EXPECT_GE(button->height(), 36);
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->text(), captions[i]);
        // The hint comes from the status tip alone: it equals the caption, and the tool tip stays
        // empty, so no popup appears.
        EXPECT_EQ(button->statusTip(), captions[i]);
        EXPECT_TRUE(button->toolTip().isEmpty());
        // The width is compared with the caption's advance in the button's own font, so no text is
        // cut off.
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()));
        ++i;
    }
    EXPECT_EQ(w.font().pointSize(), 8);
}

TEST_F(MainWindow, LongCaptionsWidenTheirButtonsInsteadOfBeingCut)
{
    TfrmMain &w = Create();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QList<QToolButton *> buttons{w.btnStart, w.btnClear, w.btnExportExcel, w.btnExportCSV, w.btnExit};
    const QStringList captions{QStringLiteral("Datenübertragung starten"), QStringLiteral("Alle gespeicherten Daten löschen"),
                               QStringLiteral("Nach Microsoft Excel exportieren"),
                               QStringLiteral("Exportieren in eine CSV-Datei"), QStringLiteral("Programm beenden")};
    // German captions longer than the English ones, set after the window is shown, so the toolbar
    // must re-lay itself out.
    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setText(captions[i]);
    // Relayout is not immediate, so the test waits until every button is at least as wide as its
    // text.
    ASSERT_TRUE(WaitUntil([&] {
        for (QToolButton *button : buttons) {
            if (button->width() < button->fontMetrics().horizontalAdvance(button->text()))
                return false;
        }
        return true;
    }));
    for (int i = 0; i + 1 < buttons.size(); ++i) {
        // Neighbours moved aside instead of overlapping.
        EXPECT_GE(buttons[i + 1]->x(), buttons[i]->x() + buttons[i]->width()) << i;
        EXPECT_GE(buttons[i]->height(), 36);
    }
    // A short caption keeps the least size.
    w.btnExit->setText(QStringLiteral("X"));
    // A one-letter caption shrinks the button back to exactly the 67-pixel minimum, not to the
    // text width.
    ASSERT_TRUE(WaitUntil([&] { return w.btnExit->width() == 67; }));
}

TEST_F(MainWindow, ImageListHoldsThirtyOnePlacesWithTheSixDrawings)
{
    TfrmMain &w = Create();
    // The list has 31 slots, but only indices 0 to 4 and 29 hold drawings; every other slot must
    // return a null icon.
    EXPECT_EQ(w.MainToolBarImg->Count(), 31);
    for (int index = 0; index < 31; ++index) {
        const bool used = index <= 4 || index == 29;
        EXPECT_EQ(!w.MainToolBarImg->Icon(index).isNull(), used) << index;
        if (used) {
            // Each drawing really renders (a broken resource gives an empty pixmap).
            const QImage image = w.MainToolBarImg->Icon(index).pixmap(16, 16).toImage();
            ASSERT_FALSE(image.isNull()) << index;
            // Scans for any pixel with non-zero alpha and stops at the first one. An icon that is
            // valid but fully transparent fails here.
            bool painted = false;
            for (int y = 0; y < image.height() && !painted; ++y)
                for (int x = 0; x < image.width() && !painted; ++x)
                    painted = qAlpha(image.pixel(x, y)) > 0;
            EXPECT_TRUE(painted) << index;
        }
    }
    // Both ends out of range, one past the last slot and -1, return a null icon instead of
    // failing.
    EXPECT_TRUE(w.MainToolBarImg->Icon(31).isNull());
    EXPECT_TRUE(w.MainToolBarImg->Icon(-1).isNull());
}

// After the window changes size, the columns fill the grid's new client width (the last one
// takes the spare room), not the width the grid had before the resize.
TEST_F(MainWindow, ColumnsFillTheGridsNewWidthAfterAResize)
{
    TfrmMain &w = Create();
    w.show();
    QApplication::processEvents();
    // The three widths move the window both wider and narrower, so both directions of the refit
    // are checked.
    for (const int width : {900, 1000, 950}) {
        const int before = w.GridRec->width();
        w.resize(width, w.height());
        // The grid follows the window only after layout events, so the test waits until its width
        // differs from the width before the resize.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            QApplication::processEvents();
            return w.GridRec->width() != before;
        }, std::chrono::seconds(5))) << width;
        QApplication::processEvents();
        std::vector<int> widths;
        for (int i = 0; i < w.GridRec->ColumnCount(); ++i)
            widths.push_back(w.GridRec->ColumnWidth(i));
        // UsedGridWidth adds up the column widths plus the lines and indicator column that the
        // grid's options switch on.
        const unsigned options = w.GridRec->Options();
        // No results: the last column leaves 2 pixels of the client width free.
        EXPECT_EQ(UsedGridWidth(widths, (options & TDBGrid::dgColLines) != 0, (options & TDBGrid::dgIndicator) != 0),
                  w.GridRec->ClientWidth() - 2)
            << width;
    }
}

TEST_F(MainWindow, StatusBarPanelsSizeRuleTitleAndTimer)
{
    // Set before Create, so the window takes its title from the setting.
    GlobalOption.ApplicationCaption = QStringLiteral("Meter Transfer");
    TfrmMain &w = Create();
    ASSERT_EQ(w.StatBar->PanelCount(), 4);
    EXPECT_EQ(w.StatBar->PanelWidth(0), 400);
    EXPECT_EQ(w.StatBar->PanelWidth(1), 180);
    EXPECT_EQ(w.StatBar->PanelWidth(2), 180);
    EXPECT_EQ(w.StatBar->PanelWidth(3), 50);
    EXPECT_EQ(w.StatBar->PanelText(3), QStringLiteral("Version: 1.0.0"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Meter Transfer"));

    // Not shown yet, so no frame: the window's size is the outer size.
    EXPECT_EQ(w.width(), 1024);
    // Before showing, only the height rule applies, computed from the screen's height.
    EXPECT_EQ(w.height(), MainWindowHeight(w.screen()->geometry().height()));

    // Shown, the frame and title bar count: the outer size follows the rule, and the whole
    // window is centred on the screen.
    w.show();
    // Frame geometry becomes real only after the platform decorates the window, so this waits for
    // the frame to differ from the client geometry.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        QApplication::processEvents();
        return w.frameGeometry().size() != w.geometry().size();
    }, std::chrono::seconds(5))) << "the platform gave the window no frame";
    QApplication::processEvents();
    const QRect screen = w.screen()->geometry();
    EXPECT_EQ(w.frameGeometry().size(), QSize(1024, MainWindowHeight(screen.height())));
    // Centred; the test platform shifts a frame that starts left of its screen (the window is
    // wider than that screen) by its border's width.
    EXPECT_EQ(w.frameGeometry().center().y(), screen.center().y());
    EXPECT_NEAR(w.frameGeometry().center().x(), screen.center().x(), 2);

    // The clock ticks once a second. TimerTimer is called directly, so the test need not wait a
    // second to see panel 2 filled.
    EXPECT_TRUE(w.Timer->isActive());
    EXPECT_EQ(w.Timer->interval(), 1000);
    w.TimerTimer(w.Timer);
    EXPECT_FALSE(w.StatBar->PanelText(2).isEmpty());
    // A fresh window is not reading, and both counters start at zero.
    EXPECT_FALSE(w.lb_StartRead);
    EXPECT_EQ(w.iCurrentCount, 0);
    EXPECT_EQ(w.iTotalCount, 0);
}

TEST(StatusBar, WithAnIntervalAPanelShowsItsLatestTextOncePerIntervalAndAllAtOnceWhenSwitchedOff)
{
    TStatusBar bar({120, 120});
    // An interval of 600000 ms is far longer than the test, so only the first text can reach the
    // label.
    bar.SetRefreshInterval(600000);
    bar.SetPanelText(0, QStringLiteral("1/1")); // after a quiet time: at once
    bar.SetPanelText(0, QStringLiteral("2/2"));
    bar.SetPanelText(0, QStringLiteral("3/3"));
    EXPECT_EQ(bar.PanelText(0), QStringLiteral("3/3"));
    // PanelText returns the latest text at once, while the visible label still holds the first one
    // shown after the quiet time.
    EXPECT_EQ(bar.PanelLabel(0)->text(), QStringLiteral("1/1"));
    // Switching the interval off flushes the latest pending text to the label immediately.
    bar.SetRefreshInterval(0);
    EXPECT_EQ(bar.PanelLabel(0)->text(), QStringLiteral("3/3"));

    bar.SetRefreshInterval(500);
    bar.SetPanelText(0, QStringLiteral("4/4"));
    // With a 500 ms interval, the new text is held back at first and appears on the label within
    // the wait.
    EXPECT_EQ(bar.PanelLabel(0)->text(), QStringLiteral("3/3"));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return bar.PanelLabel(0)->text() == QStringLiteral("4/4"); },
                                       std::chrono::seconds(10)));
}

TEST_F(MainWindow, ClockShowsMinutesNotMonths)
{
    // DateFormatStr is a global, so it is saved and restored to keep other tests unaffected.
    const QString saved = DateFormatStr;
    DateFormatStr = QStringLiteral("yyyy/mm/dd");
    const platform::OleDate moment = *platform::EncodeDateTime(2026, 3, 9, 14, 5, 9);
    // "mm" in the date format is the month. The time part is fixed to two-digit hours, minutes and
    // seconds, so 14:05:09 keeps its minutes.
    EXPECT_EQ(TfrmMain::ClockText(moment), QStringLiteral("2026/03/09 14:05:09"));
    DateFormatStr = QStringLiteral("d/m/yy");
    // Even with unpadded date parts, the hour is padded: 7:30 shows as 07:30:00.
    EXPECT_EQ(TfrmMain::ClockText(*platform::EncodeDateTime(2026, 12, 8, 7, 30, 0)), QStringLiteral("8/12/26 07:30:00"));
    DateFormatStr = saved;
}

TEST_F(MainWindow, HintOfAButtonReplacesPanelZeroAndLeavingItEmptiesIt)
{
    TfrmMain &w = Create();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.StatBar->SetPanelText(0, QStringLiteral("Received 12 records."));
    // Sending the status-tip event directly stands in for the hover. The button's own tip, "Clear
    // Data", replaces whatever panel 0 held.
    QStatusTipEvent enter(w.btnClear->statusTip());
    QApplication::sendEvent(w.btnClear, &enter);
    EXPECT_EQ(w.StatBar->PanelText(0), QStringLiteral("Clear Data"));
    // An empty status tip is what a widget sends when the pointer leaves it, and it empties panel
    // 0.
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(w.btnClear, &leave);
    EXPECT_EQ(w.StatBar->PanelText(0), QString());
    // The panels stay where they are (a plain status bar would hide them for a message).
    EXPECT_TRUE(w.StatBar->PanelLabel(3)->isVisible());
    EXPECT_EQ(w.StatBar->currentMessage(), QString());

    // Highlighting a menu item, which has no hint of its own, empties the panel too.
    w.StatBar->SetPanelText(0, QStringLiteral("Received 12 records."));
    // The menu item has no status tip, so highlighting it sends an empty tip, which clears panel
    // 0.
    w.mnuClear->showStatusText(w.MainMenu);
    EXPECT_EQ(w.StatBar->PanelText(0), QString());

    // The same through the mouse.
    QTest::mouseMove(w.btnExit);
    // Real mouse moves arrive through the event loop, so each check waits for panel 0 to follow
    // the pointer.
    ASSERT_TRUE(WaitUntil([&] { return w.StatBar->PanelText(0) == QStringLiteral("Exit"); }));
    QTest::mouseMove(w.GridRec->viewport());
    ASSERT_TRUE(WaitUntil([&] { return w.StatBar->PanelText(0).isEmpty(); }));
}

TEST_F(MainWindow, EveryWayOfClosingAsksAndNoKeepsTheWindow)
{
    TfrmMain &w = Create();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // Three No answers, one for each way of closing; if any of them skipped the question, the box
    // count below would not be 3.
    fixture_.dialogs.boxAnswers = {platform::IDNO, platform::IDNO, platform::IDNO};
    EXPECT_FALSE(w.close());                 // the title bar's close box
    w.btnExit->click();
    w.mnuExit->trigger();
    EXPECT_TRUE(w.isVisible());
    // close() returning false and the window staying visible show that No cancels each of the
    // three ways.
    ASSERT_EQ(fixture_.dialogs.boxes.size(), 3u);
    for (const auto &box : fixture_.dialogs.boxes) {
        EXPECT_EQ(box.text, QStringLiteral("Are you sure you want to quit?"));
        EXPECT_EQ(box.caption, QStringLiteral("Warning Message"));
        // The low four bits of the style hold the button set, which must be Yes/No.
        EXPECT_EQ(box.style & 0x0F, platform::MB_YESNO);
    }

    // A single Yes through the Exit menu closes the window, and exactly one more box was shown.
    fixture_.dialogs.boxAnswers = {platform::IDYES};
    w.mnuExit->trigger();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(fixture_.dialogs.boxes.size(), 4u);
}

TEST_F(MainWindow, TransferMessagesSwitchTheFourCommandsAndReportTheTotal)
{
    TfrmMain &w = Create();
    // These eight commands switch together; Start and its menu item are not among them, so a
    // transfer can always be stopped.
    const QList<QObject *> commands{w.btnClear, w.btnExportExcel, w.btnExportCSV, w.btnExit,
                                    w.mnuClear, w.mnuExportExcel, w.mnuExportCSV, w.mnuExit};
    auto enabled = [](QObject *o) { return o->property("enabled").toBool(); };

    // Non-zero values are set first, so the resets below are visible.
    w.iCurrentCount = 5;
    w.iTotalCount = 17;
    // With wParam 0 the eight commands are disabled, Start stays enabled, iCurrentCount returns to
    // 0 and panel 0 shows "Start".
    PostToWindow(WM_TRANSFER_STATE, 0);
    for (QObject *command : commands)
        EXPECT_FALSE(enabled(command)) << qPrintable(command->objectName());
    EXPECT_TRUE(w.btnStart->isEnabled());
    EXPECT_TRUE(w.mnuStart->isEnabled());
    EXPECT_EQ(w.iCurrentCount, 0);
    EXPECT_EQ(w.StatBar->PanelText(0), QStringLiteral("Start"));

    // The queue status message changes nothing.
    PostToWindow(WM_QUEUE_STATUS, 3);
    // Panel 0 still holds the text from the previous message.
    EXPECT_EQ(w.StatBar->PanelText(0), QStringLiteral("Start"));

    // iCurrentCount is set again so the end message's reset can be seen; iTotalCount stays 17.
    w.iCurrentCount = 2;
    // wParam 1 re-enables the commands and reports the stored total: iTotalCount 17 gives
    // "Received 17 records.".
    PostToWindow(WM_TRANSFER_STATE, 1);
    for (QObject *command : commands)
        EXPECT_TRUE(enabled(command)) << qPrintable(command->objectName());
    EXPECT_EQ(w.StatBar->PanelText(0), QStringLiteral("Received 17 records."));
    EXPECT_EQ(w.iCurrentCount, 0);
    EXPECT_EQ(w.iTotalCount, 17);
    // Reading was off: the end message does not switch it on.
    EXPECT_FALSE(w.lb_StartRead);
    EXPECT_EQ(w.StatBar->PanelText(1), QString());
}

#ifndef _WIN32 // reads from a pseudo-terminal as the meter's port (Linux only)
TEST_F(MainWindow, StartAndStopOpenAndCloseThePortAndChangeTheCaptions)
{
    // The pseudo-terminal is linked as COM7 in the ports folder before the window is made, so the
    // port the window opens exists.
    uitest::MeterPort port(fixture_.PortsFolder(), 7);
    TfrmMain &w = Create();
    // A real click goes through the same slot a user triggers.
    w.btnStart->click();
    EXPECT_TRUE(w.lb_StartRead);
    EXPECT_TRUE(w.HBReader->Comm()->PortOpen());
    // The reader posts its messages to the main window's handle.
    EXPECT_EQ(w.HBReader->PHwnd(), w.Handle());
    EXPECT_EQ(w.btnStart->text(), QStringLiteral("Stop"));
    EXPECT_EQ(w.btnStart->statusTip(), QStringLiteral("Stop"));
    EXPECT_EQ(w.mnuStart->text(), QStringLiteral("Stop"));
    // The icon is compared by cache key, so Start and Stop must reuse the image list's own icons
    // rather than copies.
    EXPECT_EQ(w.btnStart->icon().cacheKey(), w.MainToolBarImg->Icon(TImageList::kStop).cacheKey());
    EXPECT_EQ(w.StatBar->PanelText(0), QStringLiteral("Start downloading..."));
    EXPECT_EQ(w.StatBar->PanelText(1), QStringLiteral("COM 7"));
    // Start resets the result view's order to FID, that is, storage order.
    EXPECT_EQ(DM->qryResultLog->Sort(), QStringLiteral("FID"));

    // The menu item and the button share one handler, so the menu's Stop closes the port the
    // button opened.
    w.mnuStart->trigger();
    EXPECT_FALSE(w.lb_StartRead);
    EXPECT_FALSE(w.HBReader->Comm()->PortOpen());
    EXPECT_EQ(w.btnStart->text(), QStringLiteral("Start"));
    EXPECT_EQ(w.mnuStart->text(), QStringLiteral("Start"));
    EXPECT_EQ(w.btnStart->icon().cacheKey(), w.MainToolBarImg->Icon(TImageList::kStart).cacheKey());
    EXPECT_EQ(w.StatBar->PanelText(0), QStringLiteral("Stop"));
    EXPECT_EQ(w.StatBar->PanelText(1), QString());
}
#endif

TEST_F(MainWindow, StartWithoutAPortRaisesTheTranslatedErrorAndLeavesStart)
{
    const QString english = QStringLiteral("Meter is not connected correctly. Before attempting the data transfer "
                                           "again, please disconnect the meter and then reconnect.");
    const QString german = QStringLiteral("Messgerät ist nicht richtig angeschlossen. Bitte trennen und neu verbinden.");
    // Each line of the language file is English text, "=", and its translation; the file's lines
    // cover the error message, Stop and Start.
    fixture_.AddLanguageFile(1031, {english + QStringLiteral("=") + german, QStringLiteral("Stop=Anhalten"),
                                    QStringLiteral("Start=Starten")});
    GlobalOption.LanguageID = 1031;
    // Port 9 has no link in the ports folder, so opening it fails.
    GlobalOption.MeterSet.CommPort = 9;   // no link, no device
    TfrmMain &w = Create();
    ASSERT_EQ(w.btnStart->text(), QStringLiteral("Starten"));

    // Called directly, the handler lets the comms error escape, and its message is already
    // translated to German.
    try {
        w.btnStartClick(w.btnStart);
        FAIL() << "the port opened";
    } catch (const ECommsError &error) {
        EXPECT_EQ(error.message(), german);
    }
    // The window is as before the press, so the next press tries again; pressed as a user
    // does, the error reaches the error box and goes no further.
    const QString panel0 = w.StatBar->PanelText(0);
    // Each pass checks that the window is unchanged, then clicks as a user would. The click is
    // expected to catch the error and show it in an error box, one more box per press.
    for (int press = 0; press < 2; ++press) {
        EXPECT_FALSE(w.lb_StartRead);
        EXPECT_EQ(w.btnStart->text(), QStringLiteral("Starten"));
        EXPECT_EQ(w.mnuStart->text(), QStringLiteral("Starten"));
        EXPECT_EQ(w.StatBar->PanelText(0), panel0);
        EXPECT_EQ(w.StatBar->PanelText(1), QString());
        EXPECT_FALSE(w.HBReader->Comm()->PortOpen());
        EXPECT_NO_THROW(w.btnStart->click());
        ASSERT_EQ(fixture_.dialogs.errors.size(), static_cast<std::size_t>(press + 1));
        EXPECT_EQ(fixture_.dialogs.errors.back(), german);
    }
}

TEST_F(MainWindow, HelpItemsShowTheAboutBoxAndOpenTheGuide)
{
    TfrmMain &w = Create();
    int beeps = 0;
    // The beep callback is replaced so the test can count the beeps the guide lookup makes when no
    // guide file is found.
    SetUserGuideBeep([&] { ++beeps; });
    w.mnuUser->trigger();   // no guide in the test's program folder
    EXPECT_EQ(beeps, 1);
    // An empty callback is installed again, so later tests do not call the lambda after this test
    // ends.
    SetUserGuideBeep({});

    // Without an About box the item does nothing.
    ASSERT_EQ(FrmAbout, nullptr);
    w.mnuAbout->trigger();

    // A local About box is installed as the global the menu item uses, and cleared again before
    // the box goes out of scope.
    TFrmAbout about(&w);
    FrmAbout = &about;
    bool shown = false;
    // The zero-delay timer fires once the event loop runs, which here happens inside the menu's
    // handling. It records whether the box was visible and then accepts it, so trigger returns.
    QTimer::singleShot(0, &about, [&] {
        shown = about.isVisible();
        about.accept();
    });
    w.mnuAbout->trigger();
    FrmAbout = nullptr;
    EXPECT_TRUE(shown);
    EXPECT_FALSE(about.isVisible());
}

} // namespace
