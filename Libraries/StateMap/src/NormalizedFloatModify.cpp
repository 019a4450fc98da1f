// Applying a modify to the continuous value: the soft take-over rule and the other kinds.
#include "StateMap/NormalizedFloatTranslator.h"

#include "ControllerRecord.h"
#include "NormalizedFloatPayload.h"
#include "StateMap/StateTypes.h"

#include <cmath>
#include <cstring>

using namespace statebytes;
using namespace normalizedfloat;
using namespace controllerrecord;

namespace {

// Sizes of the modify payloads; a shorter one (from a peer or a file) is ignored.
int modifySize(int32_t kind)
{
    switch (kind) {
    case NormalizedFloatTranslator::ModifyValue:
        return 20;
    case NormalizedFloatTranslator::ModifyDefault:
    case NormalizedFloatTranslator::ModifyStore:
    case NormalizedFloatTranslator::ModifyDelta:
    case NormalizedFloatTranslator::ModifySoftValue:
    case NormalizedFloatTranslator::ModifyGrid:
        return 4;
    case NormalizedFloatTranslator::ModifyFlashing:
    case NormalizedFloatTranslator::ModifyEditable:
    case NormalizedFloatTranslator::ModifyShowSoft:
        return 1;
    case NormalizedFloatTranslator::ModifyRange:
        return 8;
    case NormalizedFloatTranslator::ModifyFormat:
        return StateTypes::kFormatFieldSize;
    case NormalizedFloatTranslator::ModifyRestore:
    case NormalizedFloatTranslator::ModifyResetSoftTakeOver:
    case NormalizedFloatTranslator::ModifyLoseLock:
    case NormalizedFloatTranslator::ModifyResetNonValueRelated:
        return 0;
    default:
        return -1;
    }
}

float getF(const char* d, int offset)
{
    float value;
    std::memcpy(&value, d + offset, sizeof value);
    return value;
}

double getD(const char* d, int offset)
{
    double value;
    std::memcpy(&value, d + offset, sizeof value);
    return value;
}

} // namespace

