#pragma once

#include "common/Error.h"
#include "common/Moneda.h"
#include "labels/AjustesEtiquetas.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Conexion;
class Consulta;
class MemTable;
class RegistroAjustes;
class Transaccion;

// Error propio del lote (ajuste inválido, etc.); el texto va al usuario
class ErrorEtiquetas : public ErrorPrograma
{
public:
    using ErrorPrograma::ErrorPrograma;
};

// Precio de etiqueta a partir del precio con impuestos P y el descuento d (%)
struct PrecioEtiqueta
{
    Moneda Precio;
    std::optional<Moneda> PrecioSN; // vacío cuando P < 0
};
PrecioEtiqueta CalculaPrecioEtiqueta(Moneda P, long double descuento, bool precSP);

// Lo leído del ERP para un renglón del lote (una consulta por artículo o una carga por conjuntos)
struct RenglonLote
{
    int id = 0;
    QString clave, nombre, notas, loc;
    long double descuento = 0;
    Moneda costo;
    QDate fecha;
    qint64 puntos = 0;
    std::vector<PrecioEtiqueta> precios; // uno por lista elegida
    QStringList claves, contenidos;      // uno por rol elegido
};

// Número de campos fijos de mArt y mArtImp
inline constexpr int kCamposFijos = 12;

// Lote de etiquetas: las tablas en memoria mArt (una fila por artículo), mArtImp (una fila
// por etiqueta impresa) y mArts (artículos de la búsqueda), sus campos dinámicos y la
// lectura de cada artículo del ERP. Las sentencias se preparan una vez por estructura.
class LoteEtiquetas
{
public:
    // Elemento de una lista a elegir (listas de precios, roles de clave)
    struct Elemento
    {
        int id = 0;
        QString nombre;
        bool marcado = false;
    };

    // Al crearse cuenta los parámetros de PRECIO_CON_IMPTO_SI y lee el rol de la clave
    LoteEtiquetas(Conexion &base, Transaccion &lectura, RegistroAjustes &registro, const QString &rutaIni);
    ~LoteEtiquetas();
    LoteEtiquetas(const LoteEtiquetas &) = delete;
    LoteEtiquetas &operator=(const LoteEtiquetas &) = delete;

    Conexion &conexion() { return m_base; }
    Transaccion &lectura() { return m_lectura; }
    MemTable &mArt() { return *m_mArt; }
    MemTable &mArtImp() { return *m_mArtImp; }
    MemTable &mArts() { return *m_mArts; }
    LectorAjustesEtiquetas &ajustes() { return m_ajustes; }

    // Estado (lo llena el arranque de la ventana)
    ConfiguracionEtiquetas cfg;
    QString Artnagreg = QStringLiteral("N");
    QString sRol;
    QStringList tIDPrecio, tNomPrecio;
    QStringList tIDClaves, tNomClaves;
    QStringList tIDCampPart, tCampPart;
    bool conCampPart = false;
    bool ConPuntos = true;
    bool precSP = false;
    bool ModificaPrecio = false;
    bool bModifP1 = false;
    int iMoneda1 = -1;
    QString sAlmacenLoc;
    int suc_id = 0;

    bool sinRegistro() const { return Artnagreg == QLatin1String("S"); }

    // Ajustes de la ventana; también corre HayPuntos
    void LeeConfiguracion();
    bool HayPuntos();
    bool ExisteCampo2(const QString &tabla, const QString &campo);
    // Roles de clave por nombre, marcados los de "listaClaves"n
    QList<Elemento> CargaRolesClave();
    // Listas de precios por nombre, marcadas las de "listaprecios"n (y puestas en tIDPrecio)
    QList<Elemento> CargaListasPrecio();
    // suc_id: la sucursal matriz cuando DOCTOS_IN tiene SUCURSAL_ID
    void LeeSucursal();

    // Campos dinámicos: precios y claves elegidos, campos particulares y notas.
    // Cierra las tablas; quedan cerradas.
    void ArmaCampos();
    void AgregaCampo(const QString &nombre, QChar codigo, int longitud = 0);
    // Cierra y vuelve a abrir mArt y mArtImp (vacías)
    void Limpia();

    // Lo que impidió un alta; la ventana decide cómo mostrarlo
    struct Aviso
    {
        QString texto;
        bool esError = false; // error de la base (o sólo información)
    };
    // Agrega un artículo del ERP (id 0: se busca por la clave). Un artículo ya presente sólo
    // suma la cantidad. Si no se pudo agregar devuelve false y, con 'aviso', dice por qué.
    bool AgregaArticulo(const QString &clave, int id, int cantidad, Aviso *aviso = nullptr);
    // Renglón de un artículo no registrado; false (con aviso) si no tiene nombre o la cantidad no es entera
    bool AgregaNoRegistrado(const QString &clave, const QString &nombre, const QString &extra, const QString &cantidad,
                            Aviso *aviso = nullptr);
    // Aviso pendiente (una vez por lote) de un procedimiento de precios del ERP que no se sabe
    // llamar; vacío si no hay. Se vacía al tomarlo.
    QString tomaAvisoPrecio();
    // articulo_id de la clave (de cualquier rol), 0 si no hay
    int BuscaIdPorClave(const QString &clave);

