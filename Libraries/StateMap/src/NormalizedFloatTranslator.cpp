#include "StateMap/NormalizedFloatTranslator.h"

#include "ControllerRecord.h"
#include "StateMap/Logging.h"
#include "StateMap/Saturating.h"
#include "StateMap/StateTypes.h"

#include <vyx/Conversion.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>

using namespace statebytes;
using namespace controllerrecord;

namespace {

// Payload fields.
constexpr int kDefault = 28;
constexpr int kSoftValue = 32;
constexpr int kStoredValue = 36;
constexpr int kMinimum = 40;
constexpr int kMaximum = 44;
constexpr int kGrid = 48;
constexpr int kAlgorithm = 52;
constexpr int kFormat = 56;

// The stand-in for an infinite real value in JSON.
constexpr double kLargestFinite = static_cast<double>(std::numeric_limits<float>::max());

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

float limit01(float value)
{
    if (value > 1.0f) {
        return 1.0f;
    }
    if (value > 0.0f) {
        return value;
    }
    return 0.0f; // 0, negative and NaN
}

float snapToGrid(float value, float grid)
{
    if (grid > 0.0f) {
        return static_cast<float>(saturating::roundHalfUpToInt32(static_cast<double>(value / grid))) * grid;
    }
    return value;
}

bool inZeroBand(double y, double a, double b)
{
    if (!(a < 0.0)) {
        return false;
    }
    const double eps = b - a > 2.0 ? 0.0095 : 0.00095;
    return -eps < y && y < eps;
}

QByteArray formatText(const char* d)
{
    // The field is 32 bytes; a payload from outside may lack the terminating zero.
    const void* zero = std::memchr(d + kFormat, 0, StateTypes::kFormatFieldSize);
    const int length
        = zero ? static_cast<int>(static_cast<const char*>(zero) - (d + kFormat)) : StateTypes::kFormatFieldSize;
    return QByteArray(d + kFormat, length);
}

locale_t cNumericLocale()
{
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// A modify carrying one float.
State floatModify(int32_t kind, float value)
{
    char* d = nullptr;
    State modify(kind, 4, &d);
    putFloat(d, 0, value);
    return modify;
}

} // namespace

const float NormalizedFloatTranslator::kAllenHeathDecibelPartThresholdDbfs = -14.0f;
const float NormalizedFloatTranslator::kAllenHeathDecibelPartThresholdValue = 0.25f;
const float NormalizedFloatTranslator::kAllenHeathDecibelSlope = -18.666666f;
const float NormalizedFloatTranslator::kAllenHeathDecibelPartThresholdLin = vyxUtils::conversion::dbToLin(-14.0f);
const float NormalizedFloatTranslator::kAllenHeathLinearSlope = 4.0f * vyxUtils::conversion::dbToLin(-14.0f);

float normalizeLinear(float minimum, float maximum, float value)
{
    if (value > maximum) {
        value = maximum;
    }
    if (minimum >= value) {
        value = minimum;
    }
    if (maximum == minimum) {
        return 0.0f;
    }
    return (value - minimum) / (maximum - minimum);
}

NormalizedFloatTranslator::NormalizedFloatTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

NormalizedFloatTranslator::NormalizedFloatTranslator()
    : Translator()
{ }

State NormalizedFloatTranslator::createInitialState(float value, float defaultValue, float minimum, float maximum,
    float grid, const char* format, int algorithm, int extraSize, char** extraOut)
{
    return StateTypes::normalizedFloat(
        value, defaultValue, minimum, maximum, grid, format, algorithm, extraSize, extraOut);
}

void NormalizedFloatTranslator::cleanSerializedState(State*, char* payload)
{
    if (!payload) {
        return;
    }
    releaseTakeOver(payload, 0);
}

float NormalizedFloatTranslator::normalize(float v, float lo, float hi, int algorithm)
{
    float result = 0.0f;
    switch (algorithm) {
    case 1:
        result = v <= 0.0f ? (v - lo) / (-2.0f * lo) : v / (2.0f * hi) + 0.5f;
        break;
    case 2:
        result = std::pow(10.0f, 0.05f * v);
        break;
    case 4: {
        const float r = std::fabs(v) / hi;
        float root = r > 1.0f ? 1.0f : std::sqrt(r);
        if (v < 0.0f) {
            root = -root;
        }
        result = 0.5f + 0.5f * root;
        break;
    }
    case 5:
        if (v > hi) {
            v = hi;
        }
        if (lo >= v) {
            v = lo;
        }
        result = hi == lo ? 0.0f : std::sqrt((v - lo) / (hi - lo));
        break;
    case 6: {
        const float quotient = v / lo;
        const float range = hi / lo;
        result = static_cast<float>(std::log(static_cast<double>(quotient)))
            / static_cast<float>(std::log(static_cast<double>(range)));
        break;
    }
    case 7: {
        const float sum = 1.0f + v / 0.044282302f;
        result = static_cast<float>(std::log(static_cast<double>(sum)) / 4.514999866485596);
        break;
    }
    case 8:
        if (v <= -200.0f) {
            result = 0.0f;
        } else if (v > hi) {
            result = 1.0f;
        } else {
            const float exponent = 0.05f * (v - hi);
            result = static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
        }
        break;
    case 9:
        if (v > kAllenHeathDecibelPartThresholdLin) {
            result = 20.0f * std::log10(v) / -kAllenHeathDecibelSlope + 1.0f;
        } else {
            result = v / kAllenHeathLinearSlope;
        }
        break;
    default:
        result = normalizeLinear(lo, hi, v);
        break;
    }
    return limit01(result);
}

float NormalizedFloatTranslator::unnormalizeCurve(float x, float lo, float hi, float grid, int algorithm)
{
    float result = 0.0f;
    switch (algorithm) {
    case 1:
        result = x <= 0.5f ? lo - lo * 2.0f * x : (x - 0.5f) * hi * 2.0f;
        break;
    case 2:
        result = static_cast<float>(20.0 * std::log10(static_cast<double>(x)));
        break;
    case 4: {
        const float a = 2.0f * x - 1.0f;
        result = a * a * hi;
        if (a < 0.0f) {
            result = -result;
        }
        break;
    }
    case 5:
        result = lo + (hi - lo) * x * x;
        break;
    case 6: {
        const float logRange = static_cast<float>(std::log(static_cast<double>(hi / lo)));
        const float power = static_cast<float>(std::exp(static_cast<double>(x * logRange)));
        result = lo * power;
        break;
    }
    case 7: {
        const float exponent = x * 4.515f;
        result = static_cast<float>((std::exp(static_cast<double>(exponent)) - 1.0) * 0.044282302260398865);
        break;
    }
    case 8: {
        const double floorPosition = 1.000000013351432e-10;
        const double position = static_cast<double>(x) < floorPosition ? floorPosition : static_cast<double>(x);
        result = static_cast<float>(20.0 * std::log10(position) + static_cast<double>(hi));
        break;
    }
    case 9:
        if (x > 0.25f) {
            result = std::pow(10.0f, (1.0f - x) * kAllenHeathDecibelSlope * 0.05f);
        } else {
            result = x * kAllenHeathLinearSlope;
        }
        break;
    default:
        result = lo + (hi - lo) * x;
        break;
    }
    return snapToGrid(result, grid);
}

bool NormalizedFloatTranslator::isSafeFormat(const QByteArray& format)
{
    int conversions = 0;
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const char c = format.at(i);
        if (c == '\0') {
            return false;
        }
        if (c != '%') {
            continue;
        }
        ++i;
        if (i < n && format.at(i) == '%') {
            continue;
        }
        while (i < n && std::strchr("-+ #0", format.at(i)) && format.at(i) != '\0') {
            ++i;
        }
        // Width and precision are kept small: a huge one would make a single text megabytes long.
        int digits = 0;
        while (i < n && format.at(i) >= '0' && format.at(i) <= '9') {
            ++i;
            if (++digits > 2) {
                return false;
            }
        }
        if (i < n && format.at(i) == '.') {
            ++i;
            digits = 0;
            while (i < n && format.at(i) >= '0' && format.at(i) <= '9') {
                ++i;
                if (++digits > 2) {
                    return false;
                }
            }
        }
        if (i >= n || !std::strchr("eEfFgGaA", format.at(i))) {
            return false;
        }
        if (++conversions > 1) {
            return false;
        }
    }
    return true;
}

