// The value text of the continuous value: the payload's printf format, checked before use, applied
// in the C locale and shown with the display locale's decimal point.
#include "StateMap/NormalizedFloatTranslator.h"

#include "ControllerRecord.h"
#include "NormalizedFloatPayload.h"
#include "StateMap/StateTypes.h"

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>

using namespace normalizedfloat;
using namespace controllerrecord;

namespace {

bool inZeroBand(double y, double a, double b)
{
    if (!(a < 0.0)) {
        return false;
    }
    const double eps = b - a > 2.0 ? 0.0095 : 0.00095;
    return -eps < y && y < eps;
}

locale_t cNumericLocale()
{
    static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

} // namespace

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
