#pragma once

// Scoped holds of an SRW lock. Every SRW lock of the player is taken through
// these, so no path (an exception included) leaves one held.

#include <windows.h>

namespace player::platform {

class ExclusiveSrwLock {
public:
    explicit ExclusiveSrwLock(SRWLOCK* lock) noexcept : lock_(lock) { AcquireSRWLockExclusive(lock_); }
    ~ExclusiveSrwLock() { ReleaseSRWLockExclusive(lock_); }
    ExclusiveSrwLock(const ExclusiveSrwLock&) = delete;
    ExclusiveSrwLock& operator=(const ExclusiveSrwLock&) = delete;

    // For SleepConditionVariableSRW, which returns with the lock held again.
    SRWLOCK* native() const noexcept { return lock_; }

private:
    SRWLOCK* lock_;
};

class SharedSrwLock {
public:
    explicit SharedSrwLock(SRWLOCK* lock) noexcept : lock_(lock) { AcquireSRWLockShared(lock_); }
    ~SharedSrwLock() { ReleaseSRWLockShared(lock_); }
    SharedSrwLock(const SharedSrwLock&) = delete;
    SharedSrwLock& operator=(const SharedSrwLock&) = delete;

private:
    SRWLOCK* lock_;
};

}  // namespace player::platform
