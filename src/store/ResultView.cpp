/*
 * Presents the rows of the result_log table to listeners as an ordered list with a current
 * position, and holds appended rows as pending until UpdateBatch writes them in one transaction.
 * When the sort is fID ascending, stored rows are read on demand through pages_ and the pending
 * rows follow them in pending_. Under any other sort, every stored row is loaded into rows_, and
 * order_ maps display positions to rows_ indices; EnsureOrder rebuilds it lazily. Page reads can
 * report renumbered or unreadable rows; these are handled in a queued call, RunAfterRead, outside
 * the read that found them. Change notices reach listeners at once, or are merged into deferred_
 * while display updates are disabled; generation_ makes bookmarks from before an open, close or
 * requery fail.
 */
#include "store/ResultView.h"

#include "store/DatabaseConnection.h"
#include "store/DatabaseError.h"
#include "store/DisplayFormats.h"
#include "store/ResultViewListener.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include "platform/DateTime.h"

#include <QDateTime>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace store {

namespace {

// Result of FindViewColumn for an unknown name; ColumnIndex turns it into an error.
constexpr int kNoColumn = -1;

// Keys of pending rows lie above every fID (a 32-bit number in the file).
constexpr std::int64_t kPendingKeyBase = std::int64_t(1) << 62;

// Indexes the column table with no bounds check, so callers must pass a valid view column.
ColumnKind KindOf(int column)
{
    return ViewColumns()[static_cast<std::size_t>(column)].kind;
}

// Names every table column from index 1 upward, so fID (column 0) is left to the engine, with one
// "?" per name. UpdateBatch binds parameter i to table column i, which lines up because SQL
// parameters are numbered from 1.
QString InsertSql()
{
    QStringList names;
    QStringList marks;
    for (int i = 1; i < kTableColumnCount; ++i) {
        names << QString::fromLatin1(ViewColumns()[static_cast<std::size_t>(i)].name);
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO result_log (%1) VALUES (%2)")
        .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

// Three-way compare returning -1, 0 or 1, with a null data pointer standing for SQL NULL. For a
// NULL a and b "x": (0) - (1) = -1, so NULL comes first; two NULLs give 0.
int CompareUtf8(std::string_view a, std::string_view b)
{
    // NULL sorts before every text, as the engine's ORDER BY does.
    if (!a.data() || !b.data())
        return (a.data() ? 1 : 0) - (b.data() ? 1 : 0);
    const int c = a.compare(b);   // byte order of UTF-8 is code point order
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// pages_ and rows_ exist from construction on, so Close, StoredCount and MemoryBytes never meet a
// null pointer. afterReadContext_ is the context for the queued RunAfterRead calls; Qt drops such
// a call if that object is deleted first.
ResultView::ResultView(DatabaseConnection &connection)
    : connection_(connection),
      pages_(std::make_unique<StoredRowPages>(connection)),
      pageRows_(StoredRowPages::kDefaultPageRows),
      cachedPages_(StoredRowPages::kDefaultCachedPages),
      rows_(std::make_unique<ResultRows>()),
      afterReadContext_(std::make_unique<QObject>())
{
}

// Takes effect only at the next ReadStoredRows (Open or Requery), which builds a new
// StoredRowPages with these sizes.
void ResultView::SetPaging(int pageRows, int cachedPages)
{
    pageRows_ = pageRows;
    cachedPages_ = cachedPages;
}

ResultView::~ResultView() = default;

// The query this view stands for; reads use their own statements, and the fTransferTime order is
// built in EnsureOrder when no sort keys are set.
QString ResultView::SQL()
{
    return QStringLiteral("Select * from result_log Order by fTransferTime");
}

// Every operation that needs an open view calls this first, so a closed view fails with the
// operation's name in the message.
void ResultView::CheckActive(const char *operation) const
{
    if (state_ == State::Inactive)
        throw DatabaseError(QStringLiteral("%1: the result view is not open").arg(QLatin1String(operation)));
}

// Builds a new ResultRows without touching members, so an exception from the schema check or the
// statement leaves the view as it was.
std::unique_ptr<ResultRows> ResultView::LoadStoredRows()
{
    VerifyResultLogSchema(connection_);
    // The rows are read in fID order, which the engine gives without sorting (fID is the row
    // key); the query's own order by fTransferTime is produced in memory when it is wanted,
    // since the program shows the rows by fID anyway.
    Statement query(connection_, QStringLiteral("SELECT %1 FROM result_log ORDER BY fID").arg(TableColumnList()));
    auto rows = std::make_unique<ResultRows>();
    while (query.Step())
        AppendSelectedRow(query, *rows);
    return rows;
}

// Pending rows are copied out of the old rows_ before it is replaced, and pending_ is rebuilt with
// their new indices in the new store. The display order is dropped because its indices refer to
// the old store.
void ResultView::ReplaceRows(std::unique_ptr<ResultRows> stored, bool loaded, bool keepPending)
{
    std::vector<std::uint32_t> pending;
    if (keepPending) {
        for (const std::uint32_t row : pending_)
            pending.push_back(static_cast<std::uint32_t>(stored->AppendCopy(*rows_, row)));
    }
    rows_ = std::move(stored);
    pending_ = std::move(pending);
    loaded_ = loaded;
    order_.clear();
    orderValid_ = false;
}

// The new pages are opened and, for any sort but stored order, every row is loaded before any
// member changes, so a failure here leaves the previous rows in place. Clearing
// unreadableReported_ lets the new read report an unreadable row once more.
void ResultView::ReadStoredRows(bool keepPending)
{
    VerifyResultLogSchema(connection_);
    auto pages = std::make_unique<StoredRowPages>(connection_, pageRows_, cachedPages_);
    pages->Open();
    const bool load = !IsStoredOrder();
    auto rows = load ? LoadStoredRows() : std::make_unique<ResultRows>();
    pages_ = std::move(pages);
    ReplaceRows(std::move(rows), load, keepPending);
    unreadableReported_ = false;
}

// Does nothing when already open. Bumping generation_ invalidates earlier bookmarks; the first row
// becomes current, or -1 when the table is empty.
void ResultView::Open()
{
    if (state_ != State::Inactive)
        return;
    ReadStoredRows(false);
    state_ = State::Browse;
    ++generation_;
    SetCurrent(RecordCount() > 0 ? 0 : -1);
    NotifyReset();
}

// Drops the rows, the order and any row being appended. state_ turns Inactive before SetCurrent so
// RecordCount is 0 and the current position becomes -1.
void ResultView::Close()
{
    if (state_ == State::Inactive)
        return;
    pages_->Close();
    rows_ = std::make_unique<ResultRows>();
    loaded_ = false;
    pending_.clear();
    order_.clear();
    orderValid_ = false;
    buffer_ = RowValues();
    state_ = State::Inactive;
    ++generation_;
    SetCurrent(-1);
    NotifyReset();
}

// Refused while a row is being appended. With PendingRows::Keep the unsaved rows are carried into
// the new read; otherwise they are dropped. The first row becomes current.
void ResultView::Requery(PendingRows pendingRows)
{
    CheckActive("Requery");
    if (state_ == State::Insert)
        throw DatabaseError(QStringLiteral("Requery: a row is still being appended"));
    ReadStoredRows(pendingRows == PendingRows::Keep);
    ++generation_;
    SetCurrent(RecordCount() > 0 ? 0 : -1);
    NotifyReset();
}

// Parses items like "fTransferTime desc, fID" into keys (fTransferTime descending, then fID
// ascending). Unknown or calculated columns, a word other than ASC or DESC, or more than two words
// throw before any state changes. An empty string gives no keys, which EnsureOrder reads as order
// by fTransferTime.
void ResultView::SetSort(const QString &sort)
{
    std::vector<SortKey> keys;
    const QStringList items = sort.split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const QStringList words = item.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const int column = FindViewColumn(words[0]);
        bool descending = false;
        bool valid = column >= 0 && KindOf(column) != ColumnKind::Calculated && words.size() <= 2;
        if (valid && words.size() == 2) {
            if (words[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0)
                descending = true;
            else if (words[1].compare(QLatin1String("ASC"), Qt::CaseInsensitive) != 0)
                valid = false;
        }
        if (!valid)
            throw DatabaseError(QStringLiteral("Cannot sort the result view by \"%1\"").arg(item.trimmed()));
        keys.push_back(SortKey{static_cast<ResultColumn>(column), descending});
    }

    // Right after an open or a requery, nothing has fixed which row is current but its position.
    std::optional<std::int64_t> keep;
    // KeyAt goes through the current order, so the key is taken before ReplaceRows and
    // order_.clear() discard it.
    if (current_ >= 0 && (Paged() || orderValid_))
        keep = KeyAt(current_);
    // Leaving the "FID" order reads every row (a failure leaves the order as it was); coming
    // back to it lets that copy go.
    if (state_ != State::Inactive && Paged() && !IsStoredOrder(keys))
        ReplaceRows(LoadStoredRows(), true, true);
    else if (state_ != State::Inactive && !Paged() && IsStoredOrder(keys))
        ReplaceRows(std::make_unique<ResultRows>(), false, true);
    sort_ = sort;
    sortKeys_ = std::move(keys);
    orderValid_ = false;
    order_.clear();
    // While closed only the sort is stored; ReadStoredRows decides from it whether to load every
    // row when the view opens.
    if (state_ == State::Inactive)
        return;
    AfterReorder(keep);
    NotifyReset();
}

// True only for a single ascending fID key: "fID" or "fID ASC" qualify, "fID DESC" or "fID, fHB"
// do not.
bool ResultView::IsStoredOrder(const std::vector<SortKey> &keys)
{
    return keys.size() == 1 && keys[0].column == ResultColumn::fID && !keys[0].descending;
}

bool ResultView::IsStoredOrder() const
{
    return IsStoredOrder(sortKeys_);
}

// Fills the mutable order_ cache with 0..n-1 and sorts it; const so that readers can call it.
// Paged mode keeps no order_ at all.
void ResultView::EnsureOrder() const
{
    if (orderValid_ || Paged())
        return;
    const std::size_t count = rows_->Size();
    order_.resize(count);
    std::iota(order_.begin(), order_.end(), 0u);
    if (IsStoredOrder()) {
        // Stored rows were read by ascending fID and every later row was appended after them;
        // rows written since got fIDs above every stored one.
    } else if (sortKeys_.empty()) {
        // Default order: stable_partition moves pending rows after the stored ones, keeping the
        // order they were appended in, and only the stored rows are sorted by fTransferTime.
        // InsertPosition relies on this when it puts new rows at the end.
        const int slot = DateSlotOf(ResultColumn::fTransferTime);
        auto storedEnd = std::stable_partition(order_.begin(), order_.end(),
                                               [&](std::uint32_t row) { return !rows_->IsPending(row); });
        // NULL times come before any time; two NULLs compare equal and keep their storage order.
        std::stable_sort(order_.begin(), storedEnd, [&](std::uint32_t a, std::uint32_t b) {
            const auto ta = rows_->Date(a, slot);
            const auto tb = rows_->Date(b, slot);
            if (!ta || !tb)
                return !ta && tb;
            return *ta < *tb;
        });
    } else {
        // Stable, so rows equal on every key keep their storage order: stored rows by fID, then
        // pending rows as appended.
        std::stable_sort(order_.begin(), order_.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return RowLess(a, b); });
    }
    orderValid_ = true;
}

// Gives -1, 0 or 1 for one column of two rows in rows_. Date and text columns put NULL first,
// matching CompareUtf8.
int ResultView::CompareColumn(std::size_t a, std::size_t b, ResultColumn column) const
{
    if (column == ResultColumn::fID) {
        // Pending rows have no fID yet; they follow the stored rows in the order appended.
        const bool pa = rows_->IsPending(a);
        const bool pb = rows_->IsPending(b);
        if (pa != pb)
            return pa ? 1 : -1;
        if (pa)
            return a < b ? -1 : (a > b ? 1 : 0);
        const auto ia = *rows_->Id(a);
        const auto ib = *rows_->Id(b);
        return ia < ib ? -1 : (ia > ib ? 1 : 0);
    }
    if (const int slot = DateSlotOf(column); slot >= 0) {
        const auto da = rows_->Date(a, slot);
        const auto db = rows_->Date(b, slot);
        if (!da || !db)
            return (da ? 1 : 0) - (db ? 1 : 0);
        return *da < *db ? -1 : (*da > *db ? 1 : 0);
    }
    const int slot = TextSlotOf(column);
    return CompareUtf8(rows_->TextUtf8(a, slot), rows_->TextUtf8(b, slot));
}

// Compares key by key and lets the first difference decide, negated for descending keys. Rows
// equal on all keys give false, so the stable sorts keep them in storage order.
bool ResultView::RowLess(std::size_t a, std::size_t b) const
{
    for (const SortKey &key : sortKeys_) {
        int c = CompareColumn(a, b, key.column);
        if (key.descending)
            c = -c;
        if (c != 0)
            return c < 0;
    }
    return false;
}

// Must run before the new row enters order_ and while order_ is sorted: Post calls EnsureOrder
// first and NotifyInserted inserts the row. In paged mode the row is last. Otherwise upper_bound
// places it after every equal row, as a stable sort would; for sort values 1, 3, 3, 5 a new 3 goes
// to position 3.
int ResultView::InsertPosition(std::size_t row) const
{
    if (Paged())
        return RecordCount() - 1;
    if (sortKeys_.empty() || IsStoredOrder())
        return static_cast<int>(order_.size());
    const auto it = std::upper_bound(order_.begin(), order_.end(), static_cast<std::uint32_t>(row),
                                     [&](std::uint32_t a, std::uint32_t b) { return RowLess(a, b); });
    return static_cast<int>(it - order_.begin());
}

// Finds the row with the kept key in the new order, or falls back to the first row (or -1 when
// empty).
void ResultView::AfterReorder(std::optional<std::int64_t> keepKey)
{
    const std::optional<int> position = keepKey ? PositionOfKey(*keepKey) : std::nullopt;
    SetCurrent(position ? *position : (RecordCount() > 0 ? 0 : -1));
}

// Number of stored rows reached through pages_. It is 0 when the view is closed or when every row
// is loaded into rows_.
int ResultView::StoredCount() const
{
    return state_ == State::Inactive || loaded_ ? 0 : pages_->Count();
}

// In paged mode rows_ holds only pending rows, so 100 rows in the file and 2 pending give 102. In
// loaded mode rows_ holds everything and pages_ is not counted.
int ResultView::RecordCount() const
{
    if (state_ == State::Inactive)
        return 0;
    return static_cast<int>(rows_->Size()) + (loaded_ ? 0 : pages_->Count());
}

// Loaded mode only: maps a display position to an index in rows_, with no bounds check.
std::size_t ResultView::CopyRowAt(int position) const
{
    EnsureOrder();
    return order_[static_cast<std::size_t>(position)];
}

// In paged mode, positions below StoredCount are read through pages_ and later ones index
// pending_: with 100 stored rows, position 101 is pending_[1].
ResultView::RowRef ResultView::RowAt(int position) const
{
    if (!Paged())
        return RowRef{rows_.get(), CopyRowAt(position)};
    const int stored = StoredCount();
    if (position >= stored)
        return RowRef{rows_.get(), pending_[static_cast<std::size_t>(position - stored)]};
    return StoredRow(position);
}

// The returned rows pointer can be null for an unreadable row; CheckReadable and the Row* readers
// treat that as such. AfterRead passes on any renumbering or error that this read found.
ResultView::RowRef ResultView::StoredRow(int position) const
{
    const StoredRowPages::Row row = pages_->At(position);
    AfterRead();
    return RowRef{row.rows, row.index};
}

// Both Take calls clear the flags in pages_, so each event is queued only once.
void ResultView::AfterRead() const
{
    const bool remapped = pages_->TakeRemapped();
    QueueAfterRead(remapped, pages_->TakeReadError());
}

void ResultView::ReportUnreadable(const QString &reason)
{
    QueueAfterRead(false, reason);
}

// Merges reports: flags accumulate and at most one RunAfterRead call is queued at a time. An
// unreadable row is reported only once per read of the file. Listeners hear of it later from the
// event loop, not inside the read that found it.
void ResultView::QueueAfterRead(bool remapped, const QString &unreadable) const
{
    const bool report = !unreadable.isEmpty() && !unreadableReported_;
    if (!remapped && !report)
        return;
    remapPending_ = remapPending_ || remapped;
    if (report) {
        unreadableReported_ = true;
        unreadablePending_ = QStringLiteral("Some results cannot be read from the database %1: %2")
                                 .arg(connection_.Path(), unreadable);
    }
    if (afterReadQueued_)
        return;
    afterReadQueued_ = true;
    // The queued lambda runs outside this const call; since afterReadContext_ belongs to the view,
    // Qt drops the call if the view is destroyed first.
    auto *self = const_cast<ResultView *>(this);
    QMetaObject::invokeMethod(afterReadContext_.get(), [self] { self->RunAfterRead(); }, Qt::QueuedConnection);
}

// The flag is cleared first, so a report raised while listeners run here queues a fresh call.
void ResultView::RunAfterRead()
{
    afterReadQueued_ = false;
    if (std::exchange(remapPending_, false) && state_ != State::Inactive) {
        // The stored rows were renumbered (the file's fIDs have gaps): the current row keeps
        // its place by key, and whoever shows the rows reads them again.
        std::optional<int> position;
        // A stored key in paged mode is looked up through pages_, taking the following row if it
        // is gone; pending keys and loaded mode use PositionOfKey. With no match, current_ stays
        // and SetCurrent clamps it.
        if (currentKey_ && Paged() && *currentKey_ < kPendingKeyBase)
            position = pages_->PositionOf(*currentKey_, true);   // or the row after it
        else if (currentKey_)
            position = PositionOfKey(*currentKey_);
        SetCurrent(position ? *position : current_);
        NotifyReset();
    }
    // The message is taken before listeners run, so one that triggers a new read cannot see it
    // twice.
    const QString message = std::exchange(unreadablePending_, QString());
    if (!message.isEmpty()) {
        for (ResultViewListener *listener : listeners_)
            listener->ViewRowsUnreadable(message);
    }
}

void ResultView::SettleCurrent()
{
    // A move reads the row it arrives at, so that a walk learns of gaps before it reads the
    // row's fields: it then goes on with the row that follows the one it left.
    if (!Paged() || current_ < 0 || current_ >= StoredCount())
        return;
    // The fID is taken before At, so it belongs to the numbering from before any renumbering that
    // the read may cause.
    const std::int64_t id = *pages_->IdAt(current_);
    pages_->At(current_);
    const bool remapped = pages_->TakeRemapped();
    if (remapped) {
        const int count = RecordCount();
        const std::optional<int> next = pages_->PositionOf(id, true);
        // Clamps into range: with 50 rows and no row at or after the old fID, the last row (49)
        // becomes current.
        current_ = count == 0 ? -1 : std::min(next ? *next : count - 1, count - 1);
        // Reads the row it lands on so that its page is loaded and any read error is joined to the
        // report below.
        if (current_ >= 0 && current_ < StoredCount())
            pages_->At(current_);
    }
    QueueAfterRead(remapped, pages_->TakeReadError());
}

// Clamps to 0..count-1, or -1 when there are no rows. SettleCurrent may move the row and change
// the count, so the count is taken again. eof_ and bof_ are both set only when the view is empty.
// currentKey_ is kept only in paged mode, where RunAfterRead needs it.
void ResultView::SetCurrent(int position)
{
    int count = RecordCount();
    current_ = count == 0 ? -1 : std::clamp(position, 0, count - 1);
    SettleCurrent();
    count = RecordCount();
    eof_ = bof_ = count == 0;
    currentKey_ = Paged() && current_ >= 0 ? KeyAt(current_) : std::nullopt;
    NotifyCurrent();
}

// Pending rows get kPendingKeyBase plus their serial, so serial 3 gives 2^62 + 3. Stored and
// pending rows then share one key space with no overlap.
std::int64_t ResultView::KeyOfCopyRow(std::size_t row) const
{
    return rows_->IsPending(row) ? kPendingKeyBase + rows_->PendingSerial(row) : *rows_->Id(row);
}

// Returns nullopt for -1 or any other out-of-range position, which is how GetBookmark detects that
// no row is current.
std::optional<std::int64_t> ResultView::KeyAt(int position) const
{
    if (position < 0 || position >= RecordCount())
        return std::nullopt;
    if (!Paged())
        return KeyOfCopyRow(CopyRowAt(position));
    const int stored = StoredCount();
    if (position < stored)
        return pages_->IdAt(position);
    return KeyOfCopyRow(pending_[static_cast<std::size_t>(position - stored)]);
}

// In loaded mode this is a linear scan of the display order. In paged mode keys below the base are
// fIDs that pages_ resolves, and larger ones are pending rows found by scanning pending_.
std::optional<int> ResultView::PositionOfKey(std::int64_t key) const
{
    if (state_ == State::Inactive)
        return std::nullopt;
    if (!Paged()) {
        EnsureOrder();
        for (std::size_t position = 0; position < order_.size(); ++position) {
            if (KeyOfCopyRow(order_[position]) == key)
                return static_cast<int>(position);
        }
        return std::nullopt;
    }
    if (key < kPendingKeyBase)
        return pages_->PositionOf(key);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        if (KeyOfCopyRow(pending_[i]) == key)
            return StoredCount() + static_cast<int>(i);
    }
    return std::nullopt;
}

void ResultView::First()
{
    SetCurrent(0);
}

void ResultView::Last()
{
    // Every move but First fixes the display order, so that a later sort knows which row
    // is current (right after an open it is simply the first).
    EnsureOrder();
    SetCurrent(RecordCount() - 1);
}

// At the last row this only sets eof_: current stays and no notice goes out.
void ResultView::Next()
{
    EnsureOrder();
    if (current_ < 0 || current_ + 1 >= RecordCount()) {
        eof_ = true;
        return;
    }
    SetCurrent(current_ + 1);
}

void ResultView::Prior()
{
    EnsureOrder();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    SetCurrent(current_ - 1);
}

// An out-of-range position returns false and leaves the current row as it was.
bool ResultView::MoveTo(int position)
{
    if (position < 0 || position >= RecordCount())
        return false;
    EnsureOrder();
    SetCurrent(position);
    return true;
}

// The bookmark holds a key, not a position, so it survives a new sort within the same generation.
// An empty bookmark is returned when no row is current.
ResultView::Bookmark ResultView::GetBookmark() const
{
    const std::optional<std::int64_t> key = KeyAt(current_);
    if (!key)
        return Bookmark{};
    return Bookmark{generation_, *key, true};
}

// A bookmark is valid only in the generation it was made in, and only while its row still exists.
bool ResultView::BookmarkValid(const Bookmark &bookmark) const
{
    return state_ != State::Inactive && bookmark.set && bookmark.generation == generation_
           && PositionOfKey(bookmark.row).has_value();
}

bool ResultView::GotoBookmark(const Bookmark &bookmark)
{
    if (state_ == State::Inactive || !bookmark.set || bookmark.generation != generation_)
        return false;
    const std::optional<int> position = PositionOfKey(bookmark.row);
    if (!position)
        return false;
    SetCurrent(*position);
    return true;
}

int ResultView::ColumnIndex(const QString &name) const
{
    const int column = FindViewColumn(name);
    if (column == kNoColumn)
        throw DatabaseError(QStringLiteral("The result view has no field \"%1\"").arg(name));
    return column;
}

// Date and time texts come from dateTime alone, HB and HCT from their flag and value. Any column
// that is not calculated gives a null QString.
QString ResultView::CalcText(int column, std::optional<double> dateTime, const QString &hbFlag,
                             const QString &hb, const QString &hctFlag, const QString &hct) const
{
    switch (static_cast<ResultColumn>(column)) {
    case ResultColumn::fDate_C: return CalcDateText(dateTime);
    case ResultColumn::fTime_C: return CalcTimeText(dateTime);
    case ResultColumn::fHB_C: return CalcHBText(hbFlag, hb);
    case ResultColumn::fHCT_C: return CalcHCTText(hctFlag, hct);
    default: return QString();
    }
}

// A null rows pointer (an unreadable row) and NULL fields both give an invalid QVariant.
// Calculated columns are returned as their text.
QVariant ResultView::RowValue(RowRef ref, int column) const
{
    if (!ref.rows)
        return QVariant();
    const ResultRows &rows = *ref.rows;
    const std::size_t row = ref.index;
    const auto result = static_cast<ResultColumn>(column);
    switch (KindOf(column)) {
    case ColumnKind::AutoId: {
        const auto id = rows.Id(row);
        return id ? QVariant(static_cast<qlonglong>(*id)) : QVariant();
    }
    case ColumnKind::DateTime: {
        const auto value = rows.Date(row, DateSlotOf(result));
        return value ? QVariant(*value) : QVariant();
    }
    case ColumnKind::Text: {
        const QString text = rows.Text(row, TextSlotOf(result));
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case ColumnKind::Calculated:
        return RowText(ref, column);
    }
    return QVariant();
}

// Dates are formatted as "c" through platform::FormatDateTime. Calculated columns are derived from
// fDateTime and the HB and HCT fields; every calculated column other than date, time and HB falls
// into the HCT branch.
QString ResultView::RowText(RowRef ref, int column) const
{
    if (!ref.rows)
        return QString();
    const ResultRows &rows = *ref.rows;
    const std::size_t row = ref.index;
    const auto result = static_cast<ResultColumn>(column);
    auto text = [&](ResultColumn c) { return rows.Text(row, TextSlotOf(c)); };
    switch (KindOf(column)) {
    case ColumnKind::AutoId: {
        const auto id = rows.Id(row);
        return id ? QString::number(*id) : QString();
    }
    case ColumnKind::DateTime: {
        const auto value = rows.Date(row, DateSlotOf(result));
        return value ? platform::FormatDateTime(QStringLiteral("c"), *value) : QString();
    }
    case ColumnKind::Text:
        return text(result);
    case ColumnKind::Calculated: {
        const auto dateTime = rows.Date(row, DateSlotOf(ResultColumn::fDateTime));
        switch (result) {
        case ResultColumn::fDate_C:
        case ResultColumn::fTime_C:
            return CalcText(column, dateTime, {}, {}, {}, {});
        case ResultColumn::fHB_C:
            return CalcHBText(text(ResultColumn::fHB_Flag), text(ResultColumn::fHB));
        default:
            return CalcHCTText(text(ResultColumn::fHCT_Flag), text(ResultColumn::fHCT));
        }
    }
    }
    return QString();
}

// Reads the row being appended. It has no fID until UpdateBatch stores it, so AutoId is always
// invalid here.
QVariant ResultView::BufferValue(int column) const
{
    const auto result = static_cast<ResultColumn>(column);
    switch (KindOf(column)) {
    case ColumnKind::AutoId:
        return QVariant();
    case ColumnKind::DateTime: {
        const auto &value = buffer_.dates[static_cast<std::size_t>(DateSlotOf(result))];
        return value ? QVariant(*value) : QVariant();
    }
    case ColumnKind::Text: {
        const QString &text = buffer_.texts[static_cast<std::size_t>(TextSlotOf(result))];
        return text.isNull() ? QVariant() : QVariant(text);
    }
    case ColumnKind::Calculated:
        return BufferText(column);
    }
    return QVariant();
}

QString ResultView::BufferText(int column) const
{
    const auto result = static_cast<ResultColumn>(column);
    auto text = [&](ResultColumn c) { return buffer_.texts[static_cast<std::size_t>(TextSlotOf(c))]; };
    switch (KindOf(column)) {
    case ColumnKind::AutoId:
        return QString();
    case ColumnKind::DateTime: {
        const auto &value = buffer_.dates[static_cast<std::size_t>(DateSlotOf(result))];
        return value ? platform::FormatDateTime(QStringLiteral("c"), *value) : QString();
    }
    case ColumnKind::Text:
        return text(result);
    case ColumnKind::Calculated:
        // Passes every source field and lets CalcText choose which of them the column uses.
        return CalcText(column, buffer_.dates[static_cast<std::size_t>(DateSlotOf(ResultColumn::fDateTime))],
                        text(ResultColumn::fHB_Flag), text(ResultColumn::fHB),
                        text(ResultColumn::fHCT_Flag), text(ResultColumn::fHCT));
    }
    return QString();
}

// Positions and columns out of range give an invalid QVariant instead of throwing.
QVariant ResultView::Value(int position, int column) const
{
    if (position < 0 || position >= RecordCount() || column < 0 || column >= kViewColumnCount)
        return QVariant();
    return RowValue(RowAt(position), column);
}

QString ResultView::Text(int position, int column) const
{
    if (position < 0 || position >= RecordCount() || column < 0 || column >= kViewColumnCount)
        return QString();
    return RowText(RowAt(position), column);
}

// In paged mode, pending rows are exactly the positions after the stored ones.
bool ResultView::IsPendingAt(int position) const
{
    if (position < 0 || position >= RecordCount())
        return false;
    if (Paged())
        return position >= StoredCount();
    return rows_->IsPending(CopyRowAt(position));
}

// Out-of-range positions and readable rows return silently; an unreadable row throws with the
// reason kept by pages_.
void ResultView::CheckReadable(int position) const
{
    if (position < 0 || position >= RecordCount() || RowAt(position).rows)
        return;
    throw DatabaseError(QStringLiteral("A result cannot be read from the database %1: %2")
                            .arg(connection_.Path(), pages_->Error(position)));
}

// Positions with no row, and unreadable rows, give the fields computed from no date and empty
// texts.
CalculatedFields ResultView::CalcFields(int position) const
{
    if (position < 0 || position >= RecordCount())
        return qryResultLogCalcFields(std::nullopt, {}, {}, {}, {});
    const RowRef ref = RowAt(position);
    if (!ref.rows)
        return qryResultLogCalcFields(std::nullopt, {}, {}, {}, {});
    auto text = [&](ResultColumn c) { return ref.rows->Text(ref.index, TextSlotOf(c)); };
    return qryResultLogCalcFields(ref.rows->Date(ref.index, DateSlotOf(ResultColumn::fDateTime)),
                                  text(ResultColumn::fHB_Flag), text(ResultColumn::fHB),
                                  text(ResultColumn::fHCT_Flag), text(ResultColumn::fHCT));
}

QVariant ResultView::FieldValue(const QString &name) const
{
    return FieldValue(static_cast<ResultColumn>(ColumnIndex(name)));
}

QString ResultView::FieldText(const QString &name) const
{
    return FieldText(static_cast<ResultColumn>(ColumnIndex(name)));
}

// While appending, fields come from the buffer rather than from the current row.
QVariant ResultView::FieldValue(ResultColumn column) const
{
    if (state_ == State::Insert)
        return BufferValue(static_cast<int>(column));
    return Value(current_, static_cast<int>(column));
}

QString ResultView::FieldText(ResultColumn column) const
{
    if (state_ == State::Insert)
        return BufferText(static_cast<int>(column));
    return Text(current_, static_cast<int>(column));
}

// Starts an empty buffer; the row is not part of the view until Post. beforeInsert_ lets Cancel
// return to the row that was current.
void ResultView::Append()
{
    CheckActive("Append");
    if (state_ == State::Insert)
        throw DatabaseError(QStringLiteral("Append: a row is already being appended"));
    buffer_ = RowValues();
    beforeInsert_ = current_;
    state_ = State::Insert;
}

void ResultView::SetFieldValue(const QString &name, const QVariant &value)
{
    SetFieldValue(static_cast<ResultColumn>(ColumnIndex(name)), value);
}

// Date fields accept a QDateTime (converted with platform::FromQDateTime) or anything that
// converts to a finite number: "45000.5" is stored as 45000.5, while "abc" or infinity throws. For
// text, a non-null value of another type whose text comes out null is stored as empty text, so it
// does not turn into NULL.
void ResultView::SetFieldValue(ResultColumn column, const QVariant &value)
{
    const ColumnInfo &info = ColumnInfoOf(column);
    if (state_ != State::Insert)
        throw DatabaseError(QStringLiteral("Cannot set the field %1: no row is being appended")
                                .arg(QLatin1String(info.name)));
    const bool isNull = !value.isValid() || value.isNull();
    switch (info.kind) {
    case ColumnKind::AutoId:
    case ColumnKind::Calculated:
        throw DatabaseError(QStringLiteral("The field %1 cannot be modified").arg(QLatin1String(info.name)));
    case ColumnKind::DateTime: {
        auto &slot = buffer_.dates[static_cast<std::size_t>(DateSlotOf(column))];
        if (isNull) {
            slot.reset();
        } else if (value.metaType().id() == QMetaType::QDateTime) {
            slot = platform::FromQDateTime(value.toDateTime());
        } else {
            bool ok = false;
            const double number = value.toDouble(&ok);
            if (!ok || !std::isfinite(number))
                throw DatabaseError(QStringLiteral("\"%1\" is not a valid date and time for the field %2")
                                        .arg(value.toString(), QLatin1String(info.name)));
            slot = number;
        }
        break;
    }
    case ColumnKind::Text: {
        auto &slot = buffer_.texts[static_cast<std::size_t>(TextSlotOf(column))];
        // Never cut to the declared size: a result must not lose part of its text. A null
        // QString stays NULL; any other value is stored as its text.
        if (isNull) {
            slot = QString();
        } else {
            slot = value.toString();
            if (slot.isNull() && value.metaType().id() != QMetaType::QString)
                slot = QStringLiteral("");
        }
        break;
    }
    }
}

// EnsureOrder runs before the row is added, so order_ still lacks it when InsertPosition searches
// it. Listeners hear of the insert before the new row becomes current.
void ResultView::Post()
{
    if (state_ != State::Insert)
        throw DatabaseError(QStringLiteral("Post: no row is being appended"));
    EnsureOrder();
    const std::size_t row = rows_->AppendPending(buffer_, nextSerial_++);
    pending_.push_back(static_cast<std::uint32_t>(row));
    buffer_ = RowValues();
    state_ = State::Browse;
    const int position = InsertPosition(row);
    NotifyInserted(position, row);
    SetCurrent(position);
}

// Does nothing outside an append. The earlier row becomes current again, clamped if the count has
// changed since.
void ResultView::Cancel()
{
    if (state_ != State::Insert)
        return;
    buffer_ = RowValues();
    state_ = State::Browse;
    SetCurrent(beforeInsert_);
}

// Writes every pending row in one transaction and collects their new fIDs in pending_ order.
// Nothing in the view changes until the commit succeeds, so after a failure the rows remain
// pending and can be written again.
void ResultView::UpdateBatch()
{
    CheckActive("UpdateBatch");
    if (state_ == State::Insert)
        throw DatabaseError(QStringLiteral("UpdateBatch: a row is still being appended; post or cancel it first"));
    if (pending_.empty())
        return;

    // A file deleted or replaced underneath the program would take the rows with it.
    if (connection_.FileMoved()) {
        throw DatabaseError(QStringLiteral("The results could not be written to the database %1: the file was deleted "
                                           "or replaced while the program was running")
                                .arg(connection_.Path()));
    }
    std::vector<std::int64_t> ids;
    ids.reserve(pending_.size());
    try {
        Transaction transaction(connection_);
        Statement insert(connection_, InsertSql());
        for (const std::uint32_t row : pending_) {
            // Parameter i is bound to table column i, the same numbering InsertSql used for its
            // names.
            for (int column = 1; column < kTableColumnCount; ++column) {
                const auto result = static_cast<ResultColumn>(column);
                if (const int slot = DateSlotOf(result); slot >= 0) {
                    const auto value = rows_->Date(row, slot);
                    if (value)
                        insert.BindDouble(column, *value);
                    else
                        insert.BindNull(column);
                } else {
                    const std::string_view text = rows_->TextUtf8(row, TextSlotOf(result));
                    if (text.data())
                        insert.BindUtf8(column, text);
                    else
                        insert.BindNull(column);
                }
            }
            insert.Step();
            ids.push_back(connection_.LastInsertRowId());
            insert.Reset();
        }
        transaction.Commit();
    } catch (const DatabaseError &error) {
        // The user sees this text; the statement's SQL would tell him nothing.
        const QString reason = error.reason().isEmpty() ? error.message() : error.reason();
        // The rethrown error keeps the engine's result code and reason and adds the file path to
        // the message.
        throw DatabaseError(QStringLiteral("The results could not be written to the database %1: %2")
                                .arg(connection_.Path(), reason),
                            error.resultCode(), error.reason());
    }

    // Only now, with the batch on the disk, do the rows count as stored.
    if (Paged()) {
        // They are read from the file like every stored row from now on, at the same places.
        const int first = StoredCount();
        // pages_ learns the new fIDs and serves these rows from now on, so the pending copies are
        // dropped. currentKey_ is refreshed because a pending key has become an fID.
        pages_->Appended(ids);
        rows_ = std::make_unique<ResultRows>();
        pending_.clear();
        currentKey_ = current_ >= 0 ? KeyAt(current_) : std::nullopt;
        NotifyChanged(first, first + static_cast<int>(ids.size()) - 1);
        return;
    }
    // keepRow is an index into rows_, which MarkStored leaves in place; its key is computed only
    // after marking, once it has become the new fID.
    std::size_t first = pending_.front();
    std::size_t last = pending_.front();
    std::optional<std::size_t> keepRow;
    if (current_ >= 0)
        keepRow = CopyRowAt(current_);
    pages_->Appended(ids);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        rows_->MarkStored(pending_[i], ids[i]);
        first = std::min<std::size_t>(first, pending_[i]);
        last = std::max<std::size_t>(last, pending_[i]);
    }
    pending_.clear();

    // When fID is one of the keys, the new fIDs can move rows, so the order is rebuilt and the
    // current row is kept by key. Otherwise the positions stay and only the contents are reported
    // as changed.
    const bool sortsByID = std::any_of(sortKeys_.begin(), sortKeys_.end(),
                                       [](const SortKey &key) { return key.column == ResultColumn::fID; });
    if (IsStoredOrder()) {
        // Positions are storage rows here; the new fIDs keep the rows where they are.
        NotifyChanged(static_cast<int>(first), static_cast<int>(last));
    } else if (sortsByID) {
        orderValid_ = false;
        AfterReorder(keepRow ? std::optional<std::int64_t>(KeyOfCopyRow(*keepRow)) : std::nullopt);
        NotifyReset();
    } else {
        NotifyChanged(0, RecordCount() - 1);
    }
}

// Nesting counter: only the first call clears what was collected earlier.
void ResultView::DisableDisplayUpdates()
{
    if (disabled_++ == 0)
        deferred_ = Deferred();
}

// Extra calls with the counter at 0 are ignored, and only the outermost call replays. A reset
// replaces every other notice. Otherwise the rows from insertedFrom to the end are reported as one
// insert, and the changed range is cut off before them: changes 3..20 with inserts from 15 give
// inserts 15..count-1 and changes 3..14.
void ResultView::EnableDisplayUpdates()
{
    if (disabled_ == 0 || --disabled_ > 0)
        return;
    const Deferred deferred = deferred_;
    deferred_ = Deferred();
    if (!deferred.any)
        return;
    if (deferred.reset) {
        for (ResultViewListener *listener : listeners_)
            listener->ViewAboutToReset();
        for (ResultViewListener *listener : listeners_)
            listener->ViewReset();
    } else {
        const int count = RecordCount();
        if (deferred.insertedFrom >= 0 && deferred.insertedFrom < count) {
            for (ResultViewListener *listener : listeners_)
                listener->ViewRowsAboutToBeInserted(deferred.insertedFrom, count - 1);
            for (ResultViewListener *listener : listeners_)
                listener->ViewRowsInserted();
        }
        int changedLast = deferred.changedLast;
        if (deferred.insertedFrom >= 0)
            changedLast = std::min(changedLast, deferred.insertedFrom - 1);
        if (deferred.changedFirst >= 0 && deferred.changedFirst <= changedLast) {
            for (ResultViewListener *listener : listeners_)
                listener->ViewRowsChanged(deferred.changedFirst, changedLast);
        }
    }
    // Current is reported after a reset, or when a move was deferred.
    if (deferred.reset || deferred.current) {
        for (ResultViewListener *listener : listeners_)
            listener->ViewCurrentChanged(current_);
    }
}

// Each listener hears ViewAboutToReset before any of them hears ViewReset.
void ResultView::NotifyReset()
{
    if (disabled_ > 0) {
        deferred_.any = deferred_.reset = true;
        return;
    }
    for (ResultViewListener *listener : listeners_)
        listener->ViewAboutToReset();
    for (ResultViewListener *listener : listeners_)
        listener->ViewReset();
}

void ResultView::NotifyInserted(int position, std::size_t row)
{
    // The row is in rows_ already; it joins the display order here, between the two calls.
    if (disabled_ > 0) {
        deferred_.any = true;
        // Inserts at the end merge into one range that starts at the first of them; an insert in
        // the middle forces a full reset. In paged mode every insert counts as at the end.
        const bool atEnd = !loaded_ || position == static_cast<int>(order_.size());
        if (!atEnd)
            deferred_.reset = true;
        else if (deferred_.insertedFrom < 0)
            deferred_.insertedFrom = position;
        // order_ is updated even while notices are deferred, so a later InsertPosition sees this
        // row.
        if (loaded_)
            order_.insert(order_.begin() + position, static_cast<std::uint32_t>(row));
        return;
    }
    for (ResultViewListener *listener : listeners_)
        listener->ViewRowsAboutToBeInserted(position, position);
    if (loaded_)
        order_.insert(order_.begin() + position, static_cast<std::uint32_t>(row));
    for (ResultViewListener *listener : listeners_)
        listener->ViewRowsInserted();
}

// An empty range is ignored; deferred ranges merge into one span covering all of them.
void ResultView::NotifyChanged(int first, int last)
{
    if (first > last)
        return;
    if (disabled_ > 0) {
        deferred_.any = true;
        deferred_.changedFirst = deferred_.changedFirst < 0 ? first : std::min(deferred_.changedFirst, first);
        deferred_.changedLast = std::max(deferred_.changedLast, last);
        return;
    }
    for (ResultViewListener *listener : listeners_)
        listener->ViewRowsChanged(first, last);
}

void ResultView::NotifyCurrent()
{
    if (disabled_ > 0) {
        deferred_.any = deferred_.current = true;
        return;
    }
    for (ResultViewListener *listener : listeners_)
        listener->ViewCurrentChanged(current_);
}

// Null pointers and duplicates are ignored. The view does not own its listeners; RemoveListener
// must be called before a listener is destroyed.
void ResultView::AddListener(ResultViewListener *listener)
{
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ResultView::RemoveListener(ResultViewListener *listener)
{
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Counts the vectors by capacity, since that is what they hold in memory.
std::size_t ResultView::MemoryBytes() const
{
    return rows_->MemoryBytes() + pages_->MemoryBytes() + order_.capacity() * sizeof(std::uint32_t)
           + pending_.capacity() * sizeof(std::uint32_t);
}

} // namespace store
