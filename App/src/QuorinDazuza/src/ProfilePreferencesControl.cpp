#include "QuorinDazuza/ProfilePreferencesControl.h"

#include "QuorinDazuza/QuorinTimer.h"

#include "Quorin/Configuration.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/ColorTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateSerializer.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

const std::vector<int> ProfilePreferencesControl::kBpmToleranceValues { 0, 1, 2, 3, 5, 10, 15 };
const std::vector<int> ProfilePreferencesControl::kDefaultSpeedRangeValues { 4, 8, 10, 20, 50 };
const std::vector<int> ProfilePreferencesControl::kDefaultLoopSizeValues { 1, 2, 4, 8, 16 };
const QStringList ProfilePreferencesControl::kBPMRangeValues { "", "58-115", "68-135", "78-155", "88-175", "98-195" };
const QStringList ProfilePreferencesControl::kProducts { "DV310/M | DV420/M", "KORVANE 4", "KORVANE 2 | KORVANE GO" };
const QString ProfilePreferencesControl::kKeyModeMatch = QStringLiteral("Match");
const QString ProfilePreferencesControl::kKeyModeCompatible = QStringLiteral("Compatible");
const QStringList ProfilePreferencesControl::kKeyCompatibilityValues { kKeyModeMatch, kKeyModeCompatible };
const int ProfilePreferencesControl::kKeyModeCompatibleIndex = 1;
const QString ProfilePreferencesControl::kOff = QStringLiteral("Off");
const QString ProfilePreferencesControl::kOn = QStringLiteral("On");
const std::string ProfilePreferencesControl::kApplicationProfileNodeName = "Application";
const std::string ProfilePreferencesControl::kUserProfileNodeName = "User";
const QStringList ProfilePreferencesControl::kDefaultPlayerColors { "#2b84ef", "#02c63e", "#2b84ef", "#02c63e",
    "#2b84ef", "#02c63e", "#2b84ef", "#02c63e" };

namespace {

constexpr int kStored = 4;
constexpr int kStoredObserved = 5;

const QStringList kQuantizeToGridValues { "1/8", "1/4", "1/2", "1", "4" };
const QString kQuantizeToGridDefault = QStringLiteral("1");
// Kept by the unit, not by a profile: never copied into the staging node nor loaded from a file.
const QStringList kNotCarried { "ColorizeKey", "RemoteStartStop", "Product" };
// The longest profile name a file may bring.
constexpr int kMaxNameLength = 1024;

QStringList numbered(const std::vector<int>& values, const QString& prefix)
{
    QStringList entries;
    for (int value : values) {
        entries.append(prefix + QString::number(value));
    }
    return entries;
}

int indexOfValue(const std::vector<int>& values, int value)
{
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? 0 : static_cast<int>(it - values.begin());
}

bool isColorText(const QString& text)
{
    static const QRegularExpression argb(QStringLiteral("^#[0-9A-Fa-f]{8}$"));
    return argb.match(text).hasMatch() || QColor::isValidColor(text);
}

// Whether `entry` is a value this property can take as it stands: its type, and a value within
// the property's choices or range.
bool acceptsEntry(const vyx::refptr<Property>& property, const QJsonObject& entry)
{
    const QJsonValue type = entry.value(QStringLiteral("type"));
    if (!type.isDouble() || type.toDouble() != static_cast<double>(property->stateType())) {
        return false;
    }
    switch (property->stateType()) {
    case StateTypes::TwoState:
    case StateTypes::ActionHold:
    case StateTypes::ActionTrigger:
        return entry.value(QStringLiteral("state")).isBool();
    case StateTypes::StringList: {
        const QJsonValue text = entry.value(QStringLiteral("string"));
        auto list = property->translatorAs<StringListTranslator>();
        return text.isString() && list && list->getQStringList().contains(text.toString());
    }
    case StateTypes::NormalizedFloat: {
        const QJsonValue value = entry.value(QStringLiteral("value"));
        auto number = property->translatorAs<NormalizedFloatTranslator>();
        if (!value.isDouble() || !number) {
            return false;
        }
        const double v = value.toDouble();
        const double low = std::min(number->minimum(), number->maximum());
        const double high = std::max(number->minimum(), number->maximum());
        const double slack = 1e-4 * std::max(1.0, high - low);
        return std::isfinite(v) && v >= low - slack && v <= high + slack;
    }
    case StateTypes::String: {
        const QJsonValue text = entry.value(QStringLiteral("string"));
        return text.isString() && text.toString().size() <= kMaxNameLength;
    }
    case StateTypes::Color: {
        const QJsonValue text = entry.value(QStringLiteral("color"));
        return text.isString() && isColorText(text.toString());
    }
    default:
        return false;
    }
}

// Runs `copy` with both translators when both properties have one of type T.
template<class T, class F> void copyAs(const vyx::refptr<Property>& source, const vyx::refptr<Property>& target, F copy)
{
    auto from = source->translatorAs<T>();
    auto to = target->translatorAs<T>();
    if (from && to) {
        copy(*from, *to);
    }
}

} // namespace