State NormalizedFloatTranslator::modifyState(const State& current, const State& modification)
{
    const int32_t kind = modification.type();
    const int expected = modifySize(kind);
    // Unknown kinds, short modifies and values that are not a whole continuous payload leave the
    // value as it is: peers and files are not trusted to send what our own writers send.
    if (expected < 0 || modification.size() < expected || !stateTypeAccepted(current)
        || !current.hasBytes(0, payloadSize())) {
        return current;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    const char* m = modification.data();

    switch (kind) {
    case ModifyValue: {
        const float n = getF(m, 8);
        const uint32_t takeOverWord = static_cast<uint32_t>(getInt32(m, 4));
        const bool force = (takeOverWord & kForceTakeOver) != 0;
        const int32_t c = static_cast<int32_t>(takeOverWord & ~kForceTakeOver);
        const float v = getF(d, kValue);
        const float s = getF(d, kSoftValue);
        const int32_t prev = getInt32(d, kLastTakeOverType);
        if (c == 0) {
            putFloat(d, kValue, n);
            if (prev > 1) {
                d[kLocked] = 0;
            } else if (d[kLocked] == 1) {
                putFloat(d, kSoftValue, n);
            }
        } else if (c < 0) {
            if (d[kLocked] == 1) {
                putFloat(d, kSoftValue, n);
            }
        } else if (c == 1 || force) {
            putFloat(d, kValue, n);
            d[kLocked] = 1;
            d[kShowSoft] = 1;
            putFloat(d, kSoftValue, n);
        } else if (c == prev) {
            if (d[kLocked] == 1) {
                putFloat(d, kValue, n);
                d[kShowSoft] = 1;
                putFloat(d, kSoftValue, n);
            } else if ((v < n && s <= v) || (v >= n && s >= v)) {
                putFloat(d, kValue, n);
                d[kLocked] = 1;
                putFloat(d, kSoftValue, n);
            } else {
                putFloat(d, kSoftValue, n);
            }
        } else {
            d[kLocked] = 0;
            if (static_cast<double>(std::fabs(n - v)) < 0.05) {
                putFloat(d, kValue, n);
                d[kLocked] = 1;
                d[kShowSoft] = 0;
            } else {
                d[kShowSoft] = 1;
            }
            putFloat(d, kSoftValue, n);
        }
        putInt32(d, kLastTakeOverType, c);
        const int32_t changeType = getInt32(m, 0);
        if (changeType != -1) {
            putInt32(d, kLastChangeType, changeType);
        }
        putDouble(d, kTimestamp, getD(m, 12));
        break;
    }
    case ModifyDefault:
        putFloat(d, kDefault, getF(m, 0));
        putInt32(d, kLastChangeType, 3);
        putInt32(d, kLastTakeOverType, 0);
        break;
    case ModifyStore:
        putFloat(d, kStoredValue, getF(m, 0));
        putInt32(d, kLastChangeType, 5);
        break;
    case ModifyRestore:
        putFloat(d, kValue, getF(d, kStoredValue));
        putInt32(d, kLastChangeType, 0);
        putInt32(d, kLastTakeOverType, 0);
        break;
    case ModifyFlashing:
        d[kFlashing] = m[0];
        putInt32(d, kLastChangeType, 8);
        break;
    case ModifyEditable:
        d[kEditable] = m[0];
        putInt32(d, kLastChangeType, 5);
        break;
    case ModifyShowSoft:
        d[kShowSoft] = m[0];
        putInt32(d, kLastChangeType, 6);
        break;
    case ModifyRange: {
        putInt32(d, kLastChangeType, 0);
        putInt32(d, kLastTakeOverType, 0);
        const float real = unnormalize(current, current.readFloat(kValue));
        const float newMinimum = getF(m, 0);
        const float newMaximum = getF(m, 4);
        putFloat(d, kValue, normalize(real, newMinimum, newMaximum, current.readInt32(kAlgorithm)));
        putFloat(d, kMinimum, newMinimum);
        putFloat(d, kMaximum, newMaximum);
        break;
    }
    case ModifyDelta: {
        const float delta = getF(m, 0);
        float value = getF(d, kValue) + delta;
        if (value > 1.0f) {
            value = 1.0f;
        } else if (!(value > 0.0f)) {
            value = 0.0f;
        }
        putFloat(d, kValue, value);
        putInt32(d, kLastTakeOverType, 0);
        putInt32(d, kLastChangeType, delta > 0.0f ? 1 : 2);
        break;
    }
    case ModifyResetSoftTakeOver:
        releaseTakeOver(d, 6);
        break;
    case ModifyLoseLock:
        putInt32(d, kLastChangeType, 6);
        d[kLocked] = 0;
        break;
    case ModifyResetNonValueRelated:
        releaseTakeOver(d, 0);
        break;
    case ModifyFormat:
        std::memcpy(d + kFormat, m, StateTypes::kFormatFieldSize);
        // The field always ends in its zero byte, whatever the modify carried.
        d[kFormat + StateTypes::kFormatFieldSize - 1] = 0;
        putInt32(d, kLastChangeType, 0);
        break;
    case ModifySoftValue:
        putFloat(d, kSoftValue, getF(m, 0));
        d[kLocked] = 0;
        putInt32(d, kLastChangeType, 6);
        break;
    case ModifyGrid: {
        const float old = getF(d, kGrid);
        const float grid = getF(m, 0);
        putFloat(d, kGrid, grid);
        if (grid != old && grid > 0.0f) {
            const State withGrid = next;
            putFloat(d, kValue, normalize(withGrid, unnormalize(withGrid, getF(d, kValue))));
        }
        break;
    }
    default:
        return current;
    }
    return next;
}

bool NormalizedFloatTranslator::merge(const State& incoming, State& pending)
{
    if (incoming.type() != ModifyValue || pending.type() != ModifyValue || !incoming.hasBytes(0, 8)
        || !pending.hasBytes(0, 8)) {
        return false;
    }
    return incoming.readInt32(0) == pending.readInt32(0) && incoming.readInt32(4) == pending.readInt32(4);
}
