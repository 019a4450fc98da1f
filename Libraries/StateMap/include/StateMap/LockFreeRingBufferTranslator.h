#pragma once

#include "StateMap/Translator.h"

#include <cstdint>

// A handle on an in-process ring storage (type 24, 20 bytes): a 32-bit handle, the capacity, then
// three 32-bit words for the ring's users. The handle is resolved through a table of this process,
// never taken as an address, so a record from another process (or a stale one) resolves to
// nothing; such states are refused at the process boundary anyway.
class LockFreeRingBufferTranslator : public Translator
{
    Q_OBJECT
public:
    explicit LockFreeRingBufferTranslator(const vyx::weakptr<Property>& property);
    LockFreeRingBufferTranslator();

    // Allocates a storage of `capacity` bytes that lives as long as the process.
    static State createInitialState(unsigned int capacity);
    // The storage a handle stands for, or null for a handle this process never made. Lock-free.
    static char* storageForHandle(uint32_t handle);
    static char* storageFromState(const State& state);

    // The 20-byte record of the cached state.
    const char* buffer();
    // The ring storage of the cached state, or null.
    char* storage();
    // Tells the property's observers without changing the state (an empty modify).
    void signalObservers();

    State modifyState(const State& current, const State& modification) override;

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void changed();
};