ProfilePreferencesControl::ProfilePreferencesControl(
    const std::string& name, vyx::INode* parent, const vyx::refptr<StateMap>& stateMap, QuorinTimer* timer)
    : RefcountedStateNode(parent, name, stateMap)
    , m_incrementRepeater(std::make_unique<Quorin::Utils::TimedRepeater>(
          timer, [this] { incTrackEndWarningTime(); }, 0.05, 1.0, true))
    , m_decrementRepeater(std::make_unique<Quorin::Utils::TimedRepeater>(
          timer, [this] { decTrackEndWarningTime(); }, 0.05, 1.0, true))
    , m_timer(timer)
    , m_deckCount(Configuration::isEmbedded(stateMap.get()) ? Configuration::numberOfDecks(stateMap.get()) : 4)
{
    createProfileProperties();
}

ProfilePreferencesControl::~ProfilePreferencesControl()
{
    m_incrementRepeater.reset();
    m_decrementRepeater.reset();
}

vyx::refptr<Property> ProfilePreferencesControl::registerTwoState(
    const char* name, const char* off, const char* on, bool value, int flags)
{
    return registerProperty(name, TwoStateTranslator::createInitialState(value, value, off, on, false), flags);
}

vyx::refptr<Property> ProfilePreferencesControl::registerList(
    const char* name, const QStringList& entries, int index, int flags)
{
    return registerProperty(name, StringListTranslator::createInitialState(index, index, entries, 0, true), flags);
}

