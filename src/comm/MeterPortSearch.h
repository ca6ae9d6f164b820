#pragma once
// Finding the meter's cable in the serial-port map (platform/SerialPortMap.h): the cable is a
// USB-to-serial bridge whose lines carry "Silabser" in the device name.

#include <QStringList>

#include <vector>

// The port numbers of the bridge lines of portList, first to last. A line counts when it
// contains "Silabser" (case-sensitive) and the text after its first "##" holds "COM" (any letter
// case) followed, after the first "COM", by nothing but decimal digits (leading zeros allowed:
// COM05 is port 5) that name a port from 1 to 255; other lines are skipped, so a number the
// port cannot open is never applied or saved. With
// several bridges every number is listed: the caller applies each in turn, so the last wins.
std::vector<int> MeterPortNumbers(const QStringList &portList);
