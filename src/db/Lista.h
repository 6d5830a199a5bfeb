#pragma once

#include "common/BuscaPalabras.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class MemTable;
class MemTableModelo;
class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;

// Una columna de las listas de selección: "campo,campo de búsqueda,título,ancho".
// Búsqueda vacía = el mismo campo; "-" = no se busca; "&" en el título marca la tecla
// de la opción de búsqueda y no se muestra en la columna; ancho vacío o 0 = 100, -1 = oculta.
struct ColumnaLista
{
    QString campo;
    QString campoBusqueda; // vacío = no se busca
    QString opcion;        // título con "&" (texto de la opción de búsqueda)
    QString titulo;        // título de la columna, sin "&"
    int ancho = 100;
    bool buscable() const { return !campoBusqueda.isEmpty(); }
    // Lanza std::invalid_argument si la descripción no tiene sus tres comas o el ancho no es entero
    static ColumnaLista lee(const QString &descripcion);
};

// Lista compartida de descripciones de columna: cada llamador la limpia y la llena antes de llamar
QStringList &ListaColumnas();

// Base de los diálogos de selección: rejilla sobre la tabla del llamador, caja de búsqueda
// por palabras, "Búsqueda rápida" con una opción por columna buscable, "&Aceptar" y "Ca&ncelar".
// El filtro de palabras se pone en la tabla al mostrarse y se quita al cerrarse.
class TFListaBase : public QDialog
{
    Q_OBJECT
public:
    TFListaBase(MemTable &tabla, bool marcas, QWidget *padre = nullptr);
    ~TFListaBase() override;

    // Columnas buscables y ancho del diálogo según las descripciones de columna; 'indice' es la opción
    // inicial (negativo: ninguna columna buscable = sin búsqueda, una = la primera, más = la segunda)
    void ponColumnas(const QList<ColumnaLista> &columnas, int indice);

    MemTable &tabla() const { return m_tabla; }
    const BuscaPalabras &ListaP() const { return m_busqueda; }
    QString CurrentField;
    int FieldIndex = -1;
    QStringList camposBusqueda() const { return m_camposBusqueda; }
    int opcionElegida() const;
    void eligeOpcion(int i);
    int anchoDialogo() const { return m_anchoDialogo; }
    // Quita el filtro de palabras de la tabla (también lo hace al destruirse)
    void quitaFiltro();

    QTableView *Grid = nullptr;
    QLineEdit *vBusca = nullptr;
    QGroupBox *rgBusqueda = nullptr;
    QPushButton *bAceptar = nullptr;
    QPushButton *bCancelar = nullptr;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;
    // Columnas de la rejilla; la derivada las pone
    virtual void ponColumnasRejilla(const QList<ColumnaLista> &columnas) = 0;
    // Columna de la rejilla donde se resaltan las palabras
    virtual int columnaDeCampo(const QString &campo) const;

    MemTableModelo *m_modelo = nullptr;
    DelegadoResaltado *m_delegado = nullptr;
    bool m_marcas;

private:
    void FormShow();
    void busca(const QString &texto);
    void mueve(int delta);
    void aceptaSiSePuede();

    MemTable &m_tabla;
    BuscaPalabras m_busqueda;
    QStringList m_camposBusqueda;
    QButtonGroup *m_opciones = nullptr;
    QGridLayout *m_rejillaOpciones = nullptr;
    bool m_conBusqueda = false;
    bool m_filtroPuesto = false;
    int m_anchoDialogo = 360;
};

// Elegir un renglón (p. ej. la lista de usuarios)
class TFLista : public TFListaBase
{
    Q_OBJECT
public:
    explicit TFLista(MemTable &tabla, QWidget *padre = nullptr);

protected:
    void ponColumnasRejilla(const QList<ColumnaLista> &columnas) override;
};

// Construye y muestra TFLista con ListaColumnas(). Devuelve 1 (Aceptar) o 2 (Cancelar);
// tras Aceptar el renglón elegido es el actual de la tabla. 'where' y 'reservado' no se usan.
int ListaSimple(MemTable &tabla, const QString &titulo, const QString &where = {}, int reservado = 0,
                int indice = -1);
