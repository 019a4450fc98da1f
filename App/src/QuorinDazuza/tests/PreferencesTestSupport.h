#pragma once

#include "DazuzaTestMap.h"

#include "QuorinDazuza/NeighbourStandIns.h"
#include "QuorinDazuza/QuorinTimer.h"

#include "StateMap/ColorTranslator.h"
#include "StateMap/IntegerTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

// A unit's tree for the preference nodes: configuration, the profile folder, the neighbours'
// properties and a dazuza timer on a clock the test moves.
class PreferencesFixture : public ::testing::Test
{
protected:
    static double s_clock;
    static double clock() { return s_clock; }

    PreferencesFixture() { setUpMap(); }

    // A fresh tree, as at the next start; the folders stay.
    void setUpMap()
    {
        map = makeDazuzaTestMap();
        // The colour list is read once per process: every test gives the same.
        setConfiguration(map.get(), "Deck/DefaultColors", "#ff0000 #00ff00 #0000ff #ffff00");
        map->registerProperty("/Client/Locations/UserProfilesLocation",
            StringTranslator::createInitialState(profilesFolder().toUtf8().toStdString(), false), true);
        NeighbourStandIns::registerDevicesControllerProperties(map.get());
        NeighbourStandIns::registerGuiProfileProperties(map.get());
        timer = vyx::make<QuorinTimer>(map, &PreferencesFixture::clock);
        client = vyx::make<RefcountedStateNode>(nullptr, "Client", map);
    }

    QString profilesFolder() const { return dir.filePath("UserProfiles"); }
    QString drive(const QString& name) const { return dir.filePath("drives/" + name); }

    // One idle pass after `seconds` of dazuza time.
    void advance(double seconds)
    {
        timer->_updateTime(seconds);
        timer->process();
    }

    template<class T> vyx::refptr<T> at(const std::string& path) { return map->getProperty(path)->translatorAs<T>(); }
    QString listText(const std::string& path)
    {
        auto list = at<StringListTranslator>(path);
        return list ? list->string() : QStringLiteral("<none>");
    }
    void selectText(const std::string& path, const QString& text)
    {
        auto list = at<StringListTranslator>(path);
        ASSERT_TRUE(list) << path;
        const int index = list->getQStringList().indexOf(text);
        ASSERT_GE(index, 0) << text.toStdString();
        list->setCurrentIdx(index);
    }
    bool isOn(const std::string& path)
    {
        auto toggle = at<TwoStateTranslator>(path);
        return toggle && toggle->state();
    }
    void setOn(const std::string& path, bool on)
    {
        auto toggle = at<TwoStateTranslator>(path);
        ASSERT_TRUE(toggle) << path;
        toggle->toggle(on);
    }
    QString text(const std::string& path)
    {
        return StringTranslator::stringFromProperty(map.get(), QString::fromStdString(path));
    }
    void setText(const std::string& path, const QString& value)
    {
        auto translator = at<StringTranslator>(path);
        ASSERT_TRUE(translator) << path;
        translator->setString(value);
    }

    QTemporaryDir dir;
    vyx::refptr<QuorinStateMap> map;
    vyx::refptr<QuorinTimer> timer;
    vyx::refptr<RefcountedStateNode> client;
};

inline double PreferencesFixture::s_clock = 0.0;

inline std::string qs(const QString& text)
{
    return text.toStdString();
}
