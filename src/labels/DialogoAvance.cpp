/*
 * Wraps a window-modal QProgressDialog and gives services a callback that updates it and reports a
 * cancel. The callback holds a raw pointer to the dialog, so it must not outlive this object.
 */
#include "labels/DialogoAvance.h"

#include <QCoreApplication>
#include <QProgressDialog>

DialogoAvance::DialogoAvance(QWidget *padre, const QString &texto, const QString &titulo, bool cancelable)
    : m_d(std::make_unique<QProgressDialog>(texto, QStringLiteral("Cancelar"), 0, 1, padre))
{
    if (!cancelable)
        m_d->setCancelButton(nullptr);
    m_d->setWindowTitle(titulo);
    m_d->setWindowModality(Qt::WindowModal);
    // The dialog appears only after 400 ms. With autoClose and autoReset off, it stays open and
    // keeps its value at the maximum.
    m_d->setMinimumDuration(400);
    m_d->setAutoClose(false);
    m_d->setAutoReset(false);
    m_d->setMinimumWidth(360);
}

DialogoAvance::~DialogoAvance() { m_d->close(); }

std::function<bool(int, int)> DialogoAvance::funcion()
{
    QProgressDialog *d = m_d.get();
    return [d](int hechos, int total) {
        // A total of 0 becomes 1; processEvents lets a press on Cancel register.
        d->setMaximum(qMax(1, total));
        d->setValue(qBound(0, hechos, qMax(1, total)));
        QCoreApplication::processEvents();
        return !d->wasCanceled();
    };
}

bool DialogoAvance::cancelado() const { return m_d->wasCanceled(); }
