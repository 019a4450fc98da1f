#pragma once

#include "StateMap/Translator.h"

#include <QUrl>

// A URL (type 27) kept as its text form, followed by the re-send flag and the editable flag, as a
// string state is.
class UrlTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(QString string READ string NOTIFY urlChanged)
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY urlChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(bool isLocalFile READ isLocalFile)
public:
    explicit UrlTranslator(const vyx::weakptr<Property>& property);
    UrlTranslator();

    static State stateFromUrl(const QUrl& url, bool resend, bool editable);
    static State createInitialState(const QUrl& url, bool resend);
    // The URL of a type-27 state (text up to its first zero byte, parsed tolerantly), else empty.
    static QUrl urlFromState(const State& state);

    QString string() override;
    void onStateChanged() override;
    virtual const char* getType() const { return "DiscreteValue"; }
    virtual QString getText() { return string(); }

    QUrl url();
    void setUrl(const QUrl& url);
    bool isLocalFile();
    bool editable();
    void setEditable(bool editable);

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

signals:
    void urlChanged();
    void editableChanged();
};
