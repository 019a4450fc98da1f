#pragma once

#include "StateMap/Translator.h"

#include <string>

class StateMap;

// A free text (type 8): the UTF-8 bytes, then the re-send flag, then the editable flag.
class StringTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(QString translatedString READ getTranslatedString NOTIFY stringChanged)
    Q_PROPERTY(bool isExistingPath READ pathExists)
    Q_PROPERTY(bool isExistingFile READ fileExists)
public:
    explicit StringTranslator(const vyx::weakptr<Property>& property);
    StringTranslator();

    static State createInitialState();
    static State createInitialState(const char* text, bool resend);
    static State createInitialState(const char* text, unsigned int length, bool resend);
    static State createInitialState(const std::string& text, bool resend);
    static QString stringFromState(const State& state);
    static QString stringFromProperty(StateMap* map, const QString& path);

    QString string() override;
    virtual const char* getType() const { return "DiscreteValue"; }
    virtual QString getText() { return string(); }
    void setString(const QString& text);
    void setString(const std::string& text);
    void setString(const char* text);
    bool editable();
    void setEditable(bool editable);
    QString getTranslatedString();
    int toInt();
    float toFloat();
    bool toBool();
    bool pathExists();
    bool fileExists();

    void onStateChanged() override;

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void stringChanged();
    void editableChanged();
};
