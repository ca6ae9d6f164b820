#pragma once
// The line recording's file format: what the receive thread passed on while a port was open,
// byte for byte, with the time each chunk arrived, so that a download can be looked at and
// replayed (meter-sim --replay) exactly as it came.
//
//   Header: ASCII text lines, each ended by "\n": first "KELO line recording 1", then
//   "name: value" lines (port, device, line, started, program), then one empty line.
//   Records, to the end of the file, numbers little-endian:
//     4 bytes  milliseconds since the port was opened
//     1 byte   kind: 'D' bytes received, 'E' a line error, 'H' the line hung up
//     2 bytes  length of what follows ('D' 1-65535, 'E' 4: the CE_* flags, 'H' 0)
//     length bytes
//   Records are in arrival order: their times never decrease.
//
// Plain functions of QtCore types; any thread.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace linerecording {

inline constexpr char kMagic[] = "KELO line recording 1";
inline constexpr char kData = 'D';
inline constexpr char kLineError = 'E';
inline constexpr char kHangUp = 'H';
// Time, kind and length in front of every record's bytes.
inline constexpr int kRecordHead = 7;

using Header = QList<QPair<QString, QString>>;

struct Record
{
    std::uint32_t timeMs = 0;
    char kind = kData;
    QByteArray bytes;
};

struct Recording
{
    Header header;
    std::vector<Record> records;
};

// The header's bytes: the first line, the "name: value" lines (line breaks in a value become
// blanks) and the empty line.
QByteArray EncodeHeader(const Header &header);
// Appends one record to out. Its bytes are at most 65535 (a receive chunk is at most the
// port's read buffer, whose size is 16 bits).
void AppendRecord(QByteArray &out, const Record &record);

// Reads a whole recording. A damaged one gives nullopt and error says what is wrong and at which
// byte offset ("the record at offset 1234 is cut short").
std::optional<Recording> Parse(const QByteArray &file, QString &error);

} // namespace linerecording
