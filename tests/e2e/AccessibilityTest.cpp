// What a screen reader finds in the real program, read through AT-SPI as one reads it (a session
// bus of the test's own with the accessibility registry, the program on a virtual screen with
// accessibility on, tests/e2e/atspi/atspi-client.py as the client): every command by name, the
// result table with its name, five column headers and row count, the toolbar and the four status
// panels by name, no unnamed control; Start pressed through the accessibility interface
// downloads from the meter simulator, and the status panel then tells the end of the transfer.

#include "VirtualScreen.h"

#include "support/Prerequisites.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

const QString kBusLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kClient = QStringLiteral(KELO_SOURCE_DIR "/tests/e2e/atspi/atspi-client.py");

// A D-Bus session bus for the test's time; Address() is empty when it did not start.
class SessionBus
{
public:
    SessionBus()
    {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address=1")});
        QByteArray said;
        WaitUntil(
            [&] {
                said += daemon_.readAllStandardOutput();
                return said.contains('\n') || daemon_.state() == QProcess::NotRunning;
            },
            10s);
        address_ = QString::fromLatin1(said.trimmed());
    }
    ~SessionBus()
    {
        daemon_.terminate();
        daemon_.waitForFinished(5000);
    }
    const QString &Address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

struct Node
{
    QString role;
    QString name;
    QString description;
    int rows = -1;   // tables only
    std::vector<Node> children;
};

Node ToNode(const QJsonObject &object)
{
    Node node{object.value(QStringLiteral("role")).toString(), object.value(QStringLiteral("name")).toString(),
              object.value(QStringLiteral("description")).toString(), object.value(QStringLiteral("rows")).toInt(-1), {}};
    for (const QJsonValue &child : object.value(QStringLiteral("children")).toArray())
        node.children.push_back(ToNode(child.toObject()));
    return node;
}

// Every node below node (itself included) with that role.
void Collect(const Node &node, const QString &role, std::vector<const Node *> &found)
{
    if (node.role == role)
        found.push_back(&node);
    for (const Node &child : node.children)
        Collect(child, role, found);
}

std::vector<const Node *> All(const Node &root, const QString &role)
{
    std::vector<const Node *> found;
    Collect(root, role, found);
    return found;
}

QStringList Names(const std::vector<const Node *> &nodes)
{
    QStringList names;
    for (const Node *node : nodes)
        names << node->name;
    return names;
}

class ScreenReader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KELO_REQUIRE_INSTALLED(testsupport::MissingProgram(QStringLiteral("Xvfb")));
        KELO_REQUIRE_INSTALLED(testsupport::MissingProgram(QStringLiteral("dbus-daemon")));
        KELO_REQUIRE_INSTALLED(QFileInfo::exists(kBusLauncher) ? QString() : kBusLauncher + QStringLiteral(" is missing (at-spi2-core)"));
        KELO_REQUIRE_INSTALLED(QFileInfo::exists(QStringLiteral("/usr/lib/python3/dist-packages/pyatspi"))
                                   ? QString()
                                   : QStringLiteral("pyatspi is missing (python3-pyatspi)"));
        ASSERT_FALSE(screen_.Display().isEmpty()) << "Xvfb did not start";
        ASSERT_FALSE(bus_.Address().isEmpty()) << "dbus-daemon did not start";
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("DISPLAY"), screen_.Display());
        environment_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
        registry_.setProcessEnvironment(environment_);
        registry_.start(kBusLauncher, {QStringLiteral("--launch-immediately")});
    }
    void TearDown() override
    {
        registry_.terminate();
        registry_.waitForFinished(5000);
    }

    // Runs the client with these arguments: whether it succeeded, and its standard output.
    bool Client(const QStringList &arguments, QByteArray *output = nullptr)
    {
        QProcess client;
        client.setProcessEnvironment(environment_);
        client.start(QStringLiteral("/usr/bin/python3"), QStringList{kClient} + arguments);
        const bool ended = client.waitForFinished(30000);
        lastError_ = client.readAllStandardError();
        if (output)
            *output = client.readAllStandardOutput();
        return ended && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }
    // The program's tree as the screen reader sees it now (an empty root before it is there).
    Node Tree()
    {
        QByteArray json;
        if (!Client({QStringLiteral("dump"), QStringLiteral("KELO_HB_METER")}, &json))
            return {};
        return ToNode(QJsonDocument::fromJson(json).object());
    }

    e2etest::VirtualScreen screen_;
    SessionBus bus_;
    QProcessEnvironment environment_;
    QProcess registry_;
    QByteArray lastError_;
    QTemporaryDir tmp_;
};

