#include "StateMap/BPCLaneTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/Property.h"
#include "StateMap/StateTypes.h"

#include <QJsonValue>
#include <QQmlEngine>

#include <cstring>

using namespace statebytes;

namespace {

bool stepOn(const char* lane, int index)
{
    return getInt32(lane, 8 * index) > 0;
}

} // namespace

Step::Step(int index, const vyx::weakptr<Property>& property)
    : QObject(nullptr)
    , m_index(index)
    , m_property(property)
{ }

vyx::refptr<BPCLaneTranslator> Step::lane()
{
    vyx::refptr<Property> property = m_property.lock();
    if (!property) {
        return vyx::refptr<BPCLaneTranslator>();
    }
    return property->translatorAs<BPCLaneTranslator>();
}

bool Step::isOn()
{
    vyx::refptr<BPCLaneTranslator> translator = lane();
    m_on = translator && translator->isStepOn(m_index);
    return m_on;
}

int Step::velocity()
{
    vyx::refptr<BPCLaneTranslator> translator = lane();
    m_velocity = translator ? translator->stepVelocity(m_index) : 0;
    return m_velocity;
}

int Step::stepLenToShowStraight()
{
    vyx::refptr<BPCLaneTranslator> translator = lane();
    m_straight = translator ? translator->stepLenToShowStraight(m_index) : 0;
    return m_straight;
}

int Step::stepLenToShowTriplet()
{
    vyx::refptr<BPCLaneTranslator> translator = lane();
    m_triplet = translator ? translator->stepLenToShowTriplet(m_index) : 0;
    return m_triplet;
}

void Step::setOn(bool on)
{
    if (vyx::refptr<BPCLaneTranslator> translator = lane()) {
        translator->setStepOn(m_index, on);
    }
}

void Step::setVelocity(int velocity)
{
    if (vyx::refptr<BPCLaneTranslator> translator = lane()) {
        translator->setStepVelocity(m_index, velocity);
    }
}

void Step::stateChanged()
{
    vyx::refptr<BPCLaneTranslator> translator = lane();
    const bool on = translator && translator->isStepOn(m_index);
    const int velocity = translator ? translator->stepVelocity(m_index) : 0;
    const int triplet = translator ? translator->stepLenToShowTriplet(m_index) : 0;
    const int straight = translator ? translator->stepLenToShowStraight(m_index) : 0;
    // The fields stay as the getters left them: QML re-reads after each signal.
    if (on != m_on) {
        emit isOnChanged();
    }
    if (velocity != m_velocity) {
        emit velocityChanged();
    }
    if (triplet != m_triplet) {
        emit stepLenToShowTripletChanged();
    }
    if (straight != m_straight) {
        emit stepLenToShowStraightChanged();
    }
}

BPCLaneTranslator::BPCLaneTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{
    // QML receives steps through `step`, which needs the pointer type known to the meta-type system.
    static const int stepType = qRegisterMetaType<Step*>("Step*");
    Q_UNUSED(stepType);
    // Until the first computation every cell shows its own step (length 1), which is also what
    // the steps start with; triplet cells 96 to 127 do not exist and keep that value.
    for (int i = 0; i < kSteps; ++i) {
        m_straight[static_cast<size_t>(i)].store(1);
        m_triplet[static_cast<size_t>(i)].store(1);
    }
    m_steps.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i) {
        m_steps.push_back(new Step(i, property));
    }
}

BPCLaneTranslator::BPCLaneTranslator()
    : Translator()
{ }

BPCLaneTranslator::~BPCLaneTranslator()
{
    for (Step* step : m_steps) {
        delete step;
    }
}

State BPCLaneTranslator::createInitialState(const char* bytes)
{
    return StateTypes::lane(bytes);
}

bool BPCLaneTranslator::isOn(int one, const char* lane)
{
    return stepOn(lane, one);
}

bool BPCLaneTranslator::isOn(int one, int two, const char* lane)
{
    return stepOn(lane, one) || stepOn(lane, two);
}

bool BPCLaneTranslator::isOn(int one, int two, int three, const char* lane)
{
    return stepOn(lane, one) || stepOn(lane, two) || stepOn(lane, three);
}

bool BPCLaneTranslator::isOn(int one, int two, int three, int four, const char* lane)
{
    return stepOn(lane, one) || stepOn(lane, two) || stepOn(lane, three) || stepOn(lane, four);
}

State BPCLaneTranslator::laneState()
{
    State state = propertyState();
    if (state.type() != StateTypes::BPCLane || state.size() != StateTypes::kLaneSize || !state.data()) {
        return State();
    }
    return state;
}

void BPCLaneTranslator::onStateChanged()
{
    calcStepLenToShow();
    for (Step* step : m_steps) {
        step->stateChanged();
    }
}

const char* BPCLaneTranslator::getType() const
{
    return "BPCLane";
}

void BPCLaneTranslator::setLaneState(const char* bytes)
{
    if (laneState().isEmpty()) {
        return;
    }
    sendStateReplace(createInitialState(bytes));
}

bool BPCLaneTranslator::isStepOn(int index)
{
    if (index < 0 || index >= kSteps) {
        return false;
    }
    const State state = laneState();
    return !state.isEmpty() && stepOn(state.data(), index);
}

