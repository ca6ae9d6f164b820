// Lock files on Windows: LockFileEx on the open handle. The owner's lock is byte 0; the lock on
// "the whole file" is every byte from 1 on, so the two never overlap (Windows refuses an
// exclusive lock over any lock of the same handle). Locks beyond the end of the file are
// allowed, so the file may stay empty.

#include "platform/LockFile.h"

#include "platform/windows/NativePath.h"

namespace platform {

namespace {

constexpr DWORD kWholeFileOffset = 1;
constexpr DWORD kWholeFileLengthLow = MAXDWORD;
constexpr DWORD kWholeFileLengthHigh = 0x7FFFFFFF;

bool LockRegion(HANDLE file, DWORD flags, DWORD offset, DWORD lengthLow, DWORD lengthHigh)
{
    OVERLAPPED where {};
    where.Offset = offset;
    return ::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, lengthLow, lengthHigh, &where) != 0;
}

void UnlockWholeFile(HANDLE file)
{
    OVERLAPPED where {};
    where.Offset = kWholeFileOffset;
    ::UnlockFileEx(file, 0, kWholeFileLengthLow, kWholeFileLengthHigh, &where);
}

LockFile::Result Refusal(int &error)
{
    error = static_cast<int>(::GetLastError());
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockFile::Result::Busy
                                                                      : LockFile::Result::Failed;
}

// The volume and file index of a file: what names it whatever the path.
bool FileIdentity(HANDLE file, BY_HANDLE_FILE_INFORMATION &identity)
{
    return ::GetFileInformationByHandle(file, &identity) != 0;
}

HANDLE OpenShared(const QString &path, DWORD access, DWORD disposition)
{
    return ::CreateFileW(windows::NativePath(path).c_str(), access,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

LockFile::~LockFile()
{
    Close();
}

bool LockFile::Open(const QString &path, bool create, const QString &likeFile)
{
    // A new file takes the security its folder passes on, which is what the database beside it
    // got too: nothing is copied from likeFile on Windows.
    (void)likeFile;
    Close();
    const HANDLE file = OpenShared(path, GENERIC_READ | GENERIC_WRITE, create ? OPEN_ALWAYS : OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = static_cast<int>(::GetLastError());
        return false;
    }
    handle_ = file;
    return true;
}

bool LockFile::OpenReadOnly(const QString &path)
{
    Close();
    const HANDLE file = OpenShared(path, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = static_cast<int>(::GetLastError());
        return false;
    }
    handle_ = file;
    return true;
}

bool LockFile::IsOpen() const
{
    return handle_ != nullptr;
}

void LockFile::Close() noexcept
{
    if (handle_ != nullptr)
        ::CloseHandle(handle_);
    handle_ = nullptr;
    held_ = Held::None;
}

LockFile::Result LockFile::TryLockShared()
{
    if (held_ == Held::Shared)
        return Result::Locked;
    if (held_ == Held::Exclusive) {
        // As flock does, the lock changes kind: let go of the exclusive one first.
        UnlockWholeFile(handle_);
        held_ = Held::None;
    }
    if (!LockRegion(handle_, 0, kWholeFileOffset, kWholeFileLengthLow, kWholeFileLengthHigh))
        return Refusal(error_);
    held_ = Held::Shared;
    return Result::Locked;
}

LockFile::Result LockFile::TryLockExclusive()
{
    if (held_ == Held::Exclusive)
        return Result::Locked;
    if (held_ == Held::Shared) {
        // Windows lets no exclusive lock overlap a lock of the same handle: the shared one goes
        // first and stays gone when the exclusive one is refused, as with flock's conversion.
        // Two holders that try to upgrade at once so cannot both keep the other out.
        UnlockWholeFile(handle_);
        held_ = Held::None;
    }
    if (LockRegion(handle_, LOCKFILE_EXCLUSIVE_LOCK, kWholeFileOffset, kWholeFileLengthLow, kWholeFileLengthHigh)) {
        held_ = Held::Exclusive;
        return Result::Locked;
    }
    return Refusal(error_);
}

LockFile::Result LockFile::TryLockOwnerByte()
{
    if (LockRegion(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0))
        return Result::Locked;
    return Refusal(error_);
}

bool LockFile::IsSameFileAs(const QString &path) const
{
    // Opening for no access at all needs no rights beyond seeing the file.
    const windows::Handle named(OpenShared(path, 0, OPEN_EXISTING));
    BY_HANDLE_FILE_INFORMATION own {};
    BY_HANDLE_FILE_INFORMATION other {};
    if (handle_ == nullptr || !named.valid() || !FileIdentity(handle_, own) || !FileIdentity(named.get(), other))
        return false;
    return own.dwVolumeSerialNumber == other.dwVolumeSerialNumber && own.nFileIndexHigh == other.nFileIndexHigh
           && own.nFileIndexLow == other.nFileIndexLow;
}

bool LockFile::DeleteIfUnheld(const QString &path)
{
    if (TryLockExclusive() != Result::Locked || !IsSameFileAs(path))
        return false;
    // Every holder opens with FILE_SHARE_DELETE, so the delete goes through while handles are
    // open: the name goes when the last of them closes.
    return ::DeleteFileW(windows::NativePath(path).c_str()) != 0;
}

bool DeleteLockFileIfUnheld(const QString &path)
{
    LockFile file;
    return (file.Open(path, false) || file.OpenReadOnly(path)) && file.DeleteIfUnheld(path);
}

} // namespace platform
