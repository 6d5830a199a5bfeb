/*
 * Wider mark dialog: TFListaChP only changes the initial width, and ListaMarcasP runs it through
 * the same MuestraListaMarcas path.
 */
#include "db/ListaChP.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"

#include <QApplication>

TFListaChP::TFListaChP(MemTable &tabla, QWidget *padre) : TFListaCh(tabla, padre)
{
    // Runs after the base constructor, so 640 replaces the base width of 404.
    resize(640, height());
}

int ListaMarcasP(MemTable &tabla, const QString &titulo, const QString &, int, int indice, bool)
{
    if (ListaColumnas().isEmpty())
        return 2;
    TFListaChP d(tabla, QApplication::activeWindow());
    return MuestraListaMarcas(d, titulo, indice);
}
