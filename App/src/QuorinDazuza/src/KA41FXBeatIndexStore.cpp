#include "QuorinDazuza/KA41FXBeatIndexStore.h"

bool KA41FXBeatIndexStore::isBitCrush(const QString& effectName)
{
    return effectName == QLatin1String("Bit Crush");
}

void KA41FXBeatIndexStore::store(const QString& effectName, int index)
{
    (isBitCrush(effectName) ? m_bitCrushIndex : m_sharedIndex) = index;
}

int KA41FXBeatIndexStore::restore(const QString& effectName, int fallback) const
{
    const int stored = index(effectName);
    return stored < 0 ? fallback : stored;
}

int KA41FXBeatIndexStore::index(const QString& effectName) const
{
    return isBitCrush(effectName) ? m_bitCrushIndex : m_sharedIndex;
}
