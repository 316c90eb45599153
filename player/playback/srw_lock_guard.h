/*
 * Ties holding an SRW lock to a scope: the constructor acquires, the destructor releases. SRW
 * locks are not recursive, so a thread must not nest these guards on one lock.
 */
#pragma once

// Scoped holds of an SRW lock.

#include <windows.h>

class ExclusiveSrwLock {
public:
    explicit ExclusiveSrwLock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockExclusive(lock_); }
    ~ExclusiveSrwLock() { ReleaseSRWLockExclusive(lock_); }
    // A copy would release the lock a second time.
    ExclusiveSrwLock(const ExclusiveSrwLock&) = delete;
    ExclusiveSrwLock& operator=(const ExclusiveSrwLock&) = delete;

private:
    SRWLOCK* lock_;
};

class SharedSrwLock {
public:
    explicit SharedSrwLock(SRWLOCK* lock) : lock_(lock) { AcquireSRWLockShared(lock_); }
    ~SharedSrwLock() { ReleaseSRWLockShared(lock_); }
    SharedSrwLock(const SharedSrwLock&) = delete;
    SharedSrwLock& operator=(const SharedSrwLock&) = delete;

private:
    SRWLOCK* lock_;
};
