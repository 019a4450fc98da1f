#include "Modifiers/DirectionTranslator.h"

void DirectionTranslator::setDirection(vyxDj::PlayDirection direction, double position)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    if (direction == vyxDj::Forward) {
        m_toVirtual = m_fromVirtual = &DirectionTranslator::renderForward;
    } else if (direction == vyxDj::Reverse) {
        m_mirrorPoint = position;
        m_toVirtual = &DirectionTranslator::toVirtualPositionBackward;
        m_fromVirtual = &DirectionTranslator::fromVirtualPositionBackward;
    }
}

void DirectionTranslator::reset()
{
    m_direction = vyxDj::Forward;
    m_mirrorPoint = 0.0;
    m_toVirtual = m_fromVirtual = &DirectionTranslator::renderForward;
}
