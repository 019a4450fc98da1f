// The QML handle of one property and its colour variant, in C++ and through a real QML engine.
#include "StateMapQml/QObjProperty.h"

#include "QmlTestSupport.h"

#include <StateMap/ColorTranslator.h>
#include <StateMap/RedirectProperty.h>

#include <QSignalSpy>

using namespace statemapqmltest;

namespace {

struct ColourCase
{
    const char* text;
    bool valid;
    QRgb rgb;
    int alpha;
};

TEST(QObjColorProperty, ReadsStoredTextsAlphaLast)
{
    const ColourCase cases[] = {
        { "#11223344", true, qRgb(0x11, 0x22, 0x33), 0x44 },
        { "#AA112233", true, qRgb(0xAA, 0x11, 0x22), 0x33 },
        { "#aa112233", true, qRgb(0xAA, 0x11, 0x22), 0x33 },
        { "#112233", true, qRgb(0x11, 0x22, 0x33), 255 },
        { "#123", true, qRgb(0x11, 0x22, 0x33), 255 },
        { "red", true, qRgb(255, 0, 0), 255 },
        { "", false, 0, 0 },
        { "#12345", false, 0, 0 },
        { "#1122334", false, 0, 0 },
        { "#11223344x", false, 0, 0 },
        { "not a colour", false, 0, 0 },
    };
    auto map = makeMap();
    auto property = map->getProperty("/Scheme/Accent");
    property->replace(text(""), false);
    QObjColorProperty handle(property, nullptr);
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.text);
        property->replace(text(c.text), false);
        EXPECT_EQ(handle.getColor().isValid(), c.valid);
        EXPECT_EQ(handle.parseColor(c.text), handle.getColor());
        if (c.valid) {
            EXPECT_EQ(handle.getColor().rgb() & 0xFFFFFF, c.rgb & 0xFFFFFF);
            EXPECT_EQ(handle.alpha(), c.alpha);
        }
    }
}

TEST(QObjColorProperty, ReadsRedWithoutATextTranslator)
{
    auto map = makeMap();
    auto colour = map->getProperty("/Colour");
    colour->replace(ColorTranslator::createInitialState(QColor(Qt::blue)), false);
    auto toggle = map->getProperty("/Toggle");
    toggle->replace(twoState(true), false);
    auto bare = map->getProperty("/Bare");
    for (const auto& property : { colour, toggle, bare, vyx::refptr<Property>() }) {
        QObjColorProperty handle(property, nullptr);
        EXPECT_EQ(handle.getColor(), QColor(255, 0, 0, 255));
    }
}

TEST(QObjColorProperty, WritesSixLowerCaseDigitsAndReadsTheStoredFormBack)
{
    auto map = makeMap();
    auto property = map->getProperty("/Scheme/Accent");
    property->replace(text("#11223344"), false);
    QObjColorProperty handle(property, nullptr);
    QList<int> alphasSeen;
    QObject::connect(&handle, &QObjColorProperty::colorChanged, [&] { alphasSeen.append(handle.alpha()); });

    handle.setAlpha(128);
    // First the written colour, then the stored one reported back.
    ASSERT_GE(alphasSeen.size(), 2);
    EXPECT_EQ(alphasSeen.first(), 128);
    EXPECT_EQ(StringTranslator::stringFromState(property->state()), "#112233");
    EXPECT_EQ(handle.alpha(), 255);

    property->replace(text("#112233"), false);
    handle.setRed(255);
    EXPECT_EQ(StringTranslator::stringFromState(property->state()), "#ff2233");

    // A translator change alone keeps the colour; the next state change recomputes it.
    property->notifyTranslatorChange();
    EXPECT_EQ(handle.red(), 255);
    property->replace(twoState(true), false);
    EXPECT_EQ(handle.getColor(), QColor(Qt::red));
    handle.setGreen(0x22);
    EXPECT_EQ(handle.green(), 0x22);

    // Without a text translator a write only changes the cached colour.
    QSignalSpy changed(&handle, &QObjColorProperty::colorChanged);
    handle.setBlue(7);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(handle.blue(), 7);
    EXPECT_TRUE(TwoStateTranslator::getStateFromState(property->state()));
}

TEST(QObjProperty, ReportsTypePathsAndTranslatorArrival)
{
    auto map = makeMap();
    auto pending = map->getProperty("/Later");
    QObjProperty handle(pending, nullptr);
    QSignalSpy changed(&handle, SIGNAL(translatorChanged()));
    EXPECT_EQ(handle.translatorType(), -1);
    EXPECT_EQ(handle.translator(), nullptr);
    pending->replace(text("now"), false);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(handle.translatorType(), 8);
    EXPECT_EQ(handle.translator(), pending->translator().get());
    EXPECT_EQ(handle.path(), "/Later");
    EXPECT_EQ(handle.realPath(), "/Later");

    QObjProperty none(nullptr, nullptr);
    EXPECT_EQ(none.translatorType(), -1);
    EXPECT_EQ(none.translator(), nullptr);
    EXPECT_TRUE(none.path().isEmpty());
    EXPECT_TRUE(none.realPath().isEmpty());

    vyx::refptr<RedirectProperty> redirect = map->getRedirectProperty("/Focus/Index");
    QObjProperty redirected(redirect, nullptr);
    EXPECT_EQ(redirected.path(), "/Focus/Index");
    EXPECT_EQ(redirected.realPath(), "/Focus/Index");
    redirect->setupRedirectedProperty("/Later");
    EXPECT_EQ(redirected.path(), "/Later");
    EXPECT_EQ(redirected.realPath(), "/Focus/Index");
    EXPECT_EQ(redirected.translatorType(), 8);
}

TEST(QObjProperty, QmlReadsTheTranslatorAndFollowsItsReplacement)
{
    auto map = makeMap();
    auto property = map->getProperty("/Client/Name");
    property->replace(text("first"), false);
    QObjProperty handle(property, nullptr);
    QObjColorProperty colour(property, nullptr);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("handle", &handle);
    engine.rootContext()->setContextProperty("colour", &colour);
    EXPECT_EQ(run(engine, "return handle.translator.string").toString(), "first");
    EXPECT_EQ(run(engine, "return handle.translatorType + '|' + handle.path + '|' + handle.realPath").toString(),
        "8|/Client/Name|/Client/Name");
    // The invokables of the same names answer meta-calls (QML itself sees the properties).
    int type = 0;
    Translator* viaCall = nullptr;
    ASSERT_TRUE(QMetaObject::invokeMethod(&handle, "translatorType", Q_RETURN_ARG(int, type)));
    ASSERT_TRUE(QMetaObject::invokeMethod(&handle, "translator", Q_RETURN_ARG(Translator*, viaCall)));
    EXPECT_EQ(type, 8);
    EXPECT_EQ(viaCall, property->translator().get());
    run(engine, "handle.translator.string = 'second'");
    EXPECT_EQ(StringTranslator::stringFromState(property->state()), "second");

    run(engine, "colour.color = '#336699'");
    EXPECT_EQ(StringTranslator::stringFromState(property->state()), "#336699");
    EXPECT_EQ(run(engine, "return colour.green").toInt(), 0x66);
    // The handle QML was given stays alive while QML holds it, and QML never deletes it.
    QQmlEngine::setObjectOwnership(&handle, QQmlEngine::CppOwnership);
    engine.collectGarbage();
    EXPECT_EQ(run(engine, "return handle.translator !== null").toBool(), true);
}

} // namespace
