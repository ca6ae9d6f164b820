#pragma once
// The stored rows of result_log in ascending fID order, read from the file a page at a time,
// so that opening the result view and showing its rows costs the same for ten rows as for a
// million.
//
// Position p (0 .. Count()-1) is the p-th stored row by fID. The program only appends rows
// (each with an fID above every stored one) and deletes all of them at once, so the fIDs run
// without a gap from the smallest to the largest: the count is max - min + 1 and position p is
// fID min + p, both known without reading the table. A file changed by another program may
// have gaps. The first page that finds fewer rows than its fID range holds reads the list of
// all fIDs once and pages by that list from then on; Count() changes, and TakeRemapped() says
// so once.
//
// A page that cannot be read (a damaged file) is read again row by row. A row that still
// cannot be read is unreadable: At() gives no row for it and Error() the reason, which
// TakeReadError also hands to the view once per page read.
//
// At most `cachedPages` pages are held; the one used least recently is dropped first.
//
// GUI thread only, like the view that owns it. The connection must outlive it.

#include "store/ResultRows.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace store {

class DatabaseConnection;
class Statement;

// The fifteen table columns in view order, "fID, fDateTime, ...", for a SELECT.
QString TableColumnList();
// Appends the current row of a statement that selected TableColumnList() to rows.
std::size_t AppendSelectedRow(Statement &query, ResultRows &rows);

class StoredRowPages
{
public:
    static constexpr int kDefaultPageRows = 256;
    static constexpr int kDefaultCachedPages = 32;

    explicit StoredRowPages(DatabaseConnection &connection, int pageRows = kDefaultPageRows,
                            int cachedPages = kDefaultCachedPages);
    ~StoredRowPages();
    StoredRowPages(const StoredRowPages &) = delete;
    StoredRowPages &operator=(const StoredRowPages &) = delete;

    // Finds the smallest and largest fID; no row is read. Throws DatabaseError, leaving the
    // pages as they were.
    void Open();
    // Forgets every row: Count() is 0.
    void Close();

    int Count() const;

    // A stored row in a page of the cache; rows == nullptr when it cannot be read.
    struct Row
    {
        const ResultRows *rows = nullptr;
        std::size_t index = 0;
        explicit operator bool() const { return rows != nullptr; }
    };
    // The row at position, reading its page when it is not held; valid until the next call
    // of a non-const member. Never throws for a row that cannot be read.
    Row At(int position);
    // Why the row at position cannot be read; empty when it can (or its page is not held).
    QString Error(int position) const;

    // fID of the row at position and the position of an fID, without reading rows; orNext:
    // the position of the first fID above one that is not stored.
    std::optional<std::int64_t> IdAt(int position) const;
    std::optional<int> PositionOf(std::int64_t id, bool orNext = false) const;

    // Rows just written, with the fIDs the database gave them, in order.
    void Appended(const std::vector<std::int64_t> &ids);

    // True once after the positions changed because the fIDs were found to have gaps.
    bool TakeRemapped();
    // Why a row of the last pages read could not be read, once; empty otherwise.
    QString TakeReadError();

    // Bytes held by the pages and the fID list (benchmark report).
    std::size_t MemoryBytes() const;

private:
    struct Page;

    std::int64_t IdAtUnchecked(int position) const;
    // The page, read when it is not held; nullptr when finding a gap left it past the end.
    Page *Load(int pageIndex);
    Statement &RangeQuery();
    void Read(Page &page, std::int64_t firstId, std::int64_t lastId, const std::vector<std::int64_t> &ids);
    bool SwitchToIdList();
    void DropPages();

    DatabaseConnection &connection_;
    const int pageRows_;
    const int cachedPages_;
    int count_ = 0;
    std::int64_t firstId_ = 0;          // while the fIDs have no gap
    std::vector<std::int64_t> ids_;     // every fID, once a gap was found
    bool idList_ = false;
    bool idListFailed_ = false;
    bool remapped_ = false;
    QString readError_;
    std::vector<std::unique_ptr<Page>> pages_;
    std::uint64_t useClock_ = 0;
    Page *lastUsed_ = nullptr;
    std::unique_ptr<Statement> range_;
    const void *rangeDb_ = nullptr;      // the connection's handle range_ was made on
};

} // namespace store