QByteArray NormalizedFloatTranslator::formatNumber(const QByteArray& format, double value)
{
    if (format.isEmpty() || !isSafeFormat(format)) {
        return QByteArray();
    }
    char buffer[512];
    // The application may run with a numeric locale whose decimal point is a comma; the text is
    // built in the C locale and its point replaced by the display locale's afterwards.
    locale_t previous = uselocale(cNumericLocale());
    const int written = std::snprintf(buffer, sizeof buffer, format.constData(), value);
    uselocale(previous);
    if (written < 0) {
        return QByteArray();
    }
    return QByteArray(buffer, std::min<int>(written, static_cast<int>(sizeof buffer) - 1));
}

bool NormalizedFloatTranslator::stateTypeAccepted(const State& state) const
{
    return state.type() == StateTypes::NormalizedFloat;
}

int NormalizedFloatTranslator::payloadSize() const
{
    return StateTypes::kNormalizedFloatSize;
}

State NormalizedFloatTranslator::acceptedState()
{
    State state = propertyState();
    if (!stateTypeAccepted(state) || !state.hasBytes(0, payloadSize())) {
        return State();
    }
    return state;
}

float NormalizedFloatTranslator::normalize(const State& state, float value)
{
    if (!state.hasBytes(0, StateTypes::kNormalizedFloatSize)) {
        return 0.0f;
    }
    return normalize(value, state.readFloat(kMinimum), state.readFloat(kMaximum), state.readInt32(kAlgorithm));
}

