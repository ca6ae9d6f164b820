// The Debian package as an administrator meets it: the files it lays down, its maintainer
// scripts and desktop files as their validators see them, and, in temporary roots, the data
// folder its postinst makes, the program it installs started by a member of the group (and by
// someone who is not), and installing, upgrading, removing and purging it with dpkg.
//
// Installing needs root (dpkg, the group, the files' owners); as another user those tests are
// skipped and say so.
#include "i18n/HashLangFileStorage.h"
#include "i18n/TranslateText.h"
#include "platform/IniFile.h"
#include "program/WindowTitleBeacon.h"
#include "store/DatabaseConnection.h"
#include "store/ResultLogSchema.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using testsupport::WaitUntil;

namespace {

// Both paths come from compile definitions. kData is absolute, so data() below appends it to the
// temporary root to get the same folder inside that root.
const QString kPackage = QStringLiteral(KELO_DEB_FILE);
const QString kSource = QStringLiteral(KELO_SOURCE_DIR);
const QString kData = QStringLiteral("/var/opt/kelo-hb-meter/KELODATA");
// The user who starts the program in the tests: nobody, a member of the group or not.
constexpr unsigned kNurse = 65534;

// What RunTool reports. exitCode stays -1 when the tool could not start or did not exit normally,
// so a crash never reads as success.
struct Result
{
    int exitCode = -1;
    QByteArray output;   // standard output and error together
};

// Starts the tool, waits up to 10 s for it to start and up to 120 s for it to finish, then returns
// its exit code with everything it printed. When it cannot start (for example, because it is not
// installed), the output holds Qt's error string instead.
Result RunTool(const QString &program, const QStringList &arguments,
           const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merged, so that one readAll after the end collects both streams.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {-1, process.errorString().toUtf8()};
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

// Evaluates its argument once and expects exit code 0, printing the tool's output when that fails.
// The do/while makes the macro a single statement, so it also works after an if.
#define EXPECT_RUNS(result) \
    do { \
        const Result r_ = (result); \
        EXPECT_EQ(r_.exitCode, 0) << r_.output.toStdString(); \
    } while (false)

// Names of the language subfolders in the source tree, sorted by name. Each one is expected to
// have its own pair of files in the package.
QStringList ShippedLanguages()
{
    return QDir(kSource + QStringLiteral("/data/lang")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Permission bits of the path itself (lstat, so a link is not followed), with the setuid, setgid
// and sticky bits kept. A setgid folder with rwx for owner and group reads 02770. A path that
// cannot be stat'ed gives 0, which no expected mode matches.
mode_t ModeOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

// Group of the path itself, not of a link's target.
gid_t GroupOf(const QString &path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_gid;
}

// The package taken apart once: its files under root, its control files under control.
class Package : public ::testing::Test
{
protected:
    // Runs once for all Package tests: -x unpacks the package's files into Root(), and -e unpacks
    // its control files (control, postinst, postrm) into Control().
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(QFileInfo(kPackage).isFile()) << "no package at " << kPackage.toStdString();
        tmp = new QTemporaryDir;
        EXPECT_RUNS(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), kPackage, Root()}));
        EXPECT_RUNS(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), kPackage, Control()}));
    }
    // Deleting the temporary folder removes both extracted trees.
    static void TearDownTestSuite()
    {
        delete tmp;
        tmp = nullptr;
    }
    static QString Root() { return tmp->path() + QStringLiteral("/root"); }
    static QString Control() { return tmp->path() + QStringLiteral("/control"); }
    // Value of a control field: the rest of the first line of the control file that starts with
    // the name followed by ": ", or nothing when no line does. The file is read again at each
    // call.
    static QString Field(const QString &name)
    {
        const QString control = QString::fromUtf8(testsupport::ReadFileBytes(Control() + QStringLiteral("/control")));
        for (const QString &line : control.split(QLatin1Char('\n'))) {
            if (line.startsWith(name + QStringLiteral(": ")))
                return line.mid(name.size() + 2);
        }
        return {};
    }

    // Made in SetUpTestSuite, deleted in TearDownTestSuite, and shared by every Package test.
    static QTemporaryDir *tmp;
};

