#pragma once

#include "../../StateMap/tests/StateMapTestSupport.h"

#include "StateMapQml/QmlTypes.h"

#include <StateMap/StringTranslator.h>
#include <StateMap/TwoStateTranslator.h>

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>

#include <gtest/gtest.h>

#include <mutex>

namespace statemapqmltest {

using namespace statemaptest;

// The "StateMap" module as the application declares it, once per test process.
inline void useStateMapModule()
{
    static std::once_flag once;
    std::call_once(once, [] { stateMapPatchQml(); });
}

inline State twoState(bool on)
{
    return TwoStateTranslator::createInitialState(on, false, "Off", "On", true);
}

inline State text(const char* value)
{
    return StringTranslator::createInitialState(value, false);
}

// Runs a script body in the engine's root context; a script error fails the test.
inline QVariant run(QQmlEngine& engine, const QString& body)
{
    QQmlExpression expression(engine.rootContext(), nullptr, QStringLiteral("(function() { %1 })()").arg(body));
    const QVariant result = expression.evaluate();
    EXPECT_FALSE(expression.hasError()) << expression.error().toString().toStdString() << " in " << body.toStdString();
    return result;
}

// Delivers posted and queued calls until the condition holds or the deadline passes.
inline bool processUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    return waitFor(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        deadline);
}

} // namespace statemapqmltest
