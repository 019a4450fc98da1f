#include "StateMapQml/QObjProperty.h"

#include <StateMap/RedirectProperty.h>
#include <StateMap/StringTranslator.h>

namespace {

// The translator type number of a text property.
constexpr int kStringType = 8;

} // namespace

QObjProperty::QObjProperty(const vyx::refptr<Property>& property, QObject* parent)
    : QObject(parent)
    , m_property(property)
{
    if (m_property) {
        m_property->addObserver(forwarder());
    }
}

QObjProperty::~QObjProperty()
{
    if (m_property) {
        m_property->removeObserver(forwarder());
    }
    detachForwarder();
    m_translatorCache.reset();
    m_property.reset();
}

Translator* QObjProperty::translator()
{
    m_translatorCache = m_property ? m_property->translator() : vyx::refptr<Translator>();
    return m_translatorCache.get();
}

int QObjProperty::translatorType()
{
    return m_property ? m_property->stateType() : -1;
}

QString QObjProperty::path() const
{
    return m_property ? QString::fromStdString(m_property->path()) : QString();
}

QString QObjProperty::realPath() const
{
    if (!m_property) {
        return QString();
    }
    if (auto* redirect = dynamic_cast<RedirectProperty*>(m_property.get())) {
        return QString::fromStdString(redirect->realPath());
    }
    return path();
}

void QObjProperty::translatorChanged(Property*, Translator*)
{
    emit translatorChanged();
}

void QObjProperty::stateChanged(Property*) { }

QObjColorProperty::QObjColorProperty(const vyx::refptr<Property>& property, QObject* parent)
    : QObjProperty(property, parent)
    , m_pattern(QStringLiteral("^#([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F]["
                               "0-9a-fA-F])"),
          Qt::CaseSensitive, QRegExp::RegExp)
{
    updateColor();
}

QObjColorProperty::~QObjColorProperty()
{
    detachForwarder();
}

QColor QObjColorProperty::parseColor(const QString& text) const
{
    // Qt reads "#AARRGGBB"; stored colours put alpha last, so eight digits are read here.
    QRegExp pattern = m_pattern;
    if (pattern.exactMatch(text)) {
        auto pair = [&](int index) { return pattern.cap(index).toInt(nullptr, 16); };
        return QColor(pair(1), pair(2), pair(3), pair(4));
    }
    QColor color;
    color.setNamedColor(text);
    return color;
}

void QObjColorProperty::updateColor()
{
    Property* property = prop();
    vyx::refptr<Translator> current = property ? property->translator() : vyx::refptr<Translator>();
    if (current && property->stateType() == kStringType) {
        if (auto* text = dynamic_cast<StringTranslator*>(current.get())) {
            m_color = parseColor(text->string());
            return;
        }
    }
    m_color = QColor(Qt::red);
}

void QObjColorProperty::stateChanged(Property*)
{
    updateColor();
    emit colorChanged();
}

void QObjColorProperty::setColor(const QColor& color)
{
    m_color = color;
    written();
}

void QObjColorProperty::setRed(int red)
{
    m_color.setRed(red);
    written();
}

void QObjColorProperty::setGreen(int green)
{
    m_color.setGreen(green);
    written();
}

void QObjColorProperty::setBlue(int blue)
{
    m_color.setBlue(blue);
    written();
}

void QObjColorProperty::setAlpha(int alpha)
{
    setHsvPart(HsvPart::Alpha, alpha);
}

void QObjColorProperty::setHue(int hue)
{
    setHsvPart(HsvPart::Hue, hue);
}

void QObjColorProperty::setSaturation(int saturation)
{
    setHsvPart(HsvPart::Saturation, saturation);
}

void QObjColorProperty::setValue(int value)
{
    setHsvPart(HsvPart::Value, value);
}

void QObjColorProperty::setHsvPart(HsvPart part, int component)
{
    int h = 0;
    int s = 0;
    int v = 0;
    int a = 0;
    m_color.getHsv(&h, &s, &v, &a);
    switch (part) {
    case HsvPart::Hue:
        h = component;
        break;
    case HsvPart::Saturation:
        s = component;
        break;
    case HsvPart::Value:
        v = component;
        break;
    case HsvPart::Alpha:
        a = component;
        break;
    }
    m_color.setHsv(h, s, v, a);
    written();
}

void QObjColorProperty::written()
{
    emit colorChanged();
    Property* property = prop();
    vyx::refptr<Translator> current = property ? property->translator() : vyx::refptr<Translator>();
    if (auto* text = dynamic_cast<StringTranslator*>(current.get())) {
        // The stored form carries no alpha; the change comes back through stateChanged.
        text->setString(m_color.name());
    }
}
