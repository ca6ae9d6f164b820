// The Windows build's program under Wine, downloading from the Linux meter simulator through
// Wine's COM5 (a link in the prefix's dosdevices folder to the simulator's pseudo-terminal);
// then this Linux build opens the database file the Windows program wrote and reads the rows.
// The Windows program is the Start-pressing driver (tests/program/driver), which ends once the
// transfer is over. Needs the windows preset built (scripts/test builds it before this runs).

#include "ProgramFixture.h"
#include "WineSupport.h"

#include "support/Prerequisites.h"
#include "support/TestSupport.h"
#include "support/install/InstallTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using winetest::CopyWindowsPrograms;
using winetest::DosDevice;

const QString kPrefix = winetest::WindowsBuild() + QStringLiteral("/wineprefix");

TEST(WindowsBuild, DownloadUnderWineIsStoredAndTheLinuxBuildReadsTheRows)
{
    const QString program = winetest::WindowsBuild() + QStringLiteral("/bin/program_press_start.exe");
    KELO_REQUIRE_INSTALLED(QFileInfo::exists(program) ? QString()
                                                      : program + QStringLiteral(" is missing: build the windows preset "
                                                                                 "(scripts/test does)"));
    KELO_REQUIRE_INSTALLED(testsupport::MissingProgram(QStringLiteral("/usr/lib/wine/wine64")));

    // The installation on its own drive K:, so that the program's data folder (its drive's
    // \KELODATA) is the tree's; the settings name COM5.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QFile defaults(QStringLiteral(KELO_SOURCE_DIR "/data/HBAPP.INI"));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    QByteArray settings = defaults.readAll();
    ASSERT_TRUE(settings.contains("\nPort=5"));
    testsupport::InstallTree tree(tmp.path() + QStringLiteral("/drive"),
                                  {QStringLiteral("-"), settings, /*languages*/ true});
    ASSERT_TRUE(CopyWindowsPrograms(tree.Root() + QStringLiteral("/bin")));
    const DosDevice drive(kPrefix, QStringLiteral("k:"), tree.Root());
    ASSERT_TRUE(drive.Made());

    ASSERT_NO_FATAL_FAILURE(winetest::DownloadOverCom5(kPrefix, QStringLiteral("K:\\bin\\program_press_start.exe"), 12));

    // The Linux build reads the file the Windows program wrote, with the same key.
    QStringList expected;
    for (int id = 1; id <= 12; ++id)
        expected << QString::number(id);
    EXPECT_EQ(uitest::StoredRecIDs(tree.Database()), expected);
}

} // namespace
