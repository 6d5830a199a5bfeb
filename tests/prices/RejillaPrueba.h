#pragma once
// Edición de celdas de una rejilla como lo haría el usuario: abrir el editor, escribir o elegir, Enter

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace RejillaPrueba {

// Editor visible de la celda actual
template <typename T>
T *EditorAbierto(QTableView *g)
{
    T *editor = nullptr;
    for (T *e : g->viewport()->findChildren<T *>())
        if (e->isVisible())
            editor = e;
    return editor;
}

inline void Confirma()
{
    QCoreApplication::processEvents(); // el delegado confirma en diferido
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Escribe en la celda (fila, columna)
inline void EscribeEnCelda(QTableView *g, int fila, int columna, const QString &texto)
{
    const QModelIndex i = g->model()->index(fila, columna);
    g->setCurrentIndex(i); // con "AllEditTriggers" esto ya abre el editor
    if (!EditorAbierto<QLineEdit>(g))
        g->edit(i);
    QLineEdit *editor = EditorAbierto<QLineEdit>(g);
    ASSERT_NE(editor, nullptr) << "no se abrió el editor de la celda";
    editor->selectAll();
    QTest::keyClicks(editor, texto);
    QTest::keyClick(editor, Qt::Key_Return);
    Confirma();
}

// Elige 'texto' en la lista desplegable de la celda (fila, columna) con las flechas y Enter
inline void EligeEnCelda(QTableView *g, int fila, int columna, const QString &texto)
{
    const QModelIndex i = g->model()->index(fila, columna);
    g->setCurrentIndex(i);
    if (!EditorAbierto<QComboBox>(g))
        g->edit(i);
    QComboBox *c = EditorAbierto<QComboBox>(g);
    ASSERT_NE(c, nullptr) << "no se abrió la lista de la celda";
    const int destino = c->findText(texto);
    ASSERT_GE(destino, 0) << texto.toStdString();
    while (c->currentIndex() < destino)
        QTest::keyClick(c, Qt::Key_Down);
    while (c->currentIndex() > destino)
        QTest::keyClick(c, Qt::Key_Up);
    QTest::keyClick(c, Qt::Key_Return);
    Confirma();
}

inline QString Celda(QTableView *g, int fila, int columna) { return g->model()->index(fila, columna).data().toString(); }

} // namespace RejillaPrueba
