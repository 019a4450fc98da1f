#pragma once

#include "StateMapQml/MetaTypes.h"
#include "StateMapQml/QPropertyObserver.h"

#include <QColor>
#include <QObject>
#include <QRegExp>
#include <QString>

// The QObject through which QML holds one property: it hands out the property's translator,
// which carries the value and its signals, and tells when that translator is replaced. Lives on
// the thread that made it; the tree reports to it on the thread it notifies on.
class QObjProperty : public QObject, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)
    Q_PROPERTY(int translatorType READ translatorType NOTIFY translatorChanged)
    Q_PROPERTY(QString path READ path NOTIFY translatorChanged)
    Q_PROPERTY(QString realPath READ realPath NOTIFY translatorChanged)
public:
    QObjProperty(const vyx::refptr<Property>& property, QObject* parent);
    ~QObjProperty() override;

    Property* prop() const { return m_property.get(); }

    // Keeps the translator it hands out alive until the next call or the object's end.
    Q_INVOKABLE Translator* translator();
    Q_INVOKABLE int translatorType();
    QString path() const;
    QString realPath() const;

    void translatorChanged(Property* property, Translator* translator) override;
    void stateChanged(Property* property) override;

signals:
    void translatorChanged();

private:
    vyx::refptr<Property> m_property;
    vyx::refptr<Translator> m_translatorCache;
};

// A colour kept as text in a string-typed property: read as "#RRGGBBAA" (alpha last) or any
// colour name Qt knows, written back as "#rrggbb".
class QObjColorProperty : public QObjProperty
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ getColor WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int red READ red WRITE setRed NOTIFY colorChanged)
    Q_PROPERTY(int green READ green WRITE setGreen NOTIFY colorChanged)
    Q_PROPERTY(int blue READ blue WRITE setBlue NOTIFY colorChanged)
    Q_PROPERTY(int alpha READ alpha WRITE setAlpha NOTIFY colorChanged)
    Q_PROPERTY(int hue READ hue WRITE setHue NOTIFY colorChanged)
    Q_PROPERTY(int saturation READ saturation WRITE setSaturation NOTIFY colorChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY colorChanged)
public:
    QObjColorProperty(const vyx::refptr<Property>& property, QObject* parent);
    // Ends forwarding before the colour goes, not only when the base part does.
    ~QObjColorProperty() override;

    // Pure: no member is read or written.
    QColor parseColor(const QString& text) const;
    void updateColor();

    Q_INVOKABLE QColor getColor() const { return m_color; }
    void setColor(const QColor& color);
    int red() const { return m_color.red(); }
    int green() const { return m_color.green(); }
    int blue() const { return m_color.blue(); }
    int alpha() const { return m_color.alpha(); }
    int hue() const { return m_color.hsvHue(); }
    int saturation() const { return m_color.hsvSaturation(); }
    int value() const { return m_color.value(); }
    void setRed(int red);
    void setGreen(int green);
    void setBlue(int blue);
    void setAlpha(int alpha);
    void setHue(int hue);
    void setSaturation(int saturation);
    void setValue(int value);

    void stateChanged(Property* property) override;

signals:
    void colorChanged();

private:
    enum class HsvPart
    {
        Hue,
        Saturation,
        Value,
        Alpha
    };
    void setHsvPart(HsvPart part, int component);
    void written();

    QColor m_color;
    QRegExp m_pattern;
};
