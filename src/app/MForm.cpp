/*
 * Implements the shared behaviour of module windows: creation-time setup of width and date fields,
 * mapping released F5–F12 keys to enabled buttons whose "Tag" property is the negated key number,
 * bringing a named field forward through its tabs, and notifying the owner when the window closes
 * and when it is destroyed. Subclasses call Inicializa once their controls exist; the main window
 * forwards keys through teclaAbajo/teclaArriba and listens to cerrada and destruida.
 */
#include "app/MForm.h"

#include <QStackedWidget>
#include <QTabWidget>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDate>
#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>

TMForm::TMForm(QWidget *padre) : QWidget(padre)
{
    MainMenu = new QMenuBar(this);
    MainMenu->hide();
    // Closing frees the widget, and its destructor then emits destruida while the object is still
    // a TMForm.
    setAttribute(Qt::WA_DeleteOnClose);
}

TMForm::~TMForm()
{
    DestroyOnce = true;
    Q_EMIT destruida(this);
}

void TMForm::DoFiltroChange(QObject *)
{
}

void TMForm::DoIt(const QString &)
{
}

void TMForm::Inicializa()
{
    if (QScreen *pantalla = QGuiApplication::primaryScreen()) {
        const int ancho = pantalla->availableGeometry().width();
        // The window is only narrowed to the available screen width, never widened; a zero width
        // is ignored.
        if (ancho > 0 && ancho < width())
            resize(ancho, height());
    }
    const QDate hoy = QDate::currentDate();
    // For a day in February of a leap year, Tag 1 gets the 1st, and Tag 2 gets the first of March
    // minus one day, i.e. the 29th.
    const QDate primero(hoy.year(), hoy.month(), 1);
    for (QDateEdit *f : findChildren<QDateEdit *>()) {
        const int tag = f->property("Tag").toInt();
        if (tag == 1)
            f->setDate(primero);
        else if (tag == 2)
            f->setDate(primero.addMonths(1).addDays(-1));
        else
            f->setDate(hoy);
    }
}

int TMForm::PulsaBotonesF(int n)
{
    int pulsados = 0;
    for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
        const QVariant tag = b->property("Tag");
        // A button needs a valid Tag equal to -n and must be enabled. Every matching button is
        // clicked, not just the first.
        if (tag.isValid() && tag.toInt() == -n && b->isEnabled()) {
            b->click();
            ++pulsados;
        }
    }
    return pulsados;
}

void TMForm::keyReleaseEvent(QKeyEvent *e)
{
    const int k = e->key();
    // The F5..F12 key codes are consecutive, so F7 gives n = 7. Auto-repeat is ignored so holding
    // a key clicks once, and the key is consumed even if no button matched.
    if (k >= Qt::Key_F5 && k <= Qt::Key_F12 && !e->isAutoRepeat()) {
        PulsaBotonesF(5 + (k - Qt::Key_F5));
        e->accept();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void TMForm::closeEvent(QCloseEvent *e)
{
    Q_EMIT cerrada(this);
    QWidget::closeEvent(e);
}

void TMForm::enfocaCampo(const QString &nombre)
{
    QWidget *campo = findChild<QWidget *>(nombre);
    if (!campo)
        return;
    // Cada pestaña que lo contiene pasa al frente
    for (QWidget *w = campo; w && w != this; w = w->parentWidget())
        if (auto *paginas = qobject_cast<QStackedWidget *>(w->parentWidget())) {
            if (auto *pestanas = qobject_cast<QTabWidget *>(paginas->parentWidget()))
                pestanas->setCurrentWidget(w);
            else
                paginas->setCurrentWidget(w);
        }
    campo->setFocus();
}
