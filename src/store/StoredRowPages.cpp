#include "store/StoredRowPages.h"

#include "store/DatabaseConnection.h"
#include "store/DatabaseError.h"
#include "store/ResultLogSchema.h"
#include "store/Statement.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace store {

namespace {

// A page of results takes some 30 KB of text; small blocks keep a cache of pages small.
constexpr std::size_t kPageBlockBytes = 32 * 1024;

QString ReasonOf(const DatabaseError &error)
{
    return error.reason().isEmpty() ? error.message() : error.reason();
}

std::optional<std::int64_t> QueryId(DatabaseConnection &connection, const QString &sql)
{
    Statement query(connection, sql);
    if (!query.Step() || query.ColumnIsNull(0))
        return std::nullopt;
    return query.ColumnInt64(0);
}

} // namespace

QString TableColumnList()
{
    QStringList names;
    for (int i = 0; i < kTableColumnCount; ++i)
        names << QString::fromLatin1(ViewColumns()[static_cast<std::size_t>(i)].name);
    return names.join(QStringLiteral(", "));
}

std::size_t AppendSelectedRow(Statement &query, ResultRows &rows)
{
    std::array<std::optional<double>, kDateSlotCount> dates;
    std::array<std::string_view, kTextSlotCount> texts;
    for (int column = 1; column < kTableColumnCount; ++column) {
        const auto result = static_cast<ResultColumn>(column);
        if (const int slot = DateSlotOf(result); slot >= 0) {
            dates[static_cast<std::size_t>(slot)] =
                query.ColumnIsNull(column) ? std::nullopt : std::optional<double>(query.ColumnDouble(column));
        } else {
            texts[static_cast<std::size_t>(TextSlotOf(result))] = query.ColumnUtf8(column);
        }
    }
    return rows.AppendStored(query.ColumnInt64(0), dates, texts);
}

struct StoredRowPages::Page
{
    int index = -1;
    std::uint64_t used = 0;
    std::unique_ptr<ResultRows> rows = std::make_unique<ResultRows>(kPageBlockBytes);
    std::vector<int> rowOf;   // row of the page -> row in `rows`, -1 when it cannot be read
    QString error;            // why a row cannot be read
};

StoredRowPages::StoredRowPages(DatabaseConnection &connection, int pageRows, int cachedPages)
    : connection_(connection), pageRows_(std::max(1, pageRows)), cachedPages_(std::max(1, cachedPages))
{
}

StoredRowPages::~StoredRowPages() = default;

void StoredRowPages::Open()
{
    // Each of min and max alone is one descent of the table's tree; together in one statement
    // the engine would scan the table.
    const auto first = QueryId(connection_, QStringLiteral("SELECT min(fID) FROM result_log"));
    const auto last = QueryId(connection_, QStringLiteral("SELECT max(fID) FROM result_log"));
    Close();
    if (first && last && *last >= *first) {
        firstId_ = *first;
        count_ = static_cast<int>(std::min<std::int64_t>(*last - *first + 1, INT32_MAX));
    }
}

void StoredRowPages::Close()
{
    range_.reset();
    rangeDb_ = nullptr;
    count_ = 0;
    firstId_ = 0;
    ids_.clear();
    ids_.shrink_to_fit();
    idList_ = false;
    idListFailed_ = false;
    remapped_ = false;
    readError_.clear();
    DropPages();
}

void StoredRowPages::DropPages()
{
    lastUsed_ = nullptr;
    pages_.clear();
}

int StoredRowPages::Count() const
{
    return count_;
}

std::int64_t StoredRowPages::IdAtUnchecked(int position) const
{
    return idList_ ? ids_[static_cast<std::size_t>(position)] : firstId_ + position;
}

std::optional<std::int64_t> StoredRowPages::IdAt(int position) const
{
    if (position < 0 || position >= count_)
        return std::nullopt;
    return IdAtUnchecked(position);
}

std::optional<int> StoredRowPages::PositionOf(std::int64_t id, bool orNext) const
{
    if (idList_) {
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (it == ids_.end() || (*it != id && !orNext))
            return std::nullopt;
        return static_cast<int>(it - ids_.begin());
    }
    if (orNext && id < firstId_ && count_ > 0)
        return 0;
    if (id < firstId_ || id - firstId_ >= count_)
        return std::nullopt;
    return static_cast<int>(id - firstId_);
}

StoredRowPages::Row StoredRowPages::At(int position)
{
    if (position < 0 || position >= count_)
        return {};
    Page *page = Load(position / pageRows_);
    // Finding a gap renumbers the rows; the position may now lie past the last one.
    if (!page || position >= count_)
        return {};
    const int slot = page->rowOf[static_cast<std::size_t>(position % pageRows_)];
    if (slot < 0)
        return {};
    return Row{page->rows.get(), static_cast<std::size_t>(slot)};
}

QString StoredRowPages::Error(int position) const
{
    const int index = position / pageRows_;
    for (const auto &page : pages_) {
        if (page->index == index) {
            const std::size_t slot = static_cast<std::size_t>(position % pageRows_);
            return slot < page->rowOf.size() && page->rowOf[slot] < 0 ? page->error : QString();
        }
    }
    return QString();
}

