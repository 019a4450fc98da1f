#pragma once

#include "StateMap/Translator.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class BPCLaneTranslator;

// One step of a lane, as QML sees it. Its fields are what the getters last read: a change of the
// lane makes the step signal every field that differs from them, until QML has read it again.
class Step : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY isOnChanged)
    Q_PROPERTY(int velocity READ velocity WRITE setVelocity NOTIFY velocityChanged)
    Q_PROPERTY(int stepLenToShowStraight READ stepLenToShowStraight NOTIFY stepLenToShowStraightChanged)
    Q_PROPERTY(int stepLenToShowTriplet READ stepLenToShowTriplet NOTIFY stepLenToShowTripletChanged)
public:
    Step(int index, const vyx::weakptr<Property>& property);

    bool isOn();
    int velocity();
    int stepLenToShowStraight();
    int stepLenToShowTriplet();
    void setOn(bool on);
    void setVelocity(int velocity);
    int index() const { return m_index; }
    // Compares the lane with the fields and emits the signal of each field that differs.
    void stateChanged();

signals:
    void isOnChanged();
    void velocityChanged();
    void stepLenToShowStraightChanged();
    void stepLenToShowTripletChanged();

private:
    vyx::refptr<BPCLaneTranslator> lane();

    bool m_on = false;
    int m_index;
    int m_velocity = 0;
    int m_straight = 1;
    int m_triplet = 1;
    // The lane's property, tested before every use: a step never reaches a property that is gone.
    vyx::weakptr<Property> m_property;
};

// A lane of 128 steps (type 23, 1024 bytes): step i at byte 8 i holds its on flag (on when above
// 0) and its velocity, both signed 32-bit. For display the lane computes how long each step's cell
// is drawn on the straight grid (groups of 8) and the triplet grid (groups of 6).
class BPCLaneTranslator : public Translator
{
    Q_OBJECT
public:
    static constexpr int kSteps = 128;

    explicit BPCLaneTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    BPCLaneTranslator();
    ~BPCLaneTranslator() override;

    // 1024 bytes copied from `bytes`, or zeros.
    static State createInitialState(const char* bytes = nullptr);
    // Whether any of the given steps is on in the 1024-byte `lane`.
    static bool isOn(int one, const char* lane);
    static bool isOn(int one, int two, const char* lane);
    static bool isOn(int one, int two, int three, const char* lane);
    static bool isOn(int one, int two, int three, int four, const char* lane);

    void onStateChanged() override;
    virtual const char* getType() const;

    void setLaneState(const char* bytes);
    bool isStepOn(int index);
    int stepVelocity(int index);
    void setStepOn(int index, bool on);
    void setStepVelocity(int index, int velocity);
    int stepLenToShowStraight(int index);
    int stepLenToShowTriplet(int index);
    QByteArray bytearray();
    QByteArray getByteArray();
    void setByteArray(const QByteArray& bytes);
    void calcStepLenToShow();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    Step* step(int index);

private:
    // The cached state when it is a whole lane, else the empty state.
    State laneState();
    void changeStep(int index, const std::function<void(char* record)>& change);

    std::vector<Step*> m_steps;
    // Written on the thread that delivers changes, read by the steps' getters.
    std::array<std::atomic<int>, kSteps> m_straight {};
    std::array<std::atomic<int>, kSteps> m_triplet {};
};
