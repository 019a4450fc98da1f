// One real window on a private X server: a colour text set from C++ is the exact pixel of the next
// frame, and a click in QML toggles a switch that a C++ observer of the tree sees. Prints the
// latency both ways over 200 changes; fails on a lost or wrong change, never on time.
#include "../QmlTestSupport.h"

#include "StateMapQml/QObjProperty.h"

#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>

using namespace statemapqmltest;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kChanges = 200;

class SwitchWatcher : public Property::Observer, public vyx::refcounted
{
public:
    void stateChanged(Property* property) override
    {
        auto translator = property->translatorAs<TwoStateTranslator>();
        if (translator) {
            values.push_back(translator->state());
            at.push_back(Clock::now());
        }
    }
    std::vector<bool> values;
    std::vector<Clock::time_point> at;
};

void printLatency(const char* what, std::vector<double> microseconds)
{
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double q) { return microseconds[static_cast<size_t>(q * (microseconds.size() - 1))]; };
    std::cout << what << ": p50 " << at(0.5) << " us, p99 " << at(0.99) << " us over " << microseconds.size()
              << " changes\n";
}

const char* kWindow
    = "import QtQuick 2.15\n"
      "Rectangle {\n"
      "  width: 64; height: 64; color: \"black\"\n"
      "  Rectangle { anchors.fill: parent; color: accent.color }\n"
      "  MouseArea { anchors.fill: parent; onClicked: play.translator.state = !play.translator.state }\n"
      "}\n";

TEST(PropertyWindow, ColourTextIsTheNextFramesPixelAndAClickReachesTheTree)
{
    if (qEnvironmentVariableIsSet("VANTOR_NO_DISPLAY")) {
        GTEST_SKIP() << "no X server for a real window: " << qgetenv("VANTOR_NO_DISPLAY").toStdString();
    }
    useStateMapModule();
    auto map = makeMap();
    auto accent = map->getProperty("/Scheme/Accent");
    accent->replace(text("#000000ff"), false);
    auto play = map->getProperty("/Deck1/Play");
    play->replace(twoState(false), false);
    QObjColorProperty accentHandle(accent, nullptr);
    QObjProperty playHandle(play, nullptr);

    QTemporaryDir dir;
    QFile file(dir.filePath("Window.qml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kWindow);
    file.close();
    QQuickView view;
    view.rootContext()->setContextProperty("accent", &accentHandle);
    view.rootContext()->setContextProperty("play", &playHandle);
    view.setSource(QUrl::fromLocalFile(file.fileName()));
    ASSERT_EQ(view.status(), QQuickView::Ready);

    // Read back from the frame itself, on the thread that rendered it, before it is shown.
    std::mutex frameLock;
    int frames = 0;
    QRgb framePixel = 0;
    QObject::connect(
        &view, &QQuickWindow::afterRendering, &view,
        [&] {
            uchar rgba[4] = {};
            QOpenGLContext::currentContext()->functions()->glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
            std::lock_guard<std::mutex> guard(frameLock);
            framePixel = qRgb(rgba[0], rgba[1], rgba[2]);
            ++frames;
        },
        Qt::DirectConnection);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto framesSoFar = [&] {
        std::lock_guard<std::mutex> guard(frameLock);
        return frames;
    };
    ASSERT_TRUE(processUntil([&] { return framesSoFar() > 0; }));

    std::vector<double> toPixel;
    for (int i = 0; i < kChanges; ++i) {
        const QColor expected(i * 53 % 256, (i * 97 + 11) % 256, (i * 29 + 200) % 256);
        const QString stored = QStringLiteral("#%1ff").arg(expected.name().mid(1));
        const int before = framesSoFar();
        const auto start = Clock::now();
        accent->replace(text(stored.toUtf8().constData()), true);
        ASSERT_TRUE(processUntil([&] { return framesSoFar() > before; })) << "no frame after change " << i;
        toPixel.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        std::lock_guard<std::mutex> guard(frameLock);
        ASSERT_EQ(QColor(framePixel).name(), expected.name()) << "change " << i << " set " << stored.toStdString();
    }

    auto watcher = vyx::make<SwitchWatcher>();
    play->addObserver(watcher.get());
    watcher->values.clear();
    watcher->at.clear();
    std::vector<double> toTree;
    for (int i = 0; i < kChanges; ++i) {
        const auto start = Clock::now();
        // Alternating points: two clicks on one spot would make a double click.
        QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, QPoint(16 + (i % 2) * 32, 32));
        ASSERT_TRUE(processUntil([&] { return watcher->values.size() == size_t(i + 1); })) << "click " << i << " lost";
        EXPECT_EQ(watcher->values.back(), i % 2 == 0) << "click " << i;
        toTree.push_back(std::chrono::duration<double, std::micro>(watcher->at.back() - start).count());
    }
    play->removeObserver(watcher.get());
    printLatency("colour text -> rendered pixel", toPixel);
    printLatency("click -> tree observer", toTree);
}

} // namespace
