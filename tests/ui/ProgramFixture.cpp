/*
 * Builds the temporary world every UI test runs in. The constructor lays down an install tree,
 * points the program's folders at it, fixes a US English regional locale and installs the
 * translation walk. Tests then call CreateDataModule before CreateWindow, and optionally
 * CreateAboutBox, which needs the window. The destructor tears these down in the reverse order and
 * resets GlobalOption, so each test starts from default settings. MeterRecord produces the byte
 * stream a meter would send. StoredRecIDs reads the database through a connection of its own, so
 * it sees only what was really written to the file.
 */
#include "ProgramFixture.h"

#include "shell/Folders.h"
#include "shell/Settings.h"
#include "platform/RegionalSettings.h"
#include "store/DataModule.h"
#include "store/DatabaseConnection.h"
#include "store/ResultLogSchema.h"
#include "store/ResultView.h"
#include "support/install/InstallTree.h"
#include "ui/FrmAbout.h"
#include "ui/TfrmMain.h"
#include "ui/TranslationWalk.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace uitest {

QByteArray MeterRecord(const QString &dateTime, int id, const QString &hb, const QString &hct)
{
    // The ID is zero-padded to four digits (id 7 gives "ID: 0007"). Every line ends in CRLF, and a
    // blank line closes the record.
    const QString text = dateTime + QStringLiteral("\r\nID: %1\r\n").arg(id, 4, 10, QLatin1Char('0'))
                         + QStringLiteral("HB: ") + hb + QStringLiteral("\r\nHCT: ") + hct
                         + QStringLiteral("\r\n\r\n");
    return text.toLatin1();
}

ProgramFixture::ProgramFixture(bool shippedLanguages)
{
    // Without a usable temporary folder none of the paths below would exist, so construction stops
    // here.
    if (!root_.isValid())
        throw std::runtime_error("no temporary folder");
    const QString root = root_.path();
    const testsupport::InstallTree tree(root, {QStringLiteral("-"), {}, shippedLanguages});
    QDir().mkpath(root + QStringLiteral("/appdata"));
    SetupFolders(tree.Program(), root + QStringLiteral("/appdata"));
#ifdef _WIN32
    // On Windows the data folder is the program drive's \KELODATA; the tree lies in a
    // temporary folder, not at a drive's root, so the data folder is pointed at the tree's, as
    // an installation on a drive of its own has it, and the settings are read from there.
    DataPath = root + QStringLiteral("/KELODATA");
    LoadSettings();
#endif
    // Fixed to US English so that formatted numbers and dates do not depend on the machine running
    // the tests.
    platform::SetRegionalLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    ui::InstallTranslationWalk();
}

ProgramFixture::~ProgramFixture()
{
    // The window and About box go first; the header notes the window needs the data module.
    DestroyWindow();
    dm_.reset();
    platform::ResetRegionalLocale();
    // Settings changed by a test (port, language, caption) would otherwise leak into the next
    // test.
    GlobalOption = TGlobalOption();
}

void ProgramFixture::AddLanguageFile(int lcid, const QStringList &lines)
{
    // The language folder is named by its numeric LCID, for example bin/1031.
    const QString folder = root_.path() + QStringLiteral("/bin/%1").arg(lcid);
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/KELO_HB_METER.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write a language file");
    // The file starts with the UTF-8 byte order mark, then a header line carrying the LCID; every
    // line ends in CRLF.
    QByteArray bytes = "\xEF\xBB\xBF";
    bytes += QStringLiteral("!LanguageID=%1\r\n").arg(lcid).toUtf8();
    for (const QString &line : lines)
        bytes += line.toUtf8() + "\r\n";
    file.write(bytes);
}

TDM &ProgramFixture::CreateDataModule()
{
    // The flag is raised first, so the check below fails only if constructing TDM lowers it.
    DatabaseOpened = true;
    dm_ = std::make_unique<TDM>();
    if (!DatabaseOpened)
        throw std::runtime_error("the test database did not open");
    return *dm_;
}

void ProgramFixture::DestroyDataModule()
{
    dm_.reset();
}

TfrmMain &ProgramFixture::CreateWindow()
{
    window_ = std::make_unique<TfrmMain>();
    return *window_;
}

TFrmAbout &ProgramFixture::CreateAboutBox()
{
    about_ = std::make_unique<TFrmAbout>(window_.get());
    FrmAbout = about_.get();
    return *about_;
}

void ProgramFixture::DestroyWindow()
{
    // The global is cleared only when it points at this fixture's box, so it is not left dangling
    // after the reset below.
    if (FrmAbout == about_.get())
        FrmAbout = nullptr;
    // The About box is a child of the window, so it is released before the window to avoid a
    // second deletion by its Qt parent.
    about_.reset();
    window_.reset();
}

QString ProgramFixture::PortsFolder() const
{
    return DataPath + QStringLiteral("/ports");
}

QString ProgramFixture::DatabasePath() const
{
    return DataPath + QStringLiteral("/data/HB_data1.dat");
}

QString ProgramFixture::LogPath() const
{
    return AppDataPath + QStringLiteral("HB.dbg");
}

QStringList StoredRecIDs(const QString &databasePath)
{
    store::DatabaseConnection connection;
    connection.Open(databasePath, store::DatabasePassword());
    store::ResultView view(connection);
    view.Open();
    // Sorting by FID gives insertion order, which the tests compare against. An empty table yields
    // an empty list.
    view.SetSort(QStringLiteral("FID"));
    QStringList ids;
    for (int i = 0; i < view.RecordCount(); ++i)
        ids << view.Text(i, static_cast<int>(store::ResultColumn::fRecID));
    return ids;
}

} // namespace uitest
