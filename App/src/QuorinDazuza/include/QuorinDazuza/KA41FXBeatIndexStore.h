#pragma once

#include <QString>

// Remembers the beat division chosen for the four-deck all-in-one unit's DJ effect, so that
// switching effects and back restores it: "Bit Crush" keeps its own index, every other effect
// shares one. -1 means nothing remembered. Used on the thread of its owning effect control.
class KA41FXBeatIndexStore
{
public:
    void store(const QString& effectName, int index);
    // The remembered index, or `fallback` while the slot holds a negative value.
    int restore(const QString& effectName, int fallback) const;
    int index(const QString& effectName) const;

private:
    static bool isBitCrush(const QString& effectName);

    int m_bitCrushIndex = -1;
    int m_sharedIndex = -1;
};