QTemporaryDir *Package::tmp = nullptr;

TEST_F(Package, LaysDownTheInstallTreeWithOnlyItsCommandOnThePath)
{
    // File and Program are regular files that must have modes 0644 and 0755. Link is a symbolic
    // link whose target is compared as written.
    enum Kind { File, Program, Link };
    struct Entry
    {
        QString path;
        Kind kind;
        QString target;   // of a link
    };
    QList<Entry> entries = {
        {"opt/kelo-hb-meter/bin/KELO_HB_METER", Program, {}},
        {"opt/kelo-hb-meter/bin/make-db", Program, {}},
        {"opt/kelo-hb-meter/bin/meter-sim", Program, {}},
        {"opt/kelo-hb-meter/defaults/HBAPP.INI", File, {}},
        {"opt/kelo-hb-meter/KELODATA", Link, kData},
        {"usr/bin/kelo-hb-meter", Link, "/opt/kelo-hb-meter/bin/KELO_HB_METER"},
        {"usr/lib/udev/rules.d/60-kelo-hb-meter.rules", File, {}},
        {"usr/share/applications/kelo-hb-meter.desktop", File, {}},
        {"usr/share/icons/hicolor/scalable/apps/kelo-hb-meter.svg", File, {}},
        {"usr/share/man/man1/kelo-hb-meter.1.gz", File, {}},
        {"usr/share/doc/kelo-hb-meter/copyright", File, {}},
        {"usr/share/doc/kelo-hb-meter/changelog.gz", File, {}},
    };
    // The PNG icon in each of its four sizes.
    for (const char *size : {"16x16", "32x32", "48x48", "256x256"})
        entries.append({QStringLiteral("usr/share/icons/hicolor/%1/apps/kelo-hb-meter.png").arg(size), File, {}});
    const QStringList languages = ShippedLanguages();
    // The count pins the shipped languages, so adding or dropping one fails here instead of
    // silently changing the package.
    ASSERT_EQ(languages.size(), 10);
    for (const QString &lcid : languages) {
        // Each language brings the program's text file and its user guide, in its own folder under
        // bin.
        entries.append({QStringLiteral("opt/kelo-hb-meter/bin/%1/KELO_HB_METER.txt").arg(lcid), File, {}});
        entries.append({QStringLiteral("opt/kelo-hb-meter/bin/%1/UserGuide.pdf").arg(lcid), File, {}});
    }
    for (const Entry &entry : entries) {
        SCOPED_TRACE(entry.path.toStdString());
        const QFileInfo info(Root() + QLatin1Char('/') + entry.path);
        switch (entry.kind) {
        case Link:
            // Links in the extracted tree point at absolute paths on an installed system, which
            // need not exist here, so only the target text is checked.
            ASSERT_TRUE(info.isSymLink());
            EXPECT_EQ(info.symLinkTarget(), entry.target);
            break;
        case File:
        case Program:
            // isFile follows links, so a link to a file has to be excluded explicitly.
            ASSERT_TRUE(info.isFile() && !info.isSymLink());
            EXPECT_GT(info.size(), 0);
            EXPECT_EQ(ModeOf(info.filePath()), entry.kind == Program ? 0755u : 0644u);
            break;
        }
    }
    // Only the one command may be on the path. System is in the filter so that a link whose target
    // does not exist in the extracted tree is still listed.
    EXPECT_EQ(QDir(Root() + QStringLiteral("/usr/bin")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList{"kelo-hb-meter"});
    // Exactly one metainfo file; the validator test finds it again by the same pattern.
    EXPECT_EQ(QDir(Root() + QStringLiteral("/usr/share/metainfo")).entryList({"*.metainfo.xml"}).size(), 1);
    // The data folder is the postinst's to make, never a file of the package.
    EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/var")));
}

TEST_F(Package, DependsOnTheLibrariesTheProgramLoadsAndTheToolsItsScriptsRun)
{
    // The check is by substring, so a name followed by a version constraint, or standing among
    // alternatives, still passes.
    const QString depends = Field(QStringLiteral("Depends"));
    for (const char *name : {"libqt6widgets6", "libqt6svg6", "libsqlcipher0", "libminizip1", "libudev1", "libasound2", "qt6-qpa-plugins",
                             "qt6-translations-l10n",
                             "adduser", "passwd"})
        EXPECT_TRUE(depends.contains(QLatin1String(name))) << name << " missing in: " << depends.toStdString();
    EXPECT_EQ(Field(QStringLiteral("Package")), QStringLiteral("kelo-hb-meter"));
}

TEST_F(Package, ScriptsAndDesktopFilesPassTheirValidators)
{
    // Path of the first metainfo file in the extracted tree, in name order.
    const QString metainfo = QDir(Root() + QStringLiteral("/usr/share/metainfo")).filePath(
        QDir(Root() + QStringLiteral("/usr/share/metainfo")).entryList({"*.metainfo.xml"}).value(0));
    // Each check is a program and its arguments; the last argument is the file checked, and it
    // names the check in the trace.
    const struct
    {
        QString program;
        QStringList arguments;
    } checks[] = {
        {"sh", {"-n", Control() + "/postinst"}},
        {"sh", {"-n", Control() + "/postrm"}},
        // Hints are suggestions (MedicalSoftware "could be extended"); warnings count.
        {"desktop-file-validate", {"--no-hints", Root() + "/usr/share/applications/kelo-hb-meter.desktop"}},
        {"appstreamcli", {"validate", "--no-net", "--no-color", metainfo}},
    };
    for (const auto &check : checks) {
        SCOPED_TRACE((check.program + QLatin1Char(' ') + check.arguments.last()).toStdString());
        const Result result = RunTool(check.program, check.arguments);
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        // appstreamcli prints a report even when validation passes, so only its exit code counts.
        // The other tools must print nothing, which turns any warning from desktop-file-validate
        // into a failure.
        if (check.program != QStringLiteral("appstreamcli")) {
            EXPECT_EQ(result.output, QByteArray());
        }
    }
    // dpkg runs the maintainer scripts directly, so both must be executable.
    for (const char *script : {"postinst", "postrm"})
        EXPECT_EQ(ModeOf(Control() + QLatin1Char('/') + QLatin1String(script)), 0755u) << script;
}

// A temporary root as dpkg --root needs it: its own package database and group file.
class InstalledPackage : public ::testing::Test
{
protected:
    // Builds the smallest root that dpkg --root works in: its package database files, plus group
    // and gshadow files that the postinst adds its group to.
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing the package into a temporary root needs root";
        ASSERT_TRUE(tmp_.isValid());
        // The program runs as another user, who must reach the root.
        ASSERT_EQ(::chmod(QFile::encodeName(tmp_.path()).constData(), 0755), 0);
        // dpkg expects its info and updates folders. home and run become the nurse's HOME and
        // XDG_RUNTIME_DIR.
        for (const char *folder : {"root/etc", "root/var/lib/dpkg/info", "root/var/lib/dpkg/updates", "home", "run"})
            ASSERT_TRUE(QDir(tmp_.path()).mkpath(QLatin1String(folder)));
        // Only root and nogroup are listed (nogroup has the nurse's number), so groupId finds
        // kelohb only after the postinst has added it.
        testsupport::WriteFileBytes(root() + "/etc/group", "root:x:0:\nnogroup:x:65534:\n");
        testsupport::WriteFileBytes(root() + "/etc/gshadow", "root:*::\nnogroup:*::\n");
        // Empty status and available files make an empty package database, so this package is the
        // only one dpkg knows in the root.
        testsupport::WriteFileBytes(root() + "/var/lib/dpkg/status", {});
        testsupport::WriteFileBytes(root() + "/var/lib/dpkg/available", {});
        // Owned by the nurse with mode 0700. The program, running as the nurse, writes its home,
        // temporary and runtime files here, and Qt expects a runtime folder to belong to its user
        // with exactly that mode.
        for (const char *folder : {"home", "run"}) {
            const QByteArray path = QFile::encodeName(tmp_.path() + QLatin1Char('/') + QLatin1String(folder));
            ASSERT_EQ(::chown(path.constData(), kNurse, kNurse), 0);
            ASSERT_EQ(::chmod(path.constData(), 0700), 0);
        }
    }
    void TearDown() override
    {
        // A test that ends early may leave the program running; it is killed so that it does not
        // outlive the test.
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    QString root() const { return tmp_.path() + QStringLiteral("/root"); }
    QString data() const { return root() + kData; }
    QString database() const { return data() + QStringLiteral("/data/HB_data1.dat"); }
    QString settings() const { return data() + QStringLiteral("/HBAPP.INI"); }

    // dpkg acting on the temporary root, its maintainer scripts run there with DPKG_ROOT set.
    Result Dpkg(const QStringList &arguments)
    {
        // --force-script-chrootless runs the maintainer scripts without chrooting into the root;
        // DPKG_ROOT tells them where the root is. --force-depends allows the install into a root
        // that has none of the dependencies, and --log=/dev/null leaves the host's dpkg log
        // untouched.
        return RunTool(QStringLiteral("dpkg"), QStringList{QStringLiteral("--root=") + root(),
                                                       QStringLiteral("--force-script-chrootless"),
                                                       QStringLiteral("--force-depends"), QStringLiteral("--log=/dev/null")}
                                               + arguments);
    }

    // Number of the kelohb group, taken from the third field of its line in the root's group file.
    // It is 0 when the group is absent, which the tests treat as missing, since 0 is root's group.
    unsigned groupId() const
    {
        for (const QByteArray &line : testsupport::ReadFileBytes(root() + "/etc/group").split('\n')) {
            if (line.startsWith("kelohb:"))
                return line.split(':').value(2).toUInt();
        }
        return 0;
    }

    // The same package with a later version, for an upgrade.
    QString LaterPackage()
    {
        const QString tree = tmp_.path() + QStringLiteral("/later");
        const QString file = tmp_.path() + QStringLiteral("/later.deb");
        // -R unpacks the files and the DEBIAN control folder together, ready to be built again.
        EXPECT_RUNS(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-R"), kPackage, tree}));
        QByteArray control = testsupport::ReadFileBytes(tree + QStringLiteral("/DEBIAN/control"));
        // Puts an epoch of 99 before the version. dpkg compares the epoch before the rest of the
        // version, so the rebuilt package counts as later.
        control.replace(QByteArray("\nVersion: "), QByteArray("\nVersion: 99:"));
        testsupport::WriteFileBytes(tree + QStringLiteral("/DEBIAN/control"), control);
        // --root-owner-group makes root the owner of every file in the built package, whoever owns
        // the unpacked tree.
        EXPECT_RUNS(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-b"), tree, file}));
        return file;
    }

    // Number of rows in result_log of the installed database, opened with the password from
    // store::DatabasePassword.
    qlonglong storedRows() const
    {
        store::DatabaseConnection connection;
        connection.Open(database(), store::DatabasePassword());
        return connection.QueryText(QStringLiteral("SELECT count(*) FROM result_log")).toLongLong();
    }

    // Starts the installed program as the nurse, offscreen, with or without the group.
    void StartProgram(bool member)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // HOME and TMPDIR point at the nurse's folder so the program writes nowhere outside the
        // temporary folder. Without XDG_DATA_HOME, the data location falls back to a folder under
        // HOME.
        environment.insert(QStringLiteral("HOME"), tmp_.path() + QStringLiteral("/home"));
        environment.remove(QStringLiteral("XDG_DATA_HOME"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
        environment.insert(QStringLiteral("TMPDIR"), tmp_.path() + QStringLiteral("/home"));
        // Offscreen, so the test needs no display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        testsupport::AddChildSanitizerOptions(environment, tmp_.path() + QStringLiteral("/home"));
        program_.setProcessEnvironment(environment);
        // Forwarded, so the program's output appears among the test's own output.
        program_.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString user = QString::number(kNurse);
        // setpriv sets the real and effective user and group to 65534. A member gets kelohb as its
        // only supplementary group; anyone else gets none. The program starts straight from the
        // root's bin folder, not through the usr/bin link.
        program_.start(QStringLiteral("setpriv"),
                       {QStringLiteral("--reuid=") + user, QStringLiteral("--regid=") + user,
                        member ? QStringLiteral("--groups=%1").arg(groupId()) : QStringLiteral("--clear-groups"),
                        QStringLiteral("--"), root() + QStringLiteral("/opt/kelo-hb-meter/bin/KELO_HB_METER")});
        ASSERT_TRUE(program_.waitForStarted(10000)) << program_.errorString().toStdString();
    }
    QString runtime() const { return tmp_.path() + QStringLiteral("/run"); }

    // The beacon of the main window titled as the installed language file of language has it.
    QString windowOf(int language) const
    {
        // Loads the installed KELO_HB_METER.txt for the language id (1031 in the tests) and
        // translates the English title with it. It then asks WindowTitleBeacon for the name that
        // title gets in the nurse's runtime folder.
        THashLangFileStorage storage;
        storage.SetAutoDetect(true);
        storage.SetFileName(QStringLiteral("KELO_HB_METER.txt"));
        storage.SetLanguagePath(root() + QStringLiteral("/opt/kelo-hb-meter/bin"));
        storage.SetCurrentLanguageIndex(FindHSFileLanguageIndex(storage, language));
        const QString english = QStringLiteral("Pellion Hb Hemoglobin Data Transfer Software");
        QString title;
        // A missing or untranslated title fails here, so the test cannot pass with an English
        // window.
        EXPECT_TRUE(storage.GetString(english, title) && !title.isEmpty() && title != english);
        return WindowTitleBeacon::ServerNameFor(title, runtime(), kNurse);
    }

    QTemporaryDir tmp_;
    QProcess program_;
};

TEST_F(InstalledPackage, PostinstMakesTheSharedDataFolderAndAMemberRunsTheProgramFromIt)
{
    // The files as dpkg-deb lays them down, then the postinst run on them.
    EXPECT_RUNS(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), kPackage, root()}));
    EXPECT_RUNS(RunTool(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), kPackage, tmp_.path() + QStringLiteral("/control")}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DPKG_ROOT"), root());
    // The postinst is run by hand with configure, as dpkg runs it on a first install; DPKG_ROOT
    // points it at the temporary root.
    EXPECT_RUNS(RunTool(tmp_.path() + QStringLiteral("/control/postinst"), {QStringLiteral("configure")}, environment));

    const unsigned group = groupId();
    // Fatal, since every group check below compares with this number.
    ASSERT_NE(group, 0u) << "no group kelohb in the root's group file";
    // All three folders must be setgid, so that new files get the group, with rwx for owner and
    // group and nothing for others.
    for (const QString &folder : {data(), data() + QStringLiteral("/data"), data() + QStringLiteral("/ports")}) {
        EXPECT_EQ(ModeOf(folder), 02770u) << folder.toStdString();
        EXPECT_EQ(GroupOf(folder), group) << folder.toStdString();
    }
    // Both files must be readable and writable by owner and group only.
    for (const QString &file : {settings(), database()}) {
        EXPECT_EQ(ModeOf(file), 0660u) << file.toStdString();
        EXPECT_EQ(GroupOf(file), group) << file.toStdString();
    }
    // The settings are a byte-for-byte copy of the shipped default.
    EXPECT_EQ(testsupport::ReadFileBytes(settings()), testsupport::ReadFileBytes(kSource + QStringLiteral("/data/HBAPP.INI")));
    // The result table exists and is empty.
    EXPECT_EQ(storedRows(), 0);

    // The installed link points at the system's data folder; this root's stands in for it.
    const QString link = root() + QStringLiteral("/opt/kelo-hb-meter/KELODATA");
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../var/opt/kelo-hb-meter/KELODATA"), link));
    // German (1031), so the window title differs from the English one and shows that the installed
    // language file is used.
    ASSERT_TRUE(platform::WritePrivateProfileString(QStringLiteral("LANGUAGE"), QStringLiteral("LanguageID"),
                                                    QStringLiteral("1031"), settings()));

    // Someone outside the group gets no window and leaves the database alone.
    StartProgram(false);
    // Three seconds without the window count as no window. Others have no access to the 02770 data
    // folder.
    EXPECT_FALSE(WaitUntil([&] { return QFileInfo::exists(windowOf(1031)); }, 3s));
    EXPECT_FALSE(QFileInfo::exists(data() + QStringLiteral("/data/HB_data1.ldb")));
    // Killed, because the program need not have exited on its own.
    program_.kill();
    program_.waitForFinished(5000);

    // A member: the German window, whose title comes from the installed language file, over
    // the database the postinst made (held by its lock file, which the group can use too).
    StartProgram(true);
    // Waits for the window or for the program to exit, so a crash ends the wait at once. The next
    // check tells the two outcomes apart.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(windowOf(1031)) || program_.state() == QProcess::NotRunning; },
                          60s));
    ASSERT_EQ(program_.state(), QProcess::Running);
    const QString lock = data() + QStringLiteral("/data/HB_data1.ldb");
    ASSERT_TRUE(QFileInfo::exists(lock));
    EXPECT_EQ(GroupOf(lock), group);
    // The group's read and write bits must both be set on the lock file.
    EXPECT_EQ(ModeOf(lock) & 0060, 0060u);
    // SIGTERM rather than kill, so that the program shuts itself down: exit code 0 and its lock
    // file removed.
    ASSERT_EQ(::kill(static_cast<pid_t>(program_.processId()), SIGTERM), 0);
    ASSERT_TRUE(program_.waitForFinished(20000));
    EXPECT_EQ(program_.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(lock));
}

