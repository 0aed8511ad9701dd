#pragma once

#include "messagebox.h"

#include <QList>

namespace brelo::test {

// Stands in for every message box while it lives: records each box and answers it from a
// queue of answers (OK when the queue is empty).
class BoxRecorder
{
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder &) = delete;
    BoxRecorder &operator=(const BoxRecorder &) = delete;

    void answerNext(BoxAnswer answer) { m_answers.append(answer); }
    const QList<BoxRequest> &boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    const BoxRequest &last() const { return m_boxes.back(); }
    // The texts of the boxes shown so far, in order.
    QStringList texts() const;
    void clear() { m_boxes.clear(); }

private:
    QList<BoxRequest> m_boxes;
    QList<BoxAnswer> m_answers;
    MessageBoxHandler m_previous;
};

} // namespace brelo::test
