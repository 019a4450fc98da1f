#pragma once

#include <QSharedMemory>
#include <QString>
#include <QSystemSemaphore>

// Lets only one instance of the program run on the unit. The instance that runs holds a small
// shared-memory segment; the segment and the semaphore that serialises access to it are shared
// between processes by keys hashed from kKey. Used from the main thread only.
class RunGuard
{
public:
    static constexpr const char* kKey = "VYX.Quorin";
    static constexpr const char* kErrorMessage = "A version of Vantor DJ is already running";

    // The guard does not look at the mode; the start passes 1.
    enum class RunMode : int
    {
        Application = 1,
    };

    // Clears a segment left behind by an instance that ended without cleaning up. `key` is kKey
    // in the program; tests give each guard family its own.
    explicit RunGuard(const QString& key = QLatin1String(kKey));
    ~RunGuard();
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    bool isAnotherRunning();
    // True when this process now owns the segment; false, with the warning, when another runs.
    bool tryToRun(RunMode mode);
    void release();
    void spawnSystemDependentErrorMessage();

    // SHA-1 of the UTF-8 key followed by the UTF-8 salt, in lower-case hexadecimal.
    static QString generateKeyHash(const QString& key, const QString& salt);

private:
    const QString m_key;
    const QString m_memLockKey;
    const QString m_sharedMemKey;
    QSharedMemory m_sharedMem;
    QSystemSemaphore m_memLock;
};
