/*
 * Writes the header and the records in the layout that LineRecording.h describes, and Parse reads
 * a whole file back. Parse checks the first line, each header line, and each record's kind,
 * length, time order and completeness, stopping at the first fault with its byte offset.
 */
#include "comm/LineRecording.h"

#include <QtEndian>

namespace linerecording {

namespace {

QString At(qsizetype offset)
{
    return QStringLiteral(" at offset %1").arg(offset);
}

} // namespace

QByteArray EncodeHeader(const Header &header)
{
    QByteArray out = QByteArray(kMagic) + '\n';
    for (const auto &[name, value] : header) {
        QString line = name + QStringLiteral(": ") + value;
        // Line breaks in a name or value become blanks, so one pair cannot end its line early or
        // make the empty line that closes the header.
        line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        out += line.toUtf8() + '\n';
    }
    // The extra "\n" is the empty line. For example, the pair port and COM3 encodes as the first
    // line, then "port: COM3\n", then "\n".
    return out + '\n';
}

void AppendRecord(QByteArray &out, const Record &record)
{
    Q_ASSERT(record.bytes.size() <= 0xFFFF);
    char head[kRecordHead];
    // Head layout: bytes 0 to 3 hold the time, byte 4 the kind, bytes 5 and 6 the length. For
    // example, 1000 ms, 'D' and 3 bytes give E8 03 00 00 44 03 00.
    qToLittleEndian<std::uint32_t>(record.timeMs, head);
    head[4] = record.kind;
    qToLittleEndian<std::uint16_t>(static_cast<std::uint16_t>(record.bytes.size()), head + 5);
    out.append(head, kRecordHead);
    out.append(record.bytes);
}

std::optional<Recording> Parse(const QByteArray &file, QString &error)
{
    Recording recording;
    const QByteArray first = QByteArray(kMagic) + '\n';
    if (!file.startsWith(first)) {
        error = QStringLiteral("not a line recording (it does not begin with \"%1\")").arg(QLatin1String(kMagic));
        return std::nullopt;
    }
    qsizetype at = first.size();
    for (;;) {
        const qsizetype end = file.indexOf('\n', at);
        if (end < 0) {
            error = QStringLiteral("the header does not end (no empty line)") + At(at);
            return std::nullopt;
        }
        // An empty line (a "\n" right at the start of the line) ends the header.
        if (end == at)
            break;
        const QString line = QString::fromUtf8(file.mid(at, end - at));
        const qsizetype colon = line.indexOf(QStringLiteral(": "));
        // The line is split at the first ": ", so a value may itself contain ": ". A line with no
        // ": " or an empty name is rejected.
        if (colon <= 0) {
            error = QStringLiteral("a header line without \"name: value\"") + At(at);
            return std::nullopt;
        }
        recording.header.append({line.left(colon), line.mid(colon + 2)});
        at = end + 1;
    }
    // This steps over the empty line's "\n" to the first record.
    ++at;

    // Starting from 0, every record's time must be at least the one before it.
    std::uint32_t previous = 0;
    while (at < file.size()) {
        if (file.size() - at < kRecordHead) {
            error = QStringLiteral("the record") + At(at) + QStringLiteral(" is cut short (%1 of its %2 head bytes)")
                                                                .arg(file.size() - at)
                                                                .arg(kRecordHead);
            return std::nullopt;
        }
        Record record;
        record.timeMs = qFromLittleEndian<std::uint32_t>(file.constData() + at);
        record.kind = file.at(at + 4);
        const qsizetype length = qFromLittleEndian<std::uint16_t>(file.constData() + at + 5);
        if (record.kind != kData && record.kind != kLineError && record.kind != kHangUp) {
            error = QStringLiteral("the record") + At(at) + QStringLiteral(" is of an unknown kind (byte %1)")
                                                                .arg(static_cast<unsigned char>(record.kind));
            return std::nullopt;
        }
        // A 'D' record needs at least one byte, an 'E' record exactly four (the flags), and an 'H'
        // record none.
        const bool lengthFits = record.kind == kData ? length > 0 : record.kind == kLineError ? length == 4 : length == 0;
        if (!lengthFits) {
            error = QStringLiteral("the record") + At(at) + QStringLiteral(" has a wrong length (%1)").arg(length);
            return std::nullopt;
        }
        if (record.timeMs < previous) {
            error = QStringLiteral("the record") + At(at) + QStringLiteral(" is earlier than the one before it");
            return std::nullopt;
        }
        // This runs after the head checks, so the error for a cut-off record still names its own
        // offset.
        if (file.size() - at - kRecordHead < length) {
            error = QStringLiteral("the record") + At(at) + QStringLiteral(" is cut short (%1 of its %2 bytes)")
                                                                .arg(file.size() - at - kRecordHead)
                                                                .arg(length);
            return std::nullopt;
        }
        record.bytes = file.mid(at + kRecordHead, length);
        previous = record.timeMs;
        recording.records.push_back(std::move(record));
        at += kRecordHead + length;
    }
    return recording;
}

} // namespace linerecording
