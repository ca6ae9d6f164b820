#include "platform/IniFile.h"

#include "platform/SystemError.h"
#include "platform/WholeFile.h"

#include <QByteArray>
#include <QFileInfo>
#include <QList>

#include <optional>

namespace platform {

namespace {

const QByteArray kByteOrderMark("\xEF\xBB\xBF", 3);

// One line of the file as byte offsets, with what it means.
struct Line
{
    enum class Kind { Other, Section, Key };

    qsizetype begin = 0;        // first byte of the line
    qsizetype contentEnd = 0;   // first byte of its line end (== end when it has none)
    qsizetype end = 0;          // first byte after its line end
    Kind kind = Kind::Other;
    QString name;               // section or key name, blanks removed
    qsizetype valueBegin = 0;   // Key: first byte after "=" and the blanks that follow it

    bool hasLineEnd() const { return contentEnd != end; }
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

Line ParseLine(const QByteArray &bytes, qsizetype begin, qsizetype contentEnd, qsizetype end)
{
    Line line;
    line.begin = begin;
    line.contentEnd = contentEnd;
    line.end = end;

    qsizetype first = begin;
    while (first < contentEnd && IsBlank(bytes.at(first)))
        ++first;
    if (first == contentEnd)
        return line;

    if (bytes.at(first) == '[') {
        // The name runs to the last "]"; a "[" line without one is read like any other line.
        const qsizetype close = bytes.lastIndexOf(']', contentEnd - 1);
        if (close > first) {
            line.kind = Line::Kind::Section;
            line.name = QString::fromUtf8(bytes.constData() + first + 1, close - first - 1).trimmed();
            return line;
        }
    }

    const qsizetype equals = bytes.indexOf('=', first);
    if (equals < 0 || equals >= contentEnd)
        return line;
    line.kind = Line::Kind::Key;
    line.name = QString::fromUtf8(bytes.constData() + first, equals - first).trimmed();
    line.valueBegin = equals + 1;
    while (line.valueBegin < contentEnd && IsBlank(bytes.at(line.valueBegin)))
        ++line.valueBegin;
    return line;
}

struct ParsedFile
{
    QList<Line> lines;
    QByteArray lineEnd;   // the first line end of the file; "\n" when it has none
};

ParsedFile Parse(const QByteArray &bytes)
{
    ParsedFile file;
    qsizetype position = bytes.startsWith(kByteOrderMark) ? kByteOrderMark.size() : 0;
    while (position < bytes.size()) {
        qsizetype contentEnd = position;
        while (contentEnd < bytes.size() && bytes.at(contentEnd) != '\r' && bytes.at(contentEnd) != '\n')
            ++contentEnd;
        qsizetype end = contentEnd;
        if (end < bytes.size()) {
            if (bytes.at(end) == '\r' && end + 1 < bytes.size() && bytes.at(end + 1) == '\n')
                end += 2;
            else
                end += 1;
            if (file.lineEnd.isEmpty())
                file.lineEnd = bytes.mid(contentEnd, end - contentEnd);
        }
        file.lines.append(ParseLine(bytes, position, contentEnd, end));
        position = end;
    }
    if (file.lineEnd.isEmpty())
        file.lineEnd = "\n";
    return file;
}

bool SameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the first line of the first section called section, or -1.
qsizetype FindSection(const ParsedFile &file, const QString &section)
{
    for (qsizetype i = 0; i < file.lines.size(); ++i) {
        const Line &line = file.lines.at(i);
        if (line.kind == Line::Kind::Section && SameName(line.name, section.trimmed()))
            return i;
    }
    return -1;
}

// Index one past the last line of the section whose header is at header.
qsizetype SectionEnd(const ParsedFile &file, qsizetype header)
{
    qsizetype i = header + 1;
    while (i < file.lines.size() && file.lines.at(i).kind != Line::Kind::Section)
        ++i;
    return i;
}

qsizetype FindKey(const ParsedFile &file, qsizetype header, const QString &key)
{
    const qsizetype sectionEnd = SectionEnd(file, header);
    for (qsizetype i = header + 1; i < sectionEnd; ++i) {
        const Line &line = file.lines.at(i);
        if (line.kind == Line::Kind::Key && SameName(line.name, key.trimmed()))
            return i;
    }
    return -1;
}

QString CleanValue(const QByteArray &bytes, const Line &line)
{
    QString value = QString::fromUtf8(bytes.constData() + line.valueBegin, line.contentEnd - line.valueBegin).trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    if (value.size() > kMaxProfileValueLength) {
        value.truncate(kMaxProfileValueLength);
        // Never leave half of a surrogate pair at the cut.
        if (value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

bool ContainsLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

QString GetPrivateProfileString(const QString &section, const QString &key, const QString &defaultValue,
                                const QString &fileName)
{
    bool exists = false;
    const std::optional<QByteArray> bytes = ReadWholeFile(fileName, exists);
    if (!bytes || !exists)
        return defaultValue;
    const ParsedFile file = Parse(*bytes);
    const qsizetype header = FindSection(file, section);
    if (header < 0)
        return defaultValue;
    const qsizetype keyLine = FindKey(file, header, key);
    if (keyLine < 0)
        return defaultValue;
    return CleanValue(*bytes, file.lines.at(keyLine));
}

bool WritePrivateProfileString(const QString &section, const QString &key, const QString &value,
                               const QString &fileName)
{
    // Names and values that would change the file's structure (a line break, a "]" in a section
    // name, a "=" in a key, a key that reads as a section) cannot be written faithfully.
    if (section.trimmed().isEmpty() || key.trimmed().isEmpty() || ContainsLineBreak(section) ||
        ContainsLineBreak(key) || ContainsLineBreak(value) || section.contains(QLatin1Char(']')) ||
        key.contains(QLatin1Char('=')) || key.trimmed().startsWith(QLatin1Char('['))) {
        SetLastSystemError(SystemErrorKind::InvalidArgument);
        return false;
    }

    // Write to the file a link points at, so the link stays a link.
    QString target = fileName;
    const QFileInfo info(fileName);
    if (info.isSymLink()) {
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (target.isEmpty()) {
            SetLastSystemError(SystemErrorKind::NotFound);
            return false;
        }
    }

    return RewriteWholeFile(target, [&](QByteArray bytes) {
        const ParsedFile file = Parse(bytes);
        const QByteArray keyLineText = key.trimmed().toUtf8() + '=' + value.toUtf8();

        const qsizetype header = FindSection(file, section);
        if (header >= 0) {
            const qsizetype keyLine = FindKey(file, header, key);
            if (keyLine >= 0) {
                // Keep the key as written and the blanks after "="; only the value changes.
                const Line &line = file.lines.at(keyLine);
                bytes.replace(line.valueBegin, line.contentEnd - line.valueBegin, value.toUtf8());
            } else {
                // After the section's last non-blank line, so blank lines stay before the next one.
                qsizetype last = header;
                const qsizetype sectionEnd = SectionEnd(file, header);
                for (qsizetype i = header + 1; i < sectionEnd; ++i) {
                    const Line &line = file.lines.at(i);
                    if (line.kind != Line::Kind::Other ||
                        !bytes.mid(line.begin, line.contentEnd - line.begin).trimmed().isEmpty())
                        last = i;
                }
                // The new line ends like the one before it, so it cannot merge with the next line's
                // bytes into a different line end.
                const Line &line = file.lines.at(last);
                if (line.hasLineEnd())
                    bytes.insert(line.end, keyLineText + bytes.mid(line.contentEnd, line.end - line.contentEnd));
                else
                    bytes.insert(line.end, file.lineEnd + keyLineText);
            }
        } else {
            if (!file.lines.isEmpty()) {
                const Line &lastLine = file.lines.back();
                if (!lastLine.hasLineEnd())
                    bytes.append(file.lineEnd);
                // The blank line repeats the last line's own ending: after a lone CR, an LF would
                // merge with it into one line end.
                if (!bytes.mid(lastLine.begin, lastLine.contentEnd - lastLine.begin).trimmed().isEmpty())
                    bytes.append(lastLine.hasLineEnd() ? bytes.mid(lastLine.contentEnd, lastLine.end - lastLine.contentEnd)
                                                       : file.lineEnd);
            }
            bytes.append('[' + section.trimmed().toUtf8() + ']' + file.lineEnd + keyLineText + file.lineEnd);
        }

        return bytes;
    });
}

} // namespace platform