    // Altas de muchos renglones (archivos y demás fuentes): pocas sentencias por conjunto de
    // artículos, no una serie por artículo. Cantidades llevadas a 1..9999.
    struct Partida
    {
        int id = 0; // artículo del ERP (registrados)
        int cantidad = 1;
        QString clave, nombre, extra; // no registrados
    };
    struct ResultadoAlta
    {
        int agregados = 0;      // renglones nuevos o sumados
        QList<int> sinArticulo; // ids que el ERP ya no tiene
        bool cancelado = false; // el lote quedó como estaba
    };
    // Registrados: lee todo del ERP y luego escribe; con 'reemplaza' el lote se vacía sólo
    // después de leer (un error deja el lote como estaba). Lanza ErrorFb o ErrorEtiquetas.
    // 'progreso' (hechos, total) devuelve false para cancelar.
    ResultadoAlta AgregaPartidas(const std::vector<Partida> &partidas, bool reemplaza,
                                 const std::function<bool(int, int)> &progreso = {});
    // No registrados (nombre y cantidad ya revisados), sin avisos
    int AgregaNoRegistrados(const std::vector<Partida> &partidas, bool reemplaza);
    // Claves (de cualquier rol) y nombres exactos -> ids, en pocas sentencias
    QHash<QString, int> BuscaIdsPorClave(const QStringList &claves);
    QHash<QString, QList<int>> BuscaIdsPorNombre(const QStringList &nombres);

    // Campos particulares del renglón de mArtImp en edición, del artículo actual de mArt
    void LlenaCamposParticulares();

    // Regla de edición del precio n (1..N) en el renglón actual de mArt
    bool PrecioEditable(int n) const;

    // Escribe un renglón nuevo en mArt con lo leído; si algo falla no queda a medias
    void escribeRenglon(const RenglonLote &r, int cantidad);
    // Rol de la clave de etiquetas y almacén de la localización (0 = sin ella); lanzan
    // ErrorEtiquetas cuando el ajuste no es un entero
    int rolClave() const;
    qint64 almacenLocalizacion() const;
    // Aviso de precio del renglón 'fila' de mArt: "" cuando es no registrado o todos sus precios
    // son mayores que cero; si no, dice si está descontinuado o en qué listas no tiene precio
    QString AvisoPrecio(int fila) const;
    // Nombres de los artículos marcados para imprimir con algún precio en cero
    QStringList ArticulosPrecioCero() const;

    int parametrosPrecio() const { return m_paramsPrecio; }
    // La base tiene GET_ULTCOM_ART (si no, el costo y la fecha son los del artículo)
    bool ExisteUltimaCompra();

private:
    std::unique_ptr<Consulta> m_qConjBusca; // claves o nombres -> ids, por bloques
    void agregaArticuloBd(int id, int cantidad);
    void preparaArticulo();
    Moneda precioConImpuesto(int id, Moneda precio);
    static int enteroAjuste(const QString &clave, const QString &valor);

    Conexion &m_base;
    Transaccion &m_lectura;
    LectorAjustesEtiquetas m_ajustes;
    std::unique_ptr<MemTable> m_mArt, m_mArtImp, m_mArts;

    int m_paramsPrecio = -1;
    QSet<int> m_descontinuados;            // el ERP dio precio negativo (dado de baja)
    bool m_avisoPrecio = false;            // ya se avisó que el procedimiento no es de una versión soportada
    QString m_avisoPrecioPendiente;        // ese aviso, hasta que la ventana lo tome
    std::unique_ptr<Consulta> m_qBusca;    // clave -> id
    std::unique_ptr<Consulta> m_qArticulo; // renglón del artículo
    std::unique_ptr<Consulta> m_qPrecio;   // PRECIO_CON_IMPTO_SI
    std::unique_ptr<Consulta> m_qClave;    // clave por rol
    std::unique_ptr<Consulta> m_qLista;    // texto de un valor de lista
    std::unique_ptr<Consulta> m_qAux;      // consultas del arranque
    std::vector<std::unique_ptr<Consulta>> m_qParticulares;
    bool m_articuloListo = false;
    bool m_conUltimaCompra = true;
    // Posiciones en la consulta del artículo
    int m_colLoc = -1, m_colPuntos = -1;
    std::vector<int> m_colPrecio;
    std::vector<QString> m_nombresPr, m_nombresP; // nombres de los parámetros
    // Posiciones de los campos de mArt que llena una alta
    struct CamposRenglon
    {
        int id = -1, clave = -1, articulo = -1, imprimir = -1, cantidad = -1, dscto = -1, costo = -1, fecha = -1,
            notas = -1, localizacion = -1, puntos = -1;
        std::vector<int> precio, precioSN, claveRol, empaque;
    } m_campos;
};
