// The curves between real values and positions, and the display texts of continuous values.
#include "StateMap/NormalizedFloatTranslator.h"

#include "NumericTranslatorTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>

using namespace numerictest;

namespace {

using NFT = NormalizedFloatTranslator;

// Restores the default locale whatever a test set.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

QString textAt(float position, float minimum, float maximum, int curve, const char* format, float grid = 0.0f)
{
    RecordingFixture<NFT> f(NFT::createInitialState(position, 0.0f, minimum, maximum, grid, format, curve));
    return f.translator->string();
}

} // namespace

TEST(ValueCurves, PositionFromRealValue)
{
    const struct
    {
        int curve;
        float minimum, maximum, value, position, tolerance;
    } cases[] = {
        { 0, -1, 1, 0, 0.5f, 0 }, { 0, -1, 1, 2, 1.0f, 0 }, { 0, 3, 3, 3, 0.0f, 0 }, { 1, -12, 12, -12, 0.0f, 0 },
        { 1, -12, 12, 0, 0.5f, 0 }, { 1, -12, 12, 6, 0.75f, 0 }, { 2, 0, 0, 0, 1.0f, 0 },
        { 2, 0, 0, -6.02f, 0.5f, 1e-3f }, { 2, 0, 0, 6, 1.0f, 0 }, { 4, 0, 1000, -250, 0.25f, 0 },
        { 4, 0, 1000, 1000, 1.0f, 0 }, { 4, 0, 1000, 4000, 1.0f, 0 }, { 5, 0, 1, 0.25f, 0.5f, 0 },
        { 6, 20, 20000, 20, 0.0f, 1e-6f }, { 6, 20, 20000, 20000, 1.0f, 1e-6f }, { 6, 20, 20000, 632.46f, 0.5f, 1e-4f },
        { 7, 0, 0, 0, 0.0f, 0 }, { 7, 0, 0, 4.0f, 1.0f, 1e-3f }, { 8, 0, 0, -200, 0.0f, 0 }, { 8, 0, 0, -300, 0.0f, 0 },
        { 8, 0, 0, 0, 1.0f, 0 }, { 8, 0, 0, -20, 0.1f, 1e-6f }, { 8, 0, 0, 3, 1.0f, 0 },
        { 9, 0, 0, NFT::kAllenHeathDecibelPartThresholdLin, 0.25f, 1e-6f }, { 9, 0, 0, 1.0f, 1.0f, 0 },
        { 9, 0, 0, 0.1f, 0.1253f, 1e-4f }, { 3, 0, 10, 5, 0.5f, 0 }, // text-only curve: linear
        { 42, 0, 10, 5, 0.5f, 0 }, // unknown number: linear
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(NFT::normalize(c.value, c.minimum, c.maximum, c.curve), c.position, c.tolerance)
            << "curve " << c.curve << " value " << c.value;
    }
    EXPECT_FLOAT_EQ(NFT::kAllenHeathLinearSlope, 4.0f * NFT::kAllenHeathDecibelPartThresholdLin);
    EXPECT_NEAR(NFT::kAllenHeathDecibelPartThresholdLin, 0.19953f, 1e-5f);
    EXPECT_EQ(NFT::normalize(std::nanf(""), 0, 1, 2), 0.0f);
}

TEST(ValueCurves, RealValueFromPosition)
{
    const struct
    {
        int curve;
        float minimum, maximum, grid, position, value, tolerance;
    } cases[] = {
        { 0, -1, 1, 0, 0.5f, 0.0f, 0 },
        { 1, -12, 12, 0, 0.25f, -6.0f, 0 },
        { 1, -12, 12, 0, 0.75f, 6.0f, 0 },
        { 4, 0, 1000, 0, 0.75f, 250.0f, 0 },
        { 4, 0, 1000, 0, 0.25f, -250.0f, 0 },
        { 5, 0, 1, 0, 0.5f, 0.25f, 0 },
        { 6, 20, 20000, 0, 1.0f, 20000.0f, 0.05f },
        { 7, 0, 0, 0, 0.0f, 0.0f, 0 },
        { 8, 0, 0, 0, 0.1f, -20.0f, 1e-4f },
        { 8, 0, 0, 0, 0.0f, -200.0f, 1e-3f },
        { 9, 0, 0, 0, 1.0f, 1.0f, 0 },
        { 9, 0, 0, 0, 0.25f, 0.25f * NFT::kAllenHeathLinearSlope, 1e-6f },
        { 0, 0, 10, 0.5f, 0.33f, 3.5f, 0 },
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(NFT::unnormalizeCurve(c.position, c.minimum, c.maximum, c.grid, c.curve), c.value, c.tolerance)
            << "curve " << c.curve << " position " << c.position;
    }
    EXPECT_TRUE(std::isinf(NFT::unnormalizeCurve(0.0f, 0, 0, 0, 2)));
    // A grid on a value beyond the 32-bit range saturates instead of overflowing.
    EXPECT_TRUE(std::isfinite(NFT::unnormalizeCurve(1.0f, 0, 1e30f, 1e-6f, 0)));
}

