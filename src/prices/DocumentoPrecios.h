#pragma once

#include "common/Error.h"
#include "common/Moneda.h"
#include "db/MemTable.h"
#include "prices/CalculoPrecios.h"
#include "labels/addArticulos.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Consulta;
class Sesion;
class Transaccion;

// Error de un documento de cambio de precios: texto para el usuario y, si lo hay, el del servidor
class ErrorDocumento : public ErrorPrograma
{
public:
    using ErrorPrograma::ErrorPrograma;
};

// Lista de precios de un documento (su instantánea)
struct ListaDocumento
{
    int precioEmpresaId = 0;
    QString nombre;
    Moneda utSugerida;
    bool inc = true; // el porcentaje aumenta el costo
    // Terminación y margen mínimo de la lista (configuración actual; sin la tabla, ninguno)
    CalculoPrecios::ReglaPrecio regla;
};

// Precio nuevo por debajo del margen mínimo de su lista
struct PrecioBajoMargen
{
    int articuloId = 0;
    QString clave;
    QString articulo;
    QString lista;
    Moneda precio; // neto
    Moneda costo;
    Moneda margen; // % sobre el costo
    Moneda minimo; // % mínimo de la lista
};

// Ajustes de la carpeta "Etiquetas" que usa el documento
struct AjustesDocumento
{
    bool markup = false;         // UsarMarckup
    bool aumentarMarkup = false; // AumentarMarckup
    bool actMarkup = false;      // ActualizarMarckup
    bool descCostoCero = false;  // DescArtsCostoCero
    int rolClave = 0;            // Rol_clave_etiquetas
};

// Estatus de un documento
namespace EstatusCambio {
inline const QString Pendiente = QStringLiteral("P");
inline const QString Aplicada = QStringLiteral("A");
inline const QString Cancelada = QStringLiteral("C");
inline const QString Cerrando = QStringLiteral("E"); // sólo en memoria
QString Texto(const QString &letra);   // "Pendiente", "Aplicada", "Cancelada" o ""
QString Leyenda(const QString &letra); // "  Estatus: Pendiente" ...
} // namespace EstatusCambio

// Un documento de cambio de precios sin ventana: sus listas, sus renglones (mCamb, con
// precios netos: nunca con impuestos), el cálculo de precios sugeridos, la carga y el guardado.
// Renglones: Seleccionado, Articulo_id, Clave, Nombre, Linea, CostoUC, Exist, Cant y, por lista n,
// pre_n (sugerido), prea_n (actual del ERP), ut_n (porcentaje) e inc<S|N>n.
class DocumentoPrecios
{
public:
    explicit DocumentoPrecios(Sesion &sesion);
    ~DocumentoPrecios();
    DocumentoPrecios(const DocumentoPrecios &) = delete;
    DocumentoPrecios &operator=(const DocumentoPrecios &) = delete;

    // Ajustes (se leen al crear; las pruebas pueden cambiarlos)
    AjustesDocumento &ajustes() { return m_aj; }
    void leeAjustes();

    // Documento nuevo: folio del ajuste, fecha de ahora, estatus P, listas actuales, sin renglones
    void nuevo();
    // Documento guardado (folio en cualquier forma). Aplicado o cancelado: exactamente lo guardado.
    // Pendiente: lo guardado con el precio actual del ERP al día en "Precio Act.".
    void abre(const QString &folio);

    bool esNuevo() const { return m_nuevo; }
    QString folio() const { return m_folio; }   // forma guardada (nueve caracteres)
    QString folioVisible() const;               // forma de la lista (CP12)
    QDateTime fecha() const { return m_fecha; }
    QString estatus() const { return m_estatus; }
    void ponEstatus(const QString &e) { m_estatus = e; }
    bool modificado() const { return m_modificado; }
    qint64 version() const { return m_version; }

    const std::vector<ListaDocumento> &listas() const { return m_listas; }
    int C() const { return int(m_listas.size()); }
    QStringList PreciosID() const;
    // Pone las listas (y rehace los campos por lista: los renglones se vacían)
    void ponListas(std::vector<ListaDocumento> listas);
    // Listas de la configuración actual (TLV_CMP_PRECIOS por margen sugerido, luego id)
    std::vector<ListaDocumento> listasActuales();

    MemTable &mCamb() { return m_mCamb; }
    static QString campoPrecio(int n) { return QStringLiteral("pre_%1").arg(n); }
    static QString campoActual(int n) { return QStringLiteral("prea_%1").arg(n); }
    static QString campoPorcentaje(int n) { return QStringLiteral("ut_%1").arg(n); }
    QString campoInc(int n) const;

    // Artículos
    int BuscaClave(const QString &clave);
    enum class Alta { Agregado, Repetido, NoEncontrado, Descartado };
    // Agrega un artículo o suma una etiqueta si ya está. id 0: se busca por la clave.
    // Con 'costo' el renglón toma ese costo (importación o costo general).
    Alta AgregaArticulo(const QString &clave, int articuloId, std::optional<Moneda> costo = std::nullopt,
                        bool importando = false);
    struct Entrada
    {
        QString clave;
        int articuloId = 0;
    };
    // Alta masiva: datos, costos, precios y porcentajes de todos en pocas sentencias.
    // Devuelve cuántos se tomaron (nuevos o repetidos). 'progreso' recibe (hechos, total).
    // Con claveDelRol, una entrada sin clave toma la del rol de las etiquetas (o la primera).
    int AgregaArticulos(const QList<Entrada> &entradas, std::optional<Moneda> costoGeneral = std::nullopt,
                        const std::function<void(int, int)> &progreso = {}, bool claveDelRol = false);
    bool ARepetido() const { return m_repetido; }

