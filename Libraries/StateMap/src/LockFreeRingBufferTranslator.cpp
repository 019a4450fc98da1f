#include "StateMap/LockFreeRingBufferTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <array>
#include <atomic>
#include <mutex>

using namespace statebytes;

namespace {

// Ring storages of this process, indexed by handle - 1. Slots are written once under the mutex
// and read without it, so the audio thread resolves handles without locking. The storages live
// as long as the process, as copies of a handle state may be held anywhere.
constexpr uint32_t kMaxStorages = 4096;
std::array<std::atomic<char*>, kMaxStorages> s_storages {};
std::atomic<uint32_t> s_storageCount { 0 };
std::mutex s_storageLock;

uint32_t registerStorage(char* storage)
{
    std::lock_guard<std::mutex> guard(s_storageLock);
    const uint32_t index = s_storageCount.load();
    if (index >= kMaxStorages) {
        return 0;
    }
    s_storages[index].store(storage);
    s_storageCount.store(index + 1);
    return index + 1;
}

} // namespace

LockFreeRingBufferTranslator::LockFreeRingBufferTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

LockFreeRingBufferTranslator::LockFreeRingBufferTranslator()
    : Translator()
{ }

State LockFreeRingBufferTranslator::createInitialState(unsigned int capacity)
{
    char* storage = new char[capacity > 0 ? capacity : 1]();
    const uint32_t handle = registerStorage(storage);
    if (handle == 0) {
        delete[] storage;
        qCCritical(log_vyx_statemap_translator) << "LockFreeRingBuffer: no handle left for a new ring storage";
    }
    char* d = nullptr;
    State state(StateTypes::LockFreeRingBuffer, StateTypes::kRingBufferSize, &d);
    putUInt32(d, 0, handle);
    putUInt32(d, 4, handle != 0 ? capacity : 0u);
    return state;
}

char* LockFreeRingBufferTranslator::storageForHandle(uint32_t handle)
{
    if (handle == 0 || handle > s_storageCount.load()) {
        return nullptr;
    }
    return s_storages[handle - 1].load();
}

char* LockFreeRingBufferTranslator::storageFromState(const State& state)
{
    if (state.type() != StateTypes::LockFreeRingBuffer || state.size() != StateTypes::kRingBufferSize) {
        return nullptr;
    }
    return storageForHandle(state.readUInt32(0));
}

const char* LockFreeRingBufferTranslator::buffer()
{
    // A ring-buffer state is made once and never replaced, so the cached state keeps these bytes
    // alive for as long as the property holds its value.
    return propertyState().data();
}

char* LockFreeRingBufferTranslator::storage()
{
    return storageFromState(propertyState());
}

void LockFreeRingBufferTranslator::signalObservers()
{
    sendStateModify(State());
}

State LockFreeRingBufferTranslator::modifyState(const State& current, const State&)
{
    emit changed();
    return current;
}

void LockFreeRingBufferTranslator::toJson(QJsonObject&, State) { }

void LockFreeRingBufferTranslator::fromJson(QJsonObject) { }