TEST(ValueText, ExamplesOfEveryCurveFamily)
{
    DefaultLocale c(QLocale::c());
    const struct
    {
        float position, minimum, maximum;
        int curve;
        const char* format;
        const char* text;
    } cases[] = {
        { 0.0f, 0, 100, 3, "", "50:100" },
        { 0.25f, 0, 100, 3, "", "75:100" },
        { 0.5f, 0, 100, 3, "", "100:100" },
        { 0.75f, 0, 100, 3, "", "100:75" },
        { 1.0f, 0, 100, 3, "", "100:50" },
        { 0.75f, 0, 1000, 4, "", "250 ms" },
        { 1.0f, 0, 1000, 4, "", "1.00 s" },
        { 1.0f, 20, 20000, 6, "", "20.0" },
        { 0.5f, 20, 20000, 6, "", "632" },
        { 0.0f, 20, 20000, 6, "", "20.0" },
        { 0.5f, 20, 20000, 6, "%.0f Hz", "632 Hz" },
        { 0.00005f, -200, 0, 8, "%.1f dB", "-inf" },
        { 0.1f, -200, 0, 8, "%.1f dB", "-20.0 dB" },
        { 1.0f, 0, 0, 9, "%.1f dB", "0.0 dB" },
        { 0.0f, -40, 12, 9, "%.1f dB", "-40.0 dB" },
        { 0.5f, 0, 100, 0, "%.0f %%", "50 %" },
        { 0.5f, 0, 100, 0, "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textAt(c.position, c.minimum, c.maximum, c.curve, c.format), QString::fromLatin1(c.text))
            << "curve " << c.curve << " position " << c.position;
    }
}

TEST(ValueText, ZeroBandPrintsZeroOnlyForRangesBelowZero)
{
    DefaultLocale c(QLocale::c());
    // Real value 0.006 and -0.004 on -100..100: printed as 0, without a minus sign.
    EXPECT_EQ(textAt(0.50003f, -100, 100, 0, "%.2f"), QStringLiteral("0.00"));
    EXPECT_EQ(textAt(0.49998f, -100, 100, 0, "%.2f"), QStringLiteral("0.00"));
    // On 0..100 no band applies.
    EXPECT_EQ(textAt(0.0001f, 0, 100, 0, "%.2f"), QStringLiteral("0.01"));
}

TEST(ValueText, DecimalPointOfTheDefaultLocale)
{
    DefaultLocale german(QLocale(QLocale::German, QLocale::Germany));
    // -3.5 on a linear range -10..10.
    EXPECT_EQ(textAt(0.325f, -10, 10, 0, "%.1f dB"), QStringLiteral("-3,5 dB"));

    // Texts typed with either decimal sign are read as numbers.
    RecordingFixture<NFT> f(NFT::createInitialState(0.5f, 0.0f, -10.0f, 10.0f, 0.0f, "%.1f", 0));
    f.translator->setString(QStringLiteral("2,5"));
    EXPECT_FLOAT_EQ(f.translator->unnormalized(), 2.5f);
    f.translator->setString(QStringLiteral("-1.5"));
    EXPECT_FLOAT_EQ(f.translator->unnormalized(), -1.5f);
    int refreshes = 0;
    QObject::connect(f.translator.get(), &NFT::stringChanged, [&refreshes] { ++refreshes; });
    f.sent();
    f.translator->setString(QStringLiteral("loud"));
    EXPECT_TRUE(f.sent().empty());
    EXPECT_EQ(refreshes, 1);
}

TEST(ValueText, LogarithmicTextEndsForValuesAtOrBelowZero)
{
    DefaultLocale c(QLocale::c());
    // A minimum that is not positive gives 0, negative or NaN real values; the decade scaling must
    // still end.
    EXPECT_FALSE(textAt(0.5f, 0, 20000, 6, "").isNull());
    EXPECT_FALSE(textAt(0.5f, -20, 20000, 6, "").isNull());
    EXPECT_FALSE(textAt(1.0f, 20, std::numeric_limits<float>::infinity(), 6, "").isNull());
}

TEST(ValueText, FormatsFromPayloadsAreCheckedBeforeUse)
{
    const struct
    {
        const char* format;
        bool safe;
    } cases[] = {
        { "%.1f dB", true },
        { "%.0f %%", true },
        { "%+08.3e", true },
        { "%G", true },
        { "%a", true },
        { "no conversion", true },
        { "%s", false },
        { "%n", false },
        { "%d", false },
        { "%f %f", false },
        { "%*f", false },
        { "%.*f", false },
        { "%lf", false },
        { "%999f", false },
        { "%", false },
        { "%.1", false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NFT::isSafeFormat(c.format), c.safe) << c.format;
    }
    // A hostile format reaching a payload gives empty text instead of reading a pointer.
    DefaultLocale locale(QLocale::c());
    EXPECT_EQ(textAt(0.5f, 0, 1, 0, "%s%s%n"), QString());
}
