// Step lanes: step records, display lengths on both grids and the QML step objects.
#include "StateMap/BPCLaneTranslator.h"
#include "StateMap/StateTypes.h"

#include "NumericTranslatorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace numerictest;

namespace {

State laneWith(const std::vector<int>& onSteps)
{
    QByteArray bytes(1024, '\0');
    for (int step : onSteps) {
        statebytes::putInt32(bytes.data(), 8 * step, 1);
        statebytes::putInt32(bytes.data(), 8 * step + 4, 100);
    }
    return BPCLaneTranslator::createInitialState(bytes.constData());
}

std::vector<int> straight(BPCLaneTranslator* lane, int first = 0)
{
    std::vector<int> lengths;
    for (int i = first; i < first + 8; ++i) {
        lengths.push_back(lane->stepLenToShowStraight(i));
    }
    return lengths;
}

std::vector<int> triplet(BPCLaneTranslator* lane, int first = 0)
{
    std::vector<int> lengths;
    for (int i = first; i < first + 6; ++i) {
        lengths.push_back(lane->stepLenToShowTriplet(i));
    }
    return lengths;
}

} // namespace

TEST(BPCLaneTranslator, DisplayLengths)
{
    RecordingFixture<BPCLaneTranslator> f(BPCLaneTranslator::createInitialState());
    const struct
    {
        std::vector<int> on;
        std::vector<int> straight;
        std::vector<int> triplet;
    } cases[] = {
        { { 0 }, { 8, 0, 0, 0, 0, 0, 0, 0 }, { 6, 0, 0, 0, 0, 0 } },
        { { 0, 4 }, { 4, 0, 0, 0, 4, 0, 0, 0 }, { 2, 0, 2, 0, 2, 0 } },
        { { 0, 1 }, { 1, 1, 2, 0, 4, 0, 0, 0 }, { 1, 1, 2, 0, 2, 0 } },
        { { 6 }, { 4, 0, 0, 0, 2, 0, 2, 0 }, { 6, 0, 0, 0, 0, 0 } },
    };
    for (const auto& c : cases) {
        f.property->replace(laneWith(c.on), false);
        EXPECT_EQ(straight(f.translator.get()), c.straight);
        EXPECT_EQ(triplet(f.translator.get()), c.triplet);
    }
    // Every group is computed alike.
    f.property->replace(laneWith({ 0 }), false);
    EXPECT_EQ(straight(f.translator.get(), 120), std::vector<int>({ 8, 0, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ(triplet(f.translator.get(), 90), std::vector<int>({ 6, 0, 0, 0, 0, 0 }));
}

TEST(BPCLaneTranslator, StepChangesAndWholeLane)
{
    RecordingFixture<BPCLaneTranslator> f(laneWith({ 3 }));
    f.translator->setStepVelocity(3, 90);
    f.translator->setStepOn(3, false);
    EXPECT_FALSE(f.translator->isStepOn(3));
    EXPECT_EQ(f.translator->stepVelocity(3), 127);
    EXPECT_EQ(f.bytes().mid(24, 8), le32(0) + le32(127));
    f.changes();
    f.translator->setStepVelocity(128, 50);
    f.translator->setStepOn(-1, true);
    EXPECT_EQ(f.changes(), 0);
    EXPECT_FALSE(f.translator->isStepOn(-1));

    f.translator->setByteArray(QByteArray(1023, '\1'));
    EXPECT_EQ(f.changes(), 0);
    f.translator->setStepOn(5, true);
    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_EQ(QByteArray::fromBase64(json.value("state").toString().toUtf8()), f.bytes());
    f.translator->fromJson(QJsonObject { { "state", QString::fromLatin1(QByteArray(1024, '\0').toBase64()) } });
    EXPECT_EQ(f.bytes(), QByteArray(1024, '\0'));
    EXPECT_EQ(f.translator->getType(), std::string("BPCLane"));
}

TEST(BPCLaneTranslator, StepsSignalUntilRead)
{
    RecordingFixture<BPCLaneTranslator> f(BPCLaneTranslator::createInitialState());
    EXPECT_EQ(f.translator->step(128), nullptr);
    EXPECT_EQ(f.translator->step(-1), nullptr);
    Step* step = f.translator->step(2);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->index(), 2);
    int onSignals = 0;
    int laneSignals = 0;
    QObject::connect(step, &Step::isOnChanged, [&onSignals] { ++onSignals; });
    QObject::connect(f.translator.get(), &Translator::stateChanged, [&laneSignals] { ++laneSignals; });

    step->setOn(true);
    EXPECT_EQ(onSignals, 1);
    f.translator->setStepVelocity(7, 1);
    EXPECT_EQ(onSignals, 2); // not read yet: it signals again
    EXPECT_TRUE(step->isOn());
    f.translator->setStepVelocity(7, 2);
    EXPECT_EQ(onSignals, 2);
    EXPECT_EQ(laneSignals, 0);
    step->setVelocity(33);
    EXPECT_EQ(step->velocity(), 33);
}
