#include "export/CsvExport.h"

#include "export/ExportFile.h"
#include "platform/CodePage.h"

#include <QFile>

#include <vector>

namespace {

constexpr char kLineEnd[] = "\r\n";

// Appends one field's text to line in the code page, quoted when a reader would otherwise
// split it.
void appendField(QByteArray &line, QStringView text, char separator, int codePage)
{
    const qsizetype start = line.size();
    platform::AppendAnsi(line, text, codePage);
    bool needsQuotes = false;
    for (qsizetype i = start; i < line.size() && !needsQuotes; ++i) {
        const char c = line[i];
        needsQuotes = c == separator || c == '"' || c == '\r' || c == '\n';
    }
    if (!needsQuotes)
        return;
    const QByteArray field = line.mid(start);
    line.truncate(start);
    line += '"';
    for (char c : field) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

// The separator in the file's code page; the test for quoting is made on the converted bytes,
// so a separator that the code page lacks ("?") still keeps the fields apart.
char separatorByte(QChar separator)
{
    const QByteArray bytes = platform::ToAnsi(QStringView(&separator, 1));
    return bytes.isEmpty() ? ',' : bytes.front();
}

void writeOut(QFile &file, QByteArray &bytes)
{
    if (file.write(bytes) != bytes.size())
        ThrowWriteFailed(file);
    bytes.resize(0);   // keeps its room for the next lines
}

void writeLine(QFile &file, QByteArray &line)
{
    line += kLineEnd;
    writeOut(file, line);
}

} // namespace

QString ListSeparatorText(const platform::RegionalSettings &settings)
{
    if (settings.listSeparator.size() == 1)
        return settings.listSeparator;
    return QStringLiteral(",");
}

QString ListSeparatorText()
{
    return ListSeparatorText(platform::CurrentRegionalSettings());
}

QByteArray CsvLine(const QStringList &fields, QChar separator)
{
    const char sep = separatorByte(separator);
    const int codePage = platform::AnsiCodePage();
    QByteArray line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += sep;
        appendField(line, fields[i], sep, codePage);
    }
    return line;
}

void ExportToCsvFile(ExportSource &view, const QString &fileName, const QStringList &headerTexts,
                     QChar separator)
{
    const ExportSource::Bookmark saved = view.CurrentPosition();
    bool suspended = false;
    QFile file;
    QByteArray line;
    qsizetype whole = 0;   // the bytes of `line` that end a line
    try {
        CreateExportFile(file, fileName);
        line = CsvLine(headerTexts, separator);
        writeLine(file, line);

        view.SuspendDisplayUpdates();
        suspended = true;
        view.SortByStorageOrder();

        std::vector<int> columns;
        const std::vector<ExportColumn> all = view.Columns();
        for (int i = 0; i < static_cast<int>(all.size()); ++i)
            if (all[i].visible)
                columns.push_back(i);

        const char sep = separatorByte(separator);
        const int codePage = platform::AnsiCodePage();
        // Lines are gathered and written some thousands at a time.
        constexpr qsizetype kChunkBytes = 64 * 1024;
        line.reserve(kChunkBytes + 1024);
        view.First();
        while (!view.AtEnd()) {
            for (size_t k = 0; k < columns.size(); ++k) {
                if (k > 0)
                    line += sep;
                appendField(line, view.DisplayText(columns[k]), sep, codePage);
            }
            line += kLineEnd;
            whole = line.size();
            if (line.size() >= kChunkBytes) {
                whole = 0;
                writeOut(file, line);
            }
            view.Next();
        }
        whole = 0;
        writeOut(file, line);
    } catch (...) {
        // The file keeps every whole line gathered before the failure (a row that cannot be
        // read), as if each had been written at once.
        if (whole > 0 && file.isOpen())
            file.write(line.constData(), whole);
        // The first error is the one to report; the grid is put back as well as it can be.
        try {
            view.MoveTo(saved);
        } catch (...) {
        }
        if (suspended) {
            try {
                view.ResumeDisplayUpdates();
            } catch (...) {
            }
        }
        throw;
    }

    try {
        view.MoveTo(saved);
    } catch (...) {
        view.ResumeDisplayUpdates();
        throw;
    }
    view.ResumeDisplayUpdates();
    FinishExportFile(file);
}
