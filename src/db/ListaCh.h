#pragma once

#include "db/Lista.h"

class QAction;
class QMenu;

// Marcar varios artículos: rejilla de tres columnas fijas (casilla, clave y nombre) sobre la
// tabla del llamador; las marcas se escriben en ella al hacer clic. Menú emergente con
// "Seleccionar todo", "Invertir selección" y "Borrar selección" sobre el campo de la casilla.
class TFListaCh : public TFListaBase
{
    Q_OBJECT
public:
    explicit TFListaCh(MemTable &tabla, QWidget *padre = nullptr);

    // Campo de la casilla (el de la primera columna descrita; "Activo" sin descripciones)
    const QString &campoMarca() const { return m_campoMarca; }
    // Menú emergente: 0 todo, 1 invierte, 2 borra (sobre los renglones visibles)
    void marcaTodos(int modo);

    QMenu *menuGrid = nullptr;
    QAction *aSeleccionarTodo = nullptr;
    QAction *aInvertirSeleccion = nullptr;
    QAction *aBorrarSeleccion = nullptr;

protected:
    void ponColumnasRejilla(const QList<ColumnaLista> &columnas) override;
    virtual int anchoNombre() const { return 260; }

private:
    QString m_campoMarca = QStringLiteral("Activo");
};

// Pone en falso el campo de marca de todos los renglones de la tabla (sin filtro)
void BorraMarcas(MemTable &tabla, const QString &campoMarca);

// Descripciones de ListaColumnas() leídas
QList<ColumnaLista> LeeListaColumnas();
// Muestra un diálogo de marcas ya creado sobre su tabla (ListaMarcas y ListaMarcasP)
int MuestraListaMarcas(TFListaCh &d, const QString &titulo, int indice);

// Construye y muestra TFListaCh con ListaColumnas() (la primera es la casilla). Devuelve 1 o 2.
// Las marcas empiezan borradas y, con Cancelar, se borran otra vez: no pasan a otra llamada.
int ListaMarcas(MemTable &tabla, const QString &titulo, const QString &where = {}, int reservado = 0,
                int indice = -1, bool marcas = true);
