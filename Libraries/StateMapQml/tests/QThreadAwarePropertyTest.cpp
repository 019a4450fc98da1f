// A controller thread's handle: a QML engine on its own thread reads and writes a property of
// the tree through a private translator, while the tree changes on the main thread.
#include "StateMapQml/QThreadAwareProperty.h"
#include "StateMapQml/QObjProperty.h"

#include "QmlTestSupport.h"

#include <StateMap/RedirectProperty.h>

#include <QQmlComponent>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

using namespace statemapqmltest;

namespace {

// A controller thread with its event loop; `onThread` runs a function there and waits for it.
class ControllerThread
{
public:
    ControllerThread()
    {
        useStateMapModule();
        m_thread.start();
        m_context = new QObject();
        m_context->moveToThread(&m_thread);
    }
    ~ControllerThread()
    {
        onThread([this] { delete m_context; });
        m_thread.quit();
        m_thread.wait();
    }
    template<class F> void onThread(F&& function)
    {
        QMetaObject::invokeMethod(m_context, std::forward<F>(function), Qt::BlockingQueuedConnection);
    }
    QThread* thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject* m_context = nullptr;
};

class ThreadAware : public ::testing::Test
{
protected:
    ThreadAware()
        : map(makeMap())
        , property(map->getProperty("/Dazuza/Deck1/Play"))
    {
        property->replace(twoState(false), false);
    }
    ~ThreadAware() override
    {
        controller.onThread([this] {
            object.reset();
            engine.reset();
            handle.reset();
        });
    }

    // Builds the handle and a QML object bound through it, on the controller thread.
    void bind(const char* qml)
    {
        controller.onThread([&] {
            handle = std::make_unique<QThreadAwareProperty>(property.get(), nullptr);
            engine = std::make_unique<QQmlEngine>();
            engine->rootContext()->setContextProperty("handle", handle.get());
            QQmlComponent component(engine.get());
            component.setData(qml, QUrl());
            object.reset(component.create());
            ASSERT_TRUE(object) << component.errorString().toStdString();
        });
    }
    QVariant read(const char* name)
    {
        QVariant value;
        controller.onThread([&] { value = object->property(name); });
        return value;
    }

    vyx::refptr<StateMap> map;
    vyx::refptr<Property> property;
    ControllerThread controller;
    std::unique_ptr<QThreadAwareProperty> handle;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QObject> object;
};

const char* kToggleQml = "import QtQml 2.15\n"
                         "QtObject {\n"
                         "  property bool on: handle.translator ? handle.translator.state === true : false\n"
                         "  property string text: handle.translator ? handle.translator.string : ''\n"
                         "  property int type: handle.translatorType\n"
                         "  function set(v) { handle.translator.state = v }\n"
                         "}\n";

TEST_F(ThreadAware, QmlOnItsOwnThreadFollowsTheTreeAndWritesToIt)
{
    bind(kToggleQml);
    EXPECT_EQ(read("on").toBool(), false);
    EXPECT_EQ(read("type").toInt(), property->stateType());
    Translator* privateOne = nullptr;
    controller.onThread([&] { privateOne = handle->translator(); });
    ASSERT_NE(privateOne, nullptr);
    EXPECT_NE(privateOne, property->translator().get());
    EXPECT_EQ(privateOne->thread(), controller.thread());
    // From any other thread the handle hands out nothing.
    EXPECT_EQ(handle->translator(), nullptr);

    property->replace(twoState(true), false);
    EXPECT_TRUE(waitFor([&] { return read("on").toBool(); }));

    controller.onThread([&] { QMetaObject::invokeMethod(object.get(), "set", Q_ARG(QVariant, false)); });
    EXPECT_FALSE(TwoStateTranslator::getStateFromState(property->state()));
    EXPECT_TRUE(waitFor([&] { return !read("on").toBool(); }));
}

// The translator changes on the main thread while the controller thread is busy; a value change
// follows before the controller thread gets to install the new translator. The new translator
// must show that latest value, not the one it was made with.
TEST_F(ThreadAware, ANewTranslatorShowsChangesMadeWhileItWasOnItsWay)
{
    bind(kToggleQml);
    std::atomic<bool> release { false };
    std::atomic<bool> busy { false };
    QMetaObject::invokeMethod(handle.get(), [&] {
        busy = true;
        waitFor([&] { return release.load(); });
    });
    ASSERT_TRUE(waitFor([&] { return busy.load(); }));

    property->replace(text("first"), false); // new type: a new private translator is on its way
    property->replace(text("second"), false); // held back from the old one
    release = true;
    EXPECT_TRUE(waitFor([&] { return read("text").toString() == "second"; }, std::chrono::seconds(5)))
        << read("text").toString().toStdString();
    EXPECT_EQ(read("type").toInt(), 8);
}

TEST_F(ThreadAware, OnARedirectTheTranslatorIsBoundToTheCurrentTarget)
{
    property->replace(text("target"), false);
    vyx::refptr<RedirectProperty> redirect = map->getRedirectProperty("/Qml/ControlFocus/Index");
    redirect->setupRedirectedProperty("/Dazuza/Deck1/Play");
    controller.onThread([&] {
        handle = std::make_unique<QThreadAwareProperty>(redirect.get(), nullptr);
        ASSERT_NE(handle->translator(), nullptr);
        EXPECT_EQ(handle->translator()->property().get(), property.get());
        EXPECT_EQ(handle->translator()->string(), "target");
        EXPECT_EQ(handle->path(), "/Dazuza/Deck1/Play");
    });
    redirect->setupRedirectedProperty("");
    EXPECT_TRUE(waitFor([&] {
        bool none = false;
        controller.onThread([&] { none = handle->translator() == nullptr; });
        return none;
    }));
}

// Handles made and dropped on the main thread while another thread keeps changing their
// property: no report may reach a handle that is gone (AddressSanitizer, ThreadSanitizer).
TEST(PropertyHandles, SurviveTheirOwnersBeingDestroyedDuringChanges)
{
    useStateMapModule();
    auto map = makeMap();
    auto property = map->getProperty("/Dazuza/Deck1/Play");
    property->replace(twoState(false), false);
    std::atomic<bool> stop { false };
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            property->replace(twoState(i % 2 == 0), false);
        }
    });
    for (int round = 0; round < 300; ++round) {
        auto plain = std::make_unique<QObjColorProperty>(property, nullptr);
        auto aware = std::make_unique<QThreadAwareProperty>(property.get(), nullptr);
        QCoreApplication::processEvents();
    }
    stop = true;
    writer.join();
    QCoreApplication::processEvents();
}

} // namespace
