#pragma once

#include "common/Error.h"
#include "common/Moneda.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class Conexion;
class Transaccion;

// Error de la colectora que se muestra tal cual al usuario (ajuste inválido, archivo)
class ErrorColectora : public ErrorPrograma
{
public:
    using ErrorPrograma::ErrorPrograma;
};

// Nombre del archivo de artículos de la colectora
inline constexpr char kArchivoArt[] = "ART.TXT";

// Partes de un renglón de ART.TXT (bytes en Windows-1252):
// precio: texto decimal más corto, máximo cuatro decimales, punto decimal; negativo o nulo = "0"
QByteArray TextoPrecioArt(Moneda precio);
// nombre: sin comas, sin CR ni LF
QByteArray NombreArt(const QByteArray &nombre);
// clave: vacía, válida, o inválida (coma, CR o LF romperían el renglón)
enum class EstadoClaveArt { Vacia, Valida, Invalida };
EstadoClaveArt RevisaClaveArt(const QByteArray &clave);

// Lo que hizo una generación
struct ResultadoArt
{
    int lineas = 0;              // renglones escritos
    int sinClave = 0;            // filas omitidas por no tener clave
    QStringList clavesInvalidas; // claves omitidas por tener coma o salto de línea
};

// Escribe ART.TXT de una empresa: una consulta en orden de clave, renglón por renglón a un
// archivo temporal que reemplaza al anterior sólo al terminar bien. Las claves que difieren
// sólo en mayúsculas (letras ASCII, como las compara la base) salen una vez: la primera en el
// orden de la consulta. En memoria sólo quedan las claves que tienen variantes de mayúsculas.
// No muestra mensajes: lanza ErrorColectora o ErrorFb.
class GeneradorArt
{
public:
    GeneradorArt(Conexion &base, Transaccion &lectura);

    // Renglones de la bitácora ("Inicia", "Creando el archivo", "  500", ..., "  Total N artículos")
    using Bitacora = std::function<void(const QString &renglon)>;
    void ponBitacora(Bitacora b) { m_bitacora = std::move(b); }

    // idPrecio: lista de precios (listaprecios1); 0 o menos se rechaza
    ResultadoArt genera(int idPrecio, const QString &ruta);

    // Texto de las consultas (para las medidas)
    static QString ConsultaArt();
    static QString ConsultaVariantes();

private:
    void anota(const QString &renglon)
    {
        if (m_bitacora)
            m_bitacora(renglon);
    }
    Conexion &m_base;
    Transaccion &m_lectura;
    Bitacora m_bitacora;
};

// Lista de precios de ART.TXT a partir del texto del ajuste listaprecios1; lanza ErrorColectora
// si falta, no es entero o es 0
int ListaPreciosArt(const QString &ajuste);