    // Agrega los artículos del filtro (uno por artículo, con su clave del rol de etiquetas) en
    // pocas sentencias; devuelve cuántos se tomaron. Con costo general, un costo vacío o cero
    // se rechaza y los precios salen de ese costo.
    int AgregaFiltro(const FiltroArticulos &f, bool usarCostoGeneral, const QString &costoGeneral,
                     const std::function<void(int, int)> &progreso = {});

    // Cálculo (desde el costo del ERP y los porcentajes actuales) de un artículo o de todos
    void CalculaArticulo(int articuloId);
    void Recalcula();
    // Avisos de precios que darían cero o negativo en el último cálculo (se vacían al tomarlos)
    QStringList tomaAvisos();

    // Margen mínimo: el precio de la lista n en la fila visible queda por debajo (detalle), o nada
    std::optional<PrecioBajoMargen> bajoMargen(int fila, int n);
    // Precios bajo el margen mínimo de los renglones que se guardan (marcados, aunque la búsqueda
    // los oculte); con 'visibles', también los de los renglones que muestra la búsqueda (los que
    // se imprimen). No pregunta nada: la ventana decide.
    std::vector<PrecioBajoMargen> preciosBajoMargen(bool visibles = false);

    // Edición de un renglón (posición visible). Lanzan ErrorDocumento si el valor no sirve.
    // Con impuestos, el precio escrito los incluye y se guarda el neto.
    void CambiaUtilidad(int fila, int n, Moneda porcentaje);
    void CambiaPrecio(int fila, int n, Moneda precioEscrito);
    void ponCantidad(int fila, int cantidad);
    void ponSeleccion(int fila, bool marcado);
    void quitaRenglones(QList<int> filas);

    // Impuestos: sólo cambian lo mostrado
    bool conImpuestos() const { return m_conImpuestos; }
    void ponConImpuestos(bool si) { m_conImpuestos = si; }
    QList<Moneda> impuestos(int articuloId); // porcentajes del artículo, en orden
    std::optional<Moneda> precioMostrado(int fila, int n);

    // Búsqueda: palabras (mayúsculas) en el campo; los renglones que no pasan se ocultan
    void ponBusqueda(const QString &campo, const QString &texto);
    QString campoBusqueda() const { return m_campoBusqueda; }
    const QStringList &ListaP() const { return m_palabras; }

    // Guarda en su propia transacción (o uniéndose a la de 'externa' con guarda anidada).
    // Lanza ErrorDocumento con un texto para el usuario; no escribe nada si falla.
    void GuardaDocumento(Transaccion *externa = nullptr);
    // Para pruebas: se llama tras cada bloque de renglones insertado, dentro de la transacción
    std::function<void(int bloque)> alGuardarBloque;
    int renglonesPorBloque = 100;

    // Renglones que se guardan (todos, aunque la búsqueda oculte algunos), en orden
    int renglonesMarcados();

private:
    struct Calculo
    {
        bool hayCosto = false;
        Moneda costo;
        std::vector<std::optional<Moneda>> precioActual;
        std::vector<Moneda> porcentaje;
    };
    void creaCampos();
    void ponReglas(std::vector<ListaDocumento> &listas);
    std::optional<PrecioBajoMargen> bajoMargenEn(int fila, int n); // fila según el filtro puesto
    void vaciaRenglones();
    QString expresionCosto();
    QHash<int, Calculo> calcula(const QList<int> &ids);
    void aplicaCalculo(const Calculo &c, bool usarCostoRenglon);
    void cargaImpuestos(const QList<int> &ids);
    bool irAArticulo(int articuloId);
    void irAFila(int fila);
    void guardaEn(Transaccion &t);
    QString folioParaGuardar(Transaccion &t, int registroId, QString *siguiente);
    void compruebaVersion(Transaccion &t);
    void insertaRenglones(Transaccion &t);
    void insertaInstantanea(Transaccion &t);

    Sesion &m_s;
    AjustesDocumento m_aj;
    MemTable m_mCamb{QStringLiteral("mCamb")};
    std::vector<ListaDocumento> m_listas;
    bool m_nuevo = true;
    QString m_folio;
    QDateTime m_fecha;
    QString m_estatus = EstatusCambio::Pendiente;
    qint64 m_version = 0;
    bool m_modificado = false;
    bool m_repetido = false;
    bool m_conImpuestos = false;
    QStringList m_avisos;
    QHash<int, QList<Moneda>> m_impuestos;
    QString m_campoBusqueda = QStringLiteral("Nombre");
    QStringList m_palabras;
    std::optional<bool> m_hayProcCosto;
};

// Un renglón pasa la búsqueda cuando cada palabra, por turno, está en el texto en mayúsculas;
// cada palabra hallada se quita del texto antes de buscar la siguiente
bool PasaBusqueda(const QString &texto, const QStringList &palabras);