StoredRowPages::Page *StoredRowPages::Load(int pageIndex)
{
    // A walk and a screen of rows stay on one page for many calls.
    if (lastUsed_ && lastUsed_->index == pageIndex)
        return lastUsed_;
    for (const auto &page : pages_) {
        if (page->index == pageIndex) {
            page->used = ++useClock_;
            lastUsed_ = page.get();
            return page.get();
        }
    }

    const int first = pageIndex * pageRows_;
    const int last = std::min(count_, first + pageRows_) - 1;
    std::vector<std::int64_t> ids;
    ids.reserve(static_cast<std::size_t>(last - first + 1));
    for (int position = first; position <= last; ++position)
        ids.push_back(IdAtUnchecked(position));

    auto page = std::make_unique<Page>();
    page->index = pageIndex;
    page->used = ++useClock_;
    Read(*page, ids.front(), ids.back(), ids);

    const bool missing = std::any_of(page->rowOf.begin(), page->rowOf.end(), [](int slot) { return slot < 0; });
    if (missing && page->error.isEmpty() && !idList_ && SwitchToIdList()) {
        // Rows are missing from the range without an error: the fIDs have gaps. Page again
        // by the list of fIDs.
        return first < count_ ? Load(pageIndex) : nullptr;
    }
    if (missing && page->error.isEmpty())
        page->error = QStringLiteral("a result is no longer in the file");
    if (!page->error.isEmpty() && readError_.isEmpty())
        readError_ = page->error;   // taken by the view after this read

    if (static_cast<int>(pages_.size()) >= cachedPages_) {
        const auto oldest = std::min_element(pages_.begin(), pages_.end(),
                                             [](const auto &a, const auto &b) { return a->used < b->used; });
        oldest->swap(page);
        lastUsed_ = oldest->get();
        return lastUsed_;
    }
    pages_.push_back(std::move(page));
    lastUsed_ = pages_.back().get();
    return lastUsed_;
}

Statement &StoredRowPages::RangeQuery()
{
    // Prepared once per connection: a walk over a million rows reads thousands of pages.
    if (!range_ || rangeDb_ != connection_.Handle()) {
        range_.reset();
        range_ = std::make_unique<Statement>(
            connection_, QStringLiteral("SELECT %1 FROM result_log WHERE fID BETWEEN ?1 AND ?2 ORDER BY fID")
                             .arg(TableColumnList()));
        rangeDb_ = connection_.Handle();
    }
    range_->Reset();
    return *range_;
}

void StoredRowPages::Read(Page &page, std::int64_t firstId, std::int64_t lastId, const std::vector<std::int64_t> &ids)
{
    page.rowOf.assign(ids.size(), -1);
    page.rows->Reserve(ids.size());
    // Rows come ordered by fID, as the wanted fIDs are: match them in one pass.
    auto take = [&](Statement &query, std::size_t &next) {
        const std::int64_t id = query.ColumnInt64(0);
        while (next < ids.size() && ids[next] < id)
            ++next;
        if (next < ids.size() && ids[next] == id)
            page.rowOf[next++] = static_cast<int>(AppendSelectedRow(query, *page.rows));
    };
    try {
        Statement &query = RangeQuery();
        query.BindInt64(1, firstId);
        query.BindInt64(2, lastId);
        std::size_t next = 0;
        while (query.Step())
            take(query, next);
        query.Reset();
        return;
    } catch (const DatabaseError &error) {
        page.error = ReasonOf(error);
    }

    // A damaged part of the file: keep every row that can still be read on its own.
    page.rows = std::make_unique<ResultRows>(kPageBlockBytes);
    page.rows->Reserve(ids.size());
    page.rowOf.assign(ids.size(), -1);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        try {
            Statement &query = RangeQuery();
            query.BindInt64(1, ids[i]);
            query.BindInt64(2, ids[i]);
            std::size_t next = i;
            if (query.Step())
                take(query, next);
            query.Reset();
        } catch (const DatabaseError &) {
        }
    }
}

bool StoredRowPages::SwitchToIdList()
{
    if (idListFailed_)
        return false;
    std::vector<std::int64_t> ids;
    try {
        Statement query(connection_, QStringLiteral("SELECT fID FROM result_log ORDER BY fID"));
        while (query.Step())
            ids.push_back(query.ColumnInt64(0));
    } catch (const DatabaseError &) {
        // A damaged file: page on by the fID range and count what is missing as unreadable.
        idListFailed_ = true;
        return false;
    }
    ids_ = std::move(ids);
    idList_ = true;
    count_ = static_cast<int>(std::min<std::size_t>(ids_.size(), INT32_MAX));
    remapped_ = true;
    DropPages();
    return true;
}

void StoredRowPages::Appended(const std::vector<std::int64_t> &ids)
{
    if (ids.empty())
        return;
    if (!idList_ && count_ == 0)
        firstId_ = ids.front();
    // Without a gap the new fIDs follow the last one; otherwise the list carries them.
    bool follows = !idList_;
    for (std::size_t i = 0; follows && i < ids.size(); ++i)
        follows = ids[i] == firstId_ + count_ + static_cast<std::int64_t>(i);
    if (!follows && !idList_) {
        ids_.reserve(static_cast<std::size_t>(count_) + ids.size());
        for (int position = 0; position < count_; ++position)
            ids_.push_back(firstId_ + position);
        idList_ = true;
    }
    if (idList_)
        ids_.insert(ids_.end(), ids.begin(), ids.end());
    // The last page may have been read while it was short; it is read again when wanted.
    const int lastPage = count_ > 0 ? (count_ - 1) / pageRows_ : -1;
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(), [&](const auto &page) { return page->index == lastPage; }),
                 pages_.end());
    lastUsed_ = nullptr;
    count_ += static_cast<int>(ids.size());
}

bool StoredRowPages::TakeRemapped()
{
    return std::exchange(remapped_, false);
}

QString StoredRowPages::TakeReadError()
{
    return std::exchange(readError_, QString());
}

std::size_t StoredRowPages::MemoryBytes() const
{
    std::size_t bytes = ids_.capacity() * sizeof(std::int64_t);
    for (const auto &page : pages_)
        bytes += sizeof(Page) + page->rows->MemoryBytes() + page->rowOf.capacity() * sizeof(int);
    return bytes;
}

} // namespace store