int BPCLaneTranslator::stepVelocity(int index)
{
    if (index < 0 || index >= kSteps) {
        return 0;
    }
    const State state = laneState();
    return state.isEmpty() ? 0 : state.readInt32(8 * index + 4);
}

void BPCLaneTranslator::changeStep(int index, const std::function<void(char*)>& change)
{
    if (index < 0 || index >= kSteps) {
        return;
    }
    const State state = laneState();
    if (state.isEmpty()) {
        return;
    }
    char* d = nullptr;
    State next = State::clone(state, &d);
    change(d + 8 * index);
    sendStateReplace(next);
}

void BPCLaneTranslator::setStepOn(int index, bool on)
{
    changeStep(index, [on](char* record) {
        putInt32(record, 0, on ? 1 : 0);
        putInt32(record, 4, 127);
    });
}

void BPCLaneTranslator::setStepVelocity(int index, int velocity)
{
    changeStep(index, [velocity](char* record) { putInt32(record, 4, velocity); });
}

int BPCLaneTranslator::stepLenToShowStraight(int index)
{
    return index >= 0 && index < kSteps ? m_straight[static_cast<size_t>(index)].load() : 0;
}

int BPCLaneTranslator::stepLenToShowTriplet(int index)
{
    return index >= 0 && index < kSteps ? m_triplet[static_cast<size_t>(index)].load() : 0;
}

QByteArray BPCLaneTranslator::bytearray()
{
    const State state = propertyState();
    if (state.type() != StateTypes::BPCLane) {
        qCDebug(log_vyx_statemap_translator) << "BPCLane: Wrong Type";
    }
    return state.data() ? QByteArray(state.data(), state.size()) : QByteArray();
}

QByteArray BPCLaneTranslator::getByteArray()
{
    return bytearray();
}

void BPCLaneTranslator::setByteArray(const QByteArray& bytes)
{
    if (propertyState().type() != StateTypes::BPCLane) {
        qCDebug(log_vyx_statemap_translator) << "BPCLane: Wrong Type";
        return;
    }
    if (bytes.size() != StateTypes::kLaneSize) {
        qCDebug(log_vyx_statemap_translator) << "BPCLane: Wrong Size";
        return;
    }
    sendStateReplace(createInitialState(bytes.constData()));
}

void BPCLaneTranslator::calcStepLenToShow()
{
    const State state = laneState();
    if (state.isEmpty()) {
        return;
    }
    const char* lane = state.data();
    for (int g = 0; g < 16; ++g) {
        const int b = 8 * g;
        const auto on = [lane, b](int k) { return stepOn(lane, b + k); };
        const auto put = [this, b](int cell, int length) { m_straight[static_cast<size_t>(b + cell)].store(length); };
        put(0, on(1) ? 1 : (on(2) || on(3)) ? 2 : isOn(b + 4, b + 5, b + 6, b + 7, lane) ? 4 : 8);
        put(2, on(3) ? 1 : (on(1) || on(2)) ? 2 : 0);
        put(4, on(5) ? 1 : (on(6) || on(7)) ? 2 : isOn(b + 1, b + 2, b + 3, b + 4, lane) ? 4 : 0);
        put(6, on(7) ? 1 : (on(5) || on(6)) ? 2 : 0);
        for (int cell = 1; cell < 8; cell += 2) {
            put(cell, on(cell) ? 1 : 0);
        }
    }
    for (int g = 0; g < 16; ++g) {
        const int b = 6 * g;
        const auto on = [lane, b](int k) { return stepOn(lane, b + k); };
        const auto put = [this, b](int cell, int length) { m_triplet[static_cast<size_t>(b + cell)].store(length); };
        put(0, on(1) ? 1 : isOn(b + 2, b + 3, b + 4, b + 5, lane) ? 2 : 6);
        put(2, on(3) ? 1 : (isOn(b + 1, b + 2, lane) || isOn(b + 4, b + 5, lane)) ? 2 : 0);
        put(4, on(5) ? 1 : isOn(b + 1, b + 2, b + 3, b + 4, lane) ? 2 : 0);
        for (int cell = 1; cell < 6; cell += 2) {
            put(cell, on(cell) ? 1 : 0);
        }
    }
}

void BPCLaneTranslator::toJson(QJsonObject& json, State state)
{
    const QByteArray bytes = state.data() ? QByteArray(state.data(), state.size()) : QByteArray();
    json.insert(QStringLiteral("state"), QString::fromLatin1(bytes.toBase64()));
}

void BPCLaneTranslator::fromJson(QJsonObject json)
{
    setByteArray(QByteArray::fromBase64(json.value(QStringLiteral("state")).toString().toUtf8()));
}

Step* BPCLaneTranslator::step(int index)
{
    if (index < 0 || index >= kSteps || index >= static_cast<int>(m_steps.size())) {
        return nullptr;
    }
    vyx::refptr<Property> owner = property();
    if (!owner || !owner->translator()) {
        return nullptr;
    }
    Step* result = m_steps[static_cast<size_t>(index)];
    QQmlEngine::setObjectOwnership(result, QQmlEngine::CppOwnership);
    return result;
}
