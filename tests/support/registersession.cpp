/*
 * Ties one place, a window and a half, to the shared test helpers: most methods look the register
 * window up afresh and pass it on with the half or a control name. The constructor does the
 * ordered work: rows are written, the hook runs, then the program starts and the register window
 * is opened. Several methods use window() without a null check, so test started() first, and open
 * the window if the setup did not.
 */
#include "registersession.h"

#include "recorder.h"

#include "registerwindow.h"
#include "table.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace brelo::test {

RegisterSession::RegisterSession(const Place &place, const QList<Row> &rows)
    : RegisterSession(place, Setup{rows, Files::Half, true, {}})
{
}

RegisterSession::RegisterSession(const Place &place, const Setup &setup) : m_place(place)
{
    // With no rows nothing is inserted, whichever files were asked for.
    if (!setup.rows.isEmpty()) {
        const QStringList files = setup.files == Files::Every ? tableFiles() : QStringList{tableFile(place)};
        for (const QString &file : files)
            m_app.insert(file, setup.rows);
    }
    // The hook gets a session still under construction: place and fixture are usable, but
    // started() is false and no derived class exists yet.
    if (setup.beforeStart)
        setup.beforeStart(*this);
    // When the setup leaves the register window closed, started() tells only that the program
    // started.
    m_started = m_app.start() && (!setup.openRegister || openRegister());
    if (!m_started)
        qWarning("the program did not start, or its register window could not be reached");
}

RegisterSession::~RegisterSession() = default;

bool RegisterSession::openRegister()
{
    return test::openRegister(m_app, m_place.window);
}

BoxRecorder &RegisterSession::boxes()
{
    return m_app.boxes();
}

RegisterWindow *RegisterSession::window() const
{
    return registerWindow(m_app, m_place.window);
}

RegisterWindow *RegisterSession::otherWindow() const
{
    return registerWindow(m_app, m_place.window == Which::Form2 ? Which::Form3 : Which::Form2);
}

RegisterHalf &RegisterSession::registerHalf(Half half) const
{
    return window()->half(half);
}

Table &RegisterSession::table() const
{
    return registerHalf().table();
}

QString RegisterSession::path() const
{
    return m_app.path(tableFile(m_place));
}

QList<Row> RegisterSession::storedRows() const
{
    return readRows(path());
}

QWidget *RegisterSession::control(const char *name) const
{
    return AppFixture::widget(window(), name);
}

QPushButton *RegisterSession::button(const char *name) const
{
    return AppFixture::button(window(), name);
}

QLineEdit *RegisterSession::edit(const char *name) const
{
    return AppFixture::edit(window(), name);
}

QString RegisterSession::text(const char *name) const
{
    QLineEdit *box = edit(name);
    // The placeholder makes a comparison fail with the missing name in its message, where a null
    // box would crash.
    return box ? box->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

QAction *RegisterSession::fichier() const
{
    return window()->Fichier1->menuAction();
}

bool RegisterSession::click(const char *name) const
{
    return AppFixture::click(window(), name);
}

bool RegisterSession::type(const char *name, const QString &text) const
{
    QLineEdit *box = reachableBox(window(), name);
    // A box that cannot be reached gives false before any key is sent.
    return box && type(box, text);
}

bool RegisterSession::type(QLineEdit *box, const QString &text)
{
    if (!box)
        return false;
    typeKeys(box, text);
    // Compares what the box ended up with, so a box that drops or alters keys gives false: "12a"
    // typed but "12" left is a failure.
    return box->text() == text;
}

QTableView *RegisterSession::grid() const
{
    return window()->findChild<QTableView *>(QString::fromLatin1(names().grid));
}

QList<QStringList> RegisterSession::gridRows() const
{
    return gridCells(grid());
}

QStringList RegisterSession::gridOperations(Half half) const
{
    return test::gridOperations(window(), half);
}

int RegisterSession::gridCurrentRow(Half half) const
{
    return test::gridCurrentRow(window(), half);
}

QStringList RegisterSession::boxTexts(Half half) const
{
    return editBoxTexts(window(), half);
}

bool RegisterSession::closeWindow()
{
    // Only this half's table is handed over, and it is looked up before the close begins.
    return closeEndsProgram(m_app, window(), table());
}

} // namespace brelo::test
