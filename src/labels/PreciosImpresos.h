#pragma once

#include "common/Moneda.h"
#include "labels/CargaMasiva.h"

#include <QList>
#include <QString>

#include <optional>
#include <vector>

class Conexion;
class LoteEtiquetas;
class Transaccion;

// Último precio impreso por artículo y lista (TLV_ULTIMOS_PRECIOS_IMPRESOS): se anota al mandar
// las etiquetas a imprimir y de ahí salen los artículos cuya etiqueta quedó con un precio viejo.
// Se compara el precio de la lista en el ERP (sin impuestos, exacto) del momento de imprimir.
// Una empresa sin la tabla imprime igual: no se anota nada.

inline const QString kTablaPreciosImpresos = QStringLiteral("TLV_ULTIMOS_PRECIOS_IMPRESOS");

// Un artículo impreso: sus etiquetas y el precio de cada lista tal como salió en la etiqueta
struct EtiquetaImpresa
{
    int articuloId = 0;
    int etiquetas = 1;
    std::vector<std::optional<Moneda>> precios; // uno por lista, en el orden de 'listas'
};

class PreciosImpresos
{
public:
    // 'lectura' se usa para consultar; cada anotación lleva su propia transacción
    PreciosImpresos(Conexion &base, Transaccion &lectura);
    ~PreciosImpresos();
    PreciosImpresos(const PreciosImpresos &) = delete;
    PreciosImpresos &operator=(const PreciosImpresos &) = delete;

    // La empresa tiene la tabla (la crea la actualización de la base de datos)
    bool existeTabla();

    // Anota lo impreso en una sola transacción, todo o nada; sin tabla no hace nada y devuelve
    // false. Lanza ErrorFb.
    bool anota(const std::vector<EtiquetaImpresa> &impresas, const QList<int> &listas, int moneda);

    // Artículos (no dados de baja) cuyo precio en alguna de las listas ya no es el de su última
    // etiqueta, con las etiquetas de esa impresión; con 'sinEtiqueta' también los que nunca se
    // imprimieron en esas listas (una etiqueta). Ordenados por nombre. Lanza ErrorFb.
    QList<PedidoArticulo> cambiados(const QList<int> &listas, bool sinEtiqueta);

    // Texto de las sentencias (pruebas y medidas)
    static QString sentenciaAnota(int listas);
    static QString sentenciaCambiados(int listas);
    // Tamaño máximo del texto de datos de una sentencia de anotación
    static constexpr int kLargoDatos = 8000;

private:
    Conexion &m_base;
    Transaccion &m_lectura;
};

// Renglones marcados del lote (artículos registrados, con sus etiquetas y precios)
std::vector<EtiquetaImpresa> EtiquetasMarcadas(LoteEtiquetas &lote);
// Anota lo marcado en el lote tras mandarlo a imprimir; "" si quedó anotado (o no hay tabla
// o nada que anotar), si no el texto del error. No muestra mensajes.
QString AnotaImpresion(LoteEtiquetas &lote);