float NormalizedFloatTranslator::unnormalize(const State& state, float position)
{
    if (!state.hasBytes(0, StateTypes::kNormalizedFloatSize)) {
        return 0.0f;
    }
    return unnormalizeCurve(position, state.readFloat(kMinimum), state.readFloat(kMaximum), state.readFloat(kGrid),
        state.readInt32(kAlgorithm));
}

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

QString NormalizedFloatTranslator::string()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return QString();
    }
    const float v = state.readFloat(kValue);
    const float lo = state.readFloat(kMinimum);
    const float hi = state.readFloat(kMaximum);
    const QByteArray format = formatText(state.data());
    QByteArray text;
    switch (state.readInt32(kAlgorithm)) {
    case 3:
        if (inZeroBand(v, lo, hi)) {
            text = formatNumber("%.0f:100", 50.0);
        } else if (v > 0.5f) {
            text = formatNumber("100:%.0f", 150.0 - 100.0 * static_cast<double>(v));
        } else {
            text = formatNumber("%.0f:100", 100.0 * static_cast<double>(v) + 50.0);
        }
        break;
    case 4: {
        const float u = unnormalize(state, v);
        if (inZeroBand(u, lo, hi)) {
            text = formatNumber("%.0f ms", 0.0);
        } else if (u < 999.5f) {
            text = formatNumber("%.0f ms", u);
        } else {
            text = formatNumber("%.2f s", static_cast<double>(u) * 0.001);
        }
        break;
    }
    case 6: {
        double u = unnormalize(state, v);
        if (!format.isEmpty()) {
            text = formatNumber(format, u);
            break;
        }
        // Only a positive, finite value can be brought into the decade range; anything else
        // (possible only with a minimum that is not positive) is shown as it is.
        if (!(u > 0.0) || std::isinf(u)) {
            text = formatNumber("%.2f", u);
            break;
        }
        while (u < 0.9995) {
            u *= 1000.0;
        }
        while (u > 999.5) {
            u *= 0.001;
        }
        const char* decade = u < 9.995 ? "%.2f" : (u < 99.95 ? "%.1f" : "%.0f");
        text = formatNumber(decade, inZeroBand(u, lo, hi) ? 0.0 : u);
        break;
    }
    case 7:
    case 9: {
        const float u = unnormalize(state, v);
        const float floorLevel = std::pow(10.0f, 0.05f * lo);
        const double d = 20.0 * std::log10(static_cast<double>(u < floorLevel ? floorLevel : u));
        text = formatNumber(format, inZeroBand(d, lo, hi) ? 0.0 : d);
        break;
    }
    case 8:
        if (v < 0.0001f) {
            text = "-inf";
            break;
        }
        [[fallthrough]];
    default: {
        const float u = unnormalize(state, v);
        const bool zero = inZeroBand(u, unnormalize(state, lo), unnormalize(state, hi));
        text = formatNumber(format, zero ? 0.0 : u);
        break;
    }
    }
    QString result = QString::fromLatin1(text);
    result.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return result;
}

