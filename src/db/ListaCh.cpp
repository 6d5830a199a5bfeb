/*
 * Implements the multi-mark selection dialog and its free helpers. TFListaCh turns marks on in
 * TFListaBase, fixes three grid columns and adds a context menu whose actions rewrite the mark
 * field row by row. ListaMarcas and ListaMarcasP build a dialog from ListaColumnas() and hand it
 * to MuestraListaMarcas. That function clears every mark before showing the dialog and clears them
 * again on Cancel. BorraMarcas and marcaTodos walk the table with notifications suspended, then
 * return to the saved bookmark.
 */
#include "db/ListaCh.h"

#include "common/Dialogos.h"
#include "db/MemTable.h"
#include "db/MemTableModelo.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTableView>

namespace {
QString S(const char *t)
{
    return QString::fromUtf8(t);
}
} // namespace

TFListaCh::TFListaCh(MemTable &tabla, QWidget *padre) : TFListaBase(tabla, true, padre)
{
    Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_delegado->ponMayusculasDesde(1);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    menuGrid = new QMenu(this);
    aSeleccionarTodo = menuGrid->addAction(S("Seleccionar todo"), this, [this] { marcaTodos(0); });
    aInvertirSeleccion = menuGrid->addAction(S("Invertir selección"), this, [this] { marcaTodos(1); });
    aBorrarSeleccion = menuGrid->addAction(S("Borrar selección"), this, [this] { marcaTodos(2); });
    // For a QTableView the requested point is in viewport coordinates, so it is mapped from the
    // viewport rather than from Grid itself.
    connect(Grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { menuGrid->popup(Grid->viewport()->mapToGlobal(p)); });
    resize(404, height());
}

void TFListaCh::ponColumnasRejilla(const QList<ColumnaLista> &columnas)
{
    // Tres columnas fijas; sus campos son los de las descripciones de columna cuando las hay
    m_campoMarca = columnas.value(0).campo.isEmpty() ? S("Activo") : columnas.value(0).campo;
    const QString clave = columnas.value(1).campo.isEmpty() ? S("Clave") : columnas.value(1).campo;
    const QString nombre = columnas.value(2).campo.isEmpty() ? S("Nombre") : columnas.value(2).campo;
    m_modelo->ponColumnas({{m_campoMarca, S("Activo"), true, {}},
                           {clave, S("Clave"), false, {}},
                           {nombre, S("Nombre"), false, {}}});
    Grid->setColumnWidth(0, 40);
    Grid->setColumnWidth(1, 101);
    // anchoNombre is virtual, so TFListaChP widens this column to 450 without overriding this
    // method.
    Grid->setColumnWidth(2, anchoNombre());
}

void TFListaCh::marcaTodos(int modo)
{
    MemTable &t = tabla();
    const int campo = t.indiceCampo(m_campoMarca);
    // Does nothing on a closed table, a missing mark field or an empty table.
    if (!t.activa() || campo < 0 || t.cantidad() == 0)
        return;
    // The loop moves the current row, so it is saved as a bookmark and restored at the end.
    const MemTable::Marca actual = t.marca();
    // Suspending turns the per-row insert, remove and change signals into one reset when
    // reanudaAvisos runs.
    t.suspendeAvisos();
    try {
        for (t.primero(); !t.eof(); t.siguiente()) {
            t.edita();
            // Mode 0 sets true and 1 inverts; 2, or any other value, sets false.
            t.asigna(campo, modo == 0 ? true : modo == 1 ? !t.booleano(campo) : false);
            t.graba();
        }
    } catch (...) {
        // Notifications are resumed before rethrowing so the suspension counter is not left
        // raised.
        t.reanudaAvisos();
        throw;
    }
    t.reanudaAvisos();
    // marca() returns 0 when there was no current row, and then the cursor is left where the loop
    // ended.
    if (actual)
        t.irA(actual);
}

void BorraMarcas(MemTable &tabla, const QString &campoMarca)
{
    const int campo = tabla.indiceCampo(campoMarca);
    if (!tabla.activa() || campo < 0)
        return;
    const MemTable::Marca actual = tabla.marca();
    tabla.suspendeAvisos();
    for (tabla.primero(); !tabla.eof(); tabla.siguiente())
        if (tabla.booleano(campo)) {
            tabla.edita();
            tabla.asigna(campo, false);
            tabla.graba();
        }
    tabla.reanudaAvisos();
    if (actual)
        tabla.irA(actual);
}

QList<ColumnaLista> LeeListaColumnas()
{
    QList<ColumnaLista> columnas;
    for (const QString &e : ListaColumnas())
        columnas.append(ColumnaLista::lee(e));
    return columnas;
}

int MuestraListaMarcas(TFListaCh &d, const QString &titulo, int indice)
{
    MemTable &tabla = d.tabla();
    d.ponColumnas(LeeListaColumnas(), indice);
    d.setWindowTitle(titulo);
    // Las marcas de una llamada anterior no cuentan
    d.quitaFiltro();
    BorraMarcas(tabla, d.campoMarca());
    const bool ok = EjecutaDialogo(d) == QDialog::Accepted;
    // The filter is removed again so that clearing after Cancel also reaches every row.
    d.quitaFiltro();
    if (!ok)
        BorraMarcas(tabla, d.campoMarca());
    if (tabla.activa())
        tabla.primero();
    // On both paths the table is left on its first row, so after Accept the caller walks it and
    // reads the marks.
    return ok ? 1 : 2;
}

int ListaMarcas(MemTable &tabla, const QString &titulo, const QString &, int, int indice, bool)
{
    if (ListaColumnas().isEmpty())
        return 2;
    TFListaCh d(tabla, QApplication::activeWindow());
    return MuestraListaMarcas(d, titulo, indice);
}