void ProfilePreferencesControl::createProfileProperties()
{
    StateMap* map = stateMap().get();
    const bool application = id() == kApplicationProfileNodeName;

    m_name = registerProperty("Name", StringTranslator::createInitialState("", false), kStored);
    m_defaultPlayBackPosition = registerList("DefaultPlayBackPosition", { "Cue Position", "Track Start" }, 0, kStored);
    m_trackEndWarningTime = registerProperty("TrackEndWarningTime",
        NormalizedFloatTranslator::createInitialState(1.0f / 3.0f, 1.0f / 3.0f, 0.0f, 90.0f, 1.0f, "%.0fs", 0),
        kStored);
    State hold = ActionHoldTranslator::createInitialState(false, false, "Idle", "Held", false);
    m_incrementTrackEndWarningTime = registerProperty("IncrementTrackEndWarningTime", hold, 3);
    m_decrementTrackEndWarningTime = registerProperty("DecrementTrackEndWarningTime", hold, 3);
    m_onAirMode = registerTwoState("OnAirMode", "Off", "On", false, kStored);

    int lockIndex = Configuration::hasDeckProtectEnabled(map) ? 0 : 1;
    if (!application && (Configuration::isKS63(map) || Configuration::isQuillet(map))) {
        lockIndex = 0;
    }
    m_lockPlayingDeck = registerList("LockPlayingDeck", { "On", "Off" }, lockIndex, kStored);
    m_needleLock = registerTwoState("NeedleLock", "Off", "On", true, kStored);
    m_keyDisplayMode = registerList("KeyDisplayMode", { "Sharps", "Flats", "Open Key", "Camelot" }, 3, kStored);
    m_colorizeKey = registerTwoState("ColorizeKey", "Off", "On", true, kStored);

    QStringList quantize = kQuantizeToGridValues;
    if (application && Configuration::quantizeIncludesOffState(map)) {
        quantize.prepend(kOff);
    }
    m_quantizeToGrid = registerList("QuantizeToGrid", quantize, quantize.indexOf(kQuantizeToGridDefault), kStored);
    m_loopOutMode = registerList("LoopOutMode", { "Off", "On" }, 0, kStored);
    m_cueToLoopIn = registerTwoState("CueToLoopIn", "Off", "On", false, kStored);
    m_savedLoopBehaviour = registerTwoState("SavedLoopBehaviour", "Disable", "Reloop", false, kStored);
    m_syncMode = registerList("SyncMode", { "Bar", "Beat", "Tempo" }, 1, kStored);
    m_syncButtonAction = registerList("SyncButtonAction", { "Toggle", "Shift disable" }, 0, kStored);
    m_pitchBendAction = registerList("PitchBendAction", { "Pitch Bend", "Range" }, 0, kStored);
    m_autoPlay = registerTwoState("AutoPlay", "Off", "On", false, 0);
    m_bpmTolerance = registerList("BpmTolerance", numbered(kBpmToleranceValues, QString(QChar(0x00B1))),
        indexOfValue(kBpmToleranceValues, 3), kStoredObserved);
    m_keyCompatibility
        = registerList("KeyCompatibility", kKeyCompatibilityValues, kKeyModeCompatibleIndex, kStoredObserved);
    m_defaultSpeedRange
        = registerList("DefaultSpeedRange", numbered(kDefaultSpeedRangeValues, QString(QChar(0x00B1))), 1, kStored);
    m_defaultLoopSize = registerList("DefaultLoopSize", numbered(kDefaultLoopSizeValues, QString()), 2, kStored);
    m_bpmRange = registerList("BPMRange", kBPMRangeValues, 3, kStored);

    for (int d = 1; d <= 4; ++d) {
        for (int side = 0; side < 2; ++side) {
            const int index = 2 * (d - 1) + side;
            const std::string colorName
                = QStringLiteral("PlayerColor%1%2").arg(d).arg(side == 0 ? "A" : "B").toStdString();
            m_playerColorsAB[index] = registerProperty(
                colorName, ColorTranslator::createInitialState(kDefaultPlayerColors.at(index)), kStored);
        }
    }
    for (unsigned int d = 1; d <= m_deckCount; ++d) {
        m_playerColors.push_back(registerProperty(QStringLiteral("PlayerColor%1").arg(d).toStdString(),
            ColorTranslator::createInitialState(getDefaultDeckColor(d - 1)), kStored));
    }

    m_timeDisplayMode = registerTwoState("TimeDisplayMode", "Dynamic", "Static", true, kStoredObserved);
    m_padLock = registerTwoState("PadLock", "Off", "On", false, kStored);
    m_integrateDemoContent = registerTwoState(
        "IntegrateDemoContent", "Off", "On", Configuration::isDemoContentEnabledByDefault(map), kStored);
    m_displayFileName = registerTwoState("DisplayFileName", "Metadata", "Filename", false, kStored);
    m_remoteStartStop = registerTwoState("RemoteStartStop", "Off", "On", true, kStored);
    m_pausedHotCueBehaviour = registerTwoState("PausedHotCueBehaviour", "Momentary", "Trigger", true, kStored);
    m_platterMode = registerTwoState("PlatterMode", "Normal", "Instant", false, kStored);
    m_collectionBrowseBehavior = registerList("CollectionBrowseBehavior", { "Select", "Open" }, 1, kStoredObserved);
    m_product = registerList("Product", kProducts, 0, kStoredObserved);
    m_alwaysShowSyncLeadButton = registerTwoState("AlwaysShowSyncLeadButton", "Off", "On", false, kStored);
}

void ProfilePreferencesControl::stateChanged(Property* property)
{
    const bool increment = property == m_incrementTrackEndWarningTime.get();
    if (!increment && property != m_decrementTrackEndWarningTime.get()) {
        return;
    }
    auto hold = property->translatorAs<TwoStateTranslator>();
    if (!hold) {
        return;
    }
    Quorin::Utils::TimedRepeater& repeater = increment ? *m_incrementRepeater : *m_decrementRepeater;
    if (hold->value() != 0.0f) {
        repeater.start();
    } else {
        repeater.stop();
    }
}

