#pragma once
// Result databases for the tests of large and damaged files.

#include <QString>

namespace store {
class DatabaseConnection;
}

namespace testsupport {

// Stores count results with the test numbers from, from + 1, ... (fRecID) in one statement.
void StoreNumberedResults(store::DatabaseConnection &connection, int count, int from = 0);

// Fills the empty result database at path (made by the program) with count numbered results
// and damages one page in the middle of the table, as a failing disk does: the results on it
// can no longer be read, all others can, and the file still opens.
void StoreResultsAndDamageOnePage(const QString &path, int count);

} // namespace testsupport
