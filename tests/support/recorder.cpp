/*
 * Takes over the message box handler while a recorder lives and puts the previous one back
 * afterwards, so nested recorders must be destroyed in reverse order.
 */
#include "recorder.h"

#include <QStringList>

namespace brelo::test {

BoxRecorder::BoxRecorder()
{
    m_previous = setMessageBoxHandler([this](const BoxRequest &request) {
        m_boxes.append(request);
        return m_answers.isEmpty() ? BoxAnswer::Ok : m_answers.takeFirst();
    });
}

BoxRecorder::~BoxRecorder()
{
    setMessageBoxHandler(std::move(m_previous));
}

QStringList BoxRecorder::texts() const
{
    QStringList out;
    for (const BoxRequest &box : m_boxes)
        out << box.text;
    return out;
}

} // namespace brelo::test
