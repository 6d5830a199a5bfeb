#pragma once

#include "common/Moneda.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Conexion;
class ErrorFb;

// Acciones sobre un documento de cambio de precios ya guardado, por su folio:
// aplicar sus precios a la lista de precios del ERP, cancelarlo y eliminarlo.
// Cada una corre en su propia transacción; nada queda a medias. No muestran mensajes:
// devuelven el resultado y dejan pasar los errores de la base (ErrorFb) ya deshechos.

enum class ResultadoCambio {
    Hecho,            // se aplicó, canceló o eliminó
    NoExiste,         // el folio no tiene renglones guardados
    YaAplicado,       // estatus 'A' (p. ej. otra estación lo aplicó entre tanto)
    Cancelado,        // estatus 'C'
    EnUso,            // otra conexión tiene bloqueados los renglones del documento
    PreciosInvalidos, // hay precios nulos, cero o negativos y no se autorizó omitirlos
    SinPreciosValidos,// todos los precios son nulos, cero o negativos
    Bloqueado,        // un precio del ERP está bloqueado por otra conexión
    SinMonedaLocal,   // el ERP no tiene moneda local
};

// Renglón del documento cuyo precio no se puede escribir
struct PrecioInvalido
{
    qint64 articuloId = 0;
    QString articulo;
    qint64 listaId = 0;
    QString lista;
    std::optional<Moneda> precio; // vacío: nulo
};

struct OpcionesAplica
{
    bool actualizaMarkup = false; // ActualizarMarckup: también se escribe el markup
    bool modoMarkup = false;      // UsarMarckup: la utilidad del documento es el markup del artículo
    bool aumentaMarkup = false;   // AumentarMarckup: en modo markup éste se suma al costo
    // El usuario aceptó que los precios nulos, cero o negativos no se escriban
    bool omiteInvalidos = false;
    // Quién aplica (auditoría: cada precio reemplazado queda en TLV_AUDITORIA_PRECIOS si existe)
    QString usuario, estacion;
    // Renglones del documento por sentencia en el servidor (artículos completos)
    int bloque = 2000;
    // Punto de control tras cada paso (0: documento tomado; 1..n: bloque escrito; -1: antes de confirmar)
    std::function<void(int paso)> alPaso;
};

struct ResultadoAplica
{
    ResultadoCambio estado = ResultadoCambio::NoExiste;
    std::vector<PrecioInvalido> invalidos; // con PreciosInvalidos (y omitidos con Hecho)
    int renglones = 0;  // renglones del documento
    int escritos = 0;   // precios escritos en el ERP
    int insertados = 0; // de ellos, filas nuevas en moneda local
    // Con Bloqueado: el precio que otra conexión tiene tomado
    qint64 articuloId = 0, listaId = 0;
    QString articulo, lista;
};

// Signo del markup que se escribe: el ERP lo define como el porcentaje sobre el costo
// (precio = costo × (1 + markup/100)). Una lista que resta la utilidad al costo escribe
// la utilidad con signo negativo, así el markup del ERP reproduce el precio aplicado.
// Resta: en modo markup cuando AumentarMarckup no está; si no, cuando la lista tiene INC 'N'.
bool ListaResta(const OpcionesAplica &op, const QString &inc);

// Escribe los precios del documento en PRECIOS_ARTICULOS (fila de la moneda local, con la hora
// de modificación) y lo marca aplicado, todo en una transacción. Sólo aplica un documento 'P'.
ResultadoAplica AplicaPrecios(Conexion &bd, const QString &folio, const OpcionesAplica &op = {});

// 'P' -> 'C'. estatus recibe la letra encontrada cuando no se pudo.
ResultadoCambio CancelaDocumento(Conexion &bd, const QString &folio, QString *estatus = nullptr);
// Borra un documento 'P' o 'C' con su configuración guardada (TLV_CAMP_CONFIG).
ResultadoCambio EliminaDocumento(Conexion &bd, const QString &folio, QString *estatus = nullptr);

// Letra del estatus guardado ("" si el folio no existe); lectura en su propia transacción
QString EstatusGuardado(Conexion &bd, const QString &folio);

// Precio reemplazado por un documento aplicado, según la auditoría
struct CambioAuditado
{
    QString folio;
    QDateTime fechaHora;
    QString usuario, estacion;
    qint64 articuloId = 0, listaId = 0;
    QString lista;
    std::optional<Moneda> anterior; // vacío: no había precio en moneda local
    Moneda nuevo;
};
// Cambios de un artículo (todas las listas), del más reciente al más antiguo
std::vector<CambioAuditado> HistorialArticulo(Conexion &bd, qint64 articuloId);
// Cambios que hizo un documento, en orden de artículo y lista
std::vector<CambioAuditado> CambiosDeDocumento(Conexion &bd, const QString &folio);

// El error es de un bloqueo de otra transacción (nowait)
bool EsErrorBloqueo(const ErrorFb &e);