void NormalizedFloatTranslator::resetNonValueRelated()
{
    sendStateModify(State(ModifyResetNonValueRelated, 0));
}

void NormalizedFloatTranslator::onStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit softValueChanged();
    emit flashChanged();
    emit editableChanged();
    emit showSoftChanged();
    emit minimumChanged();
    emit maximumChanged();
    emit defaultValueChanged();
    emit formatChanged();
    emit gridChanged();
    Translator::onStateChanged();
}

float NormalizedFloatTranslator::value()
{
    return acceptedState().readFloat(kValue);
}

float NormalizedFloatTranslator::defaultValue()
{
    return acceptedState().readFloat(kDefault);
}

void NormalizedFloatTranslator::setDefaultValue(float value)
{
    sendStateModify(floatModify(ModifyDefault, limit01(value)));
}

float NormalizedFloatTranslator::softValue()
{
    return acceptedState().readFloat(kSoftValue);
}

bool NormalizedFloatTranslator::showSoft()
{
    return acceptedState().readByte(kShowSoft) != 0;
}

void NormalizedFloatTranslator::resetSoftTakeOver()
{
    sendStateModify(State(ModifyResetSoftTakeOver, 0));
}

void NormalizedFloatTranslator::loseLock()
{
    sendStateModify(State(ModifyLoseLock, 0));
}

void NormalizedFloatTranslator::storeState()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    sendStateModify(floatModify(ModifyStore, state.readFloat(kValue)));
}

void NormalizedFloatTranslator::restoreState()
{
    sendStateModify(State(ModifyRestore, 0));
}

const char* NormalizedFloatTranslator::getType() const
{
    return "ContinuousValue";
}

QString NormalizedFloatTranslator::getText()
{
    return string();
}

int NormalizedFloatTranslator::lastChangeType()
{
    return acceptedState().readInt32(kLastChangeType);
}

int NormalizedFloatTranslator::lastTakeOverType()
{
    return acceptedState().readInt32(kLastTakeOverType);
}

bool NormalizedFloatTranslator::flashing()
{
    return acceptedState().readByte(kFlashing) != 0;
}

void NormalizedFloatTranslator::setFlashing(bool flashing)
{
    sendFlagModify(ModifyFlashing, flashing);
}

bool NormalizedFloatTranslator::editable()
{
    return acceptedState().readByte(kEditable) != 0;
}

void NormalizedFloatTranslator::setEditable(bool editable)
{
    sendFlagModify(ModifyEditable, editable);
}

float NormalizedFloatTranslator::unnormalized()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return 0.0f;
    }
    return unnormalize(state, state.readFloat(kValue));
}

