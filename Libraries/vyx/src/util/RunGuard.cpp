#include "vyx/RunGuard.h"

#include <QCryptographicHash>
#include <QDebug>

namespace {

// Holds the system semaphore for one scope, so that every early return releases it.
class SemaphoreLock
{
public:
    explicit SemaphoreLock(QSystemSemaphore& semaphore)
        : m_semaphore(semaphore)
    {
        m_semaphore.acquire();
    }
    ~SemaphoreLock() { m_semaphore.release(); }
    SemaphoreLock(const SemaphoreLock&) = delete;
    SemaphoreLock& operator=(const SemaphoreLock&) = delete;

private:
    QSystemSemaphore& m_semaphore;
};

} // namespace

QString RunGuard::generateKeyHash(const QString& key, const QString& salt)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(key.toUtf8());
    hash.addData(salt.toUtf8());
    return QString::fromLatin1(hash.result().toHex());
}

RunGuard::RunGuard(const QString& key)
    : m_key(key)
    , m_memLockKey(generateKeyHash(key, QStringLiteral("_memLockKey")))
    , m_sharedMemKey(generateKeyHash(key, QStringLiteral("_sharedmemKey")))
    , m_sharedMem(m_sharedMemKey)
    , m_memLock(m_memLockKey, 1, QSystemSemaphore::Open)
{
    SemaphoreLock lock(m_memLock);
    // An instance that died without cleaning up leaves its segment behind; when nobody uses it
    // any more, the last detach (this one) removes it.
    QSharedMemory leftover(m_sharedMemKey);
    leftover.attach();
}

RunGuard::~RunGuard()
{
    release();
}

bool RunGuard::isAnotherRunning()
{
    if (m_sharedMem.isAttached()) {
        return false;
    }
    SemaphoreLock lock(m_memLock);
    const bool running = m_sharedMem.attach();
    if (running) {
        m_sharedMem.detach();
    }
    return running;
}

bool RunGuard::tryToRun(RunMode)
{
    if (!m_sharedMem.isAttached()) {
        bool running = false;
        {
            SemaphoreLock lock(m_memLock);
            running = m_sharedMem.attach();
            if (running) {
                m_sharedMem.detach();
            }
        }
        if (running) {
            spawnSystemDependentErrorMessage();
            return false;
        }
    }
    bool created = false;
    {
        SemaphoreLock lock(m_memLock);
        created = m_sharedMem.create(8, QSharedMemory::ReadWrite);
    }
    if (!created) {
        release();
        spawnSystemDependentErrorMessage();
        return false;
    }
    return true;
}

void RunGuard::release()
{
    SemaphoreLock lock(m_memLock);
    if (m_sharedMem.isAttached()) {
        m_sharedMem.detach();
    }
}

void RunGuard::spawnSystemDependentErrorMessage()
{
    qWarning().noquote() << kErrorMessage;
}