TEST_F(ScreenReader, FindsEveryCommandTheTableThePanelsAndTheEndOfATransfer)
{
    QProcessEnvironment environment = environment_;
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    e2etest::ProgramWithMeter session(tmp_.path(), environment, 6);
    QProcess &program = session.Program();

    Node root;
    ASSERT_TRUE(WaitUntil(
        [&] {
            root = Tree();
            return !All(root, QStringLiteral("status bar")).empty();
        },
        30s))
        << lastError_.toStdString() << program.readAll().toStdString();

    // Every command, on the toolbar and in the menus.
    const QStringList commands = {"Start", "Clear Data", "Export Excel", "Export CSV File", "Exit"};
    EXPECT_EQ(Names(All(root, QStringLiteral("push button"))), commands);
    const QStringList menuItems = Names(All(root, QStringLiteral("menu item")));
    for (const QString &command : commands + QStringList{"User Guide", "About"})
        EXPECT_TRUE(menuItems.contains(command)) << command.toStdString();
    EXPECT_EQ(Names(All(root, QStringLiteral("tool bar"))), QStringList{"Commands"});
    // No control without a name (the toolbar's overflow button was one).
    for (const QString &role : {QStringLiteral("check box"), QStringLiteral("push button"), QStringLiteral("label")}) {
        for (const Node *node : All(root, role))
            EXPECT_FALSE(node->name.isEmpty()) << role.toStdString() << " without a name";
    }
    const std::vector<const Node *> panels = All(root, QStringLiteral("label"));
    EXPECT_EQ(Names(panels), (QStringList{"Status", "Meter port", "Date and time", "Version"}));
    const std::vector<const Node *> tables = All(root, QStringLiteral("table"));
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->name, QStringLiteral("Results"));
    EXPECT_EQ(tables[0]->rows, 0);
    EXPECT_EQ(Names(All(*tables[0], QStringLiteral("table column header"))),
              (QStringList{"Test Number", "Date", "Time", "Hemoglobin", "Hematocrit"}));

    // Start pressed as a screen reader user presses it; the transfer's end is told in the
    // status panel's description, and the table has the rows.
    ASSERT_TRUE(Client({QStringLiteral("press"), QStringLiteral("KELO_HB_METER"), QStringLiteral("Start")}))
        << lastError_.toStdString();
    QString status;
    int rows = -1;
    EXPECT_TRUE(WaitUntil(
        [&] {
            root = Tree();
            const std::vector<const Node *> labels = All(root, QStringLiteral("label"));
            const std::vector<const Node *> table = All(root, QStringLiteral("table"));
            status = labels.empty() ? QString() : labels[0]->description;
            rows = table.empty() ? -1 : table[0]->rows;
            return status == QStringLiteral("Received 6 records.") && rows == 6;
        },
        30s))
        << status.toStdString() << ", " << rows << " rows";

    // A box's text and buttons are read too: the Clear question, opened with its key and
    // answered No through the accessibility interface.
    QProcess key;
    key.setProcessEnvironment(environment_);
    key.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("xdotool windowfocus --sync \"$(xdotool search --onlyvisible "
                                                                          "--name Pellion | tail -1)\" key ctrl+shift+Delete")});
    key.waitForFinished(30000);
    QStringList texts;
    EXPECT_TRUE(WaitUntil(
        [&] {
            root = Tree();
            texts = Names(All(root, QStringLiteral("label")));
            return texts.contains(QStringLiteral("Are you sure you want to clear data?"));
        },
        20s))
        << texts.join(u'|').toStdString();
    EXPECT_TRUE(Client({QStringLiteral("press"), QStringLiteral("KELO_HB_METER"), QStringLiteral("No")})) << lastError_.toStdString();
    // The box is gone and the rows are kept.
    EXPECT_TRUE(WaitUntil(
        [&] {
            root = Tree();
            const std::vector<const Node *> table = All(root, QStringLiteral("table"));
            return table.size() == 1 && table[0]->rows == 6
                   && !Names(All(root, QStringLiteral("label"))).contains(QStringLiteral("Are you sure you want to clear data?"));
        },
        10s));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(20000));
}

} // namespace