void NormalizedFloatTranslator::setUnnormalized(float value)
{
    setUnnormalized(value, 0);
}

void NormalizedFloatTranslator::setUnnormalized(float x, int changeType)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    x = snapToGrid(x, state.readFloat(kGrid));
    sendValue(normalize(state, x), changeType, 0, 0.0);
}

void NormalizedFloatTranslator::setMinimum(float minimum)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    setRange(minimum, state.readFloat(kMaximum));
}

void NormalizedFloatTranslator::setMaximum(float maximum)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    setRange(state.readFloat(kMinimum), maximum);
}

void NormalizedFloatTranslator::setRange(float minimum, float maximum)
{
    char* d = nullptr;
    State modify(ModifyRange, 8, &d);
    putFloat(d, 0, minimum);
    putFloat(d, 4, maximum);
    sendStateModify(modify);
}

float NormalizedFloatTranslator::minimum()
{
    return acceptedState().readFloat(kMinimum);
}

float NormalizedFloatTranslator::maximum()
{
    return acceptedState().readFloat(kMaximum);
}

QString NormalizedFloatTranslator::format()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return QString();
    }
    return QString::fromLatin1(formatText(state.data()));
}

void NormalizedFloatTranslator::setFormat(const QString& format)
{
    const QByteArray text = format.toUtf8();
    // The field holds 31 bytes and its zero byte; a longer format would arrive cut in the middle
    // of a conversion, so it is refused the way the initial state refuses it.
    if (text.size() >= StateTypes::kFormatFieldSize) {
        qCWarning(log_vyx_statemap_translator).noquote() << "Error: Format string to long ( " << format << " )";
        return;
    }
    char* d = nullptr;
    State modify(ModifyFormat, StateTypes::kFormatFieldSize, &d);
    std::memcpy(d, text.constData(), static_cast<size_t>(text.size()));
    sendStateModify(modify);
}

float NormalizedFloatTranslator::grid()
{
    return acceptedState().readFloat(kGrid);
}

void NormalizedFloatTranslator::setGrid(float grid)
{
    sendStateModify(floatModify(ModifyGrid, grid));
}

void NormalizedFloatTranslator::setShowSoft(bool showSoft)
{
    sendFlagModify(ModifyShowSoft, showSoft);
}

double NormalizedFloatTranslator::timestamp()
{
    return acceptedState().readDouble(kTimestamp);
}

void NormalizedFloatTranslator::sendValue(float value, int32_t changeType, uint32_t takeOverType, double timestamp)
{
    char* d = nullptr;
    State modify(ModifyValue, 20, &d);
    putInt32(d, 0, changeType);
    putUInt32(d, 4, takeOverType);
    putFloat(d, 8, value);
    putDouble(d, 12, timestamp);
    sendStateModify(modify);
}

void NormalizedFloatTranslator::setValue(State& state, float value, unsigned int takeOverType, unsigned int changeType)
{
    value = limit01(value);
    if (state.readFloat(kGrid) > 0.0f) {
        value = normalize(state, unnormalize(state, value));
    }
    sendValue(value, static_cast<int32_t>(changeType), takeOverType, 0.0);
}

void NormalizedFloatTranslator::setValue(float value, unsigned int takeOverType, unsigned int changeType)
{
    State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    setValue(state, value, takeOverType, changeType);
}

void NormalizedFloatTranslator::setValueAndGrid(
    float value, float grid, unsigned int takeOverType, unsigned int changeType)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    char* d = nullptr;
    State copy = State::clone(state, &d);
    putFloat(d, kGrid, grid);
    setValue(copy, value, takeOverType, changeType);
    setGrid(grid);
}

void NormalizedFloatTranslator::setString(const QString& text)
{
    const QLocale locale;
    QString number = text;
    number.replace(QLatin1Char(','), locale.decimalPoint());
    number.replace(QLatin1Char('.'), locale.decimalPoint());
    bool ok = false;
    const float value = locale.toFloat(number, &ok);
    if (ok) {
        setUnnormalized(value);
    } else {
        // The view shows the unchanged text again.
        emit stringChanged();
    }
}