void ProfilePreferencesControl::incTrackEndWarningTime()
{
    if (auto time = m_trackEndWarningTime->translatorAs<NormalizedFloatTranslator>()) {
        time->setUnnormalized(time->unnormalized() + 1.0f);
    }
}

void ProfilePreferencesControl::decTrackEndWarningTime()
{
    if (auto time = m_trackEndWarningTime->translatorAs<NormalizedFloatTranslator>()) {
        time->setUnnormalized(time->unnormalized() - 1.0f);
    }
}

void ProfilePreferencesControl::setName(const QString& name)
{
    if (auto text = m_name->translatorAs<StringTranslator>()) {
        text->setString(name.toUtf8().toStdString());
    }
}

void ProfilePreferencesControl::resetToDefault()
{
    setName(QString());
    for (const vyx::refptr<Property>& property : { m_defaultPlayBackPosition, m_trackEndWarningTime, m_onAirMode,
             m_lockPlayingDeck, m_needleLock, m_keyDisplayMode, m_quantizeToGrid, m_loopOutMode, m_cueToLoopIn,
             m_savedLoopBehaviour, m_syncMode, m_syncButtonAction, m_pitchBendAction, m_autoPlay, m_bpmTolerance,
             m_keyCompatibility, m_defaultSpeedRange, m_defaultLoopSize, m_alwaysShowSyncLeadButton, m_bpmRange,
             m_timeDisplayMode, m_padLock, m_integrateDemoContent, m_pausedHotCueBehaviour, m_platterMode,
             m_collectionBrowseBehavior, m_displayFileName }) {
        if (auto controller = vyx::dynamic_pointer_cast<ExternalControllerTranslator>(property->translator())) {
            controller->setValueToDefault();
        }
    }
    for (int i = 0; i < 8; ++i) {
        if (auto color = m_playerColorsAB[i]->translatorAs<ColorTranslator>()) {
            color->setColor(QColor(kDefaultPlayerColors.at(i)));
        }
    }
    for (unsigned int d = 0; d < m_playerColors.size(); ++d) {
        if (auto color = m_playerColors[d]->translatorAs<ColorTranslator>()) {
            color->setColor(getDefaultDeckColor(d));
        }
    }
}

std::vector<vyx::refptr<Property>> ProfilePreferencesControl::copiedProperties() const
{
    std::vector<vyx::refptr<Property>> properties { m_name, m_defaultPlayBackPosition, m_trackEndWarningTime,
        m_lockPlayingDeck, m_keyDisplayMode, m_quantizeToGrid, m_loopOutMode, m_cueToLoopIn, m_savedLoopBehaviour,
        m_syncMode, m_syncButtonAction, m_pitchBendAction, m_bpmTolerance, m_keyCompatibility, m_defaultSpeedRange,
        m_defaultLoopSize, m_alwaysShowSyncLeadButton, m_bpmRange, m_needleLock, m_autoPlay, m_timeDisplayMode,
        m_onAirMode, m_padLock, m_integrateDemoContent, m_pausedHotCueBehaviour, m_platterMode,
        m_collectionBrowseBehavior, m_displayFileName };
    properties.insert(properties.end(), std::begin(m_playerColorsAB), std::end(m_playerColorsAB));
    properties.insert(properties.end(), m_playerColors.begin(), m_playerColors.end());
    return properties;
}

void ProfilePreferencesControl::copyPreferencesToUserProfileNode()
{
    const std::string targetBase = nodePath() + "/" + kUserProfileNodeName;
    StateMap* map = stateMap().get();
    for (const vyx::refptr<Property>& source : copiedProperties()) {
        vyx::refptr<Property> target = map->getProperty(targetBase + propertyName(source));
        switch (source->stateType()) {
        case StateTypes::String:
            copyAs<StringTranslator>(source, target, [](auto& from, auto& to) { to.setString(from.string()); });
            break;
        case StateTypes::StringList:
            copyAs<StringListTranslator>(source, target, [&](auto& from, auto& to) {
                if (source != m_quantizeToGrid) {
                    to.setCurrentIdx(from.currentIdx());
                    return;
                }
                // The two lists differ where the live one has a leading "Off": carry the choice,
                // not its position. A choice the staging list lacks takes its default.
                const int index = to.getQStringList().indexOf(from.string());
                if (index >= 0) {
                    to.setCurrentIdx(index);
                } else {
                    to.setValueToDefault();
                }
            });
            break;
        case StateTypes::NormalizedFloat:
            copyAs<NormalizedFloatTranslator>(source, target, [](auto& from, auto& to) { to.setValue(from.value()); });
            break;
        case StateTypes::TwoState:
            copyAs<TwoStateTranslator>(source, target, [](auto& from, auto& to) { to.toggle(from.value() != 0.0f); });
            break;
        case StateTypes::Color:
            copyAs<ColorTranslator>(source, target, [](auto& from, auto& to) { to.setColor(from.color()); });
            break;
        default:
            break;
        }
    }
}

