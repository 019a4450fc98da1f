#include "Quorin/Constants.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ConstantsTest, MasterFaderCurveCrossesUnityBetween73And74)
{
    const auto& curve = Quorin::masterFaderCurve();
    EXPECT_EQ(curve[0], 0.0f);
    EXPECT_NEAR(curve[1], 0.0028292f, 1e-6f);
    EXPECT_NEAR(curve[73], 0.977022f, 1e-5f);
    EXPECT_NEAR(curve[74], 1.007366f, 1e-5f);
    EXPECT_NEAR(curve[127], 3.162278f, 1e-5f);
    for (size_t i = 1; i < curve.size(); ++i) {
        EXPECT_GT(curve[i], curve[i - 1]) << i;
    }
}

TEST(ConstantsTest, AudioFormatTableServesOgaByFlac)
{
    struct Case
    {
        const char* extension;
        const Quorin::AudioFormatRow* row;
    };
    const auto& table = Quorin::audioFormatTable();
    ASSERT_EQ(table.size(), 3u);
    const Case cases[] = { { "ogg", &table[0] }, { "oga", &table[1] }, { "flac", &table[1] }, { "wav", &table[2] },
        { "aiff", &table[2] }, { "opus", nullptr } };
    for (const Case& c : cases) {
        EXPECT_EQ(Quorin::audioFormatForExtension(c.extension), c.row) << c.extension;
    }
    // The table is the decoders' own: every extension it names opens a reader and nothing else
    // does.
    size_t named = 0;
    for (const auto& row : table) {
        EXPECT_FALSE(row.hasWriter);
        EXPECT_TRUE(row.secondExtensions.isEmpty());
        for (const QString& extension : row.extensions) {
            EXPECT_TRUE(vyxFileFormats::canReadFile("track." + extension)) << extension.toStdString();
            ++named;
        }
    }
    EXPECT_EQ(named, vyxFileFormats::supportedReadFormats().size());
}

TEST(ConstantsTest, SharedNames)
{
    EXPECT_EQ(Quorin::modelCodes().size(), 12);
    EXPECT_EQ(Quorin::modelCodes().at(6), "Quillet");
    EXPECT_EQ(Quorin::focusAreaNames().size(), 13);
    EXPECT_EQ(Quorin::dragAndDropFormats().size(), 14);
    EXPECT_EQ(Quorin::resourceBundleNames().size(), 23);
    EXPECT_EQ(Quorin::resourceBundleNames().at(21), "Configuration");
    EXPECT_NEAR(Quorin::allenHeathDecibelPartThresholdLin(), 0.199526f, 1e-6f);
    EXPECT_NEAR(Quorin::allenHeathLinearSlope(), 0.798105f, 1e-5f);
}
