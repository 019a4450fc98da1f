#include "QuorinDazuza/EmbeddedPreferencesControl.h"

#include "Platform/Process.h"
#include "Quorin/CommandLineArgumentParser.h"
#include "Quorin/Configuration.h"
#include "StateMap/ColorTranslator.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <QDebug>
#include <QQmlContext>

const QString EmbeddedPreferencesControl::kLayerViewModeDynamic = QStringLiteral("Dynamic");
const QString EmbeddedPreferencesControl::kLayerViewMode2Decks = QStringLiteral("2 Decks");
const QString EmbeddedPreferencesControl::kLayerViewMode4Decks = QStringLiteral("4 Decks");

namespace {

const QStringList kBrightness { "Low", "Mid", "High", "Max" };
const std::string kProfileColors = "/Client/Preferences/Profile/Application/PlayerColor";

State twoState(bool value)
{
    return TwoStateTranslator::createInitialState(value, value, "Off", "On", false);
}

State list(const QStringList& entries, int index)
{
    return StringListTranslator::createInitialState(index, index, entries, 0, true);
}

// Copies `from`'s colour to `to` when both have colour translators (and, with `onlyWhenDifferent`,
// when they differ).
void copyColor(const vyx::refptr<Property>& from, const vyx::refptr<Property>& to, bool onlyWhenDifferent)
{
    auto source = from ? from->translatorAs<ColorTranslator>() : nullptr;
    auto target = to ? to->translatorAs<ColorTranslator>() : nullptr;
    if (!source || !target) {
        return;
    }
    const QColor color = source->color();
    if (!onlyWhenDifferent || target->color() != color) {
        target->setColor(color);
    }
}

void resetToDefault(const vyx::refptr<Property>& property)
{
    if (!property) {
        return;
    }
    if (auto controller = vyx::dynamic_pointer_cast<ExternalControllerTranslator>(property->translator())) {
        controller->setValueToDefault();
    }
}

} // namespace

EmbeddedPreferencesControl::EmbeddedPreferencesControl(
    RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "", stateMap)
{
    StateMap* map = stateMap.get();
    m_screenBrightnessPluggedIn = registerProperty("ScreenBrightnessPluggedIn", list(kBrightness, 3), 4);
    if (Configuration::hasBattery(map)) {
        m_screenBrightnessBattery = registerProperty("ScreenBrightnessBattery", list(kBrightness, 0), 4);
    }
    m_layerB = registerProperty("LayerB", twoState(true), 4);

    if (Configuration::isPlayer(map)) {
        for (int i = 0; i < 4; ++i) {
            for (int side = 0; side < 2; ++side) {
                m_playerColorPairs[i][side]
                    = map->getProperty(kProfileColors + std::to_string(i + 1) + (side == 0 ? "A" : "B"));
                m_playerColorPairs[i][side]->addObserver(this);
            }
        }
        m_deckColors[0] = map->getProperty("/Dazuza/Deck1/Color");
        m_deckColors[1] = map->getProperty("/Dazuza/Deck2/Color");
        m_playerJogColorA = map->getRedirectProperty(path() + "/PlayerJogColorA");
        m_playerJogColorA->setupRedirectedProperty(m_deckColors[0]->path());
        m_playerJogColorB = map->getRedirectProperty(path() + "/PlayerJogColorB");
        m_playerJogColorB->setupRedirectedProperty(m_deckColors[1]->path());
    } else if (Configuration::isConsole(map)) {
        for (int i = 0; i < 4; ++i) {
            m_consolePlayerColors[i] = map->getProperty(kProfileColors + std::to_string(i + 1));
            m_consolePlayerColors[i]->addObserver(this);
            m_deckColors[i] = map->getProperty("/Dazuza/Deck" + std::to_string(i + 1) + "/Color");
        }
        m_layerViewMode = registerProperty(
            "LayerViewMode", list({ kLayerViewModeDynamic, kLayerViewMode2Decks, kLayerViewMode4Decks }, 0), 0);
    }

    const bool runTests = CommandLineArguments::isSet(QStringLiteral("runTests"));
    m_player = registerProperty("Player", list({ "1", "2", "3", "4" }, 0), runTests ? 3 : 5);
    m_coreDumpEnabled = registerProperty("CoreDumpEnabled", twoState(false), 1);
    m_recordAndPlayEnabled = registerProperty("RecordAndPlayEnabled", twoState(false), 4);
    registerProperty("ShowPlatterUserAction", twoState(false), 4);
}

EmbeddedPreferencesControl::~EmbeddedPreferencesControl() = default;

void EmbeddedPreferencesControl::stateChanged(Property* property)
{
    if (!property) {
        return;
    }
    if (property == m_coreDumpEnabled.get()) {
        auto toggle = property->translatorAs<TwoStateTranslator>();
        const bool enabled = toggle && toggle->state();
        qDebug() << "Core Dump" << (enabled ? "enabled" : "disabled");
        platform::setProcessDumpable(enabled);
        return;
    }
    if (!m_player) {
        return;
    }
    if (auto player = m_player->translatorAs<StringListTranslator>()) {
        m_selectedPlayer = player->currentIdx();
    }
    if (m_playerJogColorA) {
        for (int i = 0; i < 4 && m_deckColors[0]; ++i) {
            if (i != m_selectedPlayer) {
                continue;
            }
            for (int side = 0; side < 2; ++side) {
                const vyx::refptr<Property>& color = m_playerColorPairs[i][side];
                if (m_deckColors[side] && (property == color.get() || property == m_player.get())) {
                    copyColor(color, m_deckColors[side], true);
                }
            }
        }
        return;
    }
    for (int k = 0; k < 4; ++k) {
        if (m_consolePlayerColors[k] && property == m_consolePlayerColors[k].get()) {
            copyColor(m_consolePlayerColors[k], m_deckColors[k], false);
        }
    }
}

void EmbeddedPreferencesControl::resetAll()
{
    resetToDefault(m_layerB);
    resetToDefault(m_screenBrightnessPluggedIn);
    if (Configuration::hasBattery(stateMap().get())) {
        resetToDefault(m_screenBrightnessBattery);
    }
    vyx::refptr<Property> layouts = stateMap()->findProperty("/GUI/MainViewLayouts");
    if (layouts && layouts->translatorAs<StringListTranslator>()) {
        layouts->translatorAs<StringListTranslator>()->setValueToDefault();
    }
}

void EmbeddedPreferencesControl::registerContextProperties(QQmlContext* context)
{
    context->setContextProperty(QStringLiteral("LayerViewModeDynamic"), QVariant(kLayerViewModeDynamic));
    context->setContextProperty(QStringLiteral("LayerViewMode2Decks"), QVariant(kLayerViewMode2Decks));
    context->setContextProperty(QStringLiteral("LayerViewMode4Decks"), QVariant(kLayerViewMode4Decks));
}