TEST_F(InstalledPackage, UpgradeRemoveAndPurgeKeepResultsAndChangedSettings)
{
    // This time dpkg installs the package and runs the postinst itself.
    ASSERT_NO_FATAL_FAILURE(EXPECT_RUNS(Dpkg({QStringLiteral("-i"), kPackage})));
    ASSERT_TRUE(QFileInfo::exists(database()));
    {
        store::DatabaseConnection connection;
        connection.Open(database(), store::DatabasePassword());
        // One stored result, which every later step must keep.
        connection.Execute(QStringLiteral("INSERT INTO result_log (fRecID, fHB) VALUES ('17', '13.9')"));
    }
    // Changes the settings away from the shipped default; the bytes are kept for comparison after
    // each step.
    ASSERT_TRUE(platform::WritePrivateProfileString(QStringLiteral("COMM"), QStringLiteral("Port"), QStringLiteral("7"),
                                                    settings()));
    const QByteArray changedSettings = testsupport::ReadFileBytes(settings());

    // The upgrade must keep the stored row and the settings byte for byte.
    EXPECT_RUNS(Dpkg({QStringLiteral("-i"), LaterPackage()}));
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(testsupport::ReadFileBytes(settings()), changedSettings);

    // -r removes the program's files but leaves the data folder.
    EXPECT_RUNS(Dpkg({QStringLiteral("-r"), QStringLiteral("kelo-hb-meter")}));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/opt/kelo-hb-meter/bin/KELO_HB_METER")));
    EXPECT_EQ(storedRows(), 1);

    // -P purges. With a result stored, the database stays, dpkg's output must name its path, and
    // the changed settings stay as well.
    const Result purge = Dpkg({QStringLiteral("-P"), QStringLiteral("kelo-hb-meter")});
    EXPECT_EQ(purge.exitCode, 0) << purge.output.toStdString();
    EXPECT_TRUE(purge.output.contains(QFile::encodeName(database()))) << purge.output.toStdString();
    EXPECT_EQ(storedRows(), 1);
    EXPECT_EQ(testsupport::ReadFileBytes(settings()), changedSettings);
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/var/lib/kelo-hb-meter")));
}

TEST_F(InstalledPackage, PurgeAfterNoUseLeavesNothingBehind)
{
    EXPECT_RUNS(Dpkg({QStringLiteral("-i"), kPackage}));
    ASSERT_TRUE(QFileInfo::exists(database()));
    // Reading the database (as the program does at every start) is no change.
    EXPECT_EQ(storedRows(), 0);
    const Result purge = Dpkg({QStringLiteral("-P"), QStringLiteral("kelo-hb-meter")});
    EXPECT_EQ(purge.exitCode, 0) << purge.output.toStdString();
    // When the package was never used, the purge removes the data folder along with the package's
    // own folders.
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/var/opt/kelo-hb-meter")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/var/lib/kelo-hb-meter")));
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/opt/kelo-hb-meter")));
}

} // namespace