void ProfilePreferencesControl::saveProfilePreferences(const QString& filePath)
{
    if (filePath.isEmpty()) {
        return;
    }
    if (!isUserProfileNode()) {
        copyPreferencesToUserProfileNode();
    }
    createPathForProfileIfNotExists(filePath);
    const QString userPath = QString::fromStdString(nodePath() + "/" + kUserProfileNodeName + "/");
    StateSerializer(stateMap(), nullptr).saveToFile(filePath, { userPath });
}

QStringList ProfilePreferencesControl::listedNames() const
{
    vyx::refptr<Property> children = childrenProperty();
    auto list = children ? children->translatorAs<ChildListTranslator>() : nullptr;
    return list ? list->children() : QStringList();
}

bool ProfilePreferencesControl::loadProfilePreferences(const QString& filePath)
{
    if (filePath.isEmpty()) {
        return false;
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    if (file.size() > kMaxProfileFileSize) {
        qWarning().noquote() << "Profile file" << QFileInfo(filePath).fileName() << "is too large; not loaded";
        return false;
    }
    const QJsonObject root = StateDeSerializer::rootFromByteArray(file.read(kMaxProfileFileSize + 1));
    const QJsonObject user
        = root.value(QStringLiteral("data")).toObject().value(QString::fromStdString(kUserProfileNodeName)).toObject();
    if (user.isEmpty()) {
        return false;
    }
    const QJsonObject members = user.value(QStringLiteral("children")).toObject();

    // Everything is checked before anything is set, so a bad file changes nothing.
    std::vector<std::pair<vyx::refptr<Translator>, QJsonObject>> staged;
    for (const QString& name : listedNames()) {
        if (kNotCarried.contains(name) || !members.contains(name)) {
            continue;
        }
        vyx::refptr<Property> property = stateMap()->findProperty(path() + "/" + name.toUtf8().toStdString());
        vyx::refptr<Translator> translator = property ? property->translator() : nullptr;
        const QJsonValue entry = members.value(name);
        if (!translator || !entry.isObject() || !acceptsEntry(property, entry.toObject())) {
            qWarning().noquote() << "Profile file" << QFileInfo(filePath).fileName() << "has an unusable value for"
                                 << name << "- nothing loaded";
            return false;
        }
        staged.emplace_back(translator, entry.toObject());
    }
    for (auto& [translator, entry] : staged) {
        translator->fromJson(entry);
    }
    forceRecursiveStateChanged();
    return true;
}

QColor ProfilePreferencesControl::getDefaultDeckColor(unsigned int index) const
{
    const QStringList colors = Configuration::Deck::defaultColors(stateMap().get());
    return index < static_cast<unsigned int>(colors.size()) ? QColor(colors.at(static_cast<int>(index)))
                                                            : QColor(Qt::black);
}

bool ProfilePreferencesControl::isUserProfileNode() const
{
    return id() == kUserProfileNodeName;
}

std::string ProfilePreferencesControl::nodePath() const
{
    const std::string own = path();
    const size_t slash = own.rfind('/');
    return slash == std::string::npos ? std::string() : own.substr(0, slash);
}

std::string ProfilePreferencesControl::propertyName(const vyx::refptr<Property>& property)
{
    const std::string& full = property->path();
    const size_t slash = full.rfind('/');
    return slash == std::string::npos ? full : full.substr(slash);
}

void ProfilePreferencesControl::createPathForProfileIfNotExists(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
    }
}
