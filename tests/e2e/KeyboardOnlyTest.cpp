// The real program on a virtual screen (Xvfb), worked with key presses only (xdotool): the
// File menu opened with F10 starts a download from the meter simulator, F5 stops reading, the
// export key writes a CSV file through the save dialog, the quit key and Enter end the program.

#include "ProgramFixture.h"
#include "VirtualScreen.h"

#include "support/Prerequisites.h"
#include "support/TestSupport.h"
#include "support/install/InstallTree.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

class KeyboardOnly : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KELO_REQUIRE_INSTALLED(testsupport::MissingProgram(QStringLiteral("xdotool")));
        KELO_REQUIRE_INSTALLED(testsupport::MissingProgram(QStringLiteral("Xvfb")));
        ASSERT_FALSE(screen_.Display().isEmpty()) << "Xvfb did not start";
    }

    // Runs xdotool with these arguments on the virtual screen; its output.
    QString Xdotool(const QStringList &arguments)
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), screen_.Display());
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(30000);
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }
    // Presses keys in the window that has the keyboard focus.
    void Keys(const QStringList &keys) { Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys); }
    // Waits for a visible window whose title contains name and gives the newest such window
    // the keyboard focus. (There is no window manager to do it when a window opens or closes.)
    bool FocusWindow(const QString &name, std::chrono::milliseconds timeout = 30s)
    {
        qulonglong newest = 0;
        const bool found = WaitUntil(
            [&] {
                const QString windows =
                    Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name});
                for (const QString &window : windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    newest = std::max(newest, window.toULongLong());
                return newest != 0;
            },
            timeout);
        if (found)
            Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(newest)});
        return found;
    }

    e2etest::VirtualScreen screen_;
    QTemporaryDir tmp_;
};

TEST_F(KeyboardOnly, DownloadExportAndQuit)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), screen_.Display());
    e2etest::ProgramWithMeter session(tmp_.path(), environment, 6);
    QProcess &program = session.Program();
    const testsupport::InstallTree &tree = session.Tree();
    ASSERT_TRUE(FocusWindow(QStringLiteral("Pellion"))) << program.readAll().toStdString();

    // F10 opens the File menu, whose first command is Start; Enter runs it.
    Keys({QStringLiteral("F10"), QStringLiteral("Return")});
    QStringList stored;
    EXPECT_TRUE(WaitUntil(
        [&] {
            stored = uitest::StoredRecIDs(tree.Database());
            return stored.size() == 6;
        },
        30s))
        << stored.join(u' ').toStdString();

    // F5 stops reading. The CSV export: the save dialog takes the typed path, the success box
    // closes with Enter. (xdotool presses Shift for a capital letter.)
    const QString csv = tmp_.filePath(QStringLiteral("results.csv"));
    // The exports are enabled again once the transfer's end is reported, a moment after the
    // last record: the key is pressed until the dialog comes.
    Keys({QStringLiteral("F5")});
    bool dialog = false;
    for (int attempt = 0; attempt < 10 && !dialog; ++attempt) {
        Keys({QStringLiteral("ctrl+E")});
        dialog = FocusWindow(QStringLiteral("Export to CSV File"), 2s);
    }
    ASSERT_TRUE(dialog);
    Keys({QStringLiteral("ctrl+a")});
    Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), csv});
    Keys({QStringLiteral("Return")});
    EXPECT_TRUE(WaitUntil([&] { return QFileInfo(csv).size() > 0; }, 10s));
    ASSERT_TRUE(FocusWindow(QStringLiteral("Message")));
    Keys({QStringLiteral("Return")});
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().count('\n'), 7);   // the titles and six rows

    // The quit key asks; Enter answers Yes and the program ends.
    ASSERT_TRUE(FocusWindow(QStringLiteral("Pellion")));
    Keys({QStringLiteral("ctrl+q")});
    ASSERT_TRUE(FocusWindow(QStringLiteral("Warning")));
    Keys({QStringLiteral("Return")});
    EXPECT_TRUE(program.waitForFinished(20000)) << program.readAll().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
}

} // namespace
