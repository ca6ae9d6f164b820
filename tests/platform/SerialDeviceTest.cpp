/*
 * Checks how ResolveCommDevice turns a port name into a device path. A COM name numbered 1 to 160
 * maps to a fixed ttyUSB, ttyACM or ttyS device unless a link in the ports folder names the same
 * port number. Any other name is put under /dev, or kept as given when it is already a /dev path.
 * With no folder given, only the numbering applies.
 */
#include "platform/SerialDevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::ResolveCommDevice;

TEST(ResolveCommDevice, NumberingWithoutLinks)
{
    // COM1–64 map to ttyUSB0–63, COM65–128 to ttyACM0–63, and COM129–160 to ttyS0–31. For example,
    // COM160 becomes ttyS31 because 160 − 129 = 31. The COM prefix matches in any case.
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM1"), QString()), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM64"), QString()), QStringLiteral("/dev/ttyUSB63"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM65"), QString()), QStringLiteral("/dev/ttyACM0"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM128"), QString()), QStringLiteral("/dev/ttyACM63"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM129"), QString()), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM160"), QString()), QStringLiteral("/dev/ttyS31"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("com5"), QString()), QStringLiteral("/dev/ttyUSB4"));
}

TEST(ResolveCommDevice, NamesOutsideTheNumberingLeadToMissingFiles)
{
    // Port 0 and numbers past 160 have no device in the numbering, so the name is simply put under
    // /dev, where opening it finds nothing.
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM0"), QString()), QStringLiteral("/dev/COM0"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM161"), QString()), QStringLiteral("/dev/COM161"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("ttyUSB3"), QString()), QStringLiteral("/dev/ttyUSB3"));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("/dev/pts/4"), QString()), QStringLiteral("/dev/pts/4"));
}

TEST(ResolveCommDevice, LinkInThePortsFolderComesFirst)
{
    QTemporaryDir ports;
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), ports.filePath(QStringLiteral("COM5"))));
    // Dangling links count too: opening them reports the missing target.
    ASSERT_TRUE(QFile::link(ports.filePath(QStringLiteral("gone")), ports.filePath(QStringLiteral("COM200"))));
    // The link's own path is returned, not its target. COM200, outside the numbering, still
    // resolves through its link, while COM6 has no link and falls back to ttyUSB5.
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM5"), ports.path()), ports.filePath(QStringLiteral("COM5")));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM200"), ports.path()), ports.filePath(QStringLiteral("COM200")));
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM6"), ports.path()), QStringLiteral("/dev/ttyUSB5"));
    // COM05 is port 5, whose link is COM5.
    EXPECT_EQ(ResolveCommDevice(QStringLiteral("COM05"), ports.path()), ports.filePath(QStringLiteral("COM5")));
}

TEST(ResolveCommDevice, ALinkNamesItsPortInAnyCaseAndWithLeadingZeros)
{
    const struct
    {
        const char *port;
        QStringList links;
        const char *opened; // null: no link names the port
    } cases[] = {
        {"COM5", {"com5"}, "com5"},
        {"COM5", {"COM05"}, "COM05"},
        {"com05", {"Com005"}, "Com005"},
        {"COM5", {"com5", "Com5", "COM005"}, "COM005"},   // several: the first in byte order
        {"COM5", {"com5", "COM05", "COM5"}, "COM5"},      // but the exact name before all
        {"COM5", {"COM15", "COM50", "xCOM5", "COM5.old"}, nullptr},
    };
    // Case and leading zeros are ignored on both the asked name and the link. Links with other
    // digits, a prefix or a suffix do not count, so the last case falls back to the numbering.
    for (const auto &c : cases) {
        QTemporaryDir ports;
        for (const QString &name : c.links)
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), ports.filePath(name))) << name.toStdString();
        // Every case asks for port 5, whose numbered device is ttyUSB4.
        const QString expected =
            c.opened ? ports.filePath(QString::fromLatin1(c.opened)) : QStringLiteral("/dev/ttyUSB4");
        EXPECT_EQ(ResolveCommDevice(QString::fromLatin1(c.port), ports.path()), expected)
            << c.port << " with " << c.links.join(u' ').toStdString();
    }
}
