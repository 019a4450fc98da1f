#pragma once

#include "StateMap/Translator.h"

#include <QColor>

namespace CUtils {
// "#AARRGGBB" (the whole text, eight hexadecimal digits) is read as alpha, red, green, blue; any
// other text goes to Qt's colour parser, whose invalid colour reads as opaque black.
QColor stringToColor(const QString& text);
} // namespace CUtils

// A colour (type 16, 4 bytes: alpha, red, green, blue). Its text form is "#aarrggbb".
class ColorTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY valueChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY valueChanged)
public:
    explicit ColorTranslator(const vyx::weakptr<Property>& property);
    // Exists only for Qt's type registration; calling it ends the program.
    ColorTranslator();

    static State createInitialState(const QString& text);
    static State createInitialState(const QColor& color);
    static QString stringFromState(const State& state);

    State modifyState(const State& current, const State& modification) override;
    QString string() override;
    void onStateChanged() override;

    QColor color();
    void setColor(const QColor& color);
    void setString(const QString& text);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void valueChanged();
};
