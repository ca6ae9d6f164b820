/*
 * Builds result databases for tests. One helper inserts a numbered range of results with a single
 * recursive SQL statement. The other fills a database that way and then garbles bytes inside one
 * table page on disk. The damage step relies on the index being dropped before the rows go in and
 * rebuilt after, and on the connection being closed before the file is edited directly.
 */
#include "support/install/DamagedDatabase.h"

#include "store/DatabaseConnection.h"
#include "store/ResultLogSchema.h"

#include <QFile>

#include <stdexcept>

namespace testsupport {

void StoreNumberedResults(store::DatabaseConnection &connection, int count, int from)
{
    // The recursive CTE yields from up to from + count - 1; for example, count 3 and from 10 give
    // fRecID 10, 11, 12 with transfer times 46010 to 46012.
    connection.Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT %1 UNION ALL SELECT i + 1 FROM n WHERE i < %2) "
                                      "INSERT INTO result_log (fRecID, fHB, fTransferTime) "
                                      "SELECT i, '14.2', 46000 + i FROM n;")
                           .arg(from)
                           .arg(from + count - 1));
}

void StoreResultsAndDamageOnePage(const QString &path, int count)
{
    store::DatabaseConnection connection;
    connection.Open(path, store::DatabasePassword());
    // The index is made after the rows, so the table's pages lie together at the file's start
    // and a page in the middle of them holds rows.
    connection.Execute(QStringLiteral("DROP INDEX IF EXISTS IX_result_log_fTransferTime"));
    StoreNumberedResults(connection, count);
    // The page count is read before the index is rebuilt, so it covers only the schema and the
    // table's rows.
    const qint64 tablePages = connection.QueryText(QStringLiteral("PRAGMA page_count")).toLongLong();
    const qint64 pageSize = connection.QueryText(QStringLiteral("PRAGMA page_size")).toLongLong();
    connection.Execute(store::TransferTimeIndexSql());
    connection.Close();

    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot open the database to damage it");
    // The offset lands halfway into the middle page: for example, 40 pages of 4096 bytes give 20 *
    // 4096 + 2048 = 83968.
    const qint64 at = (tablePages / 2) * pageSize + pageSize / 2;
    if (!file.seek(at))
        throw std::runtime_error("the database is shorter than its table");
    QByteArray bytes = file.read(32);
    // XOR with a non-zero constant changes every one of the 32 bytes but keeps their number, so
    // the file's size and the other pages stay intact.
    for (char &byte : bytes)
        byte = static_cast<char>(byte ^ 0x5a);
    // Seeks back because the read moved the position 32 bytes past the damaged spot.
    file.seek(at);
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot damage the database");
}

} // namespace testsupport