float NormalizedFloatTranslator::zeroValue()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return 0.0f;
    }
    return limit01(normalize(state, 0.0f));
}

int NormalizedFloatTranslator::normalizeAlgo()
{
    return acceptedState().readInt32(kAlgorithm);
}

void NormalizedFloatTranslator::setValueToDefault()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    // The default may have been built outside 0..1; a position outside it is never sent.
    sendValue(limit01(state.readFloat(kDefault)), 3, 0, 0.0);
}

void NormalizedFloatTranslator::toJson(QJsonObject& json, State state)
{
    if (!stateTypeAccepted(state) || !state.hasBytes(0, payloadSize())) {
        return;
    }
    double value = static_cast<double>(unnormalize(state, state.readFloat(kValue)));
    // JSON has no infinities (they would be written as null). The decibel curve gives minus
    // infinity at position 0, so silence is written as the lowest finite float, which every
    // reader, older ones included, turns back into position 0.
    if (std::isinf(value)) {
        value = value < 0.0 ? -kLargestFinite : kLargestFinite;
    }
    json.insert(QStringLiteral("value"), value);
}

void NormalizedFloatTranslator::fromJson(QJsonObject json)
{
    const QJsonValue entry = json.value(QStringLiteral("value"));
    // Files written before silence had a finite form hold null for it.
    double saved = entry.isNull() ? -std::numeric_limits<double>::infinity() : entry.toDouble(0.0);
    if (saved <= -kLargestFinite) {
        saved = -std::numeric_limits<double>::infinity();
    } else if (saved >= kLargestFinite) {
        saved = std::numeric_limits<double>::infinity();
    }
    // Equal infinities differ by NaN: already silent, nothing to send.
    if (std::fabs(saved - static_cast<double>(unnormalized())) >= 1.1920929e-07) {
        setUnnormalized(static_cast<float>(saved));
    }
}

void NormalizedFloatTranslator::incValue(float diff, float limit, float, bool, bool unNormalized, double timestamp)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    const float value = state.readFloat(kValue);
    if (state.readInt32(kAlgorithm) != 0 || state.type() == StateTypes::BiLinear) {
        sendValue(limit01(std::min(value + diff, limit)), 1, 0, 0.0);
        return;
    }
    float u = unnormalize(state, value);
    if (!unNormalized) {
        diff *= state.readFloat(kMaximum) - state.readFloat(kMinimum);
    }
    u = snapToGrid(u + diff, state.readFloat(kGrid));
    float t = normalize(state, u);
    if (t > limit) {
        t = limit;
    }
    sendValue(t, 1, 0, timestamp);
}

void NormalizedFloatTranslator::decValue(float diff, float limit, float, bool, bool unNormalized, double timestamp)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    const float value = state.readFloat(kValue);
    if (state.readInt32(kAlgorithm) != 0 || state.type() == StateTypes::BiLinear) {
        sendValue(limit01(std::max(value - diff, limit)), 2, 0, 0.0);
        return;
    }
    float u = unnormalize(state, value);
    if (!unNormalized) {
        diff *= state.readFloat(kMaximum) - state.readFloat(kMinimum);
    }
    u = snapToGrid(u - diff, state.readFloat(kGrid));
    float t = normalize(state, u);
    if (t < limit) {
        t = limit;
    }
    sendValue(t, 2, 0, timestamp);
}

void NormalizedFloatTranslator::inc(float delta)
{
    sendStateModify(floatModify(ModifyDelta, delta));
}

void NormalizedFloatTranslator::dec(float delta)
{
    inc(-delta);
}

void NormalizedFloatTranslator::setSoftValue(float value)
{
    sendStateModify(floatModify(ModifySoftValue, limit01(value)));
}
